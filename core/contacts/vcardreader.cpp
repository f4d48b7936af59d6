/*
 * Turns the bytes of a .vcf file into contacts in one pass. Parser::run walks the physical lines.
 * nextLine joins folded and quoted-printable continuations into one content line. take splits that
 * line, tracks which card is open and fills a Card from the properties it knows. finishCard turns
 * a closed card into a VCardContact, or counts it as broken when a line in it was faulty. Each
 * take must follow its own nextLine, which leaves m_tooLong and m_unused for that line. Values are
 * unescaped and decoded from their charset before being split at unescaped separators and cleaned
 * for a record line.
 */
#include "core/contacts/vcardreader.h"

#include "core/directories/cp1251.h"

#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView NoEndProblem = u"карточка %1: нет строки END:VCARD";
constexpr QStringView NestedProblem = u"карточка %1: BEGIN:VCARD внутри карточки";
constexpr QStringView NoColonProblem = u"карточка %1: строка без двоеточия";
constexpr QStringView TooLongProblem = u"карточка %1: слишком длинное свойство %2";

// Compares without regard to ASCII case, but only bytes is folded to upper case, so upper must
// already be upper case. Views of different lengths never match.
bool equalsAscii(QByteArrayView bytes, QByteArrayView upper)
{
    if (bytes.size() != upper.size())
        return false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != upper[i])
            return false;
    }
    return true;
}

// Tries upper at every offset of bytes, without regard to case. An empty upper matches at once.
bool containsAscii(QByteArrayView bytes, QByteArrayView upper)
{
    for (qsizetype i = 0; i + upper.size() <= bytes.size(); ++i) {
        if (equalsAscii(bytes.sliced(i, upper.size()), upper))
            return true;
    }
    return false;
}

// The properties the tab uses; the rest are passed over unread.
enum class Property { Other, Begin, End, Kind, FullName, Name, Organisation, Telephone, Categories };

// Any name other than the listed ones, and an empty name, is Property::Other, which nextLine walks
// past and take ignores.
Property propertyOf(QByteArrayView name)
{
    // "item1.TEL": Apple's label groups.
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
        name = name.sliced(dot + 1);
    if (equalsAscii(name, "TEL"))
        return Property::Telephone;
    if (equalsAscii(name, "FN"))
        return Property::FullName;
    if (equalsAscii(name, "N"))
        return Property::Name;
    if (equalsAscii(name, "ORG"))
        return Property::Organisation;
    if (equalsAscii(name, "CATEGORIES"))
        return Property::Categories;
    if (equalsAscii(name, "BEGIN"))
        return Property::Begin;
    if (equalsAscii(name, "END"))
        return Property::End;
    if (equalsAscii(name, "KIND") || equalsAscii(name, "X-ADDRESSBOOKSERVER-KIND"))
        return Property::Kind;
    return Property::Other;
}

// A property line split at its first ':' outside double quotes.
struct ContentLine
{
    // All three are views into the line handed to splitLine and stay valid only while that line
    // lives.
    QByteArrayView name;
    QVarLengthArray<QByteArrayView, 8> parameters; // "TYPE=CELL", "CELL", "CHARSET=UTF-8"
    QByteArrayView value;
};

// Toggles quoted at each '"', so a ';' or ':' inside quotes stays part of its piece. Example:
// TEL;TYPE="CELL;VOICE":+7 gives the name TEL, one parameter TYPE="CELL;VOICE" and the value +7.
// Empty parameters (";;") are dropped. Returns false when no ':' stands outside quotes, or when
// the name before the first ';' or ':' is empty; out is then only partly filled.
bool splitLine(QByteArrayView line, ContentLine &out)
{
    bool quoted = false;
    qsizetype start = 0;
    bool first = true;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ';' || c == ':')) {
            const QByteArrayView piece = line.sliced(start, i - start);
            if (first)
                out.name = piece;
            else if (!piece.isEmpty())
                out.parameters.append(piece);
            first = false;
            start = i + 1;
            if (c == ':') {
                out.value = line.sliced(i + 1);
                return !out.name.isEmpty();
            }
        }
    }
    return false;
}

