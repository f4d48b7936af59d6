/*
 * Splits record lines into their '#'-separated fields and trims blanks. Fields come back as views
 * into the line, so nothing is copied. A blank line, or an empty or missing field, reads as "--".
 * FieldView finds one field by counting separators; FieldViews fills the first count fields in one
 * pass.
 */
#include "core/directories/recordline.h"

QString trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankChar(text[begin]))
        ++begin;
    while (end > begin && isBlankChar(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

QString ExtractField(QStringView line, int fieldNo)
{
    return FieldView(line, fieldNo).toString();
}

QStringView FieldView(QStringView line, int fieldNo)
{
    bool blank = true;
    for (QChar c : line) {
        if (!isBlankChar(c)) {
            blank = false;
            break;
        }
    }
    if (blank)
        return EmptyFieldText;

    // Walk the line as given: leading blanks belong to field 1, trailing ones
    // to the last field. A field is contiguous, so it is the run of
    // characters between its two separators.
    int field = 1;
    // Field 1 begins at the line's start. Any other field stays unknown (-1) until its separator
    // turns up, so field 2 of "a" gives "--".
    qsizetype start = fieldNo == 1 ? 0 : -1;
    qsizetype end = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != FieldSeparator)
            continue;
        ++field;
        if (field == fieldNo) {
            start = i + 1;
        } else if (field == fieldNo + 1) {
            end = i;
            break;
        }
    }
    if (start < 0)
        return EmptyFieldText;
    if (end < 0)
        end = line.size();
    // Two separators next to each other make an empty field: in "a##b", field 2 has start 2 and
    // end 2.
    if (end == start)
        return EmptyFieldText;
    return line.mid(start, end - start);
}

void FieldViews(QStringView line, QStringView *fields, int count)
{
    for (int i = 0; i < count; ++i)
        fields[i] = EmptyFieldText;
    bool blank = true;
    for (QChar c : line) {
        if (!isBlankChar(c)) {
            blank = false;
            break;
        }
    }
    if (blank)
        return;
    int field = 0;
    qsizetype start = 0;
    // i runs up to line.size() so that the last field, which has no separator after it, is closed
    // too. The loop stops once count fields are filled.
    for (qsizetype i = 0; i <= line.size() && field < count; ++i) {
        if (i < line.size() && line[i] != FieldSeparator)
            continue;
        if (i > start)
            fields[field] = line.mid(start, i - start);
        ++field;
        start = i + 1;
    }
}
