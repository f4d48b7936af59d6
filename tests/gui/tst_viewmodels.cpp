/*
 * Tests the tree and grid item models and the code tree view. Trees of ViewNode values, built with
 * node() or by BuildTownTree from a RecordList, are handed to a ViewNodeModel through setTree().
 * They are then read back through the QAbstractItemModel interface: find() looks nodes up by their
 * display path, and QAbstractItemModelTester checks every signal and index. The town-tree test
 * compares an on-demand model against a copy expanded with MakeAllChildren. The last two tests
 * attach the model to a CodeTreeView and check that only a change of current index opens or closes
 * nodes.
 */
#include "core/directories/recordlist.h"
#include "core/views/fullviews.h"
#include "gui/mainwindow/codeviews.h"
#include "gui/mainwindow/viewnodemodel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds one node with image index 0 and selected-image index 1 unless given; children are moved
// in, so callers can nest node() calls to write a whole branch in one expression.
ViewNode node(const QString &text, std::vector<ViewNode> children = {}, int image = 0, int selected = 1)
{
    ViewNode n;
    n.text = text;
    n.imageIndex = image;
    n.selectedImageIndex = selected;
    n.children = std::move(children);
    return n;
}

// Three levels, a childless root, and a deeper branch.
TreeModel fixtureTree()
{
    // Root rows are: row 0 with two levels under it, row 1 with no children (checked by
    // hasChildren at the tests), and row 2 a single chain five deep, a to e.
    TreeModel tree;
    tree.push_back(
        node(u"Московская область"_s,
             {node(u"Подольский район"_s, {node(u"Подольск [4967]"_s, {}, 1, 1), node(u"Климовск [4967]"_s)}),
              node(u"Коломна"_s, {node(u"Коломна [496]"_s)})}));
    tree.push_back(node(u"Пустая"_s));
    tree.push_back(node(u"a"_s, {node(u"b"_s, {node(u"c"_s, {node(u"d"_s, {node(u"e"_s)})})})}));
    return tree;
}

// Resolves a path of display texts one level at a time from the invisible root, scanning every row
// of column 0; if two siblings share a text the last one wins. A missing segment returns an
// invalid index at once, which callers must check with isValid().
QModelIndex find(QAbstractItemModel *model, const QStringList &path)
{
    QModelIndex index;
    for (const QString &text : path) {
        QModelIndex found;
        // With an invalid index, rowCount and index address the top-level rows, so the first path
        // segment is matched against the roots.
        for (int row = 0; row < model->rowCount(index); ++row) {
            if (model->index(row, 0, index).data().toString() == text)
                found = model->index(row, 0, index);
        }
        if (!found.isValid())
            return {};
        index = found;
    }
    return index;
}

} // namespace

class TestViewModels : public QObject
{
    Q_OBJECT

private slots:
    void treeModelUnderTester_data();
    void treeModelUnderTester();
    void parentsOfAWideTree();
    void deferredEntries();
    void gridModelUnderTester_data();
    void gridModelUnderTester();
    void autoExpand();
    void focusAloneExpandsNothing();
};

void TestViewModels::treeModelUnderTester_data()
{
    QTest::addColumn<bool>("empty");
    QTest::newRow("fixture") << false;
    QTest::newRow("empty") << true;
}

void TestViewModels::treeModelUnderTester()
{
    QFETCH(bool, empty);
    NodeImages images;
    ViewNodeModel model(&images);
    // Attached before any content is set, so the tester watches the reset signals of both setTree
    // calls and rechecks the whole model after each one.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setTree(empty ? TreeModel() : fixtureTree());
    // A second content replaces the first whole.
    model.setTree(empty ? TreeModel() : fixtureTree());
    if (empty) {
        QCOMPARE(model.rowCount(), 0);
        return;
    }
    QCOMPARE(model.rowCount(), 3);
    // The chain root "a" is top-level row 2; four parent() steps from "e" must land on it and a
    // fifth on the root, proving parent links hold five levels down.
    const QModelIndex e = find(&model, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s});
    QVERIFY(e.isValid());
    QCOMPARE(e.parent().parent().parent().parent(), model.index(2, 0));
    QCOMPARE(e.parent().parent().parent().parent().parent(), QModelIndex());
    const QModelIndex klimovsk
        = find(&model, {u"Московская область"_s, u"Подольский район"_s, u"Климовск [4967]"_s});
    // Климовск is the second child of its district, so its row is 1 whatever rows its siblings
    // have.
    QCOMPARE(klimovsk.row(), 1);
    QCOMPARE(klimovsk.parent().data().toString(), u"Подольский район"_s);
    QVERIFY(!model.hasChildren(model.index(1, 0)));
    QVERIFY(model.flags(klimovsk) & Qt::ItemIsSelectable);
    QVERIFY(!(model.flags(klimovsk) & Qt::ItemIsEditable));
}

