/*
 * Tests FormStorage, which restores a form's window placement, show state, search texts and search
 * histories from kvRuvalo.ini and saves them back, driving it through a FakeForm that records what
 * was applied, queued, reported and noticed. init gives each test an empty temporary folder, and
 * writeFixture puts INI text there through iniBytes, or leaves no file when the text is null. A
 * storage is restored with RestoreSettings before SaveSettings. saveAtDestruction is a second try
 * at the same close. Results are checked either byte for byte or by loading the file back through
 * IniFile. Oversized files, symbolic links and a full disk, imitated with RLIMIT_FSIZE, each get
 * their own test.
 */
#include "core/settings/formstorage.h"
#include "core/settings/inifile.h"
#include "inifixtures.h"
#include "support/fakeform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using testsupport::FakeForm;

namespace {

// The starts of the save messages, which go on to say what to do.
const QString UnreadableStart = u"Настройки не сохранены: файл kvRuvalo.ini есть, но прочитать его нельзя"_s;
// Expected when the settings path is a link to a file owned by another user, as opposed to a
// target that cannot be read at all.
const QString NotOwnFileStart
    = u"Настройки не сохранены: kvRuvalo.ini — ссылка на файл другого пользователя"_s;
// Unlike the two starts above, this is compared as the whole message, so any extra text in the
// disk-full report fails the test.
const QString DiskFullMessage = u"Настройки не сохранены в файл kvRuvalo.ini: на диске нет места."_s;

// True only for exactly one message with that start, so a second report of the same failure also
// makes the check fail: {"A…", "A…"} gives false.
bool startsWith(const QStringList &messages, const QString &start)
{
    return messages.size() == 1 && messages.first().startsWith(start);
}

// The fake form's placement before any restore; rows whose placement is not applied expect it
// unchanged.
WindowPlacement designPlacement()
{
    return FakeForm().placement;
}

// Copies the design placement and overwrites only the rectangle and the two positions, so flags
// and showCmd keep their design values; both positions default to (-1, -1).
WindowPlacement placementOf(int l, int t, int r, int b, QPoint minPos = {-1, -1}, QPoint maxPos = {-1, -1})
{
    WindowPlacement p = designPlacement();
    p.left = l;
    p.top = t;
    p.right = r;
    p.bottom = b;
    p.minPosition = minPos;
    p.maxPosition = maxPos;
    return p;
}

} // namespace

// Needed before WindowPlacement can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(WindowPlacement)

class TestFormStorage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void restorePlacement_data();
    void restorePlacement();
    void restoreShowCmd_data();
    void restoreShowCmd();
    void restoreBoxes_data();
    void restoreBoxes();
    void hugeCountIsBounded();
    void oversizedFileIsKeptAside();
    void oversizedFileBesideABackup();
    void repeatedSectionsSaveInLinearTime();
    void savesThroughLinksOnlyToOwnFiles_data();
    void savesThroughLinksOnlyToOwnFiles();
    void saveWritesTheFile();
    void saveKeepsOtherContentAndErasesEmptyHistories();
    void saveWhileInTray();
    void roundTrip();
    void nothingSavedWithoutRestore();
    void failedSaveReportsAndRetriesAtDestruction();
    void destructionSaveOnlyWhenNeeded();

private:
    QString writeFixture(const QString &text);

    // Held by pointer so that init can replace it for every test and row, which deletes the
    // previous folder and everything written into it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// QTest runs this before each test function and before each data row, so no row sees a file left
// by an earlier one.
void TestFormStorage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(u"kvRuvalo.ini"_s);
}

// A null text stands for a missing file: nothing is written, yet the path is still returned for
// the storage to use.
QString TestFormStorage::writeFixture(const QString &text)
{
    if (!text.isNull())
        writeAll(m_path, iniBytes(text));
    return m_path;
}

