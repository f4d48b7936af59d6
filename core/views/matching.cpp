#include "core/views/matching.h"

#include "core/collation/collation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t CapitalYo = u'\u0401';
constexpr char16_t SmallYo = u'\u0451';
constexpr char16_t CapitalYe = u'\u0415';

// The key of each UTF-16 unit: its upper case (upperCaseTable), Е for Ё; 0
// sends a text down the slow path, as it does for upper-casing.
struct KeyTable
{
    std::vector<char16_t> map;
    KeyTable() : map(upperCaseTable(), upperCaseTable() + 0x10000)
    {
        for (char16_t &key : map) {
            if (key == CapitalYo)
                key = CapitalYe;
        }
    }
};

const KeyTable &keyTable()
{
    static const KeyTable table;
    return table;
}

// The first place from `from` on where a or b stands, or -1.
qsizetype findEither(const char16_t *t, qsizetype from, qsizetype n, char16_t a, char16_t b)
{
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i wantA = _mm_set1_epi16(short(a));
    const __m128i wantB = _mm_set1_epi16(short(b));
    for (; i + 8 <= n; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
        const int hits
            = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(units, wantA), _mm_cmpeq_epi16(units, wantB)));
        if (hits != 0)
            return i + (__builtin_ctz(unsigned(hits)) >> 1);
    }
#endif
    for (; i < n; ++i) {
        if (t[i] == a || t[i] == b)
            return i;
    }
    return -1;
}

// Whether some unit of the text keys to 0 (the slow path). Every such unit is
// NUL, ß or above U+0148 outside the Cyrillic block, which is checked eight
// units a step; only a text with such a unit is looked up in the table.
bool hasSlowUnit(const char16_t *t, qsizetype n, const char16_t *map)
{
    qsizetype i = 0;
    bool maybe = false;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i sharpS = _mm_set1_epi16(short(0xDF));
    const __m128i lastLow = _mm_set1_epi16(short(0x148));
    const __m128i cyrillic = _mm_set1_epi16(short(0x400));
    const __m128i cyrillicSpan = _mm_set1_epi16(short(0xFF));
    for (; i + 8 <= n && !maybe; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
        const __m128i low = _mm_cmpeq_epi16(_mm_subs_epu16(units, lastLow), zero);
        const __m128i inCyrillic
            = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(units, cyrillic), cyrillicSpan), zero);
        const __m128i odd = _mm_or_si128(_mm_cmpeq_epi16(units, zero), _mm_cmpeq_epi16(units, sharpS));
        const __m128i plain = _mm_andnot_si128(odd, _mm_or_si128(low, inCyrillic));
        maybe = _mm_movemask_epi8(plain) != 0xFFFF;
    }
#endif
    if (!maybe) {
        for (; i < n; ++i) {
            const char16_t c = t[i];
            if (c == 0 || c == 0xDF || (c > 0x148 && char16_t(c - 0x400) > 0xFF)) {
                maybe = true;
                break;
            }
        }
    }
    if (!maybe)
        return false;
    for (qsizetype j = 0; j < n; ++j) {
        if (map[t[j]] == 0)
            return true;
    }
    return false;
}

// For every key, how many units the table keys to it (3 standing for more
// than two) and the first two of them: made once, at the first finder, as a
// finder asks for each character of its query and a scan of the whole table
// per character made a long query cost tens of millions of steps.
class KeyUnits
{
public:
    KeyUnits() : m_units(0x10000, {0, 0}), m_counts(0x10000, 0)
    {
        const char16_t *map = keyTable().map.data();
        for (uint c = 1; c < 0x10000; ++c) {
            const char16_t key = map[c];
            std::uint8_t &count = m_counts[key];
            if (count < 2)
                m_units[key][count] = char16_t(c);
            count = std::uint8_t(std::min(count + 1, 3));
        }
    }
    int count(char16_t key) const { return m_counts[key]; }
    const std::array<char16_t, 2> &units(char16_t key) const { return m_units[key]; }

private:
    std::vector<std::array<char16_t, 2>> m_units;
    std::vector<std::uint8_t> m_counts;
};

// The units the table keys to key, when there are at most two.
int unitsKeyedTo(char16_t key, char16_t units[2])
{
    static const KeyUnits table;
    const int count = table.count(key);
    if (count <= 2) {
        units[0] = table.units(key)[0];
        units[1] = table.units(key)[1];
    }
    return count;
}

