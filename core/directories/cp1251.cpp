#include "core/directories/cp1251.h"

#include <algorithm>
#include <optional>

namespace {

// The letters А to я lie in order at 0xC0 to 0xFF; the other characters by a
// linear look-up: only the settings file is encoded, a few hundred characters.
std::optional<char> encodeChar(char16_t c)
{
    constexpr char16_t FirstLetter = u'\u0410';
    constexpr char16_t LastLetter = u'\u044F';
    constexpr unsigned char FirstLetterByte = 0xC0;
    if (c < 0x80)
        return char(c);
    if (c >= FirstLetter && c <= LastLetter)
        return char(FirstLetterByte + (c - FirstLetter));
    const auto it = std::find(Windows1251High.begin(), Windows1251High.end(), c);
    if (it == Windows1251High.end())
        return std::nullopt;
    return char(0x80 + (it - Windows1251High.begin()));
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
        const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
        if (decomposed.size() > 1) {
            if (auto b = encodeChar(decomposed[0].unicode()))
                fallback = *b;
        }
        out.append(fallback);
    }
    return out;
}
