/*
 * Splits record lines into fields counted from 1 at FieldSeparator, and trims blanks off both ends
 * of a text; an all-blank line and an empty field both come back as EmptyFieldText.
 */
#include "data/recordline.h"

QString trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // The two indexes close in from both ends, so an all-blank text ends with begin equal to end
    // and yields an empty string.
    while (begin < end && isBlankChar(text[begin]))
        ++begin;
    while (end > begin && isBlankChar(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

QString ExtractField(QStringView line, int fieldNo)
{
    bool blank = true;
    for (QChar c : line) {
        if (!isBlankChar(c)) {
            blank = false;
            break;
        }
    }
    if (blank)
        return EmptyFieldText.toString();

    // Walk the line as given: leading blanks belong to field 1, trailing ones
    // to the last field.
    int field = 1;
    qsizetype start = -1;
    qsizetype length = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == FieldSeparator) {
            ++field;
            // Past the wanted field no later character can count, so the walk stops early.
            if (field > fieldNo)
                break;
            continue;
        }
        if (field == fieldNo) {
            if (start < 0)
                start = i;
            ++length;
        }
    }
    // Also reached when fieldNo is below 1 or beyond the line's last field.
    if (length == 0)
        return EmptyFieldText.toString();
    return line.mid(start, length).toString();
}
