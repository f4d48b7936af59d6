/*
 * Turns the arguments after the program name into one ProgramOptions: a mode with the values it
 * needs, or ProgramMode::Error with a ready message ending in a newline. The Switches table feeds
 * both the QCommandLineParser in ParseProgramOptions and the help from UsageText, so a switch
 * added there is accepted and listed alike. Modes are chosen in a fixed order: help, number,
 * update-registry, export-vcard and search-provider each win over anything after them. Then
 * switches that need a number or an update are rejected, then search is checked, and what is left
 * opens the window.
 */
#include "cli/programoptions.h"

#include "core/collation/collation.h"
#include "core/directories/directories.h"

#include <QCommandLineParser>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Each entry holds a name, an optional one-letter alias, a value placeholder (empty for a plain
// flag) and the help text. Each "\n" in the text starts a continuation line that UsageText indents
// to TextColumn.
const QList<SwitchDescription> Switches = {
    {u"number",
     {},
     u"НОМЕР",
     u"напечатать, чей это номер и как его набрать, и выйти, не открывая окна;\n"
     u"код выхода 0 — о номере что-то известно, 1 — ничего, 2 — это не номер\n"
     u"(в тексте с несколькими номерами — ответ на каждый, по порядку);\n"
     u"«-» вместо номера — читать номера со стандартного ввода, по одному в строке"},
    {u"code",
     {},
     u"КОД",
     u"код города для местного номера из 5–7 цифр (например, 342); без него —\n"
     u"«Мой код города» из окна «Чей номер?»"},
    {u"all", {}, {}, u"все населённые пункты кода, у которого их много"},
    {u"json", {}, {}, u"ответ в JSON: по объекту на номер, каждый в одной строке (схема в README)"},
    {u"update-registry",
     {},
     {},
     u"проверить скачанные файлы реестра нумерации (ABC-3xx.csv, ABC-4xx.csv,\n"
     u"ABC-8xx.csv, DEF-9xx.csv) и установить их вместо прежних; код выхода\n"
     u"0 — установлены, 1 — отказ: файлы намного меньше прежних,\n"
     u"2 — файлы неверны, 3 — не удалось записать"},
    {u"force", {}, {}, u"установить и такие файлы, что намного меньше прежних"},
    {u"search",
     {},
     u"ВКЛАДКА",
     u"поиск без окна (ruvalo --search ВКЛАДКА ЗАПРОС): напечатать то, что показала бы\n"
     u"вкладка, — группы и под ними записи с отступом, страны в два столбца; ВКЛАДКА:\n"
     u"town (города), mobile (операторы), country (страны), friends (знакомые); код выхода\n"
     u"0 — найдено, 1 — ничего не найдено. Запрос, начинающийся с «-», пишите после «--»"},
    {u"export-vcard",
     {},
     {},
     u"записать friends.txt в формате vCard 4.0 для телефона или адресной книги\n"
     u"(ruvalo --export-vcard [ФАЙЛ]; без ФАЙЛА — на стандартный вывод)"},
    {u"open", {}, u"ЦЕЛЬ", u"открыть окно сразу на том, что нашёл поиск рабочего стола"},
    {u"search-provider", {}, {}, u"служба поиска рабочего стола (GNOME Shell, KRunner); её запускает D-Bus"},
    {u"help", u"h", {}, u"эта справка"},
};
// One usage line each: the first is printed after UsageStart, and the rest are aligned under it
// with blanks.
const QStringList Forms = {u"[QUILLMARK]"_s,
                           u"--number НОМЕР [--code КОД] [--all] [--json]"_s,
                           u"--number - [--json] < НОМЕРА"_s,
                           u"--update-registry ФАЙЛ... [--force]"_s,
                           u"--search ВКЛАДКА ЗАПРОС"_s,
                           u"--export-vcard [ФАЙЛ]"_s,
                           u"--help"_s};
constexpr QStringView Intro = u"Без ключей открывается окно справочника (QUILLMARK: без окна «О программе»).";
constexpr QStringView UsageStart = u"Использование: ";
// The switches' texts start in this column, continuation lines too.
constexpr int TextColumn = 18;
constexpr QStringView NoDisplayMessage
    = u"ruvalo: нет дисплея (не заданы DISPLAY и WAYLAND_DISPLAY), окно справочника открыть негде.\n"
      u"Без окна: ruvalo --number НОМЕР — чей это номер, ruvalo --search ВКЛАДКА ЗАПРОС — поиск\n"
      u"по справочнику, ruvalo --help — все ключи.\n";
