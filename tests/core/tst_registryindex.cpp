// The registry's index beside the user's copies: the same registry as the
// files give, used only while it describes them, never trusted when damaged,
// never written through a link or where it may not be, and written by the
// update.
#include "core/numbers/registry.h"
#include "core/numbers/registryimport.h"
#include "core/numbers/registryindex.h"
#include "registryfixtures.h"

#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace registryfixtures;

namespace {

// The header's fields the damage cases aim at (registryindex.h).
constexpr qsizetype ByteOrderAt = 8;
constexpr qsizetype VersionAt = 12;
constexpr qsizetype EntryCountAt = 32;
constexpr qsizetype SourcesAt = 64;
constexpr qsizetype EntriesAt = 80;
constexpr qsizetype TextsAt = 96;
constexpr qsizetype BytesAt = 112;
constexpr qsizetype SumsAt = 128;
constexpr qsizetype HeaderCrcAt = 152;

QString indexPath(const Home &home)
{
    return home.user(RegistryIndexName.toString());
}

std::uint64_t readU64(const QByteArray &bytes, qsizetype at)
{
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.constData() + at, sizeof value);
    return value;
}

void writeU32(QByteArray &bytes, qsizetype at, std::uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The header's checksum made right again, so that a changed field is what
// the reader sees.
void resealHeader(QByteArray &bytes)
{
    writeU32(bytes, HeaderCrcAt, RegistryIndexCrc(bytes.constData(), size_t(HeaderCrcAt)));
}

// Numbers at and around every range of a registry: first, middle, last, and
// the numbers just outside.
QStringList probeNumbers(const NumberRegistry &registry)
{
    QStringList numbers;
    for (const RegistryTable::Entry &entry : registry.table().entries()) {
        for (std::uint64_t n :
             {entry.first - 1, entry.first, entry.first + entry.span / 2, entry.last(), entry.last() + 1})
            numbers.append(QString::number(n).rightJustified(10, u'0'));
    }
    numbers.append(u"9990000000"_s);
    return numbers;
}

// Everything a caller can see of a registry, as lines to compare.
QStringList described(const NumberRegistry &registry, const QStringList &numbers)
{
    QStringList lines {registry.statusText()};
    for (const RegistryFileStatus &file : registry.files()) {
        lines.append(QStringList {file.name, file.path, QString::number(file.userCopy),
                                  file.modified.toString(Qt::ISODateWithMs), QString::number(file.size),
                                  QString::number(file.rows), QString::number(file.badRows),
                                  QString::number(file.overlaps), file.problems.join(u'|'), file.error}
                         .join(u';'));
    }
    for (QChar digit : {u'3', u'4', u'8', u'9'})
        lines.append(registry.skippedCopyNote(digit) + u';' + QString::number(registry.covers(digit)));
    for (const QString &number : numbers) {
        QStringList found;
        for (const RegistryRange &range : registry.find(number)) {
            found.append(QStringList {range.code, range.from, range.to, range.operatorName, range.brand,
                                      range.region, range.territory, range.inn}
                             .join(u';'));
        }
        lines.append(number + u": "_s + found.join(u" / "_s));
    }
    return lines;
}

const QByteArray Cp1251Town = windows1251(
    QString::fromUtf8(Header)
    + u"342;2000000;2099999;100000;\"ПАО \"\"Ростелеком\"\"\";-;г. Пермь|Пермский городской округ|Пермский край;7707049388\n"_s
      u"342;2100000;2199999;100000;\"ООО \"\"Ромашка; Связь\"\"\";-;Пермский край;1\n"_s);
const QByteArray BrokenRows = Header + MtsRow
    + "9x2;0;1;2;Кривой;-;Пермский край;1\n"
      "912;3500000;3500099;100;Перекрывает;-;Пермский край;1\n"
      "912;9000000;8000000;1;Наоборот;-;Пермский край;1\n"
      "912;мало полей\n";

// A set of files: name -> bytes under the user's folder ("user/...") or the
// program's ("program/..."); a value starting with "-> " is a link to that path.
using FileSet = QMap<QString, QByteArray>;

bool writeSet(const Home &home, const FileSet &files)
{
    if (!QDir().mkpath(home.user(QString())))
        return false;
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString &name = it.key();
        const QString path
            = name.startsWith(u"user/") ? home.user(name.mid(5)) : home.program.filePath(name.mid(8));
        const bool ok = it.value().startsWith("-> ") ? QFile::link(QString::fromUtf8(it.value().mid(3)), path)
                                                     : writeFile(path, it.value());
        if (!ok)
            return false;
    }
    return true;
}

