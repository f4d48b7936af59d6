#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

class CountryZones;

// The IANA zones of a number's place, from the table compiled in from
// shipped/data/timezones.txt (read on first use, never at start-up).

// A Russian place as the registry or town.txt writes it, any of its parts in
// one text ("Республика Саха /Якутия/", "м.р-н Оймяконский|Республика Саха
// (Якутия)", "Пермский край|Пермь"). The subjects it names give their zones;
// a subject with several zones gives the zone of the district the text names,
// else all its zones. Empty when the text names no subject.
QStringList RussianPlaceZones(QStringView place);

// A foreign number: countryCode as country.txt has it ("49", "1", "1876"),
// digits everything after '+'. A NANP number's area code gives its zones;
// otherwise the zones of the code's countries, from tzdata's table.
QStringList ForeignNumberZones(QStringView countryCode, QStringView digits, const CountryZones &tzdata);

// The countries (ISO 3166 codes) of a calling code, for tests and the JSON answer.
QStringList CallingCodeCountries(QStringView countryCode);
