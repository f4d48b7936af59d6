#include "core/directories/recordlist.h"

#include "core/collation/collation.h"
#include "core/collation/sortkeys.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// Reorders lines in place so that lines[k] becomes the old lines[order[k]],
// and drops the lines that order leaves out. No second list is made: a
// million lines cost a second array of 24 MB otherwise.
void permuteInPlace(QStringList &lines, const std::vector<std::uint32_t> &order)
{
    const size_t count = size_t(lines.size());
    // A file kept in order keeps every line where it is.
    bool same = order.size() == count;
    for (size_t i = 0; same && i < count; ++i)
        same = order[i] == i;
    if (same)
        return;
    // Complete order to a permutation: the dropped lines go to the end.
    std::vector<std::uint32_t> source(order);
    source.reserve(count);
    {
        std::vector<bool> kept(count, false);
        for (std::uint32_t index : order)
            kept[index] = true;
        for (size_t i = 0; i < count; ++i) {
            if (!kept[i])
                source.push_back(std::uint32_t(i));
        }
    }
    // Follow each cycle once; a place is done when it points at itself.
    for (size_t start = 0; start < count; ++start) {
        if (source[start] == start)
            continue;
        QString held = std::move(lines[qsizetype(start)]);
        size_t place = start;
        for (;;) {
            const size_t from = source[place];
            source[place] = std::uint32_t(place);
            if (from == start) {
                lines[qsizetype(place)] = std::move(held);
                break;
            }
            lines[qsizetype(place)] = std::move(lines[qsizetype(from)]);
            place = from;
        }
    }
    lines.resize(qsizetype(order.size()));
}

// The comparison sort the keyed sort falls back on when there is no memory
// for the keys: in place (stable_sort does without its buffer when it cannot
// have one), equal lines in their order. With dropEqual, only the first of
// every run of equal lines stays.
void sortByComparison(QStringList &lines, const Collation &order, bool dropEqual)
{
    const auto less = [&order](const QString &a, const QString &b) { return order.compare(a, b) < 0; };
    std::stable_sort(lines.begin(), lines.end(), less);
    if (!dropEqual)
        return;
    const auto end = std::unique(lines.begin(), lines.end(), [&order](const QString &a, const QString &b) {
        return order.compare(a, b) == 0;
    });
    lines.erase(end, lines.end());
}

} // namespace

RecordList::RecordList(const Collation *collation) : m_collation(collation) { }

const Collation &RecordList::collation() const
{
    return m_collation ? *m_collation : Collation::recordOrder();
}

void RecordList::setSorted(bool sorted)
{
    if (sorted == m_sorted)
        return;
    m_sorted = sorted;
    // A list that is still in order from its last sort (a loader switches
    // Sorted off and on right after filling a sorted list) needs no sort.
    if (!sorted || m_lines.size() < 2 || m_inOrder)
        return;
    // Switching on sorts everything and drops nothing.
    try {
        const CollationOrder order = SortByCollation(collation(), m_lines);
        permuteInPlace(m_lines, order.order);
    } catch (const std::bad_alloc &) {
        // Nothing has moved yet when the keys do not fit.
        sortByComparison(m_lines, collation(), false);
    }
    m_inOrder = true;
    changed();
}

void RecordList::clear()
{
    // The room goes too: a list cleared because memory ran out must give it back.
    m_lines = QStringList();
    m_inOrder = true;
    changed();
}

void RecordList::add(const QString &line)
{
    changed();
    if (!m_sorted) {
        m_lines.append(line);
        m_inOrder = m_lines.size() < 2;
        return;
    }
    const Collation &order = collation();
    const auto place = std::lower_bound(
        m_lines.cbegin(), m_lines.cend(), line,
        [&order](const QString &present, const QString &added) { return order.compare(present, added) < 0; });
    if (place != m_lines.cend() && order.compare(*place, line) == 0)
        return;
    m_lines.insert(place - m_lines.cbegin(), line);
}

void RecordList::addAll(const QStringList &lines)
{
    QStringList shared = lines;
    addAllImpl(shared, false);
}

void RecordList::addAll(QStringList &&lines)
{
    addAllImpl(lines, true);
}