// A set whose ranges fill more than one block of the index, so that damage
// to one block leaves the others good.
FileSet largeSet()
{
    return {{u"user/DEF-9xx.csv"_s, DefV2},
            {u"user/ABC-3xx.csv"_s, generatedFile("342", 400, "Ростелеком")},
            {u"program/DEF-9xx.csv"_s, DefV1}};
}

} // namespace

class TestRegistryIndex : public QObject
{
    Q_OBJECT

private slots:
    void checksumIsCrc32();
    void sameRegistryAsTheFiles_data();
    void sameRegistryAsTheFiles();
    void staleIndexIsRebuilt_data();
    void staleIndexIsRebuilt();
    void damagedIndexIsNeverTrusted_data();
    void damagedIndexIsNeverTrusted();
    void linksAreNotFollowed();
    void readOnlyFolder();
    void noIndexWithoutUserCopies();
    void leftTemporariesGo();
    void updateWritesIndex();
};

// The checks are CRC-32 as zlib and the file tools compute it.
void TestRegistryIndex::checksumIsCrc32()
{
    QCOMPARE(RegistryIndexCrc("123456789", 9), 0xCBF43926u);
    QCOMPARE(RegistryIndexCrc("", 0), 0u);
    // In pieces as in one go.
    QCOMPARE(RegistryIndexCrc("56789", 5, RegistryIndexCrc("1234", 4)), 0xCBF43926u);
}

void TestRegistryIndex::sameRegistryAsTheFiles_data()
{
    QTest::addColumn<FileSet>("files");
    QTest::newRow("user's DEF over the program's")
        << FileSet {{u"user/DEF-9xx.csv"_s, DefV2}, {u"program/DEF-9xx.csv"_s, DefV1}};
    QTest::newRow("four files, Windows-1251 and quoted names")
        << FileSet {{u"user/ABC-3xx.csv"_s, Cp1251Town},
                    {u"user/ABC-4xx.csv"_s, generatedFile("495", 20, "\"ПАО \"\"МГТС\"\"\"")},
                    {u"user/ABC-8xx.csv"_s, generatedFile("800", 3, "Бесплатный")},
                    {u"user/DEF-9xx.csv"_s, Bom + DefV1}};
    QTest::newRow("broken and overlapping rows quoted") << FileSet {{u"user/DEF-9xx.csv"_s, BrokenRows}};
    QTest::newRow("user's copy unusable, the program's used")
        << FileSet {{u"user/DEF-9xx.csv"_s, "no header\n912;0;1\n"},
                    {u"user/ABC-3xx.csv"_s, Cp1251Town},
                    {u"program/DEF-9xx.csv"_s, DefV1}};
    QTest::newRow("user's copy a link") << FileSet {{u"user/DEF-9xx.csv"_s, "-> /etc/hostname"},
                                                    {u"user/ABC-3xx.csv"_s, Cp1251Town},
                                                    {u"program/DEF-9xx.csv"_s, DefV1}};
    QTest::newRow("several blocks of ranges") << largeSet();
}

// Read from the files, the index written; read from the index, the same
// answers, statuses and notes.
void TestRegistryIndex::sameRegistryAsTheFiles()
{
    QFETCH(FileSet, files);
    Home home;
    QVERIFY(writeSet(home, files));

    const auto fromFiles = LoadRegistry(home.locations());
    QVERIFY(!fromFiles->fromIndex());
    QVERIFY(QFileInfo(indexPath(home)).isFile());
    const auto fromIndex = LoadRegistry(home.locations());
    QVERIFY(fromIndex->fromIndex());
    const QStringList numbers = probeNumbers(*fromFiles);
    QCOMPARE(described(*fromIndex, numbers), described(*fromFiles, numbers));
    QVERIFY(!fromIndex->table().damaged());
}

void TestRegistryIndex::staleIndexIsRebuilt_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("operatorName"); // of number after the change; empty: no range
    QTest::newRow("user's copy grows") << u"grow"_s << u"9990000001"_s << u"Новый"_s;
    QTest::newRow("same size and date, other bytes") << u"rewrite"_s << u"9123000000"_s << u"ПАО \"ТСМ\""_s;
    QTest::newRow("replaced by another file of the same size and date")
        << u"replace"_s << u"9123000000"_s << u"ПАО \"ТСМ\""_s;
    QTest::newRow("user's copy added") << u"add"_s << u"8001234567"_s << u"Бесплатный"_s;
    QTest::newRow("user's copy removed") << u"remove"_s << u"3420001000"_s << QString();
    QTest::newRow("program's file changed") << u"program"_s << u"8000000500"_s << u"Программа"_s;
}

