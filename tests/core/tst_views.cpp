/*
 * Tests the views built from '#'-separated records: full town, mobile and friends trees, the
 * country grid, the query objects made from edit text, the searches that filter records into trees
 * or grids, the case- and Ё-insensitive MatchFinder, and direction isolation of entry text. Each
 * test builds a RecordList in the given order, passes it to a builder, and flattens the result
 * with dump into indented "text image/selected" lines or "name | code" rows for comparison. Full
 * town trees leave their entries deferred in the district nodes, so tests call MakeAllChildren
 * before dumping. visualOrder uses ICU to turn logical text into display order, to check what the
 * eye reads.
 */
#include "core/directories/recordlist.h"
#include "core/text/safetext.h"
#include "core/views/fullviews.h"
#include "core/views/matching.h"
#include "core/views/searches.h"
#include "treepaths.h"

#include <QTest>

#include <unicode/ubidi.h>

using namespace Qt::StringLiterals;

namespace {

// One line per node: indentation by depth, text, then image/selected image.
void dump(const std::vector<ViewNode> &nodes, int depth, QStringList &out)
{
    // Recurses into children at depth + 1, so each level adds two spaces; a deferred node shows no
    // children until they are made.
    for (const ViewNode &node : nodes) {
        out.append(QString(depth * 2, u' ') + node.text
                   + u" %1/%2"_s.arg(node.imageIndex).arg(node.selectedImageIndex));
        dump(node.children, depth + 1, out);
    }
}

QStringList dump(const TreeModel &model)
{
    QStringList out;
    dump(model, 0, out);
    return out;
}

// One "name | code" row per grid row, in model order.
QStringList dump(const GridModel &model)
{
    QStringList out;
    for (const GridRow &row : model)
        out.append(row.nameCell + u" | "_s + row.codeCell);
    return out;
}

// A list in exactly the given order: the builds take the list order as it is.
RecordList listOf(const QStringList &lines)
{
    RecordList list;
    list.addAll(lines);
    return list;
}

// The text as a left-to-right line shows it, left to right, without the
// direction controls: what the eye reads in a tree row.
QString visualOrder(const QString &text)
{
    // Lays out one paragraph with a left-to-right base, mirrors brackets, and removes the
    // direction controls, so the result can be compared as plain text.
    UErrorCode status = U_ZERO_ERROR;
    UBiDi *bidi = ubidi_open();
    ubidi_setPara(bidi, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), UBIDI_LTR,
                  nullptr, &status);
    // The buffer has room for twice the text plus one unit; the returned length then trims it to
    // what ICU wrote.
    QString visual(text.size() * 2 + 1, Qt::Uninitialized);
    const int32_t length
        = ubidi_writeReordered(bidi, reinterpret_cast<UChar *>(visual.data()), int32_t(visual.size()),
                               UBIDI_DO_MIRRORING | UBIDI_REMOVE_BIDI_CONTROLS, &status);
    ubidi_close(bidi);
    // ICU calls pass a failed status through, so one check after ubidi_close covers both calls.
    // The error text fails the comparison visibly.
    if (U_FAILURE(status))
        return u"ICU error %1"_s.arg(int(status));
    visual.truncate(length);
    return visual;
}

} // namespace

class TestViews : public QObject
{
    Q_OBJECT

private slots:
    void townTree_data();
    void townTree();
    void townEntriesOutliveTheirList();
    void twoLevelTrees_data();
    void twoLevelTrees();
    void countryGrid();
    void splitEntryText_data();
    void splitEntryText();
    void emptyListsFail();

    void treeQuery_data();
    void treeQuery();
    void countryQuery_data();
    void countryQuery();
    void townSearch_data();
    void townSearch();
    void mobileAndFriendsSearch_data();
    void mobileAndFriendsSearch();
    void countrySearch_data();
    void countrySearch();
    void matchingRules_data();
    void matchingRules();
    void matchFinder_data();
    void matchFinder();
    void fieldsKeepTheirOrderOnScreen_data();
    void fieldsKeepTheirOrderOnScreen();
};

