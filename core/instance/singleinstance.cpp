#include "core/instance/singleinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int ConnectTimeoutMs = 1000;
constexpr int RetryDelayMs = 50;
// Starting copies queue here until the event loop accepts them.
constexpr int ListenBacklog = 50;

// The socket address of path; false when the path does not fit one.
bool socketAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray name = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

void closeDescriptor(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

// A folder for the lock and the socket must be the user's alone: a directory
// (not a link to one), owned by the user, closed to everybody else. In a
// folder others can write to, they could take the names first or swap them.
bool isPrivateFolder(const QString &path)
{
    struct stat status
    {
    };
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR, or else a folder of our own in the temporary folder,
// made here; empty when neither is private.
QString privateRuntimeFolder(QStringList *refused)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
            return runtime;
        refused->append(runtime);
    }
    const QString own = QDir::tempPath() + u"/ruvalo-runtime-"_s + QString::number(::geteuid());
    // mkdir() never follows a link; a folder that is already there is checked.
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (isPrivateFolder(own))
        return own;
    refused->append(own);
    return {};
}

// <private folder>/ruvalo-<identity hash>-<uid>; empty without a private folder.
QString basePath(const QString &windowClass, const QString &title)
{
    QStringList refused;
    const QString dir = privateRuntimeFolder(&refused);
    if (dir.isEmpty()) {
        qWarning("ruvalo: no private folder for the single-instance lock (%s is not the user's alone);"
                 " running without it, so another copy may start beside this one",
                 qPrintable(refused.join(u", "_s)));
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(windowClass.toUtf8());
    hash.addData(QByteArrayView("\x1f"));
    hash.addData(title.toUtf8());
    return dir + u"/ruvalo-"_s + QString::fromLatin1(hash.result().toHex().left(16)) + u'-'
        + QString::number(::getuid());
}

} // namespace

// One connected starting copy: its request is read as it comes, at most the
// request's length, and it is dropped when it says anything else, closes, or
// takes too long.
class SingleInstance::Peer : public QObject
{
public:
    Peer(int fd, SingleInstance *owner) : QObject(owner), m_fd(fd), m_notifier(fd, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this, owner] { read(owner); });
        QTimer::singleShot(PeerTimeoutMs, this, [this, owner] { owner->dropPeer(this); });
    }
    ~Peer() override { stop(); }

    // Hears no more from the peer, which sees its connection closed.
    void stop()
    {
        m_notifier.setEnabled(false);
        closeDescriptor(std::exchange(m_fd, -1));
    }

private:
    void read(SingleInstance *owner)
    {
        // An activation is read to its exact length; an open request up to
        // its line end, never past its bound.
        char buffer[256];
        const bool open = m_received.startsWith(OpenRequest);
        const qsizetype missing
            = open ? MaxOpenRequestSize - m_received.size() : ActivateRequest.size() - m_received.size();
        const ssize_t got = ::recv(m_fd, buffer, size_t(qMin(missing, qsizetype(sizeof buffer))), 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (got <= 0) {
            owner->dropPeer(this); // closed before the whole request, or an error
            return;
        }
        m_received.append(buffer, got);
        if (m_received.startsWith(OpenRequest)) {
            const qsizetype end = m_received.indexOf('\n', OpenRequest.size());
            if (end < 0) {
                if (m_received.size() >= MaxOpenRequestSize)
                    owner->dropPeer(this);
                return;
            }
            const QString target
                = QString::fromUtf8(m_received.sliced(OpenRequest.size(), end - OpenRequest.size()));
            owner->dropPeer(this);
            emit owner->activateRequested();
            emit owner->openRequested(target);
            return;
        }
        if (!ActivateRequest.startsWith(m_received) && !OpenRequest.startsWith(m_received)) {
            owner->dropPeer(this);
            return;
        }
        if (m_received.size() == ActivateRequest.size() && m_received == ActivateRequest) {
            owner->dropPeer(this);
            emit owner->activateRequested();
        }
    }

    int m_fd;
    QSocketNotifier m_notifier;
    QByteArray m_received;
};

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) { }

