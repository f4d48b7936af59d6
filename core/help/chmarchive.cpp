/*
 * Checks a help file's structure with bounded parsers before libchm opens it, then serves its
 * stored pages through libchm. open() reads the file header, the directory header and every
 * directory chunk, and gathers the entries from the listing chunks. It refuses any index chunk
 * that points out of range or into a loop, any case-insensitive duplicate name, and any entry that
 * lies outside its section. When entries are compressed, it checks the LZX control data and the
 * reset table against one another. Only after all of this does it call chm_open. read() then
 * fetches entries by the start and length checked here, and readSystemFile() takes the start page
 * from the system entry.
 */
#include "core/help/chmarchive.h"

#include <QFile>
#include <QFileInfo>

#include <chm_lib.h>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Far above any help file we ship; keeps a hostile file from making us
// allocate or decompress without end.
constexpr qint64 MaxFileSize = 256 * 1024 * 1024;
// read() refuses any entry longer than this, whatever the file claims.
constexpr quint64 MaxEntrySize = 64 * 1024 * 1024;

constexpr quint32 ItsfV2Length = 0x58;
constexpr quint32 ItsfV3Length = 0x60;
constexpr quint32 ItspLength = 0x54;
constexpr quint32 PmglHeaderLength = 0x14;
constexpr quint32 PmgiHeaderLength = 0x08;
constexpr quint32 MinDirectoryBlock = 0x200;
constexpr quint32 MaxDirectoryBlock = 0x10000;
constexpr int MaxPathLength = CHM_MAX_PATHLEN;

// The LZX frame size; libchm's decoder allows a compressed frame this much larger.
constexpr quint64 LzxFrameLength = 0x8000;
// A frame in the reset table may span up to 0x8000 + 6144 = 38912 compressed bytes.
constexpr quint64 LzxFrameSlack = 6144;
// The last reset-table field read is a 64-bit value at offset 32, so this many bytes must be
// present.
constexpr quint32 ResetTableLength = 0x28;
// The window count is read at offset 20, so the control data needs at least 24 bytes.
constexpr quint32 ControlDataMinLength = 0x18;
constexpr quint32 ControlDataMaxLength = 256; // libchm refuses longer ones

constexpr char ResetTablePath[] = "::DataSpace/Storage/MSCompressed/Transform/"
                                  "{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";
constexpr char ContentPath[] = "::DataSpace/Storage/MSCompressed/Content";
constexpr char ControlDataPath[] = "::DataSpace/Storage/MSCompressed/ControlData";

// Little-endian: the bytes 78 56 34 12 at `at` give 0x12345678. The caller must make sure `at` + 4
// is within data.
quint32 le32(const QByteArray &data, qsizetype at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(data.at(at + i));
    return value;
}

// The low word comes first, as in the file.
quint64 le64(const QByteArray &data, qsizetype at)
{
    return quint64(le32(data, at)) | (quint64(le32(data, at + 4)) << 32);
}

// True when a + b <= limit without overflow.
bool fits(quint64 a, quint64 b, quint64 limit)
{
    // Testing a <= limit first keeps limit - a from wrapping. For example, a = 10, b = 5, limit =
    // 12 gives 5 <= 2, which is false.
    return a <= limit && b <= limit - a;
}

// Reads a directory number (big-endian, 7 bits per byte) the way libchm
// does, but never past end.
bool readEncodedInt(const QByteArray &chunk, qsizetype &pos, qsizetype end, quint64 &value)
{
    // The high bit of each byte means more bytes follow: 0x81 0x00 gives (1 << 7) | 0 = 128. On
    // false, pos has still advanced.
    value = 0;
    while (pos < end) {
        const quint8 byte = quint8(chunk.at(pos++));
        value = (value << 7) | (byte & 0x7f);
        if (byte < 0x80)
            return true;
    }
    return false;
}

// One directory entry as stored: space selects the uncompressed or compressed section, and start
// and length are offsets within it.
struct RawEntry
{
    QByteArray name;
    quint64 space = 0;
    quint64 start = 0;
    quint64 length = 0;
};

