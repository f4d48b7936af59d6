#include "core/numbers/batchjsonanswers.h"

#include "core/numbers/numberfacts.h"
#include "core/numbers/shortnumbers.h"
#include "core/text/safetext.h"
#include "core/timezones/localtime.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Remembered whole answers are forgotten at this many, so that a batch of
// distinct texts keeps its memory bounded.
constexpr std::size_t MaxRemembered = 4096;
// Digits of a town code fit with its length in a 64-bit key.
constexpr int TownCodeLengthBits = 4;
// 7 and ten digits as one integer: 7 followed by ten zeros, plus the ten.
constexpr std::uint64_t RussianFullNumber = 70'000'000'000ULL;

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

// A dialling text as JSON, and where the number's own ten digits are in it:
// the last ten digits it has. Empty when it does not end with them.
struct DiallingPattern
{
    std::string json;
    std::vector<std::size_t> digitAt;

    bool make(const QString &text, const char *national, bool forTerminal)
    {
        json.clear();
        AppendJsonString(json, text);
        if (forTerminal)
            json = terminalTextUtf8(QByteArray::fromStdString(json)).toStdString();
        for (std::size_t i = json.size(); i-- > 0 && digitAt.size() < NationalLength;) {
            if (json[i] >= '0' && json[i] <= '9')
                digitAt.insert(digitAt.begin(), i);
        }
        if (digitAt.size() != NationalLength)
            return false;
        for (int i = 0; i < NationalLength; ++i) {
            if (json[digitAt[std::size_t(i)]] != national[i])
                return false;
        }
        return true;
    }
    // Writes the text with national's digits at out; returns its end.
    char *fill(char *out, const char *national) const
    {
        std::memcpy(out, json.data(), json.size());
        for (int i = 0; i < NationalLength; ++i)
            out[digitAt[std::size_t(i)]] = national[i];
        return out + json.size();
    }
};

} // namespace

// A text read the way ReadPhoneNumber reads it, for the two kinds of number
// answered from templates; anything else is Other and answered in full.
struct BatchJsonAnswers::Reading
{
    enum Kind : std::uint8_t { Other, Russian, Local };
    Kind kind = Other;
    bool withoutPrefix = false;
    char digits[NationalLength] = {}; // the ten national digits, or the local ones
    int count = 0;

