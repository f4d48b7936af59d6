/*
 * Checks how directory text is split into record lines: ParseDirectoryText does this for a byte
 * buffer, and ReadDirectoryFile does it for a path, returning a DirectoryFileContent with ok and
 * lines. Most cases parse the bytes in memory first, then write them to a temporary file and
 * require the reader to give exactly the same list at several read sizes and in its chunked and
 * two-half modes. The rows fix the rules: CR, LF and CR LF end lines, Ctrl+Z ends the file, blank
 * and $-comment lines are dropped, lines are cut to 255 characters and then trimmed, and each line
 * is decoded as UTF-8 or Windows-1251. Other cases cover refused paths, growth during a read, and
 * a bad_alloc thrown from the beforeStore hook.
 */
#include "core/directories/directoryfile.h"
#include "core/directories/recordline.h"
#include "testconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>
#include <new>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Builds Windows-1251 bytes from test text, so rows can state their input as readable strings.
QByteArray cp1251(const QString &text)
{
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

} // namespace

class TestDirectoryFile : public QObject
{
    Q_OBJECT

private slots:
    void lineRules_data();
    void lineRules();
    void windows1251Table();
    void fixtureFiles_data();
    void fixtureFiles();
    void linesAcrossReadChunks();
    void largeFileInTwoHalves_data();
    void largeFileInTwoHalves();
    void refusedFiles_data();
    void refusedFiles();
    void fifoDoesNotBlock();
    void unreadableFile();
    void hugeLineWithoutEnd();
    void neverWrites();
    void readsNoMoreThanTheSizeAtOpen_data();
    void readsNoMoreThanTheSizeAtOpen();
    void outOfMemoryKeepsTheLinesBefore_data();
    void outOfMemoryKeepsTheLinesBefore();
};