// Parses one listing chunk; false when any entry would reach past the used
// part of the chunk, which libchm would read beyond its buffer.
bool parseListingChunk(const QByteArray &chunk, QList<RawEntry> &out)
{
    // The free space at offset 4 counts unused bytes at the chunk's tail. Every chunk is
    // blockLength bytes, at least 0x200, so the subtraction cannot wrap.
    const quint32 freeSpace = le32(chunk, 4);
    if (freeSpace > quint32(chunk.size()) - PmglHeaderLength)
        return false;
    const qsizetype end = chunk.size() - freeSpace;
    qsizetype pos = PmglHeaderLength;
    // Each entry is a name length, the name, then space, start and length, each as an encoded
    // number. Entries from all chunks accumulate in out.
    while (pos < end) {
        quint64 nameLength = 0;
        if (!readEncodedInt(chunk, pos, end, nameLength) || nameLength > quint64(MaxPathLength)
            || nameLength > quint64(end - pos))
            return false;
        RawEntry entry;
        entry.name = chunk.mid(pos, qsizetype(nameLength));
        pos += qsizetype(nameLength);
        if (!readEncodedInt(chunk, pos, end, entry.space) || !readEncodedInt(chunk, pos, end, entry.start)
            || !readEncodedInt(chunk, pos, end, entry.length))
            return false;
        out.append(entry);
    }
    return true;
}

// Parses one index chunk into the pages it points to, with libchm's casts.
bool parseIndexChunk(const QByteArray &chunk, quint32 blockCount, QList<quint32> &children)
{
    const quint32 freeSpace = le32(chunk, 4);
    if (freeSpace > quint32(chunk.size()) - PmgiHeaderLength)
        return false;
    const qsizetype end = chunk.size() - freeSpace;
    qsizetype pos = PmgiHeaderLength;
    while (pos < end) {
        quint64 nameLength = 0;
        if (!readEncodedInt(chunk, pos, end, nameLength) || nameLength > quint64(MaxPathLength)
            || nameLength > quint64(end - pos))
            return false;
        pos += qsizetype(nameLength);
        quint64 page = 0;
        if (!readEncodedInt(chunk, pos, end, page))
            return false;
        // The number is truncated to 32 bits and then read as signed, so 0xFFFFFFFF becomes -1 and
        // is refused, as is any page at or past blockCount.
        const int asInt = int(quint32(page));
        if (asInt < 0 || quint32(asInt) >= blockCount)
            return false;
        children.append(quint32(asInt));
    }
    return true;
}

// libchm walks index chunks from the root down without a limit; a loop
// among them would hang it.
bool indexIsAcyclic(const QList<QList<quint32>> &children, const QList<bool> &isIndex)
{
    enum Mark : quint8 { Unseen, Open, Done };
    QList<Mark> marks(children.size(), Unseen);
    for (qsizetype root = 0; root < children.size(); ++root) {
        if (!isIndex.at(root) || marks.at(root) != Unseen)
            continue;
        // Iterative depth-first search: (node, next child index).
        QList<std::pair<quint32, qsizetype>> stack {{quint32(root), 0}};
        marks[root] = Open;
        while (!stack.isEmpty()) {
            // The reference into the stack is used only before the append below. next is advanced
            // first so that a reallocation cannot lose the step.
            auto &[node, next] = stack.last();
            if (next == children.at(node).size()) {
                marks[node] = Done;
                stack.removeLast();
                continue;
            }
            const quint32 child = children.at(node).at(next++);
            // Listing chunks end a path; only index chunks lead further.
            if (!isIndex.at(child))
                continue;
            if (marks.at(child) == Open)
                return false;
            if (marks.at(child) == Unseen) {
                marks[child] = Open;
                stack.append({child, 0});
            }
        }
    }
    return true;
}

// On a failed seek this returns an empty array; a short read returns fewer bytes. Callers compare
// the size they got with the size they asked for.
QByteArray readAt(QFile &file, quint64 offset, quint64 length)
{
    if (!file.seek(qint64(offset)))
        return {};
    return file.read(qint64(length));
}

} // namespace

ChmArchive::~ChmArchive()
{
    close();
}

void ChmArchive::close()
{
    // Every field is reset, but m_error is not, so an error stored by fail() survives its own
    // close().
    if (m_chm)
        chm_close(m_chm);
    m_chm = nullptr;
    m_fileName.clear();
    m_defaultTopic.clear();
    m_files.clear();
    m_entries.clear();
    m_uncompressedLength = 0;
}

// This closes first and then stores the message, so a refused file leaves nothing open.
bool ChmArchive::fail(const QString &message)
{
    close();
    m_error = message;
    return false;
}

