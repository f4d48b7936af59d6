/*
 * Tests IniFile and its Windows-1251 helpers. Rows either parse bytes built with iniBytes and read
 * keys back, or write values with writeString, turn them into bytes with toBytes and parse those
 * again, so the written form and the read form are checked together. Further cases edit a parsed
 * file and compare the exact bytes, load missing, special and oversized files and check the load
 * result, and make a save fail three ways to show the old file survives with no temporary left.
 */
#include "core/directories/cp1251.h"
#include "core/settings/inifile.h"
#include "inifixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace { } // namespace

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void integers_data();
    void integers();
    void reading_data();
    void reading();
    void writtenValue_data();
    void writtenValue();
    void keepsOtherContent();
    void eraseSectionRemovesDuplicates();
    void windows1251RoundTrip();
    void loadSpecialFiles();
    void loadBoundsHugeFile();
    void saveFailureKeepsOldFile_data();
    void saveFailureKeepsOldFile();
};

void TestIniFile::integers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    QTest::newRow("zero") << u"0"_s << true << 0;
    QTest::newRow("plain") << u"42"_s << true << 42;
    QTest::newRow("plus") << u"+7"_s << true << 7;
    QTest::newRow("minus") << u"-5"_s << true << -5;
    QTest::newRow("dollar hex") << u"$1F"_s << true << 31;
    // Both "$" and "0x" or "0X" mark hex: 1F is 31.
    QTest::newRow("0x hex") << u"0x1f"_s << true << 31;
    QTest::newRow("0X hex") << u"0X1F"_s << true << 31;
    QTest::newRow("negative hex") << u"-$10"_s << true << -16;
    // Hex takes all 32 bits and reads them as a signed int, so $FFFFFFFF is -1, while decimal
    // stops at the int range: 2147483648 fails below.
    QTest::newRow("hex all bits") << u"$FFFFFFFF"_s << true << -1;
    QTest::newRow("int max") << u"2147483647"_s << true << 2147483647;
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in int.
    QTest::newRow("int min") << u"-2147483648"_s << true << int(-2147483647 - 1);
    QTest::newRow("leading zeros") << u"007"_s << true << 7;
    QTest::newRow("overflow") << u"2147483648"_s << false << 0;
    QTest::newRow("hex overflow") << u"$100000000"_s << false << 0;
    QTest::newRow("huge") << u"99999999999999999999999"_s << false << 0;
    QTest::newRow("empty") << QString() << false << 0;
    QTest::newRow("sign only") << u"-"_s << false << 0;
    QTest::newRow("dollar only") << u"$"_s << false << 0;
    QTest::newRow("0x only") << u"0x"_s << false << 0;
    QTest::newRow("trailing letter") << u"12a"_s << false << 0;
    // Without a prefix the text is decimal, so F is an invalid digit.
    QTest::newRow("hex digit in decimal") << u"1F"_s << false << 0;
    QTest::newRow("leading blank") << u" 5"_s << false << 0;
    QTest::newRow("fraction") << u"1.5"_s << false << 0;
    QTest::newRow("word") << u"abc"_s << false << 0;
    // Only ASCII digits count; a decimal digit from another script is rejected.
    QTest::newRow("arabic-indic digit") << u"\u0663"_s << false << 0;
}

void TestIniFile::integers()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const auto parsed = parseIniInteger(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, value);
}

