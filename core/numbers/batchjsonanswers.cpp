#include "core/numbers/batchjsonanswers.h"

#include "core/numbers/foreignnumber.h"
#include "core/numbers/numberfacts.h"
#include "core/numbers/shortnumbers.h"
#include "core/text/safetext.h"
#include "core/timezones/localtime.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::string_view_literals;

namespace {

// Remembered whole answers are forgotten at this many, so that a batch of
// distinct texts keeps its memory bounded.
constexpr std::size_t MaxRemembered = 4096;
// Digits of a town code fit with its length in a 64-bit key.
constexpr int TownCodeLengthBits = 4;
// Country codes of country.txt longer than this are not looked for here.
constexpr int MaxCountryCodeLength = 9;
constexpr QStringView KazakhstanRegion = u"KZ";

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isRussianCodeStart(char c)
{
    return c == '3' || c == '4' || c == '8' || c == '9';
}

std::uint64_t valueOf(const char *digits, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + std::uint64_t(digits[i] - '0');
    return value;
}

std::uint64_t townKey(std::uint64_t digits, int length)
{
    return digits << TownCodeLengthBits | std::uint64_t(length);
}

// A dialling text as JSON, and where the number's own digits are in it:
// the last of its digits, as many as are given.
struct DiallingPattern
{
    std::string json;
    std::vector<std::size_t> digitAt;

    bool make(const QString &text, std::string_view own, bool forTerminal)
    {
        json.clear();
        digitAt.clear();
        AppendJsonString(json, text);
        if (forTerminal)
            json = terminalTextUtf8(QByteArray::fromStdString(json)).toStdString();
        for (std::size_t i = json.size(); i-- > 0 && digitAt.size() < own.size();) {
            if (json[i] >= '0' && json[i] <= '9')
                digitAt.insert(digitAt.begin(), i);
        }
        if (digitAt.size() != own.size())
            return false;
        for (std::size_t i = 0; i < own.size(); ++i) {
            if (json[digitAt[i]] != own[i])
                return false;
        }
        return true;
    }
    // Writes the text with the last digits of own at out; returns its end.
    char *fill(char *out, std::string_view own) const
    {
        std::memcpy(out, json.data(), json.size());
        own = own.substr(own.size() - digitAt.size());
        for (std::size_t i = 0; i < digitAt.size(); ++i)
            out[digitAt[i]] = own[i];
        return out + json.size();
    }
};

// {"from":"7…","to":"7…"}: a registry range's first and last numbers as
// the answer writes them, "7" and ten digits each.
void appendRange(std::string &out, std::uint64_t first, std::uint64_t last)
{
    const auto number = [&out](std::uint64_t national) {
        char digits[NationalLength];
        for (int i = NationalLength - 1; i >= 0; --i, national /= 10)
            digits[i] = char('0' + national % 10);
        out += "\"7";
        out.append(digits, NationalLength);
        out += '"';
    };
    out += "{\"from\":";
    number(first);
    out += ",\"to\":";
    number(last);
    out += '}';
}

// "49 30 1234567" as "dd dd ddddddd": how a plan groups a number's digits.
void appendShape(std::string &out, const QString &written)
{
    for (const QChar c : written)
        out += isDigit(c) ? 'd' : c.unicode() < 0x80 ? char(c.unicode()) : '?';
}

} // namespace

// A text read the way ReadPhoneNumber reads it, for the kinds of number
// answered from templates; anything else is Other and answered in full.
struct BatchJsonAnswers::Reading
{
    enum Kind : std::uint8_t {
        Other,
        National, // ten digits of a Russian number (or of Kazakhstan's, after +7 6 or 7)
        Local,
        International, // the digits after '+', 00 or 810
        Kazakhstan, // not read, only a key's kind: ten digits after +7 6 or +7 7
    };
    Kind kind = Other;
    bool withoutPrefix = false;
    char digits[MaxInternationalLength] = {};
    int count = 0;

    std::string_view view() const { return {digits, std::size_t(count)}; }