// The fake form's screen is 1024x768, so keys suffixed with that size win over the plain ones.
// MinMaxPos is read as minPosition x, y and then maxPosition x, y, so -1,-1,-4,-4 gives min (-1,
// -1) and max (-4, -4).
void TestFormStorage::restorePlacement_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<WindowPlacement>("placement");

    const WindowPlacement design = designPlacement();
    QTest::newRow("missing file") << QString() << false << design;
    QTest::newRow("suffixed keys")
        << u"[Main]\nMinMaxPos(1024x768)=-1,-1,-4,-4\nNormPos(1024x768)=10,20,400,360\n"
           u"MinMaxPos=1,1,1,1\nNormPos=1,1,2,2\n"_s
        << true << placementOf(10, 20, 400, 360, {-1, -1}, {-4, -4});
    // A suffix for another screen size is ignored, and the plain keys are used instead.
    QTest::newRow("other screen size: plain keys")
        << u"[Main]\nMinMaxPos(800x600)=5,5,5,5\nNormPos(800x600)=5,5,300,300\n"
           u"MinMaxPos=0,0,0,0\nNormPos=30,40,500,400\n"_s
        << true << placementOf(30, 40, 500, 400, {0, 0}, {0, 0});
    // An empty value under the current size counts as absent, and the plain key is read in its
    // place.
    QTest::newRow("empty suffixed key: plain key")
        << u"[Main]\nNormPos(1024x768)=\nNormPos=30,40,500,400\n"_s << true << [] {
               WindowPlacement p = designPlacement();
               p.left = 30;
               p.top = 40;
               p.right = 500;
               p.bottom = 400;
               return p;
           }();
    // MinMaxPos on its own still counts as applied, and the rectangle keeps the design values.
    QTest::newRow("only MinMaxPos: rectangle stays") << u"[Main]\nMinMaxPos=7,8,9,10\n"_s << true << [] {
        WindowPlacement p = designPlacement();
        p.minPosition = {7, 8};
        p.maxPosition = {9, 10};
        return p;
    }();
    // The row expects an unreadable or missing MinMaxPos word to become 0. For NormPos, "5" gives
    // left, the empty word between the commas is skipped, "$A" is read as hexadecimal 10 for top,
    // and right and bottom keep the design values.
    QTest::newRow("missing and bad words")
        << u"[Main]\nMinMaxPos=1, x\nNormPos=  5 ,, $A  y\n"_s << true << [&] {
               WindowPlacement p = design;
               p.minPosition = {1, 0};
               p.maxPosition = {0, 0};
               p.left = 5;
               p.top = 10;
               return p;
           }();
    QTest::newRow("flags read") << u"[Main]\nFlags=2\nNormPos=10,20,400,360\n"_s << true << [] {
        WindowPlacement p = placementOf(10, 20, 400, 360);
        p.flags = 2;
        return p;
    }();
    // 96 matches the PixelsPerInch that a save writes for the fake form. A different value drops
    // the placement, and a value that is not a number is taken as the current one.
    QTest::newRow("same ppi") << u"[Main]\nPixelsPerInch=96\nNormPos=10,20,400,360\n"_s << true
                              << placementOf(10, 20, 400, 360);
    QTest::newRow("other ppi") << u"[Main]\nPixelsPerInch=120\nNormPos=10,20,400,360\n"_s << false << design;
    QTest::newRow("ppi not a number: current")
        << u"[Main]\nPixelsPerInch=lots\nNormPos=10,20,400,360\n"_s << true << placementOf(10, 20, 400, 360);
    // The rectangle must have right greater than left; equal or reversed edges leave the design
    // placement.
    QTest::newRow("right equals left") << u"[Main]\nNormPos=400,20,400,360\n"_s << false << design;
    QTest::newRow("right left of left") << u"[Main]\nNormPos=500,20,400,360\n"_s << false << design;
    // A negative FormVersion blocks the restore, and a non-number reads as 0. The last row also
    // shows that section and key names match in any letter case.
    QTest::newRow("FormVersion -1") << u"[Main]\nFormVersion=-1\nNormPos=10,20,400,360\n"_s << false
                                    << design;
    QTest::newRow("FormVersion not a number: 0")
        << u"[Main]\nFormVersion=new\nNormPos=10,20,400,360\n"_s << true << placementOf(10, 20, 400, 360);
    QTest::newRow("FormVersion 1") << u"[main]\nformversion=1\nnormpos=10,20,400,360\n"_s << true
                                   << placementOf(10, 20, 400, 360);
}

// isRestored is true even on rows where the placement was rejected, because the restore still took
// place.
void TestFormStorage::restorePlacement()
{
    QFETCH(QString, file);
    QFETCH(bool, applied);
    QFETCH(WindowPlacement, placement);

    FakeForm form;
    FormStorage storage(&form, writeFixture(file));
    storage.RestoreSettings();
    QVERIFY(storage.isRestored());
    QCOMPARE(form.placementApplied, applied);
    QVERIFY(form.placement == placement);
}

