#include "app/instance/singleinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int ConnectTimeoutMs = 1000;
constexpr int RetryDelayMs = 50;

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

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) { }

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::ActivateRunningCopy(const QString &windowClass, const QString &title)
{
    if (windowClass.isEmpty() && title.isEmpty())
        return false;
    const QString base = basePath(windowClass, title);
    if (base.isEmpty())
        return false;
    m_serverPath = base + u".socket"_s;
    m_lock = std::make_unique<QLockFile>(base + u".lock"_s);
    // A live first copy holds the lock for its whole run; only a dead one's
    // lock counts as stale.
    m_lock->setStaleLockTime(0);

    const QDeadlineTimer deadline(StartupWaitMs);
    for (;;) {
        if (sendActivate(m_serverPath))
            return true;
        if (m_lock->tryLock(0)) {
            listen();
            return false;
        }
        // No lock possible at all (unwritable runtime directory): run alone.
        if (m_lock->error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        // The lock holder is still starting: its server comes up in a moment.
        QThread::msleep(RetryDelayMs);
    }
}

bool SingleInstance::sendActivate(const QString &path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return false;
    socket.write(ActivateRequest.data(), ActivateRequest.size());
    socket.waitForBytesWritten(ConnectTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(ConnectTimeoutMs);
    return true;
}

void SingleInstance::listen()
{
    // We hold the lock, so a socket file left here is a crashed copy's.
    QLocalServer::removeServer(m_serverPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptPeers);
    if (!m_server->listen(m_serverPath)) {
        // Later starts will not find us; this copy still runs normally.
        delete m_server;
        m_server = nullptr;
    }
}

void SingleInstance::acceptPeers()
{
    while (QLocalSocket *peer = m_server->nextPendingConnection())
        watchPeer(peer);
}

void SingleInstance::watchPeer(QLocalSocket *peer)
{
    // Peers that hang on without sending make room for new ones.
    if (m_peers.size() >= MaxPeers)
        m_peers.takeFirst()->abort();
    m_peers.append(peer);
    connect(peer, &QObject::destroyed, this, [this, peer] { m_peers.removeOne(peer); });
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    connect(peer, &QLocalSocket::errorOccurred, peer, &QObject::deleteLater);

    // Never hold more than the request's length from a peer.
    peer->setReadBufferSize(ActivateRequest.size());
    auto received = std::make_shared<QByteArray>();
    QTimer::singleShot(PeerTimeoutMs, peer, [peer] {
        peer->abort();
        peer->deleteLater();
    });

    auto readRequest = [this, peer, received] {
        const qsizetype missing = ActivateRequest.size() - received->size();
        received->append(peer->read(missing));
        if (!ActivateRequest.startsWith(*received)) {
            peer->abort();
            peer->deleteLater();
            return;
        }
        if (received->size() == ActivateRequest.size()) {
            peer->disconnectFromServer();
            peer->deleteLater();
            emit activateRequested();
        }
    };
    connect(peer, &QLocalSocket::readyRead, this, readRequest);
    if (peer->bytesAvailable() > 0)
        readRequest();
}
