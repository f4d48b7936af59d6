// The directory files the program ships: their encoding, their form, that
// every federal subject has towns, and that the lookups people make find what
// they look for. Read with the program's own reader and searches.
#include "core/collation/collation.h"
#include "core/directories/directories.h"
#include "core/directories/directoryfile.h"
#include "core/directories/loaders.h"
#include "core/directories/recordline.h"
#include "core/views/aliases.h"
#include "core/views/fullviews.h"
#include "core/views/loosematch.h"
#include "core/views/searches.h"
#include "testconfig.h"
#include "treepaths.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Shipped data directory set at build time; the trailing slash lets file names be appended
// directly.
const QString DataDir = QStringLiteral(RUVALO_SHIPPED_DATA_DIR) + u'/';
// Semicolon-separated registry summary for the new regions, eight cells per row, read only by
// newRegionCodesMakeTenDigits.
const QString AbcSummary = DataDir + u"tools/sources/abc-new-regions.csv"_s;

// The 89 subjects of the Russian Federation, named as town.txt names them.
const QStringList Subjects = {
    u"Республика Адыгея"_s,
    u"Республика Алтай"_s,
    u"Республика Башкортостан"_s,
    u"Республика Бурятия"_s,
    u"Республика Дагестан"_s,
    u"Донецкая Народная Республика"_s,
    u"Республика Ингушетия"_s,
    u"Кабардино-Балкарская Республика"_s,
    u"Республика Калмыкия"_s,
    u"Карачаево-Черкесская Республика"_s,
    u"Республика Карелия"_s,
    u"Республика Коми"_s,
    u"Республика Крым"_s,
    u"Луганская Народная Республика"_s,
    u"Республика Марий Эл"_s,
    u"Республика Мордовия"_s,
    u"Республика Саха (Якутия)"_s,
    u"Республика Северная Осетия - Алания"_s,
    u"Республика Татарстан"_s,
    u"Республика Тыва"_s,
    u"Удмуртская Республика"_s,
    u"Республика Хакасия"_s,
    u"Чеченская Республика"_s,
    u"Чувашская Республика - Чувашия"_s,
    u"Алтайский край"_s,
    u"Забайкальский край"_s,
    u"Камчатский край"_s,
    u"Краснодарский край"_s,
    u"Красноярский край"_s,
    u"Пермский край"_s,
    u"Приморский край"_s,
    u"Ставропольский край"_s,
    u"Хабаровский край"_s,
    u"Амурская область"_s,
    u"Архангельская область"_s,
    u"Астраханская область"_s,
    u"Белгородская область"_s,
    u"Брянская область"_s,
    u"Владимирская область"_s,
    u"Волгоградская область"_s,
    u"Вологодская область"_s,
    u"Воронежская область"_s,
    u"Запорожская область"_s,
    u"Ивановская область"_s,
    u"Иркутская область"_s,
    u"Калининградская область"_s,
    u"Калужская область"_s,
    u"Кемеровская область - Кузбасс"_s,
    u"Кировская область"_s,
    u"Костромская область"_s,
    u"Курганская область"_s,
    u"Курская область"_s,
    u"Ленинградская область"_s,
    u"Липецкая область"_s,
    u"Магаданская область"_s,
    u"Московская область"_s,
    u"Мурманская область"_s,
    u"Нижегородская область"_s,
    u"Новгородская область"_s,
    u"Новосибирская область"_s,
    u"Омская область"_s,
    u"Оренбургская область"_s,
    u"Орловская область"_s,
    u"Пензенская область"_s,
    u"Псковская область"_s,
    u"Ростовская область"_s,
    u"Рязанская область"_s,
    u"Самарская область"_s,
    u"Саратовская область"_s,
    u"Сахалинская область"_s,
    u"Свердловская область"_s,
    u"Смоленская область"_s,
    u"Тамбовская область"_s,
    u"Тверская область"_s,
    u"Томская область"_s,
    u"Тульская область"_s,
    u"Тюменская область"_s,
    u"Ульяновская область"_s,
    u"Херсонская область"_s,
    u"Челябинская область"_s,
    u"Ярославская область"_s,
    u"Москва"_s,
    u"Санкт-Петербург"_s,
    u"Севастополь"_s,
    u"Еврейская автономная область"_s,
    u"Ненецкий автономный округ"_s,
    u"Ханты-Мансийский автономный округ - Югра"_s,
    u"Чукотский автономный округ"_s,
    u"Ямало-Ненецкий автономный округ"_s,
};

