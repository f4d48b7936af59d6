/*
 * Maps Russian place texts, calling codes and North American area codes to zone names from a table
 * compiled into the program. The table is parsed once, on first use, into subjects with their
 * districts, calling codes and area codes. RussianPlaceZones reduces a place text to folded words
 * and matches name keys against them, first of subjects and then of their districts, keeping the
 * most specific matches. ForeignNumberZones tries an area code for country code 1, otherwise it
 * gathers the tzdata zones of the countries sharing the calling code.
 */
#include "core/timezones/placezones.h"

#include "core/timezones/countryzones.h"

#include <QHash>
#include <QList>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

constexpr const char ZoneTable[] =
#include "placezones.inc"
    ;

// Words that say what kind of subject a name is, not which: the registry
// writes them in many ways ("обл.", "АО", "Республика X" and "X Республика").
const QSet<QString> &kindWords()
{
    // Entries are lower case because words are folded before lookup; a token that is one of these
    // alone is skipped by nameKey.
    static const QSet<QString> words {u"республика"_s, u"область"_s, u"обл"_s,        u"край"_s,
                                      u"город"_s,      u"г"_s,       u"автономный"_s, u"автономная"_s,
                                      u"округ"_s,      u"ао"_s,      u"народная"_s,   u"и"_s};
    return words;
}

QString folded(QStringView word)
{
    QString result = word.toString().toLower();
    // Folding ё to е lets "Орёл" and "Орел" match.
    result.replace(u'ё', u'е');
    return result;
}

// The words of a place text, split at everything that is no letter (hyphens too).
QSet<QString> placeWords(QStringView text)
{
    QSet<QString> words;
    qsizetype start = -1;
    // The loop runs one past the end so that a word ending the text is still closed and inserted.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool letter = i < text.size() && text[i].isLetter();
        if (letter && start < 0)
            start = i;
        if (!letter && start >= 0) {
            words.insert(folded(text.sliced(start, i - start)));
            start = -1;
        }
    }
    return words;
}

// What identifies a name: the parts of its first word that is no kind word
// ("Ямало-Ненецкий автономный округ" -> ямало, ненецкий).
QStringList nameKey(QStringView name)
{
    for (QStringView token : name.tokenize(u' ', Qt::SkipEmptyParts)) {
        QStringList parts;
        for (const QString &word : placeWords(token))
            parts.append(word);
        // A token made of one kind word such as "обл." is skipped, but a hyphenated token keeps
        // all its parts.
        if (parts.isEmpty() || (parts.size() == 1 && kindWords().contains(parts.front())))
            continue;
        // Sorting gives one order, since QSet iteration has none, so equal names give equal keys.
        parts.sort();
        return parts;
    }
    return {};
}

bool containsAll(const QSet<QString> &words, const QStringList &key)
{
    // An empty key would be contained in any text, so it matches none.
    if (key.isEmpty())
        return false;
    for (const QString &part : key) {
        if (!words.contains(part))
            return false;
    }
    return true;
}

void addUnique(QStringList &zones, const QStringList &more)
{
    for (const QString &zone : more) {
        if (!zones.contains(zone))
            zones.append(zone);
    }
}

struct District
{
    QStringList key;
    QString zone;
    QStringList centreKey; // the town it is run from, as town.txt names it
};

struct Subject
{
    QString name;
    QStringList key;
    QString zone;
    QList<District> districts;
};

struct Table
{
    QList<Subject> subjects;
    QHash<QString, QStringList> callingCodes; // code -> ISO countries
    QHash<QString, QStringList> nanpAreas; // area code -> zones
};

