// ruvalo --number: the answer on standard output and the exit codes, from
// the command's function and from the built program.
#include "cli/numbercommand.h"
#include "testconfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString FixtureDir = QStringLiteral(RUVALO_TEST_DATA_DIR "/numbers/");

// 14:00 in Пермь, 10:00 in Berlin, 16:00 in Барнаул.
const QDateTime Morning = QDateTime(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC);

RegistryLocations fixtureRegistry()
{
    RegistryLocations locations;
    locations.programDir = FixtureDir + u"registry"_s;
    return locations;
}

// What README.md's "Scriptable answers" promises of one line: every key,
// each of its type; an empty string when the line keeps it, else why not.
QString schemaProblem(const QJsonObject &object)
{
    const QStringList keys {u"input"_s,      u"e164"_s,  u"kind"_s,  u"country"_s, u"region"_s,
                            u"operator"_s,   u"range"_s, u"towns"_s, u"friends"_s, u"timezones"_s,
                            u"local_time"_s, u"dial"_s,  u"notes"_s, u"error"_s};
    QStringList got = object.keys();
    QStringList expected = keys;
    got.sort();
    expected.sort();
    if (got != expected)
        return u"keys "_s + got.join(u',');
    const auto stringOrNull = [](const QJsonValue &value) { return value.isString() || value.isNull(); };
    const auto strings = [](const QJsonValue &value, const QStringList &fields) {
        if (!value.isArray())
            return false;
        for (const QJsonValue &item : value.toArray()) {
            if (fields.isEmpty() ? !item.isString() : !item.isObject())
                return false;
            for (const QString &field : fields) {
                if (!item.toObject().value(field).isString())
                    return false;
            }
        }
        return true;
    };
    const QStringList kinds {u"mobile"_s, u"geographic"_s, u"freephone"_s, u"premium"_s,
                             u"short"_s,  u"foreign"_s,    u"unknown"_s,   u"invalid"_s};
    if (!object.value(u"input"_s).isString())
        return u"input"_s;
    if (!kinds.contains(object.value(u"kind"_s).toString()))
        return u"kind"_s;
    const QJsonValue e164 = object.value(u"e164"_s);
    if (!e164.isNull() && !(e164.isString() && e164.toString().startsWith(u'+')))
        return u"e164"_s;
    const QJsonValue country = object.value(u"country"_s);
    if (!country.isNull()
        && !(country.isObject() && stringOrNull(country[u"name"_s]) && country[u"code"_s].isString()))
        return u"country"_s;
    if (!stringOrNull(object.value(u"region"_s)) || !stringOrNull(object.value(u"operator"_s)))
        return u"region or operator"_s;
    const QJsonValue range = object.value(u"range"_s);
    if (!range.isNull() && !(range.isObject() && range[u"from"_s].isString() && range[u"to"_s].isString()))
        return u"range"_s;
    if (!strings(object.value(u"towns"_s), {u"name"_s, u"region"_s, u"code"_s}))
        return u"towns"_s;
    if (!strings(object.value(u"friends"_s), {u"name"_s, u"group"_s}))
        return u"friends"_s;
    if (!strings(object.value(u"timezones"_s), {}) || !strings(object.value(u"notes"_s), {}))
        return u"timezones or notes"_s;
    const QJsonValue localTime = object.value(u"local_time"_s);
    if (!localTime.isNull()
        && !(localTime.isString()
             && QDateTime::fromString(localTime.toString(), Qt::ISODate).timeSpec() == Qt::OffsetFromUTC))
        return u"local_time"_s;
    const QJsonValue dial = object.value(u"dial"_s);
    if (!dial.isObject() || !stringOrNull(dial[u"landline"_s]) || !stringOrNull(dial[u"mobile"_s]))
        return u"dial"_s;
    const QJsonValue error = object.value(u"error"_s);
    if (!stringOrNull(error) || error.isString() != (object.value(u"kind"_s).toString() == u"invalid"_s))
        return u"error"_s;
    return {};
}

} // namespace

