// libruvalo_foreignplans.so: numbers of other countries by libphonenumber's
// metadata and its offline geocoder's tables, read from the data file the
// build writes beside the module, behind the plain entry points of
// foreignplansabi.h. A module of its own so that the program loads RE2 and
// the data only for foreign numbers; libphonenumber itself is not loaded at
// all (its libraries, protobuf and abseil cost some 12 ms of CPU to load).
#include "core/numbers/foreignplansabi.h"
#include "core/numbers/foreignplansdata.h"

#include <atomic>
#include <cstring>
#include <mutex>

#define RUVALO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Opened once and kept until the process ends: answers point into it.
std::atomic<const ForeignPlansData *> openedData {nullptr};

const ForeignPlansData *data()
{
    return openedData.load(std::memory_order_acquire);
}

} // namespace

RUVALO_EXPORT int ruvalo_foreignplans_abi()
{
    return RUVALO_FOREIGNPLANS_ABI;
}

RUVALO_EXPORT const char *ruvalo_open_foreignplans_data(const char *path)
{
    static std::mutex openLock;
    static std::string lastError;
    const std::lock_guard lock(openLock);
    if (data())
        return nullptr;
    std::unique_ptr<ForeignPlansData> opened = ForeignPlansData::open(path, lastError);
    if (!opened)
        return lastError.c_str();
    openedData.store(opened.release(), std::memory_order_release);
    return nullptr;
}

RUVALO_EXPORT void ruvalo_describe_foreign_number(const char *fullDigits, RuvaloForeignFacts *facts)
{
    *facts = RuvaloForeignFacts {};
    const ForeignPlansData *plans = data();
    const std::string_view digits(fullDigits, std::strlen(fullDigits));
    ForeignPlanEngine::Reading reading;
    if (!plans || !ForeignPlanEngine::isDigits(digits) || !plans->engine().read(digits, reading))
        return;
    plans->engine().describe(reading, *facts);
    if (facts->valid)
        plans->places().fillPlace(reading.countryCode, reading.national, *facts);
}

RUVALO_EXPORT int ruvalo_foreign_country_code_length(const char *fullDigits)
{
    const ForeignPlansData *plans = data();
    const std::string_view digits(fullDigits, std::strlen(fullDigits));
    ForeignPlanEngine::Reading reading;
    if (!plans || !ForeignPlanEngine::isDigits(digits) || !plans->engine().read(digits, reading))
        return 0;
    return reading.countryCodeLength;
}

RUVALO_EXPORT int ruvalo_uses_trunk_zero(int callingCode)
{
    const ForeignPlansData *plans = data();
    return plans && plans->engine().usesTrunkZero(callingCode);
}
