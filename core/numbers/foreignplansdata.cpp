/*
 * Builds and maps the single data file that carries libphonenumber's metadata together with the
 * per-calling-code geocoding tables. write() lays the file out in memory: header, code records,
 * each table's 32-bit arrays, the metadata, padding, then the text pool. It then writes it to a
 * temporary file and renames it over the path. open() maps the file read-only and checks the
 * header's bounds and checksum. It builds a ForeignPlanEngine and a ForeignPlaces whose pointers
 * all alias the mapping, so the mapping must outlive both.
 */
#include "core/numbers/foreignplansdata.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// The layout, in the byte order of the machine that builds and runs it:
//   header: magic, version, file size, checksum (FNV-1a of the header with
//           a zero checksum, the code records and the metadata), then the
//           offset and size of the metadata, of the code records and of the
//           text pool;
//   code records, ascending: the calling code, then its Russian and its
//           English table, each: present, entries, offset of the prefixes,
//           offset of the text offsets, lengths, offset of the lengths;
//   arrays of 32-bit numbers; the metadata's bytes; the texts, each ending
//   with a NUL.
constexpr char Magic[8] = {'R', 'V', 'F', 'P', 'L', 'A', 'N', 'S'};
// A file of any other version is refused by open() with OtherVersionText.
constexpr std::uint32_t Version = 1;

// Copied with memcpy from the file's first bytes; fileSize must equal the mapped size, and every
// offset counts from the file's start.
struct Header
{
    char magic[8];
    std::uint32_t version;
    std::uint32_t fileSize;
    std::uint64_t checksum;
    std::uint32_t metadataOffset;
    std::uint32_t metadataSize;
    std::uint32_t codesOffset;
    std::uint32_t codeCount;
    std::uint32_t poolOffset;
    std::uint32_t poolSize;
};

// A zero present marks an absent table whose other fields are zero; size counts both the prefixes
// and the text offsets, and lengthCount counts the lengths.
struct TableRecord
{
    std::uint32_t present;
    std::uint32_t size;
    std::uint32_t prefixesOffset;
    std::uint32_t textOffsetsOffset;
    std::uint32_t lengthCount;
    std::uint32_t lengthsOffset;
};

// One per entry of places.tables(), in that map's ascending order of calling code.
struct CodeRecord
{
    std::int32_t code;
    TableRecord russian;
    TableRecord english;
};

constexpr const char *MissingText = "no such file";
constexpr const char *NotMappedText = "cannot be mapped";
constexpr const char *TooShortText = "shorter than its header";
constexpr const char *OtherFileText = "not a data file of the foreign plans";
constexpr const char *OtherVersionText = "of another version";
constexpr const char *CutText = "not of the size its header gives";
constexpr const char *OutsideText = "a part lies outside the file";
constexpr const char *DamagedText = "damaged (checksum)";
constexpr const char *NoPlansText = "no numbering plan in its metadata";
constexpr const char *TooLargeText = "more data than the layout holds";

// The 64-bit FNV-1a offset basis and prime.
constexpr std::uint64_t FnvOffset = 14695981039346656037ULL;
constexpr std::uint64_t FnvPrime = 1099511628211ULL;

std::uint64_t fnv1a(std::uint64_t hash, const void *bytes, std::size_t size)
{
    const auto *p = static_cast<const unsigned char *>(bytes);
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * FnvPrime;
    return hash;
}

// Callers must have checked that both ranges lie inside file. write() calls this while the header
// bytes in its buffer are still zero, which is harmless because the header is hashed from the
// argument, not from file.
std::uint64_t checksumOf(const char *file, const Header &header)
{
    Header unsummed = header;
    unsummed.checksum = 0;
    std::uint64_t hash = fnv1a(FnvOffset, &unsummed, sizeof unsummed);
    hash = fnv1a(hash, file + header.codesOffset, std::size_t(header.codeCount) * sizeof(CodeRecord));
    return fnv1a(hash, file + header.metadataOffset, header.metadataSize);
}

// count items of itemSize at offset lie inside a file of size bytes, aligned.
bool inside(std::uint64_t offset, std::uint64_t count, std::uint64_t itemSize, std::uint64_t size)
{
    // Dividing instead of multiplying keeps count * itemSize from overflowing; e.g. size 100,
    // offset 96, itemSize 4 admits a count of at most 1. itemSize must be nonzero.
    return offset % alignof(std::uint32_t) == 0 && offset <= size && count <= (size - offset) / itemSize;
}

