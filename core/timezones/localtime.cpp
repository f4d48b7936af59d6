#include "core/timezones/localtime.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView NowThereText = u"Сейчас там %1";
constexpr QStringView RangeText = u"от %1 до %2";
constexpr QStringView ZoneClockText = u"%1 (%2, %3)";
constexpr QStringView NightText = u" — там ночь";

QString clockText(const ZoneTime &time)
{
    return ZoneClockText.toString().arg(time.local.toString(u"HH:mm"_s), UtcOffsetText(time.offsetSeconds),
                                        time.zone);
}

} // namespace

bool ZoneTime::isNight() const
{
    const int hour = local.time().hour();
    return hour >= NightStartHour || hour < NightEndHour;
}

bool PlaceTime::isSingle() const
{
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
        const auto [earliest, latest]
            = std::minmax_element(times.cbegin(), times.cend(), [](const ZoneTime &a, const ZoneTime &b) {
                  return a.offsetSeconds < b.offsetSeconds;
              });
        clock = RangeText.toString().arg(clockText(*earliest), clockText(*latest));
    }
    QString text = NowThereText.toString().arg(clock);
    if (isNight())
        text += NightText;
    return text;
}

PlaceTime TimeAt(const QStringList &zones, const QDateTime &now)
{
    PlaceTime place;
    const QDateTime utc = now.toUTC();
    const UDate moment = UDate(utc.toMSecsSinceEpoch());
    for (const QString &zone : zones) {
        const QByteArray id = zone.toUtf8();
        std::unique_ptr<icu::TimeZone> timeZone(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
        if (!timeZone || *timeZone == icu::TimeZone::getUnknown())
            continue;
        UErrorCode status = U_ZERO_ERROR;
        int32_t raw = 0;
        int32_t dst = 0;
        timeZone->getOffset(moment, false, raw, dst, status);
        if (U_FAILURE(status))
            continue;
        ZoneTime time;
        time.zone = zone;
        time.offsetSeconds = (raw + dst) / 1000;
        time.local = utc.toOffsetFromUtc(time.offsetSeconds);
        place.times.append(time);
    }
    return place;
}

QString UtcOffsetText(int offsetSeconds)
{
    const QChar sign = offsetSeconds < 0 ? u'-' : u'+';
    const int minutes = std::abs(offsetSeconds) / 60;
    QString text = u"UTC"_s + sign + QString::number(minutes / 60);
    if (minutes % 60)
        text += u':' + QString::number(minutes % 60).rightJustified(2, u'0');
    return text;
}
