// Directory files: raw bytes -> record lines, from memory in one piece and a
// few bytes at a time, with the properties every line must have whatever the
// file holds. The loaders over the same bytes as files are fuzz_loaders: the
// two halves ran under a thousand inputs a second together.
#include "core/directories/directoryfile.h"
#include "core/directories/recordline.h"
#include "fuzzcommon.h"

#include <QStringList>

#include <cstdint>

namespace {

void checkRecordLine(const QString &line)
{
    FUZZ_CHECK(!line.isEmpty());
    FUZZ_CHECK(!isBlankChar(line.front()) && !isBlankChar(line.back()));
    FUZZ_CHECK(line.front() != u'$');
    FUZZ_CHECK(line.toUcs4().size() <= MaxLineLength);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList parsed = ParseDirectoryText(bytes);
    for (const QString &line : parsed)
        checkRecordLine(line);

    // The reader of a file's bytes, in one piece and a few bytes at a time,
    // so that line ends, long lines and the byte-order mark meet the ends of
    // reads.
    const DirectoryFileContent content = ReadDirectoryBytes(bytes);
    FUZZ_CHECK(content.ok);
    FUZZ_CHECK(content.lines == parsed);
    DirectoryReadOptions pieces;
    pieces.readPieceSize = 1 + qsizetype(size % 13);
    const DirectoryFileContent pieced = ReadDirectoryBytes(bytes, pieces);
    FUZZ_CHECK(pieced.ok);
    FUZZ_CHECK(pieced.lines == parsed);
    return 0;
}