void TestViews::townTree_data()
{
    // Town lines are region#district#town#code; the tree shows region, district, then "town
    // [code]" entries, each with images 0/1.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("groups and entry texts")
        << QStringList {u"Пермский край#Пермь#Пермь#342"_s, u"Пермский край#Пермь#Добрянка#34265"_s,
                        u"Пермский край#Кунгур#Кунгур#34271"_s}
        << QStringList {u"Пермский край 0/1"_s,        u"  Кунгур 0/1"_s,
                        u"    Кунгур [34271] 0/1"_s,   u"  Пермь 0/1"_s,
                        u"    Добрянка [34265] 0/1"_s, u"    Пермь [342] 0/1"_s};
    // A missing field reads "--": "Область" alone gives district "--" and entry "-- [--]".
    QTest::newRow("missing fields read --")
        << QStringList {u"Край#Район#Город"_s, u"Область"_s}
        << QStringList {u"Край 0/1"_s,    u"  Район 0/1"_s, u"    Город [--] 0/1"_s,
                        u"Область 0/1"_s, u"  -- 0/1"_s,    u"    -- [--] 0/1"_s};
    // Districts group only under their own top node, so the same "Центр" under А and under Б makes
    // two nodes.
    QTest::newRow("new top node opens a new second level")
        << QStringList {u"А#Центр#1#1"_s, u"Б#Центр#2#2"_s}
        << QStringList {u"А 0/1"_s, u"  Центр 0/1"_s, u"    1 [1] 0/1"_s,
                        u"Б 0/1"_s, u"  Центр 0/1"_s, u"    2 [2] 0/1"_s};
    // Grouping is case-sensitive, and the expected sort puts "край" before "Край".
    QTest::newRow("case differences make separate groups")
        << QStringList {u"Край#Район#1#1"_s, u"край#район#2#2"_s}
        << QStringList {u"край 0/1"_s, u"  район 0/1"_s, u"    2 [2] 0/1"_s,
                        u"Край 0/1"_s, u"  Район 0/1"_s, u"    1 [1] 0/1"_s};
    // Only neighbouring equal keys join. А, Б, А gives two А groups, both sorted ahead of Б, and
    // the first keeps entry 1.
    QTest::newRow("equal keys apart make two groups")
        << QStringList {u"А#x#1#1"_s, u"Б#x#2#2"_s, u"А#x#3#3"_s}
        << QStringList {u"А 0/1"_s,         u"  x 0/1"_s, u"    1 [1] 0/1"_s, u"А 0/1"_s,        u"  x 0/1"_s,
                        u"    3 [3] 0/1"_s, u"Б 0/1"_s,   u"  x 0/1"_s,       u"    2 [2] 0/1"_s};
    // Sorting applies at every level, and ё sorts right after е: б holds е then ё, and б comes
    // before в.
    QTest::newRow("every level sorted, ё after е")
        << QStringList {u"Я#в#ж#1"_s, u"Я#б#ё#1"_s, u"Я#б#е#1"_s, u"А#а#а#1"_s}
        << QStringList {u"А 0/1"_s,         u"  а 0/1"_s, u"    а [1] 0/1"_s,
                        u"Я 0/1"_s,         u"  б 0/1"_s, u"    е [1] 0/1"_s,
                        u"    ё [1] 0/1"_s, u"  в 0/1"_s, u"    ж [1] 0/1"_s};
}

void TestViews::townTree()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    std::optional<TreeModel> model = BuildTownTree(listOf(lines));
    QVERIFY(model);
    // The entries wait in their districts, counted, until they are made.
    qsizetype waiting = 0;
    for (const ViewNode &top : *model) {
        for (const ViewNode &district : top.children) {
            // Before MakeAllChildren a district holds no children, only a deferred mark and a
            // count of waiting entries.
            QVERIFY(district.children.empty() && district.deferred);
            waiting += qsizetype(ChildCount(district));
        }
    }
    // Each line waits as exactly one entry, so the counts add up to the number of lines.
    QCOMPARE(waiting, lines.size());
    MakeAllChildren(*model);
    QCOMPARE(dump(*model), expected);
}

// A reload clears and refills the list while the shown tree still waits to
// make entries from the lines it was built from.
void TestViews::townEntriesOutliveTheirList()
{
    RecordList towns = listOf({u"Край#Район#Город#123"_s, u"Край#Район#Село#45"_s});
    std::optional<TreeModel> model = BuildTownTree(towns);
    QVERIFY(model);
    // Clearing and refilling the list after the build must not change the entries made later: they
    // still come from the two original lines.
    towns.clear();
    towns.addAll(QStringList {u"Другой#Район#Посёлок#9"_s});
    towns.add(u"Ещё#Район#Деревня#8"_s);
    MakeAllChildren(*model);
    QCOMPARE(
        dump(*model),
        QStringList({u"Край 0/1"_s, u"  Район 0/1"_s, u"    Город [123] 0/1"_s, u"    Село [45] 0/1"_s}));
}

