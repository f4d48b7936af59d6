/*
 * Works out the wall-clock time now in a list of zones and phrases it in Russian. TimeAt converts
 * the moment to UTC and asks offsetAt for each zone's offset. offsetAt caches per thread and per
 * minute and otherwise looks the offset up through QTimeZone, then ICU. TimeAt collects ZoneTime
 * entries for the zones that have one. PlaceTime then decides whether the zones share one offset
 * and whether any is at night, and builds the text.
 */
#include "core/timezones/localtime.h"

#include <QHash>
#include <QTimeZone>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView NowThereText = u"Сейчас там %1";
constexpr QStringView RangeText = u"от %1 до %2";
constexpr QStringView ZoneClockText = u"%1 (%2, %3)";
constexpr QStringView NightText = u" — там ночь";

// Zero-pads hours and minutes: 9:05 at 18000 seconds in Asia/Yekaterinburg gives "09:05 (UTC+5,
// Asia/Yekaterinburg)".
QString clockText(const ZoneTime &time)
{
    const QTime clock = time.local.time();
    const QString hhmm
        = u"%1:%2"_s.arg(clock.hour(), 2, 10, QChar(u'0')).arg(clock.minute(), 2, 10, QChar(u'0'));
    return ZoneClockText.toString().arg(hhmm, UtcOffsetText(time.offsetSeconds), time.zone);
}

// The offset in seconds, or nothing for a zone neither source knows. The
// system's tzdata (through QTimeZone) comes first: Debian updates it with
// every change of law, while ICU's own copy is as old as the ICU release
// (ICU 72 still has Kazakhstan at UTC+6 in two zones after its move to +5).
std::optional<int> lookUpOffset(const QString &zone, const QDateTime &utc)
{
    const QTimeZone system(zone.toUtf8());
    if (system.isValid())
        return system.offsetFromUtc(utc);
    std::unique_ptr<icu::TimeZone> timeZone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.toStdString())));
    // ICU hands back its unknown zone rather than null for a name it lacks, so this comparison is
    // what rejects unknown names.
    if (!timeZone || *timeZone == icu::TimeZone::getUnknown())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t dst = 0;
    // false means the date is UTC, not local; raw and dst come in milliseconds, so 18000000 + 0
    // gives 18000 seconds.
    timeZone->getOffset(UDate(utc.toMSecsSinceEpoch()), false, raw, dst, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return (raw + dst) / 1000;
}

// Offsets change only at transitions, which fall on whole minutes: a zone's
// offset is looked up once a minute however many answers a batch gives.
std::optional<int> offsetAt(const QString &zone, const QDateTime &utc)
{
    struct Remembered
    {
        qint64 minute;
        std::optional<int> offset;
    };
    constexpr qsizetype MaxRemembered = 1024;
    // Each thread has its own cache, so no locking is needed; a failed lookup is remembered for
    // its minute too.
    thread_local QHash<QString, Remembered> remembered;
    const qint64 minute = utc.toSecsSinceEpoch() / 60;
    if (const auto found = remembered.constFind(zone);
        found != remembered.constEnd() && found->minute == minute)
        return found->offset;
    // The whole cache is dropped at the limit rather than one entry evicted, which keeps memory
    // bounded.
    if (remembered.size() >= MaxRemembered)
        remembered.clear();
    const std::optional<int> offset = lookUpOffset(zone, utc);
    remembered.insert(zone, {minute, offset});
    return offset;
}

} // namespace

bool ZoneTime::isNight() const
{
    const int hour = local.time().hour();
    // Night wraps midnight, hence two tests joined by or: 23:00 and 03:00 are night, 08:00 and
    // 21:59 are not.
    return hour >= NightStartHour || hour < NightEndHour;
}

bool PlaceTime::isSingle() const
{
    // An empty place is not single; otherwise every offset is compared with the first one's.
    return !times.isEmpty() && std::all_of(times.cbegin(), times.cend(), [this](const ZoneTime &time) {
        return time.offsetSeconds == times.front().offsetSeconds;
    });
}

bool PlaceTime::isNight() const
{
    return std::any_of(times.cbegin(), times.cend(), [](const ZoneTime &time) { return time.isNight(); });
}

QStringList PlaceTime::zones() const
{
    QStringList names;
    for (const ZoneTime &time : times)
        names.append(time.zone);
    return names;
}

QString PlaceTime::text() const
{
    if (times.isEmpty())
        return {};
    QString clock;
    if (isSingle()) {
        clock = clockText(times.front());
    } else {
        // minmax_element gives the first smallest and the last largest offset when offsets tie.
        const auto [earliest, latest]
            = std::minmax_element(times.cbegin(), times.cend(), [](const ZoneTime &a, const ZoneTime &b) {
                  return a.offsetSeconds < b.offsetSeconds;
              });
        clock = RangeText.toString().arg(clockText(*earliest), clockText(*latest));
    }
    QString text = NowThereText.toString().arg(clock);
    // The note is added when any zone is at night, even if the others are not.
    if (isNight())
        text += NightText;
    return text;
}

PlaceTime TimeAt(const QStringList &zones, const QDateTime &now)
{
    PlaceTime place;
    const QDateTime utc = now.toUTC();
    for (const QString &zone : zones) {
        const std::optional<int> offset = offsetAt(zone, utc);
        if (!offset)
            continue;
        ZoneTime time;
        time.zone = zone;
        time.offsetSeconds = *offset;
        // local carries a fixed offset, not the zone, so its clock is utc shifted by that many
        // seconds.
        time.local = utc.toOffsetFromUtc(time.offsetSeconds);
        place.times.append(time);
    }
    return place;
}

QString UtcOffsetText(int offsetSeconds)
{
    const QChar sign = offsetSeconds < 0 ? u'-' : u'+';
    // The sign is taken apart first: -12600 gives 210 minutes, 3 hours and 30 left over, so
    // "UTC-3:30".
    const int minutes = std::abs(offsetSeconds) / 60;
    QString text = u"UTC"_s + sign + QString::number(minutes / 60);
    if (minutes % 60)
        text += u':' + QString::number(minutes % 60).rightJustified(2, u'0');
    return text;
}
