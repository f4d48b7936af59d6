#include "core/directories/directoryfile.h"

#include "core/concurrency/sidebyside.h"
#include "core/directories/cp1251.h"
#include "core/directories/recordline.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QtAlgorithms>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr char CarriageReturn = 13;
constexpr char LineFeed = 10;
constexpr char EndOfFileMark = 26; // Ctrl+Z
constexpr char CommentMark = '$';
constexpr qsizetype ChunkSize = 1 << 20;
// A small file is read in pieces of this size.
constexpr qsizetype ReadPieceSize = 64 * 1024;
// A UTF-8 character takes at most four bytes, so the first 255 characters of
// a line lie within its first 1020 bytes.
constexpr qsizetype MaxUtf8LineBytes = MaxLineLength * 4;

enum class Encoding { Windows1251, Utf8 };

inline bool isBlankByte(char byte)
{
    return static_cast<unsigned char>(byte) <= 32;
}

inline bool startsWithBom(const char *data, qsizetype size)
{
    return size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0;
}

// Allowed range of the second byte after each UTF-8 lead byte (RFC 3629:
// no overlong forms, no surrogates, nothing above U+10FFFF).
struct Utf8Lead
{
    int length;
    unsigned char low;
    unsigned char high;
};

inline Utf8Lead utf8Lead(unsigned char b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return {2, 0x80, 0xBF};
    if (b == 0xE0)
        return {3, 0xA0, 0xBF};
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
        return {3, 0x80, 0xBF};
    if (b == 0xED)
        return {3, 0x80, 0x9F};
    if (b == 0xF0)
        return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3)
        return {4, 0x80, 0xBF};
    if (b == 0xF4)
        return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// Checks, chunk by chunk, whether a file is valid UTF-8 up to its end or its
// Ctrl+Z, and whether it holds any non-ASCII byte.
class Utf8Check
{
public:
    // Returns false once the answer is known without more input.
    bool feed(const char *data, qsizetype size)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(data);
        const auto *end = p + size;
        while (p < end) {
            // Plain ASCII without Ctrl+Z, eight bytes at a time.
            if (m_need == 0 && end - p >= 8) {
                constexpr std::uint64_t Ones = 0x0101010101010101ULL;
                constexpr std::uint64_t Highs = 0x8080808080808080ULL;
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                const std::uint64_t marks = word ^ (Ones * EndOfFileMark);
                if ((word & Highs) == 0 && ((marks - Ones) & ~marks & Highs) == 0) {
                    p += 8;
                    continue;
                }
            }
            // Up to the next word, byte by byte (a failed word test for every
            // byte of Cyrillic text would cost more than the bytes).
            for (const unsigned char *stop = end - p > 8 ? p + 8 : end; p < stop;) {
                const unsigned char b = *p++;
                if (m_need > 0) {
                    if (b < m_low || b > m_high)
                        return fail();
                    m_low = 0x80;
                    m_high = 0xBF;
                    --m_need;
                    continue;
                }
                if (b < 0x80) {
                    if (b == EndOfFileMark)
                        return false;
                    continue;
                }
                // Two-byte letters (Cyrillic) whole.
                if (b >= 0xC2 && b <= 0xDF && p < end && (*p & 0xC0) == 0x80) {
                    m_nonAscii = true;
                    ++p;
                    continue;
                }
                const Utf8Lead lead = utf8Lead(b);
                if (lead.length == 0)
                    return fail();
                m_nonAscii = true;
                m_need = lead.length - 1;
                m_low = lead.low;
                m_high = lead.high;
            }
        }
        return true;
    }

    bool isUtf8() const { return isValid() && m_nonAscii; }
    // The same, but a sequence still open at the end counts: the text may
    // have been cut there.
    bool isUtf8Start() const { return isValidStart() && m_nonAscii; }
    // Valid UTF-8, with or without non-ASCII bytes.
    bool isValid() const { return m_valid && m_need == 0; }
    bool isValidStart() const { return m_valid; }