// The rows show that 3 maximises; 2, 6 and 7 queue a minimise; every other value, including -2,
// "max" and an empty one, gives a normal window. "$3" is read as hexadecimal 3.
void TestFormStorage::restoreShowCmd_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("state"); // 0 normal, 1 maximised, 2 minimise queued

    const QList<std::pair<const char *, int>> rows = {
        {"0", 0}, {"1", 0}, {"2", 2},  {"3", 1},  {"4", 0},  {"5", 0},   {"6", 2}, {"7", 2},
        {"8", 0}, {"9", 0}, {"10", 0}, {"-2", 0}, {"$3", 1}, {"max", 0}, {"", 0},
    };
    // Row names carry the raw value, e.g. "ShowCmd=$3", so a failing row is easy to find.
    for (const auto &[value, state] : rows)
        QTest::newRow(qPrintable(u"ShowCmd=%1"_s.arg(QLatin1StringView(value))))
            << QString::fromLatin1(value) << state;
}

void TestFormStorage::restoreShowCmd()
{
    QFETCH(QString, value);
    QFETCH(int, state);

    FakeForm form;
    // Starting maximised makes every row that expects Normal prove that the restore reset the
    // state.
    form.state = FormStorageHost::WindowState::Maximized; // the restore must set it either way
    FormStorage storage(&form, writeFixture(u"[Main]\nShowCmd="_s + value + u"\n"_s));
    storage.RestoreSettings();
    QCOMPARE(form.state,
             state == 1 ? FormStorageHost::WindowState::Maximized : FormStorageHost::WindowState::Normal);
    // Exactly one queued minimise is expected; a repeated queue would fail as well.
    QCOMPARE(form.minimizeQueued, state == 2 ? 1 : 0);
}

// The boxes are listed in the order search, searchmobil, searchcountry, cbFindFriends. A box with
// history reads "text|item|item"; a box with only a text is just that text. For example, the
// friends row gives "|Петя".
void TestFormStorage::restoreBoxes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected"); // per box: "text|item|item..."

    const QStringList empty = {u""_s, u""_s, u""_s, u""_s};
    QTest::newRow("missing file") << QString() << empty;
    // Texts are trimmed after unquoting, so " Перу " becomes Перу. The cbFindFriends text is never
    // restored, although its history is.
    QTest::newRow("texts trimmed, friends text ignored")
        << u"[Main]\nsearch_Text=  Москва \nsearchmobil_Text=\"\"\nsearchcountry_Text=\" Перу \"\n"
           u"cbFindFriends_Text=Иван\n"_s
        << QStringList {u"Москва"_s, u""_s, u"Перу"_s, u""_s};
    // Inside quotes a doubled quote stands for one quote, so ""Москва"" restores as "Москва".
    QTest::newRow("quoted texts") << u"[Main]\nsearch_Text=\"\"Москва\"\"\nsearchmobil_Text=\"'МТС'\"\n"_s
                                  << QStringList {u"\"Москва\""_s, u"'МТС'"_s, u""_s, u""_s};
    // History items are unquoted but not trimmed, and repeated entries stay repeated.
    QTest::newRow("histories untrimmed, quoted, duplicates kept")
        << u"[Main.search_Items]\nCount=4\nItem0=\"  Тверь \"\nItem1=\"\"Ёлки\"\"\nItem2=Тверь\nItem3=Тверь\n"_s
        << QStringList {u"|  Тверь |\"Ёлки\"|Тверь|Тверь"_s, u""_s, u""_s, u""_s};
    QTest::newRow("friends history restored") << u"[Main.cbFindFriends_Items]\nCount=1\nItem0=Петя\n"_s
                                              << QStringList {u""_s, u""_s, u""_s, u"|Петя"_s};
    // Only entries that are there: a missing key makes no blank entry.
    QTest::newRow("Count larger than items")
        << u"[Main.searchmobil_Items]\nCount=3\nItem0=a\nItem2=c\nItem3=d\n"_s
        << QStringList {u""_s, u"|a|c"_s, u""_s, u""_s};
    // Item names match in any case and in any order, Item01 and Item+2 do not match Item1 and
    // Item2, and of the two Item1 keys the first, empty one is kept. Item2 is missing, so the
    // result is a, "", d.
    QTest::newRow("items in any order, empty ones kept")
        << u"[Main.searchmobil_Items]\nCount=4\nitem3=d\nItem1=\nItem0=a\nItem01=x\nItem+2=y\nItem1=dup\n"_s
        << QStringList {u""_s, u"|a||d"_s, u""_s, u""_s};
    QTest::newRow("Count but no items") << u"[Main.searchmobil_Items]\nCount=5\n"_s << empty;
    QTest::newRow("Count 0") << u"[Main.searchcountry_Items]\nCount=0\nItem0=a\n"_s << empty;
    QTest::newRow("Count negative") << u"[Main.searchcountry_Items]\nCount=-3\nItem0=a\n"_s << empty;
    QTest::newRow("Count not a number") << u"[Main.searchcountry_Items]\nCount=two\nItem0=a\n"_s << empty;
    QTest::newRow("Count missing") << u"[Main.searchcountry_Items]\nItem0=a\n"_s << empty;
    // The quoted count " $2 " is trimmed and read as hexadecimal 2, which gives two items.
    QTest::newRow("Count hex and blanks")
        << u"[Main.searchcountry_Items]\nCount=\" $2 \"\nItem0=a\nItem1=b\n"_s
        << QStringList {u""_s, u""_s, u"|a|b"_s, u""_s};
    // The [MAIN.SEARCH_ITEMS] and [main] sections both match, whatever their letter case.
    QTest::newRow("case-insensitive names")
        << u"[MAIN.SEARCH_ITEMS]\ncount=1\nitem0=x\n[main]\nSEARCH_TEXT=y\n"_s
        << QStringList {u"y|x"_s, u""_s, u""_s, u""_s};
    // FormVersion -1 blocks the boxes as well, whereas a different PixelsPerInch blocks only the
    // placement.
    QTest::newRow("FormVersion -1 restores no box")
        << u"[Main]\nFormVersion=-1\nsearch_Text=x\n[Main.search_Items]\nCount=1\nItem0=x\n"_s << empty;
    QTest::newRow("other ppi still restores boxes")
        << u"[Main]\nPixelsPerInch=144\nNormPos=1,1,500,500\nsearch_Text=x\n"_s
        << QStringList {u"x"_s, u""_s, u""_s, u""_s};
}