const Table &table()
{
    // A function-local static is initialised once, thread-safely, on the first call.
    static const Table parsed = [] {
        Table result;
        QHash<QString, qsizetype> subjectIndex;
        const QString text = QString::fromUtf8(ZoneTable);
        for (QStringView line : QStringView(text).tokenize(u'\n')) {
            const QList<QStringView> fields = line.trimmed().split(u'#');
            // Fields are split on '#'; a line with fewer than three fields, or whose kind is not
            // one character, is ignored.
            if (fields.size() < 3 || fields[0].size() != 1)
                continue;
            const QChar kind = fields[0].front();
            if (kind == u'S') {
                subjectIndex.insert(fields[1].toString(), result.subjects.size());
                result.subjects.append({fields[1].toString(), nameKey(fields[1]), fields[2].toString(), {}});
            } else if (kind == u'D' && fields.size() >= 4) {
                // A district names its subject by the subject's exact text and must come after
                // that subject's line; otherwise it is dropped.
                const qsizetype index = subjectIndex.value(fields[1].toString(), -1);
                if (index >= 0)
                    result.subjects[index].districts.append(
                        {nameKey(fields[2]), fields[3].toString(),
                         fields.size() > 4 ? nameKey(fields[4]) : QStringList()});
            } else if (kind == u'C') {
                // A later line for the same code replaces the earlier one.
                result.callingCodes.insert(fields[1].toString(), fields[2].toString().split(u','));
            } else if (kind == u'N') {
                result.nanpAreas.insert(fields[1].toString(), fields[2].toString().split(u'&'));
            }
        }
        return result;
    }();
    return parsed;
}

// A key that is a strict part of another's names less: "Ненецкий" inside
// "Ямало-Ненецкий" is no second subject.
bool isPartOf(const QStringList &key, const QStringList &other)
{
    // Equal keys are not parts of one another, so two matched subjects with the same key both
    // stay.
    if (key.size() >= other.size())
        return false;
    for (const QString &part : key) {
        if (!other.contains(part))
            return false;
    }
    return true;
}

} // namespace

QStringList RussianPlaceZones(QStringView place)
{
    // A batch asks the same few hundred places again and again.
    constexpr qsizetype MaxRemembered = 4096;
    // The cache is per thread and keyed by the exact text, is cleared whole at 4096 places, and
    // holds empty answers too.
    thread_local QHash<QString, QStringList> remembered;
    const QString key = place.toString();
    if (const auto found = remembered.constFind(key); found != remembered.constEnd())
        return *found;
    if (remembered.size() >= MaxRemembered)
        remembered.clear();
    const QSet<QString> words = placeWords(place);
    QList<const Subject *> named;
    for (const Subject &subject : table().subjects) {
        if (containsAll(words, subject.key))
            named.append(&subject);
    }
    QStringList zones;
    for (const Subject *subject : named) {
        // A subject whose key is a strict subset of another matched subject's key is dropped,
        // since text naming the longer one also holds the shorter one's words.
        const bool inner = std::any_of(named.cbegin(), named.cend(), [subject](const Subject *other) {
            return isPartOf(subject->key, other->key);
        });
        if (inner)
            continue;
        // The district by its name or its centre's; "Батагай" inside
        // "Батагай-Алыта" names no second district.
        QList<std::pair<const District *, QStringList>> found;
        for (const District &district : subject->districts) {
            // A district matches by its own key or its centre's; a district without a centre has
            // an empty key, which never matches.
            for (const QStringList &key : {district.key, district.centreKey}) {
                if (containsAll(words, key))
                    found.append({&district, key});
            }
        }
        QStringList districtZones;
        for (const auto &[district, key] : found) {
            // Applies the subset rule again among the district matches.
            const bool inner = std::any_of(found.cbegin(), found.cend(), [&key = key](const auto &other) {
                return isPartOf(key, other.second);
            });
            if (!inner)
                addUnique(districtZones, {district->zone});
        }
        // When a district is named, only the named districts' zones count for this subject.
        if (!districtZones.isEmpty()) {
            addUnique(zones, districtZones);
            continue;
        }
        // Otherwise the subject's own zone comes first, then every zone its districts use, so the
        // answer covers the whole subject.
        addUnique(zones, {subject->zone});
        for (const District &district : subject->districts)
            addUnique(zones, {district.zone});
    }
    remembered.insert(key, zones);
    return zones;
}

QStringList CallingCodeCountries(QStringView countryCode)
{
    return table().callingCodes.value(countryCode.toString());
}

QStringList ForeignNumberZones(QStringView countryCode, QStringView digits, const CountryZones &tzdata)
{
    // For country code 1, the three digits after the first are the area code: "12125550100" gives
    // "212". An unknown area falls back to the countries.
    if (countryCode.startsWith(u'1') && digits.size() >= 4) {
        const QStringList zones = table().nanpAreas.value(digits.sliced(1, 3).toString());
        if (!zones.isEmpty())
            return zones;
    }
    QStringList zones;
    // Zones are gathered in the table's country order, each only once.
    for (const QString &country : CallingCodeCountries(countryCode))
        addUnique(zones, tzdata.zones(country));
    return zones;
}
