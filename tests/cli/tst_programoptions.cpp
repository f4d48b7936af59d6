/*
 * Table-driven Qt Test cases for the command-line parser ParseProgramOptions, the --help text from
 * UsageText and the manual page from ManPage. Each *_data slot declares columns and fills rows
 * with an argument list and the expected mode, fields and error message. The matching slot fetches
 * one row, parses it and compares the resulting ProgramOptions. everySwitchDocumented takes its
 * rows from ProgramSwitches() itself, so each entry in that list is checked against the parser and
 * both texts without this file being edited. QTEST_APPLESS_MAIN runs the tests with no application
 * object.
 */
#include "cli/manpage.h"
#include "cli/programoptions.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test runs each _data slot before the slot of the same stem, once for every row it adds.
class TestProgramOptions : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void parseSearch_data();
    void parseSearch();
    void everySwitchDocumented_data();
    void everySwitchDocumented();
    void usageLayout();
    void desktopSwitches_data();
    void desktopSwitches();
};

void TestProgramOptions::parse_data()
{
    // Values in each newRow must follow this order of addColumn calls; parse() fetches them back
    // by these names.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<ProgramMode>("mode");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("townCode");
    QTest::addColumn<QString>("error");

    // Window is the mode the parser gives when no switch chooses another, as the empty argument
    // list in the first row shows.
    const auto window = ProgramMode::Window;
    QTest::newRow("no arguments") << QStringList() << window << false << QString() << QString() << QString();
    // The start-up switch sets quietStart only when it is the first argument and the whole word,
    // in any letter case; the rows below try each of these limits.
    QTest::newRow("start-up switch") << QStringList {u"QUILLMARK"_s} << window << true << QString()
                                     << QString() << QString();
    QTest::newRow("switch in mixed case")
        << QStringList {u"qUiLLmark"_s} << window << true << QString() << QString() << QString();
    // In second place the word is ignored rather than reported, and quietStart stays false.
    QTest::newRow("switch not first")
        << QStringList {u"other"_s, u"QUILLMARK"_s} << window << false << QString() << QString() << QString();
    // A plain word after the start-up switch is not an error and does not clear quietStart.
    QTest::newRow("switch with more after")
        << QStringList {u"QUILLMARK"_s, u"other"_s} << window << true << QString() << QString() << QString();
    QTest::newRow("switch as part of a word")
        << QStringList {u"QUILLMARKS"_s} << window << false << QString() << QString() << QString();
    QTest::newRow("help") << QStringList {u"--help"_s} << ProgramMode::Help << false << QString() << QString()
                          << QString();
    QTest::newRow("short help") << QStringList {u"-h"_s} << ProgramMode::Help << false << QString()
                                << QString() << QString();
    QTest::newRow("number and code") << QStringList {u"--number"_s, u"212-34-56"_s, u"--code"_s, u"342"_s}
                                     << ProgramMode::Number << false << u"212-34-56"_s << u"342"_s
                                     << QString();
    // In the = form the whole rest of the argument is the value, blanks included.
    QTest::newRow("number after =") << QStringList {u"--number=+7 912 345-67-89"_s} << ProgramMode::Number
                                    << false << u"+7 912 345-67-89"_s << QString() << QString();
    // The word after --number is taken as its value even when it starts with a dash, so it is not
    // reported as an unknown switch.
    QTest::newRow("number that starts with a dash")
        << QStringList {u"--number"_s, u"-1"_s} << ProgramMode::Number << false << u"-1"_s << QString()
        << QString();
    QTest::newRow("unknown switch") << QStringList {u"--colour"_s} << ProgramMode::Error << false << QString()
                                    << QString() << u"ruvalo: непонятный аргумент «--colour»\n"_s;
    // For --colour=red only the part before = is quoted in the message, and the earlier start-up
    // switch does not excuse the unknown one.
    QTest::newRow("unknown switch after the start-up switch")
        << QStringList {u"QUILLMARK"_s, u"--colour=red"_s} << ProgramMode::Error << false << QString()
        << QString() << u"ruvalo: непонятный аргумент «--colour»\n"_s;
    QTest::newRow("value missing") << QStringList {u"--number"_s} << ProgramMode::Error << false << QString()
                                   << QString() << u"ruvalo: после --number нужно значение\n"_s;
    // Without --number, --code gets the same message as a switch the parser does not know.
    QTest::newRow("code without number")
        << QStringList {u"--code"_s, u"342"_s} << ProgramMode::Error << false << QString() << QString()
        << u"ruvalo: непонятный аргумент «--code»\n"_s;
}

