#pragma once

#include "core/numbers/numberfacts.h"

#include <QByteArray>

// The scriptable answer: one JSON object per number, keys in the order
// README.md's "Scriptable answers" lists them. Unknown values are null
// (strings, objects) or empty lists, never missing keys. Written straight
// into UTF-8 bytes: a batch of a million numbers must not build a document
// for each.
void AppendNumberFactsJson(const NumberFacts &facts, QByteArray &out);
// The object as one line of UTF-8, without the line end.
QByteArray NumberFactsJsonLine(const NumberFacts &facts);
