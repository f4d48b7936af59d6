#include "data/directoryfile.h"

#include "data/cp1251.h"
#include "data/recordline.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr char CarriageReturn = 13;
constexpr char LineFeed = 10;
constexpr char EndOfFileMark = 26; // Ctrl+Z
constexpr char CommentMark = '$';
constexpr qsizetype ChunkSize = 1 << 20;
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
            const Utf8Lead lead = utf8Lead(b);
            if (lead.length == 0)
                return fail();
            m_nonAscii = true;
            m_need = lead.length - 1;
            m_low = lead.low;
            m_high = lead.high;
        }
        return true;
    }

    bool isUtf8() const { return m_valid && m_need == 0 && m_nonAscii; }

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

// Splits raw bytes, fed in chunks of any size, into record lines: CR, LF and
// CR LF end a line (CR LF leaves an empty line between them, which is skipped
// like every empty line), Ctrl+Z ends the input, only the first 255
// characters of a line count, lines are trimmed, empty lines and '$'
// comments are skipped. Only a line's first bytes are ever kept, so a file
// without line ends costs no memory.
class LineSplitter
{
public:
    LineSplitter(Encoding encoding, QStringList &out)
        : m_encoding(encoding), m_maxBytes(encoding == Encoding::Utf8 ? MaxUtf8LineBytes : MaxLineLength),
          m_out(out)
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
    static bool isSpecial(char c) { return c == CarriageReturn || c == LineFeed || c == EndOfFileMark; }

    // The first CR, LF or Ctrl+Z in [p, end), or end. Eight bytes at a time:
    // all three are below 27, which text bytes almost never are, so a word
    // without such a byte is skipped whole.
    static const char *findSpecial(const char *p, const char *end)
    {
        constexpr std::uint64_t Ones = 0x0101010101010101ULL;
        constexpr std::uint64_t Highs = 0x8080808080808080ULL;
        while (p < end) {
            if (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                // Flags the bytes below 27 among those below 128 (the others
                // are letters of either encoding, never special).
                if (((word - Ones * 27) & ~word & Highs) == 0) {
                    p += 8;
                    continue;
                }
            }
            // A tab or the like is below 27 too: look at these bytes one by one.
            for (const char *stop = std::min(p + 8, end); p < stop; ++p) {
                if (isSpecial(*p))
                    return p;
            }
        }
        return end;
    }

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

    void emitLine(const char *data, qsizetype size)
    {
        if (m_encoding == Encoding::Windows1251)
            emitWindows1251(data, size);
        else
            emitUtf8(data, size);
    }

