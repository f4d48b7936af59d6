// The answer as data for the scriptable answer: the same registry ranges,
// towns and acquaintances as the sentences, taken from the lookup's tables.
#include "core/numbers/numberfacts.h"

#include "core/directories/recordline.h"
#include "core/numbers/numberlookup.h"

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView RussiaName = u"Россия";
// The nationwide codes of free and of paid calls.
constexpr QStringView FreephoneCodes[] = {u"800", u"804"};
constexpr QStringView PremiumCodes[] = {u"803", u"809"};

// N is deduced from the array, so FreephoneCodes and PremiumCodes share this helper; the search
// stops at the first match.
template<std::size_t N> bool startsWithAny(const QString &digits, const QStringView (&codes)[N])
{
    return std::any_of(std::begin(codes), std::end(codes),
                       [&digits](QStringView code) { return digits.startsWith(code); });
}

// Kazakhstan counts as foreign, and a local number is unknown because it has no town code. A
// Russian number is classed by its leading digits, checked in order: "8001234567" is freephone,
// "8091234567" premium, "9123456789" mobile, and anything else geographic.
QString kindOf(const PhoneNumber &number)
{
    switch (number.kind) {
    case NumberKind::Invalid:
        return InvalidKind.toString();
    case NumberKind::International:
    case NumberKind::Kazakhstan:
        return ForeignKind.toString();
    case NumberKind::Local:
        return UnknownKind.toString();
    case NumberKind::Short:
        return ShortKind.toString();
    case NumberKind::Russian:
        break;
    }
    if (startsWithAny(number.digits, FreephoneCodes))
        return FreephoneKind.toString();
    if (startsWithAny(number.digits, PremiumCodes))
        return PremiumKind.toString();
    return number.digits.startsWith(u'9') ? MobileKind.toString() : GeographicKind.toString();
}

// The text after "С городского телефона: " and the like.
QString afterColon(const QString &line)
{
    // A line without ": " is returned whole; otherwise everything after the two characters of the
    // separator is returned.
    const qsizetype colon = line.indexOf(u": "_s);
    return colon < 0 ? line : line.mid(colon + 2);
}

} // namespace

NumberFacts NumberLookup::facts(const NumberAnswer &answer) const
{
    NumberFacts facts;
    const PhoneNumber &number = answer.number;
    facts.kind = kindOf(number);
    // A number that is not valid carries only its kind and its error; every other field stays
    // empty.
    if (!number.isValid()) {
        facts.error = number.error;
        return facts;
    }
    // A local number lacks a country code, so its e164 stays empty.
    if (number.kind != NumberKind::Local)
        facts.e164 = u'+' + number.fullDigits();

    switch (number.kind) {
    case NumberKind::Russian: {
        facts.countryName = RussiaName.toString();
        facts.countryCode = RussiaCountryCode.toString();
        const QList<RegistryRange> &ranges = answer.ranges;
        if (!ranges.isEmpty()) {
            // Only the first matching range is used. Its bounds become E.164 digits by joining the
            // country code, the range's code and its bound, without a '+'.
            const RegistryRange &range = ranges.front();
            facts.region = range.placeText();
            facts.operatorName = range.operatorText();
            facts.rangeFrom = RussiaCountryCode.toString() + range.code + range.from;
            facts.rangeTo = RussiaCountryCode.toString() + range.code + range.to;
        } else if (number.digits.startsWith(u'9')) {
            // With no registry range, a mobile number falls back to the mobile table, keyed by its
            // first three digits; field 1 of the first line gives the region and field 2 the
            // operator.
            const QStringList &lines = linesOf(m_mobile, QStringView(number.digits).first(3));
            if (!lines.isEmpty()) {
                facts.region = FieldView(lines.front(), 1).toString();
                facts.operatorName = FieldView(lines.front(), 2).toString();
            }
        }
        // Fields 3, 1 and 4 of each town line fill the name, region and blank-trimmed code, in the
        // Town's order.
        for (const QString &line : townLines(number.digits)) {
            facts.towns.append({FieldView(line, 3).toString(), FieldView(line, 1).toString(),
                                trimBlanks(FieldView(line, 4))});
        }
        // The region is filled from the first source that has one: the range, then the mobile
        // table, then the first town, and only then a Place line further down.
        if (facts.region.isEmpty() && !facts.towns.isEmpty())
            facts.region = facts.towns.front().region;
        break;
    }
    case NumberKind::Kazakhstan:
        facts.countryName = KazakhstanName.toString();
        facts.countryCode = number.countryCode;
        break;
    case NumberKind::International:
        // One calling code can belong to several countries, and all of their names are joined.
        facts.countryName = m_countries.countries(number.countryCode).join(u", "_s);
        facts.countryCode = number.countryCode;
        break;
    case NumberKind::Short:
    case NumberKind::Local:
    case NumberKind::Invalid:
        break;
    }

    // Compared as the answer's lines compare them: a local number of a
    // friend completed with the user's own town code.
    for (const Acquaintance &acquaintance : m_acquaintances) {
        // any_of stops at the first matching number, so an acquaintance with several matching
        // numbers is listed once.
        const bool same = std::any_of(
            acquaintance.numbers.cbegin(), acquaintance.numbers.cend(),
            [this, &number](const PhoneNumber &known) { return completed(known).sameNumber(number); });
        if (same)
            facts.friends.append(
                {FieldView(acquaintance.line, 2).toString(), FieldView(acquaintance.line, 1).toString()});
    }

    // The zones are always listed; a local time is given only when placeTime holds a single time.
    facts.timeZones = answer.placeTime.zones();
    if (answer.placeTime.isSingle())
        facts.localTime = answer.placeTime.times.front().local;

    // Dialling lines come as "landline" then "mobile"; the kind of call, its
    // warnings, what is not known and the notes as they are.
    QStringList dialling;
    for (const AnswerLine &line : answer.lines) {
        switch (line.kind) {
        case AnswerLine::Kind::Dialling:
            dialling.append(afterColon(line.text));
            break;
        case AnswerLine::Kind::Place:
            // A Place line is used only when none of the earlier sources gave a region.
            if (facts.region.isEmpty())
                facts.region = afterColon(line.text);
            break;
        case AnswerLine::Kind::Type:
        case AnswerLine::Kind::Warning:
        case AnswerLine::Kind::Missing:
        case AnswerLine::Kind::Note:
            facts.notes.append(line.text);
            break;
        // Any other kind of line has no place in the facts.
        default:
            break;
        }
    }
    // With fewer than two dialling lines, both landline and mobile stay empty rather than being
    // filled partly.
    if (dialling.size() >= 2) {
        facts.landline = dialling.at(0);
        facts.mobile = dialling.at(1);
    }
    return facts;
}
