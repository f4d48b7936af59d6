// The zones of a number's place and the time there: the compiled-in table,
// tzdata's country list and ICU's offsets at fixed moments.
#include "core/timezones/countryzones.h"
#include "core/timezones/localtime.h"
#include "core/timezones/placezones.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A few lines in zone1970.tab's shape: a zone shared by several countries,
// one country with two zones, comments and broken lines.
constexpr QStringView ZoneTabFixture = u"# tzdb timezone descriptions\n"
                                       u"CH,DE,LI\t+4723+00832\tEurope/Zurich\tBüsingen\n"
                                       u"DE,DK,NO,SE,SJ\t+5230+01322\tEurope/Berlin\tmost of Germany\n"
                                       u"FR,MC\t+4852+00220\tEurope/Paris\n"
                                       u"US\t+404251-0740023\tAmerica/New_York\tEastern (most areas)\n"
                                       u"US\t+340308-1181434\tAmerica/Los_Angeles\tPacific\n"
                                       u"broken line without tabs\n"
                                       u"XX\t+0000+00000\n";

// Parses an ISO 8601 text and converts it to UTC.
QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

} // namespace

class TestTimeZones : public QObject
{
    Q_OBJECT
private slots:
    void russianPlace_data();
    void russianPlace();
    void foreignNumber_data();
    void foreignNumber();
    void countryZonesPreferTheirOwnLines();
    void systemTzdataNamesCountries();
    void placeTime_data();
    void placeTime();
    void nightBoundaries_data();
    void nightBoundaries();
    void unknownZonesAreLeftOut();
    void offsetText_data();
    void offsetText();
};

void TestTimeZones::russianPlace_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QStringList>("zones");
    // Expected zones for the whole republic, in this order, when no district or centre is named.
    const QStringList yakutia {u"Asia/Yakutsk"_s, u"Asia/Khandyga"_s, u"Asia/Ust-Nera"_s,
                               u"Asia/Srednekolymsk"_s};
    QTest::newRow("town.txt region") << u"Пермский край"_s << QStringList {u"Asia/Yekaterinburg"_s};
    QTest::newRow("registry short form")
        << u"Калининградская обл."_s << QStringList {u"Europe/Kaliningrad"_s};
    QTest::newRow("registry Yakutia, no district") << u"Республика Саха /Якутия/"_s << yakutia;
    QTest::newRow("territory names the district")
        << u"м.р-н Оймяконский|Республика Саха (Якутия)"_s << QStringList {u"Asia/Ust-Nera"_s};
    QTest::newRow("territory names the capital")
        << u"г.о. город Якутск|Республика Саха (Якутия)"_s << QStringList {u"Asia/Yakutsk"_s};
    // A district named after the subject.
    QTest::newRow("hyphenated district")
        << u"Республика Саха (Якутия)|Среднеколымский улус"_s << QStringList {u"Asia/Srednekolymsk"_s};
    QTest::newRow("town.txt names the district's centre")
        << u"Республика Саха (Якутия)|Усть-Нера|Усть-Нера"_s << QStringList {u"Asia/Ust-Nera"_s};
    // The name of one district centre contains another centre's name; the centre named in full
    // must be the one matched.
    QTest::newRow("a centre inside another's name")
        << u"Республика Саха (Якутия)|Батагай-Алыта|Батагай-Алыта"_s << QStringList {u"Asia/Yakutsk"_s};
    QTest::newRow("the other centre")
        << u"Республика Саха (Якутия)|Батагай"_s << QStringList {u"Asia/Ust-Nera"_s};
    // A district name without its subject matches nothing.
    QTest::newRow("district word without its subject") << u"Оймяконский"_s << QStringList {};
    QTest::newRow("Yamal is not Nenets") << u"Ямало-Ненецкий АО"_s << QStringList {u"Asia/Yekaterinburg"_s};
    // Two subjects named together that share one zone give that zone only once.
    QTest::newRow("two subjects, one zone")
        << u"Архангельская область и Ненецкий автономный округ"_s << QStringList {u"Europe/Moscow"_s};
    QTest::newRow("spaced hyphens") << u"Ханты - Мансийский - Югра АО"_s
                                    << QStringList {u"Asia/Yekaterinburg"_s};
    QTest::newRow("republic named after") << u"Республика Удмуртская"_s << QStringList {u"Europe/Samara"_s};
    QTest::newRow("Altai krai is not the republic's word")
        << u"Алтайский край"_s << QStringList {u"Asia/Barnaul"_s};
    // The country as a whole has no single zone, so nothing is returned.
    QTest::newRow("whole country") << u"Российская Федерация"_s << QStringList {};
    QTest::newRow("empty") << QString() << QStringList {};
}

