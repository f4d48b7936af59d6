#pragma once

#include "core/directories/directories.h"

#include <QString>

struct CommandOutput;
struct ProgramOptions;

// ruvalo --search TAB QUERY: the tab's search, printed as the tab shows it.
inline constexpr int SearchFoundExit = 0;
inline constexpr int SearchNothingExit = 1;

// What the view shows, as text: the line "Точных совпадений нет. Похожие:"
// first for the wider pass's records; a tree as its nodes, two blanks deeper
// per level; the country table as two columns; "Ничего не найдено" for none.
QString SearchResultText(const DirectorySearch &search);

// Reads the directory files from appDir (ending with '/') and runs the
// search: exit 0 when it found something, 1 when not. A blank query shows
// the whole directory, as in the window.
CommandOutput RunSearchCommand(const ProgramOptions &options, const QString &appDir);
