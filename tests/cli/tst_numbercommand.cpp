// ruvalo --number: the answer on standard output and the exit codes, from
// the command's function and from the built program.
#include "cli/numbercommand.h"
#include "support/program.h"
#include "testconfig.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Ends with '/', the same form the tests give for a temporary folder (dir.path() + '/').
const QString FixtureDir = QStringLiteral(RUVALO_TEST_DATA_DIR "/numbers/");

// The four directory files in UTF-8, any of them replaced by the caller.
struct Folder
{
    // One '#'-separated record per file. The default friend's number differs from the 912
    // 345-67-89 numbers that hostileFields and unreadableSources look up, so that friend stays out
    // of those answers.
    QString town = u"Пермский край#Пермь#Пермь#342\n"_s;
    QString mobile = u"Москва#Билайн#903\n"_s;
    QString country = u"Россия#7\nГермания#49\n"_s;
    QString friends = u"Работа#Петров#8 912 000-00-01\n"_s;
};

// Stops at the first file that cannot be opened or is written short and returns false; files
// written before it stay on disk.
bool writeFolder(const QString &dir, const Folder &folder)
{
    const std::pair<QString, QString> files[] = {
        {u"town.txt"_s, folder.town},
        {u"mobile.txt"_s, folder.mobile},
        {u"country.txt"_s, folder.country},
        {u"friends.txt"_s, folder.friends},
    };
    for (const auto &[name, text] : files) {
        QFile file(dir + u'/' + name);
        // A write that returns fewer bytes than the UTF-8 text holds counts as a failure.
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) != text.toUtf8().size())
            return false;
    }
    return true;
}

// What WriteCommandOutput puts on the two streams, through real files.
struct Written
{
    int exitCode;
    QString out;
    QString err;
};

// WriteCommandOutput writes into two temporary C streams, which are then rewound and read back
// through QFile. The test thus sees the bytes exactly as they would reach a terminal, not the
// CommandOutput strings.
Written writeThroughFiles(const CommandOutput &output)
{
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    // The exit code is WriteCommandOutput's own; out and err are filled from the streams below.
    Written written {WriteCommandOutput(output, out, err), {}, {}};
    for (auto [stream, text] : {std::pair {out, &written.out}, std::pair {err, &written.err}}) {
        QFile file;
        // The writes leave each stream at its end; without the rewind, readAll would return
        // nothing.
        std::rewind(stream);
        if (file.open(stream, QIODevice::ReadOnly))
            *text = QString::fromUtf8(file.readAll());
        // A QFile opened on a FILE* does not close the handle by default, so fclose is still
        // needed after it.
        file.close();
        std::fclose(stream);
    }
    return written;
}

// Standard output only; standard error and the exit code are dropped.
QString terminalTextOf(const CommandOutput &output)
{
    return writeThroughFiles(output).out;
}