void TestIniFile::reading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // null: absent

    const QByteArray simple = iniBytes(u"[Main]\nsearch_Text=Москва\n"_s);
    QTest::newRow("cyrillic value") << simple << u"Main"_s << u"search_Text"_s << u"Москва"_s;
    // Section and key names match regardless of letter case.
    QTest::newRow("section case") << simple << u"MAIN"_s << u"search_Text"_s << u"Москва"_s;
    QTest::newRow("key case") << simple << u"main"_s << u"SEARCH_TEXT"_s << u"Москва"_s;
    QTest::newRow("absent key") << simple << u"Main"_s << u"Other"_s << QString();
    QTest::newRow("absent section") << simple << u"Other"_s << u"search_Text"_s << QString();

    QTest::newRow("double quotes removed") << iniBytes(u"[M]\nk=\"a b\"\n"_s) << u"M"_s << u"k"_s << u"a b"_s;
    QTest::newRow("single quotes removed") << iniBytes(u"[M]\nk='a'\n"_s) << u"M"_s << u"k"_s << u"a"_s;
    // Only one outer pair is removed: ""x"" reads as "x".
    QTest::newRow("one pair only") << iniBytes(u"[M]\nk=\"\"x\"\"\n"_s) << u"M"_s << u"k"_s << u"\"x\""_s;
    // Quotes are removed only when both ends hold the same kind.
    QTest::newRow("mixed quotes kept") << iniBytes(u"[M]\nk=\"x'\n"_s) << u"M"_s << u"k"_s << u"\"x'"_s;
    QTest::newRow("lone quote kept") << iniBytes(u"[M]\nk=\"\n"_s) << u"M"_s << u"k"_s << u"\""_s;
    // Empty quotes and a bare k= both give a present key with an empty value.
    QTest::newRow("empty quotes") << iniBytes(u"[M]\nk=\"\"\n"_s) << u"M"_s << u"k"_s << u""_s;
    QTest::newRow("empty value present") << iniBytes(u"[M]\nk=\n"_s) << u"M"_s << u"k"_s << u""_s;
    // Blanks, tab included, are trimmed around the key and the value but kept inside the value.
    QTest::newRow("blanks around key and value")
        << iniBytes(u"[M]\n  k \t=  v w  \n"_s) << u"M"_s << u"k"_s << u"v w"_s;
    QTest::newRow("blanks in section name") << iniBytes(u"  [ M ]  \nk=1\n"_s) << u"M"_s << u"k"_s << u"1"_s;
    // The line splits at the first '=', so later ones stay in the value.
    QTest::newRow("equals in value") << iniBytes(u"[M]\nk=a=b\n"_s) << u"M"_s << u"k"_s << u"a=b"_s;

    // LF, CR and CR LF all end a line, and the last line needs no end.
    QTest::newRow("LF only") << QByteArray("[M]\nk=1\nj=2\n") << u"M"_s << u"j"_s << u"2"_s;
    QTest::newRow("CR only") << QByteArray("[M]\rk=1\rj=2\r") << u"M"_s << u"j"_s << u"2"_s;
    QTest::newRow("no final line end") << QByteArray("[M]\r\nk=1") << u"M"_s << u"k"_s << u"1"_s;

    // [M] and [m] name one section; only its first occurrence is read, so k is "first" and j,
    // found only in the second, is absent.
    const QByteArray duplicates
        = iniBytes(u"[M]\nk=first\n[Other]\nx=1\n[m]\nk=second\nj=only-in-second\n"_s);
    QTest::newRow("duplicate section: first wins") << duplicates << u"M"_s << u"k"_s << u"first"_s;
    QTest::newRow("duplicate section: second ignored") << duplicates << u"M"_s << u"j"_s << QString();
    QTest::newRow("duplicate key: first wins")
        << iniBytes(u"[M]\nk=1\nK=2\n"_s) << u"M"_s << u"k"_s << u"1"_s;

    // A line starting with [ but lacking ] does not open a section, so j=2 stays in M.
    const QByteArray unclosed = iniBytes(u"[M]\nk=1\n[Broken\nj=2\n"_s);
    QTest::newRow("missing bracket: no new section") << unclosed << u"M"_s << u"j"_s << u"2"_s;
    QTest::newRow("missing bracket: name not a section") << unclosed << u"Broken"_s << u"j"_s << QString();

    // The length is passed so the bytes past the embedded NUL stay in the array; the value's high
    // bytes are read as Windows-1251, and the control-byte line has no '=' and is skipped without
    // ending M.
    QByteArray binary("[M]\r\nk=a\0b\xff\x98\r\n\x01\x02\x03\r\nj=2\r\n", 25);
    // NUL comes back as the blank a save writes for it.
    QTest::newRow("binary bytes kept in value, NUL as blank")
        << binary << u"M"_s << u"k"_s << u"a b\u044F\u0098"_s;
    QTest::newRow("binary line skipped") << binary << u"M"_s << u"j"_s << u"2"_s;
    // Keys before the first header belong to no section and cannot be read.
    QTest::newRow("keys before any section ignored")
        << iniBytes(u"k=0\n[M]\nj=1\n"_s) << u"M"_s << u"k"_s << QString();

    const QString longValue(10000, u'ж');
    QTest::newRow("10000 chars cut to 2047")
        << iniBytes(u"[M]\nk="_s + longValue + u"\n"_s) << u"M"_s << u"k"_s << longValue.left(2047);
    // The quotes come off the 10002-character text first and the cut follows, so the result equals
    // the unquoted case.
    QTest::newRow("quotes removed before the cut")
        << iniBytes(u"[M]\nk=\""_s + longValue + u"\"\n"_s) << u"M"_s << u"k"_s << longValue.left(2047);
}

void TestIniFile::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    IniFile ini;
    ini.parse(file);
    // A null expected value means absent: hasKey is false and readString returns the default; an
    // empty one means present.
    QCOMPARE(ini.hasKey(section, key), !expected.isNull());
    const QString def = u"<default>"_s;
    QCOMPARE(ini.readString(section, key, def), expected.isNull() ? def : expected);
}

