#pragma once

#include "core/numbers/foreignplansabi.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// What the numbering plan of another country says of one of its numbers,
// from libphonenumber's metadata and its offline geocoder. Loaded on the
// first call only: Russian numbers never come here (the registry and
// town.txt answer them, and libphonenumber's metadata lacks the codes of the
// new regions).
struct ForeignFacts
{
    enum class Length {
        Fits, // a length the plan has
        TooShort,
        TooLong,
        Wrong, // between lengths the plan has
    };

    bool planKnown = false; // libphonenumber has the plan of the country code
    bool valid = false; // the plan has such a number
    Length length = Length::Fits;
    QString region; // "DE", "KZ": the country the number belongs to
    QString countryName; // ICU's Russian name of that country ("Великобритания")
    QString written; // "49 30 1234567": after '+', in the country's grouping
    QString type; // "мобильный", "городской", ...; empty when not known
    bool tollFree = false;
    bool premium = false;
    // The place of a town number ("Berlin", "Астана"), in Russian where the
    // geocoder has Russian names, else in English; empty when not known.
    QString place;
};

// fullDigits: every digit after '+', the country code first.
ForeignFacts DescribeForeignNumber(QStringView fullDigits);

// How many digits of fullDigits the country code takes in libphonenumber's
// plan (1 for "18765230123"), or 0 when no plan has such a code.
int ForeignCountryCodeLength(QStringView fullDigits);

// True when the country of that calling code (as ForeignCountryCodeLength
// finds it) dials a trunk 0 before a number inside the country: from
// abroad that 0 is left out.
bool UsesTrunkZero(QStringView callingCode);

// The module libruvalo_foreignplans.so and its data file beside it, which
// the build writes from libphonenumber: linked into the program, the engine
// and RE2 would cost every start some CPU, and libphonenumber's own
// libraries some 12 ms. Without the module or its data every number is of a
// plan not known.
class ForeignPlans
{
public:
    // Loads the module from the first of folders that has a usable one.
    explicit ForeignPlans(const QStringList &folders);
    ForeignPlans(const ForeignPlans &) = delete;
    ForeignPlans &operator=(const ForeignPlans &) = delete;

    bool loaded() const { return m_describe != nullptr; }
    // Why the module is not loaded (each folder tried), empty when it is.
    const QString &error() const { return m_error; }

    ForeignFacts describe(QStringView fullDigits) const;
    int countryCodeLength(QStringView fullDigits) const;
    bool usesTrunkZero(QStringView callingCode) const;

    // "libruvalo_foreignplans.so"
    static QString moduleFile();
    // "foreignplans.data", the module's data beside it
    static QString dataFile();
    // The modules folder beside the executable, then the build's, then the
    // installed program's.
    static QStringList defaultFolders();
    // Loaded from the default folders on the first call, once a process.
    static const ForeignPlans &shared();

private:
    ForeignFacts lookUp(QStringView fullDigits) const;

    QString m_error;
    RuvaloDescribeForeignNumber m_describe = nullptr;
    RuvaloForeignCountryCodeLength m_countryCodeLength = nullptr;
    RuvaloUsesTrunkZero m_usesTrunkZero = nullptr;
};