void TestViews::twoLevelTrees_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");

    // Mobile and friends trees share one shape: field 1 groups, then "field2 [field3]" entries,
    // with both levels sorted.
    QTest::newRow("groups, brackets, sorted")
        << QStringList {u"Пермский край#МТС#912"_s, u"Пермский край#Билайн#902"_s,
                        u"Алтайский край#Теле2#900"_s}
        << QStringList {u"Алтайский край 0/1"_s, u"  Теле2 [900] 0/1"_s, u"Пермский край 0/1"_s,
                        u"  Билайн [902] 0/1"_s, u"  МТС [912] 0/1"_s};
    // A line with only field 1 still gives an entry, with "--" for the missing name and detail.
    QTest::newRow("only field 1") << QStringList {u"Группа"_s}
                                  << QStringList {u"Группа 0/1"_s, u"  -- [--] 0/1"_s};
    QTest::newRow("case differences make separate groups")
        << QStringList {u"семья#Иван#1"_s, u"Семья#Пётр#2"_s}
        << QStringList {u"семья 0/1"_s, u"  Иван [1] 0/1"_s, u"Семья 0/1"_s, u"  Пётр [2] 0/1"_s};
}

void TestViews::twoLevelTrees()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    const RecordList list = listOf(lines);
    const std::optional<TreeModel> mobile = BuildMobileTree(list);
    const std::optional<TreeModel> friends = BuildFriendsTree(list);
    QVERIFY(mobile);
    QVERIFY(friends);
    QCOMPARE(dump(*mobile), expected);
    QCOMPARE(dump(*friends), expected);
}

void TestViews::countryGrid()
{
    const std::optional<GridModel> model
        = BuildCountryGrid(listOf({u"Япония#81"_s, u"Австрия#43#лишнее"_s, u"Нигде"_s, u"#1"_s}));
    QVERIFY(model);
    QCOMPARE(dump(*model), QStringList({u"Япония | 81"_s, u"Австрия | 43"_s, u"Нигде | --"_s, u"-- | 1"_s}));
}

void TestViews::splitEntryText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isEntry");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("detail");

    QTest::newRow("town entry") << u"Пермь [342]"_s << true << u"Пермь"_s << u"342"_s;
    // The split happens at the last " [" of a text that ends in "]", so earlier brackets stay in
    // the label.
    QTest::newRow("brackets in the label")
        << u"Москва [центр] [495]"_s << true << u"Москва [центр]"_s << u"495"_s;
    QTest::newRow("empty field shown as --") << u"Пермь [--]"_s << true << u"Пермь"_s << u"--"_s;
    QTest::newRow("group") << u"Пермский край"_s << false << QString() << QString();
    // The detail bracket needs a blank before it; "Пермь[342]" is a group text, not an entry.
    QTest::newRow("bracket without a blank") << u"Пермь[342]"_s << false << QString() << QString();
    QTest::newRow("not closed") << u"Пермь [342"_s << false << QString() << QString();
}

void TestViews::splitEntryText()
{
    QFETCH(QString, text);
    QFETCH(bool, isEntry);
    QFETCH(QString, label);
    QFETCH(QString, detail);

    const std::optional<EntryText> parts = SplitEntryText(text);
    QCOMPARE(parts.has_value(), isEntry);
    if (parts) {
        QCOMPARE(parts->label, label);
        QCOMPARE(parts->detail, detail);
    }
}

void TestViews::emptyListsFail()
{
    const RecordList empty;
    // A full view of an empty list returns no model at all, while a search returns an empty one.
    QVERIFY(!BuildTownTree(empty));
    QVERIFY(!BuildMobileTree(empty));
    QVERIFY(!BuildFriendsTree(empty));
    QVERIFY(!BuildCountryGrid(empty));
    // A search over an empty list is no failure, just nothing found.
    QVERIFY(BuildTownSearch(empty, MakeTreeQuery(u"a"_s)).empty());
    QVERIFY(BuildCountrySearch(empty, MakeCountryQuery(u"a"_s)).empty());
}

void TestViews::treeQuery_data()
{
    QTest::addColumn<QString>("editText");
    QTest::addColumn<QString>("historyText");
    QTest::addColumn<QString>("matchText");
    QTest::addColumn<bool>("blank");
    // matchText is the edit text upper-cased as typed; historyText is trimmed, case kept.
    QTest::newRow("plain") << u"пермь"_s << u"пермь"_s << u"ПЕРМЬ"_s << false;
    QTest::newRow("blanks around: trimmed for history only")
        << u"  пе\t"_s << u"пе"_s << u"  ПЕ\t"_s << false;
    QTest::newRow("spaces only") << u"   "_s << QString() << u"   "_s << true;
    // Tabs and control characters count as blank, like spaces.
    QTest::newRow("control characters only") << u"\t\x01"_s << QString() << u"\t\x01"_s << true;
    QTest::newRow("empty") << QString() << QString() << QString() << true;
    // A no-break space is text, not blank.
    QTest::newRow("no-break space is not blank") << u"\u00a0"_s << u"\u00a0"_s << u"\u00a0"_s << false;
}

void TestViews::treeQuery()
{
    QFETCH(QString, editText);
    QFETCH(QString, historyText);
    QFETCH(QString, matchText);
    QFETCH(bool, blank);
    const TreeQuery query = MakeTreeQuery(editText);
    QCOMPARE(query.historyText, historyText);
    QCOMPARE(query.matchText, matchText);
    QCOMPARE(query.isBlank(), blank);
}

