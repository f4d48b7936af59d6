#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QString>

class QSocketNotifier;

// One running copy per user. The first copy listens on a Unix-domain socket
// in a folder private to the user ($XDG_RUNTIME_DIR, else one of its own in
// the temporary folder); a later start connects, asks it to come to the
// front, and ends. Without a private folder the copy says so and runs alone.
//
// A lock on a file (flock) decides who is first, so two copies started
// together cannot both listen; connecting always comes first. The system
// drops the lock when its holder ends, however it ends: a crashed copy
// leaves no lock to be judged stale. The socket is plain POSIX: Qt's
// local sockets would load QtNetwork and its Kerberos and proxy libraries at
// every start for this one request.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // The request a starting copy sends.
    static constexpr QByteArrayView ActivateRequest = "activate\n";
    // Or, to come to the front showing something (an OpenTarget written
    // out): this, the target in UTF-8, and a line end.
    static constexpr QByteArrayView OpenRequest = "open\n";
    static constexpr qsizetype MaxOpenRequestSize = 4096;
    // How long a starting copy waits for a first copy that holds the lock but
    // is not listening yet.
    static constexpr int StartupWaitMs = 5000;
    // How long a connected peer may take to send its request.
    static constexpr int PeerTimeoutMs = 2000;
    static constexpr int MaxPeers = 8;

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when a running copy with this identity was found and asked to come
    // to the front; this copy should then end. False when there is none: this
    // copy is now the running one and emits activateRequested() for later
    // starts (or, if the socket could not be set up, simply runs alone).
    // With an open target, the running copy is asked to show it as well.
    bool ActivateRunningCopy(const QString &windowClass, const QString &title,
                             const QString &openTarget = {});
    // Asks a running copy to come to the front showing openTarget, without
    // ever becoming the running copy; false when none is running.
    static bool SendOpenRequest(const QString &windowClass, const QString &title, const QString &openTarget);

    QString serverPath() const { return m_serverPath; }
    bool isListening() const { return m_listener >= 0; }

signals:
    void activateRequested();
    // After activateRequested(), for a start that asked to show something.
    void openRequested(const QString &openTarget);

private:
    class Peer;

    static bool sendActivate(const QString &path, QByteArrayView request = ActivateRequest);
    static QByteArray openRequest(const QString &openTarget);
    void listen();
    void acceptPeers();
    void dropPeer(Peer *peer);

    QString m_serverPath;
    int m_lock = -1; // the lock file, locked while this copy runs
    int m_listener = -1;
    QSocketNotifier *m_listenerNotifier = nullptr;
    QList<Peer *> m_peers; // oldest first
};
