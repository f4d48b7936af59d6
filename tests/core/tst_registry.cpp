// The registry's CSV files: reading them whatever they hold, finding the
// ranges of a number, and importing newer copies with a change report.
#include "core/directories/cp1251.h"
#include "core/numbers/registry.h"
#include "core/numbers/registryimport.h"
#include "core/numbers/registrysource.h"
#include "registryfixtures.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace registryfixtures;
using testsupport::readBytes;
using testsupport::writeBytes;

// Tests the registry's CSV files: parsing whatever bytes they hold, finding the range of a
// ten-digit number, preferring the user's copy over the program's, and importing newer copies with
// a report of what changed.
class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void decodesNames_data();
    void decodesNames();
    void placeText_data();
    void placeText();
    void bigFileInTwoHalves_data();
    void bigFileInTwoHalves();
    void findsRangeEnds();
    void overlappingRanges_data();
    void overlappingRanges();
    void thousandOverlappingRanges();
    void userCopyFirst();
    void countsRangesInWords_data();
    void countsRangesInWords();
    void brokenUserCopy_data();
    void brokenUserCopy();
    void importReportsChanges();
    void importRefuses_data();
    void importRefuses();
    void importCancelled();
    void importTellsFileByCodes();
    void sourceReadsInTheBackground();
};

void TestRegistry::parse_data()
{
    // digit is the leading digit that the file's codes must have, or empty for any; error is the
    // whole-file error expected, empty when parse should succeed; rows and badRows are the counts
    // kept and refused; firstProblem is the first quoted problem.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("digit");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("badRows");
    QTest::addColumn<QString>("firstProblem");

    const QString nine = u"9"_s;
    QTest::newRow("UTF-8 with byte-order mark")
        << Bom + Header + MtsRow << nine << QString() << 1 << 0 << QString();
    QTest::newRow("UTF-8, CR LF")
        << QByteArray(Header + MtsRow + "912;4000000;4999999;1;A;-;B;1\n").replace("\n", "\r\n") << nine
        << QString() << 2 << 0 << QString();
    QTest::newRow("Windows-1251") << windows1251(QString::fromUtf8(Header + MtsRow)) << nine << QString() << 1
                                  << 0 << QString();
    // With no digit given, a 342 code is accepted beside 912, whereas with digit 9 it is refused
    // as a code of another file.
    QTest::newRow("no digit asked: any code") << Header + MtsRow + "342;0;1;2;A;-;B;1\n"
                                              << QString() << QString() << 2 << 0 << QString();
    // Columns are found by their header names, not their places, and a capacity column is not
    // needed, as this header has none.
    QTest::newRow("columns in another order") << QByteArray(
        "ИНН;Оператор;До;От;АВС/ DEF;Регион\n7740000076;ПАО МТС;3999999;3000000;912;Пермский край\n")
                                              << nine << QString() << 1 << 0 << QString();
    // An older header with neither territory nor INN is still accepted.
    QTest::newRow("old header without territory and INN") << QByteArray(
        "АВС/ DEF;От;До;Ёмкость;Оператор;Регион\n912;3000000;3999999;1000000;ПАО МТС;Пермский край\n")
                                                          << nine << QString() << 1 << 0 << QString();
    QTest::newRow("blank lines") << Header + "\n \n" + MtsRow + "\n"
                                 << nine << QString() << 1 << 0 << QString();
    QTest::newRow("header only") << Header << nine << QString() << 0 << 0 << QString();

    // Empty and blank files both fail for lack of a header line.
    QTest::newRow("empty file") << QByteArray() << nine << u"нет строки заголовка"_s << 0 << 0 << QString();
    QTest::newRow("blank file") << QByteArray("\r\n \n") << nine << u"нет строки заголовка"_s << 0 << 0
                                << QString();
    // When the header lacks required columns, the error names the first one missing; a directory
    // line fails the same way.
    QTest::newRow("wrong header") << "code;from;to;operator;region\n" + MtsRow << nine
                                  << u"неверная строка заголовка: нет столбца «АВС/ DEF»"_s << 0 << 0
                                  << QString();
    QTest::newRow("header without region")
        << "АВС/ DEF;От;До;Оператор\n" + MtsRow << nine
        << u"неверная строка заголовка: нет столбца «Регион»"_s << 0 << 0 << QString();
    QTest::newRow("a directory file instead")
        << QByteArray("Пермский край#Пермь#Пермь#342\r\n") << nine
        << u"неверная строка заголовка: нет столбца «АВС/ DEF»"_s << 0 << 0 << QString();

    QTest::newRow("truncated last row")
        << Header + MtsRow + "912;4000000;49" << nine << QString() << 1 << 1 << u"строка 3: мало полей"_s;
    // 10 << 20 is ten mebibytes of 'x'. The over-long line is refused, and the row after it is
    // still read.
    QTest::newRow("10 MB line") << Header + "912;" + QByteArray(10 << 20, 'x') + "\n" + MtsRow << nine
                                << QString() << 1 << 1 << u"строка 2: слишком длинная"_s;
    // The explicit length of 31 bytes, 15 from the first literal and 16 from the second, keeps the
    // NUL byte and everything after it, which building from a C string would cut off.
    QTest::newRow("NUL bytes") << Header
            + QByteArray("912;3000000;39\0"
                         "99999;1;A;-;B;1\n",
                         31)
            + MtsRow << nine << QString()
                               << 1 << 1 << u"строка 2: нулевой байт"_s;
    QTest::newRow("from above to") << Header + "912;3999999;3000000;1;A;-;B;1\n" + MtsRow << nine << QString()
                                   << 1 << 1 << u"строка 2: «От» больше «До»"_s;
    // With digit 9, a row with code 342 belongs to another file and is refused.
    QTest::newRow("code of another file") << Header + "342;0000000;0999999;1;A;-;B;1\n" + MtsRow << nine
                                          << QString() << 1 << 1 << u"строка 2: код 342 не из этого файла"_s;
    // Both rows are bad, but only the first problem is compared.
    QTest::newRow("code not three digits")
        << Header + "9a2;0;1;1;A;-;B;1\n" + "9123;0;1;1;A;-;B;1\n"
        << nine << QString() << 0 << 2 << u"строка 2: код «9a2» не из трёх цифр"_s;
    QTest::newRow("number not digits")
        << Header + "912;30000x0;3999999;1;A;-;B;1\n"
        << nine << QString() << 0 << 1 << u"строка 2: «От» или «До» не число до семи цифр"_s;
    // Eight digits are refused: numbers must have at most seven.
    QTest::newRow("eight-digit number")
        << Header + "912;0;39999999;1;A;-;B;1\n"
        << nine << QString() << 0 << 1 << u"строка 2: «От» или «До» не число до семи цифр"_s;
    // The quote opened in the operator field never closes on its line; the row is refused and the
    // next one still loads.
    QTest::newRow("unclosed quote") << Header + "912;1;2;2;\"ООО ;-;B;1\n" + MtsRow << nine << QString() << 1
                                    << 1 << u"строка 2: незакрытая кавычка"_s;
}

