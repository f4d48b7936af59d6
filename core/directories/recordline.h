#pragma once

#include <QString>
#include <QStringView>

// A record line is one line of a directory file: fields separated by '#',
// numbered from 1, no quoting and no escapes.

inline constexpr QChar FieldSeparator = u'#';
// Longest line the directory files may hold; longer lines are cut.
inline constexpr int MaxLineLength = 255;
// What a field reads when it is empty or missing.
inline constexpr QStringView EmptyFieldText = u"--";

// Characters of code 32 or below count as blanks everywhere in the program.
inline bool isBlankChar(QChar c)
{
    return c.unicode() <= 32;
}

// Removes blanks (code <= 32) from both ends; unlike QString::trimmed it
// keeps no-break spaces and other Unicode spaces above 32.
QString trimBlanks(QStringView text);

// Text of field fieldNo (1-based), unchanged, or "--" when the field is empty,
// missing, or the line is blank.
QString ExtractField(QStringView line, int fieldNo);
// The same text as a view into line (or into "--"), without a copy; what the
// view builds use on every record.
QStringView FieldView(QStringView line, int fieldNo);
// Fields 1 to count of line, as FieldView gives them, in one pass.
void FieldViews(QStringView line, QStringView *fields, int count);