void TestIniFile::writtenValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line"); // as it stands in the file
    QTest::addColumn<QString>("readBack");

    QTest::newRow("plain") << u"abc"_s << QByteArray("k=abc") << u"abc"_s;
    // A null value is written as k= and reads back empty.
    QTest::newRow("empty") << QString() << QByteArray("k=") << QString(u""_s);
    // A value with a matching outer pair, of either kind, is wrapped in one more pair of double
    // quotes, so a read strips just that pair.
    QTest::newRow("double quoted") << u"\"abc\""_s << QByteArray("k=\"\"abc\"\"") << u"\"abc\""_s;
    QTest::newRow("single quoted") << u"'abc'"_s << QByteArray("k=\"'abc'\"") << u"'abc'"_s;
    // With a quote at one end only, no pair would be stripped on read, so no quotes are added.
    QTest::newRow("quote at one end") << u"\"abc"_s << QByteArray("k=\"abc") << u"\"abc"_s;
    QTest::newRow("inner quotes") << u"a \"b\" c"_s << QByteArray("k=a \"b\" c") << u"a \"b\" c"_s;
    QTest::newRow("cyrillic in quotes")
        << u"\"Ёлки\""_s << QByteArray("k=\"\"\xa8\xeb\xea\xe8\"\"") << u"\"Ёлки\""_s;
    // CR and LF each become one blank, so a value cannot start a new line or a section header: CR
    // LF gives two blanks.
    QTest::newRow("line break written as blank")
        << u"a\r\n[X]\nb"_s << QByteArray("k=a  [X] b") << u"a  [X] b"_s;
    // Blanks at the ends would be trimmed on read, so such a value is put in double quotes.
    QTest::newRow("blanks at the ends kept in quotes")
        << u" a b\t"_s << QByteArray("k=\" a b\t\"") << u" a b\t"_s;
    QTest::newRow("accent dropped") << u"café"_s << QByteArray("k=cafe") << u"cafe"_s;
    QTest::newRow("no cp1251 form") << u"中文"_s << QByteArray("k=??") << u"??"_s;
    // The emoji is two UTF-16 units but yields one ?, so encoding works per code point.
    QTest::newRow("emoji is one char") << u"a\U0001F600b"_s << QByteArray("k=a?b") << u"a?b"_s;
}

void TestIniFile::writtenValue()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, line);
    QFETCH(QString, readBack);

    IniFile ini;
    ini.writeString(u"M", u"k", value);
    const QByteArray bytes = ini.toBytes();
    QCOMPARE(bytes, QByteArray("[M]\r\n" + line + "\r\n"));

    IniFile again;
    again.parse(bytes);
    QCOMPARE(again.readString(u"M", u"k", u"<absent>"_s), readBack);
}

void TestIniFile::keepsOtherContent()
{
    IniFile ini;
    ini.parse(iniBytes(u"; written by hand\n[Main]\nUnknown=keep me\nshowcmd=1\n; note\n\n\n"
                       u"[Main.search_Items]\nCount=1\nItem0=x\n[Other]\nA=\"q\"\n"_s));
    // MAIN and ShowCmd match Main and showcmd; the value changes while the line keeps its place.
    ini.writeInteger(u"MAIN", u"ShowCmd", 3);
    ini.writeString(u"Main", u"NewKey", u"v"_s);
    // Erasing matches the name case-insensitively and removes the section with its lines; the
    // write after it makes a new section at the end holding only Count=0.
    ini.eraseSection(u"main.SEARCH_items");
    ini.writeInteger(u"Main.search_Items", u"Count", 0);
    // Key names keep the spelling they were first written with; sections and
    // keys keep their order; new ones go to the end.
    QCOMPARE(ini.toBytes(),
             iniBytes(u"; written by hand\n[Main]\nUnknown=keep me\nshowcmd=3\n; note\n"
                      u"NewKey=v\n\n[Other]\nA=\"q\"\n\n[Main.search_Items]\nCount=0\n"_s));
    QCOMPARE(ini.keys(u"main"), (QStringList {u"Unknown"_s, u"showcmd"_s, u"NewKey"_s}));
}

void TestIniFile::eraseSectionRemovesDuplicates()
{
    IniFile ini;
    ini.parse(iniBytes(u"[H]\nItem0=a\n[X]\nk=1\n[h]\nItem0=b\n"_s));
    // Both [H] and [h] go; if only the first did, the second would be the one found next.
    ini.eraseSection(u"H");
    QVERIFY(!ini.hasSection(u"H"));
    ini.writeString(u"H", u"Item0", u"c"_s);
    QCOMPARE(ini.readString(u"h", u"item0"), u"c"_s);
    QCOMPARE(ini.toBytes(), iniBytes(u"[X]\nk=1\n\n[H]\nItem0=c\n"_s));
}