void TestRegistry::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, digit);
    QFETCH(QString, error);
    QFETCH(int, rows);
    QFETCH(int, badRows);
    QFETCH(QString, firstProblem);

    RegistryTable table;
    RegistryFileStatus status;
    // A null QChar means no digit was asked for. parse returns true exactly when no whole-file
    // error is expected.
    QCOMPARE(table.parse(bytes, digit.isEmpty() ? QChar() : digit.front(), status), error.isEmpty());
    // Every test here calls finish() after parse() and before reading the table.
    table.finish();
    QCOMPARE(status.error, error);
    QCOMPARE(status.rows, rows);
    QCOMPARE(table.size(), rows);
    QCOMPARE(status.badRows, badRows);
    // value(0) gives an empty string when nothing was quoted, so rows without problems match an
    // empty expectation.
    QCOMPARE(status.problems.value(0), firstProblem);
}

void TestRegistry::decodesNames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The quoted operator field holds doubled quotes, which become single ones, and a semicolon
    // that must not split the field. The region is "-", and the territory has three parts
    // separated by '|'.
    const QString row = QString::fromUtf8(Header)
        + u"958;0000000;0000099;100;\"ООО \"\"Ромашка; Телеком\"\"\";-;г. Пермь|Пермский городской округ|Пермский край;7740000076\n"_s;
    QTest::newRow("UTF-8") << row.toUtf8();
    QTest::newRow("UTF-8 with byte-order mark") << Bom + row.toUtf8();
    QTest::newRow("Windows-1251") << windows1251(row);
}

void TestRegistry::decodesNames()
{
    QFETCH(QByteArray, bytes);
    RegistryTable table;
    RegistryFileStatus status;
    QVERIFY2(table.parse(bytes, u'9', status), qPrintable(status.error));
    table.finish();
    QCOMPARE(table.size(), 1);
    // entries() holds the parsed rows, and range() turns one of them into the texts shown to the
    // user.
    const RegistryRange range = table.range(table.entries().front());
    QCOMPARE(range.operatorName, u"ООО \"Ромашка; Телеком\""_s);
    QCOMPARE(range.brand, u"МТС"_s);
    QCOMPARE(range.operatorText(), u"МТС (ООО \"Ромашка; Телеком\")"_s);
    QCOMPARE(range.placeText(), u"г. Пермь, Пермский городской округ, Пермский край"_s);
    // Both ends are written as the code plus the seven digits in groups of 3-2-2, joined by an en
    // dash.
    QCOMPARE(range.rangeText(), u"958 000-00-00 – 958 000-00-99"_s);
}