// Regions of town.txt that are no subjects: Байконур dials Russian codes.
const QStringList OtherTownRegions = {u"Байконур"_s};

// Ignores wait indications and keeps every message, so a test can require that loading the shipped
// files reported nothing.
class SilentReporter : public LoadReporter
{
public:
    void showWait(const QString &) override { }
    void hideWait() override { }
    void showMessage(const QString &message) override { messages.append(message); }
    QStringList messages;
};

// Reads a file with the program's own directory reader; a failed read gives an empty list, which
// callers' non-empty or content checks then catch.
QStringList recordsOf(const QString &name)
{
    const DirectoryFileContent content = ReadDirectoryFile(DataDir + name);
    return content.ok ? content.lines : QStringList();
}

// One-based field of a #-separated record: field(line, 1) is the text before the first #. A number
// past the last field gives an empty string.
QString field(const QString &line, int number)
{
    return line.section(u'#', number - 1, number - 1);
}

} // namespace

// All checks read the files straight from the shipped data directory, not from copies made for the
// tests.
class TestShippedData : public QObject
{
    Q_OBJECT

private slots:
    void decodesCleanly_data();
    void decodesCleanly();
    void noLinesEqualIgnoringCase_data();
    void noLinesEqualIgnoringCase();
    void storedInRussianOrder_data();
    void storedInRussianOrder();
    void everySubjectHasTowns();
    void townCodesAreThreeToFiveDigits();
    void newRegionCodesMakeTenDigits();
    void oneMobileGroupPerRegion();
    void townLookups_data();
    void townLookups();
    void countryLookups_data();
    void countryLookups();
    void aliasesNameShippedRecords();
    void similarLookups_data();
    void similarLookups();
};

// The four files are shared with the order and duplicate tests, whose _data slots call this one.
void TestShippedData::decodesCleanly_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("town") << u"town.txt"_s;
    QTest::newRow("mobile") << u"mobile.txt"_s;
    QTest::newRow("country") << u"country.txt"_s;
    QTest::newRow("friends") << u"friends.txt"_s;
}

// UTF-8 without a byte-order mark, LF line ends, and nothing that
// Windows-1251 lacks, so that a conversion for an old editor loses nothing.
void TestShippedData::decodesCleanly()
{
    QFETCH(QString, name);
    QFile file(DataDir + name);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QByteArray bytes = file.readAll();
    QVERIFY2(!bytes.startsWith("\xEF\xBB\xBF"), "starts with a byte-order mark");
    QVERIFY2(!bytes.contains('\r'), "holds a carriage return");
    // The last record must end with a line feed like the others.
    QVERIFY(bytes.endsWith('\n'));

    // A QStringDecoder is used instead of fromUtf8 because hasError then reports invalid sequences
    // that would otherwise be silently replaced.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    QVERIFY2(!decoder.hasError(), "not valid UTF-8");
    // Only hasError matters here: it flags any character outside the code page. The encoded bytes
    // are not used.
    QStringEncoder encoder("windows-1251");
    const QByteArray legacy = encoder.encode(text);
    QVERIFY2(!encoder.hasError(), "holds a character Windows-1251 lacks");

    // The program reads what the file says: the same records as a plain split.
    QStringList expected;
    // Reference parse: empty lines skipped, each line trimmed, lines whose trimmed text starts
    // with $ left out. The reader must return exactly these, in the same order.
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.trimmed().startsWith(u'$'))
            expected.append(line.trimmed());
    }
    const DirectoryFileContent content = ReadDirectoryFile(DataDir + name);
    QVERIFY(content.ok);
    QCOMPARE(content.lines, expected);
    // No record may be longer than 255 characters.
    for (const QString &line : std::as_const(content.lines))
        QVERIFY2(line.size() <= 255, qPrintable(line));
    QVERIFY(!expected.isEmpty());
}

void TestShippedData::noLinesEqualIgnoringCase_data()
{
    decodesCleanly_data();
}

void TestShippedData::storedInRussianOrder_data()
{
    decodesCleanly_data();
}

// The files are written in the order the loader sorts them in a Russian
// locale, so that a start-up only checks the order instead of sorting.
void TestShippedData::storedInRussianOrder()
{
    QFETCH(QString, name);
    // The comparison ignores case. Equal neighbours pass because the check is <= 0, not < 0.
    const Collation russian(Collation::Strength::IgnoreCase, u"ru_RU"_s);
    const QStringList lines = recordsOf(name);
    QVERIFY(!lines.isEmpty());
    // Checking each adjacent pair is enough to prove the whole list sorted. A single-line file has
    // no pairs and passes once it is non-empty.
    for (qsizetype i = 1; i < lines.size(); ++i)
        QVERIFY2(russian.compare(lines.at(i - 1), lines.at(i)) <= 0,
                 qPrintable(lines.at(i - 1) + u" before "_s + lines.at(i)));
}

