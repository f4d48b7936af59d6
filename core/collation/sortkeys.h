#pragma once

#include <QStringView>

#include <cstdint>
#include <functional>
#include <vector>

class Collation;

using TextAt = std::function<QStringView(qsizetype)>;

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
