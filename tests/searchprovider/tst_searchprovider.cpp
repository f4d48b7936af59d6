// The desktop search service as GNOME Shell and KRunner meet it: on a
// private session bus (run-on-session-bus.sh), started by the bus from the
// installed .service file, called over D-Bus.
#include "core/desktopsearch/opentarget.h"
#include "core/instance/singleinstance.h"
#include "searchprovider/krunneradaptor.h"
#include "searchprovider/searchservice.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace {

// The two D-Bus interfaces the service exports on the same object path; m_gnome and m_krunner are
// each bound to one of them.
constexpr auto GnomeInterface = "org.gnome.Shell.SearchProvider2";
constexpr auto KRunnerInterface = "org.kde.krunner1";

// Stands in for KDE's clipboard service on the private bus.
class FakeKlipper : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.klipper.klipper")

public slots:
    // Exported at /klipper, so a clipboard call the service makes over the bus arrives here and is
    // re-emitted as copied, which krunnerCopies watches through a QSignalSpy.
    void setClipboardContents(const QString &text) { emit copied(text); }

signals:
    void copied(const QString &text);
};

// initTestCase requires the prefix variable to be non-empty. startedByTheBus compares the started
// binary's path with this directory, and reloadsChangedFile edits the town data file found in it.
QString programDir()
{
    return qEnvironmentVariable("RUVALO_TEST_PREFIX") + u"/lib/ruvalo/"_s;
}

} // namespace

// The cases run in declaration order against one shared service process. startedByTheBus needs the
// service to be absent before the first call, which initTestCase records. reloadsChangedFile
// restores the data file for the later cases. endsWhenIdle ends the service and lets a replacement
// end by itself, so it comes last.
class TestSearchProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startedByTheBus();
    void gnomeResults_data();
    void gnomeResults();
    void gnomeAtMostFive();
    void gnomeSubsearch();
    void gnomeUnknownIds();
    void krunnerActions();
    void krunnerMatch();
    void krunnerCopies_data();
    void krunnerCopies();
    void activationOpensInRunningCopy_data();
    void activationOpensInRunningCopy();
    void reloadsChangedFile();
    void endsWhenIdle();

private:
    QStringList initial(const QStringList &terms);
    QList<QVariantMap> metas(const QStringList &ids);

    QDBusConnection m_bus = QDBusConnection::sessionBus();
    std::unique_ptr<QDBusInterface> m_gnome;
    std::unique_ptr<QDBusInterface> m_krunner;
    FakeKlipper m_klipper;
    // These defaults make startedByTheBus fail if initTestCase stopped before measuring them: a
    // true m_runningBefore fails the first check and a false m_activatable fails the second.
    bool m_runningBefore = true;
    bool m_activatable = false;
};

void TestSearchProvider::initTestCase()
{
    QVERIFY2(m_bus.isConnected(), "no session bus: run under run-on-session-bus.sh");
    QVERIFY(!qEnvironmentVariableIsEmpty("RUVALO_TEST_PREFIX"));
    // The KRunner structs and the string map must be known to Qt's D-Bus type system before
    // replies carrying RemoteActions or RemoteMatches are read, or the map is sent in
    // endsWhenIdle.
    RegisterKRunnerTypes();
    qDBusRegisterMetaType<QMap<QString, QString>>();
    // The fake clipboard is on the bus before any search call, so it is already there whenever the
    // service copies.
    QVERIFY(m_bus.registerObject(u"/klipper"_s, &m_klipper, QDBusConnection::ExportAllSlots));
    QVERIFY(m_bus.registerService(u"org.kde.klipper"_s));
    // Nothing runs until the first call; an interface object's
    // introspection is such a call, so this is looked at before any is made.
    const QString name = SearchServiceName.toString();
    m_runningBefore = m_bus.interface()->isServiceRegistered(name).value();
    m_activatable = m_bus.interface()->activatableServiceNames().value().contains(name);
    m_gnome = std::make_unique<QDBusInterface>(SearchServiceName.toString(), SearchObjectPath.toString(),
                                               QString::fromLatin1(GnomeInterface), m_bus);
    m_krunner = std::make_unique<QDBusInterface>(SearchServiceName.toString(), SearchObjectPath.toString(),
                                                 QString::fromLatin1(KRunnerInterface), m_bus);
}

// On a D-Bus error this logs the message and still returns reply.value(), which is then an empty
// list. Callers therefore see a failed call as "no results".
QStringList TestSearchProvider::initial(const QStringList &terms)
{
    const QDBusReply<QStringList> reply = m_gnome->call(u"GetInitialResultSet"_s, terms);
    if (!reply.isValid())
        qWarning("%s", qPrintable(reply.error().message()));
    return reply.value();
}