void TestViews::countryQuery_data()
{
    QTest::addColumn<QString>("editText");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isCode");
    QTest::newRow("digits") << u"7"_s << u"7"_s << true;
    // The text is trimmed. isCode holds only when every character is an ASCII digit, so "+7",
    // "1-876", "1 876" and an Arabic-Indic digit are not codes.
    QTest::newRow("digits with spaces around") << u" 044 "_s << u"044"_s << true;
    QTest::newRow("plus sign") << u"+7"_s << u"+7"_s << false;
    QTest::newRow("hyphen inside") << u"1-876"_s << u"1-876"_s << false;
    QTest::newRow("inner space") << u"1 876"_s << u"1 876"_s << false;
    QTest::newRow("arabic-indic digits are no code") << u"\u0667"_s << u"\u0667"_s << false;
    QTest::newRow("name") << u"\tросс "_s << u"росс"_s << false;
    QTest::newRow("blank") << u"  "_s << QString() << false;
    // Trimming comes before the cut: two spaces and 300 nines become exactly 255 nines.
    QTest::newRow("cut to 255") << u"  "_s + QString(300, u'9') << QString(255, u'9') << true;
}

void TestViews::countryQuery()
{
    QFETCH(QString, editText);
    QFETCH(QString, text);
    QFETCH(bool, isCode);
    const CountryQuery query = MakeCountryQuery(editText);
    QCOMPARE(query.text, text);
    QCOMPARE(query.isCode, isCode);
    QCOMPARE(query.isBlank(), text.isEmpty());
}

void TestViews::townSearch_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("editText");
    QTest::addColumn<QStringList>("expected");

    // "Москва" has no '#', so a "#" query leaves it out.
    const QStringList towns {u"Пермский край#Пермь#Пермь#342"_s, u"Пермский край#Пермь#Добрянка#34265"_s,
                             u"Удмуртия#Ижевск#Ижевск#3412"_s, u"Москва"_s};
    // Found entries carry images 1/1 and groups 0/1; results are sorted as in the full tree.
    QTest::newRow("lower case finds capitals, sorted, images")
        << towns << u"пЕРМ"_s
        << QStringList {u"Пермский край 0/1"_s, u"  Пермь 0/1"_s, u"    Добрянка [34265] 1/1"_s,
                        u"    Пермь [342] 1/1"_s};
    // The query runs over the whole line, separators included, so "ь#342" spans the town and code
    // fields.
    QTest::newRow("query spans fields")
        << towns << u"ь#342"_s
        << QStringList {u"Пермский край 0/1"_s, u"  Пермь 0/1"_s, u"    Пермь [342] 1/1"_s};
    QTest::newRow("separator alone matches lines that have one")
        << towns << u"#"_s
        << QStringList {u"Пермский край 0/1"_s,    u"  Пермь 0/1"_s,  u"    Добрянка [34265] 1/1"_s,
                        u"    Пермь [342] 1/1"_s,  u"Удмуртия 0/1"_s, u"  Ижевск 0/1"_s,
                        u"    Ижевск [3412] 1/1"_s};
    // "  пе" as typed finds "  ПЕ", so only that record is shown. Its leading blanks stay in the
    // entry, giving four spaces of indent plus two.
    QTest::newRow("untrimmed query keeps its spaces")
        << QStringList {u"А#Район#  ПЕ#1"_s, u"А#Район#ПЕ#2"_s} << u"  пе"_s
        << QStringList {u"А 0/1"_s, u"  Район 0/1"_s, u"      ПЕ [1] 1/1"_s};
    // The Б record is filtered out first, which leaves the two А records next to each other in one
    // group.
    QTest::newRow("grouping looks at matching records only")
        << QStringList {u"Р#А#1#x"_s, u"Р#Б#2#y"_s, u"Р#А#3#x"_s} << u"#x"_s
        << QStringList {u"Р 0/1"_s, u"  А 0/1"_s, u"    1 [x] 1/1"_s, u"    3 [x] 1/1"_s};
    QTest::newRow("new top node opens a new second level")
        << QStringList {u"А#Центр#1#x"_s, u"Б#Центр#2#x"_s} << u"x"_s
        << QStringList {u"А 0/1"_s, u"  Центр 0/1"_s, u"    1 [x] 1/1"_s,
                        u"Б 0/1"_s, u"  Центр 0/1"_s, u"    2 [x] 1/1"_s};
    // Nothing found gives an empty model, not a missing one.
    QTest::newRow("nothing found") << towns << u"Казань"_s << QStringList();
}

