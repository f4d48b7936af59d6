/*
 * Tests the four directory loaders, the full reload and the background prefetch against a
 * RecordingReporter whose recorded events (wait strips, messages and hides) are compared with
 * expected lists. Files are written in Windows-1251 to temporary folders or read from the shipped
 * data folder. Cases cover each loader's steps with its file present or missing, the order of a
 * full reload, how lines equal under the record collation survive a first and a later load, memory
 * running out mid-read, and DirectoryPrefetch, whose loads run ahead and whose events are replayed
 * when deliver is called.
 */
#include "core/collation/collation.h"
#include "core/directories/loaders.h"
#include "core/directories/prefetch.h"
#include "core/views/searches.h"
#include "support/recordingreporter.h"
#include "testconfig.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>

using namespace Qt::StringLiterals;

using testsupport::RecordingReporter;

namespace {

using Loader = std::function<void(const QString &, RecordList &, LoadReporter &)>;

// Picks the loader for a file name; any name other than the first three gets LoadFriends.
Loader loaderFor(const QString &fileName)
{
    if (fileName == u"town.txt")
        return [](const QString &dir, RecordList &list, LoadReporter &reporter) {
            LoadTowns(dir, list, reporter);
        };
    if (fileName == u"mobile.txt")
        return [](const QString &dir, RecordList &list, LoadReporter &reporter) {
            LoadMobile(dir, list, reporter);
        };
    if (fileName == u"country.txt") {
        return [](const QString &dir, RecordList &list, LoadReporter &reporter) {
            LoadCountries(dir, list, reporter);
        };
    }
    return [](const QString &dir, RecordList &list, LoadReporter &reporter) {
        LoadFriends(dir, list, reporter);
    };
}

// Whether replayed is direct with some wait strips left out: a strip shown
// and hidden again with nothing in between.
bool isWithFinishedWaitsLeftOut(const QStringList &replayed, const QStringList &direct)
{
    // Walks direct in order, consuming replayed where the next events match; an unmatched direct
    // event must be a wait followed by hide, and both are skipped. For example, direct {wait: A,
    // hide, message: M} with replayed {message: M} matches, while replayed {hide} alone does not,
    // since a hide is skipped only as part of a pair.
    qsizetype r = 0;
    for (qsizetype d = 0; d < direct.size(); ++d) {
        if (r < replayed.size() && replayed[r] == direct[d]) {
            ++r;
            continue;
        }
        // A mismatch that is not a wait strip, or a strip with no hide right after, means replayed
        // has an event direct lacks or lacks one that is not a strip.
        if (!direct[d].startsWith(u"wait: "_s) || d + 1 == direct.size() || direct[d + 1] != u"hide"_s)
            return false;
        ++d; // the pair is left out
    }
    // Events left in replayed after direct ends also fail.
    return r == replayed.size();
}

bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The loaders' files are Windows-1251, so the text is encoded that way; only a write error
    // counts as failure.
    QStringEncoder encoder("windows-1251");
    return file.write(encoder.encode(text)) >= 0;
}

} // namespace

class TestLoaders : public QObject
{
    Q_OBJECT

private slots:
    void stepsAndMessages_data();
    void stepsAndMessages();
    void fullReloadOrder();
    void equalLinesFirstAndLaterLoad_data();
    void equalLinesFirstAndLaterLoad();
    void shippedFiles();
    void outOfMemoryReportedLikeUnreadable();
    void prefetchDeliversWhatLoadAllGives_data();
    void prefetchDeliversWhatLoadAllGives();
    void prefetchWaitsForTheMessageToClose();
    void prefetchShowsStripsOnlyForLoadsStillRunning();
};

