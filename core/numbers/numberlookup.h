#pragma once

#include "core/numbers/phonenumber.h"
#include "core/numbers/registry.h"
#include "core/timezones/countryzones.h"
#include "core/timezones/localtime.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

struct DirectoryLists;
struct NumberFacts;

// One line of an answer, for the window to show (and style) by its kind.
struct AnswerLine
{
    enum class Kind {
        Operator, // a registry range: operator, place and range
        Town, // a town.txt entry whose code prefixes the number, or the code's place for many
        TownListed, // one of many towns of a code, folded behind the Town line
        Mobile, // a mobile.txt entry of the number's code (no registry)
        Country, // a country of the code
        Type, // what kind of number: free, paid, nationwide, short, mobile abroad...
        Place, // the place of a number abroad
        Acquaintance, // a friends.txt record with the same number; first after dialling
        LocalTime, // the time now at the number's place, with a night warning
        Warning, // a call that costs money per minute
        Missing, // what is not known, and why
        Note, // what the user should know (ported numbers, a dropped trunk 0, a missing town code)
        Dialling, // how to dial it; these come first
    };
    Kind kind;
    QString text;
};

// What an answer is written for: the sentences of every line (the window,
// the plain command line), or only what NumberLookup::facts() reads (--json):
// then the lines of places, operators, countries, acquaintances and the time
// there keep their kind but have no text, which nothing would read.
enum class AnswerWording { Sentences, FactsOnly };

// Everything the data says about one text, best first.
struct NumberAnswer
{
    PhoneNumber number;
    QString display; // the number written the usual way: "+7 912 345-67-89"
    QList<AnswerLine> lines;
    // The time now where the number is (empty when the place or its zones
    // are not known, or the lookup has no clock).
    PlaceTime placeTime;
    // The registry's ranges of a Russian number: looked up once for the
    // lines, the time zones and the facts.
    QList<RegistryRange> ranges;
    AnswerWording wording = AnswerWording::Sentences;

    // The text may be a number, but a file needed to tell could not be read;
    // the notes name it.
    bool unchecked = false;
    // The plan of the number's country has no such number (too short, too
    // long, a range nobody uses): whatever else is said, nothing is known.
    bool impossible = false;

    bool isNumber() const { return number.isValid(); }
    // Something is known about the number: more than notes, warnings, what
    // is missing and dialling.
    bool isKnown() const;
    // The Town lines folded behind the code's place.
    qsizetype foldedCount() const;
    // Plain Russian, one line per line of the answer, as the command line
    // prints it and the window copies it; the towns of a code with many
    // only when all is set.
    QString text(bool all = false) const;
};

// Answers "whose number is this, and how do I dial it" from the four
// directory lists (copied into small indexes here, so the lists may change
// afterwards) and, when there is one, the numbering registry.
class NumberLookup
{
public:
    NumberLookup();
    explicit NumberLookup(const DirectoryLists &lists,
                          std::shared_ptr<const NumberRegistry> registry = nullptr);

    // The registry may come later, from a RegistrySource.
    void setRegistry(std::shared_ptr<const NumberRegistry> registry) { m_registry = std::move(registry); }
    const NumberRegistry *registry() const { return m_registry.get(); }
    const CountryCodeTable &countryCodes() const { return m_countries; }

    // The user's own town code ("Мой код города"): it completes local numbers
    // of friends.txt, and a local number asked without townCode.
    void setOwnTownCode(const QString &code) { m_ownTownCode = code.trimmed(); }
    const QString &ownTownCode() const { return m_ownTownCode; }

    // The answer for what the user typed. townCode (field 4 of a selected
    // town entry) completes a local number to a full one.
    NumberAnswer answer(QStringView text, QStringView townCode = {},
                        AnswerWording wording = AnswerWording::Sentences) const;
    // Directory files that could not be read (TownFileName, ...): an answer
    // that needed one names it instead of answering as if it were empty.
    void setUnreadableFiles(const QStringList &fileNames) { m_unreadable = fileNames; }

    // Reads the text as a number without answering.
    PhoneNumber read(QStringView text) const { return ReadPhoneNumber(text, m_countries); }

    // The time at a number's place needs a clock: the program hands in the
    // system's, tests a fixed moment. Without one, answers show no time.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    static QDateTime systemClock() { return QDateTime::currentDateTimeUtc(); }
    // Where zone1970.tab of foreign countries is read from, on the first
    // foreign answer that needs it (by default the system's tzdata).
    void setTzdataFolder(const QString &folder);
    // The IANA zones of the answered number's place (numberplace.cpp).
    QStringList placeZones(const PhoneNumber &number) const;
    // What the answer (of this lookup, in either wording) says, as data:
    // for --json (numberfacts.cpp).
    NumberFacts facts(const NumberAnswer &answer) const;

private:
    // Reads the tables and answers in full to answer many numbers alike.
    friend class BatchJsonAnswers;

    struct Acquaintance
    {
        QString line; // the record line
        QList<PhoneNumber> numbers;
    };

    void addPlaces(const PhoneNumber &number, NumberAnswer &answer, int &codeLength) const;
    void addRussianPlaces(const PhoneNumber &number, NumberAnswer &answer, int &codeLength) const;
    void addTowns(const QString &code, const QStringList &lines, NumberAnswer &answer) const;
    void addForeign(PhoneNumber &number, NumberAnswer &answer) const;
    // Leaves out a trunk 0 written after the country code of a number abroad.
    static void dropTrunkZero(PhoneNumber &number);
    void addAcquaintances(const PhoneNumber &number, NumberAnswer &answer) const;
    // A note for an unreadable file when it is one of m_unreadable.
    void noteUnreadable(QStringView fileName, QStringView lost, NumberAnswer &answer) const;
    void noteUnreadableRegistry(QChar digit, NumberAnswer &answer) const;
    // A friend's number as compared: a local one completed with the own code.
    PhoneNumber completed(const PhoneNumber &known) const;
    // Puts the acquaintances first and the time there after the place lines.
    void finish(NumberAnswer &answer) const;
    // town.txt lines of the longest town code that starts a national number.
    QStringList townLines(const QString &national, int *codeLength = nullptr) const;
    const CountryZones &tzdata() const;
    // placeZones() with a Russian number's registry ranges already found.
    QStringList placeZones(const PhoneNumber &number, const QList<RegistryRange> &ranges) const;

    CountryCodeTable m_countries;
    // std::map rather than QHash: Qt 6.4's QHash inserts are noexcept, so a
    // full memory would end the program instead of failing the build.
    // Found by any text of the code: no string is made for a lookup.
    using LinesByCode = std::map<QString, QStringList, std::less<>>;
    static const QStringList &linesOf(const LinesByCode &byCode, QStringView code);

    LinesByCode m_towns; // code -> town.txt lines
    int m_longestTownCode = 0;
    LinesByCode m_mobile; // DEF code -> mobile.txt lines
    QList<Acquaintance> m_acquaintances;
    QString m_ownTownCode;
    std::shared_ptr<const NumberRegistry> m_registry;
    QStringList m_unreadable;
    Clock m_clock;
    QString m_tzdataFolder;
    // Read on first need, once though threads answer side by side, and
    // shared by copies of the lookup.
    struct SharedZones
    {
        std::once_flag read;
        CountryZones zones;
    };
    std::shared_ptr<SharedZones> m_tzdata = std::make_shared<SharedZones>();
};
