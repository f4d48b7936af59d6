#include "core/views/matching.h"

#include "core/collation/collation.h"

#include <vector>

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

MatchFinder::MatchFinder(QStringView query) : m_key(matchKey(query)), m_matcher(m_key) { }

bool MatchFinder::foundIn(QStringView text)
{
    const qsizetype m = m_key.size();
    if (m == 0)
        return true;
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
