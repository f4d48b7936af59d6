#pragma once

#include "cli/programoptions.h"
#include "core/directories/loaders.h"
#include "core/numbers/numberlookup.h"
#include "core/numbers/registry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

// The program's console commands, answered on standard output without a
// window and without looking for a running copy:
//   ruvalo --number TEXT [--code CODE] [--all] [--json]   whose number, how to dial it
//   ruvalo --number - [--json]            the same for each line of standard input
//   ruvalo --update-registry FILE...      install registry files (registrycommand.h)
//   ruvalo --search TAB QUERY             a tab's search (cli/searchcommand.h)
//   ruvalo --help                         usage

// Exit codes of --number. Several numbers give the highest of their codes.
inline constexpr int NumberKnownExit = 0;
inline constexpr int NumberUnknownExit = 1;
inline constexpr int NotANumberExit = 2;
// The answer could not be written (a full disk, a closed standard output).
inline constexpr int OutputFailedExit = 3;

struct CommandOutput
{
    int exitCode = 0;
    QString out; // for standard output
    QString err; // for standard error
    // out is a file's content (a vCard), written as it is: its CR LF line
    // ends stay. Otherwise it is text for a terminal.
    bool data = false;
};

// Writes out and err (UTF-8, as terminalText leaves them) to the two
// streams; when out cannot be written whole, says so on err and returns
// OutputFailedExit, else exitCode.
int WriteCommandOutput(const CommandOutput &output, std::FILE *out, std::FILE *err);

// Collects the loaders' failure messages for standard error, and which
// directory files they were about, for the answer to name.
class ConsoleLoadReporter : public LoadReporter
{
public:
    void showWait(const QString &) override { }
    void hideWait() override { }
    void showMessage(const QString &message) override;
    QString messages;
    QStringList unreadable; // TownFileName, ... of the files that could not be read
};

// Where a console command reads and writes, and its clock.
struct ConsoleStreams
{
    // The next line of standard input (for "--number -"), false at its end.
    std::function<bool(QByteArray &)> readLine;
    std::function<void(const QByteArray &)> out; // UTF-8, written as the answers come
    // What out is given is cleaned for a terminal first (terminalTextUtf8):
    // the fields of the files come isolated for the window, and a terminal
    // would show the controls' effect or their garbage instead.
    bool forTerminal = false;
    NumberLookup::Clock clock = &NumberLookup::systemClock;
};

// Answers parsed options that ask for no window (--number, --search, --help,
// an argument error) for a program folder (ending with '/'): the directory files
// are read from there, the registry from the locations, each once. Returns
// the exit code; messages for standard error go to err.
int RunConsoleCommand(const ProgramOptions &options, const QString &appDir,
                      const RegistryLocations &locations, const ConsoleStreams &streams, QString &err);
// The same collected in strings; input stands for standard input.
CommandOutput RunConsoleCommand(const ProgramOptions &options, const QString &appDir,
                                const RegistryLocations &locations, const QByteArray &input = {},
                                const NumberLookup::Clock &clock = &NumberLookup::systemClock);
// The same from the arguments after the program name.
CommandOutput RunConsoleCommand(const QStringList &arguments, const QString &appDir,
                                const RegistryLocations &locations, const QByteArray &input = {},
                                const NumberLookup::Clock &clock = &NumberLookup::systemClock);
// From main(), for options that ask for no window: runs the command under a
// QCoreApplication, prints its output in UTF-8 and returns its exit code.
int RunConsoleCommandFromMain(const ProgramOptions &options, int argc, char **argv);
