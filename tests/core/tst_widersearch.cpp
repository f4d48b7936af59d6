// The wider pass: what each tab shows when its search finds nothing, and
// the queries the search itself answers, where the wider pass must not run.
// Each tab's search runs as the window runs it (Directories[i].search).
#include "core/directories/directories.h"
#include "core/views/loosematch.h"
#include "treepaths.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks the wider pass that each tab's search runs when its ordinary match finds nothing, and
// checks the queries where that pass must stay out. Each data row gives a query, the rows the tab
// must show, and whether the result is marked similar. check builds fresh directories, runs
// Directories[tab].search, and flattens the model to strings so one comparison covers the whole
// result. Rows marked false are guards: either the ordinary search already found something and its
// result stands, or nothing is found at all. A last table tests looseKey directly. The enumerators
// are used as indices into Directories.
enum Tab { TownTab, MobileTab, CountryTab, FriendsTab };

// Every line goes in through addAll as one record, with '#' between its fields.
RecordList listOf(const QStringList &lines)
{
    RecordList list;
    list.addAll(lines);
    return list;
}

// Small directories in list order, each with the spellings the fault is about.
DirectoryLists fixture()
{
    // check calls fixture() for every row, so each search starts from these same lists and nothing
    // one row does can reach the next.
    DirectoryLists lists;
    lists.shTown = listOf({
        u"Москва#Москва#Москва#495"_s,
        u"Нижегородская область#Нижний Новгород#Нижний Новгород#831"_s,
        u"Пермский край#Пермь#Пермь#342"_s,
        u"Ростовская область#Ростов-на-Дону#Ростов-на-Дону#863"_s,
        u"Санкт-Петербург#Санкт-Петербург#Санкт-Петербург#812"_s,
        u"Саратовская область#Питерка#Питерка#84561"_s,
        u"Свердловская область#Екатеринбург#Екатеринбург#343"_s,
    });
    // Lines are region#operator#code, and the expected rows follow this list order: the four
    // Пермский край operators come out as МегаФон, МТС, Т2, Yota.
    lists.shMobile = listOf({
        u"Москва и Московская область#СберМобайл#958"_s,
        u"Москва и Московская область#Т-Мобайл#900"_s,
        u"Пермский край#МегаФон#922"_s,
        u"Пермский край#МТС#912"_s,
        u"Пермский край#Т2 (Tele2)#950"_s,
        u"Пермский край#Yota#999"_s,
        u"Республика Крым и Севастополь#Волна мобайл (КТК Телеком)#979"_s,
        u"Республика Крым и Севастополь#Win mobile (К-Телеком)#978"_s,
        u"Санкт-Петербург и Ленинградская область#МТС#911"_s,
        u"Свердловская область#Билайн#909"_s,
        u"Свердловская область#МТС#912"_s,
    });
    // A country file written the other way round from the shipped one.
    lists.shCountry = listOf({
        u"Американское Самоа#1684"_s,
        u"Белоруссия#375"_s,
        u"Великобритания#44"_s,
        u"Германия#49"_s,
        u"Кот-д'Ивуар#225"_s,
        u"Кыргызстан#996"_s,
        u"Молдавия#373"_s,
        u"Соединённые Штаты Америки#1"_s,
        u"Чешская Республика#420"_s,
    });
    // Lines are group#name#phone. The phones are written in deliberately different forms (leading
    // 8, brackets, +49 abroad, an extension, code 000) so the number matching has each shape to
    // normalise.
    lists.shFriends = listOf({
        u"Друзья#Д'Артаньян#8 912 000-11-22"_s,
        u"Друзья#Мюллер Ханс#+49 30 1234567"_s,
        u"Друзья#Сидоров Пётр#8 (912) 555-44-33"_s,
        u"Работа#Петров Пётр, бухгалтерия#555-01-23, доб. 45"_s,
        u"Семья#Иванова Мария#+7 (000) 555-00-02"_s,
    });
    // The contacts tab shows friends.txt with the phone's contacts (none here).
    LoadPhoneContacts({}, lists);
    return lists;
}

// Tree results become their leaf paths. Anything else is read as a grid, and each grid row becomes
// "name | code", for example "Великобритания | 44".
QStringList shown(const DirectoryModel &model)
{
    if (const auto *tree = std::get_if<TreeModel>(&model))
        return leafPaths(*tree);
    QStringList rows;
    for (const GridRow &row : std::get<GridModel>(model))
        rows.append(row.nameCell + u" | "_s + row.codeCell);
    return rows;
}

// Every tab table calls this first; similar is the flag the search sets when the wider pass
// produced the rows.
void addColumns()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("similar");
}

