// The registry index's layout: made from a table, and read back with the
// header and small sections checked whole, the big ones block by block.
#include "core/numbers/registryindex.h"

#include "core/numbers/registry.h"

#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

using Entry = RegistryTable::Entry;
using Text = RegistryTable::Text;

// The sections are the table's own structures, byte for byte.
static_assert(sizeof(Entry) == 32 && std::is_trivially_copyable_v<Entry>);
// The entries and texts are written from the table's memory and read back in place by a cast, so
// their sizes are fixed here; a Text always takes 16 bytes, and the section size of textCount * 16
// checked on reading holds only because of this.
static_assert(sizeof(Text) == 16 && std::is_trivially_copyable_v<Text>);
// The entries section starts on a block boundary and a block holds a whole number of 32-byte
// entries, so no entry straddles two checked blocks.
static_assert(RegistryIndexBlock % sizeof(Entry) == 0);

constexpr char Magic[8] = {'R', 'U', 'V', 'A', 'L', 'I', 'D', 'X'};
// Reads as 0x04030201 on a machine of the other byte order.
constexpr std::uint32_t ByteOrderMark = 0x01020304;

// A byte range of the file; fitsIn checks it without overflow before end() is trusted on reading.
struct Section
{
    std::uint64_t offset;
    std::uint64_t size;
    std::uint64_t end() const { return offset + size; }
};

// Written and read with memcpy as the host's own struct, so its fields are in host byte order; the
// reader accepts only little-endian hosts with a matching byteOrder.
struct Header
{
    char magic[8];
    std::uint32_t byteOrder;
    std::uint32_t version;
    std::uint32_t headerSize;
    std::uint32_t blockSize;
    std::uint64_t fileSize;
    std::uint64_t entryCount;
    std::uint64_t textCount;
    std::uint64_t textByteCount;
    std::int64_t overlaps;
    Section sources;
    Section entries;
    Section texts;
    Section bytes;
    Section sums;
    std::uint32_t sourcesCrc;
    std::uint32_t sumsCrc;
    std::uint32_t headerCrc; // of the bytes before it
    // Padding to 160 bytes; `Header header {}` leaves it zero.
    std::uint32_t unused;
};
// 8 + 4*4 + 5*8 + 5*16 + 4*4 = 160, with no hidden padding, so the CRC over the header's bytes is
// well defined.
static_assert(sizeof(Header) == 160 && std::is_trivially_copyable_v<Header>);
// Is 152, so the header CRC covers everything before it, sourcesCrc and sumsCrc included, but not
// itself or the unused field.
constexpr size_t HeaderCrcSpan = offsetof(Header, headerCrc);

constexpr bool LittleEndianHost = QSysInfo::ByteOrder == QSysInfo::LittleEndian;

// Next multiple of step at or above value; 170 by 4 gives 172, 172 gives 172, 0 gives 0.
std::uint64_t roundedUp(std::uint64_t value, std::uint64_t step)
{
    return (value + step - 1) / step * step;
}

