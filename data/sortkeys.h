#pragma once

#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Collation;

using TextAt = std::function<QStringView(qsizetype)>;

// ICU sort keys of many texts, kept in a few large blocks. Sorting by memcmp
// of keys is several times faster than calling the collator per comparison.
class SortKeys
{
public:
    struct Key
    {
        const unsigned char *data;
        std::uint32_t length;
    };

    SortKeys(const Collation &collation, qsizetype count, const TextAt &text);

    qsizetype count() const { return qsizetype(m_keys.size()); }
    Key key(qsizetype index) const { return m_keys[size_t(index)]; }
    bool equal(qsizetype a, qsizetype b) const { return compare(key(a), key(b)) == 0; }
    static int compare(Key a, Key b);

    // Indexes in key order; equal keys stay in index order.
    std::vector<std::uint32_t> stableOrder() const;

private:
    struct Part;

    std::vector<std::unique_ptr<unsigned char[]>> m_blocks;
    std::vector<Key> m_keys;
};

// The texts in collation order, equal texts in index order, and for each
// place in that order whether its text differs from the one before (the
// first place always does).
struct CollationOrder
{
    std::vector<std::uint32_t> order;
    std::vector<std::uint8_t> startsGroup;
};

// Sorts by the first eight bytes of each key first, which are cheap to make,
// and makes whole keys only for runs of texts that agree in those bytes, so
// that the keys of a million lines are never all in memory at once.
CollationOrder SortByCollation(const Collation &collation, qsizetype count, const TextAt &text);

template<class Texts> CollationOrder SortByCollation(const Collation &collation, const Texts &texts)
{
    return SortByCollation(collation, qsizetype(texts.size()),
                           [&texts](qsizetype index) { return QStringView(texts[index]); });
}