// Any change to the files the index was made from: the files are read, the
// answer is the new one, and the index is written anew.
void TestRegistryIndex::staleIndexIsRebuilt()
{
    QFETCH(QString, change);
    QFETCH(QString, number);
    QFETCH(QString, operatorName);
    Home home;
    const QByteArray def = Header + MtsRow;
    QVERIFY(writeSet(home,
                     {{u"user/DEF-9xx.csv"_s, def},
                      {u"user/ABC-3xx.csv"_s, generatedFile("342", 5, "Ростелеком")},
                      {u"program/ABC-8xx.csv"_s, generatedFile("800", 1, "Старый")},
                      {u"program/DEF-9xx.csv"_s, DefV1}}));
    QVERIFY(!LoadRegistry(home.locations())->fromIndex());
    QVERIFY(LoadRegistry(home.locations())->fromIndex());

    const QString user = home.user(u"DEF-9xx.csv"_s);
    struct stat before
    {
    };
    QCOMPARE(::stat(QFile::encodeName(user).constData(), &before), 0);
    QByteArray sameSize = def;
    sameSize.replace("ПАО \"МТС\"", "ПАО \"ТСМ\"");
    // To the nanosecond, as the file system keeps it.
    auto keepDate = [&](const QString &path) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    };
    if (change == u"grow") {
        QVERIFY(writeFile(user, def + "999;0000000;0000099;100;Новый;-;Пермский край;1\n"));
    } else if (change == u"rewrite") {
        QFile file(user);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(sameSize), sameSize.size());
        file.close();
        QVERIFY(keepDate(user));
    } else if (change == u"replace") {
        const QString other = home.user(u"other.csv"_s);
        QVERIFY(writeFile(other, sameSize));
        QVERIFY(keepDate(other));
        QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(user).constData()), 0);
    } else if (change == u"add") {
        QVERIFY(writeFile(home.user(u"ABC-8xx.csv"_s), generatedFile("800", 2000, "Бесплатный")));
    } else if (change == u"remove") {
        QVERIFY(QFile::remove(home.user(u"ABC-3xx.csv"_s)));
    } else if (change == u"program") {
        QVERIFY(writeFile(home.program.filePath(u"ABC-8xx.csv"_s), generatedFile("800", 1, "Программа")));
    }

    const auto changed = LoadRegistry(home.locations());
    QVERIFY(!changed->fromIndex());
    QCOMPARE(changed->find(number).value(0).operatorName, operatorName);
    const auto rebuilt = LoadRegistry(home.locations());
    QVERIFY(rebuilt->fromIndex());
    const QStringList numbers = probeNumbers(*changed) << number;
    QCOMPARE(described(*rebuilt, numbers), described(*changed, numbers));
}

void TestRegistryIndex::damagedIndexIsNeverTrusted_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("headerHolds"); // the index is opened, its damage found by a lookup
    QTest::newRow("magic") << u"magic"_s << false;
    QTest::newRow("header field") << u"header field"_s << false;
    QTest::newRow("foreign byte order") << u"byte order"_s << false;
    QTest::newRow("other version") << u"version"_s << false;
    QTest::newRow("entry count, header checksum made right") << u"entry count"_s << false;
    QTest::newRow("sources section") << u"sources"_s << false;
    QTest::newRow("block sums") << u"sums"_s << false;
    QTest::newRow("entries, first block") << u"entries"_s << true;
    QTest::newRow("entries, last block") << u"last entries"_s << true;
    QTest::newRow("texts") << u"texts"_s << true;
    QTest::newRow("text bytes") << u"text bytes"_s << true;
    QTest::newRow("truncated") << u"truncated"_s << false;
    QTest::newRow("only the header") << u"header only"_s << false;
    QTest::newRow("zero length") << u"empty"_s << false;
    QTest::newRow("garbage") << u"garbage"_s << false;
}