void TestLoaders::stepsAndMessages_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QStringList>("expected");

    // The list holds two old lines before each load; the file holds three.
    QTest::newRow("countries") << u"country.txt"_s << true << QStringList();
    // With watched set, each event ends with the list's line count at that moment: (2) shows the
    // old lines still there when the strip shows, and (3) or (0) what the list holds when it
    // hides. Countries show no strip at all, only a message when missing.
    QTest::newRow("countries missing")
        << u"country.txt"_s << false << QStringList {u"message: Не могу открыть файл со списком стран (0)"_s};
    QTest::newRow("mobile") << u"mobile.txt"_s << true
                            << QStringList {u"wait: Загрузка кодов операторов мобильной связи (2)"_s,
                                            u"hide (3)"_s};
    QTest::newRow("mobile missing")
        << u"mobile.txt"_s << false
        << QStringList {u"wait: Загрузка кодов операторов мобильной связи (2)"_s,
                        u"message: Не могу открыть файл со списком операторов мобильной связи (0)"_s,
                        u"hide (0)"_s};
    // The town list is refilled only after the wait strip is gone.
    QTest::newRow("towns") << u"town.txt"_s << true
                           << QStringList {u"wait: Загрузка телефонов городов (2)"_s, u"hide (0)"_s};
    QTest::newRow("towns missing") << u"town.txt"_s << false
                                   << QStringList {u"wait: Загрузка телефонов городов (2)"_s,
                                                   u"message: Не могу открыть файл со списком городов (0)"_s,
                                                   u"hide (0)"_s};
    QTest::newRow("friends") << u"friends.txt"_s << true
                             << QStringList {u"wait: Загрузка телефонов знакомых (2)"_s, u"hide (3)"_s};
    QTest::newRow("friends missing") << u"friends.txt"_s << false
                                     << QStringList {
                                            u"wait: Загрузка телефонов знакомых (2)"_s,
                                            u"message: Не могу открыть файл со списком знакомых (0)"_s,
                                            u"hide (0)"_s};
}

void TestLoaders::stepsAndMessages()
{
    QFETCH(QString, fileName);
    QFETCH(bool, present);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Lines go in out of order, with a "$" line the expected result leaves out.
    if (present)
        QVERIFY(writeFile(dir.filePath(fileName), u"в#3\r\nб#2\r\n$ комментарий\r\nа#1\r\n"_s));

    RecordList list;
    // The old lines must go whether the file loads or not.
    list.addAll({u"старое#1"_s, u"старое#2"_s});
    RecordingReporter reporter;
    reporter.watched = &list;
    loaderFor(fileName)(dir.path() + u'/', list, reporter);

    QCOMPARE(reporter.events, expected);
    QVERIFY(list.sorted());
    if (present)
        QCOMPARE(list.lines(), QStringList({u"а#1"_s, u"б#2"_s, u"в#3"_s}));
    else
        QVERIFY(list.isEmpty());
}

void TestLoaders::fullReloadOrder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"mobile.txt"_s), u"Пермь#МТС#912\r\n"_s));
    QVERIFY(writeFile(dir.filePath(u"country.txt"_s), u"Россия#7\r\n"_s));

    DirectoryLists lists;
    RecordingReporter reporter;
    // Only mobile and country exist: countries load without a strip, then mobile, towns and
    // friends each show one, and each missing file gets its message inside its strip.
    LoadAllDirectories(dir.path() + u'/', lists, reporter);
    QCOMPARE(reporter.events,
             QStringList({u"wait: Загрузка кодов операторов мобильной связи"_s, u"hide"_s,
                          u"wait: Загрузка телефонов городов"_s,
                          u"message: Не могу открыть файл со списком городов"_s, u"hide"_s,
                          u"wait: Загрузка телефонов знакомых"_s,
                          u"message: Не могу открыть файл со списком знакомых"_s, u"hide"_s}));
    QCOMPARE(lists.shCountry.lines(), QStringList {u"Россия#7"_s});
    QCOMPARE(lists.shMobile.lines(), QStringList {u"Пермь#МТС#912"_s});
    QVERIFY(lists.shTown.isEmpty());
    // A list stays sorted even when its load fails and leaves it empty.
    QVERIFY(lists.shTown.sorted());
    QVERIFY(lists.shFriends.isEmpty());
}