void TestViewModels::parentsOfAWideTree()
{
    // Many groups of many entries: every entry finds its own parent and row.
    TreeModel tree;
    // 200 groups of 500 entries, 100 000 in all; the sampled groups and entries hit the first, a
    // middle and the last row so parent() and row() are checked at both edges of a wide level.
    for (int group = 0; group < 200; ++group) {
        ViewNode g = node(u"group %1"_s.arg(group));
        for (int entry = 0; entry < 500; ++entry)
            g.children.push_back(node(u"entry %1.%2"_s.arg(group).arg(entry)));
        tree.push_back(std::move(g));
    }
    NodeImages images;
    ViewNodeModel model(&images);
    model.setTree(std::move(tree));
    for (int group : {0, 1, 117, 199}) {
        const QModelIndex g = model.index(group, 0);
        for (int entry : {0, 250, 499}) {
            const QModelIndex e = model.index(entry, 0, g);
            QCOMPARE(e.data().toString(), u"entry %1.%2"_s.arg(group).arg(entry));
            QCOMPARE(e.parent(), g);
            QCOMPARE(e.row(), entry);
        }
        QCOMPARE(g.parent(), QModelIndex());
    }
}

// A full town view's entries are made when a district's rows are first asked
// for, in any order of districts, and then behave like entries made at once.
void TestViewModels::deferredEntries()
{
    RecordList towns;
    QStringList lines;
    for (int region = 0; region < 7; ++region) {
        for (int district = 0; district < 9; ++district) {
            // Each district gets 1 + (region + district) % 4 towns, so counts vary from 1 to 4:
            // region 6, district 8 gives 14 % 4 = 2, so 3 towns. Town names count down from Село 8
            // while the last field counts up.
            for (int town = 0; town < 1 + (region + district) % 4; ++town)
                lines.append(
                    u"Край %1#Район %2#Село %3#%4"_s.arg(region).arg(district).arg(8 - town).arg(town));
        }
    }
    towns.addAll(lines);
    towns.setSorted(true);
    // Returns an empty optional on failure, which the QVERIFY turns into a failed test.
    std::optional<TreeModel> built = BuildTownTree(towns);
    QVERIFY(built);
    // A copy taken before the model gets the tree; MakeAllChildren fills in the entries on it,
    // giving the expected contents that the model must produce on demand.
    TreeModel whole = *built;
    MakeAllChildren(whole);

    NodeImages images;
    ViewNodeModel model(&images);
    model.setTree(std::move(*built));
    const QModelIndex firstDistrict = model.index(0, 0, model.index(0, 0));
    // Asking whether there are rows makes nothing.
    QVERIFY(model.hasChildren(firstDistrict));
    QVERIFY(!(model.flags(firstDistrict) & Qt::ItemNeverHasChildren));
    // Still empty after hasChildren and flags were asked for, which shows neither call built the
    // district's entries.
    QVERIFY(model.tree()[0].children[0].children.empty());
    // Districts opened out of order, the last first.
    for (int region : {6, 0, 3, 5, 1, 2, 4}) {
        const QModelIndex r = model.index(region, 0);
        for (int district : {8, 0, 4, 7, 1, 6, 2, 5, 3}) {
            const QModelIndex d = model.index(district, 0, r);
            const std::vector<ViewNode> &expected = whole[size_t(region)].children[size_t(district)].children;
            // This rowCount is the first request for the district's rows, the point at which its
            // entries are made.
            QCOMPARE(model.rowCount(d), int(expected.size()));
            for (int row = 0; row < model.rowCount(d); ++row) {
                const QModelIndex e = model.index(row, 0, d);
                QCOMPARE(e.data().toString(), expected[size_t(row)].text);
                QCOMPARE(e.parent(), d);
                QCOMPARE(e.row(), row);
                // Entries are leaves; districts, by contrast, must not carry this flag even before
                // their entries exist.
                QVERIFY(model.flags(e) & Qt::ItemNeverHasChildren);
            }
            QCOMPARE(d.parent(), r);
        }
    }

    // The same tree fresh under the tester, which opens every node itself.
    std::optional<TreeModel> again = BuildTownTree(towns);
    QVERIFY(again);
    ViewNodeModel tested(&images);
    QAbstractItemModelTester tester(&tested, QAbstractItemModelTester::FailureReportingMode::QtTest);
    tested.setTree(std::move(*again));
    // Seven regions were generated, so seven top-level rows, with the tester having walked every
    // one of them.
    QCOMPARE(tested.rowCount(), 7);
}