void TestRegistry::placeText_data()
{
    QTest::addColumn<QByteArray>("header");
    // After "Регион" the recent header has the territory and INN columns, while the old header
    // ends there.
    QTest::addColumn<QByteArray>("place"); // the row's fields from "Регион" on
    QTest::addColumn<QString>("expected");
    const QByteArray recent = "АВС/ DEF;От;До;Емкость;Оператор;Регион;Территория ГАР;ИНН\n";
    const QByteArray old = "АВС/ DEF;От;До;Емкость;Оператор;Регион\n";
    // When the region is "-", the place comes from the territory.
    QTest::newRow("region \"-\": the territory")
        << recent << QByteArray("-;Пермский край;1") << u"Пермский край"_s;
    // When both are given, the territory is used: the result has its three parts rather than the
    // region's two.
    QTest::newRow("territory of three parts, region of two")
        << recent
        << QByteArray("г. Норильск|Красноярский край;г. Норильск|г.о. город Норильск|Красноярский край;1")
        << u"г. Норильск, г.о. город Норильск, Красноярский край"_s;
    // With an empty territory the region is used, and each '|' becomes ", ".
    QTest::newRow("several subjects, no territory")
        << recent << QByteArray("г. Москва|Московская область;;1") << u"г. Москва, Московская область"_s;
    // Blanks around '|' are trimmed from each part.
    QTest::newRow("several subjects, territory \"-\"")
        << recent << QByteArray("Республика Крым | г. Севастополь;-;1")
        << u"Республика Крым, г. Севастополь"_s;
    QTest::newRow("old file, several subjects")
        << old << QByteArray("г. Псков|Псковская обл.") << u"г. Псков, Псковская обл."_s;
    // With "-" in both columns the place is empty.
    QTest::newRow("nothing known") << recent << QByteArray("-;-;1") << QString();
}

// Recent exports write "-" as the region; a region may name several subjects.
void TestRegistry::placeText()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, place);
    QFETCH(QString, expected);
    RegistryTable table;
    RegistryFileStatus status;
    // The row supplies code, from, to, capacity and operator; the place bytes then fill the
    // columns from the region on.
    QVERIFY(table.parse(header + "958;0000000;0000099;100;ПАО \"МТС\";" + place + "\n", u'9', status));
    table.finish();
    QCOMPARE(table.size(), 1);
    QCOMPARE(table.range(table.entries().front()).placeText(), expected);
}

void TestRegistry::bigFileInTwoHalves_data()
{
    QTest::addColumn<bool>("utf8");
    QTest::newRow("UTF-8") << true;
    QTest::newRow("Windows-1251") << false;
}

// A file over a megabyte is read as two halves on two threads: the ranges,
// texts, counts and line numbers must be those of one pass.
void TestRegistry::bigFileInTwoHalves()
{
    QFETCH(bool, utf8);
    // In Windows-1251 a row takes about 80 bytes, so 20000 rows pass the one-mebibyte size that
    // the check below asks for.
    constexpr int Rows = 20000;
    QString text = QString::fromUtf8(Header);
    QStringList expectedProblems;
    int line = 1;
    auto badRow = [&](const QString &row, const QString &why) {
        text += row;
        expectedProblems.append(u"строка %1: %2"_s.arg(++line).arg(why));
    };
    for (int i = 0; i < Rows; ++i) {
        // One bad row goes near the start and one near the end, so the problems must come out in
        // file order with the right line numbers, whichever thread reads each row.
        if (i == 2)
            badRow(u"912;3999999;3000000;1;A;-;B;1\n"_s, u"«От» больше «До»"_s);
        if (i == Rows - 5)
            badRow(u"342;0000000;0999999;1;A;-;B;1\n"_s, u"код 342 не из этого файла"_s);
        // From is i*100 and to is i*100 + 99, each padded to seven digits, so the ranges sit side
        // by side: i = 3 gives 0000300 to 0000399. The name cycles through 7 values, the place
        // carries i, and the INN is 7700000000 + i % 7.
        text += u"912;%1;%2;100;\"ООО \"\"Связь %3\"\"\";-;г. Пермь %4|Пермский край;%5\n"_s
                    .arg(i * 100, 7, 10, QChar(u'0'))
                    .arg(i * 100 + 99, 7, 10, QChar(u'0'))
                    .arg(i % 7)
                    .arg(i)
                    .arg(7700000000LL + i % 7);
        ++line;
    }
    const QByteArray bytes = utf8 ? text.toUtf8() : windows1251(text);
    QVERIFY(bytes.size() > 1 << 20);

    RegistryTable table;
    RegistryFileStatus status;
    QVERIFY2(table.parse(bytes, u'9', status), qPrintable(status.error));
    table.finish();
    QCOMPARE(status.rows, Rows);
    QCOMPARE(status.badRows, 2);
    QCOMPARE(status.problems, expectedProblems);
    QCOMPARE(table.size(), Rows);
    // Entries must follow file order, entry i being good row i.
    for (int i = 0; i < Rows; ++i) {
        const RegistryRange range = table.range(table.entries()[size_t(i)]);
        const QString expected
            = u"ООО \"Связь %1\" г. Пермь %2 %3"_s.arg(i % 7).arg(i).arg(7700000000LL + i % 7);
        const QString seen
            = range.operatorName + u' ' + range.placeText().section(u',', 0, 0) + u' ' + range.inn;
        QVERIFY2(seen == expected, qPrintable(u"row %1: %2, expected %3"_s.arg(i).arg(seen, expected)));
        QCOMPARE(range.from.toInt(), i * 100);
    }
}

