#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for, parsed once in main() and handed either to
// the windows or to the command-line answers.
enum class ProgramMode {
    Window, // open the directory window
    Number, // --number: answer on standard output
    Help, // --help: the usage text
    Search, // --search TAB QUERY: a tab's search on standard output
    Error, // a switch that is not understood: the message and the usage
    // Desktop search and the phone's contacts.
    ExportVCard, // --export-vcard [FILE]: friends.txt as vCard 4.0
    SearchProvider, // --search-provider: the D-Bus search service for GNOME Shell and KRunner
};

struct ProgramOptions
{
    ProgramMode mode = ProgramMode::Window;
    // The start-up switch QUILLMARK as the first argument: no About window at start.
    bool quietStart = false;
    QString number; // --number
    QString townCode; // --code
    QString error; // for ProgramMode::Error, one line ending with '\n'

    // --search TAB QUERY
    QString searchTab; // town, mobile, country or friends
    QString searchQuery; // the words after the switch, joined by blanks

    // Desktop search and the phone's contacts.
    QString exportFile; // --export-vcard FILE; empty: standard output
    QString openTarget; // --open: what the window shows first (an OpenTarget written out)
};

inline constexpr QStringView StartupSwitch = u"QUILLMARK";

// Exit code of an argument error (and of --number for text that is no number).
inline constexpr int ArgumentErrorExit = 2;

// arguments: the command line after the program name.
ProgramOptions ParseProgramOptions(const QStringList &arguments);
// The usage text of --help, in Russian.
QString UsageText();
// The arguments of main() after the program name, decoded as the system's locale does.
QStringList ArgumentsOf(int argc, char **argv);
