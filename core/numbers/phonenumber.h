#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <map>

class RecordList;

// What is wrong with a text that is no telephone number, as the user reads it.
inline constexpr QStringView NoDigitsMessage = u"нет цифр";
inline constexpr QStringView TooFewDigitsMessage = u"слишком мало цифр";
inline constexpr QStringView TooManyDigitsMessage = u"слишком много цифр";
inline constexpr QStringView UnknownCountryCodeMessage = u"неизвестный код страны";
// %1: the character as DescribeCharacter() shows it.
inline constexpr QStringView BadCharacterMessage = u"лишний знак %1";
inline constexpr QStringView MisplacedPlusMessage = u"«+» может стоять только в начале номера";
inline constexpr QStringView BadExtensionMessage = u"после «доб.» должны идти цифры добавочного номера";
inline constexpr QStringView NoSuchRussianCodeMessage = u"номер в России не может начинаться с %1";
inline constexpr QStringView NoInternationalPrefixMessage
    = u"номер в России начинается с 8 или +7, международный — с +, 00 или 8 10";
inline constexpr QStringView TownCodeNotDigitsMessage = u"код города должен состоять из цифр";
inline constexpr QStringView TooLongForTownMessage = u"номер слишком длинный для кода %1";

// Russia's country code, and the first digits after it that belong to
// Kazakhstan, which shares the code.
inline constexpr QStringView RussiaCountryCode = u"7";
inline constexpr QStringView KazakhstanName = u"Казахстан";
// Digits of a full Russian number after 8 or +7.
inline constexpr int NationalLength = 10;
// E.164: at most 15 digits with the country code.
inline constexpr int MaxInternationalLength = 15;
// A number of another country has at least this many digits after its code.
inline constexpr int MinSubscriberLength = 4;
// Numbers of a town's own exchange, dialled without the town code.
inline constexpr int MinLocalLength = 5;
inline constexpr int MaxLocalLength = 7;

// The country codes of country.txt: longest-prefix lookup of a number's code
// and the countries that use each code.
class CountryCodeTable
{
public:
    CountryCodeTable() = default;
    // Field 1 is the country, field 2 its code; records whose code is not
    // all digits are left out.
    explicit CountryCodeTable(const RecordList &shCountry);

    void add(const QString &code, const QString &country);
    // The longest known code that prefixes digits, or an empty string.
    QString longestPrefix(QStringView digits) const;
    QStringList countries(const QString &code) const
    {
        const auto found = m_countries.find(code);
        return found == m_countries.end() ? QStringList() : found->second;
    }
    bool isEmpty() const { return m_countries.empty(); }
    // Every code, shortest first within equal starts.
    QStringList codes() const;

private:
    // Not a QHash: its inserts are noexcept in Qt 6.4, and a table made while
    // memory runs out must fail with bad_alloc, not end the program.
    std::map<QString, QStringList> m_countries;
    int m_maxLength = 0;
};

enum class NumberKind {
    Invalid, // not a telephone number; error says why
    Russian, // a full Russian number: digits are the ten after 8 or +7
    Kazakhstan, // +7 6.. or +7 7..: digits are the ten after +7
    International, // digits are everything after '+', countryCode its code
    Local, // 5 to 7 digits of a town's exchange: needs a town code
    Short, // a short service number of the table in shortnumbers.h ("112")
};

// A telephone number as read from what a person typed or pasted.
struct PhoneNumber
{
    NumberKind kind = NumberKind::Invalid;
    QString digits;
    QString countryCode;
    QString extension; // digits after "доб." or "ext", if any
    QString error; // for Invalid only
    // Ten digits written without 8 or +7 ("8 912 345 67 8" may be a number
    // with a digit lost after its 8).
    bool withoutPrefix = false;
    // A trunk prefix 0 after the country code ("+44 (0)20 ...") was left out.
    bool trunkZeroDropped = false;
    // The digits after '+' in the country's own grouping ("49 30 1234567"),
    // when the country's numbering plan is known; else empty.
    QString written;

    bool isValid() const { return kind != NumberKind::Invalid; }
    // Every digit from the country code on ("79123456789"); empty for a
    // local number and an invalid one.
    QString fullDigits() const;
    // The same number: equal full digits, or two local (or short) numbers
    // written alike. A local number never matches a full one: it may belong
    // to any town; complete it with a town code first.
    bool sameNumber(const PhoneNumber &other) const;
};

// Reads a telephone number as people paste it (see pastednumber.h for what
// is taken off around it): blanks, dashes, dots and brackets are ignored; a
// leading '+', 8, 7, 00, 810 choose the kind; "(0)" after a country code is
// left out; "доб.", "доп.", "вн.", "ext", "x" or "#" start an extension.
// Never guesses: what does not fit gets an error.
PhoneNumber ReadPhoneNumber(QStringView text, const CountryCodeTable &codes);

// "8-912-..., доб. 45; +7 342 ...": the numbers of one telephone field of
// friends.txt, an extension staying with the number before it.
QStringList SplitTelephones(QStringView field);

// Cheap test for a search box: the text holds only what a telephone number
// is written with and 5 to 20 digits.
bool LooksLikePhoneNumber(QStringView text);

// A local number dialled with a town code (as town.txt gives it): the two
// make ten digits, with as many '2' between them as are missing.
struct TownDialling
{
    QString national; // ten digits, or empty on error
    QString error;
};
TownDialling DialFromTown(QStringView townCode, QStringView localDigits);

// "912 345-67-89": the code, a blank, the rest in groups of two from the end.
QString FormatDigits(QStringView digits, int codeLength);
// How to dial a number from a Russian landline and from a mobile.
QString LandlineDialling(const PhoneNumber &number, int codeLength = 3);
QString MobileDialling(const PhoneNumber &number, int codeLength = 3);