class TestNumberCommand : public QObject
{
    Q_OBJECT

private slots:
    void command_data();
    void command();
    void program_data();
    void program();
    void jsonLines_data();
    void jsonLines();
    void jsonValues();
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
           u"Знакомый: Петров Пётр (Работа), телефон 8-912-345-67-89\n"
           u"Мобильный: Пермский край; диапазон 912 300-00-00 – 912 399-99-99 выделен оператору МТС (ПАО "
           u"\"Мобильные ТелеСистемы\")\n"
           u"Сейчас там 14:00 (UTC+5, Asia/Yekaterinburg)\n"
           u"Оператор — тот, кому реестр выделил диапазон. С 2013 года номер можно перенести к другому "
           u"оператору, а открытого списка перенесённых номеров нет: сейчас оператор может быть другим.\n"
           u"С городского телефона: 8 912 345-67-89\n"
           u"С мобильного: +7 912 345-67-89\n"_s
        << QString();
    QTest::newRow("number after =")
        << QStringList {u"--number=+49 30 1234567"_s} << 0
        << u"+49 301234567\nЗнакомый: Шмидт (Друзья), телефон +49 30 1234567; 8 912 000-00-01\n"
           u"Страна: Германия, код +49\nСейчас там 10:00 (UTC+1, Europe/Berlin)\n"
           u"С городского телефона: 8 10 49 301234567\nС мобильного: +49 301234567\n"_s
        << QString();
    QTest::newRow("local number with a town code")
        << QStringList {u"--number"_s, u"12345"_s, u"--code"_s, u"3852"_s} << 0
        << u"+7 3852 21-23-45\nГород: Барнаул (Алтайский край); код 3852\n"
           u"Сейчас там 16:00 (UTC+7, Asia/Barnaul)\n"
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
    QTest::newRow("several numbers in one text")
        << QStringList {u"--number"_s, u"Звонили: +7 999 123 45 67, потом 8 800 555-35-35"_s} << 1
        << u"+7 999 123-45-67\nС городского телефона: 8 999 123-45-67\nС мобильного: +7 999 123-45-67\n"
           u"\n+7 800 555-35-35\nЗвонок на номера 8 800 бесплатный для звонящего.\n"
           u"С городского телефона: 8 800 555-35-35\nС мобильного: +7 800 555-35-35\n"_s
        << QString();
    QTest::newRow("json without a number")
        << QStringList {u"--json"_s} << 2 << QString() << u"ruvalo: непонятный аргумент «--json»\n"_s;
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
    const CommandOutput output
        = RunConsoleCommand(arguments, FixtureDir, fixtureRegistry(), {}, [] { return Morning; });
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

void TestNumberCommand::jsonLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<int>("exitCode");
    // Ten numbers of every kind the fixture knows, one a line, and the noise
    // of a real list: blank lines, blanks around, garbage.
    const QStringList ten {u"+7 912 345-67-89"_s,  u"8 (342) 212-34-56"_s,
                           u"+49 30 1234567"_s,    u"+1 876 555 1234"_s,
                           u"+1 (212) 555-1234"_s, u"8 800 555 35 35"_s,
                           u"+7 727 123 45 67"_s,  u"212-34-56"_s,
                           u"+7 999 123-45-67"_s,  u"Пермь"_s};
    QTest::newRow("standard input") << QStringList {u"--number"_s, u"-"_s, u"--json"_s}
                                    << (u"\n  "_s + ten.join(u"\r\n"_s) + u"\n\n"_s).toUtf8() << ten << 2;
    QTest::newRow("one number") << QStringList {u"--number"_s, u"8 912 345 67 89"_s, u"--json"_s}
                                << QByteArray() << QStringList {u"8 912 345 67 89"_s} << 0;
    QTest::newRow("several in one text")
        << QStringList {u"--json"_s, u"--number"_s, u"+7 912 345-67-89; +49 30 1234567"_s} << QByteArray()
        << QStringList {u"+7 912 345-67-89"_s, u"+49 30 1234567"_s} << 0;
    QTest::newRow("no number") << QStringList {u"--number"_s, u"abc"_s, u"--json"_s} << QByteArray()
                               << QStringList {u"abc"_s} << 2;
}