// Characters that must never reach a terminal from a file.
QString firstUnsafe(const QString &text)
{
    // Returns the first offending code point as "U+" with four or more lowercase hex digits, e.g.
    // ESC 0x1B gives "U+001b", or an empty string when there is none.
    for (const char32_t c : text.toUcs4()) {
        // Newline is the only C0 control allowed, so tab and carriage return count as unsafe too.
        // DEL 0x7F is checked together with the C1 range 0x80–0x9F.
        const bool control = (c < 0x20 && c != u'\n') || (c >= 0x7F && c <= 0x9F);
        const bool direction = c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
            || (c >= 0x2066 && c <= 0x2069);
        // The mask catches the last two code points of every plane: U+FFFE and U+FFFF, and also
        // e.g. U+1FFFE.
        const bool noncharacter = (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
        if (control || direction || noncharacter || c == 0xFEFF)
            return u"U+%1"_s.arg(uint(c), 4, 16, QChar(u'0'));
    }
    return {};
}

// Long answers differ somewhere QCOMPARE cuts off: both are printed whole.
#define COMPARE_TEXT(actual, expected)                                                                       \
    QVERIFY2((actual) == (expected),                                                                         \
             qPrintable(u"\nactual:\n"_s + (actual) + u"\nexpected:\n"_s + (expected)))

// 14:00 in Пермь, 10:00 in Berlin, 16:00 in Барнаул.
const QDateTime Morning = QDateTime(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC);

// Only programDir is set, to the fixture's registry folder.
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
    // Exactly these fourteen keys, no more and no fewer.
    const QStringList keys {u"input"_s,      u"e164"_s,  u"kind"_s,  u"country"_s, u"region"_s,
                            u"operator"_s,   u"range"_s, u"towns"_s, u"friends"_s, u"timezones"_s,
                            u"local_time"_s, u"dial"_s,  u"notes"_s, u"error"_s};
    // Both lists are sorted, because QJsonObject::keys comes in its own order. The report lists
    // the keys that were found.
    QStringList got = object.keys();
    QStringList expected = keys;
    got.sort();
    expected.sort();
    if (got != expected)
        return u"keys "_s + got.join(u',');
    const auto stringOrNull = [](const QJsonValue &value) { return value.isString() || value.isNull(); };
    // With no fields, every item must be a string; otherwise every item must be an object whose
    // listed fields are all strings. An empty array passes.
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
    // Null, or a string that starts with '+', e.g. "+79123456789".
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
    // Must carry an explicit offset, e.g. "…T14:00:00+05:00". A string with no offset parses as
    // local time and fails.
    if (!localTime.isNull()
        && !(localTime.isString()
             && QDateTime::fromString(localTime.toString(), Qt::ISODate).timeSpec() == Qt::OffsetFromUTC))
        return u"local_time"_s;
    const QJsonValue dial = object.value(u"dial"_s);
    // dial is always an object, even when both of its fields are null.
    if (!dial.isObject() || !stringOrNull(dial[u"landline"_s]) || !stringOrNull(dial[u"mobile"_s]))
        return u"dial"_s;
    const QJsonValue error = object.value(u"error"_s);
    // error is a string exactly when kind is "invalid", and null otherwise.
    if (!stringOrNull(error) || error.isString() != (object.value(u"kind"_s).toString() == u"invalid"_s))
        return u"error"_s;
    return {};
}

} // namespace

// Lets Folder be a column type in hostileFields_data.
Q_DECLARE_METATYPE(Folder)

class TestNumberCommand : public QObject
{
    Q_OBJECT

private slots:
    void command_data();
    void command();
    void program_data();
    void program();
    void hostileFields_data();
    void hostileFields();
    void unreadableSources_data();
    void unreadableSources();
    void answerNotWritten_data();
    void answerNotWritten();
    void ownTownCodeFromSettings();
    void withoutDisplay_data();
    void withoutDisplay();
    void jsonLines_data();
    void jsonLines();
    void jsonValues();
    void batchAsSingleCalls_data();
    void batchAsSingleCalls();
    void batchStreams();
};

