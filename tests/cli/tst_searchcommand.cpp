// ruvalo --search TAB QUERY: the tab's search as indented text, its exit
// codes, and the built program answering without a display.
#include "cli/numbercommand.h"
#include "support/program.h"
#include "testconfig.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Writes the text as UTF-8, replacing any earlier file. A failed open is recorded by QVERIFY2 but
// only returns from this helper, so initTestCase still goes on to write the remaining files.
void writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    file.write(text.toUtf8());
}

} // namespace

class TestSearchCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void command_data();
    void command();
    void program_data();
    void program();

private:
    // Holds the four directory files. Its path, with a slash appended, is given to every
    // in-process run as the program folder. The folder is removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

// The files use the '#'-separated rows the directories are read from. Each row is picked to
// exercise one case of command_data: a lowercase town name, a hyphenated name, one operator in two
// regions, a country by another name, and a friend's number.
void TestSearchCommand::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The trailing slash lets file names be appended directly here and in command().
    const QString dir = m_dir.path() + u'/';
    writeFile(dir + u"town.txt"_s,
              u"Пермский край#Пермь#Пермь#342\nПермский край#Кунгур#Кунгур#34271\n"
              u"Санкт-Петербург#Санкт-Петербург#Санкт-Петербург#812\n"_s);
    writeFile(dir + u"mobile.txt"_s,
              u"Пермский край#МТС#912\nПермский край#Т2 (Tele2)#950\nСвердловская область#МТС#912\n"_s);
    writeFile(dir + u"country.txt"_s, u"Великобритания#44\nГермания#49\nСоединённые Штаты Америки#1\n"_s);
    writeFile(dir + u"friends.txt"_s, u"Друзья#Сидоров Пётр#8 (912) 555-44-33\n"_s);
}

// Each row gives the arguments after the program name, the exit code, the whole standard output
// and the start of standard error. In these rows 0 means something was shown, 1 means nothing
// matched (said on standard output), and 2 means an argument error whose message starts with
// "ruvalo:".
void TestSearchCommand::command_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // Lowercase "кунгур" finds "Кунгур" without the "Точных совпадений нет" header, so a
    // difference of case still counts as an exact match. The output is the region, then the
    // two-space-indented district, then the four-space-indented town with its code in brackets.
    QTest::newRow("town, found by the search")
        << QStringList {u"--search"_s, u"town"_s, u"кунгур"_s} << 0
        << u"Пермский край\n  Кунгур\n    Кунгур [34271]\n"_s << QString();
    // The query is given as two arguments, and the result is the hyphenated name reached only by
    // the wider pass.
    QTest::newRow("town, found by the wider pass")
        << QStringList {u"--search"_s, u"town"_s, u"Санкт"_s, u"Петербург"_s} << 0
        << u"Точных совпадений нет. Похожие:\n"
           u"Санкт-Петербург\n  Санкт-Петербург\n    Санкт-Петербург [812]\n"_s
        << QString();
    // Mobile results show the region, then the operator with its code in parentheses. МТС appears
    // under both regions that list it.
    QTest::newRow("mobile, an operator")
        << QStringList {u"--search"_s, u"mobile"_s, u"МТС"_s} << 0
        << u"Точных совпадений нет. Похожие:\n"
           u"Пермский край\n  МТС (912)\nСвердловская область\n  МТС (912)\n"_s
        << QString();
    // A town's name finds the mobile rows of its region: both operators of Пермский край, but
    // nothing of Свердловская область.
    QTest::newRow("mobile, a town")
        << QStringList {u"--search"_s, u"mobile"_s, u"Пермь"_s} << 0
        << u"Точных совпадений нет. Похожие:\nПермский край\n  МТС (912)\n  Т2 (Tele2) (950)\n"_s
        << QString();
    // The "--search=country" form is accepted. Country rows are padded to the longest shown name
    // plus two spaces: Великобритания has 14 letters, so Германия (8) gets 8 spaces before 49.
    QTest::newRow("country, two columns") << QStringList {u"--search=country"_s, u"ан"_s} << 0
                                          << u"Великобритания  44\nГермания        49\n"_s << QString();
    // "США" is no part of any name, so it is found only by the wider pass.
    QTest::newRow("country, another name")
        << QStringList {u"--search"_s, u"country"_s, u"США"_s} << 0
        << u"Точных совпадений нет. Похожие:\nСоединённые Штаты Америки  1\n"_s << QString();
    // A number written with +7 and spaces matches the friend's "8 (912) …" entry only in the wider
    // pass.
    QTest::newRow("friends, a number written otherwise")
        << QStringList {u"--search"_s, u"friends"_s, u"+7 912 555-44-33"_s} << 0
        << u"Точных совпадений нет. Похожие:\nДрузья\n  Сидоров Пётр (8 (912) 555-44-33)\n"_s << QString();
    QTest::newRow("nothing found") << QStringList {u"--search"_s, u"mobile"_s, u"Ромашка"_s} << 1
                                   << u"Ничего не найдено\n"_s << QString();
    // "--" ends the options, so "-7" is taken as the query: it yields exit 1, not an argument
    // error.
    QTest::newRow("a query starting with a hyphen")
        << QStringList {u"--search"_s, u"country"_s, u"--"_s, u"-7"_s} << 1 << u"Ничего не найдено\n"_s
        << QString();
    // A blank query lists every row. The padding now follows Соединённые Штаты Америки (25
    // letters): Великобритания (14) is followed by 13 spaces, making 27.
    QTest::newRow("a blank query shows the whole directory")
        << QStringList {u"--search"_s, u"country"_s, u"  "_s} << 0
        << u"Великобритания             44\nГермания                   49\nСоединённые Штаты Америки  1\n"_s
        << QString();
    // An unknown tab gives no standard output and an error listing the four valid tabs.
    QTest::newRow("unknown tab")
        << QStringList {u"--search"_s, u"cities"_s, u"Пермь"_s} << 2 << QString()
        << u"ruvalo: неизвестная вкладка «cities»: нужна town, mobile, country или friends\n"_s;
    QTest::newRow("no query") << QStringList {u"--search"_s, u"town"_s} << 2 << QString()
                              << u"ruvalo: после --search town нужен запрос\n"_s;
    QTest::newRow("no tab") << QStringList {u"--search"_s} << 2 << QString()
                            << u"ruvalo: после --search нужно значение\n"_s;
}