constexpr QStringView UnknownTabMessage
    = u"ruvalo: неизвестная вкладка «%1»: нужна town, mobile, country или friends\n";
constexpr QStringView MissingQueryMessage = u"ruvalo: после --search %1 нужен запрос\n";

constexpr QStringView MissingValueMessage = u"ruvalo: после %1 нужно значение\n";
constexpr QStringView UnknownArgumentMessage = u"ruvalo: непонятный аргумент «%1»\n";
constexpr QStringView NoRegistryFilesMessage = u"ruvalo: после --update-registry нужны файлы реестра\n";

// The switch counts in any mix of upper and lower case, upper-cased as the
// user's locale does for letters outside ASCII.
bool isStartupSwitch(const QString &argument)
{
    // Pure ASCII is compared with Qt's case-insensitive compare. Anything else is upper-cased
    // whole with upperCased and must then equal StartupSwitch exactly.
    const bool ascii
        = std::all_of(argument.cbegin(), argument.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return argument.compare(StartupSwitch, Qt::CaseInsensitive) == 0;
    return upperCased(argument) == StartupSwitch;
}

// Only mode and error are set; every other field keeps its default.
ProgramOptions failure(const QString &message)
{
    ProgramOptions options;
    options.mode = ProgramMode::Error;
    options.error = message;
    return options;
}

// The argument as the user wrote it that QCommandLineParser did not take:
// an unknown option, or one whose value is missing.
QString writtenForm(const QStringList &arguments, const QString &name)
{
    // section(u'=', 0, 0) drops an attached "=value", so "--foo=1" is reported as "--foo".
    // Single-dash spellings match too, because the parser reads them as long options.
    for (const QString &argument : arguments) {
        const QString bare = argument.section(u'=', 0, 0);
        if (bare == u"--"_s + name || bare == u"-"_s + name)
            return bare;
    }
    // If no argument matches, the dashes follow the name's length: "x" gives "-x" and "foo" gives
    // "--foo".
    return (name.size() == 1 ? u"-"_s : u"--"_s) + name;
}

} // namespace

QList<SwitchDescription> ProgramSwitches()
{
    return Switches;
}

QStringList UsageForms()
{
    return Forms;
}

QString UsageIntro()
{
    return Intro.toString();
}

QString UsageText()
{
    QString text;
    for (const QString &form : Forms) {
        // The first form follows UsageStart. Later forms get as many blanks as UsageStart has
        // characters, so every "ruvalo" lines up.
        text += (text.isEmpty() ? UsageStart.toString() : QString(UsageStart.size(), u' ')) + u"ruvalo "_s
            + form + u'\n';
    }
    text += u'\n' + Intro.toString() + u'\n';
    for (const SwitchDescription &item : Switches) {
        QString head = u"  --"_s + item.name.toString();
        if (!item.value.isEmpty())
            head += u' ' + item.value.toString();
        // A switch too long for its column keeps two blanks before the text.
        head = head.size() + 2 > TextColumn ? head + u"  "_s : head.leftJustified(TextColumn);
        const QString indent(TextColumn, u' ');
        // Every newline in the text gets TextColumn blanks after it, so continuation lines start
        // at column 18 even when the head ran past it.
        text += head + item.text.toString().replace(u"\n"_s, u'\n' + indent) + u'\n';
    }
    return text;
}

bool HasDisplay(const QString &x11Display, const QString &waylandDisplay, const QString &qtPlatform)
{
    // Any one non-empty value is enough; a platform given on its own counts as a display.
    return !x11Display.isEmpty() || !waylandDisplay.isEmpty() || !qtPlatform.isEmpty();
}

QString NoDisplayText()
{
    return NoDisplayMessage.toString();
}

