#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What an answer says about one number, as data rather than sentences: the
// scriptable answer (--json) writes it. Empty strings and lists stand for
// "not known".
struct NumberFacts
{
    struct Town
    {
        QString name;
        QString region;
        QString code;
    };
    struct Acquaintance
    {
        QString name;
        QString group;
    };

    QString input; // the text as given
    QString e164; // "+79123456789"; empty for a local number or no number
    // mobile, geographic, freephone, premium, short, foreign, unknown, invalid
    QString kind;
    QString countryName; // "Россия"; several countries of one code joined by ", "
    QString countryCode; // "7"
    QString region;
    QString operatorName;
    QString rangeFrom; // E.164 digits of the registry range, without '+'
    QString rangeTo;
    QList<Town> towns;
    QList<Acquaintance> friends;
    QStringList timeZones;
    QDateTime localTime; // valid only when every zone has the same offset
    QString landline; // how to dial it from a Russian landline
    QString mobile; // and from a mobile
    QStringList notes;
    QString error; // why the text is no number; empty for a number
};

// The kinds of number, as the scriptable answer names them.
inline constexpr QStringView MobileKind = u"mobile";
inline constexpr QStringView GeographicKind = u"geographic";
inline constexpr QStringView FreephoneKind = u"freephone";
inline constexpr QStringView PremiumKind = u"premium";
inline constexpr QStringView ShortKind = u"short";
inline constexpr QStringView ForeignKind = u"foreign";
inline constexpr QStringView UnknownKind = u"unknown";
inline constexpr QStringView InvalidKind = u"invalid";
