/*
 * Cleans up a telephone number pasted from elsewhere and names single characters for error
 * messages. StripPastedDecoration first drops the direction-format characters and trims blanks. It
 * then removes either a tel: scheme, keeping only its ext= parameter, or up to three leading
 * labels. Last, it peels trailing punctuation and bracketed names off the end until neither is
 * left. The helpers work on QStringView slices of one filtered copy of the input.
 * DescribeCharacter gets the names of invisible characters from ICU.
 */
#include "core/numbers/pastednumber.h"

#include <QChar>
#include <QList>

#include <unicode/uchar.h>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// Words people write before a number, longest of a family first; each may
// end with '.' and ':'.
constexpr QStringView Labels[] = {u"телефон", u"тел", u"моб",    u"сот", u"факс", u"раб", u"дом",
                                  u"phone",   u"tel", u"mobile", u"mob", u"cell", u"fax", u"ph"};
// Matched without regard to case, so "TEL:" is removed just as "tel:" is.
constexpr QStringView TelScheme = u"tel:";
constexpr QStringView ExtParameter = u"ext=";
// More labels than this in a row are no label but text.
constexpr int MaxLabels = 3;
// Size of the buffer for ICU character names. A name that does not fit, with room to spare, is
// left out, and only the U+ code is shown.
constexpr qsizetype MaxCharacterName = 80;

// QChar::isSpace counts every Unicode space separator, so no-break spaces around a label are
// blanks too.
bool isBlank(QChar c)
{
    return c.isSpace();
}

// Moves the ends of the view inward without copying. An all-blank text gives an empty view.
QStringView trimmed(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// Length of a label with its '.' and ':' at text's start, or 0 when the
// word goes on with letters ("телеграм") or no label starts the text.
qsizetype labelAt(QStringView text)
{
    // The first label in array order wins, which is why "телефон" comes before "тел". For "Тел.: 8
    // 912", "тел" matches with end 3, the '.' makes it 4 and the ':' makes it 5. The blank after
    // the colon is left for the caller's trim.
    for (QStringView label : Labels) {
        if (!text.startsWith(label, Qt::CaseInsensitive))
            continue;
        qsizetype end = label.size();
        // A letter right after the label means a longer word, so this label is skipped and the
        // next one is tried.
        if (end < text.size() && text[end].isLetter())
            continue;
        if (end < text.size() && text[end] == u'.')
            ++end;
        while (end < text.size() && isBlank(text[end]))
            ++end;
        if (end < text.size() && text[end] == u':')
            ++end;
        return end;
    }
    return 0;
}

// A bracketed group at the end that holds a letter: a name after the number.
qsizetype trailingNameStart(QStringView text)
{
    // Only the last '(' is considered. A group without letters, such as "(495)", is not a name and
    // stays part of the number.
    if (!text.endsWith(u')'))
        return -1;
    const qsizetype open = text.lastIndexOf(u'(');
    if (open < 0)
        return -1;
    for (QChar c : text.sliced(open + 1))
        if (c.isLetter())
            return open;
    return -1;
}

// Punctuation that ends a sentence around a number. A trailing ')' is handled separately by
// trailingNameStart.
bool isTrailingPunctuation(QChar c)
{
    return c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!';
}

} // namespace

// Every listed character lies in the BMP, so one UTF-16 unit is enough to test.
bool IsIgnoredFormatCharacter(char16_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
        || c == 0xFEFF;
}

// Printable characters are shown as themselves in guillemets. Spaces, controls, format, surrogate,
// unassigned and private-use characters, non-spacing and enclosing marks, and line and paragraph
// separators get a code instead.
QString DescribeCharacter(char32_t c)
{
    const QString text = QString::fromUcs4(&c, 1);
    const auto category = QChar::category(c);
    const bool visible = !QChar::isSpace(c) && category != QChar::Other_Control
        && category != QChar::Other_Format && category != QChar::Other_Surrogate
        && category != QChar::Other_NotAssigned && category != QChar::Other_PrivateUse
        && category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing
        && category != QChar::Separator_Line && category != QChar::Separator_Paragraph;
    if (visible)
        return u'«' + text + u'»';
    // Zero-padded to at least four hex digits and upper-cased, so 0x7 becomes "U+0007".
    QString code = u"U+%1"_s.arg(uint(c), 4, 16, QChar(u'0')).toUpper();
    std::array<char, MaxCharacterName> name {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_charName(UChar32(c), U_UNICODE_CHAR_NAME, name.data(), int32_t(name.size()), &status);
    // When the standard name fails or is empty, ICU's extended name is tried with a cleared
    // status, because the earlier failure would otherwise block the second call.
    if (U_FAILURE(status) || length <= 0) {
        status = U_ZERO_ERROR;
        length = u_charName(UChar32(c), U_EXTENDED_CHAR_NAME, name.data(), int32_t(name.size()), &status);
    }
    // The name is appended only when the call succeeded and the length shows it was not cut off by
    // the buffer.
    if (U_SUCCESS(status) && length > 0 && length < int32_t(name.size()))
        code += u' ' + QString::fromLatin1(name.data(), length);
    return code;
}

// The steps run in a fixed order: format characters out, trim, then either the tel: scheme or the
// labels but never both, then the trailing cleanup.
PastedNumber StripPastedDecoration(QStringView text)
{
    PastedNumber pasted;
    QString clean;
    clean.reserve(text.size());
    for (QChar c : text) {
        if (!IsIgnoredFormatCharacter(c.unicode()))
            clean.append(c);
    }
    QStringView rest = trimmed(clean);

    if (rest.startsWith(TelScheme, Qt::CaseInsensitive)) {
        rest = rest.sliced(TelScheme.size());
        // ";ext=12" keeps the extension; other parameters (isub,
        // phone-context) say nothing about whose number it is.
        const qsizetype semicolon = rest.indexOf(u';');
        if (semicolon >= 0) {
            // Parameters are split on ';'. When ext= appears more than once, the last one is kept.
            for (QStringView parameter : rest.sliced(semicolon + 1).split(u';')) {
                if (parameter.startsWith(ExtParameter, Qt::CaseInsensitive))
                    pasted.extension = parameter.sliced(ExtParameter.size()).toString();
            }
            rest = rest.first(semicolon);
        }
    } else {
        // Labels in a row are removed one after another, so "Тел. моб.: 8 912" loses both. A
        // fourth label stays in the text.
        for (int i = 0; i < MaxLabels; ++i) {
            const qsizetype label = labelAt(rest);
            if (label == 0)
                break;
            rest = trimmed(rest.sliced(label));
        }
    }

    // "+7 912 345-67-89 (Иван)." and the like, from the end.
    for (bool changed = true; changed && !rest.isEmpty();) {
        changed = false;
        // Each pass removes one punctuation mark or one bracketed name. For "+7 912 345-67-89
        // (Иван).", the first pass removes '.', the second removes "(Иван)", and the third changes
        // nothing, which ends the loop.
        if (isTrailingPunctuation(rest.back())) {
            rest = trimmed(rest.first(rest.size() - 1));
            changed = true;
        } else if (const qsizetype name = trailingNameStart(rest); name >= 0) {
            rest = trimmed(rest.first(name));
            changed = true;
        }
    }
    pasted.text = rest.toString();
    return pasted;
}
