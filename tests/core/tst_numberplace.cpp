// The time at a number's place in the answer: which zone each kind of place
// finds, where the line goes, and the night warning, at fixed moments.
#include "core/numbers/answersummary.h"
#include "core/numbers/numberlookup.h"
#include "placefixture.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Parses an ISO text with its zone suffix and turns it to UTC, so every fixed moment and its
// expected local hour match whatever zone the test machine runs in.
QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// 23:40 in Пермь, 20:40 in Калининград, 03:40 in Якутск, 13:40 in New York.
const QDateTime Evening = utc("2026-12-17T18:40:00Z");

} // namespace

// Each row asks a lookup built on one shared fixture, either at a fixed moment or with no clock,
// and checks the local-time line, where it sits among the answer lines, or the one-line summary.
class TestNumberPlace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void localTime_data();
    void localTime();
    void timeFollowsThePlaceLines();
    void noClockNoTime();
    void summary_data();
    void summary();

private:
    // Builds a fresh lookup on the shared lists and registry whose clock always returns the given
    // moment.
    NumberLookup lookup(const QDateTime &now) const;

    QTemporaryDir m_dir;
    DirectoryLists m_lists;
    std::shared_ptr<const NumberRegistry> m_registry;
};

// Writes the fixture files into the temporary folder and loads them once for every test; any
// loader message fails the run and is printed.
void TestNumberPlace::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(placefixture::write(m_dir));
    placefixture::QuietReporter reporter;
    LoadAllDirectories(m_dir.path() + u'/', m_lists, reporter);
    QVERIFY2(reporter.messages.isEmpty(), qPrintable(reporter.messages.join(u'\n')));
    RegistryLocations locations;
    locations.programDir = m_dir.path() + u"/registry"_s;
    m_registry = LoadRegistry(locations);
    // The rows for mobile 9xx codes and for 4xxx town codes need the registry to cover these
    // digits; on failure its status text says why.
    QVERIFY2(m_registry->covers(u'4') && m_registry->covers(u'9'), qPrintable(m_registry->statusText()));
}

NumberLookup TestNumberPlace::lookup(const QDateTime &now) const
{
    NumberLookup result(m_lists, m_registry);
    // The lambda captures the moment by value, so every reading of the clock during this lookup
    // gives the same instant and the expected hours stay fixed.
    result.setClock([now] { return now; });
    // Zones not named by the lists come from this fixture folder, as in the Germany row.
    result.setTzdataFolder(m_dir.path() + u"/tzdata"_s);
    return result;
}

// An empty expected time means the answer must carry no local-time line at all.
void TestNumberPlace::localTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("townCode");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("time");

    QTest::newRow("Perm mobile, registry subject")
        << u"+7 912 345-67-89"_s << QString() << Evening
        << u"Сейчас там 23:40 (UTC+5, Asia/Yekaterinburg) — там ночь"_s;
    QTest::newRow("Perm town, town.txt") << u"8 (342) 212-34-56"_s << QString() << Evening
                                         << u"Сейчас там 23:40 (UTC+5, Asia/Yekaterinburg) — там ночь"_s;
    // With the town code given separately, 06:00 UTC at UTC+5 gives 11:00, which has no night
    // mark.
    QTest::newRow("Perm local number with its code")
        << u"212-34-56"_s << u"342"_s << utc("2026-12-17T06:00:00Z")
        << u"Сейчас там 11:00 (UTC+5, Asia/Yekaterinburg)"_s;
    QTest::newRow("Kaliningrad") << u"8 4012 12-34-56"_s << QString() << Evening
                                 << u"Сейчас там 20:40 (UTC+2, Europe/Kaliningrad)"_s;
    QTest::newRow("Yakutia district named by the registry")
        << u"8 41154 4-12-34"_s << QString() << Evening
        << u"Сейчас там 04:40 (UTC+10, Asia/Ust-Nera) — там ночь"_s;
    QTest::newRow("Yakutsk, town.txt") << u"8 4112 12-34-56"_s << QString() << utc("2026-12-17T02:00:00Z")
                                       << u"Сейчас там 11:00 (UTC+9, Asia/Yakutsk)"_s;
    // Without a district every Yakutia zone counts: 02:00 UTC gives 11:00 at UTC+9 up to 13:00 at
    // UTC+11.
    QTest::newRow("Yakutia mobile, no district: all zones")
        << u"+7 914 234-56-78"_s << QString() << utc("2026-12-17T02:00:00Z")
        << u"Сейчас там от 11:00 (UTC+9, Asia/Yakutsk) до 13:00 (UTC+11, Asia/Srednekolymsk)"_s;
    QTest::newRow("New York by day") << u"+1 212 555 0123"_s << QString() << Evening
                                     << u"Сейчас там 13:40 (UTC-5, America/New_York)"_s;
    // 04:00 UTC at UTC-5 gives 23:00, which carries the night mark.
    QTest::newRow("New York at night") << u"+1 (212) 555-0123"_s << QString() << utc("2026-12-17T04:00:00Z")
                                       << u"Сейчас там 23:00 (UTC-5, America/New_York) — там ночь"_s;
    // An unlisted area code spans the country: 18:40 UTC gives 10:40 at UTC-8 up to 13:40 at
    // UTC-5.
    QTest::newRow("USA, area code unknown: range")
        << u"+1 208 555 0123"_s << QString() << Evening
        << u"Сейчас там от 10:40 (UTC-8, America/Los_Angeles) до 13:40 (UTC-5, America/New_York)"_s;
    QTest::newRow("Germany from tzdata")
        << u"+49 30 1234567"_s << QString() << Evening << u"Сейчас там 19:40 (UTC+1, Europe/Berlin)"_s;
    QTest::newRow("Kazakhstan") << u"+7 727 258 45 67"_s << QString() << Evening
                                << u"Сейчас там 23:40 (UTC+5, Asia/Almaty) — там ночь"_s;
    QTest::newRow("local number without a code") << u"212-34-56"_s << QString() << Evening << QString();
    QTest::newRow("place unknown") << u"+7 999 123-45-67"_s << QString() << Evening << QString();
}

