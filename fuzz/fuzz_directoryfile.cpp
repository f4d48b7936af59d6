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

// Sorted ignoring case; with dropsEqual, of every group of equal lines only
// the first in file order is there.
void checkList(const RecordList &list, const QStringList &fileOrder, bool dropsEqual)
{
    const Collation &order = Collation::recordOrder();
    FUZZ_CHECK(list.sorted());
    for (int i = 1; i < list.count(); ++i) {
        const int c = order.compare(list.at(i - 1), list.at(i));
        FUZZ_CHECK(dropsEqual ? c < 0 : c <= 0);
    }
    if (!dropsEqual) {
        QStringList a = list.lines();
        QStringList b = fileOrder;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        FUZZ_CHECK(a == b);
        return;
    }
    QHash<QByteArray, QString> firstOfKey;
    for (const QString &line : fileOrder) {
        const QByteArray key = order.sortKey(line);
        if (!firstOfKey.contains(key))
            firstOfKey.insert(key, line);
    }
    FUZZ_CHECK(list.count() == firstOfKey.size());
    for (const QString &line : list.lines())
        FUZZ_CHECK(firstOfKey.value(order.sortKey(line)) == line);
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
    checkList(lists.shTown, parsed, true);
    checkList(lists.shMobile, parsed, false);
    checkList(lists.shCountry, parsed, false);
    checkList(lists.shFriends, parsed, false);

    // A later reload drops equal lines in every list.
    LoadAllDirectories(dir, lists, reporter);
    FUZZ_CHECK(reporter.messages.isEmpty());
    for (const RecordList *list : {&lists.shTown, &lists.shMobile, &lists.shCountry, &lists.shFriends})
        checkList(*list, parsed, true);

    // Reading never changes a directory file.
    for (QStringView name : {TownFileName, MobileFileName, CountryFileName, FriendsFileName})
        FUZZ_CHECK(fuzz::readScratchFile(dir + name.toString()) == bytes);
    return 0;
}
