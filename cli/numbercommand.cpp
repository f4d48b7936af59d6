#include "cli/numbercommand.h"

#include "cli/registrycommand.h"
#include "cli/searchcommand.h"
#include "core/directories/loaders.h"
#include "core/numbers/numberlookup.h"
#include "core/text/safetext.h"
#include "core/settings/formstorage.h"
#include "core/settings/lookupsettings.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView OutputFailedMessage = u"ruvalo: не могу записать ответ: %1\n";
constexpr QStringView DiskFullReason = u"на диске нет места";
constexpr QStringView OutputClosedReason = u"стандартный вывод закрыт";
constexpr QStringView OutputBrokenReason = u"ошибка записи";

// Writes all of bytes; false on any failure, errno telling why.
bool writeAll(std::FILE *stream, const QByteArray &bytes)
{
    errno = 0;
    const bool written
        = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    return std::fflush(stream) == 0 && written && !std::ferror(stream);
}

} // namespace

void ConsoleLoadReporter::showMessage(const QString &message)
{
    messages += u"ruvalo: "_s + message + u'\n';
    const struct
    {
        QStringView message;
        QStringView file;
    } failures[] = {
        {TownsFailureMessage, TownFileName},
        {MobileFailureMessage, MobileFileName},
        {CountriesFailureMessage, CountryFileName},
        {FriendsFailureMessage, FriendsFileName},
    };
    for (const auto &failure : failures) {
        if (message == failure.message)
            unreadable.append(failure.file.toString());
    }
}

CommandOutput RunConsoleCommand(const ProgramOptions &options, const QString &appDir,
                                const RegistryLocations &locations)
{
    CommandOutput result;
    switch (options.mode) {
    case ProgramMode::Help:
        result.out = UsageText();
        return result;
    case ProgramMode::Error:
    case ProgramMode::Window:
        result.err = options.error + UsageText();
        result.exitCode = ArgumentErrorExit;
        return result;
    case ProgramMode::UpdateRegistry:
        return RunRegistryUpdate(options, locations);
    case ProgramMode::Search:
        return RunSearchCommand(options, appDir);
    case ProgramMode::Number:
        break;
    }
    const QString &text = options.number;
    const QString &townCode = options.townCode;

    DirectoryLists lists;
    ConsoleLoadReporter reporter;
    LoadAllDirectories(appDir, lists, reporter);
    NumberLookup lookup(lists);
    lookup.setUnreadableFiles(reporter.unreadable);
    lookup.setOwnTownCode(options.ownTownCode);
    // Only a full Russian number can use the registry; others skip reading it.
    const PhoneNumber number = lookup.read(text);
    if (number.kind == NumberKind::Russian || number.kind == NumberKind::Local)
        lookup.setRegistry(LoadRegistry(locations));
    const NumberAnswer answer = lookup.answer(text, townCode);
    result.err = reporter.messages;
    result.out = answer.text(options.allPlaces) + u'\n';
    result.exitCode = answer.isKnown()          ? NumberKnownExit
        : answer.isNumber() || answer.unchecked ? NumberUnknownExit
                                                : NotANumberExit;
    return result;
}

CommandOutput RunConsoleCommand(const QStringList &arguments, const QString &appDir,
                                const RegistryLocations &locations)
{
    return RunConsoleCommand(ParseProgramOptions(arguments), appDir, locations);
}

int RunConsoleCommandFromMain(const ProgramOptions &options, int argc, char **argv)
{
#ifdef Q_OS_UNIX
    // A closed standard output would hand its number to the next file opened
    // (a directory file): the answer would go there, or nowhere. /dev/null
    // keeps the place, and the answer is reported as not written.
    const bool outClosed = ::fcntl(STDOUT_FILENO, F_GETFD) < 0 && errno == EBADF;
    if (outClosed && ::open("/dev/null", O_WRONLY | O_CLOEXEC) != STDOUT_FILENO)
        return OutputFailedExit;
#else
    const bool outClosed = false;
#endif
    QCoreApplication app(argc, argv);
    const QString appDir = QCoreApplication::applicationDirPath() + u'/';
    ProgramOptions withSettings = options;
    if (options.mode == ProgramMode::Number)
        withSettings.ownTownCode = ReadOwnTownCode(FormStorage::defaultPath());
    const CommandOutput output = RunConsoleCommand(withSettings, appDir, RegistryLocations::standard(appDir));
    if (outClosed) {
        const QString err = terminalText(output.err) + OutputFailedMessage.toString().arg(OutputClosedReason);
        writeAll(stderr, err.toUtf8());
        return OutputFailedExit;
    }
    return WriteCommandOutput(output, stdout, stderr);
}

int WriteCommandOutput(const CommandOutput &output, std::FILE *out, std::FILE *err)
{
    // Fields of the files arrive isolated for the window; a terminal shows
    // the controls' effect or their garbage instead, so they go.
    int exitCode = output.exitCode;
    QString errText = terminalText(output.err);
    if (!writeAll(out, terminalText(output.out).toUtf8())) {
        const QStringView reason = errno == ENOSPC ? DiskFullReason
            : errno == EBADF                       ? OutputClosedReason
                                                   : OutputBrokenReason;
        errText += OutputFailedMessage.toString().arg(reason);
        exitCode = OutputFailedExit;
    }
    writeAll(err, errText.toUtf8());
    return exitCode;
}