void TestViewModels::gridModelUnderTester_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("empty") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
}

void TestViewModels::gridModelUnderTester()
{
    QFETCH(int, rows);
    GridRowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    GridModel grid;
    for (int row = 0; row < rows; ++row)
        grid.push_back({u"Страна %1"_s.arg(row), QString::number(row + 1)});
    model.setRows(grid);
    // Never fewer than one row; an empty grid shows one row of empty cells.
    QCOMPARE(model.rowCount(), qMax(1, rows));
    QCOMPARE(model.columnCount(), 2);
    if (rows == 0) {
        QCOMPARE(model.index(0, 0).data().toString(), QString());
        QCOMPARE(model.index(0, 1).data().toString(), QString());
    } else {
        // For rows = 3 the last row, 2, holds "Страна 2" and "3".
        QCOMPARE(model.index(rows - 1, 0).data().toString(), u"Страна %1"_s.arg(rows - 1));
        QCOMPARE(model.index(rows - 1, 1).data().toString(), QString::number(rows));
    }
}

void TestViewModels::autoExpand()
{
    NodeImages images;
    ViewNodeModel model(&images);
    model.setTree(fixtureTree());
    CodeTreeView view;
    view.setModel(&model);
    view.show();
    const QModelIndex moscow = model.index(0, 0);
    const QModelIndex podolsk = find(&model, {u"Московская область"_s, u"Подольский район"_s});
    const QModelIndex a = model.index(2, 0);

    // Making a node current is enough to expand it; no expand() call is made.
    view.setCurrentIndex(moscow);
    QVERIFY(view.isExpanded(moscow));
    // Selecting a node inside the selected one keeps the outer one open.
    view.setCurrentIndex(podolsk);
    QVERIFY(view.isExpanded(podolsk));
    QVERIFY(view.isExpanded(moscow));
    // Selecting elsewhere collapses the node that lost the selection.
    view.setCurrentIndex(a);
    QVERIFY(view.isExpanded(a));
    QVERIFY(!view.isExpanded(podolsk));

    // A new content comes collapsed.
    model.setTree(fixtureTree());
    // The chain root is at row 2 again after the reset, and was expanded before it; the view must
    // not carry that state over to the new content.
    QVERIFY(!view.isExpanded(model.index(2, 0)));
}

void TestViewModels::focusAloneExpandsNothing()
{
    NodeImages images;
    ViewNodeModel model(&images);
    model.setTree(fixtureTree());
    CodeTreeView view;
    view.setModel(&model);
    view.show();
    // The view has to be the active window before it can take keyboard focus, so the focus check
    // is meaningful.
    QApplication::setActiveWindow(&view);
    QVERIFY(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    QTRY_VERIFY(view.hasFocus());
    // Focus made the first row available to the view, yet no node is open without a change of
    // current index.
    QVERIFY(!view.isExpanded(model.index(0, 0)));
}

QTEST_MAIN(TestViewModels)
#include "tst_viewmodels.moc"