// Runs in-process against FixtureDir at the fixed Morning clock. From the rows: exit 0 when
// something is known about the number, 1 when nothing is, 2 for a bad argument or text that is no
// number. errStart is a prefix of standard error.
void TestNumberCommand::command_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errStart");

    // The acquaintance and the operator come from the fixture folder's files, not from the Folder
    // defaults.
    QTest::newRow("known mobile")
        << QStringList {u"--number"_s, u"+7 912 345-67-89"_s} << 0
        << u"+7 912 345-67-89\n"
           u"С городского телефона: 8 912 345-67-89\n"
           u"С мобильного: +7 912 345-67-89\n"
           u"Знакомый: Петров Пётр (Работа), телефон 8-912-345-67-89\n"
           u"Мобильный: Пермский край; диапазон 912 300-00-00 – 912 399-99-99 выделен оператору МТС (ПАО "
           u"\"Мобильные ТелеСистемы\")\n"
           u"Сейчас там 14:00 (UTC+5, Asia/Yekaterinburg)\n"
           u"Оператор — тот, кому реестр выделил диапазон. С 2013 года номер можно перенести к другому "
           u"оператору, а открытого списка перенесённых номеров нет: сейчас оператор может быть другим.\n"_s
        << QString();
    // The value may also follow "--number=" in the same argument.
    QTest::newRow("number after =")
        << QStringList {u"--number=+49 30 1234567"_s} << 0
        << u"+49 30 1234567\nС городского телефона: 8 10 49 30 1234567\nС мобильного: +49 30 1234567\n"
           u"Знакомый: Шмидт (Друзья), телефон +49 30 1234567; 8 912 000-00-01\n"
           u"Страна: Германия, код +49\nТип номера: городской\nМесто: Berlin\n"
           u"Сейчас там 10:00 (UTC+1, Europe/Berlin)\n"_s
        << QString();
    // --code gives the town code that completes a local number; the expected text shows the
    // completed number.
    QTest::newRow("local number with a town code")
        << QStringList {u"--number"_s, u"12345"_s, u"--code"_s, u"3852"_s} << 0
        << u"+7 3852 21-23-45\nС городского телефона: 8 3852 21-23-45\nС мобильного: +7 3852 21-23-45\n"
           u"Город: Барнаул (Алтайский край); код 3852\nСейчас там 16:00 (UTC+7, Asia/Barnaul)\n"_s
        << QString();
    // Exit 1: the range is missing from the fixture registry, so nothing is known.
    QTest::newRow("nothing known") << QStringList {u"--number"_s, u"+7 999 123 45 67"_s} << 1
                                   << u"+7 999 123-45-67\nС городского телефона: 8 999 123-45-67\n"
                                      u"С мобильного: +7 999 123-45-67\n"
                                      u"Диапазона 999 123-45-67 нет в реестре нумерации: номер не выделен ни "
                                      u"одному оператору или реестр устарел.\n"_s
                                   << QString();
    // Both countries that share +1 are listed before the length problem is named.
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
    // A short number is dialed as is, with no landline/mobile lines, and counts as known.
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
    const QString moscowTime = u"Сейчас там 12:00 (UTC+3, Europe/Moscow)\n"_s;
    // The same number folds its four fixture towns into a count without --all and lists them with
    // it. 12:00 is Morning's 09:00 UTC at UTC+3.
    QTest::newRow("many towns folded")
        << QStringList {u"--number"_s, u"(495) 123-45-67"_s} << 0 << moscow + moscowTime << QString();
    QTest::newRow("many towns with --all") << QStringList {u"--number"_s, u"(495) 123-45-67"_s, u"--all"_s}
                                           << 0 << moscow + moscowTowns + moscowTime << QString();
    // --all, --json and --code are accepted only together with --number; alone, each is an unknown
    // argument with exit 2.
    QTest::newRow("--all without a number")
        << QStringList {u"--all"_s} << 2 << QString() << u"ruvalo: непонятный аргумент «--all»\n"_s;
    // Text that is no number is answered on standard output, with standard error left empty.
    QTest::newRow("no number") << QStringList {u"--number"_s, u"Пермь"_s} << 2
                               << u"Не номер телефона: лишний знак «П».\n"_s << QString();
    QTest::newRow("too few digits") << QStringList {u"--number"_s, u"12"_s} << 2
                                    << u"Не номер телефона: слишком мало цифр.\n"_s << QString();
    // Answers are separated by a blank line. The exit code is 1: one answer is known (0), the
    // other is not (1), and the worse of the two wins.
    QTest::newRow("several numbers in one text")
        << QStringList {u"--number"_s, u"Звонили: +7 999 123 45 67, потом 8 800 555-35-35"_s} << 1
        << u"+7 999 123-45-67\nС городского телефона: 8 999 123-45-67\nС мобильного: +7 999 123-45-67\n"
           u"Диапазона 999 123-45-67 нет в реестре нумерации: номер не выделен ни одному оператору или "
           u"реестр "
           u"устарел.\n"
           u"\n+7 800 555-35-35\nС городского телефона: 8 800 555-35-35\nС мобильного: +7 800 555-35-35\n"
           u"Бесплатный номер 8 800: звонок бесплатный со всех телефонов.\n"
           u"Код 800 общероссийский: у таких номеров нет региона.\n"_s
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
    // Empty standard input, and a clock fixed at Morning so the "Сейчас там" lines stay the same
    // on every run.
    const CommandOutput output
        = RunConsoleCommand(arguments, FixtureDir, fixtureRegistry(), {}, [] { return Morning; });
    COMPARE_TEXT(output.out, out);
    QVERIFY2(output.err.startsWith(errStart), qPrintable(output.err));
    // An empty errStart means standard error must be empty, not merely start with nothing.
    if (errStart.isEmpty())
        QCOMPARE(output.err, QString());
    QCOMPARE(output.exitCode, exitCode);
}