    // Only ASCII digits, blanks, dashes and brackets, and a '+' first: no
    // letters, labels, extensions or other characters that the full reading
    // would weigh.
    static Reading of(QStringView text)
    {
        Reading reading;
        // The digits of "810" and fifteen more.
        char all[MaxInternationalLength + 3];
        constexpr int Room = int(sizeof all);
        int count = 0;
        bool plus = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (isDigit(c)) {
                if (count == Room)
                    return reading;
                all[count++] = char(c.unicode());
            } else if (c == u'+' && i == 0) {
                plus = true;
            } else if (c == u'(') {
                // "(0)" after a country code is a trunk prefix the full reading drops.
                qsizetype next = i + 1;
                while (next < text.size() && text[next] == u' ')
                    ++next;
                if (plus && next < text.size() && text[next] == u'0')
                    return reading;
            } else if (c != u' ' && c != u'-' && c != u')') {
                return reading;
            }
        }
        const auto take = [&reading, &all](Kind kind, int from, int count) {
            reading.kind = kind;
            std::copy(all + from, all + from + count, reading.digits);
            reading.count = count;
        };
        // After '+', 00 or 810: +7 and ten digits are read as a national number.
        const auto international = [&](int from) {
            const int left = count - from;
            if (left > MaxInternationalLength || left < 1)
                return;
            if (all[from] != '7')
                take(International, from, left);
            else if (left == NationalLength + 1)
                take(National, from + 1, NationalLength);
        };
        if (plus) {
            international(0);
            return reading;
        }
        if (count <= MaxShortNumberLength)
            return reading; // perhaps a short number
        if (count >= MinLocalLength && count <= MaxLocalLength) {
            take(Local, 0, count);
            return reading;
        }
        if (count >= 3 && all[0] == '8' && all[1] == '1' && all[2] == '0')
            international(3);
        else if (count >= 2 && all[0] == '0' && all[1] == '0')
            international(2);
        else if (count == NationalLength + 1 && (all[0] == '7' || all[0] == '8'))
            take(National, 1, NationalLength);
        else if (count == NationalLength && isRussianCodeStart(all[0])) {
            take(National, 0, NationalLength);
            reading.withoutPrefix = true;
        }
        return reading;
    }
};

// The shared part: town codes and acquaintances' numbers as sets of keys.
class BatchJsonAnswers::Tables
{
public:
    void addTownCode(std::uint64_t digits, int length)
    {
        if (length <= MaxBitmapCodeLength) {
            auto &bits = shortCodes[std::size_t(length)];
            bits.resize(std::size_t(powerOfTen(length)));
            bits[std::size_t(digits)] = true;
        } else {
            longCodes.insert(townKey(digits, length));
        }
        longestTownCode = std::max(longestTownCode, length);
    }
    bool hasTownCode(std::uint64_t digits, int length) const
    {
        if (length <= MaxBitmapCodeLength) {
            const auto &bits = shortCodes[std::size_t(length)];
            return digits < bits.size() && bits[std::size_t(digits)];
        }
        return longCodes.count(townKey(digits, length)) > 0;
    }

    // The longest code of country.txt that starts digits, or an empty view.
    std::string_view countryCodeOf(std::string_view digits) const
    {
        for (std::size_t length = std::min(digits.size(), std::size_t(longestCountryCode)); length > 0;
             --length) {
            if (countryCodes.count(townKey(valueOf(digits.data(), int(length)), int(length))))
                return digits.substr(0, length);
        }
        return {};
    }

    int longestTownCode = 0;
    // Codes of country.txt, as town codes are kept.
    std::unordered_set<std::uint64_t> countryCodes;
    int longestCountryCode = 0;
    bool hasLongCountryCodes = false; // then numbers abroad are answered in full
    // The full numbers of acquaintances (as integers of all their digits,
    // as written and as completed with the own town code); and local ones.
    std::unordered_set<std::uint64_t> fullNumbers;
    std::unordered_set<std::string> localNumbers;

private:
    // Codes this long are bits of a table (a million bits at most); longer
    // ones, rare, are in a set.
    static constexpr int MaxBitmapCodeLength = 6;
    static std::uint64_t powerOfTen(int n)
    {
        std::uint64_t value = 1;
        while (n-- > 0)
            value *= 10;
        return value;
    }
    std::vector<bool> shortCodes[MaxBitmapCodeLength + 1];
    std::unordered_set<std::uint64_t> longCodes;
};

