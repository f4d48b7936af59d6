#include "core/directories/directoryfile.h"

#include "core/concurrency/sidebyside.h"
#include "core/directories/linesplitting.h"
#include "core/directories/textdecoding.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace directorytext;

namespace {

constexpr qsizetype ChunkSize = 1 << 20;
// A small file is read in pieces of this size.
constexpr qsizetype ReadPieceSize = 64 * 1024;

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