void TestRegistry::findsRangeEnds()
{
    RegistryTable table;
    RegistryFileStatus status;
    // The second row is a range of the single number 4000000; a number's ten digits are the code
    // times 10^7 plus its seven, so 912 and 4000000 make 9124000000.
    QVERIFY(table.parse(Header + MtsRow + "912;4000000;4000000;1;Один;-;Пермский край;1\n", u'9', status));
    table.finish();
    // Both ends of each range count, and the number just before or after a range finds nothing.
    QCOMPARE(table.find(9122999999).size(), 0);
    QCOMPARE(table.find(9123000000).size(), 1);
    QCOMPARE(table.find(9123999999).size(), 1);
    QCOMPARE(table.find(9124000000).size(), 1);
    // find returns indices into entries(), and an operator's text is looked up by its id through
    // text().
    QCOMPARE(table.text(table.entries()[size_t(table.find(9124000000).front())].operatorId), u"Один"_s);
    QCOMPARE(table.find(9124000001).size(), 0);
    QCOMPARE(table.find(0).size(), 0);
    QCOMPARE(table.find(9999999999).size(), 0);
    // 3999999 and 4000000 are neighbours, not an overlap.
    QCOMPARE(table.overlaps(), 0);
}

void TestRegistry::overlappingRanges_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("expected"); // the operator found, or empty
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("firstProblem");

    const QByteArray wide = "912;0000000;9999999;1;Широкий;-;A;1\n";
    const QByteArray narrow = "912;3000000;3000099;1;Узкий;-;B;2\n";
    // The earlier line is kept, whichever range is wider or starts first.
    QTest::newRow("wide first: the narrow one goes")
        << wide + narrow << u"9123000050"_s << u"Широкий"_s << 1
        << u"строка 3: диапазон 912 300-00-00 – 912 300-00-99 перекрывает диапазон строки 2"_s;
    QTest::newRow("narrow first: the wide one goes, though it starts earlier")
        << narrow + wide << u"9123000050"_s << u"Узкий"_s << 1
        << u"строка 3: диапазон 912 000-00-00 – 912 999-99-99 перекрывает диапазон строки 2"_s;
    QTest::newRow("the same range twice")
        << narrow + narrow << u"9123000000"_s << u"Узкий"_s << 1
        << u"строка 3: диапазон 912 300-00-00 – 912 300-00-99 перекрывает диапазон строки 2"_s;
    // Ends are inclusive, so sharing 0000100 is an overlap, and the shared number finds the
    // earlier row.
    QTest::newRow("sharing one number")
        << QByteArray("912;0000000;0000100;1;Первый;-;A;1\n"
                      "912;0000100;0000199;1;Второй;-;B;2\n")
        << u"9120000100"_s << u"Первый"_s << 1
        << u"строка 3: диапазон 912 000-01-00 – 912 000-01-99 перекрывает диапазон строки 2"_s;
    QTest::newRow("neighbours do not overlap") << QByteArray("912;0000000;0000099;1;Первый;-;A;1\n"
                                                             "912;0000100;0000199;1;Второй;-;B;2\n")
                                               << u"9120000100"_s << u"Второй"_s << 2 << QString();
    // The third row overlaps the first though a 912 row lies between them. 9586000000 falls only
    // in the dropped range, so nothing is found, and three rows are kept.
    QTest::newRow("unsorted, the later row of a pair goes")
        << QByteArray("958;5000000;5999999;1;Пятый;-;A;1\n"
                      "912;2000000;2999999;1;Второй;-;A;1\n"
                      "958;5500000;6500000;1;Лишний;-;A;1\n"
                      "912;1000000;1999999;1;Первый;-;A;1\n")
        << u"9586000000"_s << QString() << 3
        << u"строка 4: диапазон 958 550-00-00 – 958 650-00-00 перекрывает диапазон строки 2"_s;
    // Equal numbers under different codes do not overlap.
    QTest::newRow("one of different codes") << QByteArray("912;0000000;9999999;1;А;-;A;1\n"
                                                          "913;0000000;9999999;1;Б;-;B;2\n")
                                            << u"9130000000"_s << u"Б"_s << 2 << QString();
}

