#pragma once

#include <QString>
#include <QStringView>

// Text from the directory files and the registry, made safe to show and to
// print. A field may hold characters that change what the text around it
// says: controls (NUL, C0, C1), noncharacters, byte-order marks, line and
// paragraph separators, and right-to-left letters or direction controls (a
// stray U+202E in a name) that reorder the brackets and the next field.
//
// On screen a field is appended without the characters that must never be
// shown, and, when it could reorder others, as an isolated run
// (U+2068 ... U+2069): the bidirectional algorithm then treats it as one
// neutral piece and nothing in it reaches the text around it. Fields without
// such characters, the usual case, are appended unchanged. A terminal knows
// no isolates, so text printed there loses every direction control instead.
// The record lines themselves (searches, files) never see any of this.

// Appends field to text as described above.
void appendIsolatedField(QString &text, QStringView field);
// The field alone, as appendIsolatedField gives it.
QString isolatedField(QStringView field);

// Text of several lines that quotes the files (a registry's status), each
// line made safe as a field.
QString isolatedLines(QStringView text);

// True when the field holds characters that could reorder text outside it.
bool needsDirectionIsolation(QStringView field);

// Text for a plain terminal or log: the characters that must never be shown
// and every direction control (isolates included) removed; line feeds stay,
// tabs and other line breaks become spaces.
QString terminalText(QStringView text);
// The same for UTF-8 text, as UTF-8: text of plain characters (Latin,
// Cyrillic, line feeds) comes back as it is without being decoded.
QByteArray terminalTextUtf8(const QByteArray &utf8);

// The character at the start of text (a whole surrogate pair) for a message
// that names it: itself when it is visible, otherwise its code ("U+202E"),
// so that a control, a direction mark or a combining mark never acts on the
// message it is quoted in.
QString characterForMessage(QStringView text);
