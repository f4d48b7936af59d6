#include "cli/numbercommand.h"

#include "cli/exportcommand.h"
#include "cli/searchcommand.h"
#include "core/directories/loaders.h"
#include "core/numbers/numberlookup.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

void ConsoleLoadReporter::showMessage(const QString &message)
{
    messages += u"ruvalo: "_s + message + u'\n';
}

CommandOutput RunConsoleCommand(const ProgramOptions &options, const QString &appDir,
                                const RegistryLocations &locations)
{
    CommandOutput result;
    switch (options.mode) {
    case ProgramMode::Help:
        result.out = UsageText();
        return result;
    case ProgramMode::ExportVCard:
        return RunExportVCard(options, appDir);
    case ProgramMode::Error:
    case ProgramMode::Window:
    case ProgramMode::SearchProvider: // main() runs it, never as a console command
        result.err = options.error + UsageText();
        result.exitCode = ArgumentErrorExit;
        return result;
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
    // Only a full Russian number can use the registry; others skip reading it.
    const PhoneNumber number = lookup.read(text);
    if (number.kind == NumberKind::Russian || number.kind == NumberKind::Local)
        lookup.setRegistry(LoadRegistry(locations));
    const NumberAnswer answer = lookup.answer(text, townCode);
    result.err = reporter.messages;
    result.out = answer.text() + u'\n';
    result.exitCode = !answer.isNumber() ? NotANumberExit
        : answer.isKnown()               ? NumberKnownExit
                                         : NumberUnknownExit;
    return result;
}

CommandOutput RunConsoleCommand(const QStringList &arguments, const QString &appDir,
                                const RegistryLocations &locations)
{
    return RunConsoleCommand(ParseProgramOptions(arguments), appDir, locations);
}

int RunConsoleCommandFromMain(const ProgramOptions &options, int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString appDir = QCoreApplication::applicationDirPath() + u'/';
    const CommandOutput output = RunConsoleCommand(options, appDir, RegistryLocations::standard(appDir));
    const QByteArray out = output.out.toUtf8();
    const QByteArray err = output.err.toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fwrite(err.constData(), 1, size_t(err.size()), stderr);
    std::fflush(stdout);
    return output.exitCode;
}