// Overlapping rows of one file are skipped and counted, the earlier line
// kept, so that a number is in one range at most.
void TestRegistry::overlappingRanges()
{
    QFETCH(QByteArray, rows);
    QFETCH(QString, number);
    QFETCH(QString, expected);
    QFETCH(int, kept);
    QFETCH(QString, firstProblem);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(u"DEF-9xx.csv"_s), Header + rows));
    // An empty user folder leaves only the program folder. Index 3 holds DEF-9xx.csv, as
    // userCopyFirst checks by name.
    const auto registry = LoadRegistry({QString(), dir.path()});
    const RegistryFileStatus &def = registry->files()[3];
    QCOMPARE(def.rows, kept);
    QCOMPARE(registry->table().size(), kept);
    // Every row ends with '\n', so the newline count is the row count; all dropped rows count both
    // as overlaps and as bad rows.
    QCOMPARE(def.overlaps, rows.count('\n') - kept);
    QCOMPARE(def.badRows, def.overlaps);
    QCOMPARE(def.problems.value(0), firstProblem);
    const QList<RegistryRange> found = registry->find(number);
    QCOMPARE(found.size(), expected.isEmpty() ? 0 : 1);
    if (!expected.isEmpty())
        QCOMPARE(found[0].operatorName, expected);
}

// A thousand ranges over one number (a lookup once returned them all): one
// is kept, the rest counted, and the file is refused on import.
void TestRegistry::thousandOverlappingRanges()
{
    QByteArray bytes = Header;
    for (int i = 0; i < 1000; ++i)
        bytes += "912;" + QByteArray::number(i).rightJustified(7, '0') + ";9999999;1;Оператор "
            + QByteArray::number(i) + ";-;Пермский край;1\n";
    QTemporaryDir program;
    QTemporaryDir downloads;
    QVERIFY(writeFile(program.filePath(u"DEF-9xx.csv"_s), bytes));
    const auto registry = LoadRegistry({QString(), program.path()});
    const RegistryFileStatus &def = registry->files()[3];
    QCOMPARE(def.rows, 1);
    QCOMPARE(def.overlaps, 999);
    // Only MaxQuotedProblems problems are quoted, though 999 were found.
    QCOMPARE(def.problems.size(), MaxQuotedProblems);
    QCOMPARE(def.problems[0],
             u"строка 3: диапазон 912 000-00-01 – 912 999-99-99 перекрывает диапазон строки 2"_s);
    QVERIFY2(def.describe().contains(u"пропущено строк: 999"_s), qPrintable(def.describe()));
    const QList<RegistryRange> found = registry->find(u"9129999999");
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].operatorName, u"Оператор 0"_s);

    QTemporaryDir home;
    const RegistryLocations locations {home.filePath(u"registry"_s), QString()};
    const QString source = downloads.filePath(u"DEF-9xx.csv"_s);
    QVERIFY(writeFile(source, bytes));
    // The final true confirms a shrinking update, as in importReportsChanges; the file is still
    // refused for its overlaps.
    const RegistryImportResult result = ImportRegistryFiles({source}, locations, nullptr, true);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.startsWith(u"DEF-9xx.csv: перекрывающихся диапазонов: 999 (строка 3: "_s),
             qPrintable(result.error));
    QVERIFY(!QFileInfo::exists(QDir(locations.userDir).filePath(u"DEF-9xx.csv"_s)));
}

void TestRegistry::userCopyFirst()
{
    QTemporaryDir user;
    QTemporaryDir program;
    // The user's copy DefV2 has 5 ranges and the program's DefV1 has 4, so the count shows which
    // one was read.
    QVERIFY(writeBytes(user.filePath(u"DEF-9xx.csv"_s), DefV2));
    QVERIFY(writeBytes(program.filePath(u"DEF-9xx.csv"_s), DefV1));
    QVERIFY(writeBytes(program.filePath(u"ABC-3xx.csv"_s), Header + "342;0;9999999;1;Р;-;Пермь;1\n"));
    RegistryLocations locations {user.path(), program.path()};
    const auto registry = LoadRegistry(locations);
    const RegistryFileStatus &def = registry->files()[3];
    QCOMPARE(def.name, u"DEF-9xx.csv"_s);
    QVERIFY(def.userCopy);
    QCOMPARE(def.rows, 5);
    // A leading digit is covered only when a file for it was loaded: here ABC-3xx.csv and
    // DEF-9xx.csv.
    QVERIFY(registry->covers(u'3') && registry->covers(u'9'));
    QVERIFY(!registry->covers(u'4') && !registry->covers(u'8'));
    QCOMPARE(registry->files()[1].describe(), u"ABC-4xx.csv: нет файла"_s);
    QVERIFY2(def.describe().startsWith(u"DEF-9xx.csv: 5 диапазонов, файл от "_s), qPrintable(def.describe()));
    QVERIFY(def.describe().endsWith(u"(ваша копия)"_s));
    QVERIFY(registry->files()[0].describe().endsWith(u"(из папки программы)"_s));
}