// For each row the file's bytes and its existence are compared before and after the restore.
void TestFormStorage::restoreBoxes()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);

    FakeForm form;
    FormStorage storage(&form, writeFixture(file));
    const QByteArray before = readAll(m_path);
    storage.RestoreSettings();
    // Restoring only reads: whatever the file holds stays as it is.
    QCOMPARE(readAll(m_path), before);
    QCOMPARE(QFileInfo::exists(m_path), !file.isNull());
    QStringList seen;
    for (const QString &name : {u"search"_s, u"searchmobil"_s, u"searchcountry"_s, u"cbFindFriends"_s}) {
        const QStringList items = form.items.value(name);
        // A box without history is shown as its text alone, which lets an empty box come out as
        // "".
        seen.append(items.isEmpty() ? form.texts.value(name)
                                    : form.texts.value(name) + u'|' + items.join(u'|'));
    }
    QCOMPARE(seen, expected);
}

// Count is 2147483647 but only one Item exists. The restore gives that one item rather than a long
// run of blanks, and a save then writes Count=1.
void TestFormStorage::hugeCountIsBounded()
{
    FakeForm form;
    FormStorage storage(&form, writeFixture(u"[Main.search_Items]\nCount=2147483647\nItem0=first\n"_s));
    storage.RestoreSettings();
    QCOMPARE(form.items.value(u"search"_s), QStringList {u"first"_s});
    // Nothing blank is written back either.
    QVERIFY(storage.SaveSettings());
    IniFile ini;
    ini.load(m_path);
    QCOMPARE(ini.readInteger(u"Main.search_Items", u"Count", 0), 1);

    // Many real entries are cut to the bound.
    QString many = u"[Main.search_Items]\nCount=2147483647\n"_s;
    // Items are written from the highest index down, so the result must follow the indices rather
    // than file order: it starts at e0, ends at e(MaxRestoredItems-1), and the five items past the
    // bound are dropped.
    for (int i = FormStorage::MaxRestoredItems + 5; i >= 0; --i)
        many += u"Item%1=e%1\n"_s.arg(i);
    FakeForm full;
    FormStorage bounded(&full, writeFixture(many));
    bounded.RestoreSettings();
    const QStringList items = full.items.value(u"search"_s);
    QCOMPARE(items.size(), FormStorage::MaxRestoredItems);
    QCOMPARE(items.first(), u"e0"_s);
    QCOMPARE(items.last(), u"e%1"_s.arg(FormStorage::MaxRestoredItems - 1));
}