void TestTimeZones::russianPlace()
{
    QFETCH(QString, place);
    QFETCH(QStringList, zones);
    QCOMPARE(RussianPlaceZones(place), zones);
}

void TestTimeZones::foreignNumber_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QStringList>("zones");
    QTest::newRow("New York area code") << u"1"_s << u"12125550123"_s << QStringList {u"America/New_York"_s};
    // One area code can map to two zones, listed in the order shown.
    QTest::newRow("area code of two zones")
        << u"1"_s << u"14805550123"_s << QStringList {u"America/Denver"_s, u"America/Phoenix"_s};
    QTest::newRow("NANP country by its own code")
        << u"1876"_s << u"18765550123"_s << QStringList {u"America/Jamaica"_s};
    // An area code not in the table falls back to the country's zones from the tzdata fixture, in
    // the fixture's line order.
    QTest::newRow("unlisted area code: the countries' zones")
        << u"1"_s << u"15555550123"_s << QStringList {u"America/New_York"_s, u"America/Los_Angeles"_s};
    // The code's country appears on two fixture lines but is listed first only on the
    // Europe/Berlin line, and only that line's zone is returned.
    QTest::newRow("country of several zones")
        << u"49"_s << u"49301234567"_s << QStringList {u"Europe/Berlin"_s};
    // The code's country appears in the fixture only after another country on a line, and gets
    // that line's zone.
    QTest::newRow("country without a line of its own")
        << u"377"_s << u"37793123456"_s << QStringList {u"Europe/Paris"_s};
    QTest::newRow("code unknown") << u"999"_s << u"9991234567"_s << QStringList {};
}

void TestTimeZones::foreignNumber()
{
    QFETCH(QString, code);
    QFETCH(QString, digits);
    QFETCH(QStringList, zones);
    // Lines without tabs or without a zone field must be skipped.
    const CountryZones tzdata = CountryZones::parse(ZoneTabFixture);
    QCOMPARE(ForeignNumberZones(code, digits, tzdata), zones);
}

void TestTimeZones::countryZonesPreferTheirOwnLines()
{
    const CountryZones tzdata = CountryZones::parse(ZoneTabFixture);
    // The lower-case code still finds the country's zone.
    QCOMPARE(tzdata.zones(u"de"), QStringList {u"Europe/Berlin"_s});
    // LI appears only after CH on one line, so it gets that line's zone.
    QCOMPARE(tzdata.zones(u"LI"), QStringList {u"Europe/Zurich"_s});
    QCOMPARE(tzdata.zones(u"XX"), QStringList {});
    // A missing folder gives an empty result.
    QVERIFY(CountryZones::read(u"/nonexistent-tzdata"_s).isEmpty());
}

void TestTimeZones::systemTzdataNamesCountries()
{
    const CountryZones tzdata = CountryZones::read(CountryZones::systemFolder());
    // Skipped, not failed, when the system has no zone1970.tab.
    if (tzdata.isEmpty())
        QSKIP("no zone1970.tab on this machine (package tzdata)");
    QVERIFY(tzdata.zones(u"RU").contains(u"Asia/Yekaterinburg"_s));
    QVERIFY2(tzdata.zones(u"US").size() > 1, qPrintable(tzdata.zones(u"US").join(u' ')));
}

