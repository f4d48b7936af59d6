#pragma once

#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Collation;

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

    template<class Texts> SortKeys(const Collation &collation, const Texts &texts)
    {
        build(collation, qsizetype(texts.size()),
              [&texts](qsizetype index) { return QStringView(texts[index]); });
    }

    qsizetype count() const { return qsizetype(m_keys.size()); }
    Key key(qsizetype index) const { return m_keys[size_t(index)]; }
    bool equal(qsizetype a, qsizetype b) const { return compare(key(a), key(b)) == 0; }
    static int compare(Key a, Key b);

    // Indexes in key order; equal keys stay in index order.
    std::vector<qsizetype> stableOrder() const;

private:
    struct Part;
    void build(const Collation &collation, qsizetype count,
               const std::function<QStringView(qsizetype)> &text);

    std::vector<std::unique_ptr<unsigned char[]>> m_blocks;
    std::vector<Key> m_keys;
};
