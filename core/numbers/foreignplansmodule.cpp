// libruvalo_foreignplans.so: every call into libphonenumber and its offline
// geocoder, behind the plain entry points of foreignplansabi.h. A module of
// its own because loading those libraries (and protobuf and abseil under
// them) costs every start of the program some 12 ms of CPU in relocations,
// and only foreign numbers need them.
#include "core/numbers/foreignplansabi.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cstring>
#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumberutil.h>
#include <string>

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberOfflineGeocoder;
using i18n::phonenumbers::PhoneNumberUtil;

#define RUVALO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char *UnknownRegion = "ZZ";
constexpr const char *TrunkZero = "0";

const PhoneNumberOfflineGeocoder &geocoder()
{
    static const PhoneNumberOfflineGeocoder instance;
    return instance;
}

// Copies text into a fixed field, cut before a UTF-8 continuation byte.
template<std::size_t Size> void copyText(const std::string &text, char (&field)[Size])
{
    std::size_t length = std::min(text.size(), Size - 1);
    if (length < text.size()) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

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
// The program asks for a number's country code and then describes the same
// digits: the last reading of each thread is kept for the second call.
bool parse(const char *fullDigits, PhoneNumber &number)
{
    struct Reading
    {
        std::string digits;
        PhoneNumber number;
        bool parsed = false;
    };
    thread_local Reading last;
    if (last.digits != fullDigits) {
        last.digits = fullDigits;
        last.parsed = PhoneNumberUtil::GetInstance()->Parse(std::string("+") + fullDigits, UnknownRegion,
                                                            &last.number)
            == PhoneNumberUtil::NO_PARSING_ERROR;
    }
    number = last.number;
    return last.parsed;
}

} // namespace

RUVALO_EXPORT int ruvalo_foreignplans_abi()
{
    return RUVALO_FOREIGNPLANS_ABI;
}

RUVALO_EXPORT void ruvalo_describe_foreign_number(const char *fullDigits, RuvaloForeignFacts *facts)
{
    *facts = RuvaloForeignFacts {};
    const PhoneNumberUtil &util = *PhoneNumberUtil::GetInstance();
    PhoneNumber number;
    if (!parse(fullDigits, number))
        return;
    std::string region;
    util.GetRegionCodeForCountryCode(number.country_code(), &region);
    facts->planKnown = region != UnknownRegion;
    if (!facts->planKnown)
        return;

    facts->length = lengthOf(util.IsPossibleNumberWithReason(number));
    // Finding a number's region runs the patterns of every country of its
    // code (two dozen for +1), so it is done as few times as can be: a
    // number is valid exactly when the plan of its region gives it a type
    // (IsValidNumber is that test).
    const PhoneNumberUtil::PhoneNumberType type = util.GetNumberType(number);
    facts->valid = type != PhoneNumberUtil::UNKNOWN;
    std::string written;
    util.Format(number, PhoneNumberUtil::INTERNATIONAL, &written);
    if (!written.empty() && written.front() == '+')
        written.erase(0, 1);
    copyText(written, facts->written);
    if (!facts->valid)
        return;

    std::string numberRegion;
    util.GetRegionCodeForNumber(number, &numberRegion);
    copyText(numberRegion, facts->region);
    facts->type = typeOf(type);
    // The place inside the country, or nothing: country.txt names the
    // country. (With the number's own region as the user's, the geocoder
    // answers just so.)
    copyText(geocoder().GetDescriptionForValidNumber(number, icu::Locale("ru")), facts->place);
}

RUVALO_EXPORT int ruvalo_foreign_country_code_length(const char *fullDigits)
{
    PhoneNumber number;
    if (!parse(fullDigits, number))
        return 0;
    std::string region;
    PhoneNumberUtil::GetInstance()->GetRegionCodeForCountryCode(number.country_code(), &region);
    return region == UnknownRegion ? 0 : int(std::to_string(number.country_code()).size());
}

RUVALO_EXPORT int ruvalo_uses_trunk_zero(int callingCode)
{
    const PhoneNumberUtil &util = *PhoneNumberUtil::GetInstance();
    std::string region;
    util.GetRegionCodeForCountryCode(callingCode, &region);
    std::string prefix;
    util.GetNddPrefixForRegion(region, true, &prefix);
    return prefix == TrunkZero;
}
