/*
 * Reads a telephone number the way people write or paste it into a PhoneNumber, and formats it
 * back for dialling. ReadPhoneNumber strips pasted decoration, and scan turns the text into ASCII
 * digits, a '+' flag, the position of any "(0)" and an extension. The number's shape then decides
 * its kind: short, international after '+', 00 or 810, local, or national with a 7 or 8 prefix or
 * none. Any other shape yields an error message. CountryCodeTable provides the longest-prefix
 * match for country codes. SplitTelephones and LooksLikePhoneNumber use the same character rules
 * on fields and quick checks.
 */
#include "core/numbers/phonenumber.h"

#include "core/directories/recordline.h"
#include "core/directories/recordlist.h"
#include "core/numbers/pastednumber.h"
#include "core/numbers/shortnumbers.h"
#include "core/text/safetext.h"

using namespace Qt::StringLiterals;

namespace {

// Longest of a family first: "доб" must not cut "добавочный" short.
constexpr QStringView ExtensionMarkers[] = {
    u"добавочный", u"доб", u"дополнительный", u"доп", u"внутренний", u"вн", u"extension", u"ext", u"x", u"#"};
// LooksLikePhoneNumber gives up once it counts more digits than this, extension digits aside.
constexpr int MaxLooksLikeDigits = 20;

// Only ASCII digits count, and an empty text is not a number.
bool isAllDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Characters that only separate the digits of a number as people write it.
bool isSeparator(QChar c)
{
    // Every code up to 32 counts, which covers the ASCII control characters as well as the space.
    const char16_t u = c.unicode();
    if (u <= 32 || u == u'-' || u == u'.' || u == u'(' || u == u')' || u == u',')
        return true;
    // No-break and thin spaces, hyphens and dashes, the minus sign.
    return u == 0x00A0 || (u >= 0x2000 && u <= 0x200B) || (u >= 0x2010 && u <= 0x2015) || u == 0x202F
        || u == 0x2212 || u == 0xFEFF;
}

// 0 to 9 for a decimal digit of any script, else -1.
int digitOf(QChar c)
{
    // ASCII is the fast path. Other scripts go through Qt's digit value, so an Arabic-Indic three
    // reads as 3.
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    return c.isDigit() ? c.digitValue() : -1;
}

// Length of the extension marker at text's start, or 0.
qsizetype extensionMarkerAt(QStringView text)
{
    // Markers are tried in array order. scan reaches them only after digit, "(0)", '+' and
    // separator tests have failed.
    for (QStringView marker : ExtensionMarkers) {
        if (text.startsWith(marker, Qt::CaseInsensitive))
            return marker.size();
    }
    return 0;
}

// Digits are stored as ASCII whatever script they were written in. A non-empty error means reading
// stopped at that point.
struct Scanned
{
    QString digits;
    QString extension;
    bool plus = false;
    // Where a "(0)" stood among the digits, or -1: a trunk prefix written
    // after a country code ("+44 (0)20 ...").
    qsizetype bracketZero = -1;
    QString error;
};

// Length of "(0)" (blanks allowed inside) at text's start, or 0.
qsizetype bracketZeroAt(QStringView text)
{
    // Blanks are allowed on both sides of the 0, so "( 0 )20" gives 5 and "(05)" gives 0.
    qsizetype i = 0;
    const auto blanks = [&] {
        while (i < text.size() && text[i].isSpace())
            ++i;
    };
    if (i >= text.size() || text[i] != u'(')
        return 0;
    ++i;
    blanks();
    if (i >= text.size() || text[i] != u'0')
        return 0;
    ++i;
    blanks();
    if (i >= text.size() || text[i] != u')')
        return 0;
    return i + 1;
}

// The character at i, a surrogate pair read as one.
char32_t codePointAt(QStringView text, qsizetype i)
{
    // A lone surrogate is returned as its own unit, so DescribeCharacter can still name it.
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[i + 1]);
    return c.unicode();
}