void TestShippedData::noLinesEqualIgnoringCase()
{
    QFETCH(QString, name);
    QHash<QString, QString> seen;
    for (const QString &line : recordsOf(name)) {
        // The case-folded line is the key, so lines differing only in case collide. The first line
        // seen is stored, so the failure message names both.
        const QString key = line.toCaseFolded();
        QVERIFY2(!seen.contains(key), qPrintable(seen.value(key) + u" and "_s + line));
        seen.insert(key, line);
    }
    QVERIFY(!seen.isEmpty());
}

void TestShippedData::everySubjectHasTowns()
{
    // Checks the list itself first: 89 distinct names, so a duplicate or lost entry fails here and
    // not as a confusing town failure.
    QCOMPARE(QSet<QString>(Subjects.cbegin(), Subjects.cend()).size(), 89);
    QSet<QString> regions;
    for (const QString &line : recordsOf(u"town.txt"_s))
        regions.insert(field(line, 1));
    // Both directions: each subject has a town, and each region in the file is a subject or one of
    // OtherTownRegions.
    for (const QString &subject : Subjects)
        QVERIFY2(regions.contains(subject), qPrintable(u"no towns for "_s + subject));
    for (const QString &region : std::as_const(regions)) {
        QVERIFY2(Subjects.contains(region) || OtherTownRegions.contains(region),
                 qPrintable(u"a region that is no subject: "_s + region));
    }
}

void TestShippedData::townCodesAreThreeToFiveDigits()
{
    // A town record has exactly four fields, and its fourth, the dialling code, is three to five
    // ASCII digits.
    static const QRegularExpression code(u"^[0-9]{3,5}$"_s);
    const QStringList lines = recordsOf(u"town.txt"_s);
    QVERIFY(!lines.isEmpty());
    for (const QString &line : lines) {
        QCOMPARE(line.count(u'#'), 3);
        QVERIFY2(code.match(field(line, 4)).hasMatch(), qPrintable(line));
    }
}

// The registry summary gives each municipality's local number length; its
// towns' code and that length make the ten digits dialled after 8.
void TestShippedData::newRegionCodesMakeTenDigits()
{
    QFile summary(AbcSummary);
    // Text mode turns CRLF into LF; the line end that readLine keeps is removed by trimmed.
    QVERIFY2(summary.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(summary.errorString()));
    QSet<QString> townKeys;
    for (const QString &line : recordsOf(u"town.txt"_s))
        townKeys.insert(field(line, 1) + u'#' + field(line, 4));
    int checked = 0;
    summary.readLine(); // column names
    while (!summary.atEnd()) {
        const QStringList cells = QString::fromUtf8(summary.readLine()).trimmed().split(u';');
        QCOMPARE(cells.size(), 8);
        const QString &subject = cells[0];
        const QString &code = cells[3];
        // Cell 4 is the code and cell 5 the local number length. A four-digit code with length 6
        // makes 10. A length that is not a number reads as 0, so it fails unless the code alone
        // has ten characters.
        QVERIFY2(code.size() + cells[4].toInt() == 10, qPrintable(cells.join(u';')));
        QVERIFY2(townKeys.contains(subject + u'#' + code), qPrintable(u"no town with "_s + cells.join(u';')));
        ++checked;
    }
    // More than 100 rows must be checked, so an empty or cut summary cannot pass.
    QVERIFY(checked > 100);
}

// A region appears in one group only: a subject that shares ranges with its
// neighbour is never a group of its own beside the joint one.
void TestShippedData::oneMobileGroupPerRegion()
{
    QSet<QString> groups;
    // The first field names the group: one subject, or several joined by " и ".
    for (const QString &line : recordsOf(u"mobile.txt"_s))
        groups.insert(field(line, 1));
    QVERIFY(groups.size() > 80);
    for (const QString &group : std::as_const(groups)) {
        // A group with a single name is skipped. For a joint group, none of its parts may also
        // stand as a group on its own.
        const QStringList parts = group.split(u" и "_s);
        if (parts.size() < 2)
            continue;
        for (const QString &part : parts)
            QVERIFY2(!groups.contains(part), qPrintable(part + u" beside "_s + group));
    }
    // A bool adds 0 or 1. A group counts when it equals the subject, starts with it plus " и ", or
    // ends with " и " plus it; exactly one must.
    for (const QString &subject : Subjects) {
        int count = 0;
        for (const QString &group : std::as_const(groups))
            count += group == subject || group.startsWith(subject + u" и "_s)
                || group.endsWith(u" и "_s + subject);
        QVERIFY2(count == 1, qPrintable(subject + u": "_s + QString::number(count) + u" groups"_s));
    }
}