// Every line parses as one JSON object that keeps the documented schema, in
// the order of the input.
void TestNumberCommand::jsonLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, inputs);
    QFETCH(int, exitCode);
    const CommandOutput output
        = RunConsoleCommand(arguments, FixtureDir, fixtureRegistry(), input, [] { return Morning; });
    QVERIFY2(output.out.endsWith(u'\n'), qPrintable(output.out));
    const QStringList lines = output.out.chopped(1).split(u'\n');
    QCOMPARE(lines.size(), inputs.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(lines[i].toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), qPrintable(lines[i]));
        const QString problem = schemaProblem(document.object());
        QVERIFY2(problem.isEmpty(), qPrintable(problem + u": "_s + lines[i]));
        QCOMPARE(document.object().value(u"input"_s).toString(), inputs[i]);
    }
    QCOMPARE(output.exitCode, exitCode);
}

// The values of the lines, for each kind of place.
void TestNumberCommand::jsonValues()
{
    const QByteArray input = "+7 912 345-67-89\n8 342 212 34 56\n+1 212 555 1234\nabc\n";
    const CommandOutput output = RunConsoleCommand({u"--number"_s, u"-"_s, u"--json"_s}, FixtureDir,
                                                   fixtureRegistry(), input, [] { return Morning; });
    QList<QJsonObject> objects;
    for (const QString &line : output.out.split(u'\n', Qt::SkipEmptyParts))
        objects.append(QJsonDocument::fromJson(line.toUtf8()).object());
    QCOMPARE(objects.size(), 4);

    const QJsonObject mobile = objects[0];
    QCOMPARE(mobile[u"e164"_s].toString(), u"+79123456789"_s);
    QCOMPARE(mobile[u"kind"_s].toString(), u"mobile"_s);
    QCOMPARE(mobile[u"country"_s][u"code"_s].toString(), u"7"_s);
    QCOMPARE(mobile[u"region"_s].toString(), u"Пермский край"_s);
    QVERIFY(mobile[u"operator"_s].toString().startsWith(u"МТС"_s));
    QCOMPARE(mobile[u"range"_s][u"from"_s].toString(), u"79123000000"_s);
    QCOMPARE(mobile[u"range"_s][u"to"_s].toString(), u"79123999999"_s);
    QCOMPARE(mobile[u"friends"_s].toArray().size(), 1);
    QCOMPARE(mobile[u"friends"_s][0][u"group"_s].toString(), u"Работа"_s);
    QCOMPARE(mobile[u"timezones"_s].toArray(), QJsonArray {u"Asia/Yekaterinburg"_s});
    QCOMPARE(mobile[u"local_time"_s].toString(), u"2026-12-17T14:00:00+05:00"_s);
    QCOMPARE(mobile[u"dial"_s][u"landline"_s].toString(), u"8 912 345-67-89"_s);
    QCOMPARE(mobile[u"dial"_s][u"mobile"_s].toString(), u"+7 912 345-67-89"_s);
    QVERIFY(mobile[u"error"_s].isNull());

    const QJsonObject town = objects[1];
    QCOMPARE(town[u"kind"_s].toString(), u"geographic"_s);
    QCOMPARE(town[u"towns"_s][0][u"name"_s].toString(), u"Пермь"_s);
    QCOMPARE(town[u"towns"_s][0][u"code"_s].toString(), u"342"_s);

    const QJsonObject newYork = objects[2];
    QCOMPARE(newYork[u"kind"_s].toString(), u"foreign"_s);
    QCOMPARE(newYork[u"timezones"_s].toArray(), QJsonArray {u"America/New_York"_s});
    QCOMPARE(newYork[u"local_time"_s].toString(), u"2026-12-17T04:00:00-05:00"_s);
    QVERIFY(newYork[u"range"_s].isNull());

    const QJsonObject garbage = objects[3];
    QCOMPARE(garbage[u"kind"_s].toString(), u"invalid"_s);
    QVERIFY(garbage[u"e164"_s].isNull());
    QVERIFY(garbage[u"local_time"_s].isNull());
    QCOMPARE(garbage[u"error"_s].toString(), u"лишний знак «a»"_s);
}

QTEST_GUILESS_MAIN(TestNumberCommand)
#include "tst_numbercommand.moc"