void TestProgramOptions::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(ProgramMode, mode);
    QFETCH(bool, quiet);
    QFETCH(QString, number);
    QFETCH(QString, townCode);
    QFETCH(QString, error);
    const ProgramOptions options = ParseProgramOptions(arguments);
    // The error is compared first so that a failing row shows the parser's message before any
    // other mismatch stops the slot.
    QCOMPARE(options.error, error);
    QCOMPARE(options.mode, mode);
    QCOMPARE(options.quietStart, quiet);
    QCOMPARE(options.number, number);
    QCOMPARE(options.townCode, townCode);
}

void TestProgramOptions::parseSearch_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<ProgramMode>("mode");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("error");

    const auto search = ProgramMode::Search;
    // The first word after --search is the tab and the words after it make up the query.
    QTest::newRow("tab and query") << QStringList {u"--search"_s, u"mobile"_s, u"МТС"_s} << search
                                   << u"mobile"_s << u"МТС"_s << QString();
    // Several query words are joined with single blanks, and the tab may also follow an = sign.
    QTest::newRow("words joined by blanks")
        << QStringList {u"--search=town"_s, u"Ростов"_s, u"на"_s, u"Дону"_s} << search << u"town"_s
        << u"Ростов на Дону"_s << QString();
    // After -- a word starting with a dash is still query text.
    QTest::newRow("query after --") << QStringList {u"--search"_s, u"country"_s, u"--"_s, u"-7"_s} << search
                                    << u"country"_s << u"-7"_s << QString();
    QTest::newRow("unknown tab")
        << QStringList {u"--search"_s, u"Города"_s, u"Пермь"_s} << ProgramMode::Error << QString()
        << QString() << u"ruvalo: неизвестная вкладка «Города»: нужна town, mobile, country или friends\n"_s;
    QTest::newRow("no query") << QStringList {u"--search"_s, u"friends"_s} << ProgramMode::Error << QString()
                              << QString() << u"ruvalo: после --search friends нужен запрос\n"_s;
}

void TestProgramOptions::parseSearch()
{
    QFETCH(QStringList, arguments);
    QFETCH(ProgramMode, mode);
    QFETCH(QString, tab);
    QFETCH(QString, query);
    QFETCH(QString, error);
    const ProgramOptions options = ParseProgramOptions(arguments);
    QCOMPARE(options.error, error);
    QCOMPARE(options.mode, mode);
    // Tab and query are compared only in Search rows; the error rows give no expected values for
    // them.
    if (mode == ProgramMode::Search) {
        QCOMPARE(options.searchTab, tab);
        QCOMPARE(options.searchQuery, query);
    }
}

void TestProgramOptions::everySwitchDocumented_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // Each row is named after its switch so that a failure shows which one; value is empty for a
    // switch that takes none.
    for (const SwitchDescription &item : ProgramSwitches())
        QTest::newRow(qPrintable(item.name.toString())) << item.name.toString() << item.value.toString();
}

