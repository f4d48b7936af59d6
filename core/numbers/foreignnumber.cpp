#include "core/numbers/foreignnumber.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumberutil.h>
#include <string>

using namespace Qt::StringLiterals;
using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberOfflineGeocoder;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

constexpr QStringView TrunkZero = u"0";

QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

const PhoneNumberOfflineGeocoder &geocoder()
{
    static const PhoneNumberOfflineGeocoder instance;
    return instance;
}

QString typeText(PhoneNumberUtil::PhoneNumberType type)
{
    switch (type) {
    case PhoneNumberUtil::FIXED_LINE:
        return u"городской"_s;
    case PhoneNumberUtil::MOBILE:
        return u"мобильный"_s;
    case PhoneNumberUtil::FIXED_LINE_OR_MOBILE:
        return u"городской или мобильный"_s;
    case PhoneNumberUtil::TOLL_FREE:
        return u"бесплатный"_s;
    case PhoneNumberUtil::PREMIUM_RATE:
        return u"платный, с повышенной оплатой"_s;
    case PhoneNumberUtil::SHARED_COST:
        return u"с разделённой оплатой"_s;
    case PhoneNumberUtil::VOIP:
        return u"IP-телефония"_s;
    case PhoneNumberUtil::PERSONAL_NUMBER:
        return u"персональный номер"_s;
    case PhoneNumberUtil::PAGER:
        return u"пейджер"_s;
    case PhoneNumberUtil::UAN:
        return u"единый номер организации"_s;
    case PhoneNumberUtil::VOICEMAIL:
        return u"голосовая почта"_s;
    case PhoneNumberUtil::UNKNOWN:
        break;
    }
    return {};
}

ForeignFacts::Length lengthOf(PhoneNumberUtil::ValidationResult result)
{
    switch (result) {
    case PhoneNumberUtil::TOO_SHORT:
        return ForeignFacts::Length::TooShort;
    case PhoneNumberUtil::TOO_LONG:
        return ForeignFacts::Length::TooLong;
    case PhoneNumberUtil::INVALID_LENGTH:
        return ForeignFacts::Length::Wrong;
    case PhoneNumberUtil::IS_POSSIBLE:
    case PhoneNumberUtil::IS_POSSIBLE_LOCAL_ONLY:
    case PhoneNumberUtil::INVALID_COUNTRY_CODE:
        break;
    }
    return ForeignFacts::Length::Fits;
}

// Parsed as written after '+'; false when libphonenumber cannot read it.
bool parse(QStringView fullDigits, PhoneNumber &number)
{
    const std::string text = "+" + fullDigits.toString().toStdString();
    return PhoneNumberUtil::GetInstance()->Parse(text, "ZZ", &number) == PhoneNumberUtil::NO_PARSING_ERROR;
}

} // namespace

ForeignFacts DescribeForeignNumber(QStringView fullDigits)
{
    ForeignFacts facts;
    const PhoneNumberUtil &util = *PhoneNumberUtil::GetInstance();
    PhoneNumber number;
    if (!parse(fullDigits, number))
        return facts;
    std::string region;
    util.GetRegionCodeForCountryCode(number.country_code(), &region);
    facts.planKnown = region != "ZZ";
    if (!facts.planKnown)
        return facts;

    facts.length = lengthOf(util.IsPossibleNumberWithReason(number));
    facts.valid = util.IsValidNumber(number);
    std::string written;
    util.Format(number, PhoneNumberUtil::INTERNATIONAL, &written);
    facts.written = fromStd(written);
    if (facts.written.startsWith(u'+'))
        facts.written.remove(0, 1);
    if (!facts.valid)
        return facts;

    std::string numberRegion;
    util.GetRegionCodeForNumber(number, &numberRegion);
    facts.region = fromStd(numberRegion);
    const PhoneNumberUtil::PhoneNumberType type = util.GetNumberType(number);
    facts.type = typeText(type);
    facts.tollFree = type == PhoneNumberUtil::TOLL_FREE;
    facts.premium = type == PhoneNumberUtil::PREMIUM_RATE;
    // With the number's own region as the user's, the geocoder names the
    // place inside the country, or nothing: country.txt names the country.
    const icu::Locale russian("ru");
    facts.place = fromStd(geocoder().GetDescriptionForValidNumber(number, russian, numberRegion));
    // Where it knows no place, the geocoder names the country again.
    icu::UnicodeString country;
    icu::Locale("", numberRegion.c_str()).getDisplayCountry(russian, country);
    std::string countryName;
    country.toUTF8String(countryName);
    facts.countryName = fromStd(countryName);
    if (facts.place == facts.countryName)
        facts.place.clear();
    return facts;
}

int ForeignCountryCodeLength(QStringView fullDigits)
{
    PhoneNumber number;
    if (!parse(fullDigits, number))
        return 0;
    std::string region;
    PhoneNumberUtil::GetInstance()->GetRegionCodeForCountryCode(number.country_code(), &region);
    return region == "ZZ" ? 0 : int(std::to_string(number.country_code()).size());
}

bool UsesTrunkZero(QStringView callingCode)
{
    bool ok = false;
    const int code = callingCode.toInt(&ok);
    if (!ok)
        return false;
    const PhoneNumberUtil &util = *PhoneNumberUtil::GetInstance();
    std::string region;
    util.GetRegionCodeForCountryCode(code, &region);
    std::string prefix;
    util.GetNddPrefixForRegion(region, true, &prefix);
    return fromStd(prefix) == TrunkZero;
}