void TestTimeZones::placeTime_data()
{
    QTest::addColumn<QStringList>("zones");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("single");
    QTest::newRow("Perm at night") << QStringList {u"Asia/Yekaterinburg"_s} << utc("2026-12-17T18:40:00Z")
                                   << u"Сейчас там 23:40 (UTC+5, Asia/Yekaterinburg) — там ночь"_s << true;
    QTest::newRow("Kaliningrad by day")
        << QStringList {u"Europe/Kaliningrad"_s} << utc("2026-12-17T10:05:00Z")
        << u"Сейчас там 12:05 (UTC+2, Europe/Kaliningrad)"_s << true;
    QTest::newRow("New York, summer time")
        << QStringList {u"America/New_York"_s} << utc("2026-07-01T12:00:00Z")
        << u"Сейчас там 08:00 (UTC-4, America/New_York)"_s << true;
    QTest::newRow("New York, winter night")
        << QStringList {u"America/New_York"_s} << utc("2026-12-17T04:00:00Z")
        << u"Сейчас там 23:00 (UTC-5, America/New_York) — там ночь"_s << true;
    // Zones with different offsets give a range from the first to the last zone. Night is noted
    // here although only the later end, 22:30, falls at or after 22:00.
    QTest::newRow("Yakutia, all zones")
        << QStringList {u"Asia/Yakutsk"_s, u"Asia/Khandyga"_s, u"Asia/Ust-Nera"_s, u"Asia/Srednekolymsk"_s}
        << utc("2026-12-17T11:30:00Z")
        << u"Сейчас там от 20:30 (UTC+9, Asia/Yakutsk) до 22:30 (UTC+11, Asia/Srednekolymsk) — там ночь"_s
        << false;
    // Both zones are at UTC+11, so the time is one value, and the text names the first zone given.
    QTest::newRow("same offset, first zone named")
        << QStringList {u"Asia/Sakhalin"_s, u"Asia/Srednekolymsk"_s} << utc("2026-12-17T01:00:00Z")
        << u"Сейчас там 12:00 (UTC+11, Asia/Sakhalin)"_s << true;
    // 03:00 UTC plus 5:30 gives 08:30.
    QTest::newRow("half-hour offset") << QStringList {u"Asia/Kolkata"_s} << utc("2026-12-17T03:00:00Z")
                                      << u"Сейчас там 08:30 (UTC+5:30, Asia/Kolkata)"_s << true;
    // No zones give empty text and no single time.
    QTest::newRow("no zones") << QStringList {} << utc("2026-12-17T03:00:00Z") << QString() << false;
}

void TestTimeZones::placeTime()
{
    QFETCH(QStringList, zones);
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QFETCH(bool, single);
    const PlaceTime place = TimeAt(zones, now);
    QCOMPARE(place.text(), text);
    QCOMPARE(place.isSingle(), single);
    // zones() returns the zones given, as long as all of them are known.
    QCOMPARE(place.zones(), zones);
}

void TestTimeZones::nightBoundaries_data()
{
    // Rows at the edges of the night, which runs from 22:00 to 07:59 local time. For example,
    // 04:59 UTC plus 3 hours gives 07:59, still night.
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("night");
    // Moscow is UTC+3 all year.
    QTest::newRow("07:59") << utc("2026-12-17T04:59:00Z") << true;
    QTest::newRow("08:00") << utc("2026-12-17T05:00:00Z") << false;
    QTest::newRow("21:59") << utc("2026-12-17T18:59:00Z") << false;
    QTest::newRow("22:00") << utc("2026-12-17T19:00:00Z") << true;
    QTest::newRow("midnight") << utc("2026-12-17T21:00:00Z") << true;
}

void TestTimeZones::nightBoundaries()
{
    QFETCH(QDateTime, now);
    QFETCH(bool, night);
    QCOMPARE(TimeAt({u"Europe/Moscow"_s}, now).isNight(), night);
}

void TestTimeZones::unknownZonesAreLeftOut()
{
    // An unknown zone name is dropped from zones() and from the text; the known one still gives
    // its time.
    const PlaceTime place = TimeAt({u"Mars/Olympus"_s, u"Europe/Moscow"_s}, utc("2026-12-17T09:00:00Z"));
    QCOMPARE(place.zones(), QStringList {u"Europe/Moscow"_s});
    QCOMPARE(place.text(), u"Сейчас там 12:00 (UTC+3, Europe/Moscow)"_s);
}

void TestTimeZones::offsetText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << u"UTC+0"_s;
    QTest::newRow("whole hours") << 5 * 3600 << u"UTC+5"_s;
    // Minus 3 h 30 min is written with a minus sign and minutes, "UTC-3:30".
    QTest::newRow("negative half hour") << -(3 * 3600 + 1800) << u"UTC-3:30"_s;
    // Minutes that are not a half hour are written the same way, "UTC+5:45".
    QTest::newRow("quarter hour") << 5 * 3600 + 45 * 60 << u"UTC+5:45"_s;
}

void TestTimeZones::offsetText()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(UtcOffsetText(seconds), text);
}

QTEST_GUILESS_MAIN(TestTimeZones)
#include "tst_timezones.moc"