// The parser, --help and the manual page come from one list: each switch is
// understood, and both texts name it with its value.
void TestProgramOptions::everySwitchDocumented()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    // Beside a number, which every other switch may go with.
    QStringList arguments {u"--number"_s, u"1"_s, u"--"_s + name};
    // A switch with a value gets a dummy 1. For example, name code with value КОД gives --number 1
    // --code 1.
    if (!value.isEmpty())
        arguments << u"1"_s;
    QCOMPARE(ParseProgramOptions(arguments).error, QString());

    const QString usage = UsageText();
    // Usage lines start with two blanks, then --name and, if there is one, a blank and the value
    // placeholder, for example "  --code КОД". The leading newline makes the match count only at
    // the start of a line.
    const QString usageLine = u"  --"_s + name + (value.isEmpty() ? QString() : u' ' + value);
    QVERIFY2(usage.contains(u'\n' + usageLine), qPrintable(usage));

    const QString page = ManPage(u"2.1.0"_s);
    // troff needs each hyphen written as \-, so the leading -- and any dash inside the name are
    // both escaped before the search. QString(name) is a copy because replace changes the string
    // in place.
    QString manLine = u".B \\-\\-"_s + QString(name).replace(u'-', u"\\-"_s);
    QVERIFY2(page.contains(u'\n' + manLine), qPrintable(page));
    // The placeholder is only required to appear in italics (\fI...\fR) somewhere on the page, not
    // on the same line as the name.
    if (!value.isEmpty())
        QVERIFY2(page.contains(u"\\fI"_s + value + u"\\fR"_s), qPrintable(page));
}

// Texts of switches start in one column; a longer text goes on under it.
void TestProgramOptions::usageLayout()
{
    // Splitting on newlines makes each check compare a whole line, so leading blanks and padding
    // must match exactly.
    const QStringList lines = UsageText().split(u'\n');
    QCOMPARE(lines.first(), u"Использование: ruvalo [QUILLMARK]"_s);
    // Switch texts start 18 characters in: two blanks, --code, a blank and КОД take 12, and six
    // blanks pad the rest.
    QVERIFY(lines.contains(
        u"  --code КОД      код города для местного номера из 5–7 цифр (например, 342); без него —"_s));
    // A continuation line starts with 18 blanks, so its text stands under the text of the line
    // above.
    QVERIFY(lines.contains(
        u"                  код выхода 0 — о номере что-то известно, 1 — ничего, 2 — это не номер"_s));
    QVERIFY(lines.contains(u"  --help          эта справка"_s));
    // This line is indented 15 blanks, not the 18 used for switch texts.
    QVERIFY(lines.contains(u"               ruvalo --help"_s));
}

// Desktop search and the phone's contacts.
void TestProgramOptions::desktopSwitches_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<ProgramMode>("mode");
    QTest::addColumn<QString>("exportFile");
    QTest::addColumn<QString>("openTarget");

    // Without a file argument, --export-vcard leaves exportFile empty.
    QTest::newRow("export to standard output")
        << QStringList {u"--export-vcard"_s} << ProgramMode::ExportVCard << QString() << QString();
    QTest::newRow("export to a file") << QStringList {u"--export-vcard"_s, u"/tmp/д.vcf"_s}
                                      << ProgramMode::ExportVCard << u"/tmp/д.vcf"_s << QString();
    QTest::newRow("search provider") << QStringList {u"--search-provider"_s} << ProgramMode::SearchProvider
                                     << QString() << QString();
    // --open keeps the Window mode and only records its target.
    QTest::newRow("open a number") << QStringList {u"--open"_s, u"number:+7 912 345-67-89"_s}
                                   << ProgramMode::Window << QString() << u"number:+7 912 345-67-89"_s;
    // Only the mode is checked for this row, so its error text can change without breaking the
    // test.
    QTest::newRow("open without a value")
        << QStringList {u"--open"_s} << ProgramMode::Error << QString() << QString();
}

void TestProgramOptions::desktopSwitches()
{
    QFETCH(QStringList, arguments);
    QFETCH(ProgramMode, mode);
    QFETCH(QString, exportFile);
    QFETCH(QString, openTarget);
    const ProgramOptions options = ParseProgramOptions(arguments);
    // The error text is not compared in this slot.
    QCOMPARE(options.mode, mode);
    QCOMPARE(options.exportFile, exportFile);
    QCOMPARE(options.openTarget, openTarget);
}

QTEST_APPLESS_MAIN(TestProgramOptions)
#include "tst_programoptions.moc"