void TestDirectoryFile::lineRules_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    // Both strings are longer than the 255-character cap, one in ASCII and one in a Cyrillic
    // letter.
    const QString x300 = QString(300, u'x');
    const QString cyr300 = QString(300, u'ж');

    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("CR only") << "a\rb\rc"_ba << QStringList {u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("CR LF") << "a\r\nb\r\n"_ba << QStringList {u"a"_s, u"b"_s};
    QTest::newRow("LF only") << "a\nb\nc\n"_ba << QStringList {u"a"_s, u"b"_s, u"c"_s};
    // LF followed by CR counts as two line ends. The empty line between them is blank and dropped,
    // which leaves a, b, c.
    QTest::newRow("mixed ends") << "a\n\rb\r\r\nc"_ba << QStringList {u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("last line without end") << "a\r\nlast"_ba << QStringList {u"a"_s, u"last"_s};
    // Everything after the Ctrl+Z is ignored, including the rest of its own line, so only b is
    // kept from that line.
    QTest::newRow("Ctrl+Z ends the file") << "a\r\nb\x1a"
                                             "c\r\nd"_ba
                                          << QStringList {u"a"_s, u"b"_s};
    QTest::newRow("Ctrl+Z first") << "\x1a"
                                     "abc\r\n"_ba
                                  << QStringList();
    // Trimming removes tab and the control byte 0x01 as well as spaces, but keeps the double space
    // inside the line.
    QTest::newRow("trim blanks and controls") << " \t a  b \t\x01\r\n"_ba << QStringList {u"a  b"_s};
    QTest::newRow("blank lines skipped") << "\r\n   \r\n\t\r\n"_ba << QStringList();
    // A line is a comment only when its first non-blank character is $, so $ later in a line is
    // kept.
    QTest::newRow("comments") << "$x\r\n   $indented\r\n$\r\na$b\r\nc$\r\n"_ba
                              << QStringList {u"a$b"_s, u"c$"_s};
    // The cut keeps the first 255 characters, and the text after the line end still becomes its
    // own line.
    QTest::newRow("300 characters cut to 255")
        << (x300 + u"\r\nnext"_s).toLatin1() << QStringList {x300.left(255), u"next"_s};
    // 250 x, five spaces and yyyy are cut at 255 to 250 x plus five spaces, and trimming then
    // removes the spaces.
    QTest::newRow("cut, then trimmed")
        << (QString(250, u'x') + u"     yyyy"_s).toLatin1() << QStringList {QString(250, u'x')};
    QTest::newRow("leading blanks count towards 255")
        << (QString(10, u' ') + x300).toLatin1() << QStringList {QString(245, u'x')};
    // NUL is kept inside a line but trimmed at the ends, so a line of two NULs is blank and
    // dropped, and "\0c" becomes "c".
    QTest::newRow("NUL bytes") << QByteArray("a\0b\r\n\0\0\r\n\0c", 11) << QStringList {u"a\0b"_s, u"c"_s};
    QTest::newRow("Windows-1251 Cyrillic")
        << cp1251(u"Пермский край#Пермь#Пермь#342\r\nЁлки#ёлки\r\n"_s)
        << QStringList {u"Пермский край#Пермь#Пермь#342"_s, u"Ёлки#ёлки"_s};
    QTest::newRow("Windows-1251, 300 Cyrillic letters") << cp1251(cyr300) << QStringList {cyr300.left(255)};
    QTest::newRow("UTF-8 without BOM")
        << utf8(u"Пермь#342\nЁлки\n"_s) << QStringList {u"Пермь#342"_s, u"Ёлки"_s};
    QTest::newRow("UTF-8 with BOM") << "\xEF\xBB\xBF"_ba + utf8(u"Пермь\r\n"_s) << QStringList {u"Пермь"_s};
    // The BOM is not counted: 600 letters still give the full MaxLineLength letters.
    QTest::newRow("UTF-8 with BOM, a long first line")
        << "\xEF\xBB\xBF"_ba + utf8(QString(600, u'ж') + u"\nПермь"_s)
        << QStringList {QString(MaxLineLength, u'ж'), u"Пермь"_s};
    QTest::newRow("BOM before ASCII") << "\xEF\xBB\xBF"
                                         "abc"_ba
                                      << QStringList {u"abc"_s};
    // With a BOM the whole file is UTF-8 and invalid bytes become U+FFFD: one for 0xFF and two for
    // the cut sequence E0 80.
    QTest::newRow("BOM file with invalid bytes") << "\xEF\xBB\xBF"
                                                    "a\xFF"
                                                    "b\xE0\x80"
                                                    "c"_ba
                                                 << QStringList {u"a\uFFFDb\uFFFD\uFFFDc"_s};
    // 300 two-byte letters are 600 bytes, but the cut falls at 255 characters.
    QTest::newRow("UTF-8 counts characters, not bytes") << utf8(cyr300) << QStringList {cyr300.left(255)};
    QTest::newRow("UTF-8 outside the BMP") << utf8(u"a\U0001F600b"_s) << QStringList {u"a\U0001F600b"_s};
    // One byte that is not UTF-8 makes the file Windows-1251, but its lines
    // that are UTF-8 are still read as UTF-8.
    QTest::newRow("late invalid byte: Windows-1251 file, UTF-8 line")
        << utf8(u"Ж\r\n"_s) + "\xC0"_ba << QStringList {u"Ж"_s, u"А"_s};
    // Encoding is decided line by line, so Windows-1251 and UTF-8 lines in one file each decode
    // correctly.
    QTest::newRow("mixed: UTF-8 lines among Windows-1251 ones")
        << cp1251(u"Пермь#342\r\n"_s) + utf8(u"  Ёлкино#Щёлково#1 \r\n$ёж\r\n"_s) + cp1251(u"в Кунгур\r\n"_s)
            + utf8(u"€ №5"_s)
        << QStringList {u"Пермь#342"_s, u"Ёлкино#Щёлково#1"_s, u"в Кунгур"_s, u"€ №5"_s};
    QTest::newRow("mixed: ASCII-only lines either way")
        << "abc\r\n"_ba + cp1251(u"ж\r\n"_s) + "d$e\r\n"_ba << QStringList {u"abc"_s, u"ж"_s, u"d$e"_s};
    // The 0xFF makes the whole line Windows-1251, so the UTF-8 bytes of Ёлки come out as
    // Windows-1251 text and 0xFF as я.
    QTest::newRow("mixed: a line with one invalid sequence is Windows-1251")
        << cp1251(u"ж\r\n"_s) + utf8(u"Ёлки"_s) + "\xFF\r\n"_ba << QStringList {u"ж"_s, u"РЃР»РєРё"_s + u'я'};
    QTest::newRow("mixed: UTF-8 line of 300 letters keeps 255 characters")
        << cp1251(u"ж\r\n"_s) + utf8(cyr300) << QStringList {u"ж"_s, cyr300.left(255)};
    // Only a line's first 1020 bytes are looked at; a letter cut in two there
    // does not make the line Windows-1251.
    QTest::newRow("mixed: very long UTF-8 line cut inside a letter")
        << cp1251(u"ж\r\n"_s) + "x"_ba + utf8(QString(600, u'ю')) + "\r\nz"_ba
        << QStringList {u"ж"_s, u'x' + QString(254, u'ю'), u"z"_s};
    // Each line is decoded as UTF-8 while it is checked: a byte that is not
    // UTF-8 anywhere in the line's first 1020 bytes, also past its first 255
    // characters, makes the whole line Windows-1251; later bytes do not count.
    QTest::newRow("bad byte after 255 UTF-8 letters: Windows-1251 line")
        << utf8(QString(260, u'ж')) + "\xFF"_ba << QStringList {u"Р¶"_s.repeated(127) + u'Р'};
    // 600 two-byte letters are 1200 bytes, so the 0xFF lies past the first 1020 bytes and the line
    // stays UTF-8.
    QTest::newRow("bad byte past the first 1020 bytes: UTF-8 line")
        << utf8(QString(600, u'ж')) + "\xFF\r\nz"_ba << QStringList {cyr300.left(255), u"z"_s};
    // The invalid byte sits in a comment line that is dropped, and the lines around it still read
    // as UTF-8.
    QTest::newRow("bad byte in a comment")
        << utf8(u"Ж\r\n$ "_s) + "\xFF\r\n"_ba + utf8(u"Ё"_s) << QStringList {u"Ж"_s, u"Ё"_s};
    QTest::newRow("bad byte after eight ASCII bytes") << "abcdefgh\xFF"_ba << QStringList {u"abcdefghя"_s};
    // The overlong lead byte C1 is never valid UTF-8, so even the three valid letters before it
    // are read as Windows-1251.
    QTest::newRow("overlong lead C1 after three letters")
        << utf8(u"жжж"_s) + "\xC1\xBF"_ba << QStringList {u"Р¶Р¶Р¶Бї"_s};
    // A CR splits a two-byte letter. Neither half is valid UTF-8 on its own, so each line is
    // Windows-1251.
    QTest::newRow("letter cut by a line end") << "\xD0\r\xB6"_ba << QStringList {u"Р"_s, u"¶"_s};
    QTest::newRow("letter cut by Ctrl+Z")
        << utf8(u"Ж\r\n"_s) + "\xD0\x1a\xB6"_ba << QStringList {u"Ж"_s, u"Р"_s};
    // A three-byte sequence cut off by the end of the file is not UTF-8, so that last line is
    // Windows-1251.
    QTest::newRow("letter cut by the end of the file")
        << utf8(u"Ж\r\n"_s) + "\xE2\x84"_ba << QStringList {u"Ж"_s, u"в„"_s};
    // ED A0 80 would encode a surrogate, so the line is rejected as UTF-8 and read as three
    // Windows-1251 characters.
    QTest::newRow("surrogate in UTF-8 form is not UTF-8") << "\xED\xA0\x80"_ba << QStringList {u"н\u00A0Ђ"_s};
    QTest::newRow("UTF-8: leading blanks count towards 255")
        << utf8(QString(10, u' ') + cyr300) << QStringList {cyr300.left(245)};
    // The character outside the BMP is kept whole as the 255th, giving 256 UTF-16 units: the cap
    // counts characters, not units.
    QTest::newRow("UTF-8: a character outside the BMP as the 255th")
        << utf8(x300.left(254) + u"\U0001F600y"_s) << QStringList {x300.left(254) + u"\U0001F600"_s};
    QTest::newRow("overlong form is not UTF-8") << "\xC0\xAF"_ba << QStringList {u"АЇ"_s};
    // The Ctrl+Z ends the file before the 0xFF, so the invalid byte never counts and the line
    // stays UTF-8.
    QTest::newRow("UTF-8 up to a Ctrl+Z after long ASCII") << utf8(u"Ж"_s)
            + "0123456789abcdef012\x1a"
              "0123456\xFF"_ba << QStringList {u"Ж0123456789abcdef012"_s};
    QTest::newRow("UTF-8 up to Ctrl+Z") << utf8(u"Ж"_s) + "\x1a\xFF"_ba << QStringList {u"Ж"_s};
}

void TestDirectoryFile::lineRules()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    // The in-memory parse is checked first, and the file reads below must then match the same
    // expected list.
    QCOMPARE(ParseDirectoryText(bytes), expected);

    // The file reader splits the same way.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(u"town.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const DirectoryFileContent content = ReadDirectoryFile(file.fileName());
    QVERIFY(content.ok);
    QCOMPARE(content.lines, expected);

    // Read a few bytes at a time, every line end, long line and byte-order
    // mark meets the end of a read somewhere.
    for (qsizetype piece : {1, 2, 3, 5, 8, 1021}) {
        DirectoryReadOptions options;
        // Piece sizes of one byte split every multi-byte letter and BOM across reads; 1021 is one
        // past the 1020 bytes looked at per line.
        options.readPieceSize = piece;
        const DirectoryFileContent pieces = ReadDirectoryFile(file.fileName(), options);
        QVERIFY(pieces.ok);
        // QVERIFY2 is used so the failure message names the piece size and shows up to 300
        // characters of the joined result.
        QVERIFY2(pieces.lines == expected,
                 qPrintable(u"%1 bytes a read: "_s.arg(piece) + pieces.lines.join(u'|').left(300)));
    }
}

