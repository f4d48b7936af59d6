// Directory files through the four loaders: raw bytes as the four files of a
// program folder (in memory, see scratchDir) -> the four lists as the program
// reads them, sorted and with equal lines dropped by each loader's rules, on
// a first load and on a reload; the files never change. The reading of the
// bytes alone is fuzz_directoryfile (the same inputs).
#include "core/collation/collation.h"
#include "core/directories/directoryfile.h"
#include "core/directories/loaders.h"
#include "fuzzcommon.h"
#include "support/recordingreporter.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

using testsupport::RecordingReporter;

namespace {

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

    // A later reload drops equal lines in every list. One loader reloads its
    // list per input, chosen by the input's size: every loader's reload is
    // fuzzed, and an input costs five loads instead of eight.
    using Loader = void (*)(const QString &, RecordList &, LoadReporter &, const DirectoryReadOptions &);
    const std::array<std::pair<Loader, RecordList *>, 4> reloads = {{{&LoadTowns, &lists.shTown},
                                                                     {&LoadMobile, &lists.shMobile},
                                                                     {&LoadCountries, &lists.shCountry},
                                                                     {&LoadFriends, &lists.shFriends}}};
    const auto &[reload, reloaded] = reloads[size % reloads.size()];
    reload(dir, *reloaded, reporter, {});
    FUZZ_CHECK(reporter.messages.isEmpty());
    checkList(*reloaded, file, true);

    // Reading never changes a directory file.
    for (QStringView name : {TownFileName, MobileFileName, CountryFileName, FriendsFileName})
        FUZZ_CHECK(fuzz::readScratchFile(dir + name.toString()) == bytes);
    return 0;
}