bool readTable(const char *file, std::size_t size, const Header &header, const TableRecord &record,
               ForeignPlaces::Table &table, bool &present)
{
    // For an absent table, table is left as it was and the read still succeeds.
    present = record.present != 0;
    if (!present)
        return true;
    // The caps keep the sizes within the int fields of ForeignPlaces::Table.
    if (!inside(record.prefixesOffset, record.size, sizeof(std::int32_t), size)
        || !inside(record.textOffsetsOffset, record.size, sizeof(std::uint32_t), size)
        || !inside(record.lengthsOffset, record.lengthCount, sizeof(std::int32_t), size)
        || record.size > std::uint32_t(INT32_MAX) || record.lengthCount > std::uint32_t(INT32_MAX))
        return false;
    table.prefixes = reinterpret_cast<const std::int32_t *>(file + record.prefixesOffset);
    table.size = int(record.size);
    table.textOffsets = reinterpret_cast<const std::uint32_t *>(file + record.textOffsetsOffset);
    // All tables share the one pool, and their text offsets index into it.
    table.textPool = file + header.poolOffset;
    table.textPoolSize = header.poolSize;
    table.lengths = reinterpret_cast<const std::int32_t *>(file + record.lengthsOffset);
    table.lengthCount = int(record.lengthCount);
    return true;
}

// Appends 32-bit numbers to the file's bytes and gives their offset.
template<typename Number> std::uint32_t appendNumbers(std::string &file, const Number *numbers, int count)
{
    // The offset is the file's length before appending; it is 4-aligned only because write() keeps
    // the length a multiple of 4 up to this point. A count of zero or less appends nothing but
    // still yields an offset.
    const auto offset = std::uint32_t(file.size());
    if (count > 0)
        file.append(reinterpret_cast<const char *>(numbers), std::size_t(count) * sizeof(Number));
    return offset;
}

class TextPool
{
public:
    // Any text, null or empty, that add() is given maps to this offset 0.
    TextPool() { m_pool.push_back('\0'); } // offset 0: the empty text
    std::uint32_t add(const char *text)
    {
        if (!text || !*text)
            return 0;
        // Equal texts share one offset. For example, the pool starts as 1 byte, adding "Berlin"
        // yields offset 1 and grows it to 8, and adding "Berlin" again yields 1 without growing.
        const auto [found, added] = m_offsets.try_emplace(text, std::uint32_t(m_pool.size()));
        if (added)
            m_pool.append(text).push_back('\0');
        return found->second;
    }
    const std::string &bytes() const { return m_pool; }

private:
    std::string m_pool;
    std::unordered_map<std::string, std::uint32_t> m_offsets;
};

// Text offsets are gathered before any array is appended, since the pool is written separately at
// the end. An absent table gives an all-zero record, and a negative size is written as 0.
TableRecord appendTable(std::string &file, const ForeignPlaces::Table &table, bool present, TextPool &pool)
{
    TableRecord record {};
    record.present = present;
    if (!present)
        return record;
    std::vector<std::uint32_t> offsets;
    offsets.reserve(std::size_t(std::max(table.size, 0)));
    for (int i = 0; i < table.size; ++i)
        offsets.push_back(pool.add(table.text(i)));
    record.size = std::uint32_t(std::max(table.size, 0));
    record.prefixesOffset = appendNumbers(file, table.prefixes, table.size);
    record.textOffsetsOffset = appendNumbers(file, offsets.data(), table.size);
    record.lengthCount = std::uint32_t(std::max(table.lengthCount, 0));
    record.lengthsOffset = appendNumbers(file, table.lengths, table.lengthCount);
    return record;
}

// Must be called before anything else can change errno.
std::string systemError(const std::string &path, const char *what)
{
    return path + ": " + what + ": " + std::strerror(errno);
}

} // namespace

// Both objects must be gone before the mapping they point into is unmapped.
ForeignPlansData::~ForeignPlansData()
{
    // The engine and the places point into the mapping.
    m_engine.reset();
    m_places.reset();
    if (m_mapping)
        munmap(m_mapping, m_size);
}

