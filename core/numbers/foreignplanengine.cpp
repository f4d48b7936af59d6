/*
 * Reads libphonenumber's phone metadata straight from its protocol-buffer bytes and answers what
 * libphonenumber would for a foreign number: where the calling code ends, whether the length fits,
 * the kind of number and its region, and its international grouping. The constructor scans the
 * collection once and records only each entry's region id, calling code and main-country flag,
 * plus the span of its bytes. A plan's full PhoneMetadata is parsed on the first compiled() call,
 * and each RE2 pattern is compiled on its first match. read() turns digits into a Reading, which
 * describe() then turns into facts; usesTrunkZero() and plansRead() work on their own. Plans keep
 * pointers into the buffer given to the constructor, so that buffer must outlive the engine.
 */
#include "core/numbers/foreignplanengine.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <re2/re2.h>

namespace {

// libphonenumber's region ids for a non-geographical calling code and for an unknown region; the
// constructor drops entries with "ZZ", and a code whose list starts with "001" never uses a trunk
// 0.
constexpr std::string_view NonGeographicalRegion = "001";
constexpr std::string_view UnknownRegion = "ZZ";
// Compared with a plan's national prefix once every '~' has been taken out of it.
constexpr std::string_view TrunkZero = "0";
// libphonenumber's bounds of a national significant number and of a country code.
constexpr std::size_t MinNationalLength = 2;
// read() fails when the national number it keeps is longer than this or shorter than
// MinNationalLength.
constexpr std::size_t MaxNationalLength = 17;
// read() tries the first one, two and three digits as a calling code and gives up after this many.
constexpr std::size_t MaxCountryCodeLength = 3;
// "+" and at least three digits make a viable number.
constexpr std::size_t MinViableDigits = 3;

// Field numbers of the metadata's wire format (libphonenumber's
// phonemetadata.proto): the collection's entries, a region's (PhoneMetadata),
// a kind of number's (PhoneNumberDesc) and a grouping's (NumberFormat).
constexpr std::uint32_t CollectionEntryField = 1;
constexpr std::uint32_t RegionIdField = 9;
constexpr std::uint32_t CountryCodeField = 10;
constexpr std::uint32_t MainCountryField = 22;
constexpr std::uint32_t GeneralDescField = 1;
constexpr std::uint32_t FixedLineField = 2;
constexpr std::uint32_t MobileField = 3;
constexpr std::uint32_t TollFreeField = 4;
constexpr std::uint32_t PremiumRateField = 5;
constexpr std::uint32_t SharedCostField = 6;
constexpr std::uint32_t PersonalNumberField = 7;
constexpr std::uint32_t VoipField = 8;
constexpr std::uint32_t PagerField = 21;
constexpr std::uint32_t UanField = 25;
constexpr std::uint32_t VoicemailField = 28;
constexpr std::uint32_t NationalPrefixField = 12;
constexpr std::uint32_t NationalPrefixForParsingField = 15;
constexpr std::uint32_t NationalPrefixTransformRuleField = 16;
constexpr std::uint32_t SameMobileAndFixedLineField = 18;
constexpr std::uint32_t NumberFormatField = 19;
constexpr std::uint32_t IntlNumberFormatField = 20;
constexpr std::uint32_t LeadingDigitsField = 23;
constexpr std::uint32_t NationalNumberPatternField = 2;
constexpr std::uint32_t PossibleLengthField = 9;
constexpr std::uint32_t PossibleLengthLocalOnlyField = 10;
constexpr std::uint32_t FormatPatternField = 1;
constexpr std::uint32_t FormatField = 2;
constexpr std::uint32_t LeadingDigitsPatternField = 3;
// The wire type is the low three bits of a field's tag and the field number is the bits above: a
// tag of 0x4A is field 9 with wire type 2.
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
    // The text and the once flag sit behind a unique_ptr, so a Pattern can be moved into the
    // plan's structs while the std::once_flag, which cannot move, keeps its address.
    explicit Pattern(const std::string &text) : m_lazy(std::make_unique<Lazy>()) { m_lazy->text = text; }

