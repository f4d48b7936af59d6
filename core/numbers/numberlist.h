#pragma once

#include <QStringList>
#include <QStringView>

// The telephone numbers in pasted text (a call list, an e-mail signature, a
// CSV column), in order, each as it was written: runs of what numbers are
// written with, between everything else. Dates and times of day are no
// numbers; a '+' after a blank starts the next number; an extension
// ("доб. 12", "ext 5") stays with its number. Runs of fewer than 5 digits
// are left out.
QStringList FindNumbersInText(QStringView text);
