/*
 * Tests ChmArchive and ReadChmPages against the help file built into the stage folder. Covered are
 * opening it, listing and reading entries, comparing compressed pages with their shipped sources,
 * and finding links to one page. initTestCase reads the built file's bytes once. The broken-file
 * rows copy those bytes, patch fields at fixed offsets, write the copy into the temporary folder
 * and expect every way of reading it to fail. Truncated copies and paths that are no file are
 * checked the same way.
 */
#include "core/help/chmarchive.h"
#include "testconfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

const QString BuiltHelpFile = QStringLiteral(RUVALO_STAGE_DIR "/help/ruvalos.chm");

// Returns an empty array if the file cannot be opened, so initTestCase's "ITSF" check fails and
// names the path.
QByteArray builtHelp()
{
    QFile file(BuiltHelpFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Writes four little-endian bytes at the offset. The caller must keep at + 4 within the array.
void put32(QByteArray &data, qsizetype at, quint32 value)
{
    qToLittleEndian(value, data.data() + at);
}

// Reads eight little-endian bytes at the offset.
quint64 get64(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint64>(data.constData() + at);
}

} // namespace

class TestChmArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsBuiltHelp();
    void everyPageReadable();
    void whoseNumberPageIsLinked();
    void refusesBrokenFiles_data();
    void refusesBrokenFiles();
    void refusesEveryTruncation();
    void refusesWhatIsNoFile();

private:
    QTemporaryDir m_dir;
    QByteArray m_help;

    QString writeFile(const QString &name, const QByteArray &bytes);
};

void TestChmArchive::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_help = builtHelp();
    QVERIFY2(m_help.startsWith("ITSF"), qPrintable(BuiltHelpFile));
}

// Truncation lets broken.chm and cut.chm be rewritten for each case. Returns an empty string if
// opening or writing fails.
QString TestChmArchive::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

void TestChmArchive::readsBuiltHelp()
{
    ChmArchive archive;
    QVERIFY2(archive.open(BuiltHelpFile), qPrintable(archive.errorString()));
    QCOMPARE(archive.defaultTopic(), u"/startup.html"_s);

    const QStringList entries = archive.entries();
    for (const QString &name : {u"/startup.html"_s, u"/search.html"_s, u"/ruvalo.css"_s, u"/phone.svg"_s,
                                u"/dialing.svg"_s, u"/ruvalos.hhc"_s})
        QVERIFY2(entries.contains(name), qPrintable(entries.join(u' ')));
    // Listed entries never include internal names starting with "::", "/#" or "/$".
    for (const QString &name : entries)
        QVERIFY2(!name.startsWith(u"::") && !name.startsWith(u"/#") && !name.startsWith(u"/$"),
                 qPrintable(name));

    const std::optional<QByteArray> page = archive.read(u"/startup.html"_s);
    QVERIFY(page);
    QVERIFY(QString::fromUtf8(*page).contains(u"<h1><img src=\"phone.svg\""_s));
    QVERIFY(QString::fromUtf8(*page).contains(u"Справка Ruvalo"_s));

    const std::optional<QByteArray> css = archive.read(u"/ruvalo.css"_s);
    QVERIFY(css && css->contains("h1 {"));
    const std::optional<QByteArray> picture = archive.read(u"/dialing.svg"_s);
    QVERIFY(picture && picture->startsWith("<?xml") && picture->trimmed().endsWith("</svg>"));

    // Help files look names up ignoring case.
    QVERIFY(archive.contains(u"/STARTUP.HTML"_s));
    // A name in other letter case returns the same bytes as the page read before.
    QVERIFY(archive.read(u"/Startup.Html"_s) == page);

    QVERIFY(!archive.contains(u"/missing.html"_s));
    QVERIFY(!archive.read(u"/missing.html"_s));
    // A name without the leading slash is not found.
    QVERIFY(!archive.read(u"startup.html"_s)); // paths start at the root
}

// ReadChmPages gives the whole archive as a map of entry name to bytes, or nothing if it cannot be
// read.
void TestChmArchive::everyPageReadable()
{
    const auto pages = ReadChmPages(BuiltHelpFile);
    QVERIFY(pages);
    QVERIFY(pages->size() >= 10);
    // Compressed entries must come back whole: compare with the sources.
    for (const QString &name :
         {u"/format.html"_s, u"/tray.html"_s, u"/phone.svg"_s, u"/whosenumber.html"_s}) {
        // Entry names begin with '/', so they are appended directly to the source folder.
        QFile source(QStringLiteral(RUVALO_SHIPPED_HELP_DIR) + name);
        QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.fileName()));
        QCOMPARE(pages->value(name), source.readAll());
    }
}