    // Null when the pattern does not compile.
    const RE2 *re() const
    {
        if (!m_lazy)
            return nullptr;
        // call_once makes concurrent first matches compile the text only once; a text RE2 rejects
        // leaves re null for good, and later calls do not retry it.
        std::call_once(m_lazy->once, [lazy = m_lazy.get()] {
            RE2::Options options;
            // A pattern RE2 cannot take is expected here and simply matches nothing, so the error
            // is not logged.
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
        // Only the start is anchored, unlike fullMatch: a leading-digits pattern "4[0-8]" accepts
        // "4512345".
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
    // Digits after '$' are read greedily, up to as many digits as groupCount has: with 3 groups
    // "$12" is group 1 followed by a literal '2', and with 12 groups it is group 12.
    int maxDigits = 1;
    for (int limit = 10; groupCount >= limit; limit *= 10)
        ++maxDigits;
    for (std::size_t i = 0; i < rule.size();) {
        const char c = rule[i];
        // A trailing backslash quotes nothing and is dropped; the index then passes the end and
        // the loop stops.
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
        // A bare '$' or a group past the last one is an error, while "$0" is the whole match; the
        // caller decides what happens to the text already appended to out.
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

    // libphonenumber's IsNumberMatchingDesc: the lengths first, when given.
    bool matches(std::string_view number) const
    {
        // An empty length list skips the length test; otherwise a number of an unlisted length
        // fails before its pattern is ever compiled.
        if (!lengths.empty()
            && std::find(lengths.begin(), lengths.end(), int(number.size())) == lengths.end())
            return false;
        // A kind of number with no pattern in the metadata matches nothing, even when its lengths
        // fit.
        return hasPattern && pattern.fullMatch(number);
    }
};

// One NumberFormat as the international grouping uses it; all of its patterns compile lazily.
struct Grouping
{
    Pattern leadingDigits; // the last (most detailed) of the format's
    bool hasLeadingDigits = false;
    Pattern pattern;
    std::string format;
};

// The outcomes of checkLength; lengthField folds PossibleLocalOnly into Fits.
enum class LengthCheck { Possible, PossibleLocalOnly, TooShort, TooLong, InvalidLength };

} // namespace

// A region's (or a non-geographical code's) metadata, read on its first use.
struct ForeignPlanEngine::Plan
{
    // Everything readPlan takes from one PhoneMetadata message; a default-constructed one, with no
    // patterns and no lengths, is what a plan that failed to parse becomes.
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
    // bytes and size point into the buffer handed to the constructor; the message is parsed from
    // there on the first compiled() call.
    const char *bytes = nullptr;
    std::size_t size = 0;

    const Compiled &compiled() const
    {
        // The first caller, on any thread, parses the plan; later callers wait for it to finish
        // and then share the same Compiled.
        std::call_once(m_once, [this] { compile(); });
        return *m_compiled;
    }
    // Read without touching the once flag, so plansRead() compiles nothing.
    bool isCompiled() const { return m_ready.load(std::memory_order_acquire); }

private:
    void compile() const;

    mutable std::once_flag m_once;
    mutable std::unique_ptr<Compiled> m_compiled;
    // Stored with release after m_compiled is set and loaded with acquire, so a caller that sees
    // true also sees the plan.
    mutable std::atomic<bool> m_ready {false};
};

struct ForeignPlanEngine::CallingCode
{
    int code = 0;
    // The code's digit count: 2 for 49, 3 for 380.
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
    // Each byte gives its low seven bits, least significant first, until a byte without the high
    // bit: 0x96 0x01 reads as 22 + 1*128 = 150. A truncated varint, or one over ten bytes, fails,
    // and p has moved forward even then.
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
    // Only four wire types are known; groups (3 and 4) or any other type make the parse fail.
    switch (wire) {
    case VarintWire:
        return readVarint(p, end, value);
    case Fixed64Wire:
        if (end - p < 8)
            return false;
        p += 8;
        return true;
    case LengthWire:
        // A length that runs past end fails instead of reading beyond the message.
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

// The keys the constructor needs from an entry; the defaults stand for fields the entry lacks.
struct EntryKeys
{
    std::string id;
    int countryCode = 0;
    bool mainCountry = false;
};

// Reads only the region id, calling code and main-country flag and skips every other field, so no
// plan is parsed up front; a repeated key overwrites the earlier one.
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
            // The varint is cut to 32 bits and read as signed, as an int32 field is.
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

// One field of a message: a number (varint) or bytes (length-delimited);
// fields of other wire types are passed over.
struct WireField
{
    std::uint32_t number = 0;
    std::uint32_t wire = 0;
    std::uint64_t value = 0;
    std::string_view bytes;
};

// Calls visit(field) for each field of message; false where the message is
// not well formed or visit refused a field.
template<typename Visit> bool readMessage(std::string_view message, Visit visit)
{
    // p walks the message; each field's bytes are a view into it, valid only as long as the
    // message is.
    const auto *p = reinterpret_cast<const std::uint8_t *>(message.data());
    const std::uint8_t *const end = p + message.size();
    while (p < end) {
        std::uint64_t tag = 0;
        if (!readVarint(p, end, tag))
            return false;
        WireField field;
        field.number = std::uint32_t(tag >> 3);
        field.wire = std::uint32_t(tag & 7);
        if (field.wire == VarintWire) {
            if (!readVarint(p, end, field.value))
                return false;
        } else if (field.wire == LengthWire) {
            if (!readVarint(p, end, field.value) || field.value > std::uint64_t(end - p))
                return false;
            field.bytes = std::string_view(reinterpret_cast<const char *>(p), std::size_t(field.value));
            p += field.value;
        } else {
            // Fixed 32- and 64-bit fields are stepped over without reaching visit; an unknown wire
            // type ends the parse with false.
            if (!skipField(p, end, field.wire))
                return false;
            continue;
        }
        if (!visit(field))
            return false;
    }
    return true;
}

// A repeated int32, one a field or packed in one field.
bool readNumbers(const WireField &field, std::vector<int> &numbers)
{
    // A non-packed repeated field arrives as one varint per field, and a packed one as a
    // length-delimited run of varints; both are appended in order.
    if (field.wire == VarintWire) {
        numbers.push_back(int(std::int32_t(field.value)));
        return true;
    }
    const auto *p = reinterpret_cast<const std::uint8_t *>(field.bytes.data());
    const std::uint8_t *const end = p + field.bytes.size();
    while (p < end) {
        std::uint64_t value = 0;
        if (!readVarint(p, end, value))
            return false;
        numbers.push_back(int(std::int32_t(value)));
    }
    return true;
}

// A kind of number's texts as read; a message given twice is merged, as
// protocol buffers merge it (the last text, the numbers of both).
struct DescText
{
    std::string pattern;
    std::vector<int> lengths;
    std::vector<int> localLengths;
};

bool readDesc(std::string_view message, DescText &desc)
{
    return readMessage(message, [&desc](const WireField &field) {
        // Fields of other numbers or wire types are ignored and the parse goes on.
        if (field.number == NationalNumberPatternField && field.wire == LengthWire)
            desc.pattern = field.bytes;
        else if (field.number == PossibleLengthField)
            return readNumbers(field, desc.lengths);
        else if (field.number == PossibleLengthLocalOnlyField)
            return readNumbers(field, desc.localLengths);
        return true;
    });
}

NumberPattern numberPattern(const DescText &desc)
{
    NumberPattern number;
    // An empty pattern counts as none, so matches() is false for that kind of number.
    number.hasPattern = !desc.pattern.empty();
    if (number.hasPattern)
        number.pattern = Pattern(desc.pattern);
    number.lengths = desc.lengths;
    number.localLengths = desc.localLengths;
    return number;
}

struct FormatText
{
    std::string pattern;
    std::string format;
    // Each leading-digits field overwrites the last, so only the final one is kept.
    std::string lastLeadingDigits;
    bool hasLeadingDigits = false;
    bool hasPattern = false;
    bool hasFormat = false;
};

bool readFormat(std::string_view message, FormatText &format)
{
    return readMessage(message, [&format](const WireField &field) {
        // Every field of a NumberFormat used here is a string, so varints are passed over.
        if (field.wire != LengthWire)
            return true;
        if (field.number == FormatPatternField) {
            format.pattern = field.bytes;
            format.hasPattern = true;
        } else if (field.number == FormatField) {
            format.format = field.bytes;
            format.hasFormat = true;
        } else if (field.number == LeadingDigitsPatternField) {
            format.lastLeadingDigits = field.bytes;
            format.hasLeadingDigits = true;
        }
        return true;
    });
}

// A region's metadata (PhoneMetadata) into plan; false where it is not well
// formed or lacks a field that protocol buffers require.
bool readPlan(std::string_view message, Compiled &plan)
{
    DescText general, fixedLine, mobile, tollFree, premiumRate, sharedCost, personalNumber, voip, pager, uan,
        voicemail;
    // Maps each PhoneNumberDesc field of PhoneMetadata to its text; these numbers do not clash
    // with the other fields handled in the switch below.
    const std::map<std::uint32_t, DescText *> descs = {{GeneralDescField, &general},
                                                       {FixedLineField, &fixedLine},
                                                       {MobileField, &mobile},
                                                       {TollFreeField, &tollFree},
                                                       {PremiumRateField, &premiumRate},
                                                       {SharedCostField, &sharedCost},
                                                       {PersonalNumberField, &personalNumber},
                                                       {VoipField, &voip},
                                                       {PagerField, &pager},
                                                       {UanField, &uan},
                                                       {VoicemailField, &voicemail}};
    std::vector<FormatText> nationalFormats;
    std::vector<FormatText> internationalFormats;
    std::string leadingDigits;
    std::string nationalPrefixForParsing;
    bool hasId = false;
    const bool wellFormed = readMessage(message, [&](const WireField &field) {
        // Of the varint fields, only the same-mobile-and-fixed-line flag is used; the calling code
        // was already taken from the entry's keys.
        if (field.wire == VarintWire) {
            if (field.number == SameMobileAndFixedLineField)
                plan.sameMobileAndFixedLine = field.value != 0;
            return true;
        }
        // A desc that fails to parse makes the whole plan not well formed.
        if (const auto desc = descs.find(field.number); desc != descs.end())
            return readDesc(field.bytes, *desc->second);
        switch (field.number) {
        case RegionIdField:
            // The id itself comes from the entry's keys; here it only shows that the required
            // field is present.
            hasId = true;
            break;
        case LeadingDigitsField:
            plan.hasLeadingDigits = true;
            leadingDigits = field.bytes;
            break;
        case NationalPrefixForParsingField:
            nationalPrefixForParsing = field.bytes;
            break;
        case NationalPrefixTransformRuleField:
            plan.nationalPrefixTransformRule = field.bytes;
            break;
        case NationalPrefixField:
            plan.nationalPrefix = field.bytes;
            break;
        case NumberFormatField:
            // Each number-format field adds one FormatText in metadata order, which is also the
            // order the groupings are tried in.
            return readFormat(field.bytes, nationalFormats.emplace_back());
        case IntlNumberFormatField:
            return readFormat(field.bytes, internationalFormats.emplace_back());
        default:
            break;
        }
        return true;
    });
    const auto complete = [](const FormatText &format) { return format.hasPattern && format.hasFormat; };
    // Any such failure rejects the plan whole, and compile() then leaves it empty.
    if (!wellFormed || !hasId || !std::all_of(nationalFormats.begin(), nationalFormats.end(), complete)
        || !std::all_of(internationalFormats.begin(), internationalFormats.end(), complete))
        return false;

    plan.general = numberPattern(general);
    plan.premiumRate = numberPattern(premiumRate);
    plan.tollFree = numberPattern(tollFree);
    plan.sharedCost = numberPattern(sharedCost);
    plan.voip = numberPattern(voip);
    plan.personalNumber = numberPattern(personalNumber);
    plan.pager = numberPattern(pager);
    plan.uan = numberPattern(uan);
    plan.voicemail = numberPattern(voicemail);
    plan.fixedLine = numberPattern(fixedLine);
    plan.mobile = numberPattern(mobile);
    if (plan.hasLeadingDigits)
        plan.leadingDigits = Pattern(leadingDigits);
    // An empty prefix for parsing counts as absent, so stripNationalPrefix does nothing for this
    // plan.
    plan.hasNationalPrefixForParsing = !nationalPrefixForParsing.empty();
    if (plan.hasNationalPrefixForParsing)
        plan.nationalPrefixForParsing = Pattern(nationalPrefixForParsing);
    // The international grouping has formats of its own where the national
    // one does not serve.
    const std::vector<FormatText> &formats
        = internationalFormats.empty() ? nationalFormats : internationalFormats;
    plan.internationalGroupings.reserve(formats.size());
    // Each grouping keeps only the last leading-digits pattern of its format, and nothing is
    // compiled yet.
    for (const FormatText &format : formats) {
        Grouping &grouping = plan.internationalGroupings.emplace_back();
        grouping.hasLeadingDigits = format.hasLeadingDigits;
        if (grouping.hasLeadingDigits)
            grouping.leadingDigits = Pattern(format.lastLeadingDigits);
        grouping.pattern = Pattern(format.pattern);
        grouping.format = format.format;
    }
    return true;
}

// libphonenumber's TestNumberLength for any type: the general lengths.
LengthCheck checkLength(std::string_view number, const Compiled &plan)
{
    // Only the general desc's lengths are used, whatever kind the number turns out to be, and they
    // are taken as ascending.
    const std::vector<int> &lengths = plan.general.lengths;
    // No lengths, or a first length of -1, makes every number InvalidLength.
    if (lengths.empty() || lengths.front() == -1)
        return LengthCheck::InvalidLength;
    const int length = int(number.size());
    const std::vector<int> &local = plan.general.localLengths;
    // Local-only lengths are checked first and need not be in the main list. With lengths {10, 11}
    // and local {7}: 7 gives PossibleLocalOnly, 10 Possible, 9 TooShort and 12 TooLong; with
    // lengths {9, 11}, 10 gives InvalidLength.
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
    // Nothing is stripped when the plan has no prefix pattern, the pattern does not compile, or it
    // does not match at the very start of the number.
    if (number.empty() || !plan.hasNationalPrefixForParsing || !compiledPrefix)
        return false;
    const RE2 &prefix = *compiledPrefix;
    const int groupCount = prefix.NumberOfCapturingGroups();
    // Slot 0 receives the whole match and slots 1 to groupCount the capturing groups.
    std::vector<re2::StringPiece> groups(std::size_t(groupCount) + 1);
    if (!prefix.Match(number, 0, number.size(), RE2::ANCHOR_START, groups.data(), groupCount + 1))
        return false;
    // The general pattern alone, without the lengths.
    const bool viableBefore = plan.general.hasPattern && plan.general.pattern.fullMatch(number);
    // Because of the start anchor, groups[0] begins at 0, so its size is where the national prefix
    // ends.
    const std::size_t matchEnd = std::size_t(groups[0].size());
    // With a transform rule, the captured part of the prefix (the second
    // group where there are two, the first being a carrier code) is rewritten.
    if (!plan.nationalPrefixTransformRule.empty() && groupCount >= 1) {
        // An empty capture falls through to plain stripping below.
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
    // Plain stripping drops the matched prefix: with the prefix pattern "0", "030123456" leaves
    // "30123456".
    std::string rest = number.substr(matchEnd);
    if (viableBefore && !(plan.general.hasPattern && plan.general.pattern.fullMatch(rest)))
        return false;
    number = std::move(rest);
    return true;
}

// libphonenumber's GetNumberTypeHelper.
RuvaloForeignType typeOf(std::string_view number, const Compiled &plan)
{
    // The general desc, lengths and pattern, gates everything; the kinds are then tried in a fixed
    // order, so a number matching both premium rate and toll free counts as premium rate.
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
    // A fixed-line match also counts as mobile when the plan shares one pattern for both or when
    // the mobile desc matches too.
    if (plan.fixedLine.matches(number)) {
        if (plan.sameMobileAndFixedLine || plan.mobile.matches(number))
            return RuvaloForeignTypeFixedLineOrMobile;
        return RuvaloForeignTypeFixedLine;
    }
    // With a shared pattern, a number that failed the fixed-line test is not tried as mobile and
    // ends as unknown.
    if (!plan.sameMobileAndFixedLine && plan.mobile.matches(number))
        return RuvaloForeignTypeMobile;
    return RuvaloForeignTypeUnknown;
}

// Every match of the grouping's pattern replaced by its format, as ICU's
// find and appendReplacement do it; the number itself where that fails.
std::string applyGrouping(const std::string &number, const Grouping &grouping)
{
    // A grouping pattern RE2 cannot compile leaves the number ungrouped.
    if (!grouping.pattern.re())
        return number;
    const RE2 &re = *grouping.pattern.re();
    const int groupCount = re.NumberOfCapturingGroups();
    std::vector<re2::StringPiece> groups(std::size_t(groupCount) + 1);
    std::string out;
    std::size_t appended = 0;
    std::size_t from = 0;
    // Successive unanchored matches from `from`; the text between matches is copied as it is.
    while (from <= number.size()
           && re.Match(number, from, number.size(), RE2::UNANCHORED, groups.data(), groupCount + 1)) {
        const auto start = std::size_t(groups[0].data() - number.data());
        const std::size_t end = start + groups[0].size();
        out.append(number, appended, start - appended);
        // One replacement that fails abandons the whole grouping and returns the number as given,
        // discarding out.
        if (!expandReplacement(grouping.format, groups.data(), groupCount, out))
            return number;
        appended = end;
        // An empty match would be found again at the same place, so the search moves one past it;
        // a `from` beyond the end stops the loop.
        from = end == start ? end + 1 : end;
    }
    out.append(number, appended, std::string::npos);
    return out;
}

// libphonenumber's FormatNsn for the international format.
std::string groupInternationally(const std::string &number, const Compiled &plan)
{
    // The first grouping whose last leading-digits pattern matches the start and whose pattern
    // matches the whole number is applied: "301234567" with pattern "(\d{2})(\d{7})" and format
    // "$1 $2" becomes "30 1234567".
    for (const Grouping &grouping : plan.internationalGroupings) {
        if (grouping.hasLeadingDigits && !grouping.leadingDigits.prefixMatch(number))
            continue;
        if (grouping.pattern.fullMatch(number))
            return applyGrouping(number, grouping);
    }
    // When no grouping fits, the national number is written as one run of digits.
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

// A plan that is not well formed has no numbers, as libphonenumber's
// metadata that fails to parse.
void ForeignPlanEngine::Plan::compile() const
{
    auto plan = std::make_unique<Compiled>();
    // A plan that fails to parse gets a fresh empty Compiled, not a half-filled one, so read
    // values and defaults never mix.
    if (!readPlan(std::string_view(bytes, size), *plan))
        plan = std::make_unique<Compiled>();
    m_compiled = std::move(plan);
    m_ready.store(true, std::memory_order_release);
}

ForeignPlanEngine::ForeignPlanEngine(const void *bytes, std::size_t size)
{
    const auto *p = static_cast<const std::uint8_t *>(bytes);
    const std::uint8_t *const end = p + size;
    // Region lists as libphonenumber builds them: a main country goes first.
    std::map<int, std::deque<std::string>> regionLists;
    std::map<int, const Plan *> nonGeographical;
    // The scan stops at the first malformed top-level field, and the entries read before it are
    // kept.
    while (p < end) {
        std::uint64_t tag = 0;
        if (!readVarint(p, end, tag))
            break;
        const auto field = std::uint32_t(tag >> 3);
        const auto wire = std::uint32_t(tag & 7);
        // Only the collection's entries (field 1, length-delimited) are looked at; anything else
        // is skipped.
        if (field != CollectionEntryField || wire != LengthWire) {
            if (!skipField(p, end, wire))
                break;
            continue;
        }
        std::uint64_t length = 0;
        if (!readVarint(p, end, length) || length > std::uint64_t(end - p))
            break;
        EntryKeys keys;
        // Only the keys are read now; the plan keeps a view of the entry's bytes to parse on first
        // use.
        const bool readable = readEntryKeys(p, p + length, keys);
        auto plan = std::make_unique<Plan>();
        plan->bytes = reinterpret_cast<const char *>(p);
        plan->size = std::size_t(length);
        p += length;
        // An entry whose keys cannot be read, or of the unknown region, is not kept; p is already
        // past it, so the scan goes on.
        if (!readable || keys.id == UnknownRegion)
            continue;
        plan->id = keys.id;
        plan->countryCode = keys.countryCode;
        // The first entry of a region (or of a non-geographical code) is kept.
        if (keys.id == NonGeographicalRegion)
            nonGeographical.emplace(keys.countryCode, plan.get());
        else
            m_regions.emplace(keys.id, plan.get());
        // An entry marked main country goes to the front: entries A, then B marked main, for one
        // code give the list B, A.
        std::deque<std::string> &regions = regionLists[keys.countryCode];
        if (keys.mainCountry)
            regions.push_front(keys.id);
        else
            regions.push_back(keys.id);
        // m_plans owns every kept Plan, including duplicates no region reaches; the maps hold raw
        // pointers, which stay valid because each Plan lives on the heap.
        m_plans.push_back(std::move(plan));
    }
    for (auto &[code, regions] : regionLists) {
        auto entry = std::make_unique<CallingCode>();
        entry->code = code;
        entry->digits = int(std::to_string(code).size());
        entry->regions.assign(regions.begin(), regions.end());
        for (const std::string &region : entry->regions) {
            const Plan *plan = nullptr;
            // Every non-geographical plan has the id "001", so its plan is found by the calling
            // code instead.
            if (region == NonGeographicalRegion) {
                const auto found = nonGeographical.find(code);
                plan = found == nonGeographical.end() ? nullptr : found->second;
            } else {
                plan = regionPlan(region);
            }
            entry->plans.push_back(plan);
        }
        // The first region's plan, the main country's where one is marked, rules reading, length
        // and grouping; a code whose first plan is missing is dropped, so callingCode() never
        // returns one with a null mainPlan.
        entry->mainPlan = entry->plans.front();
        if (!entry->mainPlan)
            continue;
        m_callingCodes.emplace(code, std::move(entry));
    }
}

ForeignPlanEngine::~ForeignPlanEngine() = default;

bool ForeignPlanEngine::isDigits(std::string_view text)
{
    // An empty text counts as digits.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Null for a code the metadata lacks or whose first region had no plan.
const ForeignPlanEngine::CallingCode *ForeignPlanEngine::callingCode(int code) const
{
    const auto found = m_callingCodes.find(code);
    return found == m_callingCodes.end() ? nullptr : found->second.get();
}

// The plan of the first entry with that region id.
const ForeignPlanEngine::Plan *ForeignPlanEngine::regionPlan(std::string_view region) const
{
    const auto found = m_regions.find(region);
    return found == m_regions.end() ? nullptr : found->second;
}

bool ForeignPlanEngine::read(std::string_view fullDigits, Reading &reading) const
{
    // Fewer than three digits, or a leading 0, make no number here; three digits also keep the
    // calling-code loop within fullDigits.
    if (fullDigits.size() < MinViableDigits || fullDigits.front() == '0')
        return false;
    const CallingCode *code = nullptr;
    std::size_t codeLength = 1;
    // Calling codes are tried shortest first: for "4930123456", when 4 is not a code and 49 is,
    // codeLength becomes 2. After three digits with no code, codeLength is 4 and code stays null.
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
    // The number is read by the main plan alone, even where the code has several regions.
    const Compiled &plan = code->mainPlan->compiled();
    std::string stripped = national;
    stripNationalPrefix(plan, stripped);
    // The prefix stays where what is left is no longer a possible length.
    const LengthCheck check = checkLength(stripped, plan);
    // Possible and TooLong keep the stripped digits; the other three outcomes leave national as it
    // came.
    if (check != LengthCheck::TooShort && check != LengthCheck::PossibleLocalOnly
        && check != LengthCheck::InvalidLength)
        national = std::move(stripped);
    // The bounds apply to whichever form was kept, so a calling code followed by one digit fails
    // here.
    if (national.size() < MinNationalLength || national.size() > MaxNationalLength)
        return false;
    reading.countryCode = code->code;
    reading.countryCodeLength = int(codeLength);
    reading.national = std::move(national);
    return true;
}

void ForeignPlanEngine::describe(const Reading &reading, RuvaloForeignFacts &facts) const
{
    // Facts are reset first, so an unknown code leaves planKnown false and every other field at
    // its default.
    facts = RuvaloForeignFacts {};
    const CallingCode *code = callingCode(reading.countryCode);
    if (!code)
        return;
    // The plan is known from here on, even when the number turns out not to be valid.
    facts.planKnown = 1;
    const std::string &national = reading.national;
    const Compiled &mainPlan = code->mainPlan->compiled();
    // The length is judged by the main plan, even when the number's region is another of the
    // code's.
    facts.length = lengthField(checkLength(national, mainPlan));

    // The number's region: the only one of its code, or the first whose
    // leading digits it has, or (without leading digits) whose plan has it.
    RuvaloForeignType type = RuvaloForeignTypeUnknown;
    std::string_view region = UnknownRegion;
    // With one region, that region is taken without a test, and its type comes from the main plan,
    // which is that same plan.
    if (code->plans.size() == 1) {
        region = code->regions.front();
        type = typeOf(national, mainPlan);
    } else {
        for (std::size_t i = 0; i < code->plans.size(); ++i) {
            // A region listed for the code but without a kept plan is skipped.
            if (!code->plans[i])
                continue;
            const Compiled &plan = code->plans[i]->compiled();
            // A region with leading digits is chosen on them alone and ends the search, even if
            // the type comes out unknown; a region without them is chosen only when the number is
            // a known type of its plan.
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
    // The written form is filled even for a number that is not valid: the code, a space, then the
    // grouped national number, as "49 30 1234567".
    const std::string written = std::to_string(code->code) + ' ' + groupInternationally(national, mainPlan);
    copyText(written, facts.written);
    // For a number that is not valid, region and type stay at their defaults.
    if (!facts.valid)
        return;
    copyText(region, facts.region);
    facts.type = type;
}

bool ForeignPlanEngine::usesTrunkZero(int callingCode) const
{
    // this-> is needed because the parameter hides the member function callingCode.
    const CallingCode *code = this->callingCode(callingCode);
    // A non-geographical code has no region's national prefix.
    if (!code || code->regions.front() == NonGeographicalRegion)
        return false;
    // This compiles the main plan if nothing has compiled it yet.
    std::string prefix = code->mainPlan->compiled().nationalPrefix;
    // Every '~' goes before comparing, so a prefix "0~" counts as the trunk 0, while "00" or "8"
    // does not.
    prefix.erase(std::remove(prefix.begin(), prefix.end(), '~'), prefix.end());
    return prefix == TrunkZero;
}

int ForeignPlanEngine::plansRead() const
{
    // Counts plans parsed so far, duplicates included, and compiles none.
    return int(
        std::count_if(m_plans.begin(), m_plans.end(), [](const auto &plan) { return plan->isCompiled(); }));
}