    // Only ASCII digits, blanks, dashes and brackets, and a '+' first: no
    // letters, labels, extensions or other characters that the full reading
    // would weigh.
    static Reading of(QStringView text)
    {
        Reading reading;
        char all[MaxLocalLength + 5];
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
        const auto russian = [&reading, &all](int from, bool withoutPrefix) {
            reading.kind = Russian;
            reading.withoutPrefix = withoutPrefix;
            std::copy(all + from, all + from + NationalLength, reading.digits);
            reading.count = NationalLength;
        };
        if (plus) {
            if (count == NationalLength + 1 && all[0] == '7' && isRussianCodeStart(all[1]))
                russian(1, false);
            return reading;
        }
        if (count >= MinLocalLength && count <= MaxLocalLength) {
            if (IsShortNumber(QString::fromLatin1(all, count)))
                return reading;
            reading.kind = Local;
            std::copy(all, all + count, reading.digits);
            reading.count = count;
            return reading;
        }
        const bool international = (count >= 3 && all[0] == '8' && all[1] == '1' && all[2] == '0')
            || (count >= 2 && all[0] == '0' && all[1] == '0');
        if (international)
            return reading;
        if (count == NationalLength + 1 && (all[0] == '7' || all[0] == '8') && isRussianCodeStart(all[1]))
            russian(1, false);
        else if (count == NationalLength && isRussianCodeStart(all[0]))
            russian(0, true);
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

    int longestTownCode = 0;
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
    bool usable = false; // false: this key's answers are given in full
    NumberJsonTemplate json;
    std::string before[NumberJsonTemplate::HoleCount + 1]; // json's pieces, cleaned when asked
    DiallingPattern landline;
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
    h ^= std::uint64_t(key.range) + 0x632be59bd9b4e019ULL + (h << 6) + (h >> 2);
    h ^= (std::uint64_t(key.code) << 9 | std::uint64_t(key.kind) << 1 | std::uint64_t(key.withoutPrefix))
        + (h << 6) + (h >> 2);
    return std::size_t(h);
}

std::shared_ptr<const BatchJsonAnswers::Tables> BatchJsonAnswers::tablesOf(const NumberLookup &lookup)
{
    auto tables = std::make_shared<Tables>();
    for (const auto &[code, lines] : lookup.m_towns) {
        const QByteArray digits = code.toLatin1();
        tables->addTownCode(valueOf(digits.constData(), int(digits.size())), int(digits.size()));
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
                                   int (*exitCodeOf)(const NumberAnswer &))
    : m_lookup(lookup), m_tables(std::move(tables)), m_townCode(std::move(townCode)),
      m_forTerminal(forTerminal), m_exitCodeOf(exitCodeOf)
{ }

BatchJsonAnswers::~BatchJsonAnswers() = default;

bool BatchJsonAnswers::keyOf(const Reading &reading, Key &key) const
{
    key.kind = reading.kind;
    if (reading.kind == Reading::Local) {
        // A local number dialled with a town code is a Russian one; and one
        // of an acquaintance is answered with their name.
        return m_townCode.trimmed().isEmpty() && m_lookup.ownTownCode().isEmpty()
            && (m_tables->localNumbers.empty()
                || !m_tables->localNumbers.count(std::string(reading.digits, std::size_t(reading.count))));
    }
    const char *national = reading.digits;
    if (!m_tables->fullNumbers.empty()
        && m_tables->fullNumbers.count(RussianFullNumber + valueOf(national, NationalLength)))
        return false;
    key.code = std::uint16_t(valueOf(national, 3));
    key.withoutPrefix = reading.withoutPrefix;
    if (const NumberRegistry *registry = m_lookup.registry()) {
        // A damaged index sends the answer to the files: the full answer knows how.
        const RegistryTable &table = registry->table();
        if (table.damaged())
            return false;
        key.range = table.indexOf(valueOf(national, NationalLength));
        if (table.damaged())
            return false;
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

int BatchJsonAnswers::append(const QString &text, QByteArray &out)
{
    const Reading reading = Reading::of(text);
    Key key;
    if (reading.kind == Reading::Other || !keyOf(reading, key))
        return answerInFull(text, out, nullptr, nullptr);
    const auto found = m_templates.find(key);
    if (found == m_templates.end() || !found->second->usable)
        return answerInFull(text, out, &reading, &key);
    fill(*found->second, text, reading, out);
    ++m_templated;
    return found->second->exitCode;
}

int BatchJsonAnswers::answerInFull(const QString &text, QByteArray &out, const Reading *reading,
                                   const Key *key)
{
    if (!reading) {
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
    if (reading && key) {
        makeTemplate(*reading, *key, answer, facts, exitCode);
    } else if (answer.placeTime.isEmpty()) {
        // No time in it: the same text always gets this answer.
        if (m_remembered.size() >= MaxRemembered)
            m_remembered.clear();
        m_remembered.emplace(text, Remembered {out.sliced(start), exitCode});
    }
    return exitCode;
}

void BatchJsonAnswers::makeTemplate(const Reading &reading, const Key &key, const NumberAnswer &answer,
                                    const NumberFacts &facts, int exitCode)
{
    auto made = std::make_unique<Template>();
    Template &t = *made;
    t.json = NumberJsonTemplate(facts);
    t.exitCode = exitCode;
    if (!answer.placeTime.isEmpty())
        t.zones = facts.timeZones;
    const char *digits = reading.digits;
    const std::string own(digits, std::size_t(reading.count));
    if (reading.kind == Reading::Russian) {
        // Only the values left out may hold the number's own digits ("not in
        // the registry" notes quote the number: such answers are given in full).
        const QString national = QString::fromLatin1(digits, NationalLength);
        t.usable = facts.e164 == u"+7"_s + national && t.landline.make(facts.landline, digits, m_forTerminal)
            && t.mobile.make(facts.mobile, digits, m_forTerminal) && !t.json.contains(own)
            && !t.json.contains(FormatDigits(national, 3).toStdString());
        for (int codeLength = 4; t.usable && codeLength < NationalLength; ++codeLength)
            t.usable = !t.json.contains(FormatDigits(national, codeLength).toStdString());
    } else {
        t.usable = facts.e164.isEmpty() && facts.landline.isEmpty() && facts.mobile.isEmpty()
            && t.zones.isEmpty() && !t.json.contains(own);
    }
    for (int hole = 0; hole <= NumberJsonTemplate::HoleCount; ++hole) {
        t.before[hole] = t.json.before(hole);
        if (m_forTerminal)
            t.before[hole] = terminalTextUtf8(QByteArray::fromStdString(t.before[hole])).toStdString();
    }
    // A key whose answer quoted its digits is tried again with the next number.
    if (t.usable)
        m_templates[key] = std::move(made);
}

void BatchJsonAnswers::fill(Template &answer, const QString &text, const Reading &reading, QByteArray &out)
{
    const bool russian = reading.kind == Reading::Russian;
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
    // "+7" and ten digits in quotes.
    constexpr std::size_t E164Bytes = 2 + 2 + NationalLength;
    std::size_t size = std::size_t(text.size()) + 2 + localTime.size() + 1;
    for (const std::string &piece : answer.before)
        size += piece.size();
    size += russian ? E164Bytes + answer.landline.json.size() + answer.mobile.json.size() : 3 * Null.size();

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
    if (russian) {
        put("\"+7");
        put(std::string_view(reading.digits, NationalLength));
        *at++ = '"';
    } else {
        put(Null);
    }
    put(answer.before[NumberJsonTemplate::LocalTime]);
    put(localTime);
    put(answer.before[NumberJsonTemplate::Landline]);
    if (russian)
        at = answer.landline.fill(at, reading.digits);
    else
        put(Null);
    put(answer.before[NumberJsonTemplate::Mobile]);
    if (russian)
        at = answer.mobile.fill(at, reading.digits);
    else
        put(Null);
    put(answer.before[NumberJsonTemplate::HoleCount]);
    *at++ = '\n';
}
