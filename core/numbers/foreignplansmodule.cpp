// libruvalo_foreignplans.so: numbers of other countries by libphonenumber's
// metadata and its offline geocoder's tables, behind the plain entry points of
// foreignplansabi.h. A module of its own because loading those libraries (and
// protobuf and abseil under them) costs every start of the program some 12 ms
// of CPU in relocations, and only foreign numbers need them.
#include "core/numbers/foreignplaces.h"
#include "core/numbers/foreignplanengine.h"
#include "core/numbers/foreignplansabi.h"
#include "core/numbers/foreignplanslibrary.h"

#include <cstring>

#define RUVALO_EXPORT extern "C" __attribute__((visibility("default")))

RUVALO_EXPORT int ruvalo_foreignplans_abi()
{
    return RUVALO_FOREIGNPLANS_ABI;
}

// Digits go to the engine; anything else (which the program does not send)
// to libphonenumber's own parsing, which knows what to make of it.
RUVALO_EXPORT void ruvalo_describe_foreign_number(const char *fullDigits, RuvaloForeignFacts *facts)
{
    const std::string_view digits(fullDigits, std::strlen(fullDigits));
    if (!ForeignPlanEngine::isDigits(digits)) {
        foreignplanslibrary::describe(fullDigits, *facts);
        return;
    }
    const ForeignPlanEngine &engine = ForeignPlanEngine::shared();
    ForeignPlanEngine::Reading reading;
    if (!engine.read(digits, reading)) {
        *facts = RuvaloForeignFacts {};
        return;
    }
    engine.describe(reading, *facts);
    if (facts->valid)
        ForeignPlaces::geocodingLibrary().fillPlace(reading.countryCode, reading.national, *facts);
}

RUVALO_EXPORT int ruvalo_foreign_country_code_length(const char *fullDigits)
{
    const std::string_view digits(fullDigits, std::strlen(fullDigits));
    if (!ForeignPlanEngine::isDigits(digits))
        return foreignplanslibrary::countryCodeLength(fullDigits);
    ForeignPlanEngine::Reading reading;
    return ForeignPlanEngine::shared().read(digits, reading) ? reading.countryCodeLength : 0;
}

RUVALO_EXPORT int ruvalo_uses_trunk_zero(int callingCode)
{
    return ForeignPlanEngine::shared().usesTrunkZero(callingCode);
}