// Whatever is wrong with the index, the answers are the files', and the
// index is written anew.
void TestRegistryIndex::damagedIndexIsNeverTrusted()
{
    QFETCH(QString, damage);
    QFETCH(bool, headerHolds);
    Home home;
    QVERIFY(writeSet(home, largeSet()));
    const auto truth = LoadRegistry(home.locations());
    QVERIFY(!truth->fromIndex());
    const QStringList numbers = probeNumbers(*truth);
    const QStringList expected = described(*truth, numbers);

    QByteArray bytes = readFile(indexPath(home));
    QVERIFY(bytes.size() > 3 * qsizetype(RegistryIndexBlock));
    auto flip = [&bytes](std::uint64_t at) { bytes[qsizetype(at)] = char(bytes[qsizetype(at)] ^ 0x5A); };
    if (damage == u"magic")
        flip(0);
    else if (damage == u"header field")
        flip(EntryCountAt);
    else if (damage == u"byte order")
        writeU32(bytes, ByteOrderAt, 0x04030201), resealHeader(bytes);
    else if (damage == u"version")
        writeU32(bytes, VersionAt, RegistryIndexVersion + 1), resealHeader(bytes);
    else if (damage == u"entry count")
        flip(EntryCountAt), resealHeader(bytes);
    else if (damage == u"sources")
        flip(readU64(bytes, SourcesAt) + 20);
    else if (damage == u"sums")
        flip(readU64(bytes, SumsAt));
    else if (damage == u"entries")
        flip(readU64(bytes, EntriesAt) + 1);
    else if (damage == u"last entries")
        flip(readU64(bytes, EntriesAt) + readU64(bytes, EntriesAt + 8) - 30);
    else if (damage == u"texts")
        flip(readU64(bytes, TextsAt) + 16 + 12);
    else if (damage == u"text bytes")
        flip(readU64(bytes, BytesAt) + 3);
    else if (damage == u"truncated")
        bytes.chop(100);
    else if (damage == u"header only")
        bytes.truncate(160);
    else if (damage == u"empty")
        bytes.clear();
    else if (damage == u"garbage")
        bytes = QByteArray(3 * RegistryIndexBlock, '\x5A');
    QVERIFY(writeFile(indexPath(home), bytes));

    const auto damaged = LoadRegistry(home.locations());
    QCOMPARE(damaged->fromIndex(), headerHolds);
    QCOMPARE(described(*damaged, numbers), expected);
    QCOMPARE(damaged->table().damaged(), headerHolds);
    // Written anew, by the load that found the header broken or by the
    // lookup that found a block broken.
    QVERIFY(readFile(indexPath(home)) != bytes);
    const auto again = LoadRegistry(home.locations());
    QVERIFY(again->fromIndex());
    QCOMPARE(described(*again, numbers), expected);
    QVERIFY(!again->table().damaged());
}

// An index that is a link is neither read nor replaced; a folder that is a
// link gets none.
void TestRegistryIndex::linksAreNotFollowed()
{
    Home home;
    QVERIFY(writeSet(home, {{u"user/DEF-9xx.csv"_s, DefV2}}));
    QVERIFY(!LoadRegistry(home.locations())->fromIndex());
    // A good index of these very files, moved away and linked back.
    const QString elsewhere = home.downloads.filePath(u"index"_s);
    QVERIFY(QFile::rename(indexPath(home), elsewhere));
    QVERIFY(QFile::link(elsewhere, indexPath(home)));
    const QByteArray linked = readFile(elsewhere);
    for (int i = 0; i < 2; ++i) {
        const auto registry = LoadRegistry(home.locations());
        QVERIFY(!registry->fromIndex());
        QCOMPARE(registry->find(u"9580000042").value(0).operatorName, u"ООО \"Ромашка\""_s);
    }
    QCOMPARE(QFileInfo(indexPath(home)).symLinkTarget(), elsewhere);
    QCOMPARE(readFile(elsewhere), linked);

    // The user's folder itself a link: its copies are skipped, nothing is written there.
    Home linkedHome;
    const QString real = linkedHome.downloads.filePath(u"real"_s);
    QVERIFY(QDir().mkpath(real));
    QVERIFY(writeFile(real + u"/DEF-9xx.csv"_s, DefV2));
    QVERIFY(QDir().mkpath(linkedHome.root.filePath(u"ruvalo"_s)));
    QVERIFY(QFile::link(real, linkedHome.user(QString()).chopped(1)));
    const auto registry = LoadRegistry(linkedHome.locations());
    QVERIFY(!registry->fromIndex());
    QVERIFY(!registry->files()[3].userCopy);
    QCOMPARE(QDir(real).entryList(QDir::Files | QDir::Hidden), QStringList {u"DEF-9xx.csv"_s});
}