void TestRegistry::countsRangesInWords_data()
{
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<QString>("expected");
    // The Russian word's form follows the last digits: 1 and 21 take one form; 3 and 173402,
    // ending in 2 to 4, another; 5, 11, 14 and 112, ending in 12, the third.
    QTest::newRow("1") << qint64(1) << u"1 диапазон,"_s;
    QTest::newRow("3") << qint64(3) << u"3 диапазона,"_s;
    QTest::newRow("5") << qint64(5) << u"5 диапазонов,"_s;
    QTest::newRow("11") << qint64(11) << u"11 диапазонов,"_s;
    QTest::newRow("14") << qint64(14) << u"14 диапазонов,"_s;
    QTest::newRow("21") << qint64(21) << u"21 диапазон,"_s;
    QTest::newRow("112") << qint64(112) << u"112 диапазонов,"_s;
    QTest::newRow("173402") << qint64(173402) << u"173402 диапазона,"_s;
}

void TestRegistry::countsRangesInWords()
{
    QFETCH(qint64, rows);
    QFETCH(QString, expected);
    RegistryFileStatus status;
    // Only name, path and rows are set; the description must start with the name and the worded
    // count.
    status.name = u"DEF-9xx.csv"_s;
    status.path = u"/registry/DEF-9xx.csv"_s;
    status.rows = rows;
    QVERIFY2(status.describe().startsWith(u"DEF-9xx.csv: "_s + expected), qPrintable(status.describe()));
}

void TestRegistry::brokenUserCopy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("directory") << u"directory"_s << u"ваша копия не прочитана: не обычный файл"_s;
    QTest::newRow("FIFO") << u"fifo"_s << u"ваша копия не прочитана: не обычный файл"_s;
    QTest::newRow("wrong header")
        << u"header"_s << u"ваша копия не прочитана: неверная строка заголовка: нет столбца «АВС/ DEF»"_s;
    QTest::newRow("dangling link") << u"link"_s << u"ваша копия пропущена: файл — символическая ссылка"_s;
}

void TestRegistry::brokenUserCopy()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    QTemporaryDir user;
    QTemporaryDir program;
    const QString userFile = user.filePath(u"DEF-9xx.csv"_s);
    // Each kind makes the user's file unusable in its own way: a directory, a FIFO, a wrong header
    // or a symbolic link to a missing file.
    if (kind == u"directory")
        QVERIFY(QDir().mkdir(userFile));
    else if (kind == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(userFile).constData(), 0600), 0);
    else if (kind == u"header")
        QVERIFY(writeBytes(userFile, "Оператор;Регион\nМТС;Пермь\n"));
    else
        QVERIFY(QFile::link(user.filePath(u"missing"_s), userFile));
    QVERIFY(writeBytes(program.filePath(u"DEF-9xx.csv"_s), DefV1));
    // The snapshot shows that loading leaves the program folder untouched.
    const auto before = snapshot(program.path());

    const auto registry = LoadRegistry({user.path(), program.path()});
    const RegistryFileStatus &def = registry->files()[3];
    // The program's copy, with DefV1's 4 ranges, is used instead, and the reason shows in the
    // error and the description.
    QVERIFY(!def.userCopy);
    QCOMPARE(def.rows, 4);
    QCOMPARE(def.error, error);
    QVERIFY(def.describe().endsWith(error));
    QCOMPARE(registry->find(u"9123500000").size(), 1);
    QCOMPARE(snapshot(program.path()), before);
}