// The sources section: fields one after another, integers little-endian,
// texts as a 32-bit byte count and UTF-8.
class SectionWriter
{
public:
    void u32(std::uint32_t value)
    {
        const std::uint32_t le = qToLittleEndian(value);
        m_bytes.append(reinterpret_cast<const char *>(&le), sizeof le);
    }
    void u64(std::uint64_t value)
    {
        const std::uint64_t le = qToLittleEndian(value);
        m_bytes.append(reinterpret_cast<const char *>(&le), sizeof le);
    }
    // No terminator; an empty text is four zero bytes, read back as an empty QString.
    void text(const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        u32(std::uint32_t(utf8.size()));
        m_bytes.append(utf8);
    }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Reads what SectionWriter wrote; once anything does not fit, ok() is false
// and every read gives zero or an empty text.
class SectionReader
{
public:
    explicit SectionReader(QByteArrayView bytes) : m_bytes(bytes) { }
    std::uint32_t u32() { return take<std::uint32_t>(); }
    std::uint64_t u64() { return take<std::uint64_t>(); }
    QString text()
    {
        const std::uint32_t size = u32();
        // Compares with the bytes left before slicing, so a length from a damaged file cannot read
        // past the end; a reader that has already failed stays failed.
        if (!m_ok || size > size_t(m_bytes.size() - m_at))
            return fail(), QString();
        const QByteArrayView utf8 = m_bytes.sliced(m_at, qsizetype(size));
        m_at += qsizetype(size);
        return QString::fromUtf8(utf8);
    }
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_bytes.size(); }
    qsizetype left() const { return m_bytes.size() - m_at; }
    void fail() { m_ok = false; }

private:
    // Copies with memcpy because m_at has no alignment in the section.
    template<typename T> T take()
    {
        if (!m_ok || left() < qsizetype(sizeof(T)))
            return fail(), T(0);
        T value;
        std::memcpy(&value, m_bytes.data() + m_at, sizeof value);
        m_at += qsizetype(sizeof value);
        return qFromLittleEndian(value);
    }

    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

// 3 * 4 + 5 * 8 = 52 bytes; readStamp reads the same fields in the same order.
void writeStamp(SectionWriter &out, const RegistrySourceStamp &stamp)
{
    out.u32(stamp.kind);
    out.u32(stamp.mode);
    out.u32(stamp.owner);
    out.u64(stamp.device);
    out.u64(stamp.inode);
    out.u64(std::uint64_t(stamp.size));
    out.u64(std::uint64_t(stamp.modifiedNs));
    out.u64(std::uint64_t(stamp.changedNs));
}

RegistrySourceStamp readStamp(SectionReader &in)
{
    RegistrySourceStamp stamp;
    stamp.kind = in.u32();
    stamp.mode = in.u32();
    stamp.owner = in.u32();
    stamp.device = in.u64();
    stamp.inode = in.u64();
    // Signed fields travel as their unsigned bit pattern and are cast back, so negative values
    // survive.
    stamp.size = std::int64_t(in.u64());
    stamp.modifiedNs = std::int64_t(in.u64());
    stamp.changedNs = std::int64_t(in.u64());
    return stamp;
}

// Directories and reason, then a user and a program stamp per file, then the file count and each
// file's status; readSourcesSection must follow this order exactly.
QByteArray sourcesSection(const QList<RegistryFileStatus> &files, const RegistrySources &sources)
{
    SectionWriter out;
    out.text(sources.userDir);
    out.text(sources.programDir);
    out.text(sources.programReason);
    for (size_t file = 0; file < sources.user.size(); ++file) {
        writeStamp(out, sources.user[file]);
        writeStamp(out, sources.program[file]);
    }
    out.u32(std::uint32_t(files.size()));
    for (const RegistryFileStatus &status : files) {
        out.text(status.name);
        out.text(status.path);
        out.u32(status.userCopy ? 1 : 0);
        // A validity flag goes before the milliseconds, so an invalid date (written as 0) differs
        // from one at the epoch.
        out.u32(status.modified.isValid() ? 1 : 0);
        out.u64(std::uint64_t(status.modified.isValid() ? status.modified.toMSecsSinceEpoch() : 0));
        out.u64(std::uint64_t(status.size));
        out.u64(std::uint64_t(status.rows));
        out.u64(std::uint64_t(status.badRows));
        out.u64(std::uint64_t(status.overlaps));
        out.u32(std::uint32_t(status.problems.size()));
        for (const QString &problem : status.problems)
            out.text(problem);
        out.text(status.error);
    }
    return out.bytes();
}

// Appends to files and fills sources as it goes; on a false return both may be half filled, and
// ReadRegistryIndex then drops them with the whole index.
bool readSourcesSection(QByteArrayView bytes, RegistrySources &sources, QList<RegistryFileStatus> &files)
{
    SectionReader in(bytes);
    sources.userDir = in.text();
    sources.programDir = in.text();
    sources.programReason = in.text();
    for (size_t file = 0; file < sources.user.size(); ++file) {
        sources.user[file] = readStamp(in);
        sources.program[file] = readStamp(in);
    }
    // The file count must equal RegistryFileCount exactly; a stale index from a build with another
    // count is refused.
    if (in.u32() != std::uint32_t(RegistryFileCount))
        return false;
    // Stops as soon as a read fails; the final ok() check then returns false.
    for (int file = 0; file < RegistryFileCount && in.ok(); ++file) {
        RegistryFileStatus status;
        status.name = in.text();
        status.path = in.text();
        status.userCopy = in.u32() != 0;
        const bool dated = in.u32() != 0;
        const auto modified = qint64(in.u64());
        if (dated)
            status.modified = QDateTime::fromMSecsSinceEpoch(modified);
        status.size = qint64(in.u64());
        status.rows = qint64(in.u64());
        status.badRows = qint64(in.u64());
        status.overlaps = qint64(in.u64());
        const std::uint32_t problems = in.u32();
        // Each quoted problem takes at least its 4-byte length.
        if (problems > std::uint32_t(MaxQuotedProblems) || qsizetype(problems) * 4 > in.left())
            return false;
        for (std::uint32_t i = 0; i < problems; ++i)
            status.problems.append(in.text());
        status.error = in.text();
        // Each status must sit at its own file's position by name, and counts that came back
        // negative from the unsigned casts are refused.
        if (status.name != RegistryFileName(file) || status.size < 0 || status.rows < 0 || status.badRows < 0
            || status.overlaps < 0)
            return false;
        files.append(status);
    }
    // Trailing bytes after the last status also refuse the section.
    return in.ok() && in.atEnd();
}

// The sections of a read index, its big ones checked a block at a time the
// first time a lookup reaches them.
class IndexSections final : public RegistryTable::Sections
{
public:
    // make_unique value-initializes the array, so every block starts Unchecked.
    enum BlockState : std::uint8_t { Unchecked = 0, Good = 1, Bad = 2 };