void TestLoaders::equalLinesFirstAndLaterLoad_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("firstLoadKeepsEqualLines");
    // Only the first town load drops lines equal under the record collation; the other loaders
    // keep them on a first load.
    QTest::newRow("town.txt") << u"town.txt"_s << false;
    QTest::newRow("mobile.txt") << u"mobile.txt"_s << true;
    QTest::newRow("country.txt") << u"country.txt"_s << true;
    QTest::newRow("friends.txt") << u"friends.txt"_s << true;
}

void TestLoaders::equalLinesFirstAndLaterLoad()
{
    QFETCH(QString, fileName);
    QFETCH(bool, firstLoadKeepsEqualLines);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Two pairs of lines that differ only in letter case.
    QVERIFY(writeFile(dir.filePath(fileName), u"Пермь#342\r\nабакан#3902\r\nПЕРМЬ#342\r\nАбакан#3902\r\n"_s));
    const Loader load = loaderFor(fileName);
    RecordingReporter reporter;
    RecordList list;

    load(dir.path() + u'/', list, reporter);
    if (firstLoadKeepsEqualLines) {
        QCOMPARE(list.count(), 4);
        const Collation &order = Collation::recordOrder();
        // Kept equal lines sit next to each other and compare as 0 under recordOrder.
        QCOMPARE(order.compare(list.at(0), list.at(1)), 0);
        QVERIFY(order.compare(list.at(1), list.at(2)) < 0);
        QCOMPARE(order.compare(list.at(2), list.at(3)), 0);
        QStringList all = list.lines();
        all.sort();
        // In code-point order, just to compare the sets.
        QCOMPARE(all, QStringList({u"Абакан#3902"_s, u"ПЕРМЬ#342"_s, u"Пермь#342"_s, u"абакан#3902"_s}));
    } else {
        // The first of each equal pair in file order survives, sorted: абакан before Пермь.
        QCOMPARE(list.lines(), QStringList({u"абакан#3902"_s, u"Пермь#342"_s}));
    }

    // Every later load keeps only the first of equal lines in file order.
    for (int reload = 0; reload < 2; ++reload) {
        load(dir.path() + u'/', list, reporter);
        QCOMPARE(list.lines(), QStringList({u"абакан#3902"_s, u"Пермь#342"_s}));
    }
    // Loads of a present file give no message.
    QVERIFY(!reporter.events.join(u'\n').contains(u"message"_s));
}

void TestLoaders::shippedFiles()
{
    DirectoryLists lists;
    RecordingReporter reporter;
    // These counts fix the shipped files' record counts and need changing with those files.
    LoadAllDirectories(QStringLiteral(RUVALO_SHIPPED_DATA_DIR "/"), lists, reporter);
    QVERIFY2(!reporter.events.join(u'\n').contains(u"message"_s), qPrintable(reporter.events.join(u'\n')));
    QCOMPARE(lists.shTown.count(), 2536);
    QCOMPARE(lists.shMobile.count(), 5537);
    QCOMPARE(lists.shCountry.count(), 260);
    QCOMPARE(lists.shFriends.count(), 4);

    // The town search tree has three levels, region, area and entry; the test passes if some entry
    // under Пермский край is Пермь [342].
    const TreeModel found = BuildTownSearch(lists.shTown, MakeTreeQuery(u"пермь"_s));
    bool perm = false;
    for (const ViewNode &region : found) {
        for (const ViewNode &area : region.children) {
            for (const ViewNode &entry : area.children)
                perm = perm || (region.text == u"Пермский край" && entry.text == u"Пермь [342]");
        }
    }
    QVERIFY(perm);
}