void TestViews::townSearch()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, editText);
    QFETCH(QStringList, expected);
    QCOMPARE(dump(BuildTownSearch(listOf(lines), MakeTreeQuery(editText))), expected);
}

void TestViews::mobileAndFriendsSearch_data()
{
    QTest::addColumn<bool>("mobile");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("editText");
    QTest::addColumn<QStringList>("expected");

    // The Теле2 line has an empty third field, shown as "--".
    const QStringList operators {u"Пермский край#МТС#912"_s, u"Пермский край#Билайн#902"_s,
                                 u"Алтайский край#Теле2#"_s};
    // Mobile search looks in fields 1 and 3, shows entries with round brackets, and keeps list
    // order.
    QTest::newRow("mobile: field 3") << true << operators << u"91"_s
                                     << QStringList {u"Пермский край 0/1"_s, u"  МТС (912) 1/1"_s};
    QTest::newRow("mobile: field 1, list order, not sorted")
        << true << operators << u"край"_s
        << QStringList {u"Пермский край 0/1"_s, u"  МТС (912) 1/1"_s, u"  Билайн (902) 1/1"_s,
                        u"Алтайский край 0/1"_s, u"  Теле2 (--) 1/1"_s};
    QTest::newRow("mobile: field 2 is not searched") << true << operators << u"билайн"_s << QStringList();
    // The line holds no hyphen, yet "-" finds it: its empty field is matched as the "--" it shows.
    QTest::newRow("mobile: hyphen finds empty fields")
        << true << operators << u"-"_s << QStringList {u"Алтайский край 0/1"_s, u"  Теле2 (--) 1/1"_s};
    // Unlike the full tree, the search groups ignore case; the group takes the spelling of its
    // first record.
    QTest::newRow("mobile: groups ignore case, named by the first")
        << true << QStringList {u"пермь#МТС#912"_s, u"ПЕРМЬ#Билайн#902"_s} << u"9"_s
        << QStringList {u"пермь 0/1"_s, u"  МТС (912) 1/1"_s, u"  Билайн (902) 1/1"_s};
    // With Б filtered out, А and а become neighbours and share the group "А".
    QTest::newRow("mobile: grouping looks at matching records only")
        << true << QStringList {u"А#x#1"_s, u"Б#y#2"_s, u"а#z#1"_s} << u"1"_s
        << QStringList {u"А 0/1"_s, u"  x (1) 1/1"_s, u"  z (1) 1/1"_s};

    const QStringList friends {u"Семья#Иванов Иван#+7 555-00-01"_s, u"Работа#Петров#555-01-23"_s};
    // Friends search looks in fields 2 and 3 only.
    QTest::newRow("friends: field 2") << false << friends << u"ИВАН"_s
                                      << QStringList {u"Семья 0/1"_s, u"  Иванов Иван (+7 555-00-01) 1/1"_s};
    QTest::newRow("friends: field 3")
        << false << friends << u"01-2"_s << QStringList {u"Работа 0/1"_s, u"  Петров (555-01-23) 1/1"_s};
    QTest::newRow("friends: field 1 is not searched") << false << friends << u"семья"_s << QStringList();
}

void TestViews::mobileAndFriendsSearch()
{
    QFETCH(bool, mobile);
    QFETCH(QStringList, lines);
    QFETCH(QString, editText);
    QFETCH(QStringList, expected);
    const RecordList list = listOf(lines);
    const TreeQuery query = MakeTreeQuery(editText);
    QCOMPARE(dump(mobile ? BuildMobileSearch(list, query) : BuildFriendsSearch(list, query)), expected);
}

void TestViews::countrySearch_data()
{
    QTest::addColumn<QString>("editText");
    QTest::addColumn<QStringList>("expected");
    // A code query must equal field 2 exactly. " 7 " finds both 7s in list order, while "07", "1"
    // (against 1876) and the "2" in "Остров 2" find nothing.
    QTest::newRow("code equals field 2 exactly")
        << u" 7 "_s << QStringList {u"Россия | 7"_s, u"Казахстан | 7"_s};
    QTest::newRow("leading zero counts") << u"07"_s << QStringList();
    QTest::newRow("code is not a prefix") << u"1"_s << QStringList();
    QTest::newRow("digits in a name are not a code") << u"2"_s << QStringList();
    // A query that is not a code matches as a substring: "+1" and "1-8" both fall inside "+1-876".
    QTest::newRow("plus sign: substring") << u"+1"_s << QStringList {u"Ямайка | +1-876"_s};
    QTest::newRow("hyphenated digits: substring") << u"1-8"_s << QStringList {u"Ямайка | +1-876"_s};
    QTest::newRow("lower case finds capitals") << u"РОСС"_s << QStringList {u"Россия | 7"_s};
    // "-" finds the hyphen in "+1-876" and the missing code of "Остров 2", shown as "--".
    QTest::newRow("hyphen finds empty fields")
        << u"-"_s << QStringList {u"Ямайка | +1-876"_s, u"Остров 2 | --"_s};
    QTest::newRow("nothing") << u"Атлантида"_s << QStringList();
}

