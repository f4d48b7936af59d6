// ruvalo_bench: runs the engine's town loading and town search over a file
// and prints how long each phase took.
//
//   ruvalo_bench load FILE                 the town loader's steps, timed one by one
//   ruvalo_bench load-towns FILE           LoadTowns itself (no phase split)
//   ruvalo_bench search-town FILE QUERY    load, then the town search for QUERY
//   ruvalo_bench similar-town FILE QUERY   load, then the town tab's wider pass for QUERY
//   ruvalo_bench load-all DIR              the four loaders over a program folder,
//                                          as at start-up, then a reload
//   ruvalo_bench lookup DIR NUMBER...      read the registry files of DIR, then
//                                          answer each NUMBER (10,000 lookups)
//
// The last line of every command is "phases: ..." with the milliseconds of
// the phases it ran: read (open, decode, split, trim, skip comments), sort
// (the record list's sort and duplicate drop), search (finding the matching
// records, which includes upper-casing the list on its first search) and
// build (grouping the matches into the tree and sorting it). lookup prints
// load (reading and parsing the four registry files), index (sorting the
// ranges) in ms and lookup, the median of 10,000 answers, in microseconds.

#include "bench/printingreporter.h"
#include "core/collation/collation.h"
#include "core/directories/directoryfile.h"
#include "core/directories/loaders.h"
#include "core/directories/recordline.h"
#include "core/directories/recordlist.h"
#include "core/numbers/numberlookup.h"
#include "core/numbers/registry.h"
#include "core/views/searches.h"
#include "core/views/viewnode.h"
#include "core/views/widersearch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Phases
{
    qint64 read = -1;
    qint64 sort = -1;
    qint64 build = -1;
    qint64 search = -1;

    void print() const
    {
        QString line = u"phases:"_s;
        const auto add = [&line](const char *name, qint64 ms) {
            if (ms >= 0)
                line += u' ' + QLatin1StringView(name) + u'=' + QString::number(ms);
        };
        add("read", read);
        add("sort", sort);
        add("build", build);
        add("search", search);
        std::printf("%s\n", qPrintable(line));
    }
};

// The same steps as LoadTowns, each timed: read the file into a plain
// working list, then replace the contents of the empty, sorted shTown with
// it (sorted place for every line, equal lines after the first dropped).
bool loadTowns(const QString &path, RecordList &shTown, Phases &phases)
{
    QElapsedTimer timer;
    timer.start();
    DirectoryFileContent content = ReadDirectoryFile(path);
    RecordList working;
    working.addAll(std::move(content.lines));
    phases.read = timer.restart();
    if (!content.ok)
        std::fprintf(stderr, "cannot read %s to its end\n", qPrintable(path));

    shTown.clear();
    shTown.setSorted(false);
    shTown.setSorted(true);
    shTown.assign(std::move(working));
    phases.sort = timer.elapsed();
    return content.ok;
}

int countEntries(const std::vector<ViewNode> &nodes)
{
    int n = 0;
    for (const ViewNode &node : nodes)
        n += node.deferred          ? int(node.deferred->count)
            : node.children.empty() ? 1
                                    : countEntries(node.children);
    return n;
}

int runLoad(const QString &path)
{
    Phases phases;
    RecordList shTown;
    const bool ok = loadTowns(path, shTown, phases);
    std::printf("records: %d\n", shTown.count());
    phases.print();
    return ok ? 0 : 1;
}

// LoadTowns wants appDir + "town.txt"; other file names are linked in a
// temporary folder under that name.
int runLoadTowns(const QString &path)
{
    const QFileInfo info(path);
    QString appDir = info.absolutePath() + u'/';
    QTemporaryDir linkDir;
    if (info.fileName() != TownFileName) {
        if (!linkDir.isValid()
            || !QFile::link(info.absoluteFilePath(), linkDir.filePath(TownFileName.toString()))) {
            std::fprintf(stderr, "cannot link %s as town.txt\n", qPrintable(path));
            return 1;
        }
        appDir = linkDir.path() + u'/';
    }
    PrintingReporter reporter;
    RecordList shTown;
    QElapsedTimer timer;
    timer.start();
    LoadTowns(appDir, shTown, reporter);
    const qint64 ms = timer.elapsed();
    std::printf("records: %d\n", shTown.count());
    std::printf("phases: load=%lld\n", static_cast<long long>(ms));
    return reporter.failed ? 1 : 0;
}