private:
    bool fail()
    {
        m_valid = false;
        return false;
    }

    int m_need = 0;
    unsigned char m_low = 0x80;
    unsigned char m_high = 0xBF;
    bool m_valid = true;
    bool m_nonAscii = false;
};

// Whether a line of a Windows-1251 file is UTF-8 instead: valid UTF-8 with
// non-ASCII characters. A line added with a UTF-8 editor to a Windows-1251
// file is; a Windows-1251 Russian line practically never is (its letters are
// UTF-8 lead bytes followed by other letters, never by continuation bytes),
// and the check ends at its first letter. cut: the line may go on past size.
bool isUtf8Line(const char *data, qsizetype size, bool cut)
{
    const char *end = data + size;
    const char *high = std::find_if(data, end, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (high == end)
        return false;
    Utf8Check check;
    check.feed(high, end - high);
    return cut ? check.isUtf8Start() : check.isUtf8();
}

inline bool isSpecial(char c)
{
    return c == CarriageReturn || c == LineFeed || c == EndOfFileMark;
}

// The first CR, LF or Ctrl+Z in [p, end), or end. Eight bytes at a time:
// all three are below 27, which text bytes almost never are, so a word
// without such a byte is skipped whole.
const char *findSpecial(const char *p, const char *end)
{
#ifdef __SSE2__
    // Sixteen bytes a step where the machine has SSE2 (every x86-64).
    const __m128i cr = _mm_set1_epi8(CarriageReturn);
    const __m128i lf = _mm_set1_epi8(LineFeed);
    const __m128i eof = _mm_set1_epi8(EndOfFileMark);
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)), _mm_cmpeq_epi8(bytes, eof));
        const int mask = _mm_movemask_epi8(special);
        if (mask != 0)
            return p + qCountTrailingZeroBits(unsigned(mask));
    }
#endif
    constexpr std::uint64_t Ones = 0x0101010101010101ULL;
    constexpr std::uint64_t Highs = 0x8080808080808080ULL;
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        word = qFromLittleEndian(word);
        // Flags the bytes below 27 among those below 128 (the others are
        // letters of either encoding, never special); the lowest flag is
        // always a byte below 27, the borrow only flags bytes above it.
        const std::uint64_t below27 = (word - Ones * 27) & ~word & Highs;
        if (below27 == 0) {
            p += 8;
            continue;
        }
        // A tab or the like is below 27 too: go on after it.
        const char *low = p + qCountTrailingZeroBits(below27) / 8;
        if (isSpecial(*low))
            return low;
        p = low + 1;
    }
    for (; p < end; ++p) {
        if (isSpecial(*p))
            return p;
    }
    return end;
}

// 255 characters, each one or two UTF-16 units.
using DecodedLine = std::array<char16_t, 2 * MaxLineLength>;

// Decodes at most the first 255 characters of a UTF-8 line into out and
// returns the units written; each invalid sequence becomes one U+FFFD.
qsizetype decodeUtf8Lenient(const char *data, qsizetype size, DecodedLine &decoded)
{
    char16_t *out = decoded.data();
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + size;
    int characters = 0;
    while (p < end && characters < MaxLineLength) {
        ++characters;
        const unsigned char b = *p;
        if (b < 0x80) {
            *out++ = char16_t(b);
            ++p;
            continue;
        }
        // Cyrillic, most of the non-ASCII text here: two bytes.
        if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            *out++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            continue;
        }
        const Utf8Lead lead = utf8Lead(b);
        if (lead.length == 0) {
            *out++ = u'\uFFFD';
            ++p;
            continue;
        }
        char32_t code = b & (0xFF >> (lead.length + 1));
        const unsigned char *q = p + 1;
        unsigned char low = lead.low;
        unsigned char high = lead.high;
        int got = 1;
        while (got < lead.length && q < end && *q >= low && *q <= high) {
            code = (code << 6) | (*q & 0x3F);
            ++q;
            ++got;
            low = 0x80;
            high = 0xBF;
        }
        p = q;
        if (got < lead.length) {
            *out++ = u'\uFFFD';
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            *out++ = char16_t(0xD800 + (code >> 10));
            *out++ = char16_t(0xDC00 + (code & 0x3FF));
        } else {
            *out++ = char16_t(code);
        }
    }
    return out - decoded.data();
}