struct BatchJsonAnswers::Template
{
    // The JSON answer's pieces (NumberJsonTemplate), cleaned when asked; kept
    // once for all templates, since most share most of them.
    std::string_view before[NumberJsonTemplate::HoleCount + 1];
    bool inRange = false; // the answer names a registry range
    DiallingPattern landline; // empty for a local number
    DiallingPattern mobile;
    QStringList zones; // of the local time; empty when the answer has none
    int exitCode = 0;
    // The local time as last written, and the second it was for.
    qint64 second = -1;
    std::string localTime = "null";
};

std::size_t BatchJsonAnswers::KeyHash::operator()(const Key &key) const
{
    std::uint64_t h = key.townCode * 0x9e3779b97f4a7c15ULL;
    for (const std::uint32_t id : {key.operatorId, key.regionId, key.territoryId, key.innId})
        h ^= std::uint64_t(id) + 0x632be59bd9b4e019ULL + (h << 6) + (h >> 2);
    h ^= std::uint64_t(key.inRange) + (h << 6) + (h >> 2);
    h ^= (std::uint64_t(key.code) << 9 | std::uint64_t(key.kind) << 1 | std::uint64_t(key.withoutPrefix))
        + (h << 6) + (h >> 2);
    if (!key.foreign.empty())
        h ^= std::hash<std::string>()(key.foreign) + (h << 6) + (h >> 2);
    return std::size_t(h);
}

std::shared_ptr<const BatchJsonAnswers::Tables> BatchJsonAnswers::tablesOf(const NumberLookup &lookup)
{
    auto tables = std::make_shared<Tables>();
    for (const auto &[code, lines] : lookup.m_towns) {
        const QByteArray digits = code.toLatin1();
        tables->addTownCode(valueOf(digits.constData(), int(digits.size())), int(digits.size()));
    }
    for (const QString &code : lookup.m_countries.codes()) {
        // Longer codes are no country's; answered in full.
        if (code.size() > MaxCountryCodeLength) {
            tables->hasLongCountryCodes = true;
            continue;
        }
        const QByteArray digits = code.toLatin1();
        tables->countryCodes.insert(
            townKey(valueOf(digits.constData(), int(digits.size())), int(digits.size())));
        tables->longestCountryCode = std::max(tables->longestCountryCode, int(digits.size()));
    }
    for (const NumberLookup::Acquaintance &acquaintance : lookup.m_acquaintances) {
        for (const PhoneNumber &known : acquaintance.numbers) {
            for (const PhoneNumber &number : {known, lookup.completed(known)}) {
                if (number.kind == NumberKind::Local || number.kind == NumberKind::Short)
                    tables->localNumbers.insert(number.digits.toStdString());
                else if (const QByteArray full = number.fullDigits().toLatin1(); !full.isEmpty())
                    tables->fullNumbers.insert(valueOf(full.constData(), int(full.size())));
            }
        }
    }
    return tables;
}

BatchJsonAnswers::BatchJsonAnswers(const NumberLookup &lookup, std::shared_ptr<const Tables> tables,
                                   QString townCode, bool forTerminal,
                                   int (*exitCodeOf)(const NumberAnswer &), std::size_t maxTemplates)
    : m_lookup(lookup), m_tables(std::move(tables)), m_townCode(std::move(townCode)),
      m_forTerminal(forTerminal), m_exitCodeOf(exitCodeOf),
      m_maxTemplates(std::max<std::size_t>(maxTemplates, 1))
{ }

BatchJsonAnswers::~BatchJsonAnswers() = default;