Scanned scan(QStringView text)
{
    Scanned s;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        const int d = digitOf(c);
        if (d >= 0) {
            s.digits.append(QChar(u'0' + d));
        } else if (const qsizetype zero = bracketZeroAt(text.sliced(i));
                   zero > 0 && s.plus && s.bracketZero < 0) {
            // This records where the 0 went into digits. For "+44 (0)20", digits are "44" at that
            // point, so bracketZero is 2 and digits become "440".
            s.bracketZero = s.digits.size();
            s.digits.append(u'0');
            // This jumps to the ')' of the group; the loop's own increment then steps past it.
            i += zero - 1;
        } else if (c == u'+') {
            // A '+' is accepted once and only before any digit.
            if (s.plus || !s.digits.isEmpty()) {
                s.error = MisplacedPlusMessage.toString();
                return s;
            }
            s.plus = true;
        } else if (isSeparator(c)) {
            continue;
        } else if (extensionMarkerAt(text.mid(i)) > 0) {
            break;
        } else {
            s.error = BadCharacterMessage.toString().arg(DescribeCharacter(codePointAt(text, i)));
            return s;
        }
    }
    // The whole text was consumed without a marker, so there is no extension.
    if (i == text.size())
        return s;
    // The extension: the marker, an optional dot, then digits and separators.
    i += extensionMarkerAt(text.mid(i));
    // For "доб. 12-3", the marker takes 3 characters, the '.' and blank are skipped, and the
    // extension becomes "123". ':' and '№' are also allowed between the marker and the digits.
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        const int d = digitOf(c);
        if (d >= 0)
            s.extension.append(QChar(u'0' + d));
        else if (!isSeparator(c) && c != u':' && c != u'№')
            break;
    }
    // Text after the extension, or a marker with no digits, makes the extension unreadable.
    if (i != text.size() || s.extension.isEmpty())
        s.error = BadExtensionMessage.toString();
    return s;
}

// The ten digits after +7 (or 8): Russian, Kazakh, or no number at all.
void readNational(QStringView national, PhoneNumber &number)
{
    // Only the first digit picks the country: 6 or 7 means Kazakhstan, and 3, 4, 8 or 9 means
    // Russia. Both keep RussiaCountryCode, and digits stays national, without that code.
    if (national.size() < NationalLength) {
        number.error = TooFewDigitsMessage.toString();
        return;
    }
    if (national.size() > NationalLength) {
        number.error = TooManyDigitsMessage.toString();
        return;
    }
    const QChar first = national.front();
    number.countryCode = RussiaCountryCode.toString();
    number.digits = national.toString();
    if (first == u'6' || first == u'7')
        number.kind = NumberKind::Kazakhstan;
    else if (first == u'3' || first == u'4' || first == u'8' || first == u'9')
        number.kind = NumberKind::Russian;
    else {
        // A rejected number keeps no digits or code, only the message.
        number.digits.clear();
        number.countryCode.clear();
        number.error = NoSuchRussianCodeMessage.toString().arg(first);
    }
}

// Everything after '+', 00 or 810; bracketZero is where a "(0)" stood in
// digits, or -1.
void readInternational(QStringView written, qsizetype bracketZero, const CountryCodeTable &codes,
                       PhoneNumber &number)
{
    QString dropped;
    QStringView digits = written;
    if (bracketZero >= 0) {
        // The trunk 0 is dialled only inside the country: "(0)" says so.
        const QString code = codes.longestPrefix(written);
        // For a number starting with RussiaCountryCode, the code length is taken as 1 whatever
        // longestPrefix returns.
        const qsizetype codeLength = written.startsWith(RussiaCountryCode) ? 1 : code.size();
        // "(0)" is dropped only when it stands directly after the country code. For
        // "440207946...", with code "44", the 0 at index 2 is removed. Anywhere else it stays as a
        // plain 0.
        if (codeLength > 0 && bracketZero == codeLength) {
            dropped = written.first(bracketZero).toString().append(written.sliced(bracketZero + 1));
            digits = dropped;
            number.trunkZeroDropped = true;
        }
    }
    if (digits.startsWith(RussiaCountryCode)) {
        readNational(digits.mid(1), number);
        return;
    }
    if (digits.isEmpty()) {
        number.error = TooFewDigitsMessage.toString();
        return;
    }
    const QString code = codes.longestPrefix(digits);
    if (code.isEmpty()) {
        number.error = UnknownCountryCodeMessage.toString();
        return;
    }
    // The limits count differently: the minimum applies to the digits after the code, the maximum
    // to the whole string including the code.
    if (digits.size() - code.size() < MinSubscriberLength) {
        number.error = TooFewDigitsMessage.toString();
        return;
    }
    if (digits.size() > MaxInternationalLength) {
        number.error = TooManyDigitsMessage.toString();
        return;
    }
    number.kind = NumberKind::International;
    number.countryCode = code;
    // International digits keep their country code, unlike national ones. fullDigits and
    // international() rely on this.
    number.digits = digits.toString();
}

