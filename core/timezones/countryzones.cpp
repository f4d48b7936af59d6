/*
 * Builds a country-to-zones table from tzdata's zone1970.tab. read only opens the file, checks its
 * size and hands the text to parse. parse files each zone under the country its line names first
 * and under the countries it shares. zones then prefers the first kind.
 */
#include "core/timezones/countryzones.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView ZoneTabName = u"zone1970.tab";
constexpr QStringView DefaultFolder = u"/usr/share/zoneinfo";
// zone1970.tab is about 20 KB; anything far larger is not that file.
constexpr qint64 MaxZoneTabSize = 1024 * 1024;

} // namespace

QString CountryZones::systemFolder()
{
    const QString folder = qEnvironmentVariable("TZDIR");
    return folder.isEmpty() ? DefaultFolder.toString() : folder;
}

CountryZones CountryZones::read(const QString &folder)
{
    QFile file(folder + u'/' + ZoneTabName.toString());
    // An oversized file counts as absent, and the read is capped at the same size.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxZoneTabSize)
        return {};
    return parse(QString::fromUtf8(file.read(MaxZoneTabSize)));
}

CountryZones CountryZones::parse(QStringView text)
{
    CountryZones table;
    for (QStringView line : text.tokenize(u'\n')) {
        // Blank and comment lines are skipped; a line needs at least the country, coordinates and
        // zone fields.
        if (line.isEmpty() || line.front() == u'#')
            continue;
        const QList<QStringView> fields = line.split(u'\t');
        if (fields.size() < 3)
            continue;
        const QString zone = fields[2].trimmed().toString();
        if (zone.isEmpty())
            continue;
        bool first = true;
        for (QStringView country : fields[0].split(u',')) {
            const QString code = country.trimmed().toString().toUpper();
            if (code.size() != 2)
                continue;
            // Only the first two-letter code on a line goes to m_first: for "AA,BB" the zone lands
            // in m_first under AA and in m_shared under BB.
            QStringList &zones = first ? table.m_first[code] : table.m_shared[code];
            if (!zones.contains(zone))
                zones.append(zone);
            first = false;
        }
    }
    return table;
}

QStringList CountryZones::zones(QStringView country) const
{
    const QString code = country.toString().toUpper();
    const QStringList own = m_first.value(code);
    // A country listed first on any line never falls back to its shared zones.
    return own.isEmpty() ? m_shared.value(code) : own;
}
