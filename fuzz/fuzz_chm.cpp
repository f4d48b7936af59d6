// The help file: bytes on disk -> every page read through the checked reader.
#include "core/help/chmarchive.h"
#include "fuzzcommon.h"

#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = fuzz::writeScratchFile(u"ruvalos.chm"_s, bytes);
    const auto pages = ReadChmPages(path);
    if (pages) {
        for (auto it = pages->cbegin(); it != pages->cend(); ++it)
            FUZZ_CHECK(!it.key().isEmpty());
    }
    // Pages come only from a file that opens; a file that opens may still
    // hold an entry that cannot be read.
    ChmArchive archive;
    const bool opened = archive.open(path);
    FUZZ_CHECK(opened || !pages);
    if (opened) {
        FUZZ_CHECK(!pages || archive.entries().size() == pages->size());
        archive.read(u"/startup.html"_s);
    }
    // The reader never writes to the file it reads.
    FUZZ_CHECK(fuzz::readScratchFile(path) == bytes.toByteArray());
    return 0;
}