// Where the index may not be written, the files answer every time and the
// folder stays as it was.
void TestRegistryIndex::readOnlyFolder()
{
    if (::geteuid() == 0)
        QSKIP(
            "root writes into a read-only folder; run as an ordinary user (tst_registryindex_unprivileged)");
    Home home;
    QVERIFY(writeSet(home, {{u"user/DEF-9xx.csv"_s, DefV2}, {u"program/DEF-9xx.csv"_s, DefV1}}));
    const QString folder = home.user(QString()).chopped(1);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const auto before = snapshot(folder);
    for (int i = 0; i < 2; ++i) {
        const auto registry = LoadRegistry(home.locations());
        QVERIFY(!registry->fromIndex());
        QVERIFY(registry->files()[3].userCopy);
        QCOMPARE(registry->find(u"9580000042").value(0).operatorName, u"ООО \"Ромашка\""_s);
    }
    QCOMPARE(snapshot(folder), before);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
}

// The program's file alone is read as it is: no index is needed, and the
// user's folder is left empty.
void TestRegistryIndex::noIndexWithoutUserCopies()
{
    Home home;
    QVERIFY(writeSet(home, {{u"program/DEF-9xx.csv"_s, DefV1}}));
    for (int i = 0; i < 2; ++i) {
        const auto registry = LoadRegistry(home.locations());
        QVERIFY(!registry->fromIndex());
        QCOMPARE(registry->files()[3].rows, 4);
    }
    QVERIFY(QDir(home.user(QString())).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// A writer that died left its temporary file: the next writer removes it
// once it is old, never one that another writer may be writing now, nor
// anything else in the folder.
void TestRegistryIndex::leftTemporariesGo()
{
    Home home;
    QVERIFY(writeSet(home, {{u"user/DEF-9xx.csv"_s, DefV2}}));
    const QString old = home.user(u".registry.idx-died"_s);
    const QString recent = home.user(u".registry.idx-writing"_s);
    const QString other = home.user(u".registry.old"_s);
    for (const QString &path : {old, recent, other})
        QVERIFY(writeFile(path, "partial"));
    const QDateTime twoHoursAgo = QDateTime::currentDateTime().addSecs(-2 * 3600);
    for (const QString &path : {old, other}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite)
                && file.setFileTime(twoHoursAgo, QFileDevice::FileModificationTime));
    }
    QVERIFY(!LoadRegistry(home.locations())->fromIndex());
    QVERIFY(!QFileInfo::exists(old));
    QVERIFY(QFileInfo::exists(recent));
    QVERIFY(QFileInfo::exists(other));
    QVERIFY(LoadRegistry(home.locations())->fromIndex());
}

// The update and the restore leave the index of the files they put in use,
// so that the first call after them reads it; a restore to no copies of the
// user's removes it.
void TestRegistryIndex::updateWritesIndex()
{
    Home home;
    QVERIFY(writeFile(home.program.filePath(u"DEF-9xx.csv"_s), DefV1));
    const RegistryImportResult result
        = ImportRegistryFiles({home.download(u"DEF-9xx.csv"_s, DefV2)}, home.locations(), nullptr, true);
    QVERIFY2(result.ok, qPrintable(result.error));
    auto registry = LoadRegistry(home.locations());
    QVERIFY(registry->fromIndex());
    QCOMPARE(registry->find(u"9580000042").value(0).operatorName, u"ООО \"Ромашка\""_s);

    // Back to the program's file alone, then to the update's again.
    QCOMPARE(RestorePreviousRegistry(home.locations()), QString());
    QVERIFY(!QFileInfo::exists(home.user(u"DEF-9xx.csv"_s)));
    QVERIFY(!QFileInfo::exists(indexPath(home)));
    registry = LoadRegistry(home.locations());
    QVERIFY(!registry->fromIndex());
    QVERIFY(registry->find(u"9580000042").isEmpty());
    QCOMPARE(RestorePreviousRegistry(home.locations()), QString());
    registry = LoadRegistry(home.locations());
    QVERIFY(registry->fromIndex());
    QCOMPARE(registry->find(u"9580000042").value(0).operatorName, u"ООО \"Ромашка\""_s);

    const QByteArray defV3 = Header + "958;0000000;0000099;100;ООО \"Ещё\";-;Пермский край;1\n";
    QVERIFY(
        ImportRegistryFiles({home.download(u"DEF-9xx.csv"_s, defV3)}, home.locations(), nullptr, true).ok);
    registry = LoadRegistry(home.locations());
    QVERIFY(registry->fromIndex());
    QCOMPARE(registry->find(u"9580000042").value(0).operatorName, u"ООО \"Ещё\""_s);
}

QTEST_GUILESS_MAIN(TestRegistryIndex)
#include "tst_registryindex.moc"
