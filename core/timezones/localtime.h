#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The local time in one zone at one moment, from the system's tzdata, or
// ICU's copy of it for a zone the system lacks.
struct ZoneTime
{
    QString zone; // "Asia/Yekaterinburg"
    int offsetSeconds = 0; // from UTC, daylight saving included
    QDateTime local; // wall-clock time there, with that offset

    // Between 22:00 and 08:00: too late or too early to call.
    bool isNight() const;
};

// Night runs from this hour to the morning hour, local time.
inline constexpr int NightStartHour = 22;
inline constexpr int NightEndHour = 8;

// The time now at a place of one or more zones.
struct PlaceTime
{
    QList<ZoneTime> times; // one per zone ICU knows, in the order given

    bool isEmpty() const { return times.isEmpty(); }
    // Every zone is at the same offset, so the place has one time.
    bool isSingle() const;
    bool isNight() const;
    QStringList zones() const;
    // "Сейчас там 23:40 (UTC+5, Asia/Yekaterinburg) — там ночь", or from the
    // earliest to the latest time when the zones differ; empty without zones.
    QString text() const;
};

// The zones' times at the moment now, whatever its time zone (it is converted to UTC).
// Zones neither the system nor ICU knows are left out.
PlaceTime TimeAt(const QStringList &zones, const QDateTime &now);

// "UTC+5", "UTC-3:30", "UTC+0".
QString UtcOffsetText(int offsetSeconds);
