#pragma once

#include <QAccessible>

class QWidget;

// What screen readers announce a top-level window as. Qt takes a window made
// from a plain QWidget for a "filler" (a piece of something else), so a
// reader would not say "window" and its title when it comes forward.
void setAccessibleWindowRole(QWidget *window, QAccessible::Role role);
