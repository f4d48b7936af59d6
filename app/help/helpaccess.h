#pragma once

#include <QString>

class HelpViewer;

// The start page of the program's help, as the help button asks for it.
inline constexpr QStringView StartHelpTopic = u"help/ruvalos.chm::/startup.html";

// Shows a help topic "file::/page" in the help window; a relative file is
// looked up beside the executable. If the topic cannot be shown, tries the
// start topic once; if that fails too, tells the user so in a message box.
// A request while the help window is open shows that same window at the
// new page.
void ShowHelpTopic(const QString &topic);

// The open help window, or nullptr.
HelpViewer *CurrentHelpViewer();

// The folder against which relative help files are looked up; empty means
// the executable's folder. For tests.
void SetHelpBaseDirectory(const QString &directory);