    // One byte is one character here, so the cut, the trim and the comment
    // test can all be done on the bytes before anything is decoded.
    void emitWindows1251(const char *data, qsizetype size)
    {
        while (size > 0 && isBlankByte(*data)) {
            ++data;
            --size;
        }
        while (size > 0 && isBlankByte(data[size - 1]))
            --size;
        if (size == 0 || *data == CommentMark)
            return;
        QString line(size, Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(line.data());
        for (qsizetype i = 0; i < size; ++i)
            out[i] = windows1251Char(static_cast<unsigned char>(data[i]));
        m_out.append(std::move(line));
    }

    void emitUtf8(const char *data, qsizetype size)
    {
        decodeUtf8(data, size);
        const char16_t *begin = m_decoded.data();
        const char16_t *end = begin + m_decoded.size();
        while (begin < end && *begin <= 32)
            ++begin;
        while (end > begin && end[-1] <= 32)
            --end;
        if (begin == end || *begin == u'$')
            return;
        m_out.append(QString(reinterpret_cast<const QChar *>(begin), end - begin));
    }

    // Decodes at most the first 255 characters into m_decoded; each invalid
    // sequence becomes one U+FFFD.
    void decodeUtf8(const char *data, qsizetype size)
    {
        m_decoded.clear();
        const auto *p = reinterpret_cast<const unsigned char *>(data);
        const auto *end = p + size;
        int characters = 0;
        while (p < end && characters < MaxLineLength) {
            ++characters;
            const unsigned char b = *p;
            if (b < 0x80) {
                m_decoded.push_back(char16_t(b));
                ++p;
                continue;
            }
            const Utf8Lead lead = utf8Lead(b);
            if (lead.length == 0) {
                m_decoded.push_back(u'\uFFFD');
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
                m_decoded.push_back(u'\uFFFD');
                continue;
            }
            if (code >= 0x10000) {
                code -= 0x10000;
                m_decoded.push_back(char16_t(0xD800 + (code >> 10)));
                m_decoded.push_back(char16_t(0xDC00 + (code & 0x3FF)));
            } else {
                m_decoded.push_back(char16_t(code));
            }
        }
    }

    const Encoding m_encoding;
    const qsizetype m_maxBytes;
    QStringList &m_out;
    std::string m_pending; // first bytes of a line that runs past a chunk's end
    bool m_ended = false;
    std::u16string m_decoded;
};

Encoding encodingOf(const QByteArray &bytes)
{
    if (startsWithBom(bytes.constData(), bytes.size()))
        return Encoding::Utf8;
    Utf8Check check;
    check.feed(bytes.constData(), bytes.size());
    return check.isUtf8() ? Encoding::Utf8 : Encoding::Windows1251;
}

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
void readPart(int fd, qint64 begin, qint64 end, Encoding encoding, Part &part)
{
    const auto buffer = std::make_unique<char[]>(size_t(ChunkSize));
    LineSplitter splitter(encoding, part.lines);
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
}

// A large file is read as two halves, split just after a line end, each
// on its own thread: the per-line allocations and the page faults they
// bring are most of the reading time. The result is the one-pass read's:
// lines in file order, nothing after Ctrl+Z, the lines before a read error.
bool readInTwoHalves(int fd, Encoding encoding, bool bom, DirectoryFileContent &content)
{
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size < TwoHalvesThreshold)
        return false;
    const qint64 size = info.st_size;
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
    std::thread worker([&] { readPart(fd, middle, size, encoding, second); });
    readPart(fd, bom ? 3 : 0, middle, encoding, first);
    worker.join();
    content.lines = std::move(first.lines);
    if (!first.ok || first.ended) {
        content.ok = first.ok;
        return true;
    }
    content.lines.append(std::move(second.lines));
    content.ok = second.ok;
    return true;
}
#endif

} // namespace

QStringList ParseDirectoryText(const QByteArray &bytes)
{
    QStringList lines;
    const Encoding encoding = encodingOf(bytes);
    const qsizetype skip = startsWithBom(bytes.constData(), bytes.size()) ? 3 : 0;
    LineSplitter splitter(encoding, lines);
    if (splitter.feed(bytes.constData() + skip, bytes.size() - skip))
        splitter.finish();
    return lines;
}

DirectoryFileContent ReadDirectoryFile(const QString &path)
{
    DirectoryFileContent content;
    QFile file;
    if (!OpenRegularFileForReading(path, file)) {
        content.ok = false;
        return content;
    }
    // No bigger than the file needs (a file that grows meanwhile is still read
    // to its end, in more chunks), and not zero-filled: only the bytes a read
    // returns are ever looked at.
    const qsizetype bufferSize = qsizetype(qBound<qint64>(4096, file.size() + 1, ChunkSize));
    const std::unique_ptr<char[]> buffer(new char[size_t(bufferSize)]);

    // First pass: the encoding. A Windows-1251 Russian text fails the UTF-8
    // check at its first letter, so this rarely reads far. A read error here
    // only ends the check; the second pass meets it again and reports it.
    Encoding encoding = Encoding::Windows1251;
    bool bom = false;
    {
        Utf8Check check;
        bool first = true;
        for (;;) {
            const qint64 got = file.read(buffer.get(), bufferSize);
            if (got <= 0)
                break;
            if (first && startsWithBom(buffer.get(), got)) {
                bom = true;
                break;
            }
            first = false;
            if (!check.feed(buffer.get(), got))
                break;
        }
        encoding = bom || check.isUtf8() ? Encoding::Utf8 : Encoding::Windows1251;
        if (!file.seek(0)) {
            content.ok = false;
            return content;
        }
    }

#ifdef Q_OS_UNIX
    if (readInTwoHalves(file.handle(), encoding, bom, content))
        return content;
#endif

    LineSplitter splitter(encoding, content.lines);
    bool first = true;
    for (;;) {
        const qint64 got = file.read(buffer.get(), bufferSize);
        if (got < 0) {
            // The lines read so far stay; a line cut short by the error does not.
            content.ok = false;
            return content;
        }
        if (got == 0)
            break;
        const qsizetype skip = first && bom ? 3 : 0;
        first = false;
        if (!splitter.feed(buffer.get() + skip, got - skip))
            return content;
    }
    splitter.finish();
    return content;
}
