// ruvalo --number: the answer on standard output and the exit codes, from
// the command's function and from the built program.
#include "cli/numbercommand.h"
#include "testconfig.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString FixtureDir = QStringLiteral(RUVALO_TEST_DATA_DIR "/numbers/");

} // namespace

class TestNumberCommand : public QObject
{
    Q_OBJECT

private slots:
    void command_data();
    void command();
    void program_data();
    void program();
    void withoutDisplay_data();
    void withoutDisplay();
};

void TestNumberCommand::command_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errStart");

    QTest::newRow("known mobile")
        << QStringList {u"--number"_s, u"+7 912 345-67-89"_s} << 0
        << u"+7 912 345-67-89\n"
           u"Мобильный: МТС (ПАО \"Мобильные ТелеСистемы\"), Пермский край; диапазон 912 300-00-00 – 912 "
           u"399-99-99\n"
           u"Номер, перенесённый к другому оператору, остаётся в своём диапазоне: оператор мог смениться.\n"
           u"Знакомый: Петров Пётр (Работа), телефон 8-912-345-67-89\n"
           u"С городского телефона: 8 912 345-67-89\n"
           u"С мобильного: +7 912 345-67-89\n"_s
        << QString();
    QTest::newRow("number after =")
        << QStringList {u"--number=+49 30 1234567"_s} << 0
        << u"+49 301234567\nСтрана: Германия, код +49\n"
           u"Знакомый: Шмидт (Друзья), телефон +49 30 1234567; 8 912 000-00-01\n"
           u"С городского телефона: 8 10 49 301234567\nС мобильного: +49 301234567\n"_s
        << QString();
    QTest::newRow("local number with a town code")
        << QStringList {u"--number"_s, u"12345"_s, u"--code"_s, u"3852"_s} << 0
        << u"+7 3852 21-23-45\nГород: Барнаул (Алтайский край); код 3852\n"
           u"С городского телефона: 8 3852 21-23-45\nС мобильного: +7 3852 21-23-45\n"_s
        << QString();
    QTest::newRow("nothing known") << QStringList {u"--number"_s, u"+7 999 123 45 67"_s} << 1
                                   << u"+7 999 123-45-67\nС городского телефона: 8 999 123-45-67\n"
                                      u"С мобильного: +7 999 123-45-67\n"_s
                                   << QString();
    QTest::newRow("no number") << QStringList {u"--number"_s, u"Пермь"_s} << 2
                               << u"Не номер телефона: лишний знак «П».\n"_s << QString();
    QTest::newRow("too few digits") << QStringList {u"--number"_s, u"12"_s} << 2
                                    << u"Не номер телефона: слишком мало цифр.\n"_s << QString();
    QTest::newRow("value missing") << QStringList {u"--number"_s} << 2 << QString()
                                   << u"ruvalo: после --number нужно значение\n"_s;
    QTest::newRow("unknown argument") << QStringList {u"--number"_s, u"1"_s, u"--colour"_s} << 2 << QString()
                                      << u"ruvalo: непонятный аргумент «--colour»\n"_s;
    QTest::newRow("code without number") << QStringList {u"--code"_s, u"342"_s} << 2 << QString()
                                         << u"ruvalo: непонятный аргумент «--code»\n"_s;
}

void TestNumberCommand::command()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, errStart);
    RegistryLocations locations;
    locations.programDir = FixtureDir + u"registry"_s;
    const CommandOutput output = RunConsoleCommand(arguments, FixtureDir, locations);
    QCOMPARE(output.out, out);
    QVERIFY2(output.err.startsWith(errStart), qPrintable(output.err));
    if (errStart.isEmpty())
        QCOMPARE(output.err, QString());
    QCOMPARE(output.exitCode, exitCode);
}

void TestNumberCommand::program_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outStart");
    QTest::newRow("shipped registry")
        << QStringList {u"--number"_s, u"+7 912 345-67-89"_s} << 0 << u"+7 912 345-67-89\nМобильный: "_s;
    QTest::newRow("shipped countries") << QStringList {u"--number"_s, u"+1 876 555 1234"_s} << 0
                                       << u"+1876 5551234\nСтрана: Ямайка, код +1876\n"_s;
    QTest::newRow("no number") << QStringList {u"--number"_s, u"abc"_s} << 2
                               << u"Не номер телефона: лишний знак «a».\n"_s;
    QTest::newRow("help") << QStringList {u"--help"_s} << 0 << u"Использование: ruvalo"_s;
}

void TestNumberCommand::program()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, outStart);
    // No display at all: the command must need none, and an empty data
    // folder means the shipped registry is the one in use.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.insert(u"XDG_DATA_HOME"_s, home.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(RUVALO_STAGE_DIR "/ruvalo"), arguments);
    QVERIFY2(process.waitForFinished(60000), qPrintable(process.errorString()));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(out.startsWith(outStart), qPrintable(out + QString::fromUtf8(process.readAllStandardError())));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    if (exitCode == 0 && arguments.first() == u"--number") {
        QVERIFY(out.contains(u"С мобильного: "_s));
    }
}

void TestNumberCommand::withoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM, empty: unset
    QTest::addColumn<QString>("errStart");
    const QString noDisplay = u"ruvalo: нет дисплея (не заданы DISPLAY и WAYLAND_DISPLAY)"_s;
    const QString unknown = u"ruvalo: непонятный аргумент «--colour»\nИспользование: ruvalo"_s;
    QTest::newRow("window") << QStringList() << QString() << noDisplay;
    QTest::newRow("window, quiet start") << QStringList {u"QUILLMARK"_s} << QString() << noDisplay;
    QTest::newRow("unknown switch") << QStringList {u"--colour"_s} << QString() << unknown;
    QTest::newRow("unknown switch with a platform")
        << QStringList {u"--colour"_s} << u"offscreen"_s << unknown;
}

// The window needs a display; without one the program says so in Russian,
// names the switches that need none and ends with the argument error's code
// instead of Qt's abort.
void TestNumberCommand::withoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(QString, errStart);
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    if (!platform.isEmpty())
        env.insert(u"QT_QPA_PLATFORM"_s, platform);
    env.insert(u"XDG_CONFIG_HOME"_s, home.path());
    env.insert(u"XDG_DATA_HOME"_s, home.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(RUVALO_STAGE_DIR "/ruvalo"), arguments);
    QVERIFY2(process.waitForFinished(60000), qPrintable(process.errorString()));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.startsWith(errStart), qPrintable(err));
    if (errStart.contains(u"дисплея"_s))
        QVERIFY2(err.contains(u"--number"_s) && err.contains(u"--search"_s), qPrintable(err));
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QString());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
}

QTEST_GUILESS_MAIN(TestNumberCommand)
#include "tst_numbercommand.moc"