void TestDirectoryFile::windows1251Table()
{
    QStringDecoder decoder("windows-1251");
    if (!decoder.isValid())
        QSKIP("This Qt has no Windows-1251 decoder to compare with");
    // Bytes below 33 are blanks, controls or line ends that would be trimmed or split, so the
    // byte-by-byte comparison starts at 33.
    for (int byte = 33; byte < 256; ++byte) {
        if (byte == '$' || byte == '#')
            continue;
        // Alone between two letters a high byte is never UTF-8.
        const QByteArray bytes = QByteArray("x") + char(byte) + QByteArray("x");
        const QStringList lines = ParseDirectoryText(bytes);
        QCOMPARE(lines.size(), 1);
        // Every single high byte between two letters must decode exactly as Qt's own Windows-1251
        // decoder does.
        QCOMPARE(lines.first(), QString(decoder.decode(bytes)));
    }
}

void TestDirectoryFile::fixtureFiles_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Windows-1251, CR LF")
        << u"cp1251_crlf.txt"_s
        << QStringList {u"Пермский край#Пермь#Пермь#342"_s, u"Пермский край#Кунгур#Кунгур#34271"_s,
                        u"Москва#Москва#Москва#495"_s};
    QTest::newRow("UTF-8, LF") << u"utf8_lf.txt"_s
                               << QStringList {u"Семья#Иванов Иван#+7 (000) 555-00-01"_s,
                                               u"Работа#Петров Пётр#555-01-23"_s};
    QTest::newRow("LF only, Windows-1251") << u"lf_only.txt"_s << QStringList {u"Абакан#3902"_s, u"Ёлки#1"_s};
    QTest::newRow("Ctrl+Z") << u"ctrlz.txt"_s << QStringList {u"До метки"_s};
    QTest::newRow("Windows-1251 with a line added as UTF-8")
        << u"mixed_cp1251_utf8.txt"_s
        << QStringList {u"Пермский край#Пермь#Пермь#342"_s, u"Пермский край#Кунгур#Кунгур#34271"_s,
                        u"Пермский край#Чусовой#Чусовой#34256"_s};
}

