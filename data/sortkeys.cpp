#include "data/sortkeys.h"

#include "data/collation.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

constexpr size_t BlockSize = 1 << 20;
// Below this many texts a second thread costs more than it saves.
constexpr qsizetype ParallelThreshold = 20000;

} // namespace

// Keys of one range of texts, written into blocks of its own so that two
// threads never share an allocation.
struct SortKeys::Part
{
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    unsigned char *free = nullptr;
    size_t room = 0;

    void newBlock(size_t atLeast)
    {
        const size_t size = std::max(BlockSize, atLeast);
        // Not zero-filled: every byte handed out is written by the collator first.
        blocks.emplace_back(new unsigned char[size]);
        free = blocks.back().get();
        room = size;
    }

    void run(const Collation &collation, qsizetype first, qsizetype last,
             const std::function<QStringView(qsizetype)> &text, Key *keys)
    {
        for (qsizetype i = first; i < last; ++i) {
            const QStringView t = text(i);
            int needed = collation.sortKeyInto(t, free, int(std::min<size_t>(room, INT32_MAX)));
            if (needed <= 0) {
                keys[i] = {free, 0};
                continue;
            }
            if (size_t(needed) > room) {
                newBlock(size_t(needed));
                needed = collation.sortKeyInto(t, free, int(room));
            }
            // The terminating zero is not stored: lengths tell the keys apart.
            keys[i] = {free, std::uint32_t(needed - 1)};
            free += needed - 1;
            room -= size_t(needed - 1);
        }
    }
};

void SortKeys::build(const Collation &collation, qsizetype count,
                     const std::function<QStringView(qsizetype)> &text)
{
    m_keys.resize(size_t(count));
    if (count == 0)
        return;
    Part first;
    first.newBlock(BlockSize);
    if (count < ParallelThreshold) {
        first.run(collation, 0, count, text, m_keys.data());
    } else {
        // ICU collators are not to be shared between threads: the second
        // half gets its own.
        const qsizetype middle = count / 2;
        Part second;
        second.newBlock(BlockSize);
        std::thread worker([&] {
            const Collation own(collation.strength(), collation.localeName());
            second.run(own, middle, count, text, m_keys.data());
        });
        first.run(collation, 0, middle, text, m_keys.data());
        worker.join();
        for (auto &block : second.blocks)
            m_blocks.push_back(std::move(block));
    }
    for (auto &block : first.blocks)
        m_blocks.push_back(std::move(block));
}

int SortKeys::compare(Key a, Key b)
{
    const int c = std::memcmp(a.data, b.data, std::min(a.length, b.length));
    if (c != 0)
        return c;
    return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
}

namespace {

struct Entry
{
    std::uint64_t word; // eight key bytes from the current depth on, big-endian
    std::uint32_t index;
};

std::uint64_t keyWord(const SortKeys::Key &key, std::uint32_t offset)
{
    if (key.length >= offset + 8) {
        std::uint64_t word;
        std::memcpy(&word, key.data + offset, 8);
        return qFromBigEndian(word);
    }
    std::uint64_t word = 0;
    for (std::uint32_t b = offset; b < offset + 8; ++b)
        word = (word << 8) | (b < key.length ? key.data[b] : 0u);
    return word;
}

} // namespace

// Sorts by eight key bytes at a time: a run of entries whose bytes so far are
// equal is sorted again by the next eight. Keys hold no zero byte, so a key
// that ends inside a word differs from every longer one in that word; a run
// whose keys end there holds equal keys, which keep their index order.
std::vector<qsizetype> SortKeys::stableOrder() const
{
    std::vector<Entry> entries(m_keys.size());
    for (size_t i = 0; i < m_keys.size(); ++i)
        entries[i] = {keyWord(m_keys[i], 0), std::uint32_t(i)};

    struct Range
    {
        size_t begin;
        size_t end;
        std::uint32_t offset;
    };
    std::vector<Range> pending {{0, entries.size(), 0}};
    while (!pending.empty()) {
        const Range range = pending.back();
        pending.pop_back();
        const auto first = entries.begin() + std::ptrdiff_t(range.begin);
        const auto last = entries.begin() + std::ptrdiff_t(range.end);
        std::sort(first, last, [](const Entry &a, const Entry &b) { return a.word < b.word; });
        for (auto runBegin = first; runBegin != last;) {
            auto runEnd = runBegin + 1;
            while (runEnd != last && runEnd->word == runBegin->word)
                ++runEnd;
            if (runEnd - runBegin > 1) {
                const std::uint32_t next = range.offset + 8;
                if (m_keys[runBegin->index].length <= next) {
                    std::sort(runBegin, runEnd,
                              [](const Entry &a, const Entry &b) { return a.index < b.index; });
                } else {
                    for (auto it = runBegin; it != runEnd; ++it)
                        it->word = keyWord(m_keys[it->index], next);
                    pending.push_back(
                        {size_t(runBegin - entries.begin()), size_t(runEnd - entries.begin()), next});
                }
            }
            runBegin = runEnd;
        }
    }

    std::vector<qsizetype> order(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        order[i] = entries[i].index;
    return order;
}
