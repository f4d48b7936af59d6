/*
 * Checks the guard that lets only one copy of the program run per user. It starts the helper
 * program several times and reads the first line each copy prints: "first", "second", "activate"
 * or "alone". It also uses SingleInstance objects in this process as the running copy and as its
 * peers over QLocalSocket. init gives each test a fresh owner-only runtime folder through
 * XDG_RUNTIME_DIR, and every helper that may still be running must be moved into m_processes so
 * that cleanup kills it.
 */
#include "core/instance/singleinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Path of the helper program, set at build time through the SINGLEINSTANCE_HELPER macro; start
// runs this program.
const QString Helper = QStringLiteral(SINGLEINSTANCE_HELPER);

// Returns the permission bits of the path itself, including the setuid, setgid and sticky bits.
// lstat does not follow a symbolic link, and the result is -1 when lstat fails, so callers check
// for a negative value before masking.
int modeBits(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test.
    void init();
    // Runs after each test, passing or failing.
    void cleanup();
    void secondCopyActivatesFirst();
    void copiesStartedTogether();
    void staleSocketAfterCrash();
    void emptyIdentityFindsNothing();
    void hostilePeers_data();
    void hostilePeers();
    void silentPeersDoNotBlock();
    void openRequestShowsTarget_data();
    void openRequestShowsTarget();
    void onlyInAPrivateFolder_data();
    void onlyInAPrivateFolder();

private:
    // Returns without waiting for the program to start; firstLine does the waiting. The default
    // environment is read at each call, so it includes the XDG_RUNTIME_DIR that init sets.
    std::unique_ptr<QProcess> start(const QProcessEnvironment &env
                                    = QProcessEnvironment::systemEnvironment());
    // Returns the first whole line of standard output, trimmed, or a "<nothing: …>" text after a
    // 10 s silence, so a failed QCOMPARE shows the cause instead of hanging.
    QString firstLine(QProcess &process);

    // Replaced in each init; the old QTemporaryDir is destroyed then, which removes its folder.
    std::unique_ptr<QTemporaryDir> m_runtime;
    // Helpers still running at the end of a test; cleanup kills them.
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestSingleInstance::init()
{
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
    // Owner-only mode, because secondCopyActivatesFirst checks that the folder has no group or
    // other bits.
    QVERIFY(QFile::setPermissions(m_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Helpers and in-process SingleInstance objects both pick the socket folder from this
    // variable.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
}

void TestSingleInstance::cleanup()
{
    // Kill, then wait, so that no helper outlives the test while its runtime folder is being
    // removed.
    for (auto &p : m_processes) {
        p->kill();
        p->waitForFinished(5000);
    }
    m_processes.clear();
}

std::unique_ptr<QProcess> TestSingleInstance::start(const QProcessEnvironment &env)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(Helper);
    process->setProcessEnvironment(env);
    process->start();
    return process;
}

QString TestSingleInstance::firstLine(QProcess &process)
{
    // A read may bring only part of a line, so the loop waits again until a full line is there, up
    // to 10 s per wait.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000))
            return u"<nothing: %1>"_s.arg(process.errorString());
    }
    return QString::fromLatin1(process.readLine()).trimmed();
}

void TestSingleInstance::secondCopyActivatesFirst()
{
    // The first copy becomes the running copy and stays up.
    auto first = start();
    QCOMPARE(firstLine(*first), u"first"_s);

    auto second = start();
    // The second copy finds the first, asks it to activate and exits with code 0, after which the
    // first prints "activate".
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(QString::fromLatin1(second->readAllStandardOutput()).trimmed(), u"second"_s);
    QCOMPARE(firstLine(*first), u"activate"_s);

    // The socket and its directory are the user's alone.
    QDir dir(m_runtime->path());
    // QDir::System is needed because a socket file is not a regular file.
    const QStringList sockets = dir.entryList({u"ruvalo-*.socket"_s}, QDir::System | QDir::Files);
    QCOMPARE(sockets.size(), 1);
    const int socketMode = modeBits(dir.filePath(sockets.first()));
    // Mask 077 keeps the group and other bits; both must be zero. The failure message prints the
    // mode in octal.
    QVERIFY2(socketMode >= 0 && (socketMode & 077) == 0, qPrintable(QString::number(socketMode, 8)));
    QCOMPARE(modeBits(m_runtime->path()) & 077, 0);

    // Only the first copy is still running; the second has already exited.
    m_processes.push_back(std::move(first));
}

void TestSingleInstance::copiesStartedTogether()
{
    std::vector<std::unique_ptr<QProcess>> copies;
    // All five are started before any is read, so they race for the guard.
    for (int i = 0; i < 5; ++i)
        copies.push_back(start());
    int firsts = 0;
    int seconds = 0;
    QProcess *running = nullptr;
    // Exactly one copy must win, whichever it is; each loser must exit with code 0.
    for (auto &copy : copies) {
        const QString line = firstLine(*copy);
        if (line == u"first") {
            ++firsts;
            running = copy.get();
        } else if (line == u"second") {
            ++seconds;
            QVERIFY(copy->waitForFinished(10000));
            QCOMPARE(copy->exitCode(), 0);
        } else {
            QFAIL(qPrintable(u"unexpected output: "_s + line));
        }
    }
    QCOMPARE(firsts, 1);
    QCOMPARE(seconds, 4);
    // Each of the four losers makes the winner print one "activate" line.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(firstLine(*running), u"activate"_s);
    for (auto &copy : copies)
        m_processes.push_back(std::move(copy));
}

void TestSingleInstance::staleSocketAfterCrash()
{
    // A copy killed without a chance to clean up.
    auto crashed = start();
    QCOMPARE(firstLine(*crashed), u"first"_s);
    crashed->kill();
    QVERIFY(crashed->waitForFinished(5000));
    QDir dir(m_runtime->path());
    // The dead copy's socket file and lock are left behind ...
    QCOMPARE(dir.entryList({u"ruvalo-*"_s}, QDir::System | QDir::Files).size(), 2);

    // ... and do not keep the next start from becoming the running copy.
    auto next = start();
    // The next start must not take the leftover socket for a live copy.
    QCOMPARE(firstLine(*next), u"first"_s);
    auto third = start();
    QVERIFY(third->waitForFinished(10000));
    QCOMPARE(third->exitCode(), 0);
    QCOMPARE(firstLine(*next), u"activate"_s);
    m_processes.push_back(std::move(next));
}

void TestSingleInstance::emptyIdentityFindsNothing()
{
    SingleInstance instance;
    // With empty identity values it finds no running copy and does not listen either.
    QVERIFY(!instance.ActivateRunningCopy(QString(), QString()));
    QVERIFY(!instance.isListening());
}

void TestSingleInstance::hostilePeers_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("activates");

    QTest::newRow("request") << QByteArray("activate\n") << true;
    QTest::newRow("request and more") << QByteArray("activate\nactivate\nquit\n") << true;
    QTest::newRow("upper case") << QByteArray("ACTIVATE\n") << false;
    QTest::newRow("prefix only") << QByteArray("activ") << false;
    QTest::newRow("other word") << QByteArray("quit\n") << false;
    // The explicit length 12 keeps the leading NUL byte: 3 bytes of binary data plus the 9 bytes
    // of "activate\n".
    QTest::newRow("binary") << QByteArray("\0\xff\x01"
                                          "activate\n",
                                          12)
                            << false;
    // 10 MiB with no line end.
    QTest::newRow("10 MB of garbage") << QByteArray(10 * 1024 * 1024, 'x') << false;
}

