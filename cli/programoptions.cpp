#include "cli/programoptions.h"

#include "core/collation/collation.h"
#include "core/directories/directories.h"

#include <QCommandLineParser>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView Usage
    = u"Использование: ruvalo [QUILLMARK]\n"
      u"               ruvalo --number НОМЕР [--code КОД]\n"
      u"               ruvalo --export-vcard [ФАЙЛ]\n"
      u"               ruvalo --help\n"
      u"\n"
      u"Без ключей открывается окно справочника (QUILLMARK: без окна «О программе»).\n"
      u"  --number НОМЕР  напечатать, чей это номер и как его набрать, и выйти, не открывая окна;\n"
      u"                  код выхода 0 — о номере что-то известно, 1 — ничего, 2 — это не номер\n"
      u"  --code КОД      код города для местного номера из 5–7 цифр (например, 342)\n"
      u"  --export-vcard [ФАЙЛ]  записать friends.txt в формате vCard 4.0 для телефона или адресной\n"
      u"                  книги (без ФАЙЛА — на стандартный вывод)\n"
      u"  --search-provider  служба поиска рабочего стола (GNOME Shell, KRunner); её запускает D-Bus\n"
      u"  --help          эта справка\n";
// --search, told apart from the other switches.
constexpr QStringView SearchUsage
    = u"\n"
      u"Поиск без окна: ruvalo --search ВКЛАДКА ЗАПРОС\n"
      u"  ВКЛАДКА: town (города), mobile (операторы), country (страны), friends (знакомые).\n"
      u"  Печатает то, что показала бы вкладка: группы и под ними записи с отступом, страны в два столбца;\n"
      u"  код выхода 0 — найдено, 1 — ничего не найдено. Запрос, начинающийся с «-», пишите после «--».\n";
constexpr QStringView UnknownTabMessage
    = u"ruvalo: неизвестная вкладка «%1»: нужна town, mobile, country или friends\n";
constexpr QStringView MissingQueryMessage = u"ruvalo: после --search %1 нужен запрос\n";

constexpr QStringView MissingValueMessage = u"ruvalo: после %1 нужно значение\n";
constexpr QStringView UnknownArgumentMessage = u"ruvalo: непонятный аргумент «%1»\n";

// The switch counts in any mix of upper and lower case, upper-cased as the
// user's locale does for letters outside ASCII.
bool isStartupSwitch(const QString &argument)
{
    const bool ascii
        = std::all_of(argument.cbegin(), argument.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return argument.compare(StartupSwitch, Qt::CaseInsensitive) == 0;
    return upperCased(argument) == StartupSwitch;
}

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
    for (const QString &argument : arguments) {
        const QString bare = argument.section(u'=', 0, 0);
        if (bare == u"--"_s + name || bare == u"-"_s + name)
            return bare;
    }
    return (name.size() == 1 ? u"-"_s : u"--"_s) + name;
}

} // namespace

QString UsageText()
{
    return Usage.toString() + SearchUsage.toString();
}

QStringList ArgumentsOf(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

ProgramOptions ParseProgramOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption number(u"number"_s, QString(), u"НОМЕР"_s);
    const QCommandLineOption townCode(u"code"_s, QString(), u"КОД"_s);
    const QCommandLineOption help(QStringList {u"help"_s, u"h"_s});
    parser.addOptions({number, townCode, help});
    const QCommandLineOption search(u"search"_s, QString(), u"ВКЛАДКА"_s);
    parser.addOption(search);
    // Desktop search and the phone's contacts.
    const QCommandLineOption exportVCard(u"export-vcard"_s);
    const QCommandLineOption searchProvider(u"search-provider"_s);
    const QCommandLineOption open(u"open"_s, QString(), u"ЦЕЛЬ"_s);
    parser.addOptions({exportVCard, searchProvider, open});
    // Everything after the program name is parsed; the name itself is not ours.
    if (!parser.parse(QStringList {u"ruvalo"_s} + arguments)) {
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
    if (parser.isSet(number)) {
        options.mode = ProgramMode::Number;
        options.number = parser.value(number);
        options.townCode = parser.value(townCode);
        return options;
    }
    // Desktop search and the phone's contacts.
    if (parser.isSet(exportVCard)) {
        options.mode = ProgramMode::ExportVCard;
        options.exportFile = parser.positionalArguments().value(0);
        return options;
    }
    if (parser.isSet(searchProvider)) {
        options.mode = ProgramMode::SearchProvider;
        return options;
    }
    options.openTarget = parser.value(open);

    // A town code means nothing without a number to complete.
    if (parser.isSet(townCode))
        return failure(UnknownArgumentMessage.toString().arg(writtenForm(arguments, u"code"_s)));
    if (parser.isSet(search)) {
        options.mode = ProgramMode::Search;
        options.searchTab = parser.value(search);
        if (!DirectoryNamed(options.searchTab))
            return failure(UnknownTabMessage.toString().arg(options.searchTab));
        const QStringList words = parser.positionalArguments();
        if (words.isEmpty())
            return failure(MissingQueryMessage.toString().arg(options.searchTab));
        options.searchQuery = words.join(u' ');
        return options;
    }
    // The switch is looked for in the first argument only; the rest are ignored.
    options.quietStart = !arguments.isEmpty() && isStartupSwitch(arguments.first());
    return options;
}
