/*
 * Runs the program's command-line form. RunConsoleCommandFromMain turns argv into strings; only
 * when IsConsoleCommand finds --number, --help or -h does it make a QCoreApplication, run
 * RunConsoleCommand and write its out and err texts as UTF-8. Otherwise it returns -1.
 * RunConsoleCommand parses the options and loads the directories, plus the registry for Russian or
 * local numbers. It then asks NumberLookup for the answer and maps that answer to an exit code.
 * Usage and argument errors exit with NotANumberExit.
 */
#include "numbers/numbercommand.h"

#include "data/loaders.h"
#include "numbers/numberlookup.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView UsageText
    = u"Использование: ruvalo [QUILLMARK]\n"
      u"               ruvalo --number НОМЕР [--code КОД]\n"
      u"               ruvalo --help\n"
      u"\n"
      u"Без ключей открывается окно справочника (QUILLMARK: без окна «О программе»).\n"
      u"  --number НОМЕР  напечатать, чей это номер и как его набрать, и выйти, не открывая окна;\n"
      u"                  код выхода 0 — о номере что-то известно, 1 — ничего, 2 — это не номер\n"
      u"  --code КОД      код города для местного номера из 5–7 цифр (например, 342)\n"
      u"  --help          эта справка\n";
constexpr QStringView MissingValueMessage = u"ruvalo: после %1 нужно значение\n";
constexpr QStringView UnknownArgumentMessage = u"ruvalo: непонятный аргумент «%1»\n";

// Collects the loaders' failure messages for standard error.
class ConsoleReporter : public LoadReporter
{
public:
    // Wait notices mean nothing on a console, so only failure messages are kept, each with a
    // prefix and on its own line.
    void showWait(const QString &) override { }
    void hideWait() override { }
    void showMessage(const QString &message) override { messages += u"ruvalo: "_s + message + u'\n'; }
    QString messages;
};

// The value of an option, given as "--opt value" or "--opt=value".
bool optionValue(const QStringList &arguments, qsizetype &i, QStringView option, QString &value)
{
    // Precondition: arguments[i] is exactly option or starts with option and '=', as isOption
    // checks.
    const QString &argument = arguments[i];
    if (argument == option) {
        // A bare option as the last argument has no value: false, and i is left unchanged.
        if (i + 1 >= arguments.size())
            return false;
        // Takes the next argument as is, even one starting with --, and moves the caller's loop
        // index past it.
        value = arguments[++i];
        return true;
    }
    // Skips the option and its '=': --code=342 gives 342, and --code= gives an empty value that
    // still counts as given.
    value = argument.mid(option.size() + 1);
    return true;
}

bool isOption(const QString &argument, QStringView option)
{
    // Matches only the exact option or the option with '='; a longer word such as --numbers does
    // not match.
    return argument == option || argument.startsWith(option.toString() + u'=');
}

} // namespace

bool IsConsoleCommand(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        // Any position counts. A stray word next to --number still makes this a console run, and
        // RunConsoleCommand reports the word as unknown if it comes before any help option.
        if (isOption(argument, NumberOption) || argument == HelpOption || argument == u"-h")
            return true;
    }
    return false;
}

CommandOutput RunConsoleCommand(const QStringList &arguments, const QString &appDir,
                                const RegistryLocations &locations)
{
    CommandOutput result;
    QString text;
    QString townCode;
    bool haveNumber = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Help returns the usage as soon as the loop reaches it; a bad argument earlier in the
        // list is reported instead.
        if (argument == HelpOption || argument == u"-h") {
            result.out = UsageText.toString();
            return result;
        }
        QString *target = isOption(argument, NumberOption) ? &text
            : isOption(argument, TownCodeOption)           ? &townCode
                                                           : nullptr;
        if (!target) {
            result.err = UnknownArgumentMessage.toString().arg(argument) + UsageText.toString();
            result.exitCode = NotANumberExit;
            return result;
        }
        // Works out from the target which option matched, for the value parser and the error text.
        const QStringView option = target == &text ? NumberOption : TownCodeOption;
        if (!optionValue(arguments, i, option, *target)) {
            result.err = MissingValueMessage.toString().arg(option) + UsageText.toString();
            result.exitCode = NotANumberExit;
            return result;
        }
        // A repeated option overwrites the earlier value: --number 1 --number 2 looks up 2.
        haveNumber = haveNumber || target == &text;
    }
    // --code on its own is not enough; a number is required.
    if (!haveNumber) {
        result.err = MissingValueMessage.toString().arg(NumberOption) + UsageText.toString();
        result.exitCode = NotANumberExit;
        return result;
    }

    DirectoryLists lists;
    ConsoleReporter reporter;
    LoadAllDirectories(appDir, lists, reporter);
    NumberLookup lookup(lists);
    // Only a full Russian number can use the registry; others skip reading it.
    const PhoneNumber number = lookup.read(text);
    if (number.kind == NumberKind::Russian || number.kind == NumberKind::Local)
        lookup.setRegistry(LoadRegistry(locations));
    const NumberAnswer answer = lookup.answer(text, townCode);
    // Loader failures go to standard error while the answer still goes to standard output.
    result.err = reporter.messages;
    result.out = answer.text() + u'\n';
    // Not a number is checked first, then known; a number that is neither gets NumberUnknownExit.
    result.exitCode = !answer.isNumber() ? NotANumberExit
        : answer.isKnown()               ? NumberKnownExit
                                         : NumberUnknownExit;
    return result;
}

int RunConsoleCommandFromMain(int argc, char **argv)
{
    QStringList arguments;
    // argv[0] is skipped, and each argument is decoded from the local 8-bit encoding.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (!IsConsoleCommand(arguments))
        return -1;
    // The core application is made only here, after the check, because applicationDirPath needs
    // one.
    QCoreApplication app(argc, argv);
    const QString appDir = QCoreApplication::applicationDirPath() + u'/';
    const CommandOutput output = RunConsoleCommand(arguments, appDir, RegistryLocations::standard(appDir));
    const QByteArray out = output.out.toUtf8();
    const QByteArray err = output.err.toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fwrite(err.constData(), 1, size_t(err.size()), stderr);
    // Standard error is unbuffered, so only standard output needs flushing before the exit code is
    // returned.
    std::fflush(stdout);
    return output.exitCode;
}
