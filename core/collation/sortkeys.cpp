#include "core/collation/sortkeys.h"

#include "core/collation/collation.h"
#include "core/collation/plainorder.h"
#include "core/concurrency/sidebyside.h"

// Sort keys are ICU's: byte strings whose memcmp order is the collation
// order, without zero bytes inside.

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Below this many texts a second thread costs more than it saves.
constexpr qsizetype ParallelThreshold = 20000;
// Runs up to this size get whole keys; larger ones are split by the next
// eight key bytes first, to bound the memory the keys take. Fewer texts than
// this are sorted by whole keys straight away: a first pass of partial keys
// only pays off when the whole keys would take much memory.
constexpr size_t WholeKeyRunLimit = 1 << 16;
// The key table costs about as much to make as ICU's keys of some 12,000
// lines (it asks ICU for every contraction): from this many texts on it is
// made and repaid several times over. Once made, every sort uses it.
constexpr qsizetype TableThreshold = 50000;

// Below this many texts, and without the key table, a comparison sort is
// cheaper than ICU's keys: ICU compares from the first character where two
// lines differ, while a key costs some 8,000 instructions a line.
constexpr qsizetype ComparisonSortLimit = 10000;

// Runs f(first, last) over [0, count), on two threads when count is large.
// The worker gets a collator of its own (ICU collators are not shared across
// threads), opened once for the run and kept by the collation.
template<class F> void inParallel(const Collation &collation, qsizetype count, F f)
{
    if (count < ParallelThreshold) {
        f(collation, 0, count);
        return;
    }
    const qsizetype middle = count / 2;
    const Collation::Twin own = collation.twin();
    RunSideBySide([&] { f(collation, 0, middle); }, [&] { f(*own, middle, count); });
}

struct Entry
{
    std::uint64_t word; // eight key bytes from the current depth on, big-endian
    std::uint32_t index; // of the text
    std::uint32_t written; // key bytes there were up to the end of this word
};

// memcmp order of two sort keys, a shorter key first when one is the start
// of the other.
int compareKeys(const unsigned char *a, std::uint32_t aLength, const unsigned char *b, std::uint32_t bLength)
{
    const int c = std::memcmp(a, b, std::min(aLength, bLength));
    if (c != 0)
        return c;
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

inline bool byWord(const Entry &a, const Entry &b)
{
    if (a.word != b.word)
        return a.word < b.word;
    if (a.written != b.written)
        return a.written < b.written;
    return a.index < b.index;
}

std::uint64_t wordAt(const unsigned char *bytes, std::uint32_t length, std::uint32_t offset)
{
    if (length >= offset + 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + offset, 8);
        return qFromBigEndian(word);
    }
    std::uint64_t word = 0;
    for (std::uint32_t b = offset; b < offset + 8; ++b)
        word = (word << 8) | (b < length ? bytes[b] : 0u);
    return word;
}

// Word number depth of the partial key of text.
Entry partialEntry(const Collation &collation, const SortKeyTable *table, const TextAt &text,
                   std::uint32_t index, std::uint32_t depth, std::vector<unsigned char> &buffer)
{
    const std::uint32_t wanted = 8 * (depth + 1);
    const QStringView t = text(index);
    int written = -1;
    if (table) {
        buffer.resize(std::max<size_t>(wanted, size_t(SortKeyTable::maxKeyLength(t.size()))));
        written = table->write(t, buffer.data(), int(wanted));
    }
    if (written < 0) {
        buffer.resize(wanted);
        written = collation.partialSortKey(t, buffer.data(), int(wanted));
    }
    const std::uint32_t length = std::uint32_t(std::max(written, 0));
    return {wordAt(buffer.data(), length, 8 * depth), index, length};
}

// Puts runs of entries whose partial keys agree into whole-key order and
// marks the places whose text equals the one before. One per thread; its
// buffers serve run after run, as most runs are short.
class RunSorter
{
public:
    RunSorter(const Collation &collation, const SortKeyTable *table, const TextAt &text)
        : m_collation(collation), m_table(table), m_text(text)
    { }

