// The history of looked-up numbers: its order and limit, and its section of
// the settings file beside everything else the file holds.
#include "core/settings/inifile.h"
#include "core/settings/numberhistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestNumberHistory : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the numbers added in order and the list that must result, newest first.
    void add_data();
    void add();
    void keepsFifty();
    void restoreDamaged_data();
    void restoreDamaged();
    void fileKeepsOtherSettings();
    void unreadableFileIsNotOverwritten();
};

// The rows check order, repeats and how text is normalised. For example, adding 1, 2, 1 gives 1,
// 2: the repeated 1 leaves its old place and goes to the front, so no entry is ever listed twice.
void TestNumberHistory::add_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("items");
    // Adding 1, 2, 3 gives 3, 2, 1, so each add puts its number at the front.
    QTest::newRow("newest first") << QStringList {u"1"_s, u"2"_s, u"3"_s}
                                  << QStringList {u"3"_s, u"2"_s, u"1"_s};
    QTest::newRow("a repeat moves up")
        << QStringList {u"1"_s, u"2"_s, u"1"_s} << QStringList {u"1"_s, u"2"_s};
    // Runs of blanks inside become one space and blanks at both ends go. The two spellings then
    // match, and only one entry is stored.
    QTest::newRow("blanks inside are one, at the ends none")
        << QStringList {u"  +7  912 345-67-89 "_s, u"+7 912 345-67-89"_s}
        << QStringList {u"+7 912 345-67-89"_s};
    // No-break spaces become plain spaces. The non-breaking hyphen U+2011 and the en dash U+2013
    // become an ASCII hyphen, so the stored entry uses only characters the settings file can hold.
    QTest::newRow("dashes the settings file lacks")
        << QStringList {u"8\u00A0912\u00A0345\u201167\u201389"_s} << QStringList {u"8 912 345-67-89"_s};
    // A whitespace-only string and a null QString both add nothing, so the list stays empty.
    QTest::newRow("blank text is no entry") << QStringList {u"   "_s, QString()} << QStringList {};
}

// Each row starts from a fresh history and compares the whole list, so order, merging of repeats
// and normalisation are checked together.
void TestNumberHistory::add()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, items);
    NumberHistory history;
    for (const QString &number : added)
        history.add(number);
    QCOMPARE(history.items(), items);
}

// Sixty distinct numbers, 1000000 to 1000059, are added. The newest, 1000059, comes first and the
// last one kept is 1000010. That is 59 − 10 + 1 = 50 entries, so the ten oldest (1000000–1000009)
// were dropped from the tail.
void TestNumberHistory::keepsFifty()
{
    NumberHistory history;
    for (int i = 0; i < 60; ++i)
        history.add(QString::number(1000000 + i));
    QCOMPARE(history.items().size(), NumberHistory::MaxItems);
    QCOMPARE(history.items().first(), u"1000059"_s);
    QCOMPARE(history.items().last(), u"1000010"_s);
}

// Each row is the body of the history's settings section, with CRLF line ends, paired with the
// list that restore must build from it.
void TestNumberHistory::restoreDamaged_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("as saved") << QByteArray("Count=2\r\nItem0=8 912\r\nItem1=+49 30\r\n")
                              << QStringList {u"8 912"_s, u"+49 30"_s};
    // Count is far larger than the items present. Missing ItemN keys add nothing, so only Item0
    // comes back.
    QTest::newRow("count beyond the items")
        << QByteArray("Count=99999\r\nItem0=8 912\r\n") << QStringList {u"8 912"_s};
    // A negative Count gives an empty list, even though Item0 is present.
    QTest::newRow("negative count") << QByteArray("Count=-3\r\nItem0=8 912\r\n") << QStringList {};
    // An empty Item0 is dropped and the repeated "8 912" is kept once, in file order, so four
    // counted items give two.
    QTest::newRow("blank and repeated items")
        << QByteArray("Count=4\r\nItem0=\r\nItem1=8 912\r\nItem2=8 912\r\nItem3=342\r\n")
        << QStringList {u"8 912"_s, u"342"_s};
    // Without a Count key the ItemN keys are not read at all.
    QTest::newRow("no count") << QByteArray("Item0=8 912\r\n") << QStringList {};
}

// The section header is put in front of each row's body before parsing, so the rows hold only key
// lines.
void TestNumberHistory::restoreDamaged()
{
    QFETCH(QByteArray, section);
    QFETCH(QStringList, items);
    IniFile ini;
    ini.parse("[frmWhoseNumber.edtNumber_Items]\r\n" + section);
    NumberHistory history;
    // "stale" is in no expected list. This shows that restore replaces what the history held and
    // does not merge with it.
    history.add(u"stale"_s);
    history.restore(ini);
    QCOMPARE(history.items(), items);
}

// The file is first written with two sections that have nothing to do with the history. Save must
// add its own section and keep theirs, and clearing must remove only its own.
void TestNumberHistory::fileKeepsOtherSettings()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"kvRuvalo.ini"_s);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // [Main.search_Items] has the same Count/ItemN shape as a history section, so this checks
        // that save touches only its own section name.
        file.write("[Main]\r\nsearch_Text=342\r\n\r\n[Main.search_Items]\r\nCount=1\r\nItem0=3852\r\n");
    }
    NumberHistory history;
    history.add(u"8 912 345-67-89"_s);
    history.add(u"+49 30 1234567"_s);
    QVERIFY(history.save(path));

    // A fresh object loaded from the saved file must give the same list in the same order.
    NumberHistory again;
    again.load(path);
    QCOMPARE(again.items(), history.items());
    IniFile ini;
    // load reports its outcome as a LoadResult; Loaded means the file was read and parsed.
    QCOMPARE(ini.load(path), IniFile::LoadResult::Loaded);
    QCOMPARE(ini.readString(u"Main", u"search_Text"), u"342"_s);
    QCOMPARE(ini.readString(u"Main.search_Items", u"Item0"), u"3852"_s);

    // Cleared, the section goes and the rest stays.
    again.clear();
    // After clear, save still returns true. The check below shows the empty history is written by
    // removing its section.
    QVERIFY(again.save(path));
    QVERIFY(ini.load(path) == IniFile::LoadResult::Loaded);
    QVERIFY(!ini.hasSection(NumberHistory::IniSection));
    QCOMPARE(ini.readString(u"Main", u"search_Text"), u"342"_s);
}

// A directory occupies the file's path, so save must fail without replacing that directory.
void TestNumberHistory::unreadableFileIsNotOverwritten()
{
    QTemporaryDir dir;
    // A folder where the file should be: nothing can be read, nothing is written.
    QVERIFY(QDir(dir.path()).mkdir(u"kvRuvalo.ini"_s));
    NumberHistory history;
    history.add(u"8 912 345-67-89"_s);
    // save reports failure by returning false.
    QVERIFY(!history.save(dir.filePath(u"kvRuvalo.ini"_s)));
    // The path is still a directory after the failed save.
    QVERIFY(QFileInfo(dir.filePath(u"kvRuvalo.ini"_s)).isDir());
}

// The macro builds main() for a test without a GUI. The moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestNumberHistory)
#include "tst_numberhistory.moc"
