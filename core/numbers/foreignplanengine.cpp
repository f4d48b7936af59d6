#include "core/numbers/foreignplanengine.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <phonenumbers/phonemetadata.pb.h>
#include <re2/re2.h>

// Exported by libphonenumber.so (phonenumbers/metadata.h is not installed).
namespace i18n::phonenumbers {
int metadata_size();
const void *metadata_get();
} // namespace i18n::phonenumbers

using i18n::phonenumbers::NumberFormat;
using i18n::phonenumbers::PhoneMetadata;
using i18n::phonenumbers::PhoneNumberDesc;

namespace {

constexpr std::string_view NonGeographicalRegion = "001";
constexpr std::string_view UnknownRegion = "ZZ";
constexpr std::string_view TrunkZero = "0";
// libphonenumber's bounds of a national significant number and of a country code.
constexpr std::size_t MinNationalLength = 2;
constexpr std::size_t MaxNationalLength = 17;
constexpr std::size_t MaxCountryCodeLength = 3;
// "+" and at least three digits make a viable number.
constexpr std::size_t MinViableDigits = 3;

// Field numbers of the metadata collection's wire format that the index reads.
constexpr std::uint32_t CollectionEntryField = 1;
constexpr std::uint32_t RegionIdField = 9;
constexpr std::uint32_t CountryCodeField = 10;
constexpr std::uint32_t MainCountryField = 22;
constexpr std::uint32_t VarintWire = 0;
constexpr std::uint32_t Fixed64Wire = 1;
constexpr std::uint32_t LengthWire = 2;
constexpr std::uint32_t Fixed32Wire = 5;

// A pattern of the metadata, compiled on its first match: a number tries
// few of its region's patterns (the lengths rule most out first), and a
// region passed over on its leading digits needs only those. One that RE2
// cannot compile matches nothing, as libphonenumber's ICU pattern that
// failed to compile.
class Pattern
{
public:
    Pattern() = default;
    explicit Pattern(const std::string &text) : m_lazy(std::make_unique<Lazy>()) { m_lazy->text = text; }

    // Null when the pattern does not compile.
    const RE2 *re() const
    {
        if (!m_lazy)
            return nullptr;
        std::call_once(m_lazy->once, [lazy = m_lazy.get()] {
            RE2::Options options;
            options.set_log_errors(false);
            auto compiled = std::make_unique<RE2>(lazy->text, options);
            if (compiled->ok())
                lazy->re = std::move(compiled);
        });
        return m_lazy->re.get();
    }