void TestRegistry::importReportsChanges()
{
    QTemporaryDir home;
    QTemporaryDir program;
    QTemporaryDir downloads;
    QVERIFY(writeBytes(program.filePath(u"DEF-9xx.csv"_s), DefV1));
    const QString source = downloads.filePath(u"DEF-9xx.csv"_s);
    QVERIFY(writeBytes(source, DefV2));
    // The user folder does not exist yet under home, so the successful import must create it.
    const RegistryLocations locations {home.filePath(u"ruvalo/registry"_s), program.path()};

    // One of four ranges goes: a shrinking update, installed as confirmed.
    const RegistryImportResult refused = ImportRegistryFiles({source}, locations);
    // The first call carries no confirmation and is refused, since a range would be removed.
    QVERIFY(refused.refused);
    QVERIFY(!QFileInfo::exists(locations.userDir + u"/DEF-9xx.csv"_s));
    const RegistryImportResult result = ImportRegistryFiles({source}, locations, nullptr, true);
    QVERIFY2(result.ok, qPrintable(result.error));
    // The totals add up the codes: 2 added, 1 from 912 and 1 from 958.
    QCOMPARE(result.report.added, 2);
    QCOMPARE(result.report.removed, 1);
    QCOMPARE(result.report.changed, 1);
    QCOMPARE(result.report.codes.size(), 2);
    // Codes are listed in ascending order, 912 before 958.
    const RegistryCodeChanges &c912 = result.report.codes[0];
    QCOMPARE(c912.code, u"912"_s);
    QCOMPARE(c912.added, 1);
    QCOMPARE(c912.removed, 1);
    QCOMPARE(c912.changed, 1);
    QCOMPARE(c912.addedLines,
             QStringList {u"912 600-00-00 – 912 699-99-99 МТС (ПАО \"МТС\"), Свердловская область"_s});
    QCOMPARE(c912.removedLines,
             QStringList {u"912 500-00-00 – 912 599-99-99 МТС (ПАО \"МТС\"), Пермский край"_s});
    // A changed range keeps its numbers, while its operator and place change.
    QCOMPARE(
        c912.changedLines,
        QStringList {
            u"912 400-00-00 – 912 499-99-99: МТС (ПАО \"МТС\"), Пермский край → МегаФон (ПАО \"МегаФон\"), Пермский край"_s});
    const RegistryCodeChanges &c958 = result.report.codes[1];
    QCOMPARE(c958.code, u"958"_s);
    QCOMPARE(c958.added, 1);
    QCOMPARE(c958.removed + c958.changed, 0);
    QVERIFY(result.text().contains(u"Код 912: добавлено 1, удалено 1, изменено 1"_s));
    QVERIFY(result.text().contains(u"  ≠ 912 400-00-00"_s));

    // Installed as it was downloaded, the download left as it was, and in use.
    QCOMPARE(readFile(QDir(locations.userDir).filePath(u"DEF-9xx.csv"_s)), DefV2);
    QCOMPARE(readFile(source), DefV2);
    QCOMPARE(readFile(program.filePath(u"DEF-9xx.csv"_s)), DefV1);
    // No temporary file is left; the update's lock file stays, and the index
    // of the new set is written.
    QCOMPARE(QDir(locations.userDir).entryList(QDir::Files | QDir::Hidden),
             (QStringList {u".update.lock"_s, u"DEF-9xx.csv"_s, u"registry.idx"_s}));
    const auto registry = LoadRegistry(locations);
    QVERIFY(registry->files()[3].userCopy);
    QCOMPARE(registry->find(u"9580000042").size(), 1);

    // The same file again changes nothing.
    const RegistryImportResult again = ImportRegistryFiles({source}, locations);
    QVERIFY(again.ok);
    QVERIFY(again.report.isEmpty());
    QVERIFY(again.text().endsWith(u"Изменений по сравнению с прежней копией нет."_s));
}

void TestRegistry::importRefuses_data()
{
    // The names "two", "missing" and "folder" choose special setups; any other is the name under
    // which the bytes are written.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("wrong header") << u"DEF-9xx.csv"_s << QByteArray("a;b\n1;2\n")
                                  << u"DEF-9xx.csv: неверная строка заголовка: нет столбца «АВС/ DEF»"_s;
    QTest::newRow("no ranges") << u"DEF-9xx.csv"_s << Header << u"DEF-9xx.csv: нет ни одного диапазона"_s;
    // One bad row in two is already too many, and the first problem is quoted.
    QTest::newRow("too many broken rows")
        << u"DEF-9xx.csv"_s << Header + MtsRow + "912;3999999;3000000;1;A;-;B;1\n"
        << u"DEF-9xx.csv: слишком много неверных строк: 1 из 2 (строка 3: «От» больше «До»)"_s;
    // The file's name and its codes name different registry files.
    QTest::newRow("name and codes differ")
        << u"ABC-3xx.csv"_s << DefV2
        << u"ABC-3xx.csv: назван как ABC-3xx.csv, а коды в нём для DEF-9xx.csv"_s;
    QTest::newRow("mixed codes, no name")
        << u"export.csv"_s << Header + MtsRow + "342;0;1;1;A;-;B;1\n" + "495;0;1;1;A;-;B;1\n"
        << u"export.csv: в файле коды разных видов: так его нельзя отнести ни к одному файлу реестра"_s;
    // Two downloads with the same codes both claim DEF-9xx.csv.
    QTest::newRow("two files for one")
        << u"two"_s << DefV2 << u"два файла для DEF-9xx.csv: DEF-9xx.csv и DEF-9xx (1).csv"_s;
    QTest::newRow("missing file") << u"missing"_s << QByteArray()
                                  << u"nothing.csv: не могу открыть файл (или это не обычный файл)"_s;
    QTest::newRow("a folder") << u"folder"_s << QByteArray()
                              << u"folder.csv: не могу открыть файл (или это не обычный файл)"_s;
}

