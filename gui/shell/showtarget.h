#pragma once

#include <QString>

class MainWindow;

// Shows an OpenTarget (written out, as --open and the single-instance
// request carry it) in the main window: "Чей номер?" with its number, or
// the entry's tab searched for the entry's name. Text that is no target
// leaves the window as it is.
void ShowOpenTarget(MainWindow &window, const QString &target);
