#include "core/numbers/foreignplaces.h"

#include "core/numbers/foreignplanengine.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>

namespace {

constexpr std::string_view NonGeographicalRegion = "001";
constexpr std::string_view UnknownRegion = "ZZ";
constexpr const char *NameLanguage = "ru";
// A prefix has at most this many digits (it is a 32-bit number).
constexpr std::size_t LongestPrefix = 10;

// The geocoder reads the number's digits as a 64-bit integer, which is 0
// when they do not fit; the digits it looks up are then "0".
std::string_view asSigned64(std::string_view digits)
{
    constexpr std::string_view Greatest = "9223372036854775807";
    constexpr std::string_view Overflow = "0";
    if (digits.size() < Greatest.size() || (digits.size() == Greatest.size() && digits <= Greatest))
        return digits;
    return Overflow;
}

std::int32_t prefixValue(std::string_view digits)
{
    std::int64_t value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                            : std::int32_t(value);
}

} // namespace

const char *ForeignPlaces::Table::lookup(std::string_view digits) const
{
    if (size <= 0)
        return nullptr;
    digits = asSigned64(digits);
    // From the longest prefix length down; each search only below the last.
    int last = size - 1;
    for (int i = lengthCount - 1; i >= 0; --i) {
        const auto length = std::size_t(std::max(lengths[i], 0));
        const std::string_view head = digits.substr(0, std::min(length, digits.size()));
        if (head.size() > LongestPrefix)
            continue; // no 32-bit prefix equals it
        const std::int32_t value = prefixValue(head);
        last = int(std::upper_bound(prefixes, prefixes + last + 1, value) - prefixes) - 1;
        if (last < 0)
            return nullptr;
        if (prefixes[last] == value)
            return text(last);
    }
    return nullptr;
}

const char *ForeignPlaces::Table::text(int index) const
{
    if (texts)
        return texts[index];
    const std::uint32_t offset = textOffsets[index];
    return offset < textPoolSize ? textPool + offset : nullptr;
}

ForeignPlaces::ForeignPlaces(std::map<int, CodeTables> tables) : m_tables(std::move(tables)) { }

std::string ForeignPlaces::place(int countryCode, std::string_view national, std::string_view region) const
{
    const auto found = m_tables.find(countryCode);
    if (found != m_tables.end()) {
        const std::string digits = std::to_string(countryCode).append(national);
        const CodeTables &code = found->second;
        const char *description = code.hasRussian ? code.russian.lookup(digits) : nullptr;
        // Where Russian has none, the English description serves.
        if ((!description || !*description) && code.hasEnglish)
            description = code.english.lookup(digits);
        if (description && *description)
            return description;
    }
    return countryName(region);
}

void ForeignPlaces::fillPlace(int countryCode, std::string_view national, RuvaloForeignFacts &facts) const
{
    ForeignPlanEngine::copyText(place(countryCode, national, facts.region), facts.place);
}

std::string ForeignPlaces::countryName(std::string_view region) const
{
    if (region.empty() || region == NonGeographicalRegion || region == UnknownRegion)
        return {};
    const std::lock_guard lock(m_namesMutex);
    const auto known = m_countryNames.find(region);
    if (known != m_countryNames.end())
        return known->second;
    // Made once: a Locale's construction parses and canonicalizes its name.
    static const icu::Locale language(NameLanguage);
    icu::UnicodeString name;
    icu::Locale("", std::string(region).c_str()).getDisplayCountry(language, name);
    std::string text;
    name.toUTF8String(text);
    return m_countryNames.emplace(std::string(region), text).first->second;
}