// CPU time of the calling thread in ms.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The town search as the program runs it: BuildTownSearch in one call, on a
// list that has not been searched before. Its build part (grouping the
// matches into the tree and sorting it) is timed by running BuildTownSearch
// over the matching records alone, which groups and sorts them exactly as
// it does inside the whole list; the search part (the walk that finds the
// matches) is the rest. Both calls must find the same entries.
int runSearchTown(const QString &path, const QString &queryText)
{
    Phases phases;
    RecordList shTown;
    const bool ok = loadTowns(path, shTown, phases);
    const TreeQuery query = MakeTreeQuery(queryText);
    if (query.isBlank()) {
        std::fprintf(stderr, "a blank query means a full reload, not a search\n");
        return 2;
    }

    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadCpuMs();
    const TreeModel model = BuildTownSearch(shTown, query);
    const double cpuTotal = threadCpuMs() - cpuStart;
    const qint64 total = timer.elapsed();

    // The matching records as the program finds them (Ё read as Е, the
    // trimmed retry): a matching of the benchmark's own would miss some.
    QStringList matches;
    for (std::uint32_t index : FindTownLines(shTown, query))
        matches.append(shTown.lines().at(index));
    RecordList matched;
    matched.addAll(matches);
    timer.restart();
    const double cpuBuildStart = threadCpuMs();
    const TreeModel built = BuildTownSearch(matched, query);
    const double cpuBuild = threadCpuMs() - cpuBuildStart;
    phases.build = timer.elapsed();
    phases.search = std::max<qint64>(0, total - phases.build);

    timer.restart();
    const TreeModel again = BuildTownSearch(shTown, query);
    const qint64 againMs = timer.elapsed();

    const int entries = countEntries(model);
    if (countEntries(built) != entries || countEntries(again) != entries) {
        std::fprintf(stderr, "BuildTownSearch found %d entries, over the matches alone %d, again %d\n",
                     entries, countEntries(built), countEntries(again));
        return 1;
    }
    std::printf("records: %d\n", shTown.count());
    std::printf("entries: %d\n", entries);
    std::printf("BuildTownSearch: first %lld ms, again %lld ms\n", static_cast<long long>(total),
                static_cast<long long>(againMs));
    // The thread's CPU time: on a busy machine the wall time counts the
    // waits for a core as well.
    std::printf("cpu: search=%.1f build=%.1f\n", std::max(0.0, cpuTotal - cpuBuild), cpuBuild);
    phases.print();
    return ok ? 0 : 1;
}

// The full reload's loaders as the program runs them at its first show, each
// timed (in a fresh process, so the first includes opening the collator, as
// at start-up; that is timed by itself too), then all four again as a reload
// does. Prints "load-all: ..." in milliseconds with two decimals.
int runLoadAll(const QString &dir)
{
    const QString appDir = dir.endsWith(u'/') ? dir : dir + u'/';
    PrintingReporter reporter;
    DirectoryLists lists;
    // Milliseconds that step takes.
    const auto timed = [](auto step) {
        QElapsedTimer timer;
        timer.start();
        step();
        return double(timer.nsecsElapsed()) / 1e6;
    };
    const double open = timed([] { Collation::recordOrder(); });
    const double country = timed([&] { LoadCountries(appDir, lists.shCountry, reporter); });
    const double mobile = timed([&] { LoadMobile(appDir, lists.shMobile, reporter); });
    const double town = timed([&] { LoadTowns(appDir, lists.shTown, reporter); });
    const double friends = timed([&] { LoadFriends(appDir, lists.shFriends, reporter); });
    const double reload = timed([&] { LoadAllDirectories(appDir, lists, reporter); });
    std::printf("records: %d %d %d %d\n", lists.shCountry.count(), lists.shMobile.count(),
                lists.shTown.count(), lists.shFriends.count());
    std::printf("load-all: collator=%.2f country=%.2f mobile=%.2f town=%.2f friends=%.2f loads=%.2f "
                "reload=%.2f\n",
                open, country, mobile, town, friends, country + mobile + town + friends, reload);
    return reporter.failed ? 1 : 0;
}

