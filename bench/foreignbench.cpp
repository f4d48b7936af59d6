// ruvalo_foreignbench: one description of each distinct foreign number, as
// the module gives it (the engine and the places over its data file, written
// from libphonenumber's metadata and the geocoder's tables), and the same numbers asked of libphonenumber's
// own calls, in the thread's CPU time.
//
//   ruvalo_foreignbench FILE     numbers one a line, as ruvalo --number reads
//                                them: "+49 30 ...", "0033 ...", "8 10 1 ..."
//
// Prints the distinct numbers read, then for each side the first call (what
// a process pays for its first foreign number) and the mean of the others in
// microseconds (and the part of the place), and on the last line "describe: engine=… library=…"
// (µs a number, first call left out). Both sides must answer alike or it fails.

#include "core/numbers/foreignplanengine.h"
#include "core/numbers/foreignplansdata.h"
#include "core/numbers/foreignplanslibrary.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// International prefixes written before the country code.
constexpr std::string_view FromRussianLandline = "810";
constexpr std::string_view FromAbroad = "00";

double threadCpuUs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// The digits after '+' of a line, or nothing for a line of no foreign number.
std::string fullDigits(const std::string &line)
{
    std::string digits;
    for (const char c : line) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    const bool plus = line.find('+') != std::string::npos;
    if (!plus && digits.compare(0, FromRussianLandline.size(), FromRussianLandline) == 0)
        return digits.substr(FromRussianLandline.size());
    if (!plus && digits.compare(0, FromAbroad.size(), FromAbroad) == 0)
        return digits.substr(FromAbroad.size());
    return plus ? digits : std::string();
}

// The module's data file as the build writes it, mapped.
const ForeignPlansData *moduleData = nullptr;

RuvaloForeignFacts engineFacts(const std::string &digits)
{
    RuvaloForeignFacts facts {};
    const ForeignPlanEngine &engine = moduleData->engine();
    ForeignPlanEngine::Reading reading;
    if (engine.read(digits, reading)) {
        engine.describe(reading, facts);
        if (facts.valid)
            moduleData->places().fillPlace(reading.countryCode, reading.national, facts);
    }
    return facts;
}

// The engine alone: what the place costs is the difference.
RuvaloForeignFacts engineFactsWithoutPlace(const std::string &digits)
{
    RuvaloForeignFacts facts {};
    const ForeignPlanEngine &engine = moduleData->engine();
    ForeignPlanEngine::Reading reading;
    if (engine.read(digits, reading))
        engine.describe(reading, facts);
    return facts;
}

RuvaloForeignFacts libraryFacts(const std::string &digits)
{
    RuvaloForeignFacts facts {};
    foreignplanslibrary::describe(digits.c_str(), facts);
    return facts;
}

bool sameFacts(const RuvaloForeignFacts &a, const RuvaloForeignFacts &b)
{
    return a.planKnown == b.planKnown && a.valid == b.valid && a.length == b.length && a.type == b.type
        && std::strcmp(a.region, b.region) == 0 && std::strcmp(a.written, b.written) == 0
        && std::strcmp(a.place, b.place) == 0;
}

struct Timing
{
    double first = 0;
    double rest = 0;
};

template<typename Describe>
Timing timeAll(const std::vector<std::string> &numbers, Describe describe,
               std::vector<RuvaloForeignFacts> &answers)
{
    Timing timing;
    answers.clear();
    answers.reserve(numbers.size());
    // The clock is read around the first call and around all the others:
    // reading the thread's CPU clock is a system call of about a microsecond.
    const double start = threadCpuUs();
    answers.push_back(describe(numbers.front()));
    const double second = threadCpuUs();
    for (std::size_t i = 1; i < numbers.size(); ++i)
        answers.push_back(describe(numbers[i]));
    timing.first = second - start;
    timing.rest = threadCpuUs() - second;
    return timing;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    std::set<std::string> distinct;
    for (std::string line; std::getline(in, line);) {
        if (std::string digits = fullDigits(line); !digits.empty())
            distinct.insert(std::move(digits));
    }
    const std::vector<std::string> numbers(distinct.begin(), distinct.end());
    if (numbers.size() < 2) {
        std::fprintf(stderr, "%s: fewer than two foreign numbers\n", argv[1]);
        return 1;
    }
    std::string error;
    const std::unique_ptr<ForeignPlansData> data = foreignplanslibrary::writtenData(error);
    if (!data) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    moduleData = data.get();
    std::vector<RuvaloForeignFacts> ours;
    std::vector<RuvaloForeignFacts> theirs;
    const Timing engine = timeAll(numbers, engineFacts, ours);
    std::vector<RuvaloForeignFacts> withoutPlace;
    const Timing engineAlone = timeAll(numbers, engineFactsWithoutPlace, withoutPlace);
    const Timing library = timeAll(numbers, libraryFacts, theirs);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (!sameFacts(ours[i], theirs[i])) {
            std::fprintf(stderr, "+%s: the engine and libphonenumber differ\n", numbers[i].c_str());
            return 1;
        }
    }
    const double others = double(numbers.size() - 1);
    std::printf("numbers: %zu distinct\n", numbers.size());
    std::printf("engine:  first %.0f us, then %.2f us a number\n", engine.first, engine.rest / others);
    std::printf("  of which the place %.2f us a number\n", (engine.rest - engineAlone.rest) / others);
    std::printf("library: first %.0f us, then %.2f us a number\n", library.first, library.rest / others);
    std::printf("describe: engine=%.2f library=%.2f\n", engine.rest / others, library.rest / others);
    return 0;
}