// GetResultMetas answers with an array of dictionaries. That reaches the client as a QDBusArgument
// rather than a ready QVariant list, so it is streamed out by hand; an error reply gives an empty
// list.
QList<QVariantMap> TestSearchProvider::metas(const QStringList &ids)
{
    QDBusMessage reply = m_gnome->call(u"GetResultMetas"_s, ids);
    QList<QVariantMap> out;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning("%s", qPrintable(reply.errorMessage()));
        return out;
    }
    // value(0) yields an invalid QVariant when the reply has no arguments, and streaming from that
    // leaves out empty.
    const QDBusArgument argument = reply.arguments().value(0).value<QDBusArgument>();
    argument >> out;
    return out;
}

// Proves that the bus started the installed binary with --search-provider. It reads the process's
// command line from /proc using the pid the bus reports; the arguments there are NUL-separated, so
// split('\0') yields argv[0] and argv[1].
void TestSearchProvider::startedByTheBus()
{
    const QString name = SearchServiceName.toString();
    QVERIFY(!m_runningBefore);
    QVERIFY(m_activatable);
    // The first call started the service from its .service file.
    QVERIFY(!initial({u"Пермь"_s}).isEmpty());
    QVERIFY(m_bus.interface()->isServiceRegistered(name).value());
    const uint pid = m_bus.interface()->servicePid(name).value();
    QFile cmdline(u"/proc/%1/cmdline"_s.arg(pid));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    const QList<QByteArray> arguments = cmdline.readAll().split('\0');
    QCOMPARE(QString::fromLocal8Bit(arguments.value(0)), programDir() + u"ruvalo"_s);
    QCOMPARE(arguments.value(1), QByteArray("--search-provider"));
}

// Each row gives the terms as GNOME passes them, the best result's exact name, a substring of its
// description, and its exact clipboard text. The mobile-number row spreads one number over three
// terms, "8", "912" and "345-67-89", and expects "+79123456789".
void TestSearchProvider::gnomeResults_data()
{
    QTest::addColumn<QStringList>("terms");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("clipboard");

    QTest::newRow("town") << QStringList {u"пермь"_s} << u"Пермь"_s << u"Код города 342"_s << u"+7342"_s;
    QTest::newRow("country") << QStringList {u"Германия"_s} << u"Германия"_s << u"Код страны +49"_s
                             << u"+49"_s;
    QTest::newRow("country-code") << QStringList {u"+49"_s} << u"Германия"_s << u"Код страны +49"_s
                                  << u"+49"_s;
    QTest::newRow("mobile-number") << QStringList {u"8"_s, u"912"_s, u"345-67-89"_s} << u"+7 912 345-67-89"_s
                                   << u"МТС"_s << u"+79123456789"_s;
    QTest::newRow("town-number") << QStringList {u"8 (342) 212-34-56"_s} << u"+7 342 212-34-56"_s
                                 << u"Пермь"_s << u"+73422123456"_s;
}

// Only the best result is checked in detail. There must be one meta per id, and the first meta's
// id must equal the first id, so the order is kept. The description only has to contain the
// expected text.
void TestSearchProvider::gnomeResults()
{
    QFETCH(QStringList, terms);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, clipboard);
    const QStringList ids = initial(terms);
    QVERIFY2(!ids.isEmpty(), qPrintable(terms.join(u' ')));
    const QList<QVariantMap> found = metas(ids);
    QCOMPARE(found.size(), ids.size());
    const QVariantMap &best = found.first();
    QCOMPARE(best.value(u"id"_s).toString(), ids.first());
    QCOMPARE(best.value(u"name"_s).toString(), name);
    QVERIFY2(best.value(u"description"_s).toString().contains(description),
             qPrintable(best.value(u"description"_s).toString()));
    QCOMPARE(best.value(u"clipboardText"_s).toString(), clipboard);
    QCOMPARE(best.value(u"gicon"_s).toString(), u"ruvalo"_s);
}

// A short prefix matching many entries yields exactly five ids. A term matching nothing, and an
// empty term list, each yield none.
void TestSearchProvider::gnomeAtMostFive()
{
    const QStringList ids = initial({u"ка"_s});
    QCOMPARE(ids.size(), 5);
    QVERIFY(initial({u"Несуществующийгород"_s}).isEmpty());
    QVERIFY(initial({}).isEmpty());
}