void TestDirectoryFile::fixtureFiles()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, expected);
    const DirectoryFileContent content
        = ReadDirectoryFile(QDir(QStringLiteral(RUVALO_TEST_DATA_DIR)).filePath(fileName));
    QVERIFY(content.ok);
    QCOMPARE(content.lines, expected);
}

// Lines that run across the reader's 1 MiB chunks, and a long one across two.
void TestDirectoryFile::linesAcrossReadChunks()
{
    QByteArray bytes;
    QStringList expected;
    int n = 0;
    // About 3 MiB of data, so lines cross several 1 MiB chunk boundaries. The line ends rotate by
    // n % 3 through CR LF, LF and CR.
    while (bytes.size() < 3 * 1024 * 1024) {
        const QString line = u"Область %1#Город#Пункт#%2"_s.arg(n).arg(n * 7);
        bytes += cp1251(line) + (n % 3 == 0 ? "\r\n"_ba : (n % 3 == 1 ? "\n"_ba : "\r"_ba));
        expected.append(line);
        // A single 3000-letter line is inserted once, at n = 20000, and is expected cut to
        // MaxLineLength.
        if (n == 20000) {
            const QString longLine = QString(3000, u'ю');
            bytes += cp1251(longLine) + "\r\n"_ba;
            expected.append(longLine.left(MaxLineLength));
        }
        ++n;
    }
    QCOMPARE(ParseDirectoryText(bytes), expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(u"town.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const DirectoryFileContent content = ReadDirectoryFile(file.fileName());
    QVERIFY(content.ok);
    // The sizes are compared first, so a lost or extra line gives a short failure message before
    // the full list is compared.
    QCOMPARE(content.lines.size(), expected.size());
    QCOMPARE(content.lines, expected);
}

void TestDirectoryFile::largeFileInTwoHalves_data()
{
    QTest::addColumn<bool>("useUtf8");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<double>("ctrlZAt"); // share of the file, 0 for none
    QTest::addColumn<bool>("crAtMiddle"); // a CR LF right at the middle byte

    QTest::newRow("Windows-1251, CR LF") << false << "\r\n"_ba << 0.0 << false;
    QTest::newRow("Windows-1251, middle between CR and LF") << false << "\r\n"_ba << 0.0 << true;
    QTest::newRow("UTF-8 with BOM, LF") << true << "\n"_ba << 0.0 << false;
    QTest::newRow("UTF-8, CR") << true << "\r"_ba << 0.0 << false;
    QTest::newRow("Ctrl+Z in the first half") << false << "\r\n"_ba << 0.3 << false;
    QTest::newRow("Ctrl+Z in the second half") << false << "\r\n"_ba << 0.7 << false;
}

// Large files are read in two halves at once: the lines must be exactly
// those of the one-pass parse of the same bytes.
void TestDirectoryFile::largeFileInTwoHalves()
{
    QFETCH(bool, useUtf8);
    QFETCH(QByteArray, lineEnd);
    QFETCH(double, ctrlZAt);
    QFETCH(bool, crAtMiddle);

    QByteArray bytes = useUtf8 ? "\xEF\xBB\xBF"_ba : QByteArray();
    // About 9 MiB, the size at which the two-half read is used. Every line has blanks at both
    // ends, and every 1000th line is followed by a comment line and a blank line.
    for (int n = 0; bytes.size() < 9 * 1024 * 1024; ++n) {
        const QString line = u"  Область %1#Район#Ёлкино#%2 "_s.arg(n).arg(n * 7);
        bytes += (useUtf8 ? utf8(line) : cp1251(line)) + lineEnd;
        if (n % 1000 == 0)
            bytes += "$ comment\r\n\r\n"_ba;
    }
    if (ctrlZAt > 0)
        bytes[qsizetype(bytes.size() * ctrlZAt)] = 26;
    if (crAtMiddle) {
        // Each appended x moves the middle index forward by half a byte, so the loop stops once
        // the middle byte is the CR of a CR LF pair. The added x's become part of the last line,
        // which the expected list also includes.
        while (bytes.at(bytes.size() / 2) != '\r')
            bytes += 'x';
    }
    // The expected lines come from the one-pass parse of the same bytes, so the file read is
    // measured against it rather than against a fixed list.
    const QStringList expected = ParseDirectoryText(bytes);
    // Checks that the generated data really is large, so the two-half path is actually exercised.
    QVERIFY(expected.size() > 50000);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(u"town.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const DirectoryFileContent content = ReadDirectoryFile(file.fileName());
    QVERIFY(content.ok);
    QCOMPARE(content.lines.size(), expected.size());
    QCOMPARE(content.lines, expected);
}

void TestDirectoryFile::refusedFiles_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("missing file") << u"missing"_s;
    QTest::newRow("missing folder") << u"missing folder"_s;
    QTest::newRow("directory") << u"directory"_s;
    QTest::newRow("dangling symlink") << u"dangling"_s;
    QTest::newRow("device") << u"device"_s;
    QTest::newRow("empty path") << u"empty"_s;
    QTest::newRow("read error") << u"read error"_s;
}

void TestDirectoryFile::refusedFiles()
{
    QFETCH(QString, what);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path;
    if (what == u"missing") {
        path = dir.filePath(u"town.txt"_s);
    } else if (what == u"missing folder") {
        path = dir.filePath(u"nowhere/town.txt"_s);
    } else if (what == u"directory") {
        path = dir.filePath(u"town.txt"_s);
        QVERIFY(QDir(dir.path()).mkdir(u"town.txt"_s));
    } else if (what == u"dangling") {
        path = dir.filePath(u"town.txt"_s);
        QVERIFY(QFile::link(dir.filePath(u"gone.txt"_s), path));
    } else if (what == u"read error") {
        // A regular file to stat whose first read fails (address 0 is not mapped).
        path = u"/proc/self/mem"_s;
        // On systems without this file the case is skipped rather than failed.
        if (!QFileInfo(path).isFile())
            QSKIP("No /proc/self/mem here");
    } else if (what == u"device") {
        // Reading /dev/zero would never end: it must be refused, not read.
        path = u"/dev/zero"_s;
        if (!QFile::exists(path))
            QSKIP("No /dev/zero here");
    }
    const DirectoryFileContent content = ReadDirectoryFile(path);
    // Every refused path gives ok false and no lines at all.
    QVERIFY(!content.ok);
    QVERIFY(content.lines.isEmpty());
}

void TestDirectoryFile::fifoDoesNotBlock()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"town.txt"_s);
    // The FIFO has no writer, so any read from it would wait.
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    // With no writer, a blocking open would hang here.
    const DirectoryFileContent content = ReadDirectoryFile(path);
    QVERIFY(!content.ok);
    QVERIFY(content.lines.isEmpty());
#else
    QSKIP("No FIFOs on this platform");
#endif
}

