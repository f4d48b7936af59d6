#pragma once

#include "core/numbers/numberfacts.h"

#include <QByteArray>
#include <QJsonObject>

// The scriptable answer: one JSON object per number, keys as README.md's
// "Scriptable answers" documents them. Unknown values are null (strings,
// objects) or empty lists, never missing keys.
QJsonObject NumberFactsToJson(const NumberFacts &facts);
// The object as one line of UTF-8, without the line end.
QByteArray NumberFactsJsonLine(const NumberFacts &facts);