// take: lines belongs to this call and may be reordered and emptied.
void RecordList::addAllImpl(QStringList &lines, bool take)
{
    if (lines.isEmpty())
        return;
    changed();
    if (!m_sorted) {
        if (m_lines.isEmpty())
            m_lines = take ? std::move(lines) : lines;
        else
            m_lines.append(lines);
        m_inOrder = m_lines.size() < 2;
        return;
    }
    if (lines.size() == 1) {
        add(std::as_const(lines).first());
        return;
    }

    // One by one, each line would go to its place and be dropped when an equal
    // one is present already, either from before or from earlier in lines. A
    // stable sort that keeps the first of every run of equal lines, merged with
    // the present lines (which win over equal new ones), gives the same list.
    const Collation &order = collation();
    std::vector<std::uint32_t> kept;
    bool keyed = true;
    try {
        const CollationOrder sorted = SortByCollation(order, lines);
        kept.reserve(sorted.order.size());
        for (size_t i = 0; i < sorted.order.size(); ++i) {
            if (sorted.startsGroup[i])
                kept.push_back(sorted.order[i]);
        }
    } catch (const std::bad_alloc &) {
        keyed = false;
    }

    if (m_lines.isEmpty()) {
        if (!take)
            lines.detach();
        if (keyed) {
            try {
                permuteInPlace(lines, kept);
            } catch (const std::bad_alloc &) {
                keyed = false; // it fails before it moves anything
            }
        }
        if (!keyed)
            sortByComparison(lines, order, true);
        m_lines = std::move(lines);
        m_inOrder = true;
        if (!take)
            lines = QStringList();
        return;
    }
    if (!keyed)
        throw std::bad_alloc();

    QStringList merged;
    merged.reserve(m_lines.size() + qsizetype(kept.size()));
    qsizetype p = 0;
    auto next = kept.cbegin();
    while (p < m_lines.size() && next != kept.cend()) {
        const QString &added = std::as_const(lines)[qsizetype(*next)];
        const int c = order.compare(std::as_const(m_lines)[p], added);
        if (c < 0) {
            merged.append(std::move(m_lines[p++]));
        } else if (c > 0) {
            merged.append(added);
            ++next;
        } else {
            ++next; // an equal line is present: the new one is dropped
        }
    }
    for (; p < m_lines.size(); ++p)
        merged.append(std::move(m_lines[p]));
    for (; next != kept.cend(); ++next)
        merged.append(std::as_const(lines)[qsizetype(*next)]);
    m_lines.swap(merged);
    m_inOrder = true;
}

void RecordList::assign(const RecordList &other)
{
    if (&other == this)
        return;
    QStringList lines = other.m_lines;
    clear();
    addAllImpl(lines, false);
}

void RecordList::assign(RecordList &&other)
{
    if (&other == this)
        return;
    QStringList lines = std::move(other.m_lines);
    other.clear();
    clear();
    addAllImpl(lines, true);
}

void RecordList::changed()
{
    m_scanOrder.clear();
    m_scanOrder.shrink_to_fit();
}

namespace {

// Lines in memory order: a radix sort by address, 16 bits a pass over the
// distance from the lowest line in 16-byte steps (no two lines start closer),
// as many passes as the spread needs (lines come from the heap and from
// mapped blocks far apart). A comparison sort of a million lines takes
// several times as long.
void sortByAddress(std::vector<LineRef> &refs)
{
    const auto address = [](const LineRef &ref) { return reinterpret_cast<std::uintptr_t>(ref.data); };
    // Each pass clears and sums 65,536 counters: for a short list (the
    // shipped files, a search's few hits) a comparison sort is the cheaper.
    constexpr size_t RadixFrom = 4096;
    if (refs.size() < RadixFrom) {
        std::sort(refs.begin(), refs.end(),
                  [&address](const LineRef &a, const LineRef &b) { return address(a) < address(b); });
        return;
    }
    std::uintptr_t lowest = address(refs.front());
    std::uintptr_t highest = lowest;
    for (const LineRef &ref : refs) {
        lowest = std::min(lowest, address(ref));
        highest = std::max(highest, address(ref));
    }
    constexpr int Step = 4;
    const std::uintptr_t spread = (highest - lowest) >> Step;
    std::vector<LineRef> other(refs.size());
    std::vector<std::uint32_t> starts(0x10001);
    for (int shift = 0; shift < 64 && (spread >> shift) != 0; shift += 16) {
        const auto digit = [&](const LineRef &ref) {
            return std::uint32_t(((address(ref) - lowest) >> Step >> shift) & 0xFFFFu);
        };
        std::fill(starts.begin(), starts.end(), 0);
        for (const LineRef &ref : refs)
            ++starts[digit(ref) + 1];
        for (size_t d = 1; d < starts.size(); ++d)
            starts[d] += starts[d - 1];
        for (const LineRef &ref : refs)
            other[starts[digit(ref)]++] = ref;
        refs.swap(other);
    }
}

} // namespace

const std::vector<LineRef> &RecordList::scanOrder() const
{
    if (m_scanOrder.size() != size_t(m_lines.size())) {
        m_scanOrder.resize(size_t(m_lines.size()));
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const QString &line = m_lines.at(i);
            m_scanOrder[size_t(i)] = {line.constData(), std::uint32_t(line.size()), std::uint32_t(i)};
        }
        sortByAddress(m_scanOrder);
    }
    return m_scanOrder;
}
