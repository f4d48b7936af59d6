// Registry index files: any bytes -> no index, or a table whose every
// lookup stays inside the file and answers only with a range that holds the
// number. Each input is read as it is (the checksums stop most changes) and
// once more with its checksums made right, so that changes reach the checks
// of the sections behind them; an index whose checksums are right is never
// found damaged.
#include "core/numbers/registryindex.h"
#include "fuzzcommon.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Where the header keeps the sections and its checksums (registryindex.h).
constexpr size_t HeaderSize = 160;
constexpr size_t SourcesAt = 64;
constexpr size_t EntriesAt = 80;
constexpr size_t BytesAt = 112;
constexpr size_t SumsAt = 128;
constexpr size_t SourcesCrcAt = 144;
constexpr size_t SumsCrcAt = 148;
constexpr size_t HeaderCrcAt = 152;
// Lookups per input: enough to reach every block of a seed.
constexpr size_t MaxProbedEntries = 64;
constexpr std::uint32_t MaxProbedTexts = 64;

// The bytes copied to 8-byte aligned memory, as a mapping is.
struct Copy
{
    std::shared_ptr<std::vector<std::uint64_t>> words;
    size_t size;
    char *data() const { return reinterpret_cast<char *>(words->data()); }
    QByteArrayView view() const { return {data(), qsizetype(size)}; }
};

Copy copyOf(const std::uint8_t *data, size_t size)
{
    Copy copy {std::make_shared<std::vector<std::uint64_t>>(size / 8 + 1), size};
    if (size > 0)
        std::memcpy(copy.data(), data, size);
    return copy;
}

std::uint64_t u64At(const char *bytes, size_t at)
{
    std::uint64_t value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

void putU32(char *bytes, size_t at, std::uint32_t value)
{
    std::memcpy(bytes + at, &value, sizeof value);
}

bool inside(std::uint64_t offset, std::uint64_t size, size_t fileSize)
{
    return offset <= fileSize && size <= fileSize - offset;
}

// Every checksum made right for the bytes as they are, where the header's
// offsets allow.
void reseal(char *bytes, size_t size)
{
    if (size < HeaderSize)
        return;
    const std::uint64_t sources = u64At(bytes, SourcesAt), sourcesSize = u64At(bytes, SourcesAt + 8);
    const std::uint64_t entries = u64At(bytes, EntriesAt);
    const std::uint64_t textBytes = u64At(bytes, BytesAt), textBytesSize = u64At(bytes, BytesAt + 8);
    const std::uint64_t sums = u64At(bytes, SumsAt), sumsSize = u64At(bytes, SumsAt + 8);
    if (inside(sources, sourcesSize, size))
        putU32(bytes, SourcesCrcAt, RegistryIndexCrc(bytes + sources, sourcesSize));
    if (inside(textBytes, textBytesSize, size) && entries <= textBytes + textBytesSize
        && inside(sums, sumsSize, size)) {
        const std::uint64_t checked = textBytes + textBytesSize - entries;
        for (std::uint64_t at = 0, block = 0; at < checked && (block + 1) * 4 <= sumsSize;
             at += RegistryIndexBlock, ++block) {
            const auto length = size_t(std::min<std::uint64_t>(RegistryIndexBlock, checked - at));
            putU32(bytes, size_t(sums + block * 4), RegistryIndexCrc(bytes + entries + at, length));
        }
    }
    if (inside(sums, sumsSize, size))
        putU32(bytes, SumsCrcAt, RegistryIndexCrc(bytes + sums, sumsSize));
    putU32(bytes, HeaderCrcAt, RegistryIndexCrc(bytes, HeaderCrcAt));
}

void lookUp(const RegistryTable &table, std::uint64_t number)
{
    for (qsizetype at : table.find(number)) {
        FUZZ_CHECK(at >= 0 && at < table.size());
        if (const RegistryTable::Entry *entry = table.entry(at)) {
            FUZZ_CHECK(entry->first <= number && entry->last() >= number);
            const RegistryRange range = table.range(*entry);
            FUZZ_CHECK(!range.code.isEmpty());
        }
    }
}

void exercise(const RegistryIndexContents &index)
{
    const RegistryTable &table = index.table;
    FUZZ_CHECK(index.files.size() == 4);
    for (size_t i = 0; i < MaxProbedEntries && qsizetype(i) < table.size(); ++i) {
        // Spread over the whole table, its last entry included.
        const auto at = qsizetype(i * size_t(table.size() - 1) / MaxProbedEntries);
        if (const RegistryTable::Entry *entry = table.entry(at)) {
            lookUp(table, entry->first);
            lookUp(table, entry->last());
        }
    }
    for (std::uint64_t number : {0ULL, 9123456789ULL, 3422000000ULL, ~0ULL})
        lookUp(table, number);
    for (std::uint32_t id = 0; id < MaxProbedTexts; ++id)
        table.text(id);
    const RegistryTable::Entries all = table.entries();
    // All of them, or none when a block of them is damaged.
    FUZZ_CHECK(all.empty() || qsizetype(all.size()) == table.size());
    if (!table.damaged())
        FUZZ_CHECK(qsizetype(all.size()) == table.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        const Copy copy = copyOf(data, size);
        if (std::optional<RegistryIndexContents> index = ReadRegistryIndex(copy.view(), copy.words))
            exercise(*index);
    }
    const Copy sealed = copyOf(data, size);
    reseal(sealed.data(), size);
    if (std::optional<RegistryIndexContents> index = ReadRegistryIndex(sealed.view(), sealed.words)) {
        exercise(*index);
        FUZZ_CHECK(!index->table.damaged());
    }
    return 0;
}