void TestViews::countrySearch()
{
    QFETCH(QString, editText);
    QFETCH(QStringList, expected);
    const RecordList countries
        = listOf({u"Россия#7"_s, u"Ямайка#+1-876"_s, u"Казахстан#7"_s, u"США#1876"_s, u"Остров 2"_s});
    QCOMPARE(dump(BuildCountrySearch(countries, MakeCountryQuery(editText))), expected);
}

void TestViews::fieldsKeepTheirOrderOnScreen_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("shown"); // the full views' entry as the eye reads it

    // A right-to-left override left open at the end of a name must not reverse the detail after
    // it.
    QTest::newRow("override at the end of a name")
        << u"Петров Пётр\u202E"_s << u"+7 (000) 555-12-34"_s << u"Петров Пётр [+7 (000) 555-12-34]"_s;
    // A Hebrew name shows reversed within itself but stays to the left of the bracket.
    QTest::newRow("right-to-left name")
        << u"\u05D0\u05D1\u05D2"_s << u"+7 555"_s << u"\u05D2\u05D1\u05D0 [+7 555]"_s;
    // An override inside the detail reverses only "123", to "321".
    QTest::newRow("override inside the detail stays there") << u"Иван"_s << u"\u202E123"_s << u"Иван [321]"_s;
    // A stray isolate end must not cancel the protection: the override reverses only the name,
    // "навИ".
    QTest::newRow("stray isolate end before an override")
        << u"\u2069\u202EИван"_s << u"555-12"_s << u"навИ [555-12]"_s;
    QTest::newRow("unclosed isolate in a name") << u"\u2067Иван"_s << u"+7 555"_s << u"Иван [+7 555]"_s;
    QTest::newRow("embedding without its end") << u"\u202BИван"_s << u"+7 555"_s << u"Иван [+7 555]"_s;
    // Arabic-Indic digits in both fields keep label first and detail second.
    QTest::newRow("arabic digits in both fields") << u"\u0663"_s << u"\u0664"_s << u"\u0663 [\u0664]"_s;
    QTest::newRow("right-to-left mark") << u"Иван\u200F"_s << u"555 12"_s << u"Иван [555 12]"_s;
    QTest::newRow("plain fields") << u"Иванов Иван"_s << u"+7 555-00-01"_s << u"Иванов Иван [+7 555-00-01]"_s;
}

void TestViews::fieldsKeepTheirOrderOnScreen()
{
    QFETCH(QString, label);
    QFETCH(QString, detail);
    QFETCH(QString, shown);

    // The plain text without isolation. If needsDirectionIsolation finds nothing to guard in it,
    // each view must show the fields exactly as given.
    const QString plain = label + u" ["_s + detail + u']';
    auto check = [&](const QString &text, const QString &expected) {
        QCOMPARE(visualOrder(text), expected);
        // Fields that cannot disturb others stay exactly as they are.
        if (!needsDirectionIsolation(plain))
            QCOMPARE(text, expected);
    };

    const RecordList friends = listOf({u"Работа#"_s + label + u'#' + detail});
    const auto friendsTree = BuildFriendsTree(friends);
    // One group with one entry, so front() reaches the only record.
    QVERIFY(friendsTree && friendsTree->size() == 1 && friendsTree->front().children.size() == 1);
    check(friendsTree->front().children.front().text, shown);

    const RecordList towns = listOf({u"Край#Город#"_s + label + u'#' + detail});
    auto townTree = BuildTownTree(towns);
    QVERIFY(townTree && townTree->size() == 1);
    // The town entry exists only once the deferred children are made.
    MakeAllChildren(*townTree);
    check(townTree->front().children.front().children.front().text, shown);

    // A search shows its entries the same way, in round brackets.
    const TreeModel found = BuildFriendsSearch(friends, MakeTreeQuery(detail));
    QVERIFY(found.size() == 1 && found.front().children.size() == 1);
    check(found.front().children.front().text, QString(shown).replace(u'[', u'(').replace(u']', u')'));
    const TreeModel foundTowns = BuildTownSearch(towns, MakeTreeQuery(detail));
    QVERIFY(foundTowns.size() == 1);
    check(foundTowns.front().children.front().children.front().text, shown);
}