void TestSingleInstance::hostilePeers()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, activates);

    SingleInstance server;
    // A false result means no running copy was found, so this object becomes the running copy and
    // listens.
    QVERIFY(!server.ActivateRunningCopy(u"TfrmMain"_s, u"Ruvalo 2.1"_s));
    QVERIFY(server.isListening());
    QSignalSpy spy(&server, &SingleInstance::activateRequested);

    QLocalSocket peer;
    peer.connectToServer(server.serverPath());
    QVERIFY(peer.waitForConnected(2000));
    peer.write(message);
    // The running copy closes the connection: at once on anything it does not
    // expect, after the request otherwise, and after its timeout at the latest.
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState,
                              SingleInstance::PeerTimeoutMs + 2000);
    // A short pause so that a signal emitted just after the disconnect is still counted.
    QTest::qWait(50);
    QCOMPARE(spy.count(), activates ? 1 : 0);

    // Still answering afterwards.
    SingleInstance later;
    // The server must still accept a well-formed request; this time ActivateRunningCopy finds it
    // and returns true.
    QVERIFY(later.ActivateRunningCopy(u"TfrmMain"_s, u"Ruvalo 2.1"_s));
    QTRY_COMPARE(spy.count(), activates ? 2 : 1);
}

// A start with something to show (a desktop search result) hands it over
// whole, as one line, and brings the running copy to the front as well.
void TestSingleInstance::openRequestShowsTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("received");
    QTest::newRow("number") << u"number:+7 912 345-67-89"_s << u"number:+7 912 345-67-89"_s;
    QTest::newRow("cyrillic entry") << u"entry:0:Пермский край#Пермь#Пермь#342"_s
                                    << u"entry:0:Пермский край#Пермь#Пермь#342"_s;
    // The line end inside the target becomes a space, so a target cannot add a second request line
    // such as "activate".
    QTest::newRow("line end inside") << u"number:1\nactivate"_s << u"number:1 activate"_s;
    // The target is the 7-character prefix "number:" plus MaxOpenRequestSize nines. What arrives
    // is cut to MaxOpenRequestSize minus the size of OpenRequest minus one character.
    const QString longTarget = u"number:"_s + QString(SingleInstance::MaxOpenRequestSize, u'9');
    QTest::newRow("over the bound") << longTarget
                                    << longTarget.left(SingleInstance::MaxOpenRequestSize
                                                       - SingleInstance::OpenRequest.size() - 1);
}

