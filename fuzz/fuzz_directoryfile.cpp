// Directory files: raw bytes -> record lines, both from memory and through the
// four loaders reading the bytes as files, with the properties every list
// must have whatever the file holds.
#include "core/collation/collation.h"
#include "core/directories/directoryfile.h"
#include "core/directories/loaders.h"
#include "core/directories/recordline.h"
#include "fuzzcommon.h"
#include "support/recordingreporter.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstdint>

using namespace Qt::StringLiterals;

using testsupport::RecordingReporter;

namespace {

void checkRecordLine(const QString &line)
{
    FUZZ_CHECK(!line.isEmpty());
    FUZZ_CHECK(!isBlankChar(line.front()) && !isBlankChar(line.back()));
    FUZZ_CHECK(line.front() != u'$');
    FUZZ_CHECK(line.toUcs4().size() <= MaxLineLength);
}

// What the lists are checked against, made once per input: the file's lines
// sorted, and for each line its sort key and the first line of the file with
// that key (ICU's sort keys are the dear part of the checks).
struct FileOrder
{
    explicit FileOrder(const QStringList &lines) : sorted(lines)
    {
        const Collation &order = Collation::recordOrder();
        std::sort(sorted.begin(), sorted.end());
        for (const QString &line : lines) {
            auto known = keyOf.constFind(line);
            if (known == keyOf.cend())
                known = keyOf.insert(line, order.sortKey(line));
            if (!firstOfKey.contains(*known))
                firstOfKey.insert(*known, line);
        }
    }

    QStringList sorted;
    QHash<QString, QByteArray> keyOf;
    QHash<QByteArray, QString> firstOfKey;
};

// Sorted ignoring case; with dropsEqual, of every group of equal lines only
// the first in file order is there, otherwise every line of the file.
void checkList(const RecordList &list, const FileOrder &file, bool dropsEqual)
{
    const Collation &order = Collation::recordOrder();
    FUZZ_CHECK(list.sorted());
    for (int i = 1; i < list.count(); ++i) {
        const int c = order.compare(list.at(i - 1), list.at(i));
        FUZZ_CHECK(dropsEqual ? c < 0 : c <= 0);
    }
    if (!dropsEqual) {
        QStringList a = list.lines();
        std::sort(a.begin(), a.end());
        FUZZ_CHECK(a == file.sorted);
        return;
    }
    FUZZ_CHECK(list.count() == file.firstOfKey.size());
    for (const QString &line : list.lines()) {
        const auto key = file.keyOf.constFind(line);
        FUZZ_CHECK(key != file.keyOf.cend() && file.firstOfKey.value(*key) == line);
    }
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

    // The same bytes as the four files of a program folder (in memory, see
    // scratchDir), through the loaders as the program reads them.
    for (QStringView name : {TownFileName, MobileFileName, CountryFileName, FriendsFileName})
        fuzz::writeScratchFile(name.toString(), bytes);
    const QString dir = fuzz::scratchDir();
    DirectoryLists lists;
    RecordingReporter reporter;
    LoadAllDirectories(dir, lists, reporter);
    FUZZ_CHECK(reporter.messages.isEmpty());
    FUZZ_CHECK(reporter.waitsShown == 3 && reporter.waitsHidden == 3);
    const FileOrder file(parsed);
    checkList(lists.shTown, file, true);
    checkList(lists.shMobile, file, false);
    checkList(lists.shCountry, file, false);
    checkList(lists.shFriends, file, false);

    // A later reload drops equal lines in every list.
    LoadAllDirectories(dir, lists, reporter);
    FUZZ_CHECK(reporter.messages.isEmpty());
    for (const RecordList *list : {&lists.shTown, &lists.shMobile, &lists.shCountry, &lists.shFriends})
        checkList(*list, file, true);

    // Reading never changes a directory file.
    for (QStringView name : {TownFileName, MobileFileName, CountryFileName, FriendsFileName})
        FUZZ_CHECK(fuzz::readScratchFile(dir + name.toString()) == bytes);
    return 0;
}