constexpr int LookupRounds = 10000;

int runLookup(const QString &dir, const QStringList &numbers)
{
    RegistryLocations locations;
    locations.programDir = dir;
    RegistryLoadTimes times;
    const auto registry = LoadRegistry(locations, nullptr, &times);
    qint64 ranges = 0;
    for (const RegistryFileStatus &file : registry->files()) {
        std::printf("%s\n", qPrintable(file.describe()));
        ranges += file.rows;
    }
    std::printf("ranges: %lld\n", static_cast<long long>(ranges));

    // The lists are empty: only the registry answers.
    const NumberLookup lookup(DirectoryLists(), registry);
    for (const QString &number : numbers)
        std::printf("%s\n", qPrintable(lookup.answer(number).text()));
    std::vector<qint64> nanoseconds;
    nanoseconds.reserve(LookupRounds);
    qsizetype lines = 0;
    QElapsedTimer timer;
    for (int i = 0; i < LookupRounds; ++i) {
        const QString &number = numbers[i % numbers.size()];
        timer.start();
        const NumberAnswer answer = lookup.answer(number);
        nanoseconds.push_back(timer.nsecsElapsed());
        lines += answer.lines.size();
    }
    std::nth_element(nanoseconds.begin(), nanoseconds.begin() + LookupRounds / 2, nanoseconds.end());
    std::printf("answer lines: %lld\n", static_cast<long long>(lines));
    std::printf("phases: load=%lld index=%lld lookup=%.1fus\n", static_cast<long long>(times.read),
                static_cast<long long>(times.index), double(nanoseconds[LookupRounds / 2]) / 1000.0);
    return ranges > 0 ? 0 : 1;
}

// The town tab's wider pass (what it shows after a search that found
// nothing): wall and CPU time of one BuildSimilarTowns over the whole list.
int runSimilarTown(const QString &path, const QString &queryText)
{
    Phases phases;
    RecordList shTown;
    const bool ok = loadTowns(path, shTown, phases);
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadCpuMs();
    const TreeModel model = BuildSimilarTowns(shTown, trimBlanks(queryText));
    const double cpu = threadCpuMs() - cpuStart;
    phases.search = timer.elapsed();
    std::printf("records: %d\n", shTown.count());
    std::printf("entries: %d\n", countEntries(model));
    std::printf("cpu: similar=%.1f\n", cpu);
    phases.print();
    return ok ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: ruvalo_bench load FILE\n"
                 "       ruvalo_bench load-towns FILE\n"
                 "       ruvalo_bench search-town FILE QUERY\n"
                 "       ruvalo_bench similar-town FILE QUERY\n"
                 "       ruvalo_bench load-all DIR\n"
                 "       ruvalo_bench lookup DIR NUMBER...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "load") == 0 && argc == 3)
        return runLoad(path);
    if (std::strcmp(argv[1], "load-towns") == 0 && argc == 3)
        return runLoadTowns(path);
    if (std::strcmp(argv[1], "load-all") == 0 && argc == 3)
        return runLoadAll(path);
    if (std::strcmp(argv[1], "search-town") == 0 && argc == 4)
        return runSearchTown(path, QString::fromLocal8Bit(argv[3]));
    if (std::strcmp(argv[1], "similar-town") == 0 && argc == 4)
        return runSimilarTown(path, QString::fromLocal8Bit(argv[3]));
    if (std::strcmp(argv[1], "lookup") == 0 && argc >= 4) {
        QStringList numbers;
        for (int i = 3; i < argc; ++i)
            numbers.append(QString::fromLocal8Bit(argv[i]));
        return runLookup(path, numbers);
    }
    return usage();
}
