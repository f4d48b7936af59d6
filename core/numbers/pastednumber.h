#pragma once

#include <QString>
#include <QStringView>

// What people paste around a telephone number, taken off before the number
// is read: invisible direction marks of phone apps, a tel: URI (RFC 3966), a
// label before the number ("Тел.:", "phone:") and a name in brackets or
// punctuation after it.
struct PastedNumber
{
    QString text; // the number as written, with any extension words
    QString extension; // from a tel: URI's ";ext=", else empty
};

PastedNumber StripPastedDecoration(QStringView text);

// Format characters that only steer the direction of text (U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069) and U+FEFF: never part of a number.
bool IsIgnoredFormatCharacter(char16_t c);

// A character as a message may show it: a visible one in «», any other by its
// code and Unicode name ("U+0007 BELL"), so nothing invisible reaches the text.
QString DescribeCharacter(char32_t c);