void TestRegistry::importRefuses()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QTemporaryDir home;
    QTemporaryDir downloads;
    const RegistryLocations locations {home.path(), QString()};
    // The user folder already holds DefV1; the snapshot proves that a refused import changes
    // nothing there.
    QVERIFY(writeBytes(home.filePath(u"DEF-9xx.csv"_s), DefV1));
    const auto before = snapshot(home.path());

    QStringList sources;
    if (name == u"two") {
        QVERIFY(writeBytes(downloads.filePath(u"DEF-9xx.csv"_s), bytes));
        QVERIFY(writeBytes(downloads.filePath(u"DEF-9xx (1).csv"_s), bytes));
        sources
            = QStringList {downloads.filePath(u"DEF-9xx.csv"_s), downloads.filePath(u"DEF-9xx (1).csv"_s)};
    } else if (name == u"missing") {
        sources = QStringList {downloads.filePath(u"nothing.csv"_s)};
    } else if (name == u"folder") {
        QVERIFY(QDir().mkdir(downloads.filePath(u"folder.csv"_s)));
        sources = QStringList {downloads.filePath(u"folder.csv"_s)};
    } else {
        QVERIFY(writeBytes(downloads.filePath(name), bytes));
        // A good file beside it is not installed either.
        QVERIFY(writeBytes(downloads.filePath(u"ABC-4xx.csv"_s), Header + "495;0;9999999;1;A;-;Москва;1\n"));
        // The good file comes first, so the refusal must undo or prevent its install too.
        sources = QStringList {downloads.filePath(u"ABC-4xx.csv"_s), downloads.filePath(name)};
    }
    const RegistryImportResult result = ImportRegistryFiles(sources, locations);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, error);
    // The text is the error with a fixed prefix.
    QCOMPARE(result.text(), u"Реестр не обновлён: "_s + error);
    QCOMPARE(snapshot(home.path()), before);
}

void TestRegistry::importCancelled()
{
    QTemporaryDir home;
    QTemporaryDir downloads;
    QVERIFY(writeBytes(home.filePath(u"DEF-9xx.csv"_s), DefV1));
    QVERIFY(writeBytes(downloads.filePath(u"DEF-9xx.csv"_s), DefV2));
    const auto before = snapshot(home.path());
    // The flag is set before the call, so the import is cancelled from the start.
    const std::atomic_bool cancel {true};
    const RegistryImportResult result
        = ImportRegistryFiles({downloads.filePath(u"DEF-9xx.csv"_s)}, {home.path(), QString()}, &cancel);
    QVERIFY(!result.ok);
    QVERIFY(result.cancelled);
    QCOMPARE(result.text(), u"Обновление отменено, прежние файлы не тронуты"_s);
    QCOMPARE(snapshot(home.path()), before);
}

void TestRegistry::importTellsFileByCodes()
{
    QTemporaryDir home;
    QTemporaryDir downloads;
    // The name matches no registry file, so the file is placed by its codes: 342 goes to
    // ABC-3xx.csv.
    const QString source = downloads.filePath(u"opendata-export.csv"_s);
    const QByteArray abc = windows1251(
        QString::fromUtf8(Header + "342;2000000;2999999;1;ПАО Ростелеком;-;Пермь;7707049388\n"));
    QVERIFY(writeBytes(source, abc));
    const RegistryLocations locations {home.filePath(u"registry"_s), QString()};
    const RegistryImportResult result = ImportRegistryFiles({source}, locations);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.files.size(), 1);
    QCOMPARE(result.files[0].name, u"ABC-3xx.csv"_s);
    QCOMPARE(result.report.added, 1);
    // The installed bytes are those downloaded, still in Windows-1251.
    QCOMPARE(readBytes(QDir(locations.userDir).filePath(u"ABC-3xx.csv"_s)), abc);
}

void TestRegistry::sourceReadsInTheBackground()
{
    QTemporaryDir program;
    QVERIFY(writeBytes(program.filePath(u"DEF-9xx.csv"_s), DefV1));
    RegistrySource source({QString(), program.path()});
    std::shared_ptr<const NumberRegistry> delivered;
    int deliveries = 0;
    connect(&source, &RegistrySource::loaded, this, [&](std::shared_ptr<const NumberRegistry> registry) {
        delivered = registry;
        ++deliveries;
    });
    // There is no registry until a load has finished.
    QVERIFY(!source.registry());
    source.load();
    QVERIFY(source.isLoading());
    // A load asked for while one runs starts nothing more, as the single delivery shows.
    source.load(); // one read at a time
    // The macro processes events while it waits, up to 30 seconds, so the loaded signal can
    // arrive.
    QTRY_VERIFY_WITH_TIMEOUT(!source.isLoading(), 30000);
    QCOMPARE(deliveries, 1);
    // The delivered registry is the same shared object the source now holds.
    QCOMPARE(delivered, source.registry());
    QCOMPARE(delivered->files()[3].rows, 4);

    // A source that goes away while it reads waits for its worker and
    // delivers nothing.
    bool late = false;
    {
        // The source is destroyed right after load() starts, while its worker is still reading.
        RegistrySource gone({QString(), program.path()});
        connect(&gone, &RegistrySource::loaded, this, [&late] { late = true; });
        gone.load();
    }
    // Any queued signal would be handled here, so late staying false shows nothing was sent.
    QCoreApplication::processEvents();
    QVERIFY(!late);
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