// The ids found for a prefix are narrowed with a longer term; the first narrowed id must be the
// exact town.
void TestSearchProvider::gnomeSubsearch()
{
    const QStringList previous = initial({u"Пер"_s});
    const QDBusReply<QStringList> reply
        = m_gnome->call(u"GetSubsearchResultSet"_s, previous, QStringList {u"Пермь"_s});
    QVERIFY2(reply.isValid(), qPrintable(reply.error().message()));
    QCOMPARE(metas(reply.value()).value(0).value(u"name"_s).toString(), u"Пермь"_s);
}

void TestSearchProvider::gnomeUnknownIds()
{
    // Neither a free string nor a colon-separated id that the service did not hand out yields a
    // meta.
    QCOMPARE(metas({u"nonsense"_s, u"entry:9:x"_s}).size(), 0);
    // Opening an id that is none of ours does nothing and fails nothing.
    const QDBusMessage reply = m_gnome->call(u"ActivateResult"_s, u"nonsense"_s, QStringList(), 0u);
    // A normal reply rather than a D-Bus error message.
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
}

// KRunner is offered exactly one action, the copy action, and it must have a non-empty label.
void TestSearchProvider::krunnerActions()
{
    const QDBusReply<RemoteActions> reply = m_krunner->call(u"Actions"_s);
    QVERIFY2(reply.isValid(), qPrintable(reply.error().message()));
    QCOMPARE(reply.value().size(), 1);
    QCOMPARE(reply.value().first().id, CopyActionId.toString());
    QVERIFY(!reply.value().first().text.isEmpty());
}

// An exact query gives ExactMatchType with relevance 1.0, and a prefix gives PossibleMatchType
// below 1.0. The id must parse as an OpenTarget, since that id is what Run later receives.
void TestSearchProvider::krunnerMatch()
{
    const QDBusReply<RemoteMatches> reply = m_krunner->call(u"Match"_s, u"Германия"_s);
    QVERIFY2(reply.isValid(), qPrintable(reply.error().message()));
    // value() returns a copy: kept, so that best does not outlive it.
    const RemoteMatches matches = reply.value();
    QVERIFY(!matches.isEmpty());
    const RemoteMatch &best = matches.first();
    QCOMPARE(best.text, u"Германия"_s);
    QCOMPARE(best.type, ExactMatchType);
    QCOMPARE(best.relevance, 1.0);
    QCOMPARE(best.properties.value(u"subtext"_s).toString(), u"Код страны +49"_s);
    QVERIFY(OpenTarget::parse(best.id).isValid());

    const QDBusReply<RemoteMatches> partial = m_krunner->call(u"Match"_s, u"Герм"_s);
    QVERIFY(!partial.value().isEmpty());
    QCOMPARE(partial.value().first().type, PossibleMatchType);
    QVERIFY(partial.value().first().relevance < 1.0);
}

void TestSearchProvider::krunnerCopies_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("copied");
    QTest::newRow("number") << u"+7 912 345-67-89"_s << u"+79123456789"_s;
    QTest::newRow("country") << u"Германия"_s << u"+49"_s;
    QTest::newRow("town") << u"Пермь"_s << u"+7342"_s;
}

// Run with CopyActionId makes the service send the match's copy text to the fake clipboard. The
// spy exists before the call. The signal may already have been emitted while the blocking call
// waited, or it arrives later while wait() runs the event loop, hence the two-part check.
void TestSearchProvider::krunnerCopies()
{
    QFETCH(QString, query);
    QFETCH(QString, copied);
    const QDBusReply<RemoteMatches> reply = m_krunner->call(u"Match"_s, query);
    QVERIFY(!reply.value().isEmpty());
    QSignalSpy spy(&m_klipper, &FakeKlipper::copied);
    m_krunner->call(u"Run"_s, reply.value().first().id, CopyActionId.toString());
    QVERIFY(spy.count() > 0 || spy.wait());
    // The first argument of the first emission. For example, the town row expects "+7342": the
    // country code followed by the town code.
    QCOMPARE(spy.first().first().toString(), copied);
}

// The four ways a result is opened: GNOME ActivateResult for a number and for a town, GNOME
// LaunchSearch with the terms alone, and KRunner Run with an empty action id, which is not the
// copy action.
void TestSearchProvider::activationOpensInRunningCopy_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("query");
    QTest::newRow("gnome-activate-number") << u"gnome"_s << u"+7 912 345-67-89"_s;
    QTest::newRow("gnome-activate-town") << u"gnome"_s << u"Пермь"_s;
    QTest::newRow("gnome-launch-search") << u"launch"_s << u"Германия"_s;
    QTest::newRow("krunner-run") << u"krunner"_s << u"Германия"_s;
}

