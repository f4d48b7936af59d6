#pragma once

#include "core/directories/cp1251.h"
#include "core/directories/directoryfile.h"
#include "core/directories/textdecoding.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

// Record lines out of a directory file's bytes, fed in pieces of any size:
// the line ends, the cut after 255 characters, the trim, the comments and,
// line by line, the encoding.
namespace directorytext {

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
        const qsizetype units
            = decodeUtf8Checked(data + blanks, size - blanks, MaxLineLength - blanks, cut, m_decoded);
        if (units < 0)
            m_store.windows1251(data, std::min<qsizetype>(size, MaxLineLength));
        else
            m_store.decoded(m_decoded.data(), m_decoded.data() + units);
    }

    LineStore m_store;
    DecodedLine m_decoded;
    bool m_started = false;
    bool m_bom = false;
    bool m_inLine = false; // the last piece ended inside a line
    std::array<char, MaxUtf8LineBytes> m_pending; // that line's first bytes
    qsizetype m_pendingSize = 0;
};

} // namespace directorytext
