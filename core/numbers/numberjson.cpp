#include "core/numbers/numberjson.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace std::string_view_literals;

namespace {

// Writes one character of ASCII at out: quotes, backslashes and control
// characters escaped, the rest as it is. Returns the end of what it wrote.
char *writeAscii(char *out, char16_t c)
{
    static constexpr char Hex[] = "0123456789abcdef";
    if (c >= 0x20 && c != u'"' && c != u'\\') {
        *out++ = char(c);
        return out;
    }
    *out++ = '\\';
    switch (c) {
    case u'"':
    case u'\\':
        *out++ = char(c);
        break;
    case u'\n':
        *out++ = 'n';
        break;
    case u'\t':
        *out++ = 't';
        break;
    case u'\r':
        *out++ = 'r';
        break;
    default:
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = Hex[c >> 4];
        *out++ = Hex[c & 0xF];
    }
    return out;
}

// A JSON string: quotes, backslashes and control characters escaped; the
// rest as UTF-8 (JSON allows any other character as it is), encoded here
// straight into the line.
void appendString(std::string &out, const QString &text)
{
    const std::size_t start = out.size();
    // No unit takes more than six bytes ("\u001f"); the quotes two more.
    constexpr std::size_t MaxBytesPerUnit = 6;
    out.resize(start + MaxBytesPerUnit * std::size_t(text.size()) + 2);
    char *written = out.data() + start;
    *written++ = '"';
    const char16_t *const begin = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *const end = begin + text.size();
    for (const char16_t *at = begin; at != end; ++at) {
        const char16_t c = *at;
        if (c < 0x80) {
            written = writeAscii(written, c);
        } else if (c < 0x800) {
            *written++ = char(0xC0 | (c >> 6));
            *written++ = char(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(c)) {
            *written++ = char(0xE0 | (c >> 12));
            *written++ = char(0x80 | ((c >> 6) & 0x3F));
            *written++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && at + 1 != end && QChar::isLowSurrogate(at[1])) {
            const char32_t u = QChar::surrogateToUcs4(c, at[1]);
            ++at;
            *written++ = char(0xF0 | (u >> 18));
            *written++ = char(0x80 | ((u >> 12) & 0x3F));
            *written++ = char(0x80 | ((u >> 6) & 0x3F));
            *written++ = char(0x80 | (u & 0x3F));
        } else {
            // A lone surrogate: the whole text as QString::toUtf8 writes it.
            const QByteArray utf8 = text.toUtf8();
            out.resize(start + MaxBytesPerUnit * std::size_t(utf8.size()) + 2);
            written = out.data() + start + 1;
            for (const char byte : utf8) {
                const auto unit = static_cast<unsigned char>(byte);
                if (unit < 0x80)
                    written = writeAscii(written, unit);
                else
                    *written++ = byte;
            }
            break;
        }
    }
    *written++ = '"';
    out.resize(std::size_t(written - out.data()));
}

// Two digits of a number below 100.
void appendTwoDigits(std::string &out, int value)
{
    out += char('0' + value / 10);
    out += char('0' + value % 10);
}

// ISO 8601 with the offset, "2026-12-17T23:40:00+05:00": the form
// QDateTime::toString(Qt::ISODate) gives, at a fraction of its cost.
void appendIsoTime(std::string &out, const QDateTime &time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    out += '"';
    out += QByteArray::number(date.year()).rightJustified(4, '0').toStdString();
    out += '-';
    appendTwoDigits(out, date.month());
    out += '-';
    appendTwoDigits(out, date.day());
    out += 'T';
    appendTwoDigits(out, clock.hour());
    out += ':';
    appendTwoDigits(out, clock.minute());
    out += ':';
    appendTwoDigits(out, clock.second());
    const int offset = time.offsetFromUtc();
    if (offset == 0 && time.timeSpec() == Qt::UTC) {
        out += "Z\"";
        return;
    }
    out += offset < 0 ? '-' : '+';
    const int minutes = std::abs(offset) / 60;
    appendTwoDigits(out, minutes / 60);
    out += ':';
    appendTwoDigits(out, minutes % 60);
    out += '"';
}

void appendStringOrNull(std::string &out, const QString &text)
{
    if (text.isEmpty())
        out += "null";
    else
        appendString(out, text);
}

void appendStrings(std::string &out, const QStringList &list)
{
    out += '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += ',';
        appendString(out, list[i]);
    }
    out += ']';
}

// Writes the members of one JSON object, the commas between them included;
// the object is closed when the writer goes.
class ObjectWriter
{
public:
    explicit ObjectWriter(std::string &out) : m_out(out) { m_out += '{'; }
    ~ObjectWriter() { m_out += '}'; }
    ObjectWriter(const ObjectWriter &) = delete;
    ObjectWriter &operator=(const ObjectWriter &) = delete;

