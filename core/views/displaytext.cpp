#include "core/views/displaytext.h"

namespace {

constexpr char16_t FirstStrongIsolate = 0x2068;
constexpr char16_t PopDirectionalIsolate = 0x2069;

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

} // namespace

bool needsDirectionIsolation(QStringView field)
{
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char16_t c = field[i].unicode();
        // Everything below Hebrew (Latin, Cyrillic, digits) is left-to-right or neutral.
        if (c < 0x0590)
            continue;
        char32_t code = c;
        if (QChar::isHighSurrogate(c) && i + 1 < field.size() && field[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(c, field[++i].unicode());
        if (reordersOthers(code))
            return true;
    }
    return false;
}

void appendIsolatedField(QString &text, QStringView field)
{
    if (!needsDirectionIsolation(field)) {
        text.append(field);
        return;
    }
    text.append(QChar(FirstStrongIsolate));
    // Isolates of the field's own are kept balanced: a stray closing one
    // would end ours early, an unclosed one would swallow our end.
    int open = 0;
    for (QChar c : field) {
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