// Stores record lines: trims them, skips empty lines and comments, and calls
// the tests' hook before each store.
class LineStore
{
public:
    LineStore(QStringList &out, const DirectoryReadOptions &options)
        : m_out(out), m_beforeStore(options.beforeStore)
    { }

    // One byte is one character here, so the cut, the trim and the comment
    // test can all be done on the bytes before anything is decoded. size is
    // at most 255.
    void windows1251(const char *data, qsizetype size)
    {
        while (size > 0 && isBlankByte(*data)) {
            ++data;
            --size;
        }
        while (size > 0 && isBlankByte(data[size - 1]))
            --size;
        if (size == 0 || *data == CommentMark)
            return;
        beforeStore();
        QString line(size, Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(line.data());
        for (qsizetype i = 0; i < size; ++i)
            out[i] = windows1251Char(static_cast<unsigned char>(data[i]));
        m_out.append(std::move(line));
    }

    // A line's first 255 characters, decoded.
    void decoded(const char16_t *begin, const char16_t *end)
    {
        while (begin < end && *begin <= 32)
            ++begin;
        while (end > begin && end[-1] <= 32)
            --end;
        if (begin == end || *begin == u'$')
            return;
        beforeStore();
        m_out.append(QString(reinterpret_cast<const QChar *>(begin), end - begin));
    }

private:
    void beforeStore()
    {
        if (m_beforeStore)
            m_beforeStore(m_out.size());
    }

    QStringList &m_out;
    const std::function<void(qsizetype)> m_beforeStore;
};

// Splits raw bytes, fed in chunks of any size, into record lines: CR, LF and
// CR LF end a line (CR LF leaves an empty line between them, which is skipped
// like every empty line), Ctrl+Z ends the input, only the first 255
// characters of a line count, lines are trimmed, empty lines and '$'
// comments are skipped. In a Windows-1251 file a line that is UTF-8 is read
// as UTF-8. Only a line's first bytes are ever kept, so a file without line
// ends costs no memory.
class LineSplitter
{
public:
    LineSplitter(Encoding encoding, QStringList &out, const DirectoryReadOptions &options)
        : m_encoding(encoding), m_store(out, options)
    { }

    // Returns false after Ctrl+Z: nothing more is to be read.
    bool feed(const char *data, qsizetype size)
    {
        if (m_ended)
            return false;
        const char *p = data;
        const char *end = data + size;
        while (p < end) {
            const char *q = findSpecial(p, end);
            if (q == end) {
                keep(p, q - p);
                break;
            }
            if (m_pending.empty()) {
                // The common case: the whole line lies in this chunk.
                emitLine(p, std::min<qsizetype>(q - p, m_maxBytes));
            } else {
                keep(p, q - p);
                emitPending();
            }
            if (*q == EndOfFileMark) {
                m_ended = true;
                return false;
            }
            p = q + 1;
        }
        return true;
    }

    // The last line needs no line end.
    void finish()
    {
        if (!m_pending.empty())
            emitPending();
    }

private:
    void keep(const char *data, qsizetype size)
    {
        const qsizetype room = m_maxBytes - qsizetype(m_pending.size());
        if (room > 0)
            m_pending.append(data, size_t(std::min(room, size)));
    }

    void emitPending()
    {
        emitLine(m_pending.data(), qsizetype(m_pending.size()));
        m_pending.clear();
    }

    // size is at most m_maxBytes: the line's first bytes.
    void emitLine(const char *data, qsizetype size)
    {
        if (m_encoding == Encoding::Utf8 || isUtf8Line(data, size, size == m_maxBytes)) {
            const qsizetype units = decodeUtf8Lenient(data, size, m_decoded);
            m_store.decoded(m_decoded.data(), m_decoded.data() + units);
        } else {
            m_store.windows1251(data, std::min<qsizetype>(size, MaxLineLength));
        }
    }