// The built program, run against the shipped data. Only a prefix of standard output is compared,
// since the rest depends on the shipped files.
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
    // The shipped towns fold 32 places where the fixture folds 4.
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
    QProcessEnvironment env = testsupport::environmentWithoutDisplay();
    env.insert(u"XDG_DATA_HOME"_s, home.path());
    // No "Мой код города" of the user's own settings.
    env.insert(u"XDG_CONFIG_HOME"_s, home.path());
    // The output streams and the exit status of the staged executable.
    const testsupport::ProgramRun run
        = testsupport::runProgram(QStringLiteral(RUVALO_STAGE_DIR "/ruvalo"), arguments, env);
    QVERIFY2(run.finished, qPrintable(run.err));
    QVERIFY2(run.out.startsWith(outStart), qPrintable(run.out + run.err));
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, exitCode);
    // Every successful --number answer names how to dial from a mobile phone; the --help row is
    // skipped.
    if (exitCode == 0 && arguments.first() == u"--number") {
        QVERIFY(run.out.contains(u"С мобильного: "_s));
    }
}

void TestNumberCommand::hostileFields_data()
{
    QTest::addColumn<Folder>("folder");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed");

    // How to dial comes first, then the acquaintance; the folder has no mobile
    // codes and no registry.
    const QString mobileDial = u"+7 912 345-67-89\nС городского телефона: 8 912 345-67-89\n"
                               u"С мобильного: +7 912 345-67-89\n"_s;
    const QString noMobileCode
        = u"Кода 912 нет в справочнике мобильных операторов, реестра для него нет.\n"_s;
    const QString mobileHead = mobileDial + noMobileCode;
    // U+202E is dropped, and the name prints as "Иван Петров".
    Folder overrideName;
    overrideName.friends = u"Работа#Иван\u202E Петров#8 912 345-67-89\n"_s;
    QTest::newRow("override in a name")
        << overrideName << u"89123456789"_s << 0
        << mobileDial + u"Знакомый: Иван Петров (Работа), телефон 8 912 345-67-89\n"_s + noMobileCode;
    Folder nulName;
    // The NUL is dropped, and the two halves join into "Иван".
    nulName.friends = QString(u"Работа#Ив"_s + QChar(0) + u"ан#8 912 345-67-89\n"_s);
    QTest::newRow("NUL in a name") << nulName << u"89123456789"_s << 0
                                   << mobileDial + u"Знакомый: Иван (Работа), телефон 8 912 345-67-89\n"_s
            + noMobileCode;
    Folder oddTown;
    // NUL, U+FFFE, U+FEFF and U+FFFF are all dropped from both town fields. The third field shows
    // up cleaned in the parentheses after the region.
    oddTown.town = QString(u"Пермский край#Пер"_s + QChar(0) + u"мь\uFFFE#Пер\uFEFFмь\uFFFF#342\n"_s);
    QTest::newRow("NUL, noncharacters and a byte-order mark in a town")
        << oddTown << u"8 342 212-34-56"_s << 0
        << u"+7 342 212-34-56\nС городского телефона: 8 342 212-34-56\nС мобильного: +7 342 212-34-56\n"
           u"Город: Пермь (Пермский край, Пермь); код 342\nСейчас там 14:00 (UTC+5, Asia/Yekaterinburg)\n"_s;
    Folder escapeCountry;
    // In the expected text, U+0085 becomes a space and ESC is dropped, while "[2J" stays as plain
    // text.
    escapeCountry.country = u"Россия#7\nГер\u0085ма\x1b[2Jния#49\n"_s;
    QTest::newRow("C1 control and escape in a country")
        << escapeCountry << u"+49 30 1234567"_s << 0
        << u"+49 30 1234567\nС городского телефона: 8 10 49 30 1234567\nС мобильного: +49 30 1234567\n"
           u"Страна: Гер ма[2Jния, код +49\nТип номера: городской\nМесто: Berlin\n"
           u"Сейчас там 10:00 (UTC+1, Europe/Berlin)\n"_s;
    Folder right;
    // The Hebrew letters are kept and the U+202B embedding is dropped.
    right.friends = u"\u05E2\u05D1\u05E8\u05D9\u05EA#\u202B\u05D3\u05D5\u05D3#8 912 345-67-89\n"_s;
    QTest::newRow("right-to-left fields") << right << u"89123456789"_s << 0
                                          << mobileDial
            + u"Знакомый: \u05D3\u05D5\u05D3 (\u05E2\u05D1\u05E8\u05D9\u05EA), телефон 8 912 345-67-89\n"_s
            + noMobileCode;
    // Direction marks that phone apps put around a number are read past.
    QTest::newRow("override inside a number read past")
        << Folder() << u"8 912\u202E345 67 89"_s << 1 << mobileHead;
    // A C1 control in the number is named by its code and never printed raw.
    QTest::newRow("rejected C1 control by its code")
        << Folder() << u"8 912\u009B345 67 89"_s << 2
        << u"Не номер телефона: лишний знак U+009B <control-009B>.\n"_s;
    // The emoji, two UTF-16 units in a QString, is quoted as one character.
    QTest::newRow("rejected emoji whole")
        << Folder() << u"8 912 \U0001F600"_s << 2 << u"Не номер телефона: лишний знак «\U0001F600».\n"_s;
}

