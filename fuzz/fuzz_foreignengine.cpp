// Foreign numbers: the engine and the places over the module's data file
// (written from libphonenumber's metadata and the geocoder's tables) against
// libphonenumber's own calls and its geocoder, on any digits after '+'. Each byte gives a
// digit (a digit as itself, anything else by its value), so that mutations
// of the seeds stay numbers; every field of the answer, the code's length
// and the trunk zero of the code must be the same.
#include "core/numbers/foreignplanengine.h"
#include "core/numbers/foreignplansdata.h"
#include "core/numbers/foreignplanslibrary.h"
#include "fuzzcommon.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Longer than any number (17 digits after a code of up to 3).
constexpr std::size_t MaxDigits = 32;

bool sameFacts(const RuvaloForeignFacts &a, const RuvaloForeignFacts &b)
{
    return a.planKnown == b.planKnown && a.valid == b.valid && a.length == b.length && a.type == b.type
        && std::strcmp(a.region, b.region) == 0 && std::strcmp(a.written, b.written) == 0
        && std::strcmp(a.place, b.place) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string digits;
    for (std::size_t i = 0; i < size && digits.size() < MaxDigits; ++i)
        digits += data[i] >= '0' && data[i] <= '9' ? char(data[i]) : char('0' + data[i] % 10);

    static const std::unique_ptr<ForeignPlansData> plans = [] {
        std::string error;
        auto written = foreignplanslibrary::writtenData(error);
        if (!written)
            std::fprintf(stderr, "%s\n", error.c_str());
        return written;
    }();
    FUZZ_CHECK(plans != nullptr);
    const ForeignPlanEngine &engine = plans->engine();
    RuvaloForeignFacts ours {};
    ForeignPlanEngine::Reading reading;
    const bool read = engine.read(digits, reading);
    if (read) {
        engine.describe(reading, ours);
        if (ours.valid)
            plans->places().fillPlace(reading.countryCode, reading.national, ours);
    }
    RuvaloForeignFacts theirs {};
    foreignplanslibrary::describe(digits.c_str(), theirs);
    if (!sameFacts(ours, theirs)) {
        std::fprintf(stderr,
                     "+%s\nengine:  %d %d %d %d %s \"%s\" \"%s\"\nlibrary: %d %d %d %d %s \"%s\" \"%s\"\n",
                     digits.c_str(), ours.planKnown, ours.valid, ours.length, ours.type, ours.region,
                     ours.written, ours.place, theirs.planKnown, theirs.valid, theirs.length, theirs.type,
                     theirs.region, theirs.written, theirs.place);
    }
    FUZZ_CHECK(sameFacts(ours, theirs));
    FUZZ_CHECK((read ? reading.countryCodeLength : 0)
               == foreignplanslibrary::countryCodeLength(digits.c_str()));
    int code = 0;
    for (std::size_t i = 0; i < digits.size() && i < 3; ++i)
        code = code * 10 + (digits[i] - '0');
    FUZZ_CHECK(engine.usesTrunkZero(code) == foreignplanslibrary::usesTrunkZero(code));
    return 0;
}