// The 10,000,000-byte value is above the 8 MB limit named in the message of the next test. The
// save is expected to move the whole old file, byte for byte, to kvRuvalo.ini.bak, give exactly
// one notice, and write a new file that holds no [Big] section.
void TestFormStorage::oversizedFileIsKeptAside()
{
    // A huge value first, then sections that a cut read never reaches.
    QByteArray bytes = "[Main]\r\nFormVersion=0\r\n[Big]\r\nvalue=";
    bytes += QByteArray(10 * 1000 * 1000, 'v');
    bytes += "\r\n[Main.search_Items]\r\nCount=1\r\nItem0=later\r\n[Other]\r\nkeep=1\r\n";
    QVERIFY(writeAll(m_path, bytes));
    FakeForm form;
    FormStorage storage(&form, m_path);
    storage.RestoreSettings();
    form.texts[u"search"_s] = u"new"_s;
    QVERIFY(storage.SaveSettings());
    // After a successful save the destruction-time call adds no second notice.
    storage.saveAtDestruction();
    QCOMPARE(form.failures, QStringList());
    QCOMPARE(form.notices.size(), 1);
    QVERIFY2(form.notices.first().contains(u"сохранён как kvRuvalo.ini.bak"_s),
             qPrintable(form.notices.first()));
    QVERIFY(readAll(m_path + u".bak"_s) == bytes);
    IniFile ini;
    QCOMPARE(ini.load(m_path), IniFile::LoadResult::Loaded);
    QCOMPARE(ini.readString(u"Main", u"search_Text"), u"new"_s);
    QVERIFY(!ini.hasSection(u"Big"));

    // From then on the new file is saved as any other, the backup untouched.
    FormStorage later(&form, m_path);
    later.RestoreSettings();
    form.texts[u"search"_s] = u"later"_s;
    QVERIFY(later.SaveSettings());
    QCOMPARE(form.notices.size(), 1);
    QCOMPARE(form.failures, QStringList());
    QVERIFY(readAll(m_path + u".bak"_s) == bytes);
}

// At 9 MiB the file is over the limit, and a backup already exists. The save is refused rather
// than overwriting the backup, the message names the .bak file, and both files keep their bytes.
void TestFormStorage::oversizedFileBesideABackup()
{
    QByteArray bytes = "[Main]\r\nvalue=" + QByteArray(9 * 1024 * 1024, 'v') + "\r\n";
    QVERIFY(writeAll(m_path, bytes));
    const QByteArray backup = "[Main]\r\nsearch_Text=earlier\r\n";
    QVERIFY(writeAll(m_path + u".bak"_s, backup));
    FakeForm form;
    FormStorage storage(&form, m_path);
    storage.RestoreSettings();
    QVERIFY(!storage.SaveSettings());
    storage.saveAtDestruction();
    QVERIFY(startsWith(form.failures, u"Настройки не сохранены: файл kvRuvalo.ini больше 8 МБ"_s));
    QVERIFY(form.failures.first().contains(u"kvRuvalo.ini.bak"_s));
    QVERIFY(readAll(m_path) == bytes);
    QVERIFY(readAll(m_path + u".bak"_s) == backup);
}

void TestFormStorage::repeatedSectionsSaveInLinearTime()
{
    // Hundreds of thousands of copies of a history section: the save erases
    // them all at once (one by one it took minutes).
    QByteArray bytes = "[Main]\r\n";
    // The loop writes 320,000 pairs of history and [O] sections. After the save a single history
    // section holds Item0=x, and [O] survives.
    for (int i = 0; i < 320000; ++i)
        bytes += "[Main.search_Items]\r\n[O]\r\n";
    QVERIFY(writeAll(m_path, bytes));
    FakeForm form;
    FormStorage storage(&form, m_path);
    storage.RestoreSettings();
    form.items[u"search"_s] = QStringList {u"x"_s};
    QVERIFY(storage.SaveSettings());
    IniFile ini;
    QCOMPARE(ini.load(m_path), IniFile::LoadResult::Loaded);
    QCOMPARE(ini.readString(u"Main.search_Items", u"Item0"), u"x"_s);
    QVERIFY(ini.hasSection(u"O"));
}