// Expected both for "Перм", which the ordinary search finds, and for "Пермь", which needs the
// wider pass to reach the city's region; only the similar flag differs.
const QStringList PermOperators = {
    u"Пермский край / МегаФон (922)"_s,
    u"Пермский край / МТС (912)"_s,
    u"Пермский край / Т2 (Tele2) (950)"_s,
    u"Пермский край / Yota (999)"_s,
};
// One МТС row per region that has it, in list order. Three different spellings of the name must
// all reach these rows.
const QStringList MtsOperators = {
    u"Пермский край / МТС (912)"_s,
    u"Санкт-Петербург и Ленинградская область / МТС (911)"_s,
    u"Свердловская область / МТС (912)"_s,
};
// Rows expected by several queries: abbreviations, spaced forms and other spellings must all land
// on these exact entries.
const QString Peterburg = u"Санкт-Петербург / Санкт-Петербург / Санкт-Петербург [812]"_s;
const QString Novgorod = u"Нижегородская область / Нижний Новгород / Нижний Новгород [831]"_s;
const QString Rostov = u"Ростовская область / Ростов-на-Дону / Ростов-на-Дону [863]"_s;
const QString Sidorov = u"Друзья / Сидоров Пётр (8 (912) 555-44-33)"_s;

} // namespace

// Each data slot fills a table, and its paired test slot runs check on the matching tab once per
// row.
class TestWiderSearch : public QObject
{
    Q_OBJECT

private slots:
    void towns_data();
    void towns() { check(TownTab); }
    void operators_data();
    void operators() { check(MobileTab); }
    void countries_data();
    void countries() { check(CountryTab); }
    void friends_data();
    void friends() { check(FriendsTab); }
    void looseKeys_data();
    void looseKeys();

private:
    void check(Tab tab);
};

void TestWiderSearch::check(Tab tab)
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    QFETCH(bool, similar);
    // The result has to be present even when nothing matches: the "nothing at all" rows expect a
    // present result whose model is empty.
    const std::optional<DirectorySearch> found = Directories[tab].search(fixture(), query);
    QVERIFY(found);
    const QStringList rows = shown(found->model);
    // On a mismatch the failure message lists every row that was shown, one per line.
    QVERIFY2(rows == expected, qPrintable(u"shown:\n"_s + rows.join(u'\n')));
    QCOMPARE(found->similar, similar);
    // History keeps the trimmed query as typed, even when the wider pass found the rows under
    // another spelling.
    QCOMPARE(found->historyText, query.trimmed());
}

void TestWiderSearch::towns_data()
{
    addColumns();
    // A blank in place of the hyphen, an abbreviation in either case, a dotted initial and en
    // dashes must each reach the single listed town.
    QTest::newRow("Санкт Петербург") << u"Санкт Петербург"_s << QStringList {Peterburg} << true;
    QTest::newRow("СПб") << u"СПб"_s << QStringList {Peterburg} << true;
    QTest::newRow("спб, lower case") << u"спб"_s << QStringList {Peterburg} << true;
    QTest::newRow("Н.Новгород") << u"Н.Новгород"_s << QStringList {Novgorod} << true;
    QTest::newRow("Н. Новгород") << u"Н. Новгород"_s << QStringList {Novgorod} << true;
    QTest::newRow("Ростов на Дону") << u"Ростов на Дону"_s << QStringList {Rostov} << true;
    QTest::newRow("Ростов–на–Дону, en dashes") << u"Ростов–на–Дону"_s << QStringList {Rostov} << true;
    QTest::newRow("Ебург") << u"Ебург"_s
                           << QStringList {u"Свердловская область / Екатеринбург / Екатеринбург [343]"_s}
                           << true;
    // The search finds Питерка; its result stands.
    QTest::newRow("guard: Питер finds Питерка")
        << u"Питер"_s << QStringList {u"Саратовская область / Питерка / Питерка [84561]"_s} << false;
    // The exact spelling is found by the ordinary search, so the wider pass does not run and
    // similar stays false.
    QTest::newRow("guard: Ростов-на-Дону") << u"Ростов-на-Дону"_s << QStringList {Rostov} << false;
    QTest::newRow("guard: Пермь") << u"Пермь"_s << QStringList {u"Пермский край / Пермь / Пермь [342]"_s}
                                  << false;
    QTest::newRow("nothing at all") << u"Лондон"_s << QStringList() << false;
    // Going by the looseKeys rows, dots and hyphens become blanks and blanks at the ends go, so
    // this query leaves nothing to match.
    QTest::newRow("dots alone find nothing") << u". - ."_s << QStringList() << false;
}