// A local number the Russian way: 12-34, 1-23-45, 12-34-56, 123-45-67.
// Longer digit runs (numbers of other countries) stay as they are: their
// grouping differs from country to country.
QString groupLocal(QStringView digits)
{
    // Up to three digits, or more than MaxLocalLength, stay as they are. With five digits, "12345"
    // becomes "1" + "23" + "45", giving "1-23-45". With seven, it becomes "123-45-67".
    const qsizetype n = digits.size();
    if (n <= 3 || n > MaxLocalLength)
        return digits.toString();
    // Appended into one string: every answer formats a number a few times.
    QString text;
    text.reserve(n + 2);
    if (n == 4)
        return text.append(digits.first(2)).append(u'-').append(digits.sliced(2));
    return text.append(digits.first(n - 4))
        .append(u'-')
        .append(digits.sliced(n - 4, 2))
        .append(u'-')
        .append(digits.sliced(n - 2));
}

// "49 301234567": the country code, then the rest as it is.
QString international(const PhoneNumber &number)
{
    // This assumes digits begins with countryCode, which readInternational ensures.
    return number.countryCode + u' ' + number.digits.mid(number.countryCode.size());
}

// Separate numbers in one telephone field of friends.txt.
bool isNumberSeparator(QChar c)
{
    return c == u';' || c == u',';
}

} // namespace

// Takes field 2 as the code and field 1 as the country. Lines whose code is not all digits are
// skipped.
CountryCodeTable::CountryCodeTable(const RecordList &shCountry)
{
    for (const QString &line : shCountry.lines()) {
        const QStringView code = FieldView(line, 2);
        if (isAllDigits(code))
            add(code.toString(), FieldView(line, 1).toString());
    }
}

void CountryCodeTable::add(const QString &code, const QString &country)
{
    // A code shared by several countries keeps each name once. m_maxLength bounds the search in
    // longestPrefix.
    QStringList &names = m_countries[code];
    if (!names.contains(country))
        names.append(country);
    m_maxLength = std::max(m_maxLength, int(code.size()));
}

QStringList CountryCodeTable::codes() const
{
    QStringList codes;
    for (const auto &[code, countries] : m_countries)
        codes.append(code);
    return codes;
}

QString CountryCodeTable::longestPrefix(QStringView digits) const
{
    // Tries the longest possible prefix first. With both "35" and "358" in the table, "35812..."
    // gives "358". Empty digits, or no match, give an empty string.
    for (qsizetype length = std::min<qsizetype>(m_maxLength, digits.size()); length > 0; --length) {
        const QString code = digits.first(length).toString();
        if (m_countries.count(code) > 0)
            return code;
    }
    return {};
}

QString PhoneNumber::fullDigits() const
{
    // National numbers store digits without the country code, so it is put back in front. Local,
    // short and invalid numbers have no full form.
    switch (kind) {
    case NumberKind::Russian:
    case NumberKind::Kazakhstan:
        return RussiaCountryCode.toString() + digits;
    case NumberKind::International:
        return digits;
    case NumberKind::Local:
    case NumberKind::Short:
    case NumberKind::Invalid:
        break;
    }
    return {};
}

// Local and short numbers match only a number of the same kind with the same digits. The rest
// compare full digits, so "+7 912 ..." and "8 912 ..." are the same number.
bool PhoneNumber::sameNumber(const PhoneNumber &other) const
{
    if (!isValid() || !other.isValid())
        return false;
    const bool written = kind == NumberKind::Local || kind == NumberKind::Short;
    if (written || other.kind == NumberKind::Local || other.kind == NumberKind::Short)
        return kind == other.kind && digits == other.digits;
    return fullDigits() == other.fullDigits();
}