void TestFormStorage::savesThroughLinksOnlyToOwnFiles_data()
{
    QTest::addColumn<QString>("target"); // what the settings file links to
    QTest::addColumn<bool>("saved");

    QTest::newRow("own file") << u"own"_s << true;
    QTest::newRow("another user's file") << u"foreign"_s << false;
    QTest::newRow("folder") << u"folder"_s << false;
    QTest::newRow("fifo") << u"fifo"_s << false;
    QTest::newRow("nothing") << u"dangling"_s << false;
}

void TestFormStorage::savesThroughLinksOnlyToOwnFiles()
{
    QFETCH(QString, target);
    QFETCH(bool, saved);

    // The target lives in a subfolder, so the listings below can show that the save left no file
    // beside the link or beside the target.
    const QString targetPath = m_dir->filePath(u"elsewhere/target"_s);
    QVERIFY(QDir(m_dir->path()).mkdir(u"elsewhere"_s));
    // Reused to check that a refused save leaves the target's content as it was.
    const QByteArray old = "root:x:0:0:root:/root:/bin/bash\n";
    if (target == u"own" || target == u"foreign") {
        QVERIFY(writeAll(targetPath, old));
        // Mode 0640 is recorded below, and a save through the link must keep it.
        QVERIFY(QFile::setPermissions(targetPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        if (target == u"foreign") {
            // Giving the file to uid 65534 needs root, so without root the row is skipped.
            if (::geteuid() != 0)
                QSKIP("needs root, as CI runs: only root can give a file to another user");
            QCOMPARE(::chown(QFile::encodeName(targetPath).constData(), 65534, 65534), 0);
        }
    } else if (target == u"folder") {
        QVERIFY(QDir().mkdir(targetPath));
    } else if (target == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(targetPath).constData(), 0600), 0);
    }
    // m_path becomes a symbolic link to the target. In the "dangling" row the target is never
    // created.
    QVERIFY(QFile::link(targetPath, m_path));
    const QFileInfo before(targetPath);
    const bool existed = before.exists();
    const bool wasFile = before.isFile();
    const QFile::Permissions mode = before.permissions();
    const uint owner = before.ownerId();

    FakeForm form;
    FormStorage storage(&form, m_path);
    storage.RestoreSettings();
    form.texts[u"search"_s] = u"Тверь"_s;
    QCOMPARE(storage.SaveSettings(), saved);
    QCOMPARE(form.failures.isEmpty(), saved);
    // A link to a file of someone else is said to be one; what cannot be
    // read is said to be unreadable.
    if (!saved)
        QVERIFY2(startsWith(form.failures, target == u"foreign" ? NotOwnFileStart : UnreadableStart),
                 qPrintable(form.failures.join(u'\n')));

    // The link stays a link either way, and nothing else appears.
    QVERIFY(QFileInfo(m_path).isSymLink());
    // Hidden and system entries are listed too, so a temporary or backup file left by the save
    // would show up.
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QCOMPARE(QDir(m_dir->path()).entryList(all), (QStringList {u"elsewhere"_s, u"kvRuvalo.ini"_s}));
    // For the dangling link the save must not create the target, so the folder stays empty.
    QCOMPARE(QDir(m_dir->filePath(u"elsewhere"_s)).entryList(all),
             existed ? QStringList {u"target"_s} : QStringList());
    const QFileInfo after(targetPath);
    QCOMPARE(after.isFile(), wasFile);
    QCOMPARE(after.ownerId(), owner);
    if (saved) {
        IniFile ini;
        QCOMPARE(ini.load(m_path), IniFile::LoadResult::Loaded);
        QCOMPARE(ini.readString(u"Main", u"search_Text"), u"Тверь"_s);
        // A save through the link writes the target's content and keeps the target's permissions;
        // the checks above show that m_path is still a link.
        QCOMPARE(after.permissions(), mode);
    } else if (wasFile) {
        QCOMPARE(readAll(targetPath), old);
    }
}