void TestViews::matchingRules_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("editText");
    QTest::addColumn<QStringList>("expected");

    // Tree results below are compared as leaf paths, in the "group / ... / entry" form of these
    // strings.
    const QStringList towns {u"Московская область#Королёв#Королёв#495"_s,
                             u"Орловская область#Орёл#Орёл#4862"_s, u"Пермский край#Пермь#Пермь#342"_s,
                             u"Республика Карелия#Медвежьегорск#Огорелыши#81434"_s,
                             u"Тверская область#Еловка#Ёлкино#48234"_s};
    const QString korolev = u"Московская область / Королёв / Королёв [495]"_s;
    const QString orel = u"Орловская область / Орёл / Орёл [4862]"_s;
    const QString ogorelyshi = u"Республика Карелия / Медвежьегорск / Огорелыши [81434]"_s;
    const QString perm = u"Пермский край / Пермь / Пермь [342]"_s;
    const QString yolkino = u"Тверская область / Еловка / Ёлкино [48234]"_s;
    QTest::newRow("town: е finds ё, shown as written")
        << u"town"_s << towns << u"королев"_s << QStringList {korolev};
    // "Орел" finds Орёл and also Огорелыши, whose upper case contains ОРЕЛ.
    QTest::newRow("town: е still finds е")
        << u"town"_s << towns << u"Орел"_s << QStringList {orel, ogorelyshi};
    QTest::newRow("town: ё finds е") << u"town"_s << towns << u"огорЁл"_s << QStringList {ogorelyshi};
    QTest::newRow("town: capital Ё and small ё alike")
        << u"town"_s << towns << u"ёлк"_s << QStringList {yolkino};
    // "ЕЛ" finds ЁЛ in Орёл and Ёлкино and ЕЛ in Огорелыши; Королёв has ЛЁ, not ЁЛ.
    QTest::newRow("town: Е finds Ё and е")
        << u"town"_s << towns << u"ЕЛ"_s << QStringList {orel, ogorelyshi, yolkino};
    // ß grows to SS in upper case, which forces the slow path; Ё must still read as Е there.
    QTest::newRow("town: ё on the slow path (ß)") << u"town"_s << QStringList {u"Straße#Ёж#Ёжики#1"_s}
                                                  << u"ЕЖИК"_s << QStringList {u"Straße / Ёж / Ёжики [1]"_s};
    QTest::newRow("town: trailing blank") << u"town"_s << towns << u"Пермь "_s << QStringList {perm};
    QTest::newRow("town: leading blank") << u"town"_s << towns << u" пермь"_s << QStringList {perm};
    QTest::newRow("town: tab and blanks around")
        << u"town"_s << towns << u"\t королёв  "_s << QStringList {korolev};
    // " орел" with its blank finds "Новый Орёл" as typed, so no trimmed retry happens and the
    // plain "Орёл" line stays out.
    QTest::newRow("town: blanks kept while the typed text finds")
        << u"town"_s << QStringList {u"А#Б#Новый Орёл#1"_s, u"А#Б#Орёл#2"_s} << u" орел"_s
        << QStringList {u"А / Б / Новый Орёл [1]"_s};
    // Only blanks at the ends are dropped; the double blank inside still has to match, and nothing
    // has it.
    QTest::newRow("town: inner blanks are no blanks at the ends")
        << u"town"_s << towns << u"Пермский  край"_s << QStringList();
    QTest::newRow("town: blanks only find nothing, not everything")
        << u"town"_s << towns << u"   "_s << QStringList();
    QTest::newRow("town: nothing found, blanks or not")
        << u"town"_s << towns << u" Казань "_s << QStringList();

    const QStringList operators {u"Орёл#МТС#910"_s, u"Орел#Билайн#903"_s, u"Пермь#Мегафон#922"_s};
    // Matching folds ё, but groups still compare the record text, so Орёл and Орел stay two
    // groups.
    QTest::newRow("mobile: ё in field 1, groups stay apart")
        << u"mobile"_s << operators << u"орел"_s
        << QStringList {u"Орёл / МТС (910)"_s, u"Орел / Билайн (903)"_s};
    QTest::newRow("mobile: trailing blank")
        << u"mobile"_s << operators << u"922 "_s << QStringList {u"Пермь / Мегафон (922)"_s};
    QTest::newRow("mobile: field 2 is still not searched")
        << u"mobile"_s << operators << u" мтс "_s << QStringList();

    const QStringList friends {u"Работа#Семёнов Пётр#555-01-23"_s, u"Семья#Федоров#555-00-01"_s};
    QTest::newRow("friends: е finds ё")
        << u"friends"_s << friends << u"ПЕТР"_s << QStringList {u"Работа / Семёнов Пётр (555-01-23)"_s};
    QTest::newRow("friends: ё finds е")
        << u"friends"_s << friends << u"фёдоров"_s << QStringList {u"Семья / Федоров (555-00-01)"_s};
    QTest::newRow("friends: blank pasted before a number")
        << u"friends"_s << friends << u" 555-01"_s << QStringList {u"Работа / Семёнов Пётр (555-01-23)"_s};

    const QStringList countries {u"Кот-д’Ивуар#225"_s, u"Остров Рождёства#61"_s, u"Россия#7"_s};
    QTest::newRow("country: е finds ё")
        << u"country"_s << countries << u"рождеств"_s << QStringList {u"Остров Рождёства | 61"_s};
    QTest::newRow("country: blanks around a code")
        << u"country"_s << countries << u" 7 "_s << QStringList {u"Россия | 7"_s};
    QTest::newRow("country: case") << u"country"_s << countries << u"кОт-Д"_s
                                   << QStringList {u"Кот-д’Ивуар | 225"_s};
}