// Memory that runs out while a file is read: that file's failure message, the
// lines read before it, sorted, and the other files loaded as usual; the
// next reload is whole again.
void TestLoaders::outOfMemoryReportedLikeUnreadable()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + u'/';
    QVERIFY(writeFile(folder + u"country.txt"_s, u"Россия#7\r\nАвстрия#43\r\n"_s));
    QVERIFY(writeFile(folder + u"mobile.txt"_s, u"е#1\r\nд#2\r\nг#3\r\nв#4\r\nб#5\r\nа#6\r\n"_s));
    QVERIFY(writeFile(folder + u"town.txt"_s, u"я#1\r\nЯ#1\r\nю#2\r\nэ#3\r\nщ#4\r\nш#5\r\n"_s));
    QVERIFY(writeFile(folder + u"friends.txt"_s, u"Работа#Пётр#1\r\n"_s));

    DirectoryReadOptions options;
    // beforeStore gets the number of lines stored so far for the current file, so the throw comes
    // before a file's fifth line. Country (2 lines) and friends (1) never reach it; mobile keeps
    // е, д, г, в, shown sorted; towns keep я, Я, ю, э, and the first town load then drops Я as
    // equal to я, leaving three.
    options.beforeStore = [](qsizetype stored) {
        if (stored == 4)
            throw std::bad_alloc();
    };
    DirectoryLists lists;
    RecordingReporter reporter;
    LoadAllDirectories(folder, lists, reporter, options);
    // The mobile and town failures each get their message inside their strip, and friends still
    // loads after them.
    QCOMPARE(reporter.events,
             QStringList({u"wait: Загрузка кодов операторов мобильной связи"_s,
                          u"message: Не могу открыть файл со списком операторов мобильной связи"_s, u"hide"_s,
                          u"wait: Загрузка телефонов городов"_s,
                          u"message: Не могу открыть файл со списком городов"_s, u"hide"_s,
                          u"wait: Загрузка телефонов знакомых"_s, u"hide"_s}));
    QCOMPARE(lists.shCountry.lines(), QStringList({u"Австрия#43"_s, u"Россия#7"_s}));
    QCOMPARE(lists.shMobile.lines(), QStringList({u"в#4"_s, u"г#3"_s, u"д#2"_s, u"е#1"_s}));
    QCOMPARE(lists.shTown.lines(), QStringList({u"э#3"_s, u"ю#2"_s, u"я#1"_s}));
    QCOMPARE(lists.shFriends.lines(), QStringList {u"Работа#Пётр#1"_s});
    for (const RecordList *list : {&lists.shTown, &lists.shMobile, &lists.shCountry, &lists.shFriends})
        QVERIFY(list->sorted());

    RecordingReporter again;
    // Without the hook the reload reads every line: mobile 6, towns 5, as a later load also drops
    // Я.
    LoadAllDirectories(folder, lists, again);
    QVERIFY2(!again.events.join(u'\n').contains(u"message"_s), qPrintable(again.events.join(u'\n')));
    QCOMPARE(lists.shMobile.count(), 6);
    QCOMPARE(lists.shTown.count(), 5);
}

void TestLoaders::prefetchDeliversWhatLoadAllGives_data()
{
    QTest::addColumn<QString>("folder"); // empty: a temporary folder with files
    QTest::addColumn<QStringList>("files"); // name=content, in Windows-1251
    // Lines that differ only in case: which of them survive depends on the
    // loaders' step order on fresh lists.
    QTest::newRow("four files") << QString()
                                << QStringList {u"country.txt=Россия#7\r\nАвстрия#43\r\n"_s,
                                                u"mobile.txt=б#2\r\nа#1\r\nБ#2\r\n"_s,
                                                u"town.txt=Пермь#342\r\nабакан#3902\r\nПЕРМЬ#342\r\n"_s,
                                                u"friends.txt=Работа#Пётр#1\r\nработа#пётр#1\r\n"_s};
    QTest::newRow("two missing") << QString()
                                 << QStringList {u"mobile.txt=Пермь#МТС#912\r\n"_s,
                                                 u"friends.txt=Работа#Пётр#1\r\n"_s};
    QTest::newRow("none") << QString() << QStringList();
    QTest::newRow("shipped") << QStringLiteral(RUVALO_SHIPPED_DATA_DIR "/") << QStringList();
}

