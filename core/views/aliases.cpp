/*
 * Parses the compiled-in alias text into records and answers which names share a loose key with a
 * query. AliasTable keeps the parse in a function-local static, so it runs at the first call and
 * every later call shares the same records. parseAliases drops blank and '$' lines, takes the
 * first '#' field as the tab and keeps each remaining field as a name beside its loose key.
 * NamesAlike keys the query once and gathers the names of the tab's matching records.
 */
#include "core/views/aliases.h"

#include "core/views/loosematch.h"

namespace {

// The file as shipped: "$" comments, records tab#name#other name#...
constexpr const char AliasText[] =
#include "aliases.inc"
    ;

std::vector<AliasRecord> parseAliases()
{
    std::vector<AliasRecord> table;
    const QString text = QString::fromUtf8(AliasText);
    for (QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'$'))
            continue;
        const QList<QStringView> fields = line.split(u'#');
        if (fields.size() < 2)
            continue;
        AliasRecord record;
        // A line whose first field is none of the three tab words is skipped, as is one with no
        // name after it.
        if (fields[0] == u"mobile")
            record.tab = AliasTab::Mobile;
        else if (fields[0] == u"country")
            record.tab = AliasTab::Country;
        else if (fields[0] == u"town")
            record.tab = AliasTab::Town;
        else
            continue;
        for (qsizetype i = 1; i < fields.size(); ++i) {
            record.names.append(fields[i].toString());
            record.keys.append(looseKey(fields[i]));
        }
        table.push_back(std::move(record));
    }
    return table;
}

} // namespace

const std::vector<AliasRecord> &AliasTable()
{
    static const std::vector<AliasRecord> table = parseAliases();
    return table;
}

QStringList NamesAlike(AliasTab tab, QStringView query)
{
    const QString key = looseKey(query);
    QStringList names;
    if (key.isEmpty())
        return names;
    // A key held by several records appends all their names in table order, so a name in two such
    // records appears twice.
    for (const AliasRecord &record : AliasTable()) {
        if (record.tab == tab && record.keys.contains(key))
            names += record.names;
    }
    return names;
}