// Whether the ranges hasSlowUnit relies on hold for this Qt's upper-casing.
bool slowUnitsInKnownRanges()
{
    static const bool hold = [] {
        const char16_t *map = keyTable().map.data();
        for (uint c = 1; c < 0x10000; ++c) {
            const bool known = c == 0xDF || (c > 0x148 && char16_t(c - 0x400) > 0xFF);
            if (map[c] == 0 && !known)
                return false;
        }
        return true;
    }();
    return hold;
}

void foldYo(QString &text)
{
    for (QChar &c : text) {
        if (c == CapitalYo || c == SmallYo)
            c = QChar(CapitalYe);
    }
}

} // namespace

void matchKeyInto(QStringView text, QString &out)
{
    const char16_t *map = keyTable().map.data();
    out.resize(text.size());
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    const char16_t *src = text.utf16();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t key = map[src[i]];
        if (Q_UNLIKELY(key == 0)) {
            upperCasedInto(text, out);
            foldYo(out);
            return;
        }
        dst[i] = key;
    }
}

QString matchKey(QStringView text)
{
    QString out;
    matchKeyInto(text, out);
    return out;
}

MatchFinder::MatchFinder(QStringView query) : m_key(matchKey(query)), m_matcher(m_key)
{
    if (m_key.contains(QChar(0)) || !slowUnitsInKnownRanges())
        return;
    // Blanks are everywhere: a letter or a sign makes fewer places to key.
    int fewest = 3;
    bool fewestIsBlank = true;
    for (qsizetype j = 0; j < m_key.size(); ++j) {
        char16_t units[2];
        const int count = unitsKeyedTo(m_key.at(j).unicode(), units);
        const bool blank = m_key.at(j) == u' ';
        if (count == 0 || count > 2)
            continue;
        if (count < fewest || (count == fewest && fewestIsBlank && !blank)) {
            fewest = count;
            fewestIsBlank = blank;
            m_anchor = j;
            m_anchorUnits[0] = units[0];
            m_anchorUnits[1] = count == 2 ? units[1] : units[0];
        }
    }
}

bool MatchFinder::anchoredFoundIn(QStringView text)
{
    const char16_t *map = keyTable().map.data();
    const char16_t *query = reinterpret_cast<const char16_t *>(m_key.utf16());
    const char16_t *t = text.utf16();
    const qsizetype n = text.size();
    const qsizetype m = m_key.size();
    for (qsizetype at = findEither(t, m_anchor, n, m_anchorUnits[0], m_anchorUnits[1]); at >= 0;
         at = findEither(t, at + 1, n, m_anchorUnits[0], m_anchorUnits[1])) {
        const qsizetype start = at - m_anchor;
        if (start + m > n)
            break;
        qsizetype j = 0;
        while (j < m && map[t[start + j]] == query[j])
            ++j;
        if (j == m)
            return true;
    }
    // Found nowhere as the table keys it; a text with a unit that upper-cases
    // to more than one is keyed whole, as foundIn does.
    if (Q_UNLIKELY(hasSlowUnit(t, n, map)))
        return slowFoundIn(text);
    return false;
}

bool MatchFinder::foundIn(QStringView text)
{
    const qsizetype m = m_key.size();
    if (m == 0)
        return true;
    if (m_anchor >= 0)
        return anchoredFoundIn(text);
    // Compare only where the query's first character turns up; a character
    // without a one-to-one upper case sends the text down the slow path.
    const char16_t *map = keyTable().map.data();
    const char16_t *query = reinterpret_cast<const char16_t *>(m_key.utf16());
    const char16_t first = query[0];
    const char16_t *t = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t key = map[t[i]];
        if (Q_UNLIKELY(key == 0))
            return slowFoundIn(text);
        if (key != first || i + m > n)
            continue;
        qsizetype j = 1;
        while (j < m && map[t[i + j]] == query[j])
            ++j;
        if (j == m)
            return true;
    }
    return false;
}

bool MatchFinder::equals(QStringView text)
{
    matchKeyInto(text, m_buffer);
    return m_buffer == m_key;
}

bool MatchFinder::slowFoundIn(QStringView text)
{
    matchKeyInto(text, m_buffer);
    return m_matcher.indexIn(m_buffer) >= 0;
}
