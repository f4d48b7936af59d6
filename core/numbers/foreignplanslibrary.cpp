/*
 * Answers questions about foreign numbers directly from the system's libphonenumber and offline
 * geocoder, and exposes their raw metadata so the module's data file can be written from it. Each
 * query first parses the digits with a '+' in front against the unknown region, so the country
 * code must come from the digits themselves. A parse failure, or a country code with no region,
 * leaves the answer empty or zero. describe fills its facts in stages and stops early: first
 * whether the plan is known, then length, validity and the written form, and only for valid
 * numbers the region, type and place. writtenData passes the metadata and places through a
 * temporary file into a mapped ForeignPlansData.
 */
#include "core/numbers/foreignplanslibrary.h"

#include "core/numbers/foreignplanengine.h"
#include "core/numbers/foreignplansdata.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumberutil.h>
#include <unistd.h>

// Exported by libphonenumber.so (phonenumbers/metadata.h is not installed).
namespace i18n::phonenumbers {
int metadata_size();
const void *metadata_get();
} // namespace i18n::phonenumbers

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberOfflineGeocoder;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

// libphonenumber's region for "no region": as the default region it forces the country code to be
// read from the number, and as an answer it means the calling code is unassigned.
constexpr const char *UnknownRegion = "ZZ";
constexpr const char *TrunkZero = "0";
constexpr const char *PlaceLanguage = "ru";

// Built on the first call and kept for the process; initialising a function-local static is
// thread-safe, so concurrent first callers share one instance.
const PhoneNumberOfflineGeocoder &geocoder()
{
    static const PhoneNumberOfflineGeocoder instance;
    return instance;
}

// The place inside the country, or nothing: country.txt names the country.
// (With the number's own region as the user's, the geocoder answers just so.)
void copyPlace(const PhoneNumber &number, RuvaloForeignFacts &facts)
{
    // Made once: a Locale's construction parses and canonicalizes its name.
    static const icu::Locale language(PlaceLanguage);
    // Only valid numbers reach here: describe returns before this for any number without a type.
    ForeignPlanEngine::copyText(geocoder().GetDescriptionForValidNumber(number, language), facts.place);
}

// Each listed libphonenumber type maps to its own ABI value; UNKNOWN, and any value not listed,
// falls through to RuvaloForeignTypeUnknown.
RuvaloForeignType typeOf(PhoneNumberUtil::PhoneNumberType type)
{
    switch (type) {
    case PhoneNumberUtil::FIXED_LINE:
        return RuvaloForeignTypeFixedLine;
    case PhoneNumberUtil::MOBILE:
        return RuvaloForeignTypeMobile;
    case PhoneNumberUtil::FIXED_LINE_OR_MOBILE:
        return RuvaloForeignTypeFixedLineOrMobile;
    case PhoneNumberUtil::TOLL_FREE:
        return RuvaloForeignTypeTollFree;
    case PhoneNumberUtil::PREMIUM_RATE:
        return RuvaloForeignTypePremiumRate;
    case PhoneNumberUtil::SHARED_COST:
        return RuvaloForeignTypeSharedCost;
    case PhoneNumberUtil::VOIP:
        return RuvaloForeignTypeVoip;
    case PhoneNumberUtil::PERSONAL_NUMBER:
        return RuvaloForeignTypePersonalNumber;
    case PhoneNumberUtil::PAGER:
        return RuvaloForeignTypePager;
    case PhoneNumberUtil::UAN:
        return RuvaloForeignTypeUan;
    case PhoneNumberUtil::VOICEMAIL:
        return RuvaloForeignTypeVoicemail;
    case PhoneNumberUtil::UNKNOWN:
        break;
    }
    return RuvaloForeignTypeUnknown;
}

// Only the three length failures get values of their own. IS_POSSIBLE_LOCAL_ONLY counts as
// fitting. INVALID_COUNTRY_CODE does too, but describe never gets here with an unknown plan.
RuvaloForeignLength lengthOf(PhoneNumberUtil::ValidationResult result)
{
    switch (result) {
    case PhoneNumberUtil::TOO_SHORT:
        return RuvaloForeignLengthTooShort;
    case PhoneNumberUtil::TOO_LONG:
        return RuvaloForeignLengthTooLong;
    case PhoneNumberUtil::INVALID_LENGTH:
        return RuvaloForeignLengthWrong;
    case PhoneNumberUtil::IS_POSSIBLE:
    case PhoneNumberUtil::IS_POSSIBLE_LOCAL_ONLY:
    case PhoneNumberUtil::INVALID_COUNTRY_CODE:
        break;
    }
    return RuvaloForeignLengthFits;
}