void TestNumberCommand::hostileFields()
{
    QFETCH(Folder, folder);
    QFETCH(QString, number);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    QTemporaryDir dir;
    QVERIFY(writeFolder(dir.path(), folder));
    // RegistryLocations() gives no registry, so only the four written files are answered from.
    const CommandOutput output = RunConsoleCommand(QStringList {u"--number"_s, number}, dir.path() + u'/',
                                                   RegistryLocations(), {}, [] { return Morning; });
    QCOMPARE(output.err, QString());
    // Checked after WriteCommandOutput, so both the expected text and firstUnsafe apply to what a
    // terminal would receive.
    const Written written = writeThroughFiles(output);
    COMPARE_TEXT(written.out, printed);
    QCOMPARE(firstUnsafe(written.out), QString());
    QCOMPARE(written.exitCode, exitCode);
}

void TestNumberCommand::unreadableSources_data()
{
    QTest::addColumn<QString>("broken"); // made a folder, so that it cannot be read
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed");

    // Without country.txt, a foreign number stops right after its first line, with exit 1.
    QTest::newRow("country.txt for another country")
        << u"country.txt"_s << u"+49 30 1234567"_s << 1
        << u"+49 30 1234567\nФайл country.txt не прочитан: код страны не проверить.\n"_s;
    // Text with too few digits is refused before any file matters, so the answer and exit 2 stay
    // the same.
    QTest::newRow("country.txt for a number of no country")
        << u"country.txt"_s << u"12"_s << 2 << u"Не номер телефона: слишком мало цифр.\n"_s;
    QTest::newRow("town.txt for a town number")
        << u"town.txt"_s << u"8 342 212-34-56"_s << 1
        << u"+7 342 212-34-56\nС городского телефона: 8 342 212-34-56\nС мобильного: +7 342 212-34-56\n"
           u"Файл town.txt не прочитан: город по коду не найти.\n"
           u"Кода этого номера нет в справочнике городов; файла реестра ABC-3xx.csv нет.\n"_s;
    // Exit 0: the town is still known, and the unread file is noted last.
    QTest::newRow("friends.txt")
        << u"friends.txt"_s << u"8 342 212-34-56"_s << 0
        << u"+7 342 212-34-56\nС городского телефона: 8 342 212-34-56\nС мобильного: +7 342 212-34-56\n"
           u"Город: Пермь (Пермский край); код 342\nСейчас там 14:00 (UTC+5, Asia/Yekaterinburg)\n"
           u"Файл friends.txt не прочитан: знакомых с этим номером не найти.\n"_s;
    // %1 is replaced by the registry's own error text in unreadableSources. The mobile code then
    // comes from mobile.txt.
    QTest::newRow("registry file")
        << u"registry/DEF-9xx.csv"_s << u"8 912 345-67-89"_s << 0
        << u"+7 912 345-67-89\nС городского телефона: 8 912 345-67-89\nС мобильного: +7 912 345-67-89\n"
           u"Реестр нумерации: файл DEF-9xx.csv не прочитан (%1).\n"
           u"Мобильный код 912: МТС, Пермский край\nСейчас там 14:00 (UTC+5, Asia/Yekaterinburg)\n"
           u"Оператор — тот, кому реестр выделил диапазон. С 2013 года номер можно перенести к другому "
           u"оператору, а открытого списка перенесённых номеров нет: сейчас оператор может быть другим.\n"_s;
}