void TestDirectoryFile::unreadableFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"town.txt"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("a\r\n");
    file.close();
    // Removes every permission, so opening the file for reading fails for an ordinary user.
    QVERIFY(file.setPermissions(QFileDevice::Permissions()));
    QFile probe(path);
    // If the probe can still open the file, the permission check does not apply to this user and
    // the case is skipped.
    if (probe.open(QIODevice::ReadOnly))
        QSKIP("permissions do not stop this user (root); ctest runs this case as ruvalo-test "
              "(tst_directoryfile_unprivileged)");
    const DirectoryFileContent content = ReadDirectoryFile(path);
    // Permissions are restored before the checks, because a failing QVERIFY returns from the slot
    // at once.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(!content.ok);
    QVERIFY(content.lines.isEmpty());
}

// 200 MB without a single line end: one record, its first 255 characters,
// read without holding the line.
void TestDirectoryFile::hugeLineWithoutEnd()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"town.txt"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Each щ is one byte in Windows-1251, so 200 writes of this block make 200 MiB with no line
    // end.
    const QByteArray block = cp1251(QString(1024 * 1024, u'щ'));
    for (int i = 0; i < 200; ++i)
        QCOMPARE(file.write(block), block.size());
    file.close();

    const DirectoryFileContent content = ReadDirectoryFile(path);
    QVERIFY(content.ok);
    QCOMPARE(content.lines, QStringList {QString(MaxLineLength, u'щ')});
}

