#include "data/sortkeys.h"

#include "data/collation.h"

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
        blocks.push_back(std::make_unique<unsigned char[]>(size));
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

std::vector<qsizetype> SortKeys::stableOrder() const
{
    // The first eight key bytes sit beside the index, so most comparisons
    // never touch the key blocks.
    struct Entry
    {
        std::uint64_t prefix;
        std::uint32_t index;
    };
    std::vector<Entry> entries(m_keys.size());
    for (size_t i = 0; i < m_keys.size(); ++i) {
        const Key &k = m_keys[i];
        std::uint64_t prefix = 0;
        for (std::uint32_t b = 0; b < 8; ++b)
            prefix = (prefix << 8) | (b < k.length ? k.data[b] : 0u);
        entries[i] = {prefix, std::uint32_t(i)};
    }
    std::sort(entries.begin(), entries.end(), [this](const Entry &a, const Entry &b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const int c = compare(m_keys[a.index], m_keys[b.index]);
        if (c != 0)
            return c < 0;
        return a.index < b.index;
    });
    std::vector<qsizetype> order(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        order[i] = entries[i].index;
    return order;
}