bool BatchJsonAnswers::keyOf(const Reading &reading, Key &key, Own &own) const
{
    if (!m_tables)
        return false;
    key.kind = reading.kind;
    own.count = 0;
    const auto ownDigits = [&own](std::string_view before, std::string_view digits) {
        std::copy(before.begin(), before.end(), own.digits);
        std::copy(digits.begin(), digits.end(), own.digits + before.size());
        own.count = int(before.size() + digits.size());
    };
    const auto acquainted = [this, &own] {
        return !m_tables->fullNumbers.empty() && m_tables->fullNumbers.count(valueOf(own.digits, own.count));
    };
    switch (reading.kind) {
    case Reading::Other:
    case Reading::Kazakhstan:
        return false;
    case Reading::Local:
        // A local number dialled with a town code is a Russian one; and one
        // of an acquaintance is answered with their name.
        ownDigits({}, reading.view());
        return m_townCode.trimmed().isEmpty() && m_lookup.ownTownCode().isEmpty()
            && (m_tables->localNumbers.empty() || !m_tables->localNumbers.count(std::string(reading.view())));
    case Reading::National:
        ownDigits("7", reading.view());
        if (acquainted())
            return false;
        if (isRussianCodeStart(reading.digits[0]))
            return russianKey(reading, key, own);
        if (reading.digits[0] != '6' && reading.digits[0] != '7')
            return false;
        key.kind = Reading::Kazakhstan;
        return foreignKey(RussiaCountryCode.toString(), false, own, key);
    case Reading::International: {
        if (m_tables->hasLongCountryCodes)
            return false;
        const std::string_view code = m_tables->countryCodeOf(reading.view());
        if (code.empty() || reading.count - int(code.size()) < MinSubscriberLength)
            return false;
        PhoneNumber number;
        number.kind = NumberKind::International;
        number.countryCode = QString::fromLatin1(code.data(), qsizetype(code.size()));
        number.digits = QString::fromLatin1(reading.digits, reading.count);
        NumberLookup::dropTrunkZero(number);
        const QByteArray full = number.digits.toLatin1();
        ownDigits({}, std::string_view(full.constData(), std::size_t(full.size())));
        return !acquainted() && foreignKey(number.countryCode, number.trunkZeroDropped, own, key);
    }
    }
    return false;
}

bool BatchJsonAnswers::russianKey(const Reading &reading, Key &key, Own &own) const
{
    const char *national = reading.digits;
    key.code = std::uint16_t(valueOf(national, 3));
    key.withoutPrefix = reading.withoutPrefix;
    if (const NumberRegistry *registry = m_lookup.registry()) {
        // A damaged index sends the answer to the files: the full answer knows how.
        const RegistryTable &table = registry->table();
        if (table.damaged())
            return false;
        const qsizetype index = table.indexOf(valueOf(national, NationalLength));
        const RegistryTable::Entry *entry = index >= 0 ? table.entry(index) : nullptr;
        if (table.damaged())
            return false;
        if (entry) {
            key.inRange = true;
            key.operatorId = entry->operatorId;
            key.regionId = entry->regionId;
            key.territoryId = entry->territoryId;
            key.innId = entry->innId;
            own.rangeFirst = entry->first;
            own.rangeLast = entry->last();
        }
    }
    for (int length = std::min(m_tables->longestTownCode, NationalLength - 1); length > 0; --length) {
        const std::uint64_t digits = valueOf(national, length);
        if (m_tables->hasTownCode(digits, length)) {
            key.townCode = townKey(digits, length);
            break;
        }
    }
    return true;
}