// The same matching rules in all four searches: letter case ignored, Ё read
// as Е on both sides, blanks at the ends of a tree query dropped only when
// the text as typed finds nothing. What is shown stays as the record writes it.
void TestViews::matchingRules()
{
    QFETCH(QString, search);
    QFETCH(QStringList, lines);
    QFETCH(QString, editText);
    QFETCH(QStringList, expected);
    const RecordList list = listOf(lines);
    QStringList found;
    if (search == u"country") {
        found = dump(BuildCountrySearch(list, MakeCountryQuery(editText)));
    } else {
        const TreeQuery query = MakeTreeQuery(editText);
        // The search named in the row picks the builder; any name other than town or mobile means
        // friends.
        TreeModel model = search == u"town" ? BuildTownSearch(list, query)
            : search == u"mobile"           ? BuildMobileSearch(list, query)
                                            : BuildFriendsSearch(list, query);
        found = leafPaths(model);
    }
    QCOMPARE(found, expected);
}

void TestViews::matchFinder_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::newRow("lower finds upper") << u"пермь"_s << u"ПЕРМСКИЙ КРАЙ#ПЕРМЬ"_s << true;
    QTest::newRow("upper finds lower") << u"ПЕРМЬ"_s << u"г. пермь"_s << true;
    QTest::newRow("е finds ё") << u"елки"_s << u"Ёлки"_s << true;
    QTest::newRow("ё finds е") << u"королёв"_s << u"КОРОЛЕВ"_s << true;
    QTest::newRow("absent") << u"казань"_s << u"Пермь"_s << false;
    QTest::newRow("longer than text") << u"пермский"_s << u"пермь"_s << false;
    QTest::newRow("at the end") << u"342"_s << u"Пермь#342"_s << true;
    QTest::newRow("empty query") << QString() << u"x"_s << true;
    // After "пп" fails against "ППП", the search must restart one unit later, not after the
    // partial match.
    QTest::newRow("after a false start") << u"ппе"_s << u"ПППЕ"_s << true;
    QTest::newRow("false starts only") << u"ппе"_s << u"ппппп"_s << false;
    // Upper case may be longer than the text: ß becomes SS.
    QTest::newRow("sharp s grows into the query") << u"ss"_s << u"ß"_s << true;
    QTest::newRow("sharp s at the end of the text") << u"ассs"_s << u"Ассß"_s << true;
    QTest::newRow("sharp s and ё on the slow path") << u"strasse ёж"_s << u"Straße ЕЖ"_s << true;
    // A query with a dot or a digit looks for it first, eight units a step.
    QTest::newRow("dot beyond the first eight units")
        << u"пос. н"_s << u"Область#Район#пос. Новый#12345"_s << true;
    // Each dot in the text has the wrong neighbours: no blank after it, or "по" before it.
    QTest::newRow("dots whose neighbours differ")
        << u"пос. н"_s << u"Область#пос.Новый#пос. x#по. н"_s << false;
    // The query's dot needs a letter before it, and the text's only dot is its first character, so
    // there is no room.
    QTest::newRow("dot too near the start") << u"с. н"_s << u". нет, без него"_s << false;
    QTest::newRow("dot after sharp s, slow path") << u"sse."_s << u"Große Straße. Дом"_s << true;
    QTest::newRow("sharp s, no dot found") << u"пос. н"_s << u"Straße 12345678 пос"_s << false;
    // The digit to anchor on is the very last unit of the text.
    QTest::newRow("digit anchor at the very end")
        << u"8442"_s << u"Волгоградская область#Волгоград#8442"_s << true;
}

void TestViews::matchFinder()
{
    QFETCH(QString, query);
    QFETCH(QString, text);
    QFETCH(bool, found);
    MatchFinder finder(query);
    // A fresh finder per row, so the first call sees no earlier text.
    QCOMPARE(finder.foundIn(text), found);
    // The finder reuses its buffer: a second, shorter text must not see the
    // first one's leftovers.
    QCOMPARE(finder.foundIn(u"x"_s), query.isEmpty() || query.toUpper() == u"X"_s);
}

QTEST_GUILESS_MAIN(TestViews)
#include "tst_views.moc"
