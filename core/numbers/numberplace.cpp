// Where a number is on the clock: the zones of its place and the time there,
// added to the answer after the place lines.
#include "core/directories/recordline.h"
#include "core/numbers/numberlookup.h"
#include "core/timezones/countryzones.h"
#include "core/timezones/placezones.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView KazakhstanCountry = u"KZ";

// Lines that say where the number is and what it is; the time there follows them.
bool isPlaceLine(AnswerLine::Kind kind)
{
    switch (kind) {
    case AnswerLine::Kind::Operator:
    case AnswerLine::Kind::Town:
    case AnswerLine::Kind::TownListed:
    case AnswerLine::Kind::Place:
    case AnswerLine::Kind::Type:
    case AnswerLine::Kind::Mobile:
    case AnswerLine::Kind::Country:
        return true;
    default:
        return false;
    }
}

void addUnique(QStringList &zones, const QStringList &more)
{
    for (const QString &zone : more) {
        if (!zones.contains(zone))
            zones.append(zone);
    }
}

// region|area|town of a town.txt line, as one place text.
QString townPlace(const QString &line)
{
    QStringView fields[3];
    FieldViews(line, fields, 3);
    return u"%1|%2|%3"_s.arg(fields[0], fields[1], fields[2]);
}

} // namespace

void NumberLookup::setTzdataFolder(const QString &folder)
{
    m_tzdataFolder = folder;
    m_tzdata = std::make_shared<SharedZones>();
}

const CountryZones &NumberLookup::tzdata() const
{
    std::call_once(m_tzdata->read, [this] {
        m_tzdata->zones
            = CountryZones::read(m_tzdataFolder.isEmpty() ? CountryZones::systemFolder() : m_tzdataFolder);
    });
    return m_tzdata->zones;
}

QStringList NumberLookup::townLines(const QString &national, int *codeLength) const
{
    for (int length = std::min<int>(m_longestTownCode, NationalLength - 1); length > 0; --length) {
        const auto found
            = m_towns.find(QStringView(national).first(std::min<qsizetype>(length, national.size())));
        if (found == m_towns.end())
            continue;
        if (codeLength)
            *codeLength = length;
        return found->second;
    }
    return {};
}

QStringList NumberLookup::placeZones(const PhoneNumber &number) const
{
    const bool russian = number.kind == NumberKind::Russian && m_registry;
    return placeZones(number, russian ? m_registry->find(number.digits) : QList<RegistryRange>());
}

QStringList NumberLookup::placeZones(const PhoneNumber &number, const QList<RegistryRange> &ranges) const
{
    QStringList zones;
    switch (number.kind) {
    case NumberKind::Russian: {
        // The registry's territory names the district where a subject has
        // several zones; town.txt and mobile.txt name the subject only.
        for (const RegistryRange &range : ranges)
            addUnique(zones, RussianPlaceZones(range.region + u'|' + range.territory));
        if (zones.isEmpty()) {
            for (const QString &line : townLines(number.digits))
                addUnique(zones, RussianPlaceZones(townPlace(line)));
        }
        if (zones.isEmpty() && number.digits.startsWith(u'9')) {
            for (const QString &line : linesOf(m_mobile, QStringView(number.digits).first(3)))
                addUnique(zones, RussianPlaceZones(FieldView(line, 1)));
        }
        break;
    }
    case NumberKind::Kazakhstan:
        zones = tzdata().zones(KazakhstanCountry);
        break;
    case NumberKind::International:
        zones = ForeignNumberZones(number.countryCode, number.digits, tzdata());
        break;
    case NumberKind::Short:
    case NumberKind::Local:
    case NumberKind::Invalid:
        break;
    }
    return zones;
}

void NumberLookup::finish(NumberAnswer &answer) const
{
    // Whom the number belongs to matters more than where it is.
    std::stable_partition(answer.lines.begin(), answer.lines.end(),
                          [](const AnswerLine &line) { return line.kind == AnswerLine::Kind::Acquaintance; });
    // A number its country's plan cannot have has no place to tell the time of.
    if (!m_clock || answer.impossible)
        return;
    answer.placeTime = TimeAt(placeZones(answer.number, answer.ranges), m_clock());
    if (answer.placeTime.isEmpty())
        return;
    const QString timeText = answer.wording == AnswerWording::Sentences ? answer.placeTime.text() : QString();
    auto after = answer.lines.end();
    for (auto line = answer.lines.begin(); line != answer.lines.end(); ++line) {
        if (isPlaceLine(line->kind))
            after = line + 1;
    }
    if (after == answer.lines.end()) {
        after = std::find_if(answer.lines.begin(), answer.lines.end(), [](const AnswerLine &line) {
            return line.kind == AnswerLine::Kind::Dialling || line.kind == AnswerLine::Kind::Note;
        });
    }
    answer.lines.insert(after, {AnswerLine::Kind::LocalTime, timeText});
}