void TestDirectoryFile::neverWrites()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"town.txt"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("b\r\na\r\n");
    file.close();
    // A read-only file must still be readable: nothing asks for write access.
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner));
    const QDateTime modified = QFileInfo(path).lastModified();
    const DirectoryFileContent content = ReadDirectoryFile(path);
    QVERIFY(content.ok);
    QCOMPARE(content.lines, QStringList({u"b"_s, u"a"_s}));
    // The modification time and the bytes must both be unchanged after the read.
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), "b\r\na\r\n"_ba);
}

namespace {

// About size bytes of distinct town lines, Windows-1251, CR LF.
QByteArray townLines(qsizetype size)
{
    QByteArray bytes;
    // Appends numbered, distinct lines until the size is reached, so the result can exceed size by
    // up to one line.
    for (int n = 0; bytes.size() < size; ++n)
        bytes += cp1251(u"Область %1#Район#Город#%2\r\n"_s.arg(n).arg(n * 7));
    return bytes;
}

} // namespace

void TestDirectoryFile::readsNoMoreThanTheSizeAtOpen_data()
{
    QTest::addColumn<qsizetype>("size");
    // The three sizes select the one-buffer read, the chunked read and the two-half read.
    QTest::newRow("in one buffer") << qsizetype(64 * 1024);
    QTest::newRow("in chunks") << qsizetype(3 * 1024 * 1024);
    QTest::newRow("in two halves") << qsizetype(9 * 1024 * 1024);
}