void TestIniFile::windows1251RoundTrip()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // Every byte value, those with no letter included, survives decoding and encoding again.
    QCOMPARE(encodeWindows1251(decodeWindows1251(all)), all);
    QCOMPARE(decodeWindows1251(QByteArray("\xc0\xff\xa8\xb8\xb9\x88")), u"АяЁё№€"_s);
}

void TestIniFile::loadSpecialFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    IniFile ini;
    // A path that does not exist is Missing, apart from paths that exist but cannot be read.
    QCOMPARE(ini.load(dir.filePath(u"missing.ini"_s)), IniFile::LoadResult::Missing);
    QCOMPARE(ini.load(dir.path()), IniFile::LoadResult::Unreadable);

    const QString fifo = dir.filePath(u"fifo.ini"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Would block forever if it were opened.
    QCOMPARE(ini.load(fifo), IniFile::LoadResult::Unreadable);

    const QString dangling = dir.filePath(u"dangling.ini"_s);
    // A link to a missing target counts as Unreadable, not Missing.
    QVERIFY(QFile::link(dir.filePath(u"nowhere"_s), dangling));
    QCOMPARE(ini.load(dangling), IniFile::LoadResult::Unreadable);

    const QString good = dir.filePath(u"good.ini"_s);
    QVERIFY(writeAll(good, "[M]\r\nk=1\r\n"));
    QCOMPARE(ini.load(good), IniFile::LoadResult::Loaded);
    QCOMPARE(ini.readInteger(u"M", u"k", 0), 1);
    // Loading again starts afresh.
    QCOMPARE(ini.load(dir.filePath(u"missing.ini"_s)), IniFile::LoadResult::Missing);
    QVERIFY(!ini.hasSection(u"M"));
}

void TestIniFile::loadBoundsHugeFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"huge.ini"_s);
    QByteArray bytes = "[M]\r\nfirst=1\r\n";
    const QByteArray filler = "x=" + QByteArray(1000, 'y') + "\r\n";
    // Filler lines of 1004 bytes are added until the text reaches 500 bytes short of MaxFileSize.
    while (bytes.size() < IniFile::MaxFileSize - 500)
        bytes += filler;
    bytes += "cut=" + QByteArray(2000, 'z') + "\r\n"; // straddles the limit
    bytes += "after=1\r\n" + QByteArray(1024 * 1024, 'w');
    QVERIFY(writeAll(path, bytes));

    IniFile ini;
    // Truncated: lines before the limit are read, while the line crossing it and all after are
    // dropped.
    QCOMPARE(ini.load(path), IniFile::LoadResult::Truncated);
    QCOMPARE(ini.readInteger(u"M", u"first", 0), 1);
    QVERIFY(!ini.hasKey(u"M", u"cut"));
    QVERIFY(!ini.hasKey(u"M", u"after"));
}

void TestIniFile::saveFailureKeepsOldFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("read-only directory") << u"readonly"_s;
    QTest::newRow("disk full mid-write") << u"fsize"_s;
    QTest::newRow("target is a directory") << u"directory"_s;
}

void TestIniFile::saveFailureKeepsOldFile()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"kvRuvalo.ini"_s);
    const QByteArray old = iniBytes(u"[Main]\nFormVersion=0\nsearch_Text=старое\n"_s);

    IniFile ini;
    // 5000 characters, one byte each in Windows-1251, so the new file would far pass the 1000-byte
    // limit set below.
    ini.writeString(u"Main", u"search_Text", QString(5000, u'н'));

    QString error;
    if (how == u"readonly") {
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders; ctest runs this case as ruvalo-test "
                  "(tst_inifile_unprivileged)");
        QVERIFY(writeAll(path, old));
        // With read and search only, no file can be created or renamed in the folder.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(!ini.save(path, &error));
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else if (how == u"fsize") {
        QVERIFY(writeAll(path, old));
        // Files may grow to 1000 bytes only: the write of the new content
        // fails part-way, as on a full disk.
        rlimit saved {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignored,
        // the write fails instead.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 1000;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The limit and the handler are set back before any check, so a failed check cannot leave
        // them in force.
        const bool saved_ok = ini.save(path, &error);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!saved_ok);
    } else {
        // The target name is a folder with a file inside; save must fail and leave that file as it
        // was.
        QVERIFY(QDir(dir.path()).mkdir(u"kvRuvalo.ini"_s));
        QVERIFY(writeAll(path + u"/inside"_s, old));
        QVERIFY(!ini.save(path, &error));
        QCOMPARE(readAll(path + u"/inside"_s), old);
        return;
    }
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(path), old);
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {u"kvRuvalo.ini"_s});
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
