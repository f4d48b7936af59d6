#include "data/collation.h"
#include "data/loaders.h"
#include "testconfig.h"
#include "views/searches.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Records what a loader tells the user, with the size of the list being
// loaded at that moment, which shows where in the step order it happened.
class RecordingReporter : public LoadReporter
{
public:
    void showWait(const QString &message) override { m_events.append(u"wait: "_s + message + state()); }
    void hideWait() override { m_events.append(u"hide"_s + state()); }
    void showMessage(const QString &message) override { m_events.append(u"message: "_s + message + state()); }

    const RecordList *watched = nullptr;
    QStringList events() const { return m_events; }

private:
    QString state() const { return watched ? u" (%1)"_s.arg(watched->count()) : QString(); }
    QStringList m_events;
};

using Loader = std::function<void(const QString &, RecordList &, LoadReporter &)>;

Loader loaderFor(const QString &fileName)
{
    if (fileName == u"town.txt")
        return LoadTowns;
    if (fileName == u"mobile.txt")
        return LoadMobile;
    if (fileName == u"country.txt")
        return LoadCountries;
    return LoadFriends;
}

bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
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
};

void TestLoaders::stepsAndMessages_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QStringList>("expected");

    // The list holds two old lines before each load; the file holds three.
    QTest::newRow("countries") << u"country.txt"_s << true << QStringList();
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
    if (present)
        QVERIFY(writeFile(dir.filePath(fileName), u"в#3\r\nб#2\r\n$ комментарий\r\nа#1\r\n"_s));

    RecordList list;
    list.addAll({u"старое#1"_s, u"старое#2"_s});
    RecordingReporter reporter;
    reporter.watched = &list;
    loaderFor(fileName)(dir.path() + u'/', list, reporter);

    QCOMPARE(reporter.events(), expected);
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
    LoadAllDirectories(dir.path() + u'/', lists, reporter);
    QCOMPARE(reporter.events(),
             QStringList({u"wait: Загрузка кодов операторов мобильной связи"_s, u"hide"_s,
                          u"wait: Загрузка телефонов городов"_s,
                          u"message: Не могу открыть файл со списком городов"_s, u"hide"_s,
                          u"wait: Загрузка телефонов знакомых"_s,
                          u"message: Не могу открыть файл со списком знакомых"_s, u"hide"_s}));
    QCOMPARE(lists.shCountry.lines(), QStringList {u"Россия#7"_s});
    QCOMPARE(lists.shMobile.lines(), QStringList {u"Пермь#МТС#912"_s});
    QVERIFY(lists.shTown.isEmpty());
    QVERIFY(lists.shTown.sorted());
    QVERIFY(lists.shFriends.isEmpty());
}

void TestLoaders::equalLinesFirstAndLaterLoad_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("firstLoadKeepsEqualLines");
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
        QCOMPARE(order.compare(list.at(0), list.at(1)), 0);
        QVERIFY(order.compare(list.at(1), list.at(2)) < 0);
        QCOMPARE(order.compare(list.at(2), list.at(3)), 0);
        QStringList all = list.lines();
        all.sort();
        // In code-point order, just to compare the sets.
        QCOMPARE(all, QStringList({u"Абакан#3902"_s, u"ПЕРМЬ#342"_s, u"Пермь#342"_s, u"абакан#3902"_s}));
    } else {
        QCOMPARE(list.lines(), QStringList({u"абакан#3902"_s, u"Пермь#342"_s}));
    }

    // Every later load keeps only the first of equal lines in file order.
    for (int reload = 0; reload < 2; ++reload) {
        load(dir.path() + u'/', list, reporter);
        QCOMPARE(list.lines(), QStringList({u"абакан#3902"_s, u"Пермь#342"_s}));
    }
    QVERIFY(!reporter.events().join(u'\n').contains(u"message"_s));
}

void TestLoaders::shippedFiles()
{
    DirectoryLists lists;
    RecordingReporter reporter;
    LoadAllDirectories(QStringLiteral(RUVALO_SHIPPED_DATA_DIR "/"), lists, reporter);
    QVERIFY2(!reporter.events().join(u'\n').contains(u"message"_s),
             qPrintable(reporter.events().join(u'\n')));
    QCOMPARE(lists.shTown.count(), 2536);
    QCOMPARE(lists.shMobile.count(), 5537);
    QCOMPARE(lists.shCountry.count(), 258);
    QCOMPARE(lists.shFriends.count(), 4);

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

QTEST_GUILESS_MAIN(TestLoaders)
#include "tst_loaders.moc"