void TestSingleInstance::openRequestShowsTarget()
{
    QFETCH(QString, target);
    QFETCH(QString, received);
    SingleInstance server;
    QVERIFY(!server.ActivateRunningCopy(u"TfrmMain"_s, u"Ruvalo 2.1"_s));
    QSignalSpy activated(&server, &SingleInstance::activateRequested);
    QSignalSpy opened(&server, &SingleInstance::openRequested);
    QVERIFY(SingleInstance::SendOpenRequest(u"TfrmMain"_s, u"Ruvalo 2.1"_s, target));
    QVERIFY(opened.wait(5000));
    QCOMPARE(opened.first().first().toString(), received);
    // An open request also brings the running copy to the front, so activateRequested fires once
    // as well.
    QCOMPARE(activated.count(), 1);

    SingleInstance later;
    // A start with a target to show sends it through ActivateRunningCopy as well.
    QVERIFY(later.ActivateRunningCopy(u"TfrmMain"_s, u"Ruvalo 2.1"_s, target));
    QTRY_COMPARE(opened.count(), 2);
    // With a different second identity value there is no running copy to reach, so sending fails.
    QVERIFY(!SingleInstance::SendOpenRequest(u"TfrmMain"_s, u"Другое окно"_s, target));
}

void TestSingleInstance::silentPeersDoNotBlock()
{
    SingleInstance server;
    QVERIFY(!server.ActivateRunningCopy(u"TfrmMain"_s, u"Ruvalo 2.1"_s));
    QSignalSpy spy(&server, &SingleInstance::activateRequested);

    // More silent peers than the running copy keeps.
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    // Three times MaxPeers connections that never send anything.
    for (int i = 0; i < SingleInstance::MaxPeers * 3; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        silent.back()->connectToServer(server.serverPath());
        QVERIFY(silent.back()->waitForConnected(2000));
    }
    // Gives the server time to accept the silent connections before the real request.
    QTest::qWait(100);

    QLocalSocket good;
    good.connectToServer(server.serverPath());
    QVERIFY(good.waitForConnected(2000));
    good.write(SingleInstance::ActivateRequest.data(), SingleInstance::ActivateRequest.size());
    QTRY_COMPARE(spy.count(), 1);

    // The silent ones are dropped after the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(silent.begin(), silent.end(),
                    [](const auto &s) { return s->state() == QLocalSocket::UnconnectedState; }),
        SingleInstance::PeerTimeoutMs + 3000);
}

