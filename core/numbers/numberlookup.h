#pragma once

#include "core/numbers/phonenumber.h"
#include "core/numbers/registry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

struct DirectoryLists;

// One line of an answer, for the window to show (and style) by its kind.
struct AnswerLine
{
    enum class Kind {
        Operator, // a registry range: operator, place and range
        Town, // a town.txt entry whose code prefixes the number
        Mobile, // a mobile.txt entry of the number's code (no registry)
        Country, // a country of the code
        Acquaintance, // a friends.txt record with the same number
        Note, // what the user should know (ported numbers, free calls, a missing town code)
        Dialling, // how to dial it
    };
    Kind kind;
    QString text;
};

// Everything the data says about one text, best first.
struct NumberAnswer
{
    PhoneNumber number;
    QString display; // the number written the usual way: "+7 912 345-67-89"
    QList<AnswerLine> lines;

    bool isNumber() const { return number.isValid(); }
    // Something is known about the number: more than notes and dialling.
    bool isKnown() const;
    // Plain Russian, one line per line of the answer, as the command line
    // prints it and the window copies it.
    QString text() const;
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

    // The answer for what the user typed. townCode (field 4 of a selected
    // town entry) completes a local number to a full one.
    NumberAnswer answer(QStringView text, QStringView townCode = {}) const;
    // Reads the text as a number without answering.
    PhoneNumber read(QStringView text) const { return ReadPhoneNumber(text, m_countries); }

private:
    struct Acquaintance
    {
        QString line; // the record line
        QList<PhoneNumber> numbers;
    };

    void addPlaces(const PhoneNumber &number, NumberAnswer &answer, int &codeLength) const;
    void addAcquaintances(const PhoneNumber &number, NumberAnswer &answer) const;

    CountryCodeTable m_countries;
    QHash<QString, QStringList> m_towns; // code -> town.txt lines
    int m_longestTownCode = 0;
    QHash<QString, QStringList> m_mobile; // DEF code -> mobile.txt lines
    QList<Acquaintance> m_acquaintances;
    std::shared_ptr<const NumberRegistry> m_registry;
};