// On failure error gets the path and a reason, and null is returned.
std::unique_ptr<ForeignPlansData> ForeignPlansData::open(const std::string &path, std::string &error)
{
    const auto fail = [&](const char *reason) {
        error = path + ": " + reason;
        return nullptr;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file gets the fixed text; any other open failure gets strerror's text.
    if (fd < 0)
        return errno == ENOENT ? fail(MissingText) : (error = systemError(path, "cannot open"), nullptr);
    struct stat status; // filled in by fstat
    // Directories and other non-regular files are refused before mapping.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return fail(OtherFileText);
    }
    const auto size = std::size_t(status.st_size);
    if (size < sizeof(Header)) {
        ::close(fd);
        return fail(TooShortText);
    }
    // The mapping stays valid after the descriptor is closed.
    void *mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapping == MAP_FAILED)
        return fail(NotMappedText);
    // From here data owns the mapping, so every failing return below unmaps it through the
    // destructor.
    std::unique_ptr<ForeignPlansData> data(new ForeignPlansData);
    data->m_mapping = mapping;
    data->m_size = size;
    const char *file = static_cast<const char *>(mapping);

    Header header {};
    // Copying avoids assuming the mapping's start is aligned for Header.
    std::memcpy(&header, file, sizeof header);
    if (std::memcmp(header.magic, Magic, sizeof Magic) != 0)
        return fail(OtherFileText);
    if (header.version != Version)
        return fail(OtherVersionText);
    if (header.fileSize != size)
        return fail(CutText);
    // Comparing against size minus the offset keeps offset plus size from overflowing. An empty
    // pool is refused because the next check reads its last byte.
    if (!inside(header.codesOffset, header.codeCount, sizeof(CodeRecord), size)
        || header.metadataOffset > size || header.metadataSize > size - header.metadataOffset
        || header.poolOffset > size || header.poolSize > size - header.poolOffset || header.poolSize == 0)
        return fail(OutsideText);
    // A NUL as the pool's last byte makes any text read from an offset inside the pool end inside
    // it.
    if (checksumOf(file, header) != header.checksum || file[header.poolOffset + header.poolSize - 1] != '\0')
        return fail(DamagedText);

    std::map<int, ForeignPlaces::CodeTables> tables;
    const auto *records = reinterpret_cast<const CodeRecord *>(file + header.codesOffset);
    for (std::uint32_t i = 0; i < header.codeCount; ++i) {
        ForeignPlaces::CodeTables code;
        if (!readTable(file, size, header, records[i].russian, code.russian, code.hasRussian)
            || !readTable(file, size, header, records[i].english, code.english, code.hasEnglish))
            return fail(OutsideText);
        // If a calling code repeats, emplace keeps its first record.
        tables.emplace(records[i].code, code);
    }
    // The engine reads its plans from the mapped metadata; zero calling codes means metadata that
    // is empty or not well formed.
    data->m_engine = std::make_unique<ForeignPlanEngine>(file + header.metadataOffset, header.metadataSize);
    if (data->m_engine->callingCodeCount() == 0)
        return fail(NoPlansText);
    data->m_places = std::make_unique<ForeignPlaces>(std::move(tables));
    return data;
}

// Builds the whole file in memory, then writes it. The path keeps its old content unless the
// rename succeeds.
bool ForeignPlansData::write(const std::string &path, std::string_view metadata, const ForeignPlaces &places,
                             std::string &error)
{
    // With these sizes, everything appended after the header and the records starts 4-aligned.
    static_assert(sizeof(Header) % alignof(std::uint32_t) == 0
                  && sizeof(CodeRecord) % alignof(std::uint32_t) == 0);
    std::string file(sizeof(Header), '\0');
    Header header {};
    std::memcpy(header.magic, Magic, sizeof Magic);
    header.version = Version;
    header.codeCount = std::uint32_t(places.tables().size());
    header.codesOffset = std::uint32_t(file.size());
    // The records' space is reserved here and filled only after their tables' arrays have been
    // appended and their offsets are known.
    file.append(std::size_t(header.codeCount) * sizeof(CodeRecord), '\0');
    TextPool pool;
    std::vector<CodeRecord> records;
    for (const auto &[code, tables] : places.tables()) {
        CodeRecord record {};
        record.code = code;
        record.russian = appendTable(file, tables.russian, tables.hasRussian, pool);
        record.english = appendTable(file, tables.english, tables.hasEnglish, pool);
        records.push_back(record);
    }
    std::memcpy(file.data() + header.codesOffset, records.data(), records.size() * sizeof(CodeRecord));
    header.metadataOffset = std::uint32_t(file.size());
    header.metadataSize = std::uint32_t(metadata.size());
    file.append(metadata);
    // Rounds up to a multiple of 4 after the metadata of arbitrary length; e.g. 1001 bytes become
    // 1004.
    file.resize((file.size() + 3) / 4 * 4, '\0');
    header.poolOffset = std::uint32_t(file.size());
    header.poolSize = std::uint32_t(pool.bytes().size());
    file.append(pool.bytes());
    // Every offset and size in the header is 32-bit.
    if (file.size() > UINT32_MAX) {
        error = path + ": " + TooLargeText;
        return false;
    }
    header.fileSize = std::uint32_t(file.size());
    header.checksum = checksumOf(file.data(), header);
    std::memcpy(file.data(), &header, sizeof header);

    // Writing beside the path and renaming means readers see either the old file or the whole new
    // one; the temporary is removed on each failure.
    const std::string temporary = path + ".new";
    std::FILE *out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        error = systemError(temporary, "cannot write");
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose is checked even after a full fwrite, since it flushes buffered bytes and can fail.
    if (std::fclose(out) != 0 || !written) {
        error = systemError(temporary, "cannot write");
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = systemError(path, "cannot replace");
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