void TestSingleInstance::onlyInAPrivateFolder_data()
{
    QTest::addColumn<QString>("runtime"); // $XDG_RUNTIME_DIR: unset, "open" (mode 0777) or "private"
    QTest::addColumn<QString>("ownFolder"); // <tmp>/ruvalo-runtime-<uid>: "none", "link" or "foreign"
    QTest::addColumn<bool>("guarded"); // a second copy gives way

    QTest::newRow("no runtime folder: one of its own") << u"unset"_s << u"none"_s << true;
    QTest::newRow("runtime folder open to all: one of its own") << u"open"_s << u"none"_s << true;
    QTest::newRow("own folder is a link") << u"unset"_s << u"link"_s << false;
    QTest::newRow("own folder taken by another user") << u"unset"_s << u"foreign"_s << false;
    QTest::newRow("private runtime folder wins") << u"private"_s << u"link"_s << true;
}

void TestSingleInstance::onlyInAPrivateFolder()
{
    QFETCH(QString, runtime);
    QFETCH(QString, ownFolder);
    QFETCH(bool, guarded);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The fallback folder is created under TMPDIR, so it lands in this test's own temporary
    // folder.
    env.insert(u"TMPDIR"_s, tmp.path());
    // The variable set by init is dropped; only the row's setting applies.
    env.remove(u"XDG_RUNTIME_DIR"_s);
    const QString runtimePath = tmp.filePath(u"run"_s);
    if (runtime != u"unset") {
        QVERIFY(QDir().mkdir(runtimePath));
        QCOMPARE(::chmod(QFile::encodeName(runtimePath).constData(), runtime == u"open" ? 0777 : 0700), 0);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtimePath);
    }
    // The fallback folder name ends in the effective user id.
    const QString own = tmp.filePath(u"ruvalo-runtime-"_s + QString::number(::geteuid()));
    // Target of the link row; the test ends by checking that it stays empty.
    const QString elsewhere = tmp.filePath(u"elsewhere"_s);
    QVERIFY(QDir().mkdir(elsewhere));
    QCOMPARE(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
    if (ownFolder == u"link") {
        QVERIFY(QFile::link(elsewhere, own));
    } else if (ownFolder == u"foreign") {
        // Only root may give a folder to another user.
        if (::geteuid() != 0)
            QSKIP("needs root, as CI runs: only root can give a folder to another user");
        QVERIFY(QDir().mkdir(own));
        QCOMPARE(::chmod(QFile::encodeName(own).constData(), 0700), 0);
        // Hands the folder to another user and group id, so the process no longer owns it.
        QCOMPARE(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
    }

    auto first = start(env);
    const QString firstSaid = firstLine(*first);
    // Started after the first copy has printed its line, so the first has already claimed the
    // guard or given up.
    auto second = start(env);
    const QString secondSaid = firstLine(*second);
    // Moved into m_processes before any check, so a failing check still leaves both copies for
    // cleanup to kill.
    m_processes.push_back(std::move(first));
    m_processes.push_back(std::move(second));
    QProcess &firstCopy = *m_processes[m_processes.size() - 2];
    QProcess &secondCopy = *m_processes.back();
    if (guarded) {
        QCOMPARE(firstSaid, u"first"_s);
        QCOMPARE(secondSaid, u"second"_s);
        QVERIFY(secondCopy.waitForFinished(10000));
        // The second copy, having given way, makes the first print "activate".
        QCOMPARE(firstLine(firstCopy), u"activate"_s);
        // The lock and the socket sit in a folder of the user's alone.
        const QString folder = runtime == u"private" ? runtimePath : own;
        const QStringList made = QDir(folder).entryList({u"ruvalo-*"_s}, QDir::System | QDir::Files);
        QCOMPARE(made.size(), 2);
        QCOMPARE(modeBits(folder) & 07777, 0700);
    } else {
        // Said so, and ran without the guarantee rather than anywhere shared.
        QCOMPARE(firstSaid, u"alone"_s);
        QCOMPARE(secondSaid, u"alone"_s);
        QByteArray said;
        // Each readAllStandardError call takes the data it returns, so the output is collected
        // across retries.
        QTRY_VERIFY2((said += firstCopy.readAllStandardError()).contains("no private folder"),
                     said.constData());
    }
    // An open runtime folder must not receive the files.
    if (runtime == u"open")
        QVERIFY(QDir(runtimePath).entryList({u"ruvalo-*"_s}, QDir::System | QDir::Files).isEmpty());
    // The link target and the root folder must not receive anything either.
    QVERIFY(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    QVERIFY(QDir(u"/"_s).entryList({u"ruvalo-*"_s}, QDir::System | QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