// The value of NAME=value, or for a bare 2.1 parameter ("QUOTED-PRINTABLE",
// "CELL") the parameter itself under its implied name.
QByteArrayView parameterValue(const ContentLine &line, QByteArrayView name)
{
    // Only ENCODING has bare forms here: a bare QUOTED-PRINTABLE or BASE64 is returned as the
    // encoding, and every other bare parameter is passed over. name must be upper case.
    for (QByteArrayView parameter : line.parameters) {
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0) {
            if (equalsAscii(name, "ENCODING")
                && (equalsAscii(parameter, "QUOTED-PRINTABLE") || equalsAscii(parameter, "BASE64")))
                return parameter;
            continue;
        }
        // The first matching NAME= wins. Blanks and one pair of enclosing double quotes are
        // removed, so CHARSET="UTF-8" gives UTF-8.
        if (equalsAscii(parameter.first(equals).trimmed(), name)) {
            QByteArrayView value = parameter.sliced(equals + 1).trimmed();
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.sliced(1, value.size() - 2);
            return value;
        }
    }
    // An empty view for an absent parameter, which decodeText reads as no charset and take reads
    // as no encoding.
    return {};
}

// Gives -1 for any byte that is no hex digit of either case; decodeEscapes then copies the byte
// unchanged.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "=D0=98": a '=' not followed by two hex digits is kept as it is, as
// readers of real exports do.
QByteArray decodeEscapes(QByteArrayView value, char escape)
{
    QByteArray bytes;
    bytes.reserve(value.size());
    // Serves both quoted-printable ('=') and tel: URIs ('%'). An escape needs two hex digits after
    // it within value: "=41" becomes the byte 4*16+1 = 0x41 and both digits are skipped, while a
    // trailing "=4" or "=G1" is copied byte for byte.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == escape && i + 2 < value.size() && hexValue(value[i + 1]) >= 0
            && hexValue(value[i + 2]) >= 0) {
            bytes.append(char(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2])));
            i += 2;
        } else {
            bytes.append(value[i]);
        }
    }
    return bytes;
}

QString decodeText(QByteArrayView bytes, QByteArrayView charset)
{
    // Most values are plain ASCII whatever their charset says.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    // With no charset, or a UTF-8 one, the bytes are tried as UTF-8 first; the stateless decoder
    // reports invalid sequences through hasError.
    if (charset.isEmpty() || equalsAscii(charset, "UTF-8") || equalsAscii(charset, "UTF8")) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(bytes);
        // Old Windows address books wrote Windows-1251 and said nothing.
        if (!utf8.hasError() || !charset.isEmpty())
            return text;
        // Reached only when the card named no charset and the bytes are no valid UTF-8. A declared
        // UTF-8 keeps the decoded text, replacement characters and all.
        return decodeWindows1251(bytes);
    }
    if (equalsAscii(charset, "WINDOWS-1251") || equalsAscii(charset, "CP1251"))
        return decodeWindows1251(bytes);
    // Any other charset name is looked up among the codecs QStringDecoder knows; an unknown name
    // falls back to UTF-8.
    QStringDecoder named(charset.toByteArray().constData());
    if (named.isValid())
        return named(bytes);
    return QString::fromUtf8(bytes);
}