void TestNumberCommand::unreadableSources()
{
    QFETCH(QString, broken);
    QFETCH(QString, number);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    QTemporaryDir dir;
    Folder folder;
    // Makes 912 known through mobile.txt, which the registry row falls back on.
    folder.mobile = u"Пермский край#МТС#912\n"_s;
    QVERIFY(writeFolder(dir.path(), folder));
    const QString path = dir.filePath(broken);
    // The file is removed and a folder made under its name, so opening it for reading fails. For
    // the registry row, mkpath also creates the registry folder, which then holds only that
    // folder.
    QFile::remove(path);
    QVERIFY(QDir().mkpath(path));
    RegistryLocations locations;
    locations.programDir = dir.filePath(u"registry"_s);
    const CommandOutput output = RunConsoleCommand(QStringList {u"--number"_s, number}, dir.path() + u'/',
                                                   locations, {}, [] { return Morning; });
    QString expected = printed;
    // Only the registry row has a placeholder. If no status is named DEF-9xx.csv, "%1" stays in
    // the expected text and the comparison fails.
    if (expected.contains(u"%1"_s)) {
        // The registry's own reason, whatever its wording.
        const std::shared_ptr<const NumberRegistry> registry = LoadRegistry(locations);
        QVERIFY(!registry->files().isEmpty());
        for (const RegistryFileStatus &status : registry->files()) {
            if (status.name == u"DEF-9xx.csv"_s)
                expected = expected.arg(status.error);
        }
    }
    COMPARE_TEXT(terminalTextOf(output), expected);
    QCOMPARE(output.exitCode, exitCode);
}

void TestNumberCommand::answerNotWritten_data()
{
    QTest::addColumn<QString>("redirection");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full disk") << u">/dev/full"_s << u"на диске нет места"_s;
    // ">&-" starts the program with file descriptor 1 closed; /dev/full makes every write fail for
    // lack of space.
    QTest::newRow("closed standard output") << u">&-"_s << u"стандартный вывод закрыт"_s;
}

// sh -c takes the argument after the script as $0, so "$0" is the staged program. exec lets its
// exit code pass straight to the test.
void TestNumberCommand::answerNotWritten()
{
    QFETCH(QString, redirection);
    QFETCH(QString, reason);
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_s, home.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(u"/bin/sh"_s,
                  {u"-c"_s, u"exec \"$0\" --number '+7 912 345-67-89' "_s + redirection,
                   QStringLiteral(RUVALO_STAGE_DIR "/ruvalo")});
    QVERIFY2(process.waitForFinished(60000), qPrintable(process.errorString()));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), OutputFailedExit);
    QCOMPARE(err, u"ruvalo: не могу записать ответ: "_s + reason + u'\n');
}

void TestNumberCommand::ownTownCodeFromSettings()
{
    // "Мой код города" of the window, saved in the settings file, completes
    // a local number on the command line too; --code still wins.
    QTemporaryDir home;
    // The settings file goes into XDG_CONFIG_HOME, with CRLF line ends, under group WhoseNumber.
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
        // The result of the wait is not checked; a run that does not finish shows up as output
        // that does not match.
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    const QString own = run({u"--number"_s, u"212-34-56"_s});
    QVERIFY2(own.startsWith(u"+7 342 212-34-56\nС городского телефона: 8 342 212-34-56\n"_s),
             qPrintable(own));
    QVERIFY2(own.contains(u"Местный номер дополнен кодом вашего города 342"_s), qPrintable(own));
    // A different number with --code 3852, whose answer must use 3852 rather than the saved 342.
    const QString asked = run({u"--number"_s, u"12-34-56"_s, u"--code"_s, u"3852"_s});
    QVERIFY2(asked.startsWith(u"+7 3852 12-34-56\n"_s), qPrintable(asked));
}