void TestLoaders::prefetchDeliversWhatLoadAllGives()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (folder.isEmpty()) {
        folder = dir.path() + u'/';
        for (const QString &file : files)
            QVERIFY(writeFile(folder + file.section(u'=', 0, 0), file.section(u'=', 1)));
    }

    DirectoryLists expected;
    RecordingReporter direct;
    // A direct full reload on fresh lists is the reference.
    LoadAllDirectories(folder, expected, direct);

    DirectoryLists lists;
    RecordingReporter replayed;
    const DirectoryLists *seenAfterLoads = nullptr;
    qsizetype townsAfterLoads = -1;
    // The third argument runs after the loads and is given the loaded lists; the test records
    // their address and town count.
    DirectoryPrefetch prefetch(folder, {}, [&](const DirectoryLists &loaded) {
        seenAfterLoads = &loaded;
        townsAfterLoads = loaded.shTown.count();
    });
    QCOMPARE(prefetch.appDir(), folder);
    QVERIFY(!prefetch.isDelivered());
    // deliver returns true here; with no function after the loads it returns false, as the last
    // test shows.
    QVERIFY(prefetch.deliver(lists, replayed));
    QVERIFY(prefetch.isDelivered());

    // Every message, in order; a strip only where its load was still running.
    QVERIFY2(isWithFinishedWaitsLeftOut(replayed.events, direct.events),
             qPrintable(replayed.events.join(u'\n') + u"\n--\n"_s + direct.events.join(u'\n')));
    // The work after the loads saw the loaded lists.
    QVERIFY(seenAfterLoads);
    // The function saw every town, so it ran after the town load ended.
    QCOMPARE(townsAfterLoads, expected.shTown.count());
    QCOMPARE(lists.shCountry.lines(), expected.shCountry.lines());
    QCOMPARE(lists.shMobile.lines(), expected.shMobile.lines());
    QCOMPARE(lists.shTown.lines(), expected.shTown.lines());
    QCOMPARE(lists.shFriends.lines(), expected.shFriends.lines());
    for (const RecordList *list : {&lists.shTown, &lists.shMobile, &lists.shCountry, &lists.shFriends})
        QVERIFY(list->sorted());
}

// A failure message holds the loads up as it does without the thread: a file
// the user puts right while the message is open is read as it is then. And a
// prefetch that is never delivered ends although its message never closes.
void TestLoaders::prefetchWaitsForTheMessageToClose()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + u'/';
    // country.txt is missing, so the first event is the countries failure message.
    QVERIFY(writeFile(folder + u"town.txt"_s, u"Старый#1\r\n"_s));

    class FixingReporter : public RecordingReporter
    {
    public:
        QString townFile;
        // Rewrites town.txt during the countries failure message, that is, while the message is
        // open.
        void showMessage(const QString &message) override
        {
            RecordingReporter::showMessage(message);
            if (message == CountriesFailureMessage)
                writeFile(townFile, u"Новый#2\r\n"_s);
        }
    };

    DirectoryLists lists;
    FixingReporter reporter;
    reporter.townFile = folder + u"town.txt"_s;
    DirectoryPrefetch prefetch(folder);
    // Time enough for a thread that did not wait to read town.txt already.
    QThread::msleep(50);
    prefetch.deliver(lists, reporter);
    // Only the new line shows that the thread read town.txt after the message returned.
    QCOMPARE(lists.shTown.lines(), QStringList {u"Новый#2"_s});
    QCOMPARE(reporter.events.first(), u"message: "_s + CountriesFailureMessage.toString());

    {
        // Leaving the block destroys this prefetch undelivered; with the folder missing its loads
        // fail, and the test would hang here if destruction waited for their messages.
        DirectoryPrefetch dropped(folder + u"missing/"_s);
    }
    DirectoryLists again;
    RecordingReporter replayed;
    // A new prefetch of the same folder reads the rewritten file.
    DirectoryPrefetch second(folder);
    second.deliver(again, replayed);
    QCOMPARE(again.shTown.lines(), QStringList {u"Новый#2"_s});
}