    void sort(Entry *run, size_t size, std::uint8_t *startsGroup)
    {
        m_keys.clear();
        // The texts of a run lie all over memory: look them all up first, and
        // fetch each a few keys ahead of its turn.
        m_views.resize(size);
        for (size_t i = 0; i < size; ++i)
            m_views[i] = m_text(run[i].index);
        size_t used = 0;
        for (size_t i = 0; i < size; ++i) {
#if defined(Q_CC_GNU) || defined(Q_CC_CLANG)
            if (i + 4 < size)
                __builtin_prefetch(m_views[i + 4].data());
#endif
            const QStringView t = m_views[i];
            if (m_table) {
                const size_t room = size_t(SortKeyTable::maxKeyLength(t.size()));
                if (m_arena.size() < used + room)
                    m_arena.resize((used + room) * 2);
                const int length = m_table->write(t, m_arena.data() + used);
                if (length >= 0) {
                    m_keys.push_back({std::uint32_t(used), std::uint32_t(length)});
                    used += size_t(length);
                    continue;
                }
            }
            if (m_arena.size() < used + size_t(t.size()) * 3 + 16)
                m_arena.resize((used + size_t(t.size()) * 3 + 16) * 2);
            int needed = m_collation.sortKeyInto(t, m_arena.data() + used, int(m_arena.size() - used));
            if (needed > int(m_arena.size() - used)) {
                m_arena.resize(used + size_t(needed));
                needed = m_collation.sortKeyInto(t, m_arena.data() + used, needed);
            }
            const std::uint32_t length = std::uint32_t(std::max(needed - 1, 0));
            m_keys.push_back({std::uint32_t(used), length});
            used += length;
        }
        const unsigned char *arena = m_arena.data();
        const auto compare = [this, arena](std::uint32_t a, std::uint32_t b) {
            return compareKeys(arena + m_keys[a].offset, m_keys[a].length, arena + m_keys[b].offset,
                               m_keys[b].length);
        };
        m_order.resize(size);
        for (size_t i = 0; i < size; ++i)
            m_order[i] = std::uint32_t(i);
        // The run is in index order: ties broken by place keep that order.
        std::sort(m_order.begin(), m_order.end(), [&compare](std::uint32_t a, std::uint32_t b) {
            const int c = compare(a, b);
            return c != 0 ? c < 0 : a < b;
        });
        m_indexes.resize(size);
        for (size_t i = 0; i < size; ++i)
            m_indexes[i] = run[m_order[i]].index;
        for (size_t i = 0; i < size; ++i) {
            run[i].index = m_indexes[i];
            if (i > 0)
                startsGroup[i] = compare(m_order[i - 1], m_order[i]) == 0 ? 0 : 1;
        }
    }

private:
    struct KeyPlace
    {
        std::uint32_t offset;
        std::uint32_t length;
    };

    const Collation &m_collation;
    const SortKeyTable *m_table;
    const TextAt &m_text;
    std::vector<unsigned char> m_arena;
    std::vector<KeyPlace> m_keys;
    std::vector<QStringView> m_views;
    std::vector<std::uint32_t> m_order;
    std::vector<std::uint32_t> m_indexes;
};

struct Range
{
    size_t begin;
    size_t end;
    std::uint32_t depth;
};

} // namespace