void TestNumberCommand::withoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM, empty: unset
    QTest::addColumn<QString>("errStart");
    const QString noDisplay = u"ruvalo: нет дисплея (не заданы DISPLAY и WAYLAND_DISPLAY)"_s;
    const QString unknown = u"ruvalo: непонятный аргумент «--colour»\nИспользование: ruvalo"_s;
    // No arguments opens the window, which needs a display.
    QTest::newRow("window") << QStringList() << QString() << noDisplay;
    QTest::newRow("window, quiet start") << QStringList {u"QUILLMARK"_s} << QString() << noDisplay;
    QTest::newRow("unknown switch") << QStringList {u"--colour"_s} << QString() << unknown;
    // Setting QT_QPA_PLATFORM does not change the answer to an unknown switch.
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
    QProcessEnvironment env = testsupport::environmentWithoutDisplay();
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
    // Nothing on standard output, and exit 2 in every row, with no abort.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QString());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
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
    // Blank lines and surrounding blanks give no answer, and CR is stripped, so ten lines come
    // out. Exit 2 comes from "Пермь", the worst code in the list.
    QTest::newRow("standard input") << QStringList {u"--number"_s, u"-"_s, u"--json"_s}
                                    << (u"\n  "_s + ten.join(u"\r\n"_s) + u"\n\n"_s).toUtf8() << ten << 2;
    QTest::newRow("one number") << QStringList {u"--number"_s, u"8 912 345 67 89"_s, u"--json"_s}
                                << QByteArray() << QStringList {u"8 912 345 67 89"_s} << 0;
    // --json may come before --number; one text with two numbers gives two objects.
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
    // The final newline is cut before splitting, so there is no empty last element.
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
    // Empty parts are skipped, so the trailing newline adds no object.
    for (const QString &line : output.out.split(u'\n', Qt::SkipEmptyParts))
        objects.append(QJsonDocument::fromJson(line.toUtf8()).object());
    QCOMPARE(objects.size(), 4);

    const QJsonObject mobile = objects[0];
    QCOMPARE(mobile[u"e164"_s].toString(), u"+79123456789"_s);
    QCOMPARE(mobile[u"kind"_s].toString(), u"mobile"_s);
    QCOMPARE(mobile[u"country"_s][u"code"_s].toString(), u"7"_s);
    QCOMPARE(mobile[u"region"_s].toString(), u"Пермский край"_s);
    QVERIFY(mobile[u"operator"_s].toString().startsWith(u"МТС"_s));
    // The range bounds are digit strings without '+', unlike e164.
    QCOMPARE(mobile[u"range"_s][u"from"_s].toString(), u"79123000000"_s);
    QCOMPARE(mobile[u"range"_s][u"to"_s].toString(), u"79123999999"_s);
    QCOMPARE(mobile[u"friends"_s].toArray().size(), 1);
    QCOMPARE(mobile[u"friends"_s][0][u"group"_s].toString(), u"Работа"_s);
    QCOMPARE(mobile[u"timezones"_s].toArray(), QJsonArray {u"Asia/Yekaterinburg"_s});
    // Morning's 09:00 UTC at +05:00 gives 14:00.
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
    // Morning's 09:00 UTC at −05:00 gives 04:00.
    QCOMPARE(newYork[u"local_time"_s].toString(), u"2026-12-17T04:00:00-05:00"_s);
    QVERIFY(newYork[u"range"_s].isNull());

    const QJsonObject garbage = objects[3];
    QCOMPARE(garbage[u"kind"_s].toString(), u"invalid"_s);
    QVERIFY(garbage[u"e164"_s].isNull());
    QVERIFY(garbage[u"local_time"_s].isNull());
    QCOMPARE(garbage[u"error"_s].toString(), u"лишний знак «a»"_s);
}

void TestNumberCommand::batchAsSingleCalls_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("lines");
    // Long inputs come in blocks answered on two threads; a short one on one.
    QTest::newRow("json, blocks") << QStringList {u"--json"_s} << 5000;
    QTest::newRow("plain, blocks") << QStringList() << 5000;
    QTest::newRow("json, few lines") << QStringList {u"--json"_s} << 7;
    QTest::newRow("plain, few lines") << QStringList() << 7;
    QTest::newRow("all places, blocks") << QStringList {u"--all"_s} << 3000;
}