    // Starts the member key; its value is appended to what this returns.
    std::string &key(std::string_view key)
    {
        if (!m_first)
            m_out += ',';
        m_first = false;
        m_out += '"';
        m_out += key;
        m_out += "\":"sv;
        return m_out;
    }

private:
    std::string &m_out;
    bool m_first = true;
};

// An array of objects, each with the given keys and the text of its member.
template<typename Item>
void appendObjects(std::string &out, const QList<Item> &items,
                   std::initializer_list<std::pair<const char *, QString Item::*>> fields)
{
    out += '[';
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        ObjectWriter object(out);
        for (const auto &[key, member] : fields)
            appendString(object.key(key), items[i].*member);
    }
    out += ']';
}

// Writes the object of facts into out. With holes, the values of a number's
// own (NumberJsonTemplate::Hole) are left out: what came before each is
// moved into holes, and out keeps what follows the last.
void writeFacts(const NumberFacts &facts, std::string &out, std::vector<std::string> *holes)
{
    // A hole's value, or the place where it is left out.
    const auto value = [holes](std::string &at, auto write) {
        if (holes)
            holes->push_back(std::exchange(at, std::string()));
        else
            write(at);
    };
    ObjectWriter line(out);
    value(line.key("input"), [&](std::string &at) { appendString(at, facts.input); });
    value(line.key("e164"), [&](std::string &at) { appendStringOrNull(at, facts.e164); });
    appendString(line.key("kind"), facts.kind);
    if (facts.countryCode.isEmpty()) {
        line.key("country") += "null";
    } else {
        ObjectWriter country(line.key("country"));
        appendStringOrNull(country.key("name"), facts.countryName);
        appendString(country.key("code"), facts.countryCode);
    }
    appendStringOrNull(line.key("region"), facts.region);
    appendStringOrNull(line.key("operator"), facts.operatorName);
    value(line.key("range"), [&](std::string &at) { AppendJsonRange(at, facts.rangeFrom, facts.rangeTo); });
    appendObjects(line.key("towns"), facts.towns,
                  {{"name", &NumberFacts::Town::name},
                   {"region", &NumberFacts::Town::region},
                   {"code", &NumberFacts::Town::code}});
    appendObjects(line.key("friends"), facts.friends,
                  {{"name", &NumberFacts::Acquaintance::name}, {"group", &NumberFacts::Acquaintance::group}});
    appendStrings(line.key("timezones"), facts.timeZones);
    value(line.key("local_time"), [&](std::string &at) { AppendJsonTime(at, facts.localTime); });
    {
        ObjectWriter dial(line.key("dial"));
        value(dial.key("landline"), [&](std::string &at) { appendStringOrNull(at, facts.landline); });
        value(dial.key("mobile"), [&](std::string &at) { appendStringOrNull(at, facts.mobile); });
    }
    appendStrings(line.key("notes"), facts.notes);
    appendStringOrNull(line.key("error"), facts.error);
}

} // namespace

void AppendJsonString(std::string &out, const QString &text)
{
    appendString(out, text);
}

void AppendJsonRange(std::string &out, const QString &from, const QString &to)
{
    if (from.isEmpty()) {
        out += "null";
        return;
    }
    ObjectWriter range(out);
    appendString(range.key("from"), from);
    appendString(range.key("to"), to);
}

void AppendJsonTime(std::string &out, const QDateTime &time)
{
    if (time.isValid())
        appendIsoTime(out, time);
    else
        out += "null";
}

void AppendNumberFactsJson(const NumberFacts &facts, QByteArray &bytes)
{
    // Built where appending a byte costs next to nothing, then added whole.
    thread_local std::string out;
    out.clear();
    writeFacts(facts, out, nullptr);
    bytes.append(out.data(), qsizetype(out.size()));
}

NumberJsonTemplate::NumberJsonTemplate(const NumberFacts &facts)
{
    std::vector<std::string> holes;
    std::string last;
    writeFacts(facts, last, &holes);
    for (std::size_t i = 0; i < holes.size() && i < HoleCount; ++i)
        m_pieces[i] = std::move(holes[i]);
    m_pieces[HoleCount] = std::move(last);
}

bool NumberJsonTemplate::contains(std::string_view text) const
{
    return std::any_of(std::begin(m_pieces), std::end(m_pieces),
                       [text](const std::string &piece) { return piece.find(text) != std::string::npos; });
}

QByteArray NumberFactsJsonLine(const NumberFacts &facts)
{
    QByteArray line;
    AppendNumberFactsJson(facts, line);
    return line;
}
