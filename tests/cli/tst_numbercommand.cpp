// ruvalo --number: the answer on standard output and the exit codes, from
// the command's function and from the built program.
#include "cli/numbercommand.h"
#include "testconfig.h"

#include <QFile>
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
    void ownTownCodeFromSettings();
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
           u"С городского телефона: 8 912 345-67-89\n"
           u"С мобильного: +7 912 345-67-89\n"
           u"Мобильный: МТС (ПАО \"Мобильные ТелеСистемы\"), Пермский край; диапазон 912 300-00-00 – 912 "
           u"399-99-99\n"
           u"Номер, перенесённый к другому оператору, остаётся в своём диапазоне: оператор мог смениться.\n"
           u"Знакомый: Петров Пётр (Работа), телефон 8-912-345-67-89\n"_s
        << QString();
    QTest::newRow("number after =")
        << QStringList {u"--number=+49 30 1234567"_s} << 0
        << u"+49 30 1234567\nС городского телефона: 8 10 49 30 1234567\nС мобильного: +49 30 1234567\n"
           u"Страна: Германия, код +49\nТип номера: городской\nМесто: Berlin\n"
           u"Знакомый: Шмидт (Друзья), телефон +49 30 1234567; 8 912 000-00-01\n"_s
        << QString();
    QTest::newRow("local number with a town code")
        << QStringList {u"--number"_s, u"12345"_s, u"--code"_s, u"3852"_s} << 0
        << u"+7 3852 21-23-45\nС городского телефона: 8 3852 21-23-45\nС мобильного: +7 3852 21-23-45\n"
           u"Город: Барнаул (Алтайский край); код 3852\n"_s
        << QString();
    QTest::newRow("nothing known") << QStringList {u"--number"_s, u"+7 999 123 45 67"_s} << 1
                                   << u"+7 999 123-45-67\nС городского телефона: 8 999 123-45-67\n"
                                      u"С мобильного: +7 999 123-45-67\n"
                                      u"Диапазона 999 123-45-67 нет в реестре нумерации: номер не выделен ни "
                                      u"одному оператору или реестр устарел.\n"_s
                                   << QString();
    QTest::newRow("too long for the country: nothing known")
        << QStringList {u"--number"_s, u"+1 212 555 0100 1234"_s} << 1
        << u"+1 21255501001234\nС городского телефона: 8 10 1 21255501001234\nС мобильного: +1 "
           u"21255501001234\n"
           u"Страна: Канада, код +1\nСтрана: США, код +1\nНомер слишком длинный для кода +1 (Канада, США).\n"_s
        << QString();
    QTest::newRow("+7 6xx: nothing known")
        << QStringList {u"--number"_s, u"+7 612 345 67 89"_s} << 1
        << u"+7 612 345-67-89\nС городского телефона: 8 612 345-67-89\nС мобильного: +7 612 345-67-89\n"
           u"Номера +7 612 нет ни в плане нумерации России, ни в плане Казахстана.\n"_s
        << QString();
    QTest::newRow("emergency number is known")
        << QStringList {u"--number"_s, u"112"_s} << 0
        << u"112\nНабирается как есть: 112\nКороткий номер: единый номер вызова экстренных оперативных служб "
           u"(бесплатно, с любого телефона, без SIM-карты и без денег на счёте).\n"_s
        << QString();
    const QString moscow
        = u"+7 495 123-45-67\nС городского телефона: 8 495 123-45-67\nС мобильного: +7 495 123-45-67\n"
          u"Код 495: Москва и Московская область, 4 населённых пункта\n"_s;
    const QString moscowTowns
        = u"Город: Зеленоград (Москва, Зеленоградский округ); код 495\nГород: Москва (Москва); код 495\n"
          u"Город: Люберцы (Московская область); код 495\nГород: Химки (Московская область); код 495\n"_s;
    QTest::newRow("many towns folded")
        << QStringList {u"--number"_s, u"(495) 123-45-67"_s} << 0 << moscow << QString();
    QTest::newRow("many towns with --all") << QStringList {u"--number"_s, u"(495) 123-45-67"_s, u"--all"_s}
                                           << 0 << moscow + moscowTowns << QString();
    QTest::newRow("--all without a number")
        << QStringList {u"--all"_s} << 2 << QString() << u"ruvalo: непонятный аргумент «--all»\n"_s;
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
        << QStringList {u"--number"_s, u"+7 912 345-67-89"_s} << 0
        << u"+7 912 345-67-89\nС городского телефона: 8 912 345-67-89\nС мобильного: +7 912 345-67-89\nМобильный: "_s;
    QTest::newRow("shipped countries") << QStringList {u"--number"_s, u"+1 876 555 1234"_s} << 0
                                       << u"+1 876-555-1234\nС городского телефона: 8 10 1 876-555-1234\n"
                                          u"С мобильного: +1 876-555-1234\nСтрана: Ямайка, код +1876\n"_s;
    QTest::newRow("shipped towns: Moscow folded")
        << QStringList {u"--number"_s, u"8 (495) 123-45-67"_s} << 0
        << u"+7 495 123-45-67\nС городского телефона: 8 495 123-45-67\nС мобильного: +7 495 123-45-67\n"
           u"Код 495: Москва и Московская область, 32 населённых пункта\n"_s;
    QTest::newRow("shipped countries: Abkhazia")
        << QStringList {u"--number"_s, u"+7 940 123 45 67"_s} << 0
        << u"+7 940 123-45-67\nС городского телефона: 8 940 123-45-67\nС мобильного: +7 940 123-45-67\n"
           u"Страна: Абхазия, код +7 940\n"_s;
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
    // No "Мой код города" of the user's own settings.
    env.insert(u"XDG_CONFIG_HOME"_s, home.path());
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

void TestNumberCommand::ownTownCodeFromSettings()
{
    // "Мой код города" of the window, saved in the settings file, completes
    // a local number on the command line too; --code still wins.
    QTemporaryDir home;
    QFile ini(home.filePath(u"kvRuvalo.ini"_s));
    QVERIFY2(ini.open(QIODevice::WriteOnly), qPrintable(ini.errorString()));
    ini.write("[WhoseNumber]\r\nMyTownCode=342\r\n");
    ini.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.path());
    const auto run = [&](const QStringList &arguments) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(RUVALO_STAGE_DIR "/ruvalo"), arguments);
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    const QString own = run({u"--number"_s, u"212-34-56"_s});
    QVERIFY2(own.startsWith(u"+7 342 212-34-56\nС городского телефона: 8 342 212-34-56\n"_s),
             qPrintable(own));
    QVERIFY2(own.contains(u"Местный номер дополнен кодом вашего города 342"_s), qPrintable(own));
    const QString asked = run({u"--number"_s, u"12-34-56"_s, u"--code"_s, u"3852"_s});
    QVERIFY2(asked.startsWith(u"+7 3852 12-34-56\n"_s), qPrintable(asked));
}

QTEST_GUILESS_MAIN(TestNumberCommand)
#include "tst_numbercommand.moc"