    const Encoding m_encoding;
    // Enough bytes for 255 characters of a UTF-8 line, in either encoding.
    const qsizetype m_maxBytes = MaxUtf8LineBytes;
    LineStore m_store;
    std::string m_pending; // first bytes of a line that runs past a chunk's end
    bool m_ended = false;
    DecodedLine m_decoded;
};

// Reads the lines of a file in one pass, fed piece by piece. Without a
// byte-order mark each line is decoded as UTF-8, checked as it goes, and read
// as Windows-1251 instead when it turns out not to be UTF-8. That gives the
// file-level rule's lines without its look at the whole file first: in a file
// that is valid UTF-8 every line is valid UTF-8, a Windows-1251 file reads its
// UTF-8 lines as UTF-8 too, and ASCII reads the same either way.
class WholeTextReader
{
public:
    WholeTextReader(QStringList &out, const DirectoryReadOptions &options) : m_store(out, options) { }

    // The file's next bytes; the first piece holds its first three bytes at
    // least (all of it when it is shorter). False once a Ctrl+Z has ended it.
    bool feed(const char *data, qsizetype size)
    {
        const char *p = data;
        const char *end = data + size;
        if (!m_started) {
            m_started = true;
            m_bom = startsWithBom(data, size);
            if (m_bom)
                p += 3;
        }
        if (m_inLine) {
            // The line the last piece ended in.
            const char *q = findSpecial(p, end);
            keep(p, q - p);
            if (q == end)
                return true;
            m_inLine = false;
            kept(m_pending.data(), m_pendingSize);
            m_pendingSize = 0;
            if (*q == EndOfFileMark)
                return false;
            p = q + 1;
        }
        while (p < end) {
            const char *q = findSpecial(p, end);
            if (q == end) {
                // It goes on in the next piece, if there is one.
                m_inLine = true;
                keep(p, q - p);
                return true;
            }
            kept(p, std::min<qsizetype>(q - p, MaxUtf8LineBytes));
            if (*q == EndOfFileMark)
                return false;
            p = q + 1;
        }
        return true;
    }

    // The end of the file: a last line without a line end is a line too.
    void finish()
    {
        if (!m_inLine)
            return;
        m_inLine = false;
        kept(m_pending.data(), m_pendingSize);
        m_pendingSize = 0;
    }

    void read(const char *data, qsizetype size)
    {
        if (feed(data, size))
            finish();
    }

private:
    // Only a line's first bytes count, as in LineSplitter.
    void keep(const char *data, qsizetype size)
    {
        const qsizetype taken = std::min<qsizetype>(size, MaxUtf8LineBytes - m_pendingSize);
        std::memcpy(m_pending.data() + m_pendingSize, data, size_t(taken));
        m_pendingSize += taken;
    }

    // A line's first size bytes, all of them when it is shorter.
    void kept(const char *data, qsizetype size)
    {
        if (m_bom) {
            const qsizetype units = decodeUtf8Lenient(data, size, m_decoded);
            m_store.decoded(m_decoded.data(), m_decoded.data() + units);
        } else {
            line(data, size, size == MaxUtf8LineBytes);
        }
    }

    // A line's first bytes (cut: the line may go on past size) of a file
    // without a byte-order mark.
    void line(const char *data, qsizetype size, bool cut)
    {
        // Leading blanks are one byte and one character in either encoding,
        // so blank lines and comments are known before anything is decoded.
        qsizetype blanks = 0;
        while (blanks < size && isBlankByte(data[blanks]))
            ++blanks;
        if (blanks == size || blanks >= MaxLineLength || data[blanks] == CommentMark)
            return;
        const qsizetype units = decodeUtf8Checked(data + blanks, size - blanks, MaxLineLength - blanks, cut);
        if (units < 0)
            m_store.windows1251(data, std::min<qsizetype>(size, MaxLineLength));
        else
            m_store.decoded(m_decoded.data(), m_decoded.data() + units);
    }