// Splits at separator characters that are not escaped with '\', then
// removes the escapes ("\,", "\;", "\\", "\n").
QStringList splitEscaped(QStringView text, QChar separator)
{
    // Most values have neither.
    if (!text.contains(u'\\') && (separator.isNull() || !text.contains(separator)))
        return {text.toString()};
    QStringList pieces;
    QString piece;
    // A backslash drops out and keeps whatever follows it, except that \n or \N becomes a blank,
    // since the result goes into a single record line. A separator splits even where that leaves
    // empty pieces: "a,,b" gives a, an empty piece and b. FN and TEL pass QChar(0) to remove the
    // escapes without splitting. A backslash at the very end is kept.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar next = text[++i];
            piece += next == u'n' || next == u'N' ? QChar(u' ') : next;
        } else if (c == separator) {
            pieces.append(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    pieces.append(piece);
    return pieces;
}

// Line breaks and the record separator '#' cannot stand in a record line.
QString simplified(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c == u'#' || c.category() == QChar::Other_Control)
            c = u' ';
    }
    // QString::simplified then turns each run of whitespace, including the blanks just put in,
    // into one blank and trims both ends. A value of only blanks becomes empty, and the callers
    // that test for that drop it.
    return result.simplified();
}

// "tel:+7-912-345-67-89;ext=12" as the number a person would write.
QString telephoneOfUri(QStringView uri)
{
    // The caller has already checked for "tel:", so there are always four characters to skip. Of
    // the parameters after the first ';', only ext= is kept, the last one when there are several.
    // Percent escapes in the number are decoded as UTF-8. Example: "tel:+7-912-345-67-89;ext=12"
    // becomes "+7-912-345-67-89 доб. 12".
    QStringView rest = uri.sliced(4);
    QString extension;
    const qsizetype semicolon = rest.indexOf(u';');
    if (semicolon >= 0) {
        for (QStringView parameter : rest.sliced(semicolon + 1).split(u';')) {
            if (parameter.startsWith(u"ext=", Qt::CaseInsensitive))
                extension = parameter.sliced(4).toString();
        }
        rest = rest.first(semicolon);
    }
    QString number = QString::fromUtf8(decodeEscapes(rest.toUtf8(), '%'));
    if (!extension.isEmpty())
        number += u" доб. "_s + extension;
    return number;
}

// What take gathers for the card that is open. familyName and organisation only stand in for a
// missing FN, and group marks a card that finishCard drops.
struct Card
{
    VCardContact contact;
    QString familyName; // from N, when there is no FN
    QString organisation;
    bool group = false;
};

// Holds a view of the file's bytes, which must outlive it, and a read position. run can be used
// once, because it moves its result out.
class Parser
{
public:
    explicit Parser(QByteArrayView bytes) : m_bytes(bytes) { }

    VCardParse run()
    {
        // A UTF-8 byte order mark at the very start is skipped, so that it does not become part of
        // the first property's name.
        if (m_bytes.startsWith("\xEF\xBB\xBF"))
            m_pos = 3;
        QByteArray line;
        while (nextLine(line))
            take(line);
        // A card still open at the end of the bytes is counted as having no END line, even when a
        // fault inside it had already been recorded.
        if (m_inCard)
            broken(NoEndProblem.toString().arg(m_cardNumber));
        return std::move(m_result);
    }

private:
    // The next physical line without its CR LF or LF.
    bool physicalLine(QByteArrayView &line)
    {
        // Lines end at LF; a CR just before it is dropped, and a lone CR ends nothing. When the
        // last line has no LF, m_pos ends one past the size, which the test above still stops.
        if (m_pos >= m_bytes.size())
            return false;
        qsizetype end = m_bytes.indexOf('\n', m_pos);
        if (end < 0)
            end = m_bytes.size();
        line = m_bytes.sliced(m_pos, end - m_pos);
        if (line.endsWith('\r'))
            line.chop(1);
        m_pos = end + 1;
        return true;
    }

    bool peekContinues(bool softBreak) const
    {
        // After a quoted-printable soft break, any line that is not empty continues the value.
        // Otherwise only a line that starts with a blank or a tab is a fold.
        if (m_pos >= m_bytes.size())
            return false;
        const char c = m_bytes[m_pos];
        return softBreak ? c != '\r' && c != '\n' : c == ' ' || c == '\t';
    }

