#pragma once

#include "numbers/registry.h"

#include <QString>
#include <QStringList>

// The program's console commands, answered on standard output without a
// window and without looking for a running copy:
//   ruvalo --number TEXT [--code CODE]   whose number, how to dial it
//   ruvalo --help                        usage

inline constexpr QStringView NumberOption = u"--number";
inline constexpr QStringView TownCodeOption = u"--code";
inline constexpr QStringView HelpOption = u"--help";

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

// True when the arguments (without the program name) ask for a console command.
bool IsConsoleCommand(const QStringList &arguments);
// Runs it for a program folder (ending with '/'): the directory files are
// read from there, the registry from the locations.
CommandOutput RunConsoleCommand(const QStringList &arguments, const QString &appDir,
                                const RegistryLocations &locations);
// From main(): checks argv and, for a console command, runs it under a
// QCoreApplication, prints its output in UTF-8 and returns its exit code.
// Returns -1 when argv asks for no console command.
int RunConsoleCommandFromMain(int argc, char **argv);