CollationOrder SortByCollation(const Collation &collation, qsizetype count, const TextAt &text)
{
    CollationOrder result;
    const SortKeyTable *table
        = count >= TableThreshold ? collation.sortKeyTable() : collation.sortKeyTableIfMade();
    if (!table && count < ComparisonSortLimit) {
        result.order.resize(size_t(count));
        for (size_t i = 0; i < result.order.size(); ++i)
            result.order[i] = std::uint32_t(i);
        // Texts of plain characters compare by table, the rest through ICU;
        // whether a text is plain is found once.
        const PlainOrder *plainOrder = collation.plainOrder();
        std::vector<QStringView> texts(static_cast<size_t>(count));
        std::vector<std::uint8_t> plain(static_cast<size_t>(count), 0);
        for (qsizetype i = 0; i < count; ++i) {
            texts[size_t(i)] = text(i);
            plain[size_t(i)] = plainOrder && plainOrder->isPlain(texts[size_t(i)]);
        }
        const auto compare = [&](std::uint32_t a, std::uint32_t b) {
            return plain[a] && plain[b] ? plainOrder->compare(texts[a], texts[b])
                                        : collation.compare(texts[a], texts[b]);
        };
        // Files kept in order (as the shipped ones are) need one comparison
        // a line; the first pair out of order ends the check.
        result.startsGroup.assign(size_t(count), 1);
        bool inOrder = true;
        for (qsizetype i = 1; i < count && inOrder; ++i) {
            const int c = compare(std::uint32_t(i - 1), std::uint32_t(i));
            inOrder = c <= 0;
            result.startsGroup[size_t(i)] = c != 0;
        }
        if (inOrder)
            return result;
        // Stable: equal texts stay in index order.
        std::stable_sort(result.order.begin(), result.order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return compare(a, b) < 0; });
        for (size_t i = 1; i < result.order.size(); ++i)
            result.startsGroup[i] = compare(result.order[i - 1], result.order[i]) != 0;
        return result;
    }
    if (size_t(count) <= WholeKeyRunLimit) {
        // Few texts: one run of whole keys, on this thread.
        std::vector<Entry> entries(static_cast<size_t>(count));
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i].index = std::uint32_t(i);
        result.startsGroup.assign(size_t(count), 1);
        RunSorter(collation, table, text).sort(entries.data(), entries.size(), result.startsGroup.data());
        result.order.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            result.order[i] = entries[i].index;
        return result;
    }
    std::vector<Entry> entries(static_cast<size_t>(count));
    inParallel(collation, count, [&](const Collation &own, qsizetype first, qsizetype last) {
        std::vector<unsigned char> buffer;
        for (qsizetype i = first; i < last; ++i)
            entries[size_t(i)] = partialEntry(own, table, text, std::uint32_t(i), 0, buffer);
    });
    result.startsGroup.assign(size_t(count), 1);

    // Split by partial key words until every run is small enough for whole
    // keys, or holds texts whose whole partial keys are equal.
    std::vector<Range> wholeKeyRuns;
    std::vector<Range> pending {{0, entries.size(), 0}};
    std::vector<unsigned char> buffer;
    while (!pending.empty()) {
        const Range range = pending.back();
        pending.pop_back();
        const auto first = entries.begin() + std::ptrdiff_t(range.begin);
        const auto last = entries.begin() + std::ptrdiff_t(range.end);
        std::sort(first, last, [](const Entry &a, const Entry &b) { return byWord(a, b); });
        for (auto runBegin = first; runBegin != last;) {
            auto runEnd = runBegin + 1;
            while (runEnd != last && runEnd->word == runBegin->word && runEnd->written == runBegin->written)
                ++runEnd;
            const size_t begin = size_t(runBegin - entries.begin());
            const size_t end = size_t(runEnd - entries.begin());
            if (end - begin > 1) {
                const bool keyEnded = runBegin->written < 8 * (range.depth + 1);
                if (keyEnded) {
                    // Same partial key: equal texts, already in index order.
                    std::fill(result.startsGroup.begin() + std::ptrdiff_t(begin + 1),
                              result.startsGroup.begin() + std::ptrdiff_t(end), std::uint8_t(0));
                } else if (end - begin <= WholeKeyRunLimit) {
                    wholeKeyRuns.push_back({begin, end, range.depth});
                } else {
                    for (auto it = runBegin; it != runEnd; ++it)
                        *it = partialEntry(collation, table, text, it->index, range.depth + 1, buffer);
                    pending.push_back({begin, end, range.depth + 1});
                }
            }
            runBegin = runEnd;
        }
    }

    // The whole-key runs are independent; two threads take half the texts each.
    size_t total = 0;
    for (const Range &run : wholeKeyRuns)
        total += run.end - run.begin;
    size_t split = 0;
    for (size_t sum = 0; split < wholeKeyRuns.size() && sum < total / 2; ++split)
        sum += wholeKeyRuns[split].end - wholeKeyRuns[split].begin;
    const auto sortRuns = [&](const Collation &own, size_t from, size_t to) {
        RunSorter sorter(own, table, text);
        for (size_t r = from; r < to; ++r) {
            const Range &run = wholeKeyRuns[r];
            sorter.sort(entries.data() + run.begin, run.end - run.begin,
                        result.startsGroup.data() + run.begin);
        }
    };
    if (qsizetype(total) < ParallelThreshold) {
        sortRuns(collation, 0, wholeKeyRuns.size());
    } else {
        const Collation::Twin own = collation.twin();
        RunSideBySide([&] { sortRuns(collation, 0, split); },
                      [&] { sortRuns(*own, split, wholeKeyRuns.size()); });
    }

    result.order.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        result.order[i] = entries[i].index;
    return result;
}