PhoneNumber ReadPhoneNumber(QStringView text, const CountryCodeTable &codes)
{
    PhoneNumber number;
    const PastedNumber pasted = StripPastedDecoration(text);
    Scanned s = scan(pasted.text);
    // An extension in both the tel: URI and the text is an error.
    if (s.error.isEmpty() && !pasted.extension.isEmpty()) {
        if (!s.extension.isEmpty())
            s.error = BadExtensionMessage.toString();
        for (QChar c : pasted.extension) {
            if (digitOf(c) >= 0)
                s.extension.append(QChar(u'0' + digitOf(c)));
            else if (!isSeparator(c))
                s.error = BadExtensionMessage.toString();
        }
    }
    if (!s.error.isEmpty()) {
        number.error = s.error;
        return number;
    }
    number.extension = s.extension;
    const QStringView d = s.digits;
    // The tests run in order: short, then '+', then local, then 810 and 00, then by length. For "8
    // 912 345 67 89", the eleven digits start with 8, so readNational gets "9123456789".
    if (d.isEmpty()) {
        number.error = NoDigitsMessage.toString();
    } else if (!s.plus && s.extension.isEmpty() && IsShortNumber(d)) {
        number.kind = NumberKind::Short;
        number.digits = d.toString();
    } else if (s.plus) {
        readInternational(d, s.bracketZero, codes, number);
    } else if (d.size() >= MinLocalLength && d.size() <= MaxLocalLength) {
        // Before the prefixes: a local number may well start with 00 or 810.
        number.kind = NumberKind::Local;
        number.digits = d.toString();
    } else if (d.startsWith(u"810")) {
        readInternational(d.mid(3), -1, codes, number);
    } else if (d.startsWith(u"00")) {
        readInternational(d.mid(2), -1, codes, number);
    } else if (d.size() == NationalLength + 1 && (d.front() == u'7' || d.front() == u'8')) {
        readNational(d.mid(1), number);
    } else if (d.size() == NationalLength) {
        const QChar first = d.front();
        if (first == u'3' || first == u'4' || first == u'8' || first == u'9') {
            number.kind = NumberKind::Russian;
            // withoutPrefix marks a national number written without 8 or +7.
            number.withoutPrefix = true;
            number.countryCode = RussiaCountryCode.toString();
            number.digits = d.toString();
        } else if (first == u'7') {
            // "7 912 345 67 8": a digit lost after the 7 or 8.
            number.error = TooFewDigitsMessage.toString();
        } else {
            number.error = NoSuchRussianCodeMessage.toString().arg(first);
        }
    } else if (d.size() < NationalLength) {
        number.error = TooFewDigitsMessage.toString();
    } else if (d.size() == NationalLength + 1) {
        // Eleven digits that do not start with 7 or 8 look like a foreign number missing its
        // prefix.
        number.error = NoInternationalPrefixMessage.toString();
    } else {
        number.error = TooManyDigitsMessage.toString();
    }
    // When isValid fails, the number carries no extension and no dropped-zero flag.
    if (!number.isValid()) {
        number.extension.clear();
        number.trunkZeroDropped = false;
    }
    return number;
}

QStringList SplitTelephones(QStringView field)
{
    QStringList pieces;
    qsizetype start = 0;
    // The loop runs to i == size so the last piece is flushed without a trailing separator. Empty
    // pieces are skipped.
    for (qsizetype i = 0; i <= field.size(); ++i) {
        if (i < field.size() && !isNumberSeparator(field[i]))
            continue;
        const QString piece = field.sliced(start, i - start).trimmed().toString();
        start = i + 1;
        if (piece.isEmpty())
            continue;
        const bool extension
            = piece.startsWith(u"доб", Qt::CaseInsensitive) || piece.startsWith(u"ext", Qt::CaseInsensitive);
        // A piece starting with "доб" or "ext" belongs to the number before it. "8 495 123-45-67,
        // доб. 12" stays one piece, "8 495 123-45-67 доб. 12".
        if (extension && !pieces.isEmpty())
            pieces.last() += u' ' + piece;
        else
            pieces.append(piece);
    }
    return pieces;
}