bool BatchJsonAnswers::foreignKey(const QString &countryCode, bool trunkZeroDropped, const Own &own,
                                  Key &key) const
{
    // What the plan says of the number decides all of its answer but its
    // digits; so do its code, its length, and its first digits, which tell
    // the area of a +1 number and the Kazakh ones.
    const QString full = QString::fromLatin1(own.digits, own.count);
    const ForeignFacts facts = DescribeForeignNumber(full);
    constexpr int AreaDigits = 4;
    std::string &k = key.foreign;
    k.clear();
    k += countryCode.toStdString();
    k += '|';
    k.append(own.digits, std::size_t(std::min(own.count, AreaDigits)));
    k += '|';
    k += char('0' + own.count);
    k += char('0' + int(trunkZeroDropped));
    k += char('0' + int(facts.planKnown));
    k += char('0' + int(facts.valid));
    k += char('0' + int(facts.length));
    k += char('0' + int(facts.premium));
    k += char('0' + int(facts.tollFree));
    k += char('0' + int(facts.region == KazakhstanRegion));
    for (const QString *text : {&facts.region, &facts.countryName, &facts.type, &facts.place}) {
        k += '|';
        k += text->toStdString();
    }
    k += '|';
    appendShape(k, facts.written);
    // libphonenumber's grouping is taken only when it has every digit.
    QString writtenDigits;
    for (const QChar c : facts.written) {
        if (isDigit(c))
            writtenDigits += c;
    }
    k += char('0' + int(writtenDigits == full));
    return true;
}

int BatchJsonAnswers::append(const QString &text, QByteArray &out)
{
    const Reading reading = Reading::of(text);
    Key key;
    Own own;
    if (!keyOf(reading, key, own))
        return answerInFull(text, out, nullptr, nullptr);
    const auto found = m_templates.find(key);
    if (found == m_templates.end())
        return answerInFull(text, out, &own, &key);
    fill(*found->second, text, own, out);
    ++m_templated;
    return found->second->exitCode;
}

int BatchJsonAnswers::answerInFull(const QString &text, QByteArray &out, const Own *own, const Key *key)
{
    if (!own) {
        if (const auto known = m_remembered.find(text); known != m_remembered.end()) {
            out += known->second.line;
            return known->second.exitCode;
        }
    }
    const NumberAnswer answer = m_lookup.answer(text, m_townCode, AnswerWording::FactsOnly);
    NumberFacts facts = m_lookup.facts(answer);
    facts.input = text;
    const int exitCode = m_exitCodeOf(answer);
    const qsizetype start = out.size();
    if (m_forTerminal) {
        QByteArray line;
        AppendNumberFactsJson(facts, line);
        out += terminalTextUtf8(line);
    } else {
        AppendNumberFactsJson(facts, out);
    }
    out += '\n';
    if (own && key) {
        makeTemplate(*own, *key, answer, facts, exitCode);
    } else if (answer.placeTime.isEmpty()) {
        // No time in it: the same text always gets this answer.
        if (m_remembered.size() >= MaxRemembered)
            m_remembered.clear();
        m_remembered.emplace(text, Remembered {out.sliced(start), exitCode});
    }
    return exitCode;
}