    // Decodes the first characters of a UTF-8 text into m_decoded and returns
    // the units written, or -1 when any of its size bytes is not UTF-8 (the
    // check goes on past the last character kept, as isUtf8Line's does).
    qsizetype decodeUtf8Checked(const char *data, qsizetype size, qsizetype characters, bool cut)
    {
        constexpr std::uint64_t Highs = 0x8080808080808080ULL;
        char16_t *out = m_decoded.data();
        const auto *p = reinterpret_cast<const unsigned char *>(data);
        const auto *end = p + size;
        while (characters > 0 && p < end) {
            if (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                word = qFromLittleEndian(word);
                // Eight ASCII characters.
                if ((word & Highs) == 0 && characters >= 8) {
                    for (int i = 0; i < 8; ++i)
                        out[i] = char16_t(p[i]);
                    out += 8;
                    p += 8;
                    characters -= 8;
                    continue;
                }
                // Four two-byte letters (a lead byte C2 to DF, then a
                // continuation byte), as four 16-bit lanes.
                constexpr std::uint64_t PairMask = 0xC0E0C0E0C0E0C0E0ULL;
                constexpr std::uint64_t PairBits = 0x80C080C080C080C0ULL;
                constexpr std::uint64_t LeadLow = 0x001E001E001E001EULL; // zero for C0 and C1
                constexpr std::uint64_t LaneHighs = 0x8000800080008000ULL;
                if ((word & PairMask) == PairBits && characters >= 4
                    && (((word & LeadLow) + 0x7FFF7FFF7FFF7FFFULL) & LaneHighs) == LaneHighs) {
                    const std::uint64_t units
                        = ((word & 0x001F001F001F001FULL) << 6) | ((word >> 8) & 0x003F003F003F003FULL);
                    for (int i = 0; i < 4; ++i)
                        out[i] = char16_t(units >> (16 * i));
                    out += 4;
                    p += 8;
                    characters -= 4;
                    continue;
                }
            }
            const unsigned char b = *p;
            --characters;
            if (b < 0x80) {
                *out++ = char16_t(b);
                ++p;
                continue;
            }
            // Cyrillic: two bytes.
            if (b >= 0xC2 && b <= 0xDF && end - p >= 2) {
                if ((p[1] & 0xC0) != 0x80)
                    return -1;
                *out++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
                p += 2;
                continue;
            }
            const Utf8Lead lead = utf8Lead(b);
            if (lead.length == 0)
                return -1;
            if (end - p < lead.length) {
                ++characters;
                break; // cut short: the check below decides
            }
            if (p[1] < lead.low || p[1] > lead.high)
                return -1;
            char32_t code = ((b & (0xFF >> (lead.length + 1))) << 6) | (p[1] & 0x3F);
            for (int i = 2; i < lead.length; ++i) {
                if ((p[i] & 0xC0) != 0x80)
                    return -1;
                code = (code << 6) | (p[i] & 0x3F);
            }
            p += lead.length;
            if (code >= 0x10000) {
                code -= 0x10000;
                *out++ = char16_t(0xD800 + (code >> 10));
                *out++ = char16_t(0xDC00 + (code & 0x3FF));
            } else {
                *out++ = char16_t(code);
            }
        }
        if (p < end) {
            Utf8Check check;
            check.feed(reinterpret_cast<const char *>(p), end - p);
            if (!(cut ? check.isValidStart() : check.isValid()))
                return -1;
        }
        return out - m_decoded.data();
    }

    LineStore m_store;
    DecodedLine m_decoded;
    bool m_started = false;
    bool m_bom = false;
    bool m_inLine = false; // the last piece ended inside a line
    std::array<char, MaxUtf8LineBytes> m_pending; // that line's first bytes
    qsizetype m_pendingSize = 0;
};

} // namespace

bool OpenRegularFileForReading(const QString &path, QFile &file)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return false;
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
#endif
}