// A file that grows while it is read, faster than it is read: the read ends
// at the size the file had when it was opened. Without that bound this would
// never end (the test's timeout would tell).
void TestDirectoryFile::readsNoMoreThanTheSizeAtOpen()
{
    QFETCH(qsizetype, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"town.txt"_s);
    const QByteArray bytes = townLines(size);
    const QStringList expected = ParseDirectoryText(bytes);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    QFile appender(path);
    QVERIFY(appender.open(QIODevice::Append));
    const QByteArray growth = cp1251(u"Прирост#Район#Город#1\r\n"_s).repeated(4096);
    // In two-half reads the hook can run on two threads, so the appender writes are serialised.
    std::mutex appending; // both halves report their lines
    DirectoryReadOptions options;
    // Every 500 stored lines, 4096 more lines are appended and flushed, so the file grows faster
    // than it is read.
    options.beforeStore = [&](qsizetype stored) {
        if (stored % 500 != 0)
            return;
        const std::lock_guard<std::mutex> lock(appending);
        appender.write(growth);
        appender.flush();
    };
    const DirectoryFileContent content = ReadDirectoryFile(path, options);
    QVERIFY(content.ok);
    // Confirms that the file really grew during the read, so the bound on the size at open was
    // exercised.
    QVERIFY(appender.size() > bytes.size());
    QCOMPARE(content.lines.size(), expected.size());
    // Only the lines of the original bytes may come back, none of the appended ones.
    QCOMPARE(content.lines, expected);
}

void TestDirectoryFile::outOfMemoryKeepsTheLinesBefore_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<int>("failAt"); // lines stored before the failure
    QTest::addColumn<bool>("inWorker"); // fail only on the second half's thread
    QTest::newRow("in one buffer") << qsizetype(64 * 1024) << 100 << false;
    QTest::newRow("in one buffer, first line") << qsizetype(64 * 1024) << 0 << false;
    QTest::newRow("in chunks") << qsizetype(3 * 1024 * 1024) << 50000 << false;
    QTest::newRow("in two halves, first half") << qsizetype(9 * 1024 * 1024) << 1000 << false;
    QTest::newRow("in two halves, second half") << qsizetype(9 * 1024 * 1024) << 1000 << true;
}

// Running out of memory ends the read like a read error: not ok, and the
// lines before the failure, in file order.
void TestDirectoryFile::outOfMemoryKeepsTheLinesBefore()
{
    QFETCH(qsizetype, size);
    QFETCH(int, failAt);
    QFETCH(bool, inWorker);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"town.txt"_s);
    const QByteArray bytes = townLines(size);
    const QStringList expected = ParseDirectoryText(bytes);
    // failAt must lie inside the file, or the hook would never throw.
    QVERIFY(expected.size() > failAt);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    const std::thread::id mainThread = std::this_thread::get_id();
    DirectoryReadOptions options;
    options.beforeStore = [&](qsizetype stored) {
        // Throws when the count reaches failAt, on the main thread when inWorker is false and on
        // another thread when it is true. With failAt 0 nothing is stored.
        if (stored == failAt && (std::this_thread::get_id() != mainThread) == inWorker)
            throw std::bad_alloc();
    };
    const DirectoryFileContent content = ReadDirectoryFile(path, options);
    QVERIFY(!content.ok);
    // When the second half fails, the first half's lines and some of the second half's survive, so
    // the count lies strictly between failAt and the total.
    if (inWorker)
        QVERIFY(content.lines.size() > failAt && content.lines.size() < expected.size());
    else
        QCOMPARE(content.lines.size(), failAt);
    // Whatever is kept must be the leading part of the one-pass result, in file order.
    QCOMPARE(content.lines, expected.mid(0, content.lines.size()));
}

QTEST_GUILESS_MAIN(TestDirectoryFile)
#include "tst_directoryfile.moc"