    // The sections hold keeper for their whole life, so whatever owns data outlives every lookup
    // through them.
    IndexSections(const char *data, size_t size, const char *sums, std::shared_ptr<const void> keeper)
        : m_data(data), m_size(size), m_sums(sums),
          m_states(std::make_unique<std::atomic<std::uint8_t>[]>(blockCount(size))),
          m_keeper(std::move(keeper))
    { }

    // Rounds up, so a partial last block counts: size 0 gives 0, one byte over a block gives 2.
    static size_t blockCount(size_t size)
    {
        return size_t(roundedUp(size, RegistryIndexBlock) / RegistryIndexBlock);
    }

    // The range must lie wholly inside the checked region; each block it touches has its CRC
    // computed on first use and the result stored, so later lookups in a Good block cost one load.
    bool intact(const void *data, size_t size) const override
    {
        const auto at = reinterpret_cast<std::uintptr_t>(data) - reinterpret_cast<std::uintptr_t>(m_data);
        // at > m_size - size is written this way so at + size cannot overflow.
        if (damaged() || reinterpret_cast<std::uintptr_t>(data) < reinterpret_cast<std::uintptr_t>(m_data)
            || size > m_size || at > m_size - size)
            return fail();
        // An empty range inside the region needs no block, and skipping it avoids at + size - 1
        // wrapping when at is 0.
        if (size == 0)
            return true;
        // With a block of B bytes, at = B - 8 and size = 16 cover blocks 0 and 1.
        for (size_t block = at / RegistryIndexBlock; block <= (at + size - 1) / RegistryIndexBlock; ++block) {
            std::atomic<std::uint8_t> &state = m_states[block];
            // Relaxed order is enough: two threads racing on one block compute the same CRC and
            // store the same state.
            const std::uint8_t known = state.load(std::memory_order_relaxed);
            if (known == Good)
                continue;
            if (known == Bad)
                return fail();
            const size_t start = block * RegistryIndexBlock;
            const std::uint32_t crc
                = RegistryIndexCrc(m_data + start, std::min(RegistryIndexBlock, m_size - start));
            std::uint32_t expected;
            // The sums are little-endian 32-bit values, one per block in block order.
            std::memcpy(&expected, m_sums + block * sizeof expected, sizeof expected);
            const bool good = crc == qFromLittleEndian(expected);
            state.store(good ? Good : Bad, std::memory_order_relaxed);
            if (!good)
                return fail();
        }
        return true;
    }

private:
    // Records the damage and gives false, so callers can write `return fail();`.
    bool fail() const
    {
        m_damaged.store(true, std::memory_order_relaxed);
        return false;
    }

    // Entries, texts and text bytes lie back to back, so one region and one block numbering covers
    // all three.
    const char *m_data; // the entries' start; the checked blocks run from here
    size_t m_size; // to the text bytes' end
    const char *m_sums;
    std::unique_ptr<std::atomic<std::uint8_t>[]> m_states;
    std::shared_ptr<const void> m_keeper;
};

// Compares by subtraction so offset + size cannot overflow.
bool fitsIn(const Section &section, std::uint64_t fileSize)
{
    return section.offset <= fileSize && section.size <= fileSize - section.offset;
}

} // namespace

// Passing a previous result as crc continues the same sum, as MakeRegistryIndex does across
// pieces; starting from 0 gives a fresh sum.
std::uint32_t RegistryIndexCrc(const void *data, size_t size, std::uint32_t crc)
{
    // zlib's crc32 takes at most a uInt of bytes a call.
    auto p = static_cast<const Bytef *>(data);
    uLong sum = crc;
    while (size > 0) {
        const uInt step = uInt(std::min<size_t>(size, std::numeric_limits<uInt>::max()));
        sum = ::crc32(sum, p, step);
        p += step;
        size -= step;
    }
    return std::uint32_t(sum);
}