// Each row gives a query, leaf paths that must appear (region / district / town [code]), and paths
// that must not.
void TestShippedData::townLookups_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("mustShow");
    QTest::addColumn<QStringList>("mustNotShow");

    QTest::newRow("Симферополь") << u"Симферополь"_s
                                 << QStringList {u"Республика Крым / Симферополь / Симферополь [3652]"_s}
                                 << QStringList();
    QTest::newRow("Севастополь") << u"Севастополь"_s
                                 << QStringList {u"Севастополь / Севастополь / Севастополь [8692]"_s}
                                 << QStringList();
    QTest::newRow("Донецк in both subjects")
        << u"Донецк"_s
        << QStringList {u"Донецкая Народная Республика / Донецк / Донецк [856]"_s,
                        u"Ростовская область / Донецк / Донецк [86368]"_s}
        << QStringList();
    QTest::newRow("Луганск") << u"Луганск"_s
                             << QStringList {u"Луганская Народная Республика / Луганск / Луганск [8572]"_s}
                             << QStringList();
    QTest::newRow("Мелитополь") << u"Мелитополь"_s
                                << QStringList {u"Запорожская область / Мелитополь / Мелитополь [81092]"_s}
                                << QStringList();
    QTest::newRow("Геническ") << u"Геническ"_s
                              << QStringList {u"Херсонская область / Геническ / Геническ [86034]"_s}
                              << QStringList();
    // The must-not path keeps the shorter code from being listed beside the full one.
    QTest::newRow("Волгоград with its fixed digit")
        << u"Волгоград"_s << QStringList {u"Волгоградская область / Волгоград / Волгоград [8442]"_s}
        << QStringList {u"Волгоградская область / Волгоград / Волгоград [844]"_s};
    QTest::newRow("Пермь keeps seven-digit numbers")
        << u"Пермь"_s << QStringList {u"Пермский край / Пермь / Пермь [342]"_s} << QStringList();
    QTest::newRow("Зеленоград in Moscow")
        << u"Зеленоград"_s << QStringList {u"Москва / Зеленоградский округ / Зеленоград [499]"_s}
        << QStringList();
    // A town now inside Moscow is found under Москва and no longer under the surrounding oblast.
    QTest::newRow("Коммунарка moved to Moscow")
        << u"Коммунарка"_s << QStringList {u"Москва / Новомосковский округ / Коммунарка [498]"_s}
        << QStringList {u"Московская область / Коммунарка / Коммунарка [498]"_s};
    QTest::newRow("Троицк in Moscow") << u"Троицк"_s
                                      << QStringList {u"Москва / Троицкий округ / Троицк [495]"_s,
                                                      u"Челябинская область / Троицк / Троицк [35163]"_s}
                                      << QStringList();
    // A merged town is found under the town it joined, with its note, and no longer as an entry of
    // its own.
    QTest::newRow("Юбилейный merged")
        << u"Юбилейный"_s
        << QStringList {u"Московская область / Королёв / Юбилейный (в составе Королёва с 2014 г.) [495]"_s}
        << QStringList {u"Московская область / Юбилейный / Юбилейный [495]"_s};
}

// Loads town.txt through the program's loader, which must report nothing. It then builds the
// search tree for the query and flattens it to leaf paths.
void TestShippedData::townLookups()
{
    QFETCH(QString, query);
    QFETCH(QStringList, mustShow);
    QFETCH(QStringList, mustNotShow);
    RecordList shTown;
    SilentReporter reporter;
    LoadTowns(DataDir, shTown, reporter);
    QCOMPARE(reporter.messages, QStringList());
    const QStringList shown = leafPaths(BuildTownSearch(shTown, MakeTreeQuery(query)));
    for (const QString &line : mustShow)
        QVERIFY2(shown.contains(line), qPrintable(u"missing "_s + line + u" among:\n"_s + shown.join(u'\n')));
    for (const QString &line : mustNotShow)
        QVERIFY2(!shown.contains(line), qPrintable(u"still shows "_s + line));
}