bool ChmArchive::open(const QString &path)
{
    close();
    m_error.clear();

    // A FIFO or device would block or never end; only plain files are read.
    const QFileInfo info(path);
    if (!info.exists())
        return fail(u"%1: no such file"_s.arg(path));
    if (!info.isFile())
        return fail(u"%1: not a regular file"_s.arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(u"%1: %2"_s.arg(path, file.errorString()));
    const qint64 fileSize = file.size();
    if (fileSize > MaxFileSize)
        return fail(u"%1: file too large"_s.arg(path));
    const auto size = quint64(fileSize);
    const QString broken = u"%1: not a valid help file"_s.arg(path);

    // File header.
    const QByteArray itsf = readAt(file, 0, ItsfV3Length); // libchm always reads this much
    if (itsf.size() != qsizetype(ItsfV3Length) || !itsf.startsWith("ITSF"))
        return fail(broken);
    const quint32 version = le32(itsf, 4);
    const quint32 headerLength = le32(itsf, 8);
    // The header length must match the version: either version 2 with ItsfV2Length or version 3
    // with ItsfV3Length.
    if (!((version == 2 && headerLength == ItsfV2Length) || (version == 3 && headerLength == ItsfV3Length)))
        return fail(broken);
    const quint64 dirOffset = le64(itsf, 72);
    const quint64 dirLength = le64(itsf, 80);
    if (!fits(dirOffset, dirLength, size) || dirLength < ItspLength)
        return fail(broken);
    // Only version 3 stores the data offset; in version 2 the data follows the directory directly.
    const quint64 dataOffset = version == 3 ? le64(itsf, 88) : dirOffset + dirLength;
    if (dataOffset > size)
        return fail(broken);

    // Directory header.
    const QByteArray directory = readAt(file, dirOffset, dirLength);
    if (quint64(directory.size()) != dirLength || !directory.startsWith("ITSP") || le32(directory, 4) != 1
        || le32(directory, 8) != ItspLength)
        return fail(broken);
    const quint32 blockLength = le32(directory, 16);
    // A root of -1 or below is handled by the rule that follows.
    qint32 indexRoot = qint32(le32(directory, 28));
    const qint32 indexHead = qint32(le32(directory, 32));
    if (blockLength < MinDirectoryBlock || blockLength > MaxDirectoryBlock)
        return fail(broken);
    // The chunk count in the header is not used by libchm; the chunks are
    // whatever fits in the directory.
    const auto blockCount = quint32((dirLength - ItspLength) / blockLength);
    if (blockCount == 0)
        return fail(broken);
    if (indexRoot <= -1)
        indexRoot = indexHead; // libchm's rule for files without index chunks
    if (indexRoot < 0 || quint32(indexRoot) >= blockCount || indexHead < 0
        || quint32(indexHead) >= blockCount)
        return fail(broken);

    // Every chunk, in file order: listing chunks give the entries, index
    // chunks must stay inside the directory and free of loops.
    QList<RawEntry> raw;
    QList<QList<quint32>> children(blockCount);
    QList<bool> isIndex(blockCount, false);
    for (quint32 block = 0; block < blockCount; ++block) {
        // A chunk with neither signature is skipped; it adds no entries and has no children.
        const QByteArray chunk
            = directory.mid(qsizetype(ItspLength + quint64(block) * blockLength), blockLength);
        if (chunk.startsWith("PMGL")) {
            if (!parseListingChunk(chunk, raw))
                return fail(broken);
        } else if (chunk.startsWith("PMGI")) {
            isIndex[block] = true;
            if (!parseIndexChunk(chunk, blockCount, children[block]))
                return fail(broken);
        }
    }
    if (!indexIsAcyclic(children, isIndex))
        return fail(broken);

    // libchm finds names ignoring ASCII case; with two entries of one name it
    // could pick another one than the one checked here.
    QHash<QByteArray, RawEntry> byName;
    for (const RawEntry &entry : std::as_const(raw)) {
        // Names are compared in lower case, so "/A.htm" and "/a.htm" collide and the file is
        // refused.
        const QByteArray key = entry.name.toLower();
        if (byName.contains(key))
            return fail(broken);
        byName.insert(key, entry);
    }

    // Uncompressed entries must lie inside the file.
    const quint64 dataSize = size - dataOffset;
    bool anyCompressed = false;
    for (const RawEntry &entry : std::as_const(raw)) {
        if (entry.space == CHM_UNCOMPRESSED) {
            if (!fits(entry.start, entry.length, dataSize))
                return fail(broken);
        } else if (entry.space == CHM_COMPRESSED) {
            anyCompressed = true;
        } else {
            return fail(broken);
        }
    }

    // Compressed entries need sound LZX tables, or libchm divides by zero,
    // allocates absurd buffers or decodes with no window.
    if (anyCompressed) {
        // libchm reads these three tables directly, so each must exist and be uncompressed. They
        // were already bounds-checked in the loop above.
        const auto resetIt = byName.constFind(QByteArray(ResetTablePath).toLower());
        const auto contentIt = byName.constFind(QByteArray(ContentPath).toLower());
        const auto controlIt = byName.constFind(QByteArray(ControlDataPath).toLower());
        if (resetIt == byName.cend() || contentIt == byName.cend() || controlIt == byName.cend()
            || resetIt->space != CHM_UNCOMPRESSED || contentIt->space != CHM_UNCOMPRESSED
            || controlIt->space != CHM_UNCOMPRESSED)
            return fail(broken);

        if (controlIt->length < ControlDataMinLength || controlIt->length > ControlDataMaxLength)
            return fail(broken);
        const QByteArray control = readAt(file, dataOffset + controlIt->start, controlIt->length);
        if (quint64(control.size()) != controlIt->length || control.mid(4, 4) != "LZXC")
            return fail(broken);
        const quint32 controlVersion = le32(control, 8);
        quint32 resetInterval = le32(control, 12);
        quint32 windowSize = le32(control, 16);
        const quint32 windowsPerReset = le32(control, 20);
        // In version 2 both values count units of 0x8000 bytes, so a stored interval of 2 means
        // 0x10000.
        if (controlVersion == 2) {
            resetInterval *= 0x8000;
            windowSize *= 0x8000;
        }
        // The decoder knows windows of 2^15 to 2^21 bytes only.
        if (windowSize < (1u << 15) || windowSize > (1u << 21) || (windowSize & (windowSize - 1)) != 0)
            return fail(broken);
        // The reset interval must be a nonzero whole number of half-windows. For example, window
        // 0x10000, interval 0x10000 and one window per reset give 2 * 1, which passes; an interval
        // of 0x4000 fails the modulus.
        if (resetInterval == 0 || resetInterval % (windowSize / 2) != 0
            || resetInterval / (windowSize / 2) * windowsPerReset == 0)
            return fail(broken);

        if (resetIt->length < ResetTableLength)
            return fail(broken);
        const QByteArray reset = readAt(file, dataOffset + resetIt->start, resetIt->length);
        if (quint64(reset.size()) != resetIt->length || le32(reset, 0) != 2)
            return fail(broken);
        const quint32 frameCount = le32(reset, 4);
        const quint32 tableOffset = le32(reset, 12);
        const quint64 uncompressedLength = le64(reset, 16);
        const quint64 compressedLength = le64(reset, 24);
        const quint64 frameLength = le64(reset, 32);
        // The offset table must lie inside the reset entry. The compressed data must fit inside
        // the content entry, and the uncompressed length must fit within frameCount frames.
        if (frameLength != LzxFrameLength || frameCount == 0
            || !fits(tableOffset, quint64(frameCount) * 8, resetIt->length)
            || compressedLength > contentIt->length || uncompressedLength > quint64(frameCount) * frameLength)
            return fail(broken);
        quint64 previous = 0;
        // The pass after the last frame uses compressedLength as that frame's end. Offsets must
        // not decrease, and no gap may exceed 38912. For example, offsets 0, 30000 and 70000 fail
        // on the 40000 gap.
        for (quint32 frame = 0; frame <= frameCount; ++frame) {
            const quint64 offset = frame < frameCount
                ? le64(reset, qsizetype(tableOffset + quint64(frame) * 8))
                : compressedLength;
            if (offset < previous || (frame > 0 && offset - previous > frameLength + LzxFrameSlack))
                return fail(broken);
            previous = offset;
        }
        m_uncompressedLength = uncompressedLength;
        // Compressed entries must lie inside the decompressed content.
        for (const RawEntry &entry : std::as_const(raw)) {
            if (entry.space == CHM_COMPRESSED && !fits(entry.start, entry.length, uncompressedLength))
                return fail(broken);
        }
    }

    // libchm opens the file again by its name, in the local 8-bit file-name encoding.
    m_chm = chm_open(QFile::encodeName(path).constData());
    if (!m_chm)
        return fail(broken);
    m_fileName = path;

    for (const RawEntry &entry : std::as_const(raw)) {
        const QString name = QString::fromUtf8(entry.name);
        // Directories end with '/'; "::" and "/#", "/$" entries are the format's own.
        if (!name.startsWith(u'/') || name.endsWith(u'/') || name.startsWith(u"/#") || name.startsWith(u"/$"))
            continue;
        const QString key = name.toLower();
        // When two names lower to the same key, the first one is kept.
        if (m_entries.contains(key))
            continue;
        m_entries.insert(key, Entry {name, entry.start, entry.length, int(entry.space)});
        m_files.append(name);
    }
    // The system file carries the start page; it is kept apart from the pages.
    const auto system = byName.constFind("/#system");
    if (system != byName.cend())
        m_entries.insert(u"/#system"_s,
                         Entry {u"/#SYSTEM"_s, system->start, system->length, int(system->space)});
    readSystemFile();
    m_entries.remove(u"/#system"_s);
    return true;
}

bool ChmArchive::contains(const QString &path) const
{
    return m_entries.contains(path.toLower());
}

std::optional<QByteArray> ChmArchive::read(const QString &path) const
{
    if (!m_chm)
        return std::nullopt;
    const auto it = m_entries.constFind(path.toLower());
    if (it == m_entries.cend() || it->length > MaxEntrySize)
        return std::nullopt;
    QByteArray data(qsizetype(it->length), Qt::Uninitialized);
    // An empty entry is returned without calling libchm.
    if (it->length == 0)
        return data;

    chmUnitInfo unit {};
    unit.start = it->start;
    unit.length = it->length;
    unit.space = it->space;
    // The path is cut to CHM_MAX_PATHLEN bytes so that it fits the unit's path field.
    const QByteArray name = it->path.toUtf8().left(CHM_MAX_PATHLEN);
    std::copy(name.cbegin(), name.cend(), unit.path);
    const LONGINT64 got = chm_retrieve_object(m_chm, &unit, reinterpret_cast<unsigned char *>(data.data()), 0,
                                              LONGINT64(it->length));
    // A short read counts as a failure, not as a partial page.
    if (got != LONGINT64(it->length))
        return std::nullopt;
    return data;
}

void ChmArchive::readSystemFile()
{
    // Records after a 4-byte version: code (16 bits), length (16 bits), data.
    const std::optional<QByteArray> system = read(u"/#SYSTEM"_s);
    if (!system)
        return;
    // For example, 02 00 05 00 followed by "a.htm" is code 2 with length 5, and gives the start
    // page "/a.htm". Parsing stops at the first code 2 record or at the first record that runs
    // past the end.
    qsizetype pos = 4;
    while (pos + 4 <= system->size()) {
        const quint16 code = quint16(quint8(system->at(pos)) | (quint8(system->at(pos + 1)) << 8));
        const quint16 length = quint16(quint8(system->at(pos + 2)) | (quint8(system->at(pos + 3)) << 8));
        pos += 4;
        if (length > system->size() - pos)
            return;
        if (code == 2) {
            QByteArray topic = system->mid(pos, length);
            // Text after the first zero byte is dropped.
            const qsizetype nul = topic.indexOf('\0');
            if (nul >= 0)
                topic.truncate(nul);
            m_defaultTopic = QString::fromUtf8(topic);
            if (!m_defaultTopic.isEmpty() && !m_defaultTopic.startsWith(u'/'))
                m_defaultTopic.prepend(u'/');
            return;
        }
        pos += length;
    }
}

std::optional<QHash<QString, QByteArray>> ReadChmPages(const QString &path)
{
    ChmArchive archive;
    if (!archive.open(path))
        return std::nullopt;
    QHash<QString, QByteArray> pages;
    // If any one entry cannot be read, the whole call returns nothing.
    for (const QString &name : archive.entries()) {
        std::optional<QByteArray> data = archive.read(name);
        if (!data)
            return std::nullopt;
        pages.insert(name, *data);
    }
    return pages;
}