// The page on "Чей номер?" is in the contents, the start page and the
// toolbar's table, which names its key.
void TestChmArchive::whoseNumberPageIsLinked()
{
    const auto pages = ReadChmPages(BuiltHelpFile);
    QVERIFY(pages);
    const QByteArray link = "whosenumber.html";
    // The index (.hhk) is checked along with the contents, the start page and the toolbar page.
    for (const QString &name : {u"/ruvalos.hhc"_s, u"/ruvalos.hhk"_s, u"/startup.html"_s, u"/tabs.html"_s})
        QVERIFY2(pages->value(name).contains(link), qPrintable(name));
    const QString toolbar = QString::fromUtf8(pages->value(u"/tabs.html"_s));
    QVERIFY(toolbar.contains(u"<span class=\"key\">F3</span>"_s));
    const QString page = QString::fromUtf8(pages->value(u"/whosenumber.html"_s));
    for (const QString &topic :
         {u"F3"_s, u"--number"_s, u"Обновить реестр"_s, u"там ночь"_s, u"Код города"_s})
        QVERIFY2(page.contains(topic), qPrintable(topic));
}

void TestChmArchive::refusesBrokenFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray help = builtHelp();
    // The 64-bit value at offset 72 is the directory offset that later patches are counted from.
    // The "directory past the end" row overwrites this same field.
    const auto dirOffset = qsizetype(get64(help, 72));

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("Город#код\r\nМосква#495\r\n");
    QTest::newRow("signature only") << QByteArray("ITSF");
    QTest::newRow("header only") << help.left(0x60);
    QTest::newRow("random") << QByteArray(4096, '\x5a');

    QByteArray badVersion = help;
    // The version field at offset 4 is set to 7.
    put32(badVersion, 4, 7);
    QTest::newRow("unknown version") << badVersion;

    QByteArray directoryOutside = help;
    // The directory offset is set to the file's size, just past its last byte.
    qToLittleEndian(quint64(help.size()), directoryOutside.data() + 72);
    QTest::newRow("directory past the end") << directoryOutside;

    QByteArray zeroBlock = help;
    put32(zeroBlock, dirOffset + 16, 0);
    QTest::newRow("chunk size zero") << zeroBlock;

    // An index chunk that points at itself sends libchm round for ever.
    QByteArray loop = help;
    const qsizetype chunk = dirOffset + 0x54;
    const quint32 blockLength = qFromLittleEndian<quint32>(help.constData() + dirOffset + 16);
    put32(loop, dirOffset + 0x1c, 0); // index root: chunk 0
    loop.replace(chunk, 4, "PMGI");
    put32(loop, chunk + 4, blockLength - 8 - 3);
    loop.replace(chunk + 8, 3, QByteArray("\x01/\x00", 3));
    QTest::newRow("index loop") << loop;

    QByteArray overflowingEntry = help;
    put32(overflowingEntry, chunk + 4, 0); // listing claims the whole chunk, quick-reference area included
    QTest::newRow("listing past its end") << overflowingEntry;

    // Windows of zero bytes would make libchm divide by zero.
    QByteArray noWindow = help;
    // The test fails if "LZXC" is not found, since the two rows below patch fields counted from
    // it.
    const qsizetype control = help.indexOf("LZXC");
    QVERIFY(control > 0);
    put32(noWindow, control + 12, 0);
    QTest::newRow("LZX window zero") << noWindow;
    QByteArray noReset = help;
    put32(noReset, control + 8, 0);
    QTest::newRow("LZX reset interval zero") << noReset;
}

// A refused file must leave an error message and a closed, empty archive. ReadChmPages must also
// refuse it.
void TestChmArchive::refusesBrokenFiles()
{
    QFETCH(QByteArray, bytes);
    const QString path = writeFile(u"broken.chm"_s, bytes);
    QVERIFY(!path.isEmpty());

    ChmArchive archive;
    QVERIFY(!archive.open(path));
    QVERIFY(!archive.errorString().isEmpty());
    QVERIFY(!archive.isOpen());
    QVERIFY(archive.entries().isEmpty());
    QVERIFY(!archive.read(u"/startup.html"_s));
    QVERIFY(!ReadChmPages(path));
}

// Lengths 0, 61, 122, … are tried, each overwriting cut.chm. The full length is never reached; the
// whole file is read in everyPageReadable.
void TestChmArchive::refusesEveryTruncation()
{
    // A help file cut short anywhere (an interrupted copy) is refused, not
    // read in part.
    for (qsizetype length = 0; length < m_help.size(); length += 61) {
        const QString path = writeFile(u"cut.chm"_s, m_help.left(length));
        QVERIFY2(!ReadChmPages(path),
                 qPrintable(u"cut at %1 of %2 accepted"_s.arg(length).arg(m_help.size())));
    }
}

// Covers a missing file, a folder, an empty device and an empty path.
void TestChmArchive::refusesWhatIsNoFile()
{
    ChmArchive archive;
    QVERIFY(!archive.open(m_dir.filePath(u"nothing.chm"_s)));
    QVERIFY(!archive.open(m_dir.path())); // a folder
    QVERIFY(!ReadChmPages(u"/dev/null"_s));
    QVERIFY(!ReadChmPages(QString()));
}

QTEST_GUILESS_MAIN(TestChmArchive)
#include "tst_chmarchive.moc"