// Queries by either of a country's names, or in lower case, must each find the one record that
// holds both names.
void TestShippedData::countryLookups_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::newRow("Беларусь") << u"Беларусь"_s << u"Беларусь (Белоруссия)"_s << u"375"_s;
    QTest::newRow("Белоруссия") << u"белоруссия"_s << u"Беларусь (Белоруссия)"_s << u"375"_s;
    QTest::newRow("Молдова") << u"Молдова"_s << u"Молдова (Молдавия)"_s << u"373"_s;
    QTest::newRow("Молдавия") << u"Молдавия"_s << u"Молдова (Молдавия)"_s << u"373"_s;
    QTest::newRow("Англия") << u"Англия"_s << u"Великобритания (Англия)"_s << u"44"_s;
    QTest::newRow("Голландия") << u"Голландия"_s << u"Нидерланды (Голландия)"_s << u"31"_s;
    QTest::newRow("Кыргызстан") << u"Кыргызстан"_s << u"Киргизия (Кыргызстан)"_s << u"996"_s;
}

void TestShippedData::countryLookups()
{
    QFETCH(QString, query);
    QFETCH(QString, name);
    QFETCH(QString, code);
    RecordList shCountry;
    SilentReporter reporter;
    LoadCountries(DataDir, shCountry, reporter);
    const GridModel rows = BuildCountrySearch(shCountry, MakeCountryQuery(query));
    // Exactly one row: a name that also matched another country would fail here.
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows.front().nameCell, name);
    QCOMPARE(rows.front().codeCell, code);
}

// Every record of aliases.txt is named first as a shipped file writes it:
// an operator of mobile.txt, a country of country.txt, a town of town.txt.
// Its other names name nothing else.
void TestShippedData::aliasesNameShippedRecords()
{
    DirectoryLists lists;
    SilentReporter reporter;
    // All files are loaded as the program loads them. Aliases are then checked against these
    // lists, not against files read here.
    LoadAllDirectories(DataDir, lists, reporter);
    QCOMPARE(reporter.messages, QStringList());
    QVERIFY(!AliasTable().empty());
    for (const AliasRecord &record : AliasTable()) {
        QVERIFY2(record.names.size() >= 2, qPrintable(record.names.join(u'#')));
        // The tab picks the list and field: an operator is field 2 of a mobile record, a country
        // field 1, a town field 3.
        const RecordList &list = record.tab == AliasTab::Mobile ? lists.shMobile
            : record.tab == AliasTab::Country                   ? lists.shCountry
                                                                : lists.shTown;
        const int field = record.tab == AliasTab::Mobile ? 2 : record.tab == AliasTab::Country ? 1 : 3;
        // The first name must be found by LooseFinder in that field of at least one record.
        LooseFinder name(record.names.first(), true);
        const bool named = std::any_of(list.lines().cbegin(), list.lines().cend(), [&](const QString &line) {
            return name.foundIn(FieldView(line, field));
        });
        QVERIFY2(named, qPrintable(u"no record named "_s + record.names.first()));
        // Another name of a town must not be a town of its own (Свердловск
        // is one in the LNR): the operators tab seeks the region by it.
        if (record.tab != AliasTab::Town)
            continue;
        // Names after the first are other names. For a town, none may equal field 2 or field 3 of
        // any town record.
        for (qsizetype i = 1; i < record.names.size(); ++i) {
            LooseFinder other(record.names.at(i));
            const bool isTown = std::any_of(
                lists.shTown.lines().cbegin(), lists.shTown.lines().cend(), [&](const QString &line) {
                    return other.equals(FieldView(line, 2)) || other.equals(FieldView(line, 3));
                });
            QVERIFY2(!isTown, qPrintable(record.names.at(i) + u" is a town of its own"_s));
        }
    }
}