namespace {

#ifdef Q_OS_UNIX
// Below this size one thread reads the file quickly enough.
constexpr qint64 TwoHalvesThreshold = 8 << 20;

struct Part
{
    QStringList lines;
    bool ok = true; // read to its end without an error
    bool ended = false; // met Ctrl+Z
};

// Splits the bytes [begin, end) of fd into lines, as the one-pass read does.
// Running out of memory ends the part like a read error, keeping its lines.
void readPart(int fd, qint64 begin, qint64 end, Encoding encoding, const DirectoryReadOptions &options,
              Part &part)
{
    try {
        const auto buffer = std::make_unique<char[]>(size_t(ChunkSize));
        LineSplitter splitter(encoding, part.lines, options);
        for (qint64 at = begin; at < end;) {
            const ssize_t got
                = ::pread(fd, buffer.get(), size_t(std::min<qint64>(ChunkSize, end - at)), off_t(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                part.ok = false;
                return;
            }
            if (got == 0)
                break;
            at += got;
            if (!splitter.feed(buffer.get(), got)) {
                part.ended = true;
                return;
            }
        }
        splitter.finish();
    } catch (const std::bad_alloc &) {
        part.ok = false;
    }
}

// A large file is read as two halves, split just after a line end, each
// on its own thread: the per-line allocations and the page faults they
// bring are most of the reading time. The result is the one-pass read's:
// lines in file order, nothing after Ctrl+Z, the lines before a read error.
bool readInTwoHalves(int fd, qint64 size, Encoding encoding, bool bom, const DirectoryReadOptions &options,
                     DirectoryFileContent &content)
{
    if (fd < 0 || size < TwoHalvesThreshold)
        return false;
    // The first CR or LF after the middle; the second half starts after it.
    std::array<char, 1 << 16> window;
    const ssize_t got = ::pread(fd, window.data(), window.size(), off_t(size / 2));
    if (got <= 0)
        return false;
    const char *end = std::find_if(window.data(), window.data() + got,
                                   [](char c) { return c == CarriageReturn || c == LineFeed; });
    if (end == window.data() + got)
        return false;
    const qint64 middle = size / 2 + (end - window.data()) + 1;

    Part first;
    Part second;
    RunSideBySide([&] { readPart(fd, bom ? 3 : 0, middle, encoding, options, first); },
                  [&] { readPart(fd, middle, size, encoding, options, second); });
    content.lines = std::move(first.lines);
    if (!first.ok || first.ended) {
        content.ok = first.ok;
        return true;
    }
    try {
        content.lines.append(std::move(second.lines));
        content.ok = second.ok;
    } catch (const std::bad_alloc &) {
        content.ok = false;
    }
    return true;
}
#endif

Encoding encodingOfStart(const char *data, qsizetype size, bool &bom)
{
    bom = startsWithBom(data, size);
    if (bom)
        return Encoding::Utf8;
    Utf8Check check;
    check.feed(data, size);
    return check.isUtf8() ? Encoding::Utf8 : Encoding::Windows1251;
}

// Reads up to size bytes, fewer only at the end of the file; -1 on an error.
qint64 readFully(QIODevice &file, char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(data + done, size - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// A file of up to ChunkSize bytes (every shipped one), read once, a piece at
// a time into one small buffer: a buffer the size of the file would be fresh
// memory for every load, and its pages cost more to map than to fill.
void readSmallFile(QIODevice &file, qint64 size, const DirectoryReadOptions &options,
                   DirectoryFileContent &content)
{
    const qsizetype piece = options.readPieceSize > 0 ? options.readPieceSize : ReadPieceSize;
    // The first read takes the byte-order mark whole.
    const qint64 first = std::min<qint64>(size, std::max<qsizetype>(piece, 3));
    const std::unique_ptr<char[]> buffer(new char[size_t(std::max<qint64>(first, 1))]);
    // Some files that cannot be read give their size as 0: one read tells
    // them from an empty file.
    if (size == 0) {
        content.ok = file.read(buffer.get(), 1) >= 0;
        return;
    }
    WholeTextReader reader(content.lines, options);
    for (qint64 at = 0, wanted = first; at < size; wanted = std::min<qint64>(piece, size - at)) {
        const qint64 got = readFully(file, buffer.get(), wanted);
        if (got < 0) {
            // The lines read so far stay; a line cut short by the error does not.
            content.ok = false;
            return;
        }
        if (got > 0 && !reader.feed(buffer.get(), got))
            return;
        at += got;
        if (got < wanted)
            break; // the file is shorter than it was
    }
    reader.finish();
}

} // namespace

QStringList ParseDirectoryText(const QByteArray &bytes)
{
    QStringList lines;
    bool bom = false;
    const Encoding encoding = encodingOfStart(bytes.constData(), bytes.size(), bom);
    const qsizetype skip = bom ? 3 : 0;
    LineSplitter splitter(encoding, lines, {});
    if (splitter.feed(bytes.constData() + skip, bytes.size() - skip))
        splitter.finish();
    return lines;
}

DirectoryFileContent ReadDirectoryBytes(const QByteArray &bytes, const DirectoryReadOptions &options)
{
    DirectoryFileContent content;
    try {
        if (bytes.size() <= ChunkSize) {
            // The file's own path, the same pieces included.
            QByteArray shared = bytes;
            QBuffer device(&shared);
            device.open(QIODevice::ReadOnly);
            readSmallFile(device, device.size(), options, content);
        } else {
            WholeTextReader(content.lines, options).read(bytes.constData(), bytes.size());
        }
    } catch (const std::bad_alloc &) {
        content.ok = false;
    }
    return content;
}

DirectoryFileContent ReadDirectoryFile(const QString &path, const DirectoryReadOptions &options)
{
    DirectoryFileContent content;
    QFile file;
    if (!OpenRegularFileForReading(path, file)) {
        content.ok = false;
        return content;
    }
    // The size the file has now bounds the read: a file that grows while it
    // is read (a log, a download) can neither keep the load going nor fill
    // the memory.
    const qint64 size = file.size();
    try {
        if (size <= ChunkSize) {
            readSmallFile(file, size, options, content);
            return content;
        }
        // A file that shrank since it was opened may fit the buffer after all.
        const qsizetype bufferSize = ChunkSize;
        const std::unique_ptr<char[]> buffer(new char[size_t(bufferSize)]);
        const qint64 got = readFully(file, buffer.get(), bufferSize);
        if (got < 0) {
            content.ok = false;
            return content;
        }
        if (got < bufferSize) {
            WholeTextReader(content.lines, options).read(buffer.get(), got);
            return content;
        }

        // First pass: the encoding. A Windows-1251 Russian text fails the
        // UTF-8 check at its first letter, so this rarely reads far. A read
        // error here only ends the check; the second pass meets it again and
        // reports it.
        const bool bom = startsWithBom(buffer.get(), got);
        Encoding encoding = Encoding::Utf8;
        if (!bom) {
            Utf8Check check;
            for (qint64 at = got, chunk = got; chunk > 0 && check.feed(buffer.get(), chunk);) {
                chunk
                    = at < size ? readFully(file, buffer.get(), std::min<qint64>(bufferSize, size - at)) : 0;
                at += std::max<qint64>(chunk, 0);
            }
            encoding = check.isUtf8() ? Encoding::Utf8 : Encoding::Windows1251;
        }
        if (!file.seek(0)) {
            content.ok = false;
            return content;
        }

#ifdef Q_OS_UNIX
        if (readInTwoHalves(file.handle(), size, encoding, bom, options, content))
            return content;
#endif

        LineSplitter splitter(encoding, content.lines, options);
        for (qint64 at = 0; at < size;) {
            const qint64 chunk = file.read(buffer.get(), std::min<qint64>(bufferSize, size - at));
            if (chunk < 0) {
                // The lines read so far stay; a line cut short by the error does not.
                content.ok = false;
                return content;
            }
            if (chunk == 0)
                break;
            const qsizetype skip = at == 0 && bom ? 3 : 0;
            at += chunk;
            if (!splitter.feed(buffer.get() + skip, chunk - skip))
                return content;
        }
        splitter.finish();
    } catch (const std::bad_alloc &) {
        // Out of memory: reported like an unreadable file, with the lines
        // read before it.
        content.ok = false;
    }
    return content;
}