    bool fullMatch(std::string_view text) const
    {
        const RE2 *compiled = re();
        return compiled && RE2::FullMatch(text, *compiled);
    }
    // A match at the start of text, not necessarily of all of it.
    bool prefixMatch(std::string_view text) const
    {
        const RE2 *compiled = re();
        return compiled && compiled->Match(text, 0, text.size(), RE2::ANCHOR_START, nullptr, 0);
    }

private:
    struct Lazy
    {
        std::string text;
        std::once_flag once;
        std::unique_ptr<RE2> re;
    };
    std::unique_ptr<Lazy> m_lazy;
};

// Expands an ICU replacement text ("$1 $2", "9$1"): $n is group n (as many
// digits as the group count has), a backslash quotes the next character.
// False where ICU reports an error, which leaves the text unreplaced.
bool expandReplacement(std::string_view rule, const re2::StringPiece *groups, int groupCount,
                       std::string &out)
{
    int maxDigits = 1;
    for (int limit = 10; groupCount >= limit; limit *= 10)
        ++maxDigits;
    for (std::size_t i = 0; i < rule.size();) {
        const char c = rule[i];
        if (c == '\\') {
            if (i + 1 < rule.size())
                out += rule[i + 1];
            i += 2;
            continue;
        }
        if (c != '$') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        int group = 0;
        int digits = 0;
        while (i < rule.size() && rule[i] >= '0' && rule[i] <= '9' && digits < maxDigits) {
            group = group * 10 + (rule[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || group > groupCount)
            return false;
        out.append(groups[group].data(), groups[group].size());
    }
    return true;
}

struct NumberPattern
{
    Pattern pattern;
    bool hasPattern = false;
    std::vector<int> lengths;
    std::vector<int> localLengths;

    void read(const PhoneNumberDesc &desc)
    {
        hasPattern = !desc.national_number_pattern().empty();
        if (hasPattern)
            pattern = Pattern(desc.national_number_pattern());
        lengths.assign(desc.possible_length().begin(), desc.possible_length().end());
        localLengths.assign(desc.possible_length_local_only().begin(),
                            desc.possible_length_local_only().end());
    }

    // libphonenumber's IsNumberMatchingDesc: the lengths first, when given.
    bool matches(std::string_view number) const
    {
        if (!lengths.empty()
            && std::find(lengths.begin(), lengths.end(), int(number.size())) == lengths.end())
            return false;
        return hasPattern && pattern.fullMatch(number);
    }
};

struct Grouping
{
    Pattern leadingDigits; // the last (most detailed) of the format's
    bool hasLeadingDigits = false;
    Pattern pattern;
    std::string format;
};

enum class LengthCheck { Possible, PossibleLocalOnly, TooShort, TooLong, InvalidLength };

} // namespace

// A region's (or a non-geographical code's) metadata, read on its first use.
struct ForeignPlanEngine::Plan
{
    struct Compiled
    {
        NumberPattern general;
        NumberPattern premiumRate;
        NumberPattern tollFree;
        NumberPattern sharedCost;
        NumberPattern voip;
        NumberPattern personalNumber;
        NumberPattern pager;
        NumberPattern uan;
        NumberPattern voicemail;
        NumberPattern fixedLine;
        NumberPattern mobile;
        bool sameMobileAndFixedLine = false;
        Pattern leadingDigits;
        bool hasLeadingDigits = false;
        Pattern nationalPrefixForParsing;
        bool hasNationalPrefixForParsing = false;
        std::string nationalPrefixTransformRule;
        std::string nationalPrefix;
        std::vector<Grouping> internationalGroupings;
    };

    std::string id;
    int countryCode = 0;
    const char *bytes = nullptr;
    std::size_t size = 0;

    const Compiled &compiled() const
    {
        std::call_once(m_once, [this] { compile(); });
        return *m_compiled;
    }
    bool isCompiled() const { return m_ready.load(std::memory_order_acquire); }

private:
    void compile() const
    {
        PhoneMetadata metadata;
        auto plan = std::make_unique<Compiled>();
        if (metadata.ParseFromArray(bytes, int(size))) {
            plan->general.read(metadata.general_desc());
            plan->premiumRate.read(metadata.premium_rate());
            plan->tollFree.read(metadata.toll_free());
            plan->sharedCost.read(metadata.shared_cost());
            plan->voip.read(metadata.voip());
            plan->personalNumber.read(metadata.personal_number());
            plan->pager.read(metadata.pager());
            plan->uan.read(metadata.uan());
            plan->voicemail.read(metadata.voicemail());
            plan->fixedLine.read(metadata.fixed_line());
            plan->mobile.read(metadata.mobile());
            plan->sameMobileAndFixedLine = metadata.same_mobile_and_fixed_line_pattern();
            plan->hasLeadingDigits = metadata.has_leading_digits();
            if (plan->hasLeadingDigits)
                plan->leadingDigits = Pattern(metadata.leading_digits());
            plan->hasNationalPrefixForParsing = !metadata.national_prefix_for_parsing().empty();
            if (plan->hasNationalPrefixForParsing)
                plan->nationalPrefixForParsing = Pattern(metadata.national_prefix_for_parsing());
            plan->nationalPrefixTransformRule = metadata.national_prefix_transform_rule();
            plan->nationalPrefix = metadata.national_prefix();
            // The international grouping has formats of its own where the
            // national one does not serve.
            const auto &formats = metadata.intl_number_format_size() == 0 ? metadata.number_format()
                                                                          : metadata.intl_number_format();
            plan->internationalGroupings.reserve(formats.size());
            for (const NumberFormat &format : formats) {
                Grouping &grouping = plan->internationalGroupings.emplace_back();
                grouping.hasLeadingDigits = format.leading_digits_pattern_size() > 0;
                if (grouping.hasLeadingDigits)
                    grouping.leadingDigits
                        = Pattern(format.leading_digits_pattern(format.leading_digits_pattern_size() - 1));
                grouping.pattern = Pattern(format.pattern());
                grouping.format = format.format();
            }
        }
        m_compiled = std::move(plan);
        m_ready.store(true, std::memory_order_release);
    }

    mutable std::once_flag m_once;
    mutable std::unique_ptr<Compiled> m_compiled;
    mutable std::atomic<bool> m_ready {false};
};

struct ForeignPlanEngine::CallingCode
{
    int code = 0;
    int digits = 0;
    // libphonenumber's region list: the main country first, then the others
    // in the metadata's order; "001" for a non-geographical code.
    std::vector<std::string> regions;
    // The plans of those regions, in the same order.
    std::vector<const Plan *> plans;
    // The plan the number's reading, length and grouping follow.
    const Plan *mainPlan = nullptr;
};

namespace {

using Compiled = ForeignPlanEngine::Plan::Compiled;

// Protocol buffer wire format, just enough to find the entries and their keys.
bool readVarint(const std::uint8_t *&p, const std::uint8_t *end, std::uint64_t &value)
{
    value = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        const std::uint8_t byte = *p++;
        value |= std::uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

bool skipField(const std::uint8_t *&p, const std::uint8_t *end, std::uint32_t wire)
{
    std::uint64_t value = 0;
    switch (wire) {
    case VarintWire:
        return readVarint(p, end, value);
    case Fixed64Wire:
        if (end - p < 8)
            return false;
        p += 8;
        return true;
    case LengthWire:
        if (!readVarint(p, end, value) || value > std::uint64_t(end - p))
            return false;
        p += value;
        return true;
    case Fixed32Wire:
        if (end - p < 4)
            return false;
        p += 4;
        return true;
    default:
        return false;
    }
}

struct EntryKeys
{
    std::string id;
    int countryCode = 0;
    bool mainCountry = false;
};

bool readEntryKeys(const std::uint8_t *p, const std::uint8_t *end, EntryKeys &keys)
{
    while (p < end) {
        std::uint64_t tag = 0;
        if (!readVarint(p, end, tag))
            return false;
        const auto field = std::uint32_t(tag >> 3);
        const auto wire = std::uint32_t(tag & 7);
        std::uint64_t value = 0;
        if (field == RegionIdField && wire == LengthWire) {
            if (!readVarint(p, end, value) || value > std::uint64_t(end - p))
                return false;
            keys.id.assign(reinterpret_cast<const char *>(p), value);
            p += value;
        } else if (field == CountryCodeField && wire == VarintWire) {
            if (!readVarint(p, end, value))
                return false;
            keys.countryCode = int(std::int32_t(value));
        } else if (field == MainCountryField && wire == VarintWire) {
            if (!readVarint(p, end, value))
                return false;
            keys.mainCountry = value != 0;
        } else if (!skipField(p, end, wire)) {
            return false;
        }
    }
    return true;
}

// libphonenumber's TestNumberLength for any type: the general lengths.
LengthCheck checkLength(std::string_view number, const Compiled &plan)
{
    const std::vector<int> &lengths = plan.general.lengths;
    if (lengths.empty() || lengths.front() == -1)
        return LengthCheck::InvalidLength;
    const int length = int(number.size());
    const std::vector<int> &local = plan.general.localLengths;
    if (std::find(local.begin(), local.end(), length) != local.end())
        return LengthCheck::PossibleLocalOnly;
    if (lengths.front() == length)
        return LengthCheck::Possible;
    if (lengths.front() > length)
        return LengthCheck::TooShort;
    if (lengths.back() < length)
        return LengthCheck::TooLong;
    return std::find(lengths.begin() + 1, lengths.end(), length) != lengths.end()
        ? LengthCheck::Possible
        : LengthCheck::InvalidLength;
}

// libphonenumber's MaybeStripNationalPrefixAndCarrierCode without the
// carrier code: the national prefix taken off (or transformed) where the
// rest is still a number of the plan, or was not one before.
bool stripNationalPrefix(const Compiled &plan, std::string &number)
{
    const RE2 *compiledPrefix = plan.nationalPrefixForParsing.re();
    if (number.empty() || !plan.hasNationalPrefixForParsing || !compiledPrefix)
        return false;
    const RE2 &prefix = *compiledPrefix;
    const int groupCount = prefix.NumberOfCapturingGroups();
    std::vector<re2::StringPiece> groups(std::size_t(groupCount) + 1);
    if (!prefix.Match(number, 0, number.size(), RE2::ANCHOR_START, groups.data(), groupCount + 1))
        return false;
    // The general pattern alone, without the lengths.
    const bool viableBefore = plan.general.hasPattern && plan.general.pattern.fullMatch(number);
    const std::size_t matchEnd = std::size_t(groups[0].size());
    // With a transform rule, the captured part of the prefix (the second
    // group where there are two, the first being a carrier code) is rewritten.
    if (!plan.nationalPrefixTransformRule.empty() && groupCount >= 1) {
        const re2::StringPiece captured = groupCount >= 2 ? groups[2] : groups[1];
        if (!captured.empty()) {
            std::string transformed;
            if (expandReplacement(plan.nationalPrefixTransformRule, groups.data(), groupCount, transformed))
                transformed.append(number, matchEnd, std::string::npos);
            else
                transformed = number;
            if (viableBefore && !(plan.general.hasPattern && plan.general.pattern.fullMatch(transformed)))
                return false;
            number = std::move(transformed);
            return true;
        }
    }
    std::string rest = number.substr(matchEnd);
    if (viableBefore && !(plan.general.hasPattern && plan.general.pattern.fullMatch(rest)))
        return false;
    number = std::move(rest);
    return true;
}

// libphonenumber's GetNumberTypeHelper.
RuvaloForeignType typeOf(std::string_view number, const Compiled &plan)
{
    if (!plan.general.matches(number))
        return RuvaloForeignTypeUnknown;
    if (plan.premiumRate.matches(number))
        return RuvaloForeignTypePremiumRate;
    if (plan.tollFree.matches(number))
        return RuvaloForeignTypeTollFree;
    if (plan.sharedCost.matches(number))
        return RuvaloForeignTypeSharedCost;
    if (plan.voip.matches(number))
        return RuvaloForeignTypeVoip;
    if (plan.personalNumber.matches(number))
        return RuvaloForeignTypePersonalNumber;
    if (plan.pager.matches(number))
        return RuvaloForeignTypePager;
    if (plan.uan.matches(number))
        return RuvaloForeignTypeUan;
    if (plan.voicemail.matches(number))
        return RuvaloForeignTypeVoicemail;
    if (plan.fixedLine.matches(number)) {
        if (plan.sameMobileAndFixedLine || plan.mobile.matches(number))
            return RuvaloForeignTypeFixedLineOrMobile;
        return RuvaloForeignTypeFixedLine;
    }
    if (!plan.sameMobileAndFixedLine && plan.mobile.matches(number))
        return RuvaloForeignTypeMobile;
    return RuvaloForeignTypeUnknown;
}

// Every match of the grouping's pattern replaced by its format, as ICU's
// find and appendReplacement do it; the number itself where that fails.
std::string applyGrouping(const std::string &number, const Grouping &grouping)
{
    if (!grouping.pattern.re())
        return number;
    const RE2 &re = *grouping.pattern.re();
    const int groupCount = re.NumberOfCapturingGroups();
    std::vector<re2::StringPiece> groups(std::size_t(groupCount) + 1);
    std::string out;
    std::size_t appended = 0;
    std::size_t from = 0;
    while (from <= number.size()
           && re.Match(number, from, number.size(), RE2::UNANCHORED, groups.data(), groupCount + 1)) {
        const auto start = std::size_t(groups[0].data() - number.data());
        const std::size_t end = start + groups[0].size();
        out.append(number, appended, start - appended);
        if (!expandReplacement(grouping.format, groups.data(), groupCount, out))
            return number;
        appended = end;
        from = end == start ? end + 1 : end;
    }
    out.append(number, appended, std::string::npos);
    return out;
}

// libphonenumber's FormatNsn for the international format.
std::string groupInternationally(const std::string &number, const Compiled &plan)
{
    for (const Grouping &grouping : plan.internationalGroupings) {
        if (grouping.hasLeadingDigits && !grouping.leadingDigits.prefixMatch(number))
            continue;
        if (grouping.pattern.fullMatch(number))
            return applyGrouping(number, grouping);
    }
    return number;
}

RuvaloForeignLength lengthField(LengthCheck check)
{
    switch (check) {
    case LengthCheck::TooShort:
        return RuvaloForeignLengthTooShort;
    case LengthCheck::TooLong:
        return RuvaloForeignLengthTooLong;
    case LengthCheck::InvalidLength:
        return RuvaloForeignLengthWrong;
    case LengthCheck::Possible:
    case LengthCheck::PossibleLocalOnly:
        break;
    }
    return RuvaloForeignLengthFits;
}

} // namespace

std::string_view ForeignPlanEngine::libraryMetadata()
{
    return {static_cast<const char *>(i18n::phonenumbers::metadata_get()),
            std::size_t(std::max(i18n::phonenumbers::metadata_size(), 0))};
}

const ForeignPlanEngine &ForeignPlanEngine::shared()
{
    static const ForeignPlanEngine engine(libraryMetadata().data(), libraryMetadata().size());
    return engine;
}

ForeignPlanEngine::ForeignPlanEngine(const void *bytes, std::size_t size)
{
    const auto *p = static_cast<const std::uint8_t *>(bytes);
    const std::uint8_t *const end = p + size;
    // Region lists as libphonenumber builds them: a main country goes first.
    std::map<int, std::deque<std::string>> regionLists;
    std::map<int, const Plan *> nonGeographical;
    while (p < end) {
        std::uint64_t tag = 0;
        if (!readVarint(p, end, tag))
            break;
        const auto field = std::uint32_t(tag >> 3);
        const auto wire = std::uint32_t(tag & 7);
        if (field != CollectionEntryField || wire != LengthWire) {
            if (!skipField(p, end, wire))
                break;
            continue;
        }
        std::uint64_t length = 0;
        if (!readVarint(p, end, length) || length > std::uint64_t(end - p))
            break;
        EntryKeys keys;
        const bool readable = readEntryKeys(p, p + length, keys);
        auto plan = std::make_unique<Plan>();
        plan->bytes = reinterpret_cast<const char *>(p);
        plan->size = std::size_t(length);
        p += length;
        if (!readable || keys.id == UnknownRegion)
            continue;
        plan->id = keys.id;
        plan->countryCode = keys.countryCode;
        // The first entry of a region (or of a non-geographical code) is kept.
        if (keys.id == NonGeographicalRegion)
            nonGeographical.emplace(keys.countryCode, plan.get());
        else
            m_regions.emplace(keys.id, plan.get());
        std::deque<std::string> &regions = regionLists[keys.countryCode];
        if (keys.mainCountry)
            regions.push_front(keys.id);
        else
            regions.push_back(keys.id);
        m_plans.push_back(std::move(plan));
    }
    for (auto &[code, regions] : regionLists) {
        auto entry = std::make_unique<CallingCode>();
        entry->code = code;
        entry->digits = int(std::to_string(code).size());
        entry->regions.assign(regions.begin(), regions.end());
        for (const std::string &region : entry->regions) {
            const Plan *plan = nullptr;
            if (region == NonGeographicalRegion) {
                const auto found = nonGeographical.find(code);
                plan = found == nonGeographical.end() ? nullptr : found->second;
            } else {
                plan = regionPlan(region);
            }
            entry->plans.push_back(plan);
        }
        entry->mainPlan = entry->plans.front();
        if (!entry->mainPlan)
            continue;
        m_callingCodes.emplace(code, std::move(entry));
    }
}

ForeignPlanEngine::~ForeignPlanEngine() = default;

bool ForeignPlanEngine::isDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const ForeignPlanEngine::CallingCode *ForeignPlanEngine::callingCode(int code) const
{
    const auto found = m_callingCodes.find(code);
    return found == m_callingCodes.end() ? nullptr : found->second.get();
}

const ForeignPlanEngine::Plan *ForeignPlanEngine::regionPlan(std::string_view region) const
{
    const auto found = m_regions.find(region);
    return found == m_regions.end() ? nullptr : found->second;
}

bool ForeignPlanEngine::read(std::string_view fullDigits, Reading &reading) const
{
    if (fullDigits.size() < MinViableDigits || fullDigits.front() == '0')
        return false;
    const CallingCode *code = nullptr;
    std::size_t codeLength = 1;
    for (int value = 0; codeLength <= MaxCountryCodeLength; ++codeLength) {
        value = value * 10 + (fullDigits[codeLength - 1] - '0');
        if ((code = callingCode(value)))
            break;
    }
    if (!code)
        return false;
    std::string national(fullDigits.substr(codeLength));
    if (national.size() < MinNationalLength)
        return false;
    const Compiled &plan = code->mainPlan->compiled();
    std::string stripped = national;
    stripNationalPrefix(plan, stripped);
    // The prefix stays where what is left is no longer a possible length.
    const LengthCheck check = checkLength(stripped, plan);
    if (check != LengthCheck::TooShort && check != LengthCheck::PossibleLocalOnly
        && check != LengthCheck::InvalidLength)
        national = std::move(stripped);
    if (national.size() < MinNationalLength || national.size() > MaxNationalLength)
        return false;
    reading.countryCode = code->code;
    reading.countryCodeLength = int(codeLength);
    reading.national = std::move(national);
    return true;
}

void ForeignPlanEngine::describe(const Reading &reading, RuvaloForeignFacts &facts) const
{
    facts = RuvaloForeignFacts {};
    const CallingCode *code = callingCode(reading.countryCode);
    if (!code)
        return;
    facts.planKnown = 1;
    const std::string &national = reading.national;
    const Compiled &mainPlan = code->mainPlan->compiled();
    facts.length = lengthField(checkLength(national, mainPlan));

    // The number's region: the only one of its code, or the first whose
    // leading digits it has, or (without leading digits) whose plan has it.
    RuvaloForeignType type = RuvaloForeignTypeUnknown;
    std::string_view region = UnknownRegion;
    if (code->plans.size() == 1) {
        region = code->regions.front();
        type = typeOf(national, mainPlan);
    } else {
        for (std::size_t i = 0; i < code->plans.size(); ++i) {
            if (!code->plans[i])
                continue;
            const Compiled &plan = code->plans[i]->compiled();
            if (plan.hasLeadingDigits) {
                if (plan.leadingDigits.prefixMatch(national)) {
                    region = code->regions[i];
                    type = typeOf(national, plan);
                    break;
                }
            } else if ((type = typeOf(national, plan)) != RuvaloForeignTypeUnknown) {
                region = code->regions[i];
                break;
            }
        }
    }
    facts.valid = type != RuvaloForeignTypeUnknown;
    const std::string written = std::to_string(code->code) + ' ' + groupInternationally(national, mainPlan);
    copyText(written, facts.written);
    if (!facts.valid)
        return;
    copyText(region, facts.region);
    facts.type = type;
}

bool ForeignPlanEngine::usesTrunkZero(int callingCode) const
{
    const CallingCode *code = this->callingCode(callingCode);
    // A non-geographical code has no region's national prefix.
    if (!code || code->regions.front() == NonGeographicalRegion)
        return false;
    std::string prefix = code->mainPlan->compiled().nationalPrefix;
    prefix.erase(std::remove(prefix.begin(), prefix.end(), '~'), prefix.end());
    return prefix == TrunkZero;
}

int ForeignPlanEngine::plansRead() const
{
    return int(
        std::count_if(m_plans.begin(), m_plans.end(), [](const auto &plan) { return plan->isCompiled(); }));
}