// A list on standard input is answered exactly as each of its numbers is
// alone, in the order of the list, however the work is shared out.
void TestNumberCommand::batchAsSingleCalls()
{
    QFETCH(QStringList, options);
    QFETCH(int, lines);
    // Every kind of answer the fixture gives: registry, town, friend,
    // foreign (plan known or not, and libphonenumber's tables), shared codes,
    // free and paid calls, short and local numbers, garbage.
    const QStringList kinds {
        u"+7 912 345-67-89"_s,
        u"8 (342) 212-34-56"_s,
        u"8 342 71 2 34 56"_s,
        u"8 3852 12-34-56"_s,
        u"+7 903 111 22 33"_s,
        u"+7 999 123-45-67"_s,
        u"8 495 123 45 67"_s,
        u"+49 30 1234567"_s,
        u"+1 876 555 1234"_s,
        u"+1 (212) 555-1234"_s,
        u"+44 20 7946 0000"_s,
        u"+99 123 4567"_s,
        u"8 800 555 35 35"_s,
        u"8 809 505 00 00"_s,
        u"+7 727 123 45 67"_s,
        u"+7 940 123 45 67"_s,
        u"112"_s,
        u"212-34-56"_s,
        u"Пермь"_s,
        u"+7 912 345-67-89-00"_s,
        u"8 912 000-00-01"_s,
        u"+7 (342) 212-34-56, доб. 12"_s,
        u"0049 30 1234567"_s,
        u"тел."_s,
    };
    QStringList singles;
    // Starts from NumberKnownExit and takes the worst exit code of the single answers, which the
    // batch must match.
    int exitCode = NumberKnownExit;
    for (const QString &kind : kinds) {
        const CommandOutput single
            = RunConsoleCommand(QStringList {u"--number"_s, kind} + options, FixtureDir, fixtureRegistry(),
                                {}, [] { return Morning; });
        QVERIFY2(single.out.endsWith(u'\n'), qPrintable(kind));
        singles.append(single.out);
        exitCode = std::max(exitCode, single.exitCode);
    }
    // No stretch of the list repeats, so answers out of order show.
    QByteArray input;
    QString expected;
    const bool json = options.contains(u"--json"_s);
    for (int i = 0; i < lines; ++i) {
        // With 24 kinds, i*7 visits every kind once in each run of 24, since 7 and 24 share no
        // factor. The i/24 term shifts each run by one. Example: i = 0, 1, 2, 3, 4 give kinds 0,
        // 7, 14, 21, 4, and i = 24 gives (168 + 1) % 24 = 1.
        const qsizetype kind = (i * 7 + i / kinds.size()) % kinds.size();
        input += kinds[kind].toUtf8() + '\n';
        // Plain answers are separated by a blank line, as in the "several numbers in one text"
        // row; JSON lines follow one another directly.
        if (!json && i > 0)
            expected += u'\n';
        expected += singles[kind];
    }
    const CommandOutput batch = RunConsoleCommand(QStringList {u"--number"_s, u"-"_s} + options, FixtureDir,
                                                  fixtureRegistry(), input, [] { return Morning; });
    if (batch.out != expected) {
        // The first line that differs, not two pages of text.
        const QStringList got = batch.out.split(u'\n');
        const QStringList want = expected.split(u'\n');
        qsizetype line = 0;
        // Stops at the first line that differs. value() gives an empty string when one side has
        // run out of lines; the line number reported counts from 1.
        while (line < got.size() && line < want.size() && got[line] == want[line])
            ++line;
        QFAIL(qPrintable(
            u"line %1:\n%2\nexpected:\n%3"_s.arg(line + 1).arg(got.value(line), want.value(line))));
    }
    QCOMPARE(batch.exitCode, exitCode);
}

// A long list is answered as it is read, in pieces of bounded size, not
// once all of it is in.
void TestNumberCommand::batchStreams()
{
    constexpr int Lines = 50000;
    constexpr qsizetype MaxPiece = 8 * 1024 * 1024;
    int read = 0;
    int readAtFirstAnswer = -1;
    qsizetype largestPiece = 0;
    QByteArray out;
    ConsoleStreams streams;
    streams.readLine = [&read](QByteArray &line) {
        if (read == Lines)
            return false;
        // Odd counts give 7912… and even counts 8342…, e.g. read 0 → 83422000000 and read 1 →
        // 79120000001.
        line = QByteArray::number(read % 2 ? 79120000000 + read : 83422000000 + read);
        ++read;
        return true;
    };
    streams.out = [&](const QByteArray &bytes) {
        // Records how many lines had been handed out when the first answer arrived.
        if (readAtFirstAnswer < 0)
            readAtFirstAnswer = read;
        largestPiece = std::max(largestPiece, bytes.size());
        out += bytes;
    };
    streams.clock = [] { return Morning; };
    // The overload with callbacks. err collects error text, which this test does not check.
    ProgramOptions options = ParseProgramOptions({u"--number"_s, u"-"_s, u"--json"_s});
    QString err;
    RunConsoleCommand(options, FixtureDir, fixtureRegistry(), streams, err);
    // The first answer must come before half of the 50000 lines are read, and no piece may exceed
    // 8 MiB (8388608 bytes).
    QVERIFY2(readAtFirstAnswer >= 0 && readAtFirstAnswer < Lines / 2,
             qPrintable(QString::number(readAtFirstAnswer)));
    QVERIFY2(largestPiece <= MaxPiece, qPrintable(QString::number(largestPiece)));
    // One JSON line per input line.
    QCOMPARE(out.count('\n'), Lines);
}

QTEST_GUILESS_MAIN(TestNumberCommand)
#include "tst_numbercommand.moc"