void BatchJsonAnswers::makeTemplate(const Own &own, const Key &key, const NumberAnswer &answer,
                                    const NumberFacts &facts, int exitCode)
{
    auto made = std::make_unique<Template>();
    Template &t = *made;
    const NumberJsonTemplate json(facts);
    t.exitCode = exitCode;
    if (!answer.placeTime.isEmpty())
        t.zones = facts.timeZones;
    const std::string_view digits(own.digits, std::size_t(own.count));
    // Only the values left out may hold the number's own digits ("not in
    // the registry" notes quote the number: such answers are given in full).
    bool usable = !json.contains(digits);
    if (key.kind == Reading::Local) {
        usable = usable && facts.e164.isEmpty() && facts.landline.isEmpty() && facts.mobile.isEmpty()
            && t.zones.isEmpty();
    } else {
        // Russian numbers are dialled with their ten digits, others with all.
        const bool afterSeven = key.kind == Reading::National || key.kind == Reading::Kazakhstan;
        const std::string_view dialled = afterSeven ? digits.substr(1) : digits;
        const QString full = QString::fromLatin1(digits.data(), qsizetype(digits.size()));
        // The range's digits are put in as the answer writes them.
        t.inRange = key.inRange;
        std::string range;
        if (key.inRange)
            appendRange(range, own.rangeFirst, own.rangeLast);
        std::string written;
        AppendJsonRange(written, facts.rangeFrom, facts.rangeTo);
        usable = usable && written == (key.inRange ? std::string_view(range) : "null"sv);
        usable = usable && facts.e164 == u'+' + full
            && t.landline.make(facts.landline, dialled, m_forTerminal)
            && t.mobile.make(facts.mobile, dialled, m_forTerminal) && !json.contains(dialled);
        const QString national = full.sliced(1);
        for (int codeLength = 3; usable && key.kind == Reading::National && codeLength < NationalLength;
             ++codeLength)
            usable = !json.contains(FormatDigits(national, codeLength).toStdString());
    }
    // A key whose answer quoted its digits is tried again with the next number.
    if (!usable)
        return;
    if (m_templates.size() >= m_maxTemplates) {
        m_templates.clear();
        m_pieces.clear();
    }
    for (int hole = 0; hole <= NumberJsonTemplate::HoleCount; ++hole) {
        std::string piece = json.before(hole);
        if (m_forTerminal)
            piece = terminalTextUtf8(QByteArray::fromStdString(piece)).toStdString();
        t.before[hole] = *m_pieces.insert(std::move(piece)).first;
    }
    m_templates[key] = std::move(made);
}

void BatchJsonAnswers::fill(Template &answer, const QString &text, const Own &own, QByteArray &out)
{
    constexpr std::string_view Null = "null";
    std::string_view localTime = Null;
    if (!answer.zones.isEmpty() && m_lookup.m_clock) {
        const QDateTime now = m_lookup.m_clock();
        const qint64 second = now.toSecsSinceEpoch();
        if (second != answer.second) {
            const PlaceTime time = TimeAt(answer.zones, now);
            answer.localTime.clear();
            AppendJsonTime(answer.localTime, time.isSingle() ? time.times.front().local : QDateTime());
            answer.second = second;
        }
        localTime = answer.localTime;
    }
    // A local number has neither its full digits nor ways to dial it.
    const bool full = !answer.mobile.json.empty();
    const std::string_view digits(own.digits, std::size_t(own.count));
    std::string &range = m_range;
    range.clear();
    if (answer.inRange)
        appendRange(range, own.rangeFirst, own.rangeLast);
    else
        range = Null;
    std::size_t size = std::size_t(text.size()) + 2 + range.size() + localTime.size() + 1;
    for (const std::string_view piece : answer.before)
        size += piece.size();
    size += full ? 3 + digits.size() + answer.landline.json.size() + answer.mobile.json.size()
                 : 3 * Null.size();

    // Written in place: appending piece by piece costs more than the copying.
    const qsizetype start = out.size();
    out.resize(start + qsizetype(size));
    char *at = out.data() + start;
    const auto put = [&at](std::string_view bytes) {
        std::memcpy(at, bytes.data(), bytes.size());
        at += bytes.size();
    };
    put(answer.before[NumberJsonTemplate::Input]);
    // Only digits, blanks, dashes, brackets and '+': nothing to escape or clean.
    *at++ = '"';
    for (const QChar c : text)
        *at++ = char(c.unicode());
    *at++ = '"';
    put(answer.before[NumberJsonTemplate::E164]);
    if (full) {
        put("\"+");
        put(digits);
        *at++ = '"';
    } else {
        put(Null);
    }
    put(answer.before[NumberJsonTemplate::Range]);
    put(range);
    put(answer.before[NumberJsonTemplate::LocalTime]);
    put(localTime);
    put(answer.before[NumberJsonTemplate::Landline]);
    if (full)
        at = answer.landline.fill(at, digits);
    else
        put(Null);
    put(answer.before[NumberJsonTemplate::Mobile]);
    if (full)
        at = answer.mobile.fill(at, digits);
    else
        put(Null);
    put(answer.before[NumberJsonTemplate::HoleCount]);
    *at++ = '\n';
}