// Runs the command in-process with the test folder as program folder and default registry
// locations.
void TestSearchCommand::command()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const CommandOutput output = RunConsoleCommand(arguments, m_dir.path() + u'/', RegistryLocations());
    QCOMPARE(output.out, out);
    // Argument errors are followed by the usage text.
    QVERIFY2(output.err.startsWith(err), qPrintable(output.err));
    // When no error is expected, standard error must be entirely empty.
    if (err.isEmpty())
        QCOMPARE(output.err, QString());
    QCOMPARE(output.exitCode, exitCode);
}

// Runs against the shipped directories in the stage folder, so only the start of the output is
// fixed.
void TestSearchCommand::program_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outStart");
    QTest::newRow("МТС on the shipped files")
        << QStringList {u"--search"_s, u"mobile"_s, u"МТС"_s} << 0
        << u"Точных совпадений нет. Похожие:\nАлтайский край\n  МТС ("_s;
    QTest::newRow("nothing") << QStringList {u"--search"_s, u"country"_s, u"Атлантида"_s} << 1
                             << u"Ничего не найдено\n"_s;
}

// Starts the built executable itself. An unfinished run fails with its error text. Both streams
// are printed if the output does not start as expected.
void TestSearchCommand::program()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, outStart);
    // No display at all: the command must need none.
    const testsupport::ProgramRun run = testsupport::runProgram(
        QStringLiteral(RUVALO_STAGE_DIR "/ruvalo"), arguments, testsupport::environmentWithoutDisplay());
    QVERIFY2(run.finished, qPrintable(run.err));
    QVERIFY2(run.out.startsWith(outStart), qPrintable(run.out + run.err));
    // A normal exit is checked first, so a crash is not mistaken for a wrong exit code.
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, exitCode);
}

// The test runs with QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSearchCommand)
#include "tst_searchcommand.moc"
