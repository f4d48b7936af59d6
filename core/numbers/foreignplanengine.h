#pragma once

#include "core/numbers/foreignplansabi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// libphonenumber's answers for a number written after '+' (reading it, its
// length, type, region and international grouping), worked out from the
// library's own metadata with RE2 instead of PhoneNumberUtil: that costs tens
// of microseconds a number in ICU regular expressions, and reads and compiles
// every country's metadata on its first call. Here a country's metadata is
// read on the first number of that country only, and each of its patterns
// compiled on its first use.
// Safe to call from several threads at once.
class ForeignPlanEngine
{
public:
    // What Parse("+" + digits, "ZZ") finds.
    struct Reading
    {
        int countryCode = 0;
        int countryCodeLength = 0;
        std::string national; // the national significant number, leading zeros kept
    };

    // Engine over the serialized metadata collection in bytes, which must
    // outlive it.
    ForeignPlanEngine(const void *bytes, std::size_t size);
    ~ForeignPlanEngine();
    ForeignPlanEngine(const ForeignPlanEngine &) = delete;
    ForeignPlanEngine &operator=(const ForeignPlanEngine &) = delete;

    // Copies text into a fixed field of RuvaloForeignFacts, cut before a
    // UTF-8 continuation byte.
    template<std::size_t Size> static void copyText(std::string_view text, char (&field)[Size])
    {
        std::size_t length = std::min(text.size(), Size - 1);
        if (length < text.size()) {
            while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
                --length;
        }
        std::memcpy(field, text.data(), length);
        field[length] = '\0';
    }

    // True for a string of ASCII digits, the only input the engine reads.
    static bool isDigits(std::string_view text);

    // fullDigits: ASCII digits after '+'. False when libphonenumber's Parse
    // fails (too few digits, no such country code, national part too short
    // or too long).
    bool read(std::string_view fullDigits, Reading &reading) const;
    // Every field of facts but place, for a number that read() accepted.
    void describe(const Reading &reading, RuvaloForeignFacts &facts) const;
    // The national prefix of the calling code's main country is "0".
    bool usesTrunkZero(int callingCode) const;

    // How many calling codes have a plan (0 for metadata that is not well formed).
    int callingCodeCount() const { return int(m_callingCodes.size()); }

    // How many countries' metadata have been read so far.
    int plansRead() const;

    struct Plan;

private:
    struct CallingCode;
    const CallingCode *callingCode(int code) const;
    const Plan *regionPlan(std::string_view region) const;

    std::vector<std::unique_ptr<Plan>> m_plans;
    // By calling code: its regions in libphonenumber's order, the main first.
    std::map<int, std::unique_ptr<CallingCode>> m_callingCodes;
    std::map<std::string, const Plan *, std::less<>> m_regions;
};
