#include "core/numbers/numberjson.h"

#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace {

// A JSON string: quotes, backslashes and control characters escaped; the
// rest as UTF-8 (JSON allows any other character as it is).
void appendString(QByteArray &out, const QString &text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    // Runs without anything to escape go in whole.
    qsizetype run = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte != '"' && byte != '\\' && byte >= 0x20)
            continue;
        out.append(utf8.constData() + run, i - run);
        run = i + 1;
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += "\\u00";
            out += Hex[byte >> 4];
            out += Hex[byte & 0xF];
        }
    }
    out.append(utf8.constData() + run, utf8.size() - run);
    out += '"';
}

// Two digits of a number below 100.
void appendTwoDigits(QByteArray &out, int value)
{
    out += char('0' + value / 10);
    out += char('0' + value % 10);
}

// ISO 8601 with the offset, "2026-12-17T23:40:00+05:00": the form
// QDateTime::toString(Qt::ISODate) gives, at a fraction of its cost.
void appendIsoTime(QByteArray &out, const QDateTime &time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    out += '"';
    out += QByteArray::number(date.year()).rightJustified(4, '0');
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

void appendStringOrNull(QByteArray &out, const QString &text)
{
    if (text.isEmpty())
        out += "null";
    else
        appendString(out, text);
}

void appendKey(QByteArray &out, const char *key)
{
    out += '"';
    out += key;
    out += "\":";
}

void appendStrings(QByteArray &out, const QStringList &list)
{
    out += '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += ',';
        appendString(out, list[i]);
    }
    out += ']';
}

// An array of objects, each with the given keys and the text of its member.
template<typename Item>
void appendObjects(QByteArray &out, const QList<Item> &items,
                   std::initializer_list<std::pair<const char *, QString Item::*>> fields)
{
    out += '[';
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        out += '{';
        bool first = true;
        for (const auto &[key, member] : fields) {
            if (!first)
                out += ',';
            first = false;
            appendKey(out, key);
            appendString(out, items[i].*member);
        }
        out += '}';
    }
    out += ']';
}

} // namespace

void AppendNumberFactsJson(const NumberFacts &facts, QByteArray &out)
{
    out += '{';
    appendKey(out, "input");
    appendString(out, facts.input);
    out += ',';
    appendKey(out, "e164");
    appendStringOrNull(out, facts.e164);
    out += ',';
    appendKey(out, "kind");
    appendString(out, facts.kind);
    out += ',';
    appendKey(out, "country");
    if (facts.countryCode.isEmpty()) {
        out += "null";
    } else {
        out += '{';
        appendKey(out, "name");
        appendStringOrNull(out, facts.countryName);
        out += ',';
        appendKey(out, "code");
        appendString(out, facts.countryCode);
        out += '}';
    }
    out += ',';
    appendKey(out, "region");
    appendStringOrNull(out, facts.region);
    out += ',';
    appendKey(out, "operator");
    appendStringOrNull(out, facts.operatorName);
    out += ',';
    appendKey(out, "range");
    if (facts.rangeFrom.isEmpty()) {
        out += "null";
    } else {
        out += '{';
        appendKey(out, "from");
        appendString(out, facts.rangeFrom);
        out += ',';
        appendKey(out, "to");
        appendString(out, facts.rangeTo);
        out += '}';
    }
    out += ',';
    appendKey(out, "towns");
    appendObjects(out, facts.towns,
                  {{"name", &NumberFacts::Town::name},
                   {"region", &NumberFacts::Town::region},
                   {"code", &NumberFacts::Town::code}});
    out += ',';
    appendKey(out, "friends");
    appendObjects(out, facts.friends,
                  {{"name", &NumberFacts::Acquaintance::name}, {"group", &NumberFacts::Acquaintance::group}});
    out += ',';
    appendKey(out, "timezones");
    appendStrings(out, facts.timeZones);
    out += ',';
    appendKey(out, "local_time");
    if (facts.localTime.isValid())
        appendIsoTime(out, facts.localTime);
    else
        out += "null";
    out += ',';
    appendKey(out, "dial");
    out += '{';
    appendKey(out, "landline");
    appendStringOrNull(out, facts.landline);
    out += ',';
    appendKey(out, "mobile");
    appendStringOrNull(out, facts.mobile);
    out += "},";
    appendKey(out, "notes");
    appendStrings(out, facts.notes);
    out += ',';
    appendKey(out, "error");
    appendStringOrNull(out, facts.error);
    out += '}';
}

QByteArray NumberFactsJsonLine(const NumberFacts &facts)
{
    QByteArray line;
    AppendNumberFactsJson(facts, line);
    return line;
}