// The queries people make, on the shipped files: the search's own result
// where it finds something, the wider pass's where it does not.
void TestShippedData::similarLookups_data()
{
    // Columns: tab index into Directories, query, one line the results must include, and the
    // expected value of the search's similar flag.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("mustShow");
    QTest::addColumn<bool>("similar");
    // Friends is the fourth index.
    const int towns = 0, operators = 1, countries = 2, friends = 3;
    const QString perm = u"Пермский край / МТС (912)"_s;
    QTest::newRow("МТС") << operators << u"МТС"_s << perm << true;
    QTest::newRow("Билайн") << operators << u"Билайн"_s << u"Пермский край / Билайн (905)"_s << true;
    QTest::newRow("Мегафон") << operators << u"Мегафон"_s << u"Пермский край / МегаФон (922)"_s << true;
    QTest::newRow("Теле2") << operators << u"Теле2"_s << u"Пермский край / Т2 (Tele2) (950)"_s << true;
    QTest::newRow("Tele2") << operators << u"Tele2"_s << u"Пермский край / Т2 (Tele2) (950)"_s << true;
    QTest::newRow("Т2") << operators << u"Т2"_s << u"Пермский край / Т2 (Tele2) (950)"_s << true;
    QTest::newRow("Yota") << operators << u"Yota"_s << u"Пермский край / Yota (999)"_s << true;
    QTest::newRow("Йота") << operators << u"Йота"_s << u"Пермский край / Yota (999)"_s << true;
    QTest::newRow("Пермь") << operators << u"Пермь"_s << perm << true;
    QTest::newRow("Екатеринбург") << operators << u"Екатеринбург"_s << u"Свердловская область / МТС (912)"_s
                                  << true;
    // Rows named "guard" expect similar false: the query already finds something, and the wider
    // pass must not replace that result.
    QTest::newRow("guard: Пермский") << operators << u"Пермский"_s << perm << false;
    QTest::newRow("Кот-д’Ивуар") << countries << u"Кот-д’Ивуар"_s
                                 << u"Кот-д'Ивуар (Берег Слоновой Кости) | 225"_s << true;
    QTest::newRow("Соединённое Королевство")
        << countries << u"Соединённое Королевство"_s << u"Великобритания (Англия) | 44"_s << true;
    QTest::newRow("Чешская Республика") << countries << u"Чешская Республика"_s << u"Чехия | 420"_s << true;
    QTest::newRow("guard: США") << countries << u"США"_s << u"США (Соединённые Штаты Америки) | 1"_s << false;
    QTest::newRow("guard: Англия") << countries << u"Англия"_s << u"Великобритания (Англия) | 44"_s << false;
    QTest::newRow("guard: Америка finds the territories")
        << countries << u"Америка"_s << u"Американское Самоа | 1684"_s << false;
    const QString peterburg = u"Санкт-Петербург / Санкт-Петербург / Санкт-Петербург [812]"_s;
    QTest::newRow("Санкт Петербург") << towns << u"Санкт Петербург"_s << peterburg << true;
    QTest::newRow("СПб") << towns << u"СПб"_s << peterburg << true;
    QTest::newRow("Н.Новгород") << towns << u"Н.Новгород"_s
                                << u"Нижегородская область / Нижний Новгород / Нижний Новгород [831]"_s
                                << true;
    QTest::newRow("Ростов на Дону") << towns << u"Ростов на Дону"_s
                                    << u"Ростовская область / Ростов-на-Дону / Ростов-на-Дону [863]"_s
                                    << true;
    QTest::newRow("guard: Питер finds Питерка")
        << towns << u"Питер"_s << u"Саратовская область / Питерка / Питерка [84561]"_s << false;
    // The same number written with 8 and other spacing is found only through the wider pass.
    QTest::newRow("a friend's number written otherwise")
        << friends << u"8 000 555 00 03"_s << u"Друзья / Сидорова Анна (+7 000 555-00-03)"_s << true;
}

void TestShippedData::similarLookups()
{
    QFETCH(int, tab);
    QFETCH(QString, query);
    QFETCH(QString, mustShow);
    QFETCH(bool, similar);
    DirectoryLists lists;
    SilentReporter reporter;
    LoadAllDirectories(DataDir, lists, reporter);
    // An empty optional fails the test.
    const std::optional<DirectorySearch> found = Directories[size_t(tab)].search(lists, query);
    QVERIFY(found);
    QStringList shown;
    // Tree results flatten to leaf paths, and grid rows to "name | code", the form the country
    // rows expect.
    if (const auto *tree = std::get_if<TreeModel>(&found->model)) {
        shown = leafPaths(*tree);
    } else {
        for (const GridRow &row : std::get<GridModel>(found->model))
            shown.append(row.nameCell + u" | "_s + row.codeCell);
    }
    QVERIFY2(shown.contains(mustShow),
             qPrintable(u"missing "_s + mustShow + u" among:\n"_s + shown.join(u'\n')));
    // Checked after the content, so a missing line is reported before a wrong flag.
    QCOMPARE(found->similar, similar);
}

// Runs with a QCoreApplication, since no widgets are used.
QTEST_GUILESS_MAIN(TestShippedData)
#include "tst_shippeddata.moc"