void TestWiderSearch::operators_data()
{
    addColumns();
    QTest::newRow("МТС") << u"МТС"_s << MtsOperators << true;
    QTest::newRow("мтс") << u"мтс"_s << MtsOperators << true;
    // The full company name, the former company name and other spellings must map to the
    // operator's listed entries.
    QTest::newRow("Мобильные ТелеСистемы") << u"Мобильные ТелеСистемы"_s << MtsOperators << true;
    const QStringList beeline {u"Свердловская область / Билайн (909)"_s};
    QTest::newRow("Билайн") << u"Билайн"_s << beeline << true;
    QTest::newRow("ВымпелКом") << u"ВымпелКом"_s << beeline << true;
    const QStringList megafon {u"Пермский край / МегаФон (922)"_s};
    QTest::newRow("Мегафон") << u"Мегафон"_s << megafon << true;
    QTest::newRow("МегаФон") << u"МегаФон"_s << megafon << true;
    const QStringList t2 {u"Пермский край / Т2 (Tele2) (950)"_s};
    QTest::newRow("Теле2") << u"Теле2"_s << t2 << true;
    QTest::newRow("Tele2") << u"Tele2"_s << t2 << true;
    QTest::newRow("Т2") << u"Т2"_s << t2 << true;
    const QStringList yota {u"Пермский край / Yota (999)"_s};
    QTest::newRow("Yota") << u"Yota"_s << yota << true;
    QTest::newRow("Йота") << u"Йота"_s << yota << true;
    QTest::newRow("Скартел") << u"Скартел"_s << yota << true;
    QTest::newRow("Тинькофф") << u"Тинькофф"_s
                              << QStringList {u"Москва и Московская область / Т-Мобайл (900)"_s} << true;
    QTest::newRow("СберМобайл") << u"СберМобайл"_s
                                << QStringList {u"Москва и Московская область / СберМобайл (958)"_s} << true;
    QTest::newRow("Win mobile")
        << u"Win mobile"_s << QStringList {u"Республика Крым и Севастополь / Win mobile (К-Телеком) (978)"_s}
        << true;
    QTest::newRow("Волна")
        << u"Волна"_s << QStringList {u"Республика Крым и Севастополь / Волна мобайл (КТК Телеком) (979)"_s}
        << true;
    // A city name that appears in no mobile line is answered with the operators of its region.
    QTest::newRow("Пермь: its region's operators") << u"Пермь"_s << PermOperators << true;
    QTest::newRow("Екатеринбург: its region's operators")
        << u"Екатеринбург"_s
        << QStringList {u"Свердловская область / Билайн (909)"_s, u"Свердловская область / МТС (912)"_s}
        << true;
    QTest::newRow("СПб: a joint region")
        << u"СПб"_s << QStringList {u"Санкт-Петербург и Ленинградская область / МТС (911)"_s} << true;
    // The ordinary search already matches the region by this text, so the rows equal those for
    // "Пермь" but similar is false.
    QTest::newRow("guard: Перм") << u"Перм"_s << PermOperators << false;
    // A code is matched directly against the code field, giving every row that has it.
    QTest::newRow("guard: a code") << u"912"_s
                                   << QStringList {u"Пермский край / МТС (912)"_s,
                                                   u"Свердловская область / МТС (912)"_s}
                                   << false;
    QTest::newRow("guard: Москва by region")
        << u"Москва"_s
        << QStringList {u"Москва и Московская область / СберМобайл (958)"_s,
                        u"Москва и Московская область / Т-Мобайл (900)"_s}
        << false;
    QTest::newRow("nothing at all") << u"Ромашка"_s << QStringList() << false;
}