void TestNumberPlace::localTime()
{
    QFETCH(QString, text);
    QFETCH(QString, townCode);
    QFETCH(QDateTime, now);
    QFETCH(QString, time);
    // The town code is the second argument and is an empty string in most rows.
    const NumberAnswer answer = lookup(now).answer(text, townCode);
    QVERIFY2(answer.isNumber(), qPrintable(answer.number.error));
    QStringList timeLines;
    for (const AnswerLine &line : answer.lines) {
        if (line.kind == AnswerLine::Kind::LocalTime)
            timeLines.append(line.text);
    }
    // Either no local-time line or exactly one, equal to the expected text.
    QCOMPARE(timeLines, time.isEmpty() ? QStringList() : QStringList {time});
    // The structured place time must render to the same text as the line, and to an empty string
    // when there is none.
    QCOMPARE(answer.placeTime.text(), time);
}

void TestNumberPlace::timeFollowsThePlaceLines()
{
    const NumberAnswer answer = lookup(Evening).answer(u"8 912 345 67 89");
    QList<AnswerLine::Kind> kinds;
    for (const AnswerLine &line : answer.lines)
        kinds.append(line.kind);
    // How to dial first, then whom it belongs to, then where, and the time there.
    const QList<AnswerLine::Kind> expected {AnswerLine::Kind::Dialling,     AnswerLine::Kind::Dialling,
                                            AnswerLine::Kind::Acquaintance, AnswerLine::Kind::Operator,
                                            AnswerLine::Kind::LocalTime,    AnswerLine::Kind::Note};
    // The whole order is compared, and on failure the full answer text is printed.
    QVERIFY2(kinds == expected, qPrintable(answer.text()));
}

void TestNumberPlace::noClockNoTime()
{
    // No setClock call here, so the answer is expected to hold no place time and no time phrase.
    const NumberLookup withoutClock(m_lists, m_registry);
    const NumberAnswer answer = withoutClock.answer(u"+7 912 345-67-89");
    QVERIFY(answer.placeTime.isEmpty());
    QVERIFY(!answer.text().contains(u"Сейчас там"_s));
}

void TestNumberPlace::summary_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("summary");
    QTest::newRow("acquaintance, at night")
        << u"8 912 345 67 89"_s << u"+7 912 345-67-89 — Знакомый: Петров Пётр (Работа) · 23:40, там ночь"_s;
    QTest::newRow("town by day")
        << u"8 4012 12-34-56"_s
        << u"+7 4012 12-34-56 — Город: Калининград (Калининградская область) · 20:40"_s;
    // At 18:40 UTC the Yakutia zones span 03:40 to 05:40, so no single hour is expected, only the
    // night mark.
    QTest::newRow("several zones, one at night")
        << u"+7 914 234-56-78"_s << u"+7 914 234-56-78 — Мобильный: Республика Саха (Якутия) · там ночь"_s;
    QTest::newRow("nothing known") << u"+7 999 123-45-67"_s << u"+7 999 123-45-67 — ничего не известно"_s;
    // The surrounding spaces are expected to be gone from the summary, which reports the first
    // stray character.
    QTest::newRow("no number") << u" Пермь "_s << u"Пермь — не номер: лишний знак «П»"_s;
}

void TestNumberPlace::summary()
{
    QFETCH(QString, text);
    QFETCH(QString, summary);
    // The summary takes the raw input as well as the answer, since the no-number case shows that
    // text.
    QCOMPARE(AnswerSummary(lookup(Evening).answer(text), text), summary);
}

QTEST_GUILESS_MAIN(TestNumberPlace)
#include "tst_numberplace.moc"