    // One unfolded content line. Lines of properties the tab does not use
    // are walked past without being copied, whatever their length; a used
    // one longer than MaxVCardPropertySize comes back marked as too long.
    bool nextLine(QByteArray &line)
    {
        QByteArrayView first;
        if (!physicalLine(first))
            return false;
        line.clear();
        m_tooLong = false;
        // The property name and its parameters are read from the first physical line only, up to
        // its first ':', or all of that line when it has no ':'.
        const qsizetype nameEnd = first.indexOf(':');
        const QByteArrayView head = nameEnd < 0 ? first : first.first(nameEnd);
        qsizetype nameLength = 0;
        while (nameLength < head.size() && head[nameLength] != ';')
            ++nameLength;
        // A line without ':' counts as used, so that take can mark its card broken. Lines of other
        // properties are still read to their end, but never stored.
        const bool used = propertyOf(head.first(nameLength)) != Property::Other || nameEnd < 0;
        // 2.1's quoted-printable breaks a long value with '=' at the line's
        // end, and the next line goes on without a leading blank.
        const bool quotedPrintable = containsAscii(head, "QUOTED-PRINTABLE");
        QByteArrayView piece = first;
        while (true) {
            // Each piece is checked again for a soft break, so a value can run over many lines;
            // the '=' is removed before the piece is added.
            const bool softBreak = quotedPrintable && piece.endsWith('=');
            if (softBreak)
                piece.chop(1);
            if (used && !m_tooLong) {
                // Past MaxVCardPropertySize nothing more is added, but the remaining folded lines
                // are still consumed, so that the next call starts at a new property.
                if (line.size() + piece.size() > MaxVCardPropertySize)
                    m_tooLong = true;
                else
                    line.append(piece);
            }
            if (!peekContinues(softBreak))
                break;
            physicalLine(piece);
            // The blank or tab that starts a fold is removed; a line after a soft break has no
            // such blank.
            if (!softBreak)
                piece = piece.sliced(1);
        }
        m_unused = !used;
        // A line that is too long reaches take as its bare name, e.g. TEL, so that the problem
        // text can name it.
        if (m_tooLong)
            line = head.first(nameLength).toByteArray();
        return true;
    }

    // Closes the open card as broken, so its lines up to the next BEGIN are ignored. Only the
    // first problem of the whole file is kept as text.
    void broken(const QString &problem)
    {
        ++m_result.brokenCards;
        if (m_result.firstProblem.isEmpty())
            m_result.firstProblem = problem;
        m_inCard = false;
        m_cardBroken = false;
    }

