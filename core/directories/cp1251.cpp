/*
 * Converts between Windows-1251 bytes and text. Decoding maps each byte through windows1251Char,
 * giving one character per byte. Encoding passes ASCII through unchanged and looks up every other
 * character in the page's upper half, sorted by character. A character outside the page falls back
 * to its base letter or '?'.
 */
#include "core/directories/cp1251.h"

#include <algorithm>
#include <optional>

namespace {

// The code page's upper half by character, sorted once for a binary search:
// the settings writer encodes every character of the file.
struct HighByte
{
    char16_t character;
    unsigned char byte;
};

const std::array<HighByte, 128> &highBytesByCharacter()
{
    // Built once, on first use. The byte 0x80 + i is paired with the page's i-th upper character,
    // then the pairs are sorted so encodeChar can binary-search them.
    static const std::array<HighByte, 128> table = [] {
        constexpr unsigned char FirstHighByte = 0x80;
        std::array<HighByte, 128> sorted {};
        for (size_t i = 0; i < sorted.size(); ++i)
            sorted[i] = {Windows1251High[i], static_cast<unsigned char>(FirstHighByte + i)};
        std::sort(sorted.begin(), sorted.end(),
                  [](const HighByte &a, const HighByte &b) { return a.character < b.character; });
        return sorted;
    }();
    return table;
}

std::optional<char> encodeChar(char16_t c)
{
    if (c < 0x80)
        return char(c);
    const auto &table = highBytesByCharacter();
    const auto it
        = std::lower_bound(table.begin(), table.end(), c,
                           [](const HighByte &entry, char16_t wanted) { return entry.character < wanted; });
    if (it == table.end() || it->character != c)
        return std::nullopt;
    return char(it->byte);
}

} // namespace

QString decodeWindows1251(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (char b : bytes)
        *dst++ = QChar(windows1251Char(uchar(b)));
    return out;
}

QByteArray encodeWindows1251(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (auto b = encodeChar(c.unicode())) {
            out.append(*b);
            continue;
        }
        // A surrogate pair is one character and becomes one '?'.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        char fallback = '?';
        // For a character outside the page, the first character of its canonical decomposition is
        // tried. A character that splits into 'e' and a combining accent gives 'e'; anything else,
        // including a surrogate pair, gives '?'.
        const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
        if (decomposed.size() > 1) {
            if (auto b = encodeChar(decomposed[0].unicode()))
                fallback = *b;
        }
        out.append(fallback);
    }
    return out;
}
