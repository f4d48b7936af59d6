#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The zones of each country as the system's tzdata lists them in
// zone1970.tab: "CC[,CC...]<TAB>coordinates<TAB>zone[<TAB>comment]".
class CountryZones
{
public:
    // The tzdata folder: $TZDIR when set, else /usr/share/zoneinfo.
    static QString systemFolder();

    CountryZones() = default;
    // Reads folder/zone1970.tab; a missing or unreadable file leaves the
    // table empty (answers then show no time for foreign numbers).
    static CountryZones read(const QString &folder);
    // The same from the file's text, for tests.
    static CountryZones parse(QStringView text);

    // The zones of a country (ISO 3166 code): those whose line names the
    // country first, else every zone whose line names it at all.
    QStringList zones(QStringView country) const;
    bool isEmpty() const { return m_first.isEmpty() && m_shared.isEmpty(); }

private:
    QHash<QString, QStringList> m_first; // country -> zones listing it first
    QHash<QString, QStringList> m_shared; // country -> zones listing it later
};