    void take(const QByteArray &line)
    {
        if (m_unused || line.trimmed().isEmpty())
            return;
        // Only the first fault of a card is recorded. The card is counted at its END, not here, so
        // BEGIN and END still pair up. Faults outside a card are ignored.
        if (m_tooLong) {
            if (m_inCard && !m_cardBroken) {
                m_cardBroken = true;
                m_problem = TooLongProblem.toString().arg(m_cardNumber).arg(QString::fromLatin1(line));
            }
            return;
        }
        ContentLine content;
        if (!splitLine(line, content)) {
            if (m_inCard && !m_cardBroken) {
                m_cardBroken = true;
                m_problem = NoColonProblem.toString().arg(m_cardNumber);
            }
            return;
        }
        const Property property = propertyOf(content.name);
        // A BEGIN:VCARD inside an open card closes that card as broken and opens a new one.
        // m_cardNumber counts every BEGIN from 1, so problem texts number the cards in file order.
        if (property == Property::Begin && equalsAscii(content.value.trimmed(), "VCARD")) {
            if (m_inCard)
                broken(NestedProblem.toString().arg(m_cardNumber));
            m_inCard = true;
            m_cardBroken = false;
            m_card = Card();
            ++m_cardNumber;
            return;
        }
        if (!m_inCard)
            return;
        if (property == Property::End && equalsAscii(content.value.trimmed(), "VCARD")) {
            finishCard();
            return;
        }
        // Once a card is broken, its further lines only matter for finding its END.
        if (m_cardBroken || property == Property::Other)
            return;

        QByteArrayView raw = content.value;
        QByteArray decoded;
        // Quoted-printable escapes stand for bytes, so they are undone before the charset turns
        // those bytes into text.
        const QByteArrayView encoding = parameterValue(content, "ENCODING");
        if (equalsAscii(encoding, "QUOTED-PRINTABLE")) {
            decoded = decodeEscapes(raw, '=');
            raw = decoded;
        }
        const QString text = decodeText(raw, parameterValue(content, "CHARSET"));
        switch (property) {
        case Property::FullName:
            // Escapes are removed without splitting, and a later FN replaces an earlier one.
            m_card.contact.name = simplified(splitEscaped(text, QChar(0)).join(QString()));
            break;
        case Property::Name: {
            // family;given;additional;prefixes;suffixes, written as a
            // Russian reader expects: family name first.
            const QStringList parts = splitEscaped(text, u';');
            QStringList order;
            // Puts the prefix first, then the family, given and additional names, then the suffix.
            // Example: "Family;Given;Middle;Dr.;Jr." gives "Dr. Family Given Middle Jr.". Missing
            // or empty parts leave only blanks, which simplified removes.
            for (int i : {3, 0, 1, 2, 4}) {
                if (i < parts.size())
                    order.append(parts.at(i));
            }
            m_card.familyName = simplified(order.join(u' '));
            break;
        }
        case Property::Organisation:
            // The organisation's unit parts follow its name, separated by blanks.
            m_card.organisation = simplified(splitEscaped(text, u';').join(u' '));
            break;
        case Property::Categories:
            // Blank categories are dropped and repeated ones kept, in card order;
            // ContactRecordLine takes the first one that is no system category.
            for (const QString &category : splitEscaped(text, u',')) {
                const QString clean = simplified(category);
                if (!clean.isEmpty())
                    m_card.contact.categories.append(clean);
            }
            break;
        case Property::Telephone: {
            // Telephones past MaxTelephonesPerCard are ignored. A number equal, after cleaning, to
            // one already kept is not added again.
            if (m_card.contact.telephones.size() >= MaxTelephonesPerCard)
                break;
            const QString value = text.trimmed();
            const QString number = value.startsWith(u"tel:", Qt::CaseInsensitive)
                ? telephoneOfUri(value)
                : splitEscaped(value, QChar(0)).join(QString());
            const QString clean = simplified(number);
            if (!clean.isEmpty() && !m_card.contact.telephones.contains(clean))
                m_card.contact.telephones.append(clean);
            break;
        }
        case Property::Kind:
            // The last KIND line decides; any value but group makes the card a person again.
            m_card.group = text.trimmed().compare(u"group", Qt::CaseInsensitive) == 0;
            break;
        default:
            break;
        }
    }

    void finishCard()
    {
        // A card with a recorded fault is counted only now, under the first problem found in it.
        if (m_cardBroken) {
            broken(m_problem);
            return;
        }
        m_inCard = false;
        if (m_card.group)
            return;
        VCardContact &contact = m_card.contact;
        // The name falls back from FN to N and then to ORG. A card with none of them is still
        // added, with an empty name.
        if (contact.name.isEmpty())
            contact.name = !m_card.familyName.isEmpty() ? m_card.familyName : m_card.organisation;
        m_result.contacts.append(std::move(contact));
    }

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
    // Set by nextLine for the line it has just returned, and read by the take that follows.
    bool m_tooLong = false;
    bool m_unused = false; // a property the tab does not use
    bool m_inCard = false;
    bool m_cardBroken = false;
    // The number of BEGIN:VCARD lines seen so far, which names the card in problem texts.
    int m_cardNumber = 0;
    // The first fault of the open card; it is reported only if the card reaches its END.
    QString m_problem;
    Card m_card;
    VCardParse m_result;
};

} // namespace

VCardParse ParseVCards(QByteArrayView bytes)
{
    // The bytes are only viewed, never copied, and only for the length of the call.
    return Parser(bytes).run();
}