// Lays out the header, sources, entries, texts, text bytes and sums, computes a CRC per block of
// the middle three, and returns head, the three bodies and tail in file order.
RegistryIndexImage MakeRegistryIndex(const RegistryTable &table, const QList<RegistryFileStatus> &files,
                                     const RegistrySources &sources)
{
    const RegistryTable::Entries entries = table.entries();
    const std::vector<Text> &texts = table.texts();
    const std::vector<char> &textBytes = table.textBytes();
    const QByteArray sourcesBytes = sourcesSection(files, sources);

    Header header {};
    std::memcpy(header.magic, Magic, sizeof Magic);
    header.byteOrder = ByteOrderMark;
    header.version = RegistryIndexVersion;
    header.headerSize = sizeof(Header);
    header.blockSize = RegistryIndexBlock;
    header.entryCount = entries.size();
    header.textCount = texts.size();
    header.textByteCount = textBytes.size();
    header.overlaps = table.overlaps();
    // The sources section follows the 160-byte header directly.
    header.sources = {sizeof(Header), std::uint64_t(sourcesBytes.size())};
    // The entries start on a block boundary so the reader's blocks, counted from entries.offset,
    // meet the same bytes these sums cover.
    header.entries = {roundedUp(header.sources.end(), RegistryIndexBlock), entries.size() * sizeof(Entry)};
    // The entries offset and size are multiples of 32, so the texts start 32-byte aligned, which
    // the reader's alignof(Text) check needs.
    header.texts = {header.entries.end(), texts.size() * sizeof(Text)};
    header.bytes = {header.texts.end(), textBytes.size()};
    // The block-checked span: entries through the end of the text bytes.
    const std::uint64_t checked = header.bytes.end() - header.entries.offset;
    // Sums start on a 4-byte boundary: bytes ending at 1001 put them at 1004, with 3 zero bytes
    // between.
    header.sums = {roundedUp(header.bytes.end(), 4), IndexSections::blockCount(checked) * 4};
    header.fileSize = header.sums.end();

    // The checked sections lie one after another in the file, each from its
    // own memory: a block's sum may run across two of them.
    const QByteArrayView body[] = {
        {reinterpret_cast<const char *>(entries.data), qsizetype(header.entries.size)},
        {reinterpret_cast<const char *>(texts.data()), qsizetype(header.texts.size)},
        {textBytes.data(), qsizetype(header.bytes.size)},
    };
    QByteArray sums;
    sums.reserve(qsizetype(header.sums.size));
    // CRC of the current block, chained across pieces and reset by endBlock.
    std::uint32_t crc = 0;
    size_t inBlock = 0;
    auto endBlock = [&] {
        const std::uint32_t le = qToLittleEndian(crc);
        sums.append(reinterpret_cast<const char *>(&le), sizeof le);
        crc = 0;
        inBlock = 0;
    };
    for (QByteArrayView piece : body) {
        for (qsizetype at = 0; at < piece.size();) {
            // Takes what is left of the block or the piece: with 96 bytes free in the block and a
            // 200-byte piece, the first step is 96 and closes the block, the next starts a new one
            // with 104.
            const auto step
                = qsizetype(std::min<size_t>(RegistryIndexBlock - inBlock, size_t(piece.size() - at)));
            crc = RegistryIndexCrc(piece.data() + at, size_t(step), crc);
            inBlock += size_t(step);
            at += step;
            if (inBlock == RegistryIndexBlock)
                endBlock();
        }
    }
    // A final short block gets its own sum, as blockCount rounds up.
    if (inBlock > 0)
        endBlock();
    // Both sums are made before the header CRC, which covers them.
    header.sourcesCrc = RegistryIndexCrc(sourcesBytes.constData(), size_t(sourcesBytes.size()));
    header.sumsCrc = RegistryIndexCrc(sums.constData(), size_t(sums.size()));
    header.headerCrc = RegistryIndexCrc(&header, HeaderCrcSpan);

    RegistryIndexImage image;
    // Zero-filled up to the entries offset, so the gap between sources and entries is zeros.
    image.head = QByteArray(qsizetype(header.entries.offset), '\0');
    std::memcpy(image.head.data(), &header, sizeof header);
    std::memcpy(image.head.data() + header.sources.offset, sourcesBytes.constData(),
                size_t(sourcesBytes.size()));
    // Zero padding up to sums.offset, then the sums, so all pieces together are exactly fileSize
    // bytes.
    image.tail = QByteArray(qsizetype(header.sums.offset - header.bytes.end()), '\0') + sums;
    image.pieces = {image.head, body[0], body[1], body[2], image.tail};
    return image;
}