// The exact bytes fix the key order, the writing of both suffixed and plain placement keys, and
// the quoting rules. Texts are trimmed; values with leading blanks or quotes are quoted with inner
// quotes doubled, so " Тверь" becomes " Тверь" in quotes and "Тверь" becomes ""Тверь"" in quotes.
// The cbFindFriends text is not written, but its history is. An empty history writes no section.
void TestFormStorage::saveWritesTheFile()
{
    FakeForm form;
    FormStorage storage(&form, m_path);
    storage.RestoreSettings();
    form.placement = placementOf(10, 20, 400, 360, {-1, -1}, {0, 0});
    form.placement.showCmd = 3;
    form.texts[u"search"_s] = u"  Тверь "_s;
    form.texts[u"searchcountry"_s] = u"'Чад'"_s;
    form.texts[u"cbFindFriends"_s] = u"never stored"_s;
    form.items[u"search"_s] = QStringList {u"Тверь"_s, u" Тверь"_s, u"\"Тверь\""_s};
    form.items[u"cbFindFriends"_s] = QStringList {u"Иван"_s};
    QVERIFY(storage.SaveSettings());
    QVERIFY(storage.isSaved());
    QVERIFY(form.failures.isEmpty());

    QCOMPARE(readAll(m_path),
             iniBytes(u"[Main]\nFormVersion=0\nFlags=0\nShowCmd=3\nPixelsPerInch=96\n"
                      u"MinMaxPos(1024x768)=-1,-1,0,0\nMinMaxPos=-1,-1,0,0\n"
                      u"NormPos(1024x768)=10,20,400,360\nNormPos=10,20,400,360\n"
                      u"Visible=0\nsearch_Text=Тверь\nsearchcountry_Text=\"'Чад'\"\n"
                      u"searchmobil_Text=\n"
                      u"\n[Main.search_Items]\nCount=3\nItem0=Тверь\nItem1=\" Тверь\"\n"
                      u"Item2=\"\"Тверь\"\"\n"
                      u"\n[Main.cbFindFriends_Items]\nCount=1\nItem0=Иван\n"_s));
}

// Unknown sections and keys survive the save, and existing keys keep their places. The restore
// reads the first of the two case-variant history sections, giving old, old. Clearing that history
// erases both copies, and the 800x600 key stays while a 1024x768 one is added.
void TestFormStorage::saveKeepsOtherContentAndErasesEmptyHistories()
{
    writeFixture(u"[Other]\nA=1\n[Main]\nNormPos(800x600)=1,2,300,400\nMyKey=mine\nShowCmd=3\n"
                 u"[Main.searchmobil_Items]\nCount=2\nItem0=old\nItem1=old\n"
                 u"[main.searchmobil_items]\nCount=1\nItem0=duplicate\n"_s);
    FakeForm form;
    FormStorage storage(&form, m_path);
    storage.RestoreSettings();
    QCOMPARE(form.items.value(u"searchmobil"_s), (QStringList {u"old"_s, u"old"_s}));
    form.items[u"searchmobil"_s].clear();
    QVERIFY(storage.SaveSettings());

    IniFile ini;
    QCOMPARE(ini.load(m_path), IniFile::LoadResult::Loaded);
    QCOMPARE(ini.readString(u"Other", u"A"), u"1"_s);
    QCOMPARE(ini.readString(u"Main", u"MyKey"), u"mine"_s);
    QCOMPARE(ini.readString(u"Main", u"NormPos(800x600)"), u"1,2,300,400"_s);
    QCOMPARE(ini.readString(u"Main", u"NormPos(1024x768)"), u"321,218,702,550"_s);
    QVERIFY(!ini.hasSection(u"Main.searchmobil_Items"));
    // Keys keep the place they had.
    QCOMPARE(ini.keys(u"Main").mid(0, 3), (QStringList {u"NormPos(800x600)"_s, u"MyKey"_s, u"ShowCmd"_s}));
}

// While the whole application is minimised to the tray, the save writes ShowCmd 2 even though the
// window reports normal.
void TestFormStorage::saveWhileInTray()
{
    FakeForm form;
    FormStorage storage(&form, m_path);
    storage.RestoreSettings();
    form.appMinimized = true; // the window itself still reports normal
    QVERIFY(storage.SaveSettings());
    IniFile ini;
    ini.load(m_path);
    QCOMPARE(ini.readInteger(u"Main", u"ShowCmd", 0), 2);

    // ... and the next run goes to the tray by itself.
    FakeForm next;
    FormStorage again(&next, m_path);
    again.RestoreSettings();
    QCOMPARE(next.minimizeQueued, 1);
    QCOMPARE(next.state, FormStorageHost::WindowState::Normal);
}

