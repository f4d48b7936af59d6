#pragma once

#include <QString>
#include <QStringView>

// Node texts join several record fields ("label [detail]"). A field may hold
// right-to-left letters or direction controls (a stray U+202E in a name); left
// as they are, they would reorder the brackets and the next field on screen.
// Such a field is appended as an isolated run (U+2068 ... U+2069), so the
// bidirectional algorithm treats it as one neutral piece and nothing in it
// reaches the text around it. Fields without such characters, the usual
// case, are appended unchanged. The record lines themselves (searches, files)
// never see any of this.
void appendIsolatedField(QString &text, QStringView field);

// True when the field holds characters that could reorder text outside it.
bool needsDirectionIsolation(QStringView field);