// A wait strip stands for a wait: a file loaded before the first show came to
// it shows none, one still loading shows its strip until it is done.
void TestLoaders::prefetchShowsStripsOnlyForLoadsStillRunning()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + u'/';
    for (const QString &file : {u"country.txt=Россия#7\r\n"_s, u"mobile.txt=Пермь#МТС#912\r\n"_s,
                                u"town.txt=Пермь#342\r\n"_s, u"friends.txt=Работа#Пётр#1\r\n"_s})
        QVERIFY(writeFile(folder + file.section(u'=', 0, 0), file.section(u'=', 1)));

    {
        QSemaphore loaded;
        // The after-loads function releases the semaphore, so tryAcquire waits up to 10 seconds
        // until all four files are loaded before deliver runs.
        DirectoryPrefetch prefetch(folder, {}, [&loaded](const DirectoryLists &) { loaded.release(); });
        QVERIFY(loaded.tryAcquire(1, 10000));
        DirectoryLists lists;
        RecordingReporter reporter;
        QVERIFY(prefetch.deliver(lists, reporter));
        // All loads finished before deliver, so no strip is shown and no message is replayed.
        QCOMPARE(reporter.events, QStringList());
        QCOMPARE(lists.shTown.lines(), QStringList {u"Пермь#342"_s});
    }

    // The town file's first line waits until the strip announcing it shows.
    class StripReporter : public RecordingReporter
    {
    public:
        QSemaphore townStripShown;
        void showWait(const QString &message) override
        {
            RecordingReporter::showWait(message);
            // Releases the semaphore the town load waits on in beforeStore.
            if (message == TownsWaitMessage)
                townStripShown.release();
        }
    };
    StripReporter reporter;
    int filesStarted = 0;
    bool townWaitedForStrip = false;
    DirectoryReadOptions options;
    // stored is 0 at each file's first line, so filesStarted counts files as they start; the
    // third, town.txt, waits up to 10 seconds for its strip.
    options.beforeStore = [&](qsizetype stored) {
        // country.txt, mobile.txt, then town.txt
        if (stored == 0 && ++filesStarted == 3)
            townWaitedForStrip = reporter.townStripShown.tryAcquire(1, 10000);
    };
    DirectoryPrefetch prefetch(folder, options);
    DirectoryLists lists;
    QVERIFY(!prefetch.deliver(lists, reporter)); // no work after the loads was given
    // All four files started, friends included.
    QCOMPARE(filesStarted, 4);
    QVERIFY(townWaitedForStrip);
    // The town load waited for its strip, so that strip must be among the events; the mobile and
    // friends strips may or may not be, as the check below allows.
    QVERIFY(reporter.events.contains(u"wait: "_s + TownsWaitMessage.toString()));
    QCOMPARE(reporter.events.filter(u"message"_s), QStringList());
    QVERIFY(isWithFinishedWaitsLeftOut(reporter.events,
                                       {u"wait: "_s + MobileWaitMessage.toString(), u"hide"_s,
                                        u"wait: "_s + TownsWaitMessage.toString(), u"hide"_s,
                                        u"wait: "_s + FriendsWaitMessage.toString(), u"hide"_s}));
}

QTEST_GUILESS_MAIN(TestLoaders)
#include "tst_loaders.moc"
