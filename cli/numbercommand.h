#pragma once

#include "cli/programoptions.h"
#include "core/directories/loaders.h"
#include "core/numbers/registry.h"

#include <QString>
#include <QStringList>

// The program's console commands, answered on standard output without a
// window and without looking for a running copy:
//   ruvalo --number TEXT [--code CODE]   whose number, how to dial it
//   ruvalo --search TAB QUERY            a tab's search (cli/searchcommand.h)
//   ruvalo --help                        usage

// Exit codes of --number.
inline constexpr int NumberKnownExit = 0;
inline constexpr int NumberUnknownExit = 1;
inline constexpr int NotANumberExit = 2;

struct CommandOutput
{
    int exitCode = 0;
    QString out; // for standard output
    QString err; // for standard error
};

// Collects the loaders' failure messages for standard error.
class ConsoleLoadReporter : public LoadReporter
{
public:
    void showWait(const QString &) override { }
    void hideWait() override { }
    void showMessage(const QString &message) override;
    QString messages;
};

// Answers parsed options that ask for no window (--number, --search, --help, an
// argument error) for a program folder (ending with '/'): the directory files
// are read from there, the registry from the locations.
CommandOutput RunConsoleCommand(const ProgramOptions &options, const QString &appDir,
                                const RegistryLocations &locations);
// The same from the arguments after the program name.
CommandOutput RunConsoleCommand(const QStringList &arguments, const QString &appDir,
                                const RegistryLocations &locations);
// From main(), for options that ask for no window: runs the command under a
// QCoreApplication, prints its output in UTF-8 and returns its exit code.
int RunConsoleCommandFromMain(const ProgramOptions &options, int argc, char **argv);
