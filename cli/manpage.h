#pragma once

#include <QString>

// The manual page ruvalo(1) in Russian, as roff source for man: the ways to
// call the program and every switch come from the same list as the usage text
// of --help. version: the program's ("2.1.0").
QString ManPage(const QString &version);