// Checks the header, the layout and the small sections whole; the table it returns points into
// bytes, which keeper keeps alive, and its big sections are checked block by block as lookups
// reach them. Any mismatch gives nullopt.
std::optional<RegistryIndexContents> ReadRegistryIndex(QByteArrayView bytes,
                                                       std::shared_ptr<const void> keeper)
{
    // The entries and texts are read in place as the machine's own structures.
    if (!LittleEndianHost || bytes.size() < qsizetype(sizeof(Header))
        || reinterpret_cast<std::uintptr_t>(bytes.data()) % alignof(Entry) != 0)
        return std::nullopt;
    Header header;
    // Copied out because bytes need not be aligned for the header's 64-bit fields.
    std::memcpy(&header, bytes.data(), sizeof header);
    const auto fileSize = std::uint64_t(bytes.size());
    // fileSize must equal the actual length, so a cut or extended file is refused before any
    // section is read.
    if (std::memcmp(header.magic, Magic, sizeof Magic) != 0 || header.byteOrder != ByteOrderMark
        || header.version != RegistryIndexVersion || header.headerSize != sizeof(Header)
        || header.blockSize != RegistryIndexBlock || header.fileSize != fileSize
        || header.headerCrc != RegistryIndexCrc(&header, HeaderCrcSpan))
        return std::nullopt;
    // Every section inside the file, in order, none overlapping the next.
    const Section *order[] = {&header.sources, &header.entries, &header.texts, &header.bytes, &header.sums};
    // Starting at the header's size keeps the sources section from overlapping the header.
    std::uint64_t end = sizeof(Header);
    for (const Section *section : order) {
        if (!fitsIn(*section, fileSize) || section->offset < end)
            return std::nullopt;
        end = section->end();
    }
    // Counts are bounded by fileSize before being multiplied, so entryCount * 32 and textCount *
    // 16 cannot overflow; an index with no texts is refused.
    if (header.entries.offset % RegistryIndexBlock != 0 || header.texts.offset % alignof(Text) != 0
        || header.sums.offset % 4 != 0 || header.entryCount > fileSize / sizeof(Entry)
        || header.entries.size != header.entryCount * sizeof(Entry) || header.textCount == 0
        || header.textCount > fileSize / sizeof(Text) || header.texts.size != header.textCount * sizeof(Text)
        || header.bytes.size != header.textByteCount || header.overlaps < 0)
        return std::nullopt;
    const std::uint64_t checked = header.bytes.end() - header.entries.offset;
    // One sum per block, so intact finds a sum for every block it checks.
    if (header.sums.size != IndexSections::blockCount(checked) * 4)
        return std::nullopt;
    const char *base = bytes.data();
    // Only sources and sums are checked whole here; the big sections are left to IndexSections.
    if (RegistryIndexCrc(base + header.sources.offset, header.sources.size) != header.sourcesCrc
        || RegistryIndexCrc(base + header.sums.offset, header.sums.size) != header.sumsCrc)
        return std::nullopt;

    RegistryIndexContents contents;
    if (!readSourcesSection(QByteArrayView(base + header.sources.offset, qsizetype(header.sources.size)),
                            contents.sources, contents.files))
        return std::nullopt;
    // The ranges are those the files gave, less those dropped as overlaps.
    std::uint64_t rows = 0;
    for (const RegistryFileStatus &status : contents.files)
        rows += std::uint64_t(status.rows);
    // Files giving 100 rows in all with 3 overlaps must give exactly 97 entries.
    if (rows < std::uint64_t(header.overlaps) || rows - std::uint64_t(header.overlaps) != header.entryCount)
        return std::nullopt;

    auto sections = std::make_shared<IndexSections>(base + header.entries.offset, size_t(checked),
                                                    base + header.sums.offset, std::move(keeper));
    sections->entries = reinterpret_cast<const Entry *>(base + header.entries.offset);
    sections->entryCount = size_t(header.entryCount);
    sections->texts = reinterpret_cast<const Text *>(base + header.texts.offset);
    sections->textCount = size_t(header.textCount);
    sections->textBytes = base + header.bytes.offset;
    sections->textByteCount = size_t(header.textByteCount);
    sections->overlaps = header.overlaps;
    contents.table = RegistryTable(std::move(sections));
    return contents;
}
