#include "core/text/safetext.h"

#include <QList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t FirstStrongIsolate = 0x2068;
constexpr char16_t PopDirectionalIsolate = 0x2069;
constexpr char16_t ReplacementCharacter = 0xFFFD;

bool startsIsolate(char16_t c)
{
    return c >= 0x2066 && c <= 0x2068; // LRI, RLI, FSI
}

bool reordersOthers(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

// Marks, embeddings, overrides and isolates: they have no look of their own.
bool isDirectionControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069);
}

bool isNoncharacter(char32_t c)
{
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// Text that is plain Latin, Cyrillic or punctuation needs no look at all:
// every character below Hebrew but the controls is safe and left-to-right or
// neutral.
bool isPlainUnit(char16_t c)
{
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x0590);
}

enum class Treatment { Keep, Drop, Space, Replace };

// What becomes of a character that is shown or printed.
Treatment treatmentOf(char32_t c)
{
    if (c == u'\t' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029)
        return Treatment::Space;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return Treatment::Drop;
    // A byte-order mark, the interlinear annotations and the deprecated
    // shaping and swapping controls inside a line are invisible switches.
    if (c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0x206A && c <= 0x206F) || isNoncharacter(c))
        return Treatment::Drop;
    if (QChar::isSurrogate(c))
        return Treatment::Replace;
    return Treatment::Keep;
}

// Calls f(code point, its text) for each character of text; a lone surrogate
// comes as itself.
template<typename F> void forEachCharacter(QStringView text, F f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text[i + 1].unicode()), text.sliced(i, 2));
            ++i;
        } else {
            f(char32_t(c), text.sliced(i, 1));
        }
    }
}

// Appends text without the characters that must never be shown; direction
// controls go too when dropDirection is set. keepLineFeeds keeps '\n'.
void appendCleaned(QString &out, QStringView text, bool dropDirection, bool keepLineFeeds)
{
    forEachCharacter(text, [&](char32_t c, QStringView piece) {
        if (keepLineFeeds && c == u'\n') {
            out.append(u'\n');
            return;
        }
        if (dropDirection && isDirectionControl(c))
            return;
        switch (treatmentOf(c)) {
        case Treatment::Keep:
            out.append(piece);
            break;
        case Treatment::Space:
            out.append(u' ');
            break;
        case Treatment::Replace:
            out.append(QChar(ReplacementCharacter));
            break;
        case Treatment::Drop:
            break;
        }
    });
}

} // namespace

bool needsDirectionIsolation(QStringView field)
{
    bool needs = false;
    forEachCharacter(field, [&](char32_t c, QStringView) {
        // Everything below Hebrew (Latin, Cyrillic, digits) is left-to-right or neutral.
        if (c >= 0x0590 && !needs)
            needs = reordersOthers(c);
    });
    return needs;
}

void appendIsolatedField(QString &text, QStringView field)
{
    if (std::all_of(field.begin(), field.end(), [](QChar c) { return isPlainUnit(c.unicode()); })) {
        text.append(field);
        return;
    }
    QString clean;
    clean.reserve(field.size());
    appendCleaned(clean, field, false, false);
    if (!needsDirectionIsolation(clean)) {
        text.append(clean);
        return;
    }
    text.append(QChar(FirstStrongIsolate));
    // Isolates of the field's own are kept balanced: a stray closing one
    // would end ours early, an unclosed one would swallow our end.
    int open = 0;
    for (QChar c : std::as_const(clean)) {
        if (startsIsolate(c.unicode())) {
            ++open;
        } else if (c.unicode() == PopDirectionalIsolate) {
            if (open == 0)
                continue;
            --open;
        }
        text.append(c);
    }
    for (; open > 0; --open)
        text.append(QChar(PopDirectionalIsolate));
    text.append(QChar(PopDirectionalIsolate));
}

QString isolatedField(QStringView field)
{
    QString text;
    appendIsolatedField(text, field);
    return text;
}

QString isolatedLines(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool first = true;
    for (const QStringView line : text.split(u'\n')) {
        if (!first)
            out.append(u'\n');
        first = false;
        appendIsolatedField(out, line);
    }
    return out;
}

QString terminalText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    appendCleaned(out, text, true, true);
    return out;
}

QByteArray terminalTextUtf8(const QByteArray &utf8)
{
    // Cleaned without decoding: kept characters are copied as bytes. Bytes
    // that are no UTF-8, a byte-order mark and the noncharacters take the
    // decoded way, which has the last word on them.
    const auto *begin = reinterpret_cast<const unsigned char *>(utf8.constData());
    const auto *end = begin + utf8.size();
    QByteArray out;
    const auto *kept = begin; // the start of the bytes not yet copied
    for (const auto *at = begin; at != end;) {
        const unsigned char lead = *at;
        if ((lead >= 0x20 && lead < 0x7F) || lead == '\n') {
            ++at;
            continue;
        }
        // Cyrillic and the rest of U+00C0 to U+057F: kept, nothing to decode.
        if (lead >= 0xC3 && lead <= 0xD5 && end - at >= 2 && (at[1] & 0xC0) == 0x80) {
            at += 2;
            continue;
        }
        const int length = lead >= 0xC2 && lead <= 0xDF ? 2
            : lead >= 0xE0 && lead <= 0xEF              ? 3
            : lead >= 0xF0 && lead <= 0xF4              ? 4
                                                        : 1;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = end - at >= length && (length > 1 || lead < 0x80);
        for (int i = 1; valid && i < length; ++i) {
            valid = (at[i] & 0xC0) == 0x80;
            c = (c << 6) | (at[i] & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        valid = valid && !(length == 3 && c < 0x800) && !(length == 4 && (c < 0x10000 || c > 0x10FFFF))
            && !QChar::isSurrogate(c);
        if (!valid || c == 0xFEFF || isNoncharacter(c))
            return terminalText(QString::fromUtf8(utf8)).toUtf8();
        const Treatment treatment = isDirectionControl(c) ? Treatment::Drop : treatmentOf(c);
        if (treatment != Treatment::Keep) {
            if (out.isEmpty())
                out.reserve(utf8.size());
            out.append(reinterpret_cast<const char *>(kept), at - kept);
            if (treatment == Treatment::Space)
                out.append(' ');
            kept = at + length;
        }
        at += length;
    }
    if (kept == begin)
        return utf8;
    out.append(reinterpret_cast<const char *>(kept), end - kept);
    return out;
}

QString characterForMessage(QStringView text)
{
    if (text.isEmpty())
        return {};
    const char16_t first = text.front().unicode();
    const bool pair = QChar::isHighSurrogate(first) && text.size() > 1 && text[1].isLowSurrogate();
    const char32_t c = pair ? QChar::surrogateToUcs4(first, text[1].unicode()) : char32_t(first);
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return u"U+%1"_s.arg(uint(c), 4, 16, QChar(u'0')).toUpper();
    default:
        break;
    }
    return isolatedField(text.first(pair ? 2 : 1));
}
