#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the command line asks for, parsed once in main() and handed either to
// the windows or to the command-line answers.
enum class ProgramMode {
    Window, // open the directory window
    Number, // --number: answer on standard output
    UpdateRegistry, // --update-registry: install registry files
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
    QStringList registryFiles; // --update-registry FILE...
    bool force = false; // --force: a shrinking registry update too
    bool allPlaces = false; // --all: every town of a code with many
    // "Мой код города" of the settings file; completes local numbers.
    QString ownTownCode;
    QString error; // for ProgramMode::Error, one line ending with '\n'

    // --search TAB QUERY
    QString searchTab; // town, mobile, country or friends
    QString searchQuery; // the words after the switch, joined by blanks

    // The scriptable answer: --json writes one JSON object per number, and
    // "--number -" reads the numbers from standard input, one a line.
    bool json = false;
    // Desktop search and the phone's contacts.
    QString exportFile; // --export-vcard FILE; empty: standard output
    QString openTarget; // --open: what the window shows first (an OpenTarget written out)
};

inline constexpr QStringView StartupSwitch = u"QUILLMARK";
// The value of --number that reads numbers from standard input.
inline constexpr QStringView StandardInputNumber = u"-";

// Exit code of an argument error (and of --number for text that is no number).
inline constexpr int ArgumentErrorExit = 2;

// One switch of the command line. The parser, the usage text of --help and
// the manual page ruvalo(1) are all made from the one list of these, so that
// none of them can leave a switch out.
struct SwitchDescription
{
    QStringView name; // "number" for --number
    QStringView alias; // another name ("h" for -h), or empty
    QStringView value; // the value's name in the usage ("НОМЕР"), empty for none
    // In Russian; '\n' starts a line of its own, indented under the first.
    QStringView text;
};

// Every switch, in the order the usage lists them.
QList<SwitchDescription> ProgramSwitches();
// The ways to call the program, after "ruvalo" ("--number НОМЕР [--code КОД]").
QStringList UsageForms();
// What the program does without switches, one line.
QString UsageIntro();

// arguments: the command line after the program name.
ProgramOptions ParseProgramOptions(const QStringList &arguments);
// The usage text of --help, in Russian.
QString UsageText();
// The arguments of main() after the program name, decoded as the system's locale does.
QStringList ArgumentsOf(int argc, char **argv);
// True when the window has somewhere to show: an X or Wayland display, or a
// Qt platform chosen outright (offscreen, for instance).
bool HasDisplay(const QString &x11Display, const QString &waylandDisplay, const QString &qtPlatform);
// What the program says on standard error when it has no display, in Russian.
QString NoDisplayText();