// The provider starts `ruvalo --open`, which hands the result to the running
// copy (this test, listening as the program does) and ends.
void TestSearchProvider::activationOpensInRunningCopy()
{
    QFETCH(QString, how);
    QFETCH(QString, query);
    // ActivateRunningCopy returns false because no other copy runs, and the object then listens
    // the way the program's running copy would.
    SingleInstance runningCopy;
    QVERIFY(!runningCopy.ActivateRunningCopy(u"TfrmMain"_s, u"Ruvalo 2.1"_s));
    QVERIFY(runningCopy.isListening());
    QSignalSpy opened(&runningCopy, &SingleInstance::openRequested);

    // The KRunner row also runs this GNOME id; every row expects the listener to receive exactly
    // this id.
    const QString id = initial({query}).value(0);
    QVERIFY(!id.isEmpty());
    if (how == u"gnome")
        m_gnome->call(u"ActivateResult"_s, id, QStringList {query}, 0u);
    else if (how == u"launch")
        m_gnome->call(u"LaunchSearch"_s, QStringList {query}, 0u);
    else
        m_krunner->call(u"Run"_s, id, QString());
    QVERIFY(opened.wait(20000));
    QCOMPARE(opened.first().first().toString(), id);
}

// Appends one line to the installed town file and polls until the running service finds the new
// town, then restores the old content by rename and polls until it is gone. QTRY re-runs the
// search for up to 20 s, since the reload happens in the service at a time of its own.
void TestSearchProvider::reloadsChangedFile()
{
    const QString town = programDir() + u"town.txt"_s;
    QVERIFY(initial({u"Новоградск"_s}).isEmpty());
    QFile file(town);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The original bytes are kept so that the file is restored for the later cases; the last check
    // confirms a town is still found.
    const QByteArray before = file.readAll();
    file.close();
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    // Four '#'-separated fields; the result's description must carry the last one, 39999.
    file.write("Тестовая область#Новоградск#Новоградск#39999\n");
    file.close();
    QTRY_VERIFY_WITH_TIMEOUT(!initial({u"Новоградск"_s}).isEmpty(), 20000);
    QVERIFY(metas(initial({u"Новоградск"_s})).value(0).value(u"description"_s).toString().contains(u"39999"));

    // Saved the way editors save: a new file renamed over the old one.
    QFile replacement(town + u".tmp"_s);
    QVERIFY(replacement.open(QIODevice::WriteOnly));
    replacement.write(before);
    replacement.close();
    // QFile::rename does not overwrite an existing file, so the old one is removed first.
    QVERIFY(QFile::remove(town));
    QVERIFY(QFile::rename(town + u".tmp"_s, town));
    QTRY_VERIFY_WITH_TIMEOUT(initial({u"Новоградск"_s}).isEmpty(), 20000);
    QVERIFY(!initial({u"Пермь"_s}).isEmpty());
}

// A service started with a short idle time ends by itself and leaves the bus.
void TestSearchProvider::endsWhenIdle()
{
    const QString name = SearchServiceName.toString();
    const uint pid = m_bus.interface()->servicePid(name).value();
    QVERIFY(pid > 0);
    // The watcher and spy exist before the kill, so the first unregistration cannot be missed.
    QDBusServiceWatcher watcher(name, m_bus, QDBusServiceWatcher::WatchForUnregistration);
    QSignalSpy gone(&watcher, &QDBusServiceWatcher::serviceUnregistered);
    // The running one is told to end; the next is started with the short time.
    QDBusMessage environment
        = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                         u"org.freedesktop.DBus"_s, u"UpdateActivationEnvironment"_s);
    environment << QVariant::fromValue(QMap<QString, QString> {{u"RUVALO_SEARCH_IDLE_MS"_s, u"500"_s}});
    QCOMPARE(m_bus.call(environment).type(), QDBusMessage::ReplyMessage);
    QVERIFY(::kill(pid_t(pid), SIGTERM) == 0);
    QVERIFY(gone.count() > 0 || gone.wait(20000));
    // Cleared so that the next wait counts only the new service's departure.
    gone.clear();
    QVERIFY(!initial({u"Пермь"_s}).isEmpty());
    QVERIFY(gone.wait(20000));
    QVERIFY(!m_bus.interface()->isServiceRegistered(name).value());
}

// A QCoreApplication supplies the event loop that the signal spies and D-Bus replies need, without
// any display.
QTEST_GUILESS_MAIN(TestSearchProvider)
#include "tst_searchprovider.moc"
