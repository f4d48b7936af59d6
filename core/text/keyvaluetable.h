#pragma once

#include <QHash>
#include <QString>

// A table compiled into the program as "key;value" lines in UTF-8 under one
// header line (the short numbers, the operators' brands). Blanks around
// each part go; a line without a key, or whose key is longer than
// maxKeyLength (when that is not negative), is left out.
QHash<QString, QString> ReadKeyValueTable(const char *utf8, qsizetype maxKeyLength = -1);