// Uses the same character classes as scan but keeps only a count of digits. A "(0)" after '+'
// counts as one digit.
bool LooksLikePhoneNumber(QStringView written)
{
    const QString stripped = StripPastedDecoration(written).text;
    const QStringView text = stripped;
    int digits = 0;
    bool plus = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (digitOf(c) >= 0) {
            if (++digits > MaxLooksLikeDigits)
                return false;
        } else if (c == u'+' && !plus && digits == 0) {
            plus = true;
        } else if (const qsizetype zero = bracketZeroAt(text.sliced(i)); zero > 0 && plus) {
            ++digits;
            i += zero - 1;
        } else if (isSeparator(c)) {
            continue;
        } else if (const qsizetype marker = extensionMarkerAt(text.mid(i)); marker > 0 && digits > 0) {
            // The extension's digits do not count.
            break;
        } else {
            return false;
        }
    }
    return digits >= MinLocalLength;
}

TownDialling DialFromTown(QStringView townCode, QStringView localDigits)
{
    TownDialling result;
    const QString code = trimBlanks(townCode);
    // The town code must be all ASCII digits and shorter than NationalLength.
    if (!isAllDigits(code) || code.size() >= NationalLength) {
        result.error = TownCodeNotDigitsMessage.toString();
        return result;
    }
    // The code begins the national number, so it begins as one does.
    if (!QStringView(u"3489").contains(code.front())) {
        result.error = NoSuchRussianCodeMessage.toString().arg(code.front());
        return result;
    }
    const qsizetype room = NationalLength - code.size();
    if (localDigits.size() > room) {
        result.error = TooLongForTownMessage.toString().arg(code);
        return result;
    }
    if (localDigits.isEmpty()) {
        result.error = NoDigitsMessage.toString();
        return result;
    }
    // The gap between code and local digits is filled with '2'. With room 7, "495" and "12345"
    // give "495" + "22" + "12345".
    result.national = code + QString(room - localDigits.size(), u'2') + localDigits.toString();
    return result;
}

QString FormatDigits(QStringView digits, int codeLength)
{
    // A code length outside the digits groups the whole string as local. Otherwise "9123456789"
    // with 3 gives "912 345-67-89".
    if (codeLength <= 0 || codeLength >= digits.size())
        return groupLocal(digits);
    QString text;
    text.reserve(digits.size() + 3);
    return text.append(digits.first(codeLength)).append(u' ').append(groupLocal(digits.mid(codeLength)));
}

namespace {

// The two ways of dialling differ only in the prefixes before a national and
// before an international number.
QString dialling(const PhoneNumber &number, int codeLength, QStringView national, QStringView abroad)
{
    // Text written by hand is used when present. For a Russian or Kazakh number written with
    // RussiaCountryCode, that code is replaced by the national prefix.
    switch (number.kind) {
    case NumberKind::Russian:
    case NumberKind::Kazakhstan:
        // Kazakhstan's own grouping starts with its code 7, dialled as 8 or +7.
        if (!number.written.isEmpty() && number.written.startsWith(RussiaCountryCode))
            return national.toString() + number.written.sliced(RussiaCountryCode.size()).trimmed();
        return national.toString() + FormatDigits(number.digits, codeLength);
    case NumberKind::International:
        // Without written text, international() is used, so a landline gets "8 10 49 301234567".
        return abroad.toString() + (number.written.isEmpty() ? international(number) : number.written);
    case NumberKind::Local:
        return groupLocal(number.digits);
    case NumberKind::Short:
        return number.digits;
    case NumberKind::Invalid:
        break;
    }
    return {};
}

} // namespace

QString LandlineDialling(const PhoneNumber &number, int codeLength)
{
    // Landline dialling puts 8 before national numbers and 8 10 before international ones.
    return dialling(number, codeLength, u"8 ", u"8 10 ");
}

QString MobileDialling(const PhoneNumber &number, int codeLength)
{
    // Mobile dialling puts +7 before national numbers and + before international ones.
    return dialling(number, codeLength, u"+7 ", u"+");
}