QStringList ArgumentsOf(int argc, char **argv)
{
    QStringList arguments;
    // Starts at 1 to skip the program name. Each argument is decoded from the locale's 8-bit
    // encoding.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

ProgramOptions ParseProgramOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    // With this mode, "-number" is read as "--number" instead of the single letters -n -u -m…
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const SwitchDescription &item : Switches) {
        QStringList names {item.name.toString()};
        if (!item.alias.isEmpty())
            names << item.alias.toString();
        // An empty value name makes the option a flag that takes no value.
        parser.addOption(QCommandLineOption(names, item.text.toString(), item.value.toString()));
    }
    const QString number = u"number"_s;
    const QString townCode = u"code"_s;
    const QString help = u"help"_s;
    const QString search = u"search"_s;
    const QString allPlaces = u"all"_s;
    const QString updateRegistry = u"update-registry"_s;
    const QString force = u"force"_s;
    const QString json = u"json"_s;
    const QString exportVCard = u"export-vcard"_s;
    const QString searchProvider = u"search-provider"_s;
    const QString open = u"open"_s;
    // Everything after the program name is parsed; the name itself is not ours.
    if (!parser.parse(QStringList {u"ruvalo"_s} + arguments)) {
        // Only the first unknown option is named, in the form the user wrote it.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return failure(UnknownArgumentMessage.toString().arg(writtenForm(arguments, unknown.first())));
        // The only other failure is a value-taking option at the very end.
        const QString last = arguments.isEmpty() ? QString() : arguments.last().section(u'=', 0, 0);
        return failure(MissingValueMessage.toString().arg(last));
    }

    ProgramOptions options;
    if (parser.isSet(help)) {
        options.mode = ProgramMode::Help;
        return options;
    }
    // The number mode ignores --search, --update-registry and the others given with it. This is
    // the only place --code, --all and --json are read, and townCode stays empty without --code.
    if (parser.isSet(number)) {
        options.mode = ProgramMode::Number;
        options.number = parser.value(number);
        options.townCode = parser.value(townCode);
        options.allPlaces = parser.isSet(allPlaces);
        options.json = parser.isSet(json);
        return options;
    }
    if (parser.isSet(updateRegistry)) {
        options.mode = ProgramMode::UpdateRegistry;
        // Positional arguments are the registry files. --force is honoured only here and is
        // rejected further down.
        options.registryFiles = parser.positionalArguments();
        options.force = parser.isSet(force);
        if (options.registryFiles.isEmpty())
            return failure(NoRegistryFilesMessage.toString());
        return options;
    }
    // Desktop search and the phone's contacts.
    if (parser.isSet(exportVCard)) {
        options.mode = ProgramMode::ExportVCard;
        // value(0) gives an empty string when no file is named, which the help text describes as
        // standard output.
        options.exportFile = parser.positionalArguments().value(0);
        return options;
    }
    if (parser.isSet(searchProvider)) {
        options.mode = ProgramMode::SearchProvider;
        return options;
    }
    // Read before the checks below, so it stays set in both the search and the window modes.
    options.openTarget = parser.value(open);

    // Forcing means nothing without an update.
    if (parser.isSet(force))
        return failure(UnknownArgumentMessage.toString().arg(writtenForm(arguments, u"force"_s)));
    // A town code and the towns' list mean nothing without a number.
    if (parser.isSet(townCode))
        return failure(UnknownArgumentMessage.toString().arg(writtenForm(arguments, u"code"_s)));
    if (parser.isSet(allPlaces))
        return failure(UnknownArgumentMessage.toString().arg(writtenForm(arguments, u"all"_s)));
    // Nor does a JSON answer without a number.
    if (parser.isSet(json))
        return failure(UnknownArgumentMessage.toString().arg(writtenForm(arguments, u"json"_s)));
    if (parser.isSet(search)) {
        options.mode = ProgramMode::Search;
        options.searchTab = parser.value(search);
        // DirectoryNamed has to know the tab; an unknown or empty name fails with that name in the
        // message.
        if (!DirectoryNamed(options.searchTab))
            return failure(UnknownTabMessage.toString().arg(options.searchTab));
        const QStringList words = parser.positionalArguments();
        if (words.isEmpty())
            return failure(MissingQueryMessage.toString().arg(options.searchTab));
        // The positional words are joined with single blanks. A query beginning with "-" must
        // follow "--" so that the parser leaves it positional.
        options.searchQuery = words.join(u' ');
        return options;
    }
    // The switch is looked for in the first argument only; the rest are ignored.
    options.quietStart = !arguments.isEmpty() && isStartupSwitch(arguments.first());
    // quietStart can only be true here, in the window mode; every other mode has returned before
    // this point.
    return options;
}
