#pragma once

#include "core/numbers/numberfacts.h"

#include <QByteArray>

#include <string>
#include <string_view>

// The scriptable answer: one JSON object per number, keys in the order
// README.md's "Scriptable answers" lists them. Unknown values are null
// (strings, objects) or empty lists, never missing keys. Written straight
// into UTF-8 bytes: a batch of a million numbers must not build a document
// for each.
void AppendNumberFactsJson(const NumberFacts &facts, QByteArray &out);
// The object as one line of UTF-8, without the line end.
QByteArray NumberFactsJsonLine(const NumberFacts &facts);

// A JSON string of text, escaped as the answers write theirs.
void AppendJsonString(std::string &out, const QString &text);
// A registry range {"from": ..., "to": ...} in E.164 digits, or null when from is empty.
void AppendJsonRange(std::string &out, const QString &from, const QString &to);
// The time with its offset, "2026-12-17T23:40:00+05:00", or null when invalid.
void AppendJsonTime(std::string &out, const QDateTime &time);

// The JSON answer of facts with the values a number has of its own left out:
// numbers alike in all but their digits (same kind, range, towns) share it,
// and a batch puts in each number's values instead of writing the whole.
class NumberJsonTemplate
{
public:
    // The values left out, in the order the answer has them.
    enum Hole { Input, E164, Range, LocalTime, Landline, Mobile, HoleCount };

    explicit NumberJsonTemplate(const NumberFacts &facts);

    // What comes before the hole (or, for HoleCount, after the last one).
    const std::string &before(int hole) const { return m_pieces[hole]; }
    // Some part of the answer that is kept holds text.
    bool contains(std::string_view text) const;

private:
    std::string m_pieces[HoleCount + 1];
};