// Parsed as written after '+'; false when libphonenumber cannot read it.
bool parse(const char *fullDigits, PhoneNumber &number)
{
    // For example, "4930123456" is parsed as "+4930123456", which gives country code 49 and the
    // rest as the national number.
    return PhoneNumberUtil::GetInstance()->Parse(std::string("+") + fullDigits, UnknownRegion, &number)
        == PhoneNumberUtil::NO_PARSING_ERROR;
}

} // namespace

namespace foreignplanslibrary {

std::string_view metadata()
{
    // A negative size is clamped to zero, so the cast to size_t can never produce an enormous
    // length.
    return {static_cast<const char *>(i18n::phonenumbers::metadata_get()),
            std::size_t(std::max(i18n::phonenumbers::metadata_size(), 0))};
}

std::unique_ptr<ForeignPlansData> writtenData(std::string &error)
{
    const char *folder = std::getenv("TMPDIR");
    // TMPDIR is used when it is set and non-empty, otherwise /tmp. mkstemp replaces the six X's in
    // place, which is why the path's buffer is passed as writable.
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/ruvalo-foreignplans-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        error = path + ": cannot be made";
        return nullptr;
    }
    // Only the unique name is needed here; the descriptor is closed because write works through
    // its own temporary file beside the path.
    close(fd);
    std::unique_ptr<ForeignPlansData> data;
    if (ForeignPlansData::write(path, metadata(), places(), error))
        data = ForeignPlansData::open(path, error);
    // The name is removed whether or not write and open succeeded; an open mapping outlives the
    // removal of its file's name.
    std::remove(path.c_str());
    return data;
}

const ForeignPlanEngine &engine()
{
    // Both calls return views over the same library data, so the pointer and the size always
    // match.
    static const ForeignPlanEngine instance(metadata().data(), metadata().size());
    return instance;
}

void describe(const char *fullDigits, RuvaloForeignFacts &facts)
{
    // Reset first, so every early return below leaves the remaining fields at their defaults.
    facts = RuvaloForeignFacts {};
    const PhoneNumberUtil &util = *PhoneNumberUtil::GetInstance();
    PhoneNumber number;
    if (!parse(fullDigits, number))
        return;
    std::string region;
    util.GetRegionCodeForCountryCode(number.country_code(), &region);
    facts.planKnown = region != UnknownRegion;
    if (!facts.planKnown)
        return;

    facts.length = lengthOf(util.IsPossibleNumberWithReason(number));
    // A number is valid exactly when the plan of its region gives it a type
    // (IsValidNumber is that test).
    const PhoneNumberUtil::PhoneNumberType type = util.GetNumberType(number);
    facts.valid = type != PhoneNumberUtil::UNKNOWN;
    std::string written;
    // The international form begins with '+', which is dropped so that written starts with the
    // country code, matching how fullDigits is given.
    util.Format(number, PhoneNumberUtil::INTERNATIONAL, &written);
    if (!written.empty() && written.front() == '+')
        written.erase(0, 1);
    ForeignPlanEngine::copyText(written, facts.written);
    if (!facts.valid)
        return;

    std::string numberRegion;
    // Resolved from the whole number rather than the country code alone, which matters where
    // several regions share one code.
    util.GetRegionCodeForNumber(number, &numberRegion);
    ForeignPlanEngine::copyText(numberRegion, facts.region);
    facts.type = typeOf(type);
    copyPlace(number, facts);
}

int countryCodeLength(const char *fullDigits)
{
    PhoneNumber number;
    if (!parse(fullDigits, number))
        return 0;
    std::string region;
    PhoneNumberUtil::GetInstance()->GetRegionCodeForCountryCode(number.country_code(), &region);
    // For "4930123456", country code 49 gives 2. An unassigned code gives 0, the same as a parse
    // failure.
    return region == UnknownRegion ? 0 : int(std::to_string(number.country_code()).size());
}

bool usesTrunkZero(int callingCode)
{
    const PhoneNumberUtil &util = *PhoneNumberUtil::GetInstance();
    std::string region;
    util.GetRegionCodeForCountryCode(callingCode, &region);
    std::string prefix;
    // The prefix starts empty, and only a prefix that is exactly "0" counts; any other trunk
    // prefix answers false.
    util.GetNddPrefixForRegion(region, true, &prefix);
    return prefix == TrunkZero;
}

} // namespace foreignplanslibrary