SingleInstance::~SingleInstance()
{
    if (m_listener >= 0) {
        // As a closing server does: the name goes with it.
        delete m_listenerNotifier;
        closeDescriptor(m_listener);
        ::unlink(QFile::encodeName(m_serverPath).constData());
    }
    // The lock goes last, with the file left in place: deleting a locked file
    // would let two later copies lock two different files.
    closeDescriptor(m_lock);
}

QByteArray SingleInstance::openRequest(const QString &openTarget)
{
    // The target is one line, cut to the request's bound.
    const QByteArray target = openTarget.toUtf8().replace('\n', ' ');
    return (OpenRequest.toByteArray() + target).left(MaxOpenRequestSize - 1) + '\n';
}

bool SingleInstance::SendOpenRequest(const QString &windowClass, const QString &title,
                                     const QString &openTarget)
{
    const QString base = basePath(windowClass, title);
    return !base.isEmpty() && sendActivate(base + u".socket"_s, openRequest(openTarget));
}

bool SingleInstance::ActivateRunningCopy(const QString &windowClass, const QString &title,
                                         const QString &openTarget)
{
    if (windowClass.isEmpty() && title.isEmpty())
        return false;
    const QString base = basePath(windowClass, title);
    if (base.isEmpty())
        return false;
    m_serverPath = base + u".socket"_s;
    // A live first copy holds the lock for its whole run.
    m_lock = ::open(QFile::encodeName(base + u".lock"_s).constData(),
                    O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, S_IRUSR | S_IWUSR);

    const QByteArray request = openTarget.isEmpty() ? ActivateRequest.toByteArray() : openRequest(openTarget);
    const QDeadlineTimer deadline(StartupWaitMs);
    for (;;) {
        if (sendActivate(m_serverPath, request))
            return true;
        // No lock possible at all (unwritable runtime folder): run alone.
        if (m_lock < 0)
            return false;
        if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0) {
            listen();
            return false;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
            return false;
        // The lock holder is still starting: its server comes up in a moment.
        QThread::msleep(RetryDelayMs);
    }
}

bool SingleInstance::sendActivate(const QString &path, QByteArrayView request)
{
    sockaddr_un address;
    if (!socketAddress(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A first copy whose queue of connections is full makes connect() and
    // send() wait; not longer than this.
    const timeval timeout {ConnectTimeoutMs / 1000, (ConnectTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        closeDescriptor(fd);
        return false;
    }
    // Connected: a copy is running. The request stays readable for it after
    // the close.
    ::send(fd, request.data(), size_t(request.size()), MSG_NOSIGNAL);
    closeDescriptor(fd);
    return true;
}

void SingleInstance::listen()
{
    sockaddr_un address;
    if (!socketAddress(m_serverPath, address))
        return; // later starts will not find us; this copy still runs normally
    const QByteArray name = QFile::encodeName(m_serverPath);
    // We hold the lock, so a socket file left here is a crashed copy's.
    ::unlink(name.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        closeDescriptor(fd);
        return;
    }
    // The folder is the user's alone already; the socket is too.
    ::chmod(name.constData(), S_IRUSR | S_IWUSR);
    if (::listen(fd, ListenBacklog) != 0) {
        closeDescriptor(fd);
        ::unlink(name.constData());
        return;
    }
    m_listener = fd;
    m_listenerNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listenerNotifier, &QSocketNotifier::activated, this, &SingleInstance::acceptPeers);
}

void SingleInstance::acceptPeers()
{
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: all taken; anything else: try at the next wake
        }
        // Peers that hang on without sending make room for new ones.
        if (m_peers.size() >= MaxPeers)
            dropPeer(m_peers.first());
        m_peers.append(new Peer(fd, this));
    }
}

void SingleInstance::dropPeer(Peer *peer)
{
    if (!m_peers.removeOne(peer))
        return;
    peer->stop();
    // Deleted later, not now: the peer may be in its own handler.
    peer->deleteLater();
}