void TestWiderSearch::countries_data()
{
    addColumns();
    const QStringList usa {u"Соединённые Штаты Америки | 1"_s};
    QTest::newRow("США") << u"США"_s << usa << true;
    // The ordinary search already finds this spelling with е, so it counts as a plain match, not a
    // similar one.
    QTest::newRow("Соединенные Штаты, е for ё") << u"Соединенные Штаты"_s << usa << false;
    const QStringList britain {u"Великобритания | 44"_s};
    QTest::newRow("Англия") << u"Англия"_s << britain << true;
    QTest::newRow("Соединённое Королевство") << u"Соединённое Королевство"_s << britain << true;
    QTest::newRow("Беларусь") << u"Беларусь"_s << QStringList {u"Белоруссия | 375"_s} << true;
    QTest::newRow("Чехия") << u"Чехия"_s << QStringList {u"Чешская Республика | 420"_s} << true;
    QTest::newRow("Молдова") << u"Молдова"_s << QStringList {u"Молдавия | 373"_s} << true;
    QTest::newRow("Киргизия") << u"Киргизия"_s << QStringList {u"Кыргызстан | 996"_s} << true;
    QTest::newRow("Кот-д’Ивуар, typographic apostrophe")
        << u"Кот-д’Ивуар"_s << QStringList {u"Кот-д'Ивуар | 225"_s} << true;
    // A blank in place of the hyphen, with a straight apostrophe, must still reach the hyphenated
    // entry.
    QTest::newRow("Кот д Ивуар") << u"Кот д'Ивуар"_s << QStringList {u"Кот-д'Ивуар | 225"_s} << true;
    // The search finds the territory; its result stands.
    QTest::newRow("guard: Америка") << u"Америка"_s << QStringList {u"Американское Самоа | 1684"_s} << false;
    QTest::newRow("guard: a code") << u"44"_s << britain << false;
    // 999 is not in the fixture's country list, and codes get no wider pass, so the result is
    // empty.
    QTest::newRow("a code has no wider pass") << u"999"_s << QStringList() << false;
    QTest::newRow("nothing at all") << u"Атлантида"_s << QStringList() << false;
}

void TestWiderSearch::friends_data()
{
    addColumns();
    // Different ways of writing the same number must all match Sidorov's bracketed entry, down to
    // its last six digits.
    QTest::newRow("89125554433") << u"89125554433"_s << QStringList {Sidorov} << true;
    QTest::newRow("+7 912 555-44-33") << u"+7 912 555-44-33"_s << QStringList {Sidorov} << true;
    QTest::newRow("+79125554433") << u"+79125554433"_s << QStringList {Sidorov} << true;
    QTest::newRow("5554433, the last seven digits") << u"5554433"_s << QStringList {Sidorov} << true;
    QTest::newRow("554433, the last six digits") << u"554433"_s << QStringList {Sidorov} << true;
    QTest::newRow("a local number with an extension")
        << u"5550123"_s << QStringList {u"Работа / Петров Пётр, бухгалтерия (555-01-23, доб. 45)"_s} << true;
    // Code 000 is rejected by the number reader, yet the number still matches the stored entry.
    QTest::newRow("a code the reader turns down")
        << u"8 000 555 00 02"_s << QStringList {u"Семья / Иванова Мария (+7 (000) 555-00-02)"_s} << true;
    QTest::newRow("abroad from Russia")
        << u"8 10 49 30 1234567"_s << QStringList {u"Друзья / Мюллер Ханс (+49 30 1234567)"_s} << true;
    QTest::newRow("Д’Артаньян, typographic apostrophe")
        << u"Д’Артаньян"_s << QStringList {u"Друзья / Д'Артаньян (8 912 000-11-22)"_s} << true;
    QTest::newRow("guard: a name") << u"Сидоров"_s << QStringList {Sidorov} << false;
    QTest::newRow("guard: digits as written") << u"555-44-33"_s << QStringList {Sidorov} << false;
    // A four-digit fragment is too short to count as a number, so it matches nothing.
    QTest::newRow("four digits are no number") << u"4433"_s << QStringList() << false;
    // This differs from Sidorov's number only in its last digit, so it must not match.
    QTest::newRow("another number") << u"89125554434"_s << QStringList() << false;
}

void TestWiderSearch::looseKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    // Each row traces looseKey: letters are uppercased, ё becomes Е, hyphens, dots and dashes
    // collapse with nearby blanks into one blank, blanks at the ends go, apostrophe variants
    // become ', and # is kept.
    QTest::newRow("hyphens") << u"Ростов-на-Дону"_s << u"РОСТОВ НА ДОНУ"_s;
    QTest::newRow("dot and blank run together") << u"Н. Новгород"_s << u"Н НОВГОРОД"_s;
    QTest::newRow("dot alone") << u"Н.Новгород"_s << u"Н НОВГОРОД"_s;
    QTest::newRow("em dash and ё") << u"Орёл — город"_s << u"ОРЕЛ ГОРОД"_s;
    QTest::newRow("blanks at the ends") << u" .Питер- "_s << u"ПИТЕР"_s;
    QTest::newRow("apostrophes") << u"д’ д‘ дʼ"_s << u"Д' Д' Д'"_s;
    QTest::newRow("field separators stay") << u"А#Б-В"_s << u"А#Б В"_s;
}

void TestWiderSearch::looseKeys()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(looseKey(text), key);
}

// The tests only run searches and compare strings, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestWiderSearch)
#include "tst_widersearch.moc"