// The round trip covers a negative left edge, duplicate items, and the characters =, [ and ; in
// items. The 3000-character item comes back cut to IniFile::MaxValueLength.
void TestFormStorage::roundTrip()
{
    FakeForm form;
    FormStorage storage(&form, m_path);
    storage.RestoreSettings();
    form.placement = placementOf(-50, 0, 1200, 900);
    form.texts[u"searchmobil"_s] = u"\"916\""_s;
    form.items[u"search"_s] = QStringList {u"Тверь"_s, u"Тверь"_s, u"Тверь"_s};
    form.items[u"searchcountry"_s] = QStringList {u"'Перу'"_s, u""_s, QString(3000, u'я')};
    form.items[u"cbFindFriends"_s] = QStringList {u"a=b"_s, u"[x]"_s, u";c"_s};
    QVERIFY(storage.SaveSettings());

    FakeForm next;
    FormStorage again(&next, m_path);
    again.RestoreSettings();
    QVERIFY(next.placement == form.placement);
    QCOMPARE(next.texts[u"searchmobil"_s], u"\"916\""_s);
    QCOMPARE(next.items[u"search"_s], form.items[u"search"_s]);
    QCOMPARE(next.items[u"cbFindFriends"_s], form.items[u"cbFindFriends"_s]);
    QStringList country = form.items[u"searchcountry"_s];
    country[2].truncate(IniFile::MaxValueLength);
    QCOMPARE(next.items[u"searchcountry"_s], country);

    // A negative FormVersion restores nothing, and the next save writes 0 again.
    IniFile ini;
    ini.load(m_path);
    ini.writeInteger(u"Main", u"FormVersion", -1);
    QVERIFY(ini.save(m_path));
    FakeForm blocked;
    FormStorage third(&blocked, m_path);
    third.RestoreSettings();
    QVERIFY(!blocked.placementApplied);
    QVERIFY(blocked.items[u"search"_s].isEmpty());
    QVERIFY(third.SaveSettings());
    ini.load(m_path);
    QCOMPARE(ini.readInteger(u"Main", u"FormVersion", -1), 0);
}

// With no restore, SaveSettings reports success yet writes nothing, and the destruction-time call
// writes nothing either.
void TestFormStorage::nothingSavedWithoutRestore()
{
    FakeForm form;
    FormStorage storage(&form, m_path);
    QVERIFY(storage.SaveSettings());
    storage.saveAtDestruction();
    QVERIFY(!QFile::exists(m_path));
}

// 200 items of 100 characters each need far more than the 1000-byte file limit set below, so
// writing the new file fails.
void TestFormStorage::failedSaveReportsAndRetriesAtDestruction()
{
    const QByteArray old = iniBytes(u"[Main]\nFormVersion=0\nsearch_Text=старое\n"_s);
    writeAll(m_path, old);
    FakeForm form;
    FormStorage storage(&form, m_path);
    storage.RestoreSettings();
    form.items[u"search"_s] = QStringList(200, QString(100, u'x'));

    // Files may grow to 1000 bytes only, as on a full disk.
    rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that going past the limit makes the write fail with an error instead
    // of ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool closeSave = storage.SaveSettings();
    storage.saveAtDestruction();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!closeSave);
    QVERIFY(!storage.isSaved());
    // Tried twice, told once: the try at destruction belongs to the same close.
    QCOMPARE(form.failures, QStringList {DiskFullMessage});
    QCOMPARE(readAll(m_path), old);
    // The old file is kept intact, and no temporary file is left beside it after either failed
    // try.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList {u"kvRuvalo.ini"_s});

    // Once the disk has room again the destruction-time try succeeds.
    storage.saveAtDestruction();
    QCOMPARE(form.failures.size(), 1);
    IniFile ini;
    ini.load(m_path);
    QCOMPARE(ini.readInteger(u"Main", u"Visible", 0), 1);
    QCOMPARE(ini.readInteger(u"Main.search_Items", u"Count", 0), 200);
}

// After a successful close-time save, saveAtDestruction does not write again, even though the file
// has since been removed.
void TestFormStorage::destructionSaveOnlyWhenNeeded()
{
    FakeForm form;
    FormStorage storage(&form, m_path);
    storage.RestoreSettings();
    QVERIFY(storage.SaveSettings());
    QFile::remove(m_path);
    storage.saveAtDestruction();
    QVERIFY(!QFile::exists(m_path));

    // An unreadable existing file is not replaced by one without its content.
    QVERIFY(QDir(m_dir->path()).mkdir(u"kvRuvalo.ini"_s));
    FormStorage blocked(&form, m_path);
    blocked.RestoreSettings();
    QVERIFY(!blocked.SaveSettings());
    QVERIFY2(startsWith(form.failures, UnreadableStart), qPrintable(form.failures.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestFormStorage)
#include "tst_formstorage.moc"
