/*
 * Drives the main window through the tests: each one builds a temporary application folder from a
 * set of directory files with makeFolder, starts a Program on it, shows frmMain and then works its
 * tabs, search boxes, views and toolbar buttons as a user would. init and cleanup give every test
 * a fresh QTemporaryDir, and the Program is destroyed before that folder. ModalRecorder is read
 * back as a log of wait:, message: and about entries. services.setMessageWatcher answers boxes
 * without showing them, and opened collects the URLs the program hands to the desktop. Most tests
 * go through startQuiet, which skips About and fails on any message box during the first show.
 */
#include "core/directories/prefetch.h"
#include "gui/mainwindow/searchtab.h"
#include "gui/shell/closeonsignal.h"
#include "gui/widgets/guicommon.h"
#include "gui/widgets/linklabel.h"
#include "guitest.h"
#include "testconfig.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSemaphore>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;
using namespace guitest;

namespace {

// The switch that starts the program without the About window. startupSwitch shows the rules: case
// does not matter, the whole word must match with nothing added, and it only counts as the first
// argument.
const QString Quiet = u"QUILLMARK"_s;

// Looks a child up by objectName at any depth under the window. It returns null when no child of
// that type has the name, so callers that dereference the result at once depend on the name being
// right.
template<typename T> T *child(QWidget &window, const QString &name)
{
    return window.findChild<T *>(name);
}

// Text of the nodes of a view, depth first, indented by level.
QStringList nodeTexts(QAbstractItemModel *model, const QModelIndex &parent = {}, int level = 0)
{
    // Each node is followed by its whole subtree, with two spaces per level. Region, district and
    // town come out at 0, 2 and 4 spaces, as the expected lists in searchPerTab show.
    QStringList texts;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        // Only column 0 is read, so the country grid's code column never appears here;
        // searchPerTab reads the grid's two columns itself.
        texts << QString(level * 2, u' ') + index.data().toString();
        texts << nodeTexts(model, index, level + 1);
    }
    return texts;
}

// True only when every node with children, at every depth, is expanded. Leaves are not checked,
// and an empty model counts as all expanded.
bool allExpanded(QTreeView *view, const QModelIndex &parent = {})
{
    QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        // A parent is a failure either when it is collapsed itself or when some parent below it is
        // collapsed. The recursion stops at the first such case.
        if (model->hasChildren(index) && (!view->isExpanded(index) || !allExpanded(view, index)))
            return false;
    }
    return true;
}

// Only the top-level rows are checked; a deeper node is not looked at.
bool noneExpanded(QTreeView *view)
{
    QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (view->isExpanded(model->index(row, 0)))
            return false;
    }
    return true;
}

// Sends one KeyPress straight to the given widget, with no matching release, whichever widget
// holds the focus.
void pressKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
}

} // namespace

// Each private slot is one test. A slot with a _data twin runs once per row that the twin adds.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstShowOrder_data();
    void firstShowOrder();
    void firstShowFromPrefetch_data();
    void firstShowFromPrefetch();
    void startupSwitch_data();
    void startupSwitch();
    void layoutAndNames();
    void statusLinePerTab_data();
    void statusLinePerTab();
    void statusLineFitsLongCount();
    void statusLineAfterReload_data();
    void statusLineAfterReload();
    void focusOnTabShow();
    void tabOrder();
    void pagesOutOfSightMadeAfterShow();
    void pagesOutOfSightWaitForTheFirstPaint();
    void tabOrderWhatEverOrderPagesAreMade();
    void enterRunsSearch_data();
    void enterRunsSearch();
    void escapeMinimises_data();
    void escapeMinimises();
    void fullReloadFailures_data();
    void fullReloadFailures();
    void searchPerTab_data();
    void searchPerTab();
    void historyInsertion();
    void blankQueryReloads();
    void editCommandPath_data();
    void editCommandPath();
    void editWithoutEditor_data();
    void editWithoutEditor();
    void editConvertsWindows1251_data();
    void editConvertsWindows1251();
    void updateLink();
    void terminationSignalCloses();
    void terminationSignalDuringStartup();
    void nothingFound_data();
    void nothingFound();
    void nothingFoundOffer();
    void similarCaption();
    void altNumberFocusesBox_data();
    void altNumberFocusesBox();
    void historyPickRunsSearch_data();
    void historyPickRunsSearch();
    void screenshots();

private:
    // A program started quietly (no About) on the standard fixture.
    void startQuiet(const Files &files = standardFiles());

    // Made fresh in init for every test and holds the application folder. It is reset only after
    // m_program.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The folder that makeFolder returns. Tests join file names to it with a plain +, so the value
    // must end in a separator; screenshots adds the '/' itself.
    QString m_appDir;
    // The program under test. It stays null until a test starts one, and cleanup resets it first.
    std::unique_ptr<Program> m_program;
};

void TestMainWindow::init()
{
    // A folder that could not be made fails the test here, before any files are written.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestMainWindow::cleanup()
{
    // The program goes first, so its window is gone before the folder it read from is removed.
    m_program.reset();
    m_dir.reset();
}

void TestMainWindow::startQuiet(const Files &files)
{
    // A failed QVERIFY returns from this helper only. The test is marked failed but the caller
    // goes on.
    m_appDir = makeFolder(*m_dir, files);
    QVERIFY(!m_appDir.isEmpty());
    m_program = std::make_unique<Program>(m_appDir, QStringList {Quiet});
    // The recorder exists before show, so every modal of the first show passes through it.
    ModalRecorder recorder(*m_program);
    m_program->frmMain.show();
    QVERIFY(m_program->frmMain.isVisible());
    // Any message box shown during a quiet start fails the test, and the whole log is printed.
    QVERIFY2(recorder.log.filter(u"message:"_s).isEmpty(), qPrintable(recorder.log.join(u'\n')));
}

// The first show without the quiet switch must show three load strips, then the tree rebuild
// strip, then About. With friends.txt missing, the open failure is reported right after its load
// strip and the tree failure after the rebuild strip. stripAtMessages names the strip that was up
// when each message came.
void TestMainWindow::firstShowOrder_data()
{
    QTest::addColumn<bool>("friendsMissing");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("stripAtMessages");
    const QStringList loads = {u"wait:Загрузка кодов операторов мобильной связи"_s,
                               u"wait:Загрузка телефонов городов"_s, u"wait:Загрузка телефонов знакомых"_s};
    QTest::newRow("all files") << false << loads + QStringList {u"wait:Обновление деревьев"_s, u"about"_s}
                               << QStringList();
    QTest::newRow("friends missing") << true
                                     << loads
            + QStringList {
                u"message:Не могу открыть файл со списком знакомых"_s, u"wait:Обновление деревьев"_s,
                u"message:Не могу построить дерево телефонов знакомых"_s,
                u"about"_s} << QStringList {u"Загрузка телефонов знакомых"_s, u"Обновление деревьев"_s};
}

// Checks both the order of the start-up windows and the state the main window is left in once they
// have gone.
void TestMainWindow::firstShowOrder()
{
    QFETCH(bool, friendsMissing);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, stripAtMessages);

    Files files = standardFiles();
    // The file is taken out of the fixture before makeFolder runs, so it is never written.
    if (friendsMissing)
        files.erase(u"friends.txt"_s);
    m_appDir = makeFolder(*m_dir, files);
    // No arguments means no quiet switch, so About is expected in the log.
    m_program = std::make_unique<Program>(m_appDir, QStringList());
    MainWindow &frmMain = m_program->frmMain;
    // Made before show so that it sees the strips and About of the first show.
    ModalRecorder recorder(*m_program);

    frmMain.show();

    QCOMPARE(recorder.log, expected);
    QCOMPARE(recorder.stripTextsAtMessages, stripAtMessages);
    // About must be up and gone before the main window becomes visible.
    QVERIFY2(!recorder.mainVisibleDuringAbout, "the main window was visible while the About window was up");
    QCOMPARE(recorder.aboutTotal, u"Вcего записей в базе: 9"_s);
    QVERIFY(frmMain.isVisible());
    QVERIFY(!m_program->frmWait.isVisible());
    QCOMPARE(frmMain.appDir(), m_appDir);
    // After start-up the towns tab is current, the status line shows the town count and the focus
    // sits in the first search box.
    QCOMPARE(child<QTabWidget>(frmMain, u"pcMain"_s)->currentIndex(), 0);
    QCOMPARE(child<QLabel>(frmMain, u"lblInfo"_s)->text(), u"Всего в базе городов: 3"_s);
    QCOMPARE(frmMain.focusWidget(), frmMain.searchBox(0));
    QCOMPARE(frmMain.windowTitle(), u"Ruvalo 2.1"_s);
}

// The start-up's prefetch read the files and built the views on its thread:
// the window shows what it would have built itself, without a strip for work
// already done; a view that could not be built is reported over the rebuild
// strip as always.
void TestMainWindow::firstShowFromPrefetch_data()
{
    // Each row also runs the same folder through a direct start, for comparison.
    QTest::addColumn<bool>("friendsMissing");
    QTest::newRow("all files") << false;
    QTest::newRow("friends missing") << true;
}

// Compares what a prefetched start shows with what a plain start shows on the same folder.
void TestMainWindow::firstShowFromPrefetch()
{
    QFETCH(bool, friendsMissing);
    Files files = standardFiles();
    if (friendsMissing)
        files.erase(u"friends.txt"_s);
    m_appDir = makeFolder(*m_dir, files);

    // Each tab's top rows, as the user sees them.
    const auto shown = [](const MainWindow &frmMain) {
        // Only top-level rows are taken. Each one is prefixed with its tab index, so rows of
        // different tabs cannot stand in for each other.
        QStringList rows;
        for (int i = 0; i < DirectoryCount; ++i) {
            const QAbstractItemModel *model = frmMain.tab(i)->view()->model();
            for (int row = 0; row < model->rowCount(); ++row)
                rows << u"%1: %2"_s.arg(i).arg(model->index(row, 0).data().toString());
        }
        return rows;
    };
    // The reference comes from a program that loads everything itself. It lives in its own scope,
    // so it is destroyed before the prefetched program starts.
    QStringList expected;
    {
        Program direct(m_appDir, QStringList {Quiet});
        ModalRecorder recorder(direct);
        direct.frmMain.show();
        expected = shown(direct.frmMain);
    }
    // An empty reference would let the later comparison pass on a window that shows nothing.
    QVERIFY(!expected.isEmpty());

    m_program = std::make_unique<Program>(m_appDir, QStringList {Quiet});
    // views and built are declared before prefetch, so they are destroyed after it; the callback
    // holds them by reference.
    PrebuiltViews views;
    QSemaphore built;
    // The callback turns the lists that were read into full views and then releases built, so the
    // semaphore count tells that the views are ready.
    DirectoryPrefetch prefetch(m_appDir, {}, [&](const DirectoryLists &lists) {
        BuildFullViews(lists, views);
        built.release();
    });
    if (!friendsMissing) // a failure message holds the thread up until it is shown
        QVERIFY(built.tryAcquire(1, 10000));
    // Set before show: the first show is the point where the window takes the prebuilt views
    // instead of loading its own.
    m_program->frmMain.setDirectoryPrefetch(&prefetch, &views);
    ModalRecorder recorder(*m_program);
    m_program->frmMain.show();

    // The tabs must hold exactly the rows the direct start showed, in the same order.
    QCOMPARE(shown(m_program->frmMain), expected);
    QVERIFY(!m_program->frmWait.isVisible());
    if (!friendsMissing) {
        // With everything already built and nothing failing, no strip, message or About comes up,
        // so the log is empty.
        QCOMPARE(recorder.log, QStringList());
        return;
    }
    // Only the message entries are compared here. The strips they appeared over are checked
    // through stripTextsAtMessages.
    QCOMPARE(recorder.log.filter(u"message:"_s),
             (QStringList {u"message:Не могу открыть файл со списком знакомых"_s,
                           u"message:Не могу построить дерево телефонов знакомых"_s}));
    QCOMPARE(recorder.stripTextsAtMessages,
             (QStringList {u"Загрузка телефонов знакомых"_s, u"Обновление деревьев"_s}));
}

// aboutShown is true wherever the argument list does not start with the quiet switch.
void TestMainWindow::startupSwitch_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("aboutShown");
    QTest::newRow("none") << QStringList() << true;
    QTest::newRow("capitals") << QStringList {u"QUILLMARK"_s} << false;
    QTest::newRow("small") << QStringList {u"quillmark"_s} << false;
    QTest::newRow("mixed") << QStringList {u"QuillMark"_s, u"more"_s} << false;
    // A longer word that starts with the switch does not count.
    QTest::newRow("with suffix") << QStringList {u"QUILLMARK2"_s} << true;
    QTest::newRow("other") << QStringList {u"-h"_s} << true;
    // The switch in second place is ignored.
    QTest::newRow("second only") << QStringList {u"x"_s, u"QUILLMARK"_s} << true;
    // Letters of other scripts count by their upper case: a Turkish dotless i
    // is an I, a Cyrillic І is not.
    QTest::newRow("dotless i") << QStringList {u"quıllmark"_s} << false;
    QTest::newRow("cyrillic i") << QStringList {u"QU\u0406LLMARK"_s} << true;
}

// Only whether About came up is checked; the main window shows in every row.
void TestMainWindow::startupSwitch()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, aboutShown);
    m_appDir = makeFolder(*m_dir, standardFiles());
    m_program = std::make_unique<Program>(m_appDir, arguments);
    ModalRecorder recorder(*m_program);
    m_program->frmMain.show();
    // The check is on presence alone, so the position of about in the log does not matter.
    QCOMPARE(recorder.log.contains(u"about"_s), aboutShown);
    QVERIFY(m_program->frmMain.isVisible());
}

// Pins the window's design: sizes, control names, tooltips, the resize behaviour of the toolbar,
// the grid colours and the hover on the link.
void TestMainWindow::layoutAndNames()
{
    startQuiet();
    MainWindow &w = m_program->frmMain;
    // Pages out of sight are made only after the first show, so all of them must exist before
    // findChild can see their controls.
    QVERIFY(waitForAllPages(w));
    QCOMPARE(w.objectName(), u"frmMain"_s);
    QCOMPARE(QString::fromLatin1(w.metaObject()->className()), u"MainWindow"_s);
    // A fresh window is 381 by 332; it can be made shorter, down to 230, but not narrower.
    QCOMPARE(w.size(), QSize(381, 332));
    QCOMPARE(w.minimumSize(), QSize(381, 230));
    // Every name must resolve to some QWidget child. A failure prints the name that was not found.
    for (const char *name :
         {"pcMain",         "TabSheet1",      "TabSheet2",     "TabSheet3",      "TabSheet4",
          "Label1",         "Label4",         "Label5",        "Label2",         "search",
          "searchmobil",    "searchcountry",  "cbFindFriends", "btnFindTown",    "btnFindMobil",
          "btnFindCountry", "btnFindFriends", "Tree",          "Treemobil",      "StringGrid1",
          "treeFriends",    "Panel1",         "Panel2",        "Panel3",         "Panel4",
          "Panel5",         "RxSpeedButton1", "btnEdit",       "RxSpeedButton2", "lblInfo",
          "lblSite",        "btnAbout",       "btnClose"})
        QVERIFY2(w.findChild<QWidget *>(QString::fromLatin1(name)), name);

    QCOMPARE(
        child<QTreeView>(w, u"Tree"_s)->toolTip(),
        u"Коды областных городов ТРЕХЗНАЧНЫЕ. \nЕсли в номере абонента меньше 7 цифр, \n"
        "то после кода города перед номером абонента набираются цифры \"2\" \nдо десятизначного номера."_s);
    QVERIFY(
        child<QWidget>(w, u"lblSite"_s)->toolTip().startsWith(u"Загрузить обновления кодов с сайта\nhttp"_s));
    // The towns tree uses an indentation of 19 pixels per level.
    QCOMPARE(child<QTreeView>(w, u"Tree"_s)->indentation(), 19);

    // The right-hand toolbar buttons follow the right edge; the rest stay put.
    auto *btnClose = child<QWidget>(w, u"btnClose"_s);
    auto *btnEdit = child<QWidget>(w, u"btnEdit"_s);
    // closeGap is the distance from the window's right edge to btnClose's left side, in window
    // coordinates. After the resize it must be unchanged, while btnEdit keeps its x.
    const int closeGap = w.width() - btnClose->mapTo(&w, QPoint()).x();
    const QPoint editPos = btnEdit->mapTo(&w, QPoint());
    // Growing by 219 pixels in width is enough to tell a button that follows the right edge from
    // one that stays put.
    w.resize(600, 400);
    QCOMPARE(w.width() - btnClose->mapTo(&w, QPoint()).x(), closeGap);
    QCOMPARE(btnEdit->mapTo(&w, QPoint()).x(), editPos.x());

    // The country grid: navy text on pale blue, two columns of the design widths.
    auto *grid = child<QTableView>(w, u"StringGrid1"_s);
    // Base is the cell background and Text the cell text: 240, 251, 255 and 0, 0, 128.
    QCOMPARE(grid->palette().color(QPalette::Base), QColor(240, 251, 255));
    QCOMPARE(grid->palette().color(QPalette::Text), QColor(0, 0, 128));
    // Column widths are fixed at 279 and 65 pixels.
    QCOMPARE(grid->columnWidth(0), 279);
    QCOMPARE(grid->columnWidth(1), 65);

    // Hovering the update link underlines it; leaving keeps it bold.
    auto *lblSite = child<LinkLabel>(w, u"lblSite"_s);
    // Local, scene and global positions are all (5, 5). The event is sent directly, so no real
    // pointer is needed.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(lblSite, &enter);
    // Bold is checked on both sides, so hover adds only the underline.
    QVERIFY(lblSite->font().underline() && lblSite->font().bold());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(lblSite, &leave);
    QVERIFY(!lblSite->font().underline() && lblSite->font().bold());
}

// Counts of the standard fixture, per tab: three towns, operators and countries, two contacts.
void TestMainWindow::statusLinePerTab_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("status");
    QTest::newRow("towns") << 0 << u"Всего в базе городов: 3"_s;
    QTest::newRow("mobile") << 1 << u"Всего в базе операторов: 3"_s;
    QTest::newRow("countries") << 2 << u"Всего в базе стран: 3"_s;
    QTest::newRow("friends") << 3 << u"Всего в базе знакомых: 2"_s;
}

// The status line must follow the current tab.
void TestMainWindow::statusLinePerTab()
{
    QFETCH(int, tab);
    QFETCH(QString, status);
    startQuiet();
    auto *pcMain = child<QTabWidget>(m_program->frmMain, u"pcMain"_s);
    // Go through another tab first so that every row really changes tab.
    pcMain->setCurrentIndex(tab == 3 ? 2 : 3);
    pcMain->setCurrentIndex(tab);
    // The label is read right after the switch, with no event loop run between them.
    QCOMPARE(child<QLabel>(m_program->frmMain, u"lblInfo"_s)->text(), status);
}

// A count of five digits shows whole on the narrowest window.
void TestMainWindow::statusLineFitsLongCount()
{
    // 10000 operators give a five-digit count. The codes cycle through 900 to 999, with i % 100
    // added to 900.
    Files files = standardFiles();
    QStringList operators;
    // The names differ by number, so none of the records is a duplicate of another.
    for (int i = 0; i < 10000; ++i)
        operators << u"Москва#Оператор %1#%2"_s.arg(i).arg(900 + i % 100);
    files[u"mobile.txt"_s] = operators;
    startQuiet(files);
    MainWindow &w = m_program->frmMain;
    // 381 is both the default and the minimum width, so this is the narrowest window.
    QCOMPARE(w.width(), 381);
    child<QTabWidget>(w, u"pcMain"_s)->setCurrentIndex(1);
    auto *lblInfo = child<QLabel>(w, u"lblInfo"_s);
    QCOMPARE(lblInfo->text(), u"Всего в базе операторов: 10000"_s);
    // The text's pixel advance must fit the label's width, so no digit is cut or elided. A failure
    // prints the width.
    QVERIFY2(lblInfo->fontMetrics().horizontalAdvance(lblInfo->text()) <= lblInfo->width(),
             qPrintable(u"%1 px wide"_s.arg(lblInfo->width())));
}

// Four tabs times two ways of reloading gives eight rows. Each appends one record and expects the
// count one higher: towns 3 to 4, contacts 2 to 3.
void TestMainWindow::statusLineAfterReload_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("how"); // "button" or "blank search"
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("status");
    const struct
    {
        const char *name;
        QString line;
        QString status;
    } tabs[] = {
        {"towns", u"Пермский край#Пермь#Пермь#342"_s, u"Всего в базе городов: 4"_s},
        {"mobile", u"Пермский край#Мотив#902"_s, u"Всего в базе операторов: 4"_s},
        {"countries", u"Чили#56"_s, u"Всего в базе стран: 4"_s},
        {"friends", u"Работа#Сидоров#8 912 000-00-03"_s, u"Всего в базе знакомых: 3"_s},
    };
    // Tab order here matches the order of Directories, which the test uses to find each file.
    for (int tab = 0; tab < 4; ++tab) {
        for (const QString &how : {u"button"_s, u"blank search"_s}) {
            // The row names come out as, for example, "towns, button" or "friends, blank search".
            QTest::addRow("%s, %s", tabs[tab].name, qPrintable(how))
                << tab << how << tabs[tab].line << tabs[tab].status;
        }
    }
}

// The count on the status line is the current tab's after every reload,
// without a change of tab.
void TestMainWindow::statusLineAfterReload()
{
    // One record is added to the current tab's file on disk, then a reload is run without leaving
    // that tab.
    QFETCH(int, tab);
    QFETCH(QString, how);
    QFETCH(QString, line);
    QFETCH(QString, status);
    startQuiet();
    MainWindow &w = m_program->frmMain;
    // The tab is chosen before the file changes, so nothing after the reload switches tab and
    // refreshes the label that way.
    child<QTabWidget>(w, u"pcMain"_s)->setCurrentIndex(tab);
    // Directories is indexed in tab order. Its fileName is joined to the folder path.
    const QString path = m_appDir + Directories[tab].fileName.toString();
    {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::Append), qPrintable(file.errorString()));
        // The leading newline starts the record on a line of its own even when the file does not
        // end with one. The trailing newline ends it.
        file.write(u"\n"_s.toUtf8() + line.toUtf8() + "\n");
    }
    // Set up before the reload, so the strips and boxes it brings go through the recorder.
    ModalRecorder recorder(*m_program);
    // The toolbar button reloads every directory. A blank search box does the same through
    // runSearch.
    if (how == u"button") {
        child<QToolButton>(w, u"RxSpeedButton1"_s)->click();
    } else {
        w.searchBox(tab)->setEditText(QString());
        w.runSearch(tab);
    }
    QCOMPARE(child<QLabel>(w, u"lblInfo"_s)->text(), status);
}

// Showing tabs 1, 2 and 0 puts the focus in that tab's search box. Tab 3 leaves it elsewhere.
void TestMainWindow::focusOnTabShow()
{
    startQuiet();
    MainWindow &w = m_program->frmMain;
    auto *pcMain = child<QTabWidget>(w, u"pcMain"_s);
    for (int tab : {1, 2, 0}) {
        pcMain->setCurrentIndex(tab);
        QCOMPARE(w.focusWidget(), w.searchBox(tab));
    }
    pcMain->setCurrentIndex(3);
    // Only the contacts tab is checked to leave its box unfocused.
    QVERIFY(w.focusWidget() != w.searchBox(3));
}

// The window is made active first, so that Tab moves the real application focus.
void TestMainWindow::tabOrder()
{
    startQuiet();
    MainWindow &w = m_program->frmMain;
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto *pcMain = child<QTabWidget>(w, u"pcMain"_s);
    const char *views[] = {"Tree", "Treemobil", "StringGrid1", "treeFriends"};
    for (int tab = 0; tab < 4; ++tab) {
        pcMain->setCurrentIndex(tab);
        QWidget *view = child<QWidget>(w, QString::fromLatin1(views[tab]));
        // On tabs 0 to 2, Tab goes from the view to the box; on tab 3 it goes from the box to the
        // view.
        QWidget *from = tab < 3 ? view : w.searchBox(tab);
        QWidget *to = tab < 3 ? w.searchBox(tab) : view;
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Tab);
        // The object name of the view is printed on failure.
        QVERIFY2(QApplication::focusWidget() == to, views[tab]);
    }
}

// The first show makes only the first page's controls; the others follow
// once the window is on screen, with the full directory in their views, or
// at once when their page is switched to first.
void TestMainWindow::pagesOutOfSightMadeAfterShow()
{
    // The four pages are made lazily; this checks the state right after show, on an early switch,
    // and after a full reload.
    startQuiet();
    MainWindow &w = m_program->frmMain;
    // Right after show only the first page has its controls, and the others have none yet.
    QVERIFY(w.tab(0)->hasControls());
    for (int tab = 1; tab < 4; ++tab)
        QVERIFY2(!w.tab(tab)->hasControls(), qPrintable(QString::number(tab)));

    // Switched to before it was made: the page comes with its controls in place.
    const QRect firstView = w.tab(0)->view()->geometry();
    // Switching to page 1 before it is made builds it on the spot.
    child<QTabWidget>(w, u"pcMain"_s)->setCurrentIndex(1);
    QVERIFY(w.tab(1)->hasControls());
    QVERIFY(w.tab(1)->box()->isVisible());
    // A page made late lays out its view exactly where the first page's view is.
    QCOMPARE(w.tab(1)->view()->geometry(), firstView);
    QCOMPARE(w.focusWidget(), w.searchBox(1));

    // Waits until the remaining pages have been made.
    QVERIFY(waitForAllPages(w));
    // Snapshot of each made view, in nodeTexts form.
    QStringList shown[4];
    for (int tab = 0; tab < 4; ++tab)
        shown[tab] = nodeTexts(w.tab(tab)->view()->model());
    // The grid holds three rows, one per country, and the contacts tree has the group Друзья.
    QCOMPARE(shown[2].size(), 3);
    QVERIFY(shown[3].contains(u"Друзья"_s));
    // What a reload puts into the made views.
    w.reloadAll();
    for (int tab = 0; tab < 4; ++tab)
        QCOMPARE(nodeTexts(w.tab(tab)->view()->model()), shown[tab]);
}

// The window on screen is drawn before the pages out of sight are made.
void TestMainWindow::pagesOutOfSightWaitForTheFirstPaint()
{
    // Checks that the hidden pages are made only after the first visible page has been painted.
    m_appDir = makeFolder(*m_dir, standardFiles());
    m_program = std::make_unique<Program>(m_appDir, QStringList {Quiet});
    MainWindow &w = m_program->frmMain;
    // PaintWatch records whether any Paint event has reached the first page's view. It returns
    // false, so the painting itself still happens.
    struct PaintWatch : QObject
    {
        bool painted = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Once set, painted stays true.
            painted = painted || event->type() == QEvent::Paint;
            return false;
        }
    } watch;
    // Item views paint on their viewport, not on the view widget.
    w.tab(0)->view()->viewport()->installEventFilter(&watch);
    QList<bool> paintedWhenMade;
    // Each hidden page records the painted flag when it emits controlsBuilt.
    for (int tab = 1; tab < 4; ++tab)
        connect(w.tab(tab), &SearchTab::controlsBuilt, this, [&] { paintedWhenMade << watch.painted; });
    w.show();
    QVERIFY(waitForAllPages(w));
    // All three hidden pages must have been made after the first paint.
    QCOMPARE(paintedWhenMade, (QList<bool> {true, true, true}));
}

// Tab goes through the pages' boxes and views in the pages' order, then
// through the toolbar, whichever page made its controls first.
void TestMainWindow::tabOrderWhatEverOrderPagesAreMade()
{
    // Focus order must not depend on the order in which the pages were built.
    m_appDir = makeFolder(*m_dir, standardFiles());
    m_program = std::make_unique<Program>(m_appDir, QStringList {Quiet});
    MainWindow &w = m_program->frmMain;
    // Pages 2, 3 and 1 are built by hand, out of order, before the window is shown.
    for (int tab : {2, 3, 1})
        w.tab(tab)->buildControls();
    QList<QWidget *> expected;
    // Pages 0 to 2 go view first, then box; page 3 goes box first, then view, as in tabOrder.
    for (int tab = 0; tab < 4; ++tab) {
        const bool boxFirst = tab == 3;
        expected << (boxFirst ? static_cast<QWidget *>(w.searchBox(tab)) : w.tab(tab)->view());
        expected << (boxFirst ? w.tab(tab)->view() : static_cast<QWidget *>(w.searchBox(tab)));
    }
    // After the pages come the two toolbar buttons: reload, then edit.
    for (const char *name : {"RxSpeedButton1", "btnEdit"})
        expected << child<QWidget>(w, QString::fromLatin1(name));

    // Walks the focus chain once from the tab bar and keeps only the widgets in expected, in the
    // order met.
    QList<QWidget *> chain;
    QWidget *start = child<QTabWidget>(w, u"pcMain"_s)->tabBar();
    // Stops when the chain wraps back to the tab bar or when as many widgets have been found as
    // are expected.
    for (QWidget *next = start->nextInFocusChain(); next != start && chain.size() < expected.size();
         next = next->nextInFocusChain()) {
        if (expected.contains(next))
            chain << next;
    }
    // A page built earlier out of order would show up here as a box or view in the wrong place.
    QCOMPARE(chain, expected);
}

// Return with any modifier, and keypad Enter, all run the search.
void TestMainWindow::enterRunsSearch_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("town enter") << 0 << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("town shift+enter") << 0 << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("mobile keypad enter") << 1 << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("country ctrl+enter") << 2 << int(Qt::Key_Return) << int(Qt::ControlModifier);
    QTest::newRow("friends alt+enter") << 3 << int(Qt::Key_Return) << int(Qt::AltModifier);
}

// Enter in the box runs the search the same way in each row.
void TestMainWindow::enterRunsSearch()
{
    QFETCH(int, tab);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    startQuiet();
    MainWindow &w = m_program->frmMain;
    child<QTabWidget>(w, u"pcMain"_s)->setCurrentIndex(tab);
    QComboBox *box = w.searchBox(tab);
    // The box starts with an empty history, so the one entry that follows comes from this search.
    box->setEditText(u"zzz"_s);
    pressKey(box, key, Qt::KeyboardModifiers(modifiers));
    // The query goes into the history as the only entry, and the typed text stays in the box.
    QCOMPARE(box->count(), 1);
    QCOMPARE(box->itemText(0), u"zzz"_s);
    QCOMPARE(box->currentText(), u"zzz"_s);
}

// Escape minimises the window from every search box and view except Treemobil, where the window
// stays as it is.
void TestMainWindow::escapeMinimises_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("minimises");
    QTest::newRow("search") << u"search"_s << 0 << true;
    QTest::newRow("searchmobil") << u"searchmobil"_s << 1 << true;
    QTest::newRow("searchcountry") << u"searchcountry"_s << 2 << true;
    QTest::newRow("cbFindFriends") << u"cbFindFriends"_s << 3 << true;
    QTest::newRow("Tree") << u"Tree"_s << 0 << true;
    QTest::newRow("Treemobil") << u"Treemobil"_s << 1 << false;
    QTest::newRow("StringGrid1") << u"StringGrid1"_s << 2 << true;
    QTest::newRow("treeFriends") << u"treeFriends"_s << 3 << true;
}

// The key goes straight to the named control while its tab is current.
void TestMainWindow::escapeMinimises()
{
    QFETCH(QString, control);
    QFETCH(int, tab);
    QFETCH(bool, minimises);
    startQuiet();
    MainWindow &w = m_program->frmMain;
    child<QTabWidget>(w, u"pcMain"_s)->setCurrentIndex(tab);
    // Confirms the window starts out normal, so a minimised state afterwards can only come from
    // the key.
    QVERIFY(!w.isMinimized());
    // Escape is sent as a bare KeyPress to the named control.
    pressKey(child<QWidget>(w, control), Qt::Key_Escape);
    QCOMPARE(w.isMinimized(), minimises);
}

// A missing file gives an open message and then a build message; an empty file gives only the
// build message. emptyView names the view that must end empty.
void TestMainWindow::fullReloadFailures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("emptyView");
    const QString townTree = u"Не могу построить дерево кодов городов"_s;
    const QString mobileTree = u"Не могу построить дерево кодов операторов мобильной связи"_s;
    const QString countryGrid = u"Не могу построить список кодов стран"_s;
    const QString friendsTree = u"Не могу построить дерево телефонов знакомых"_s;
    // Each row changes one file; every other file stays as the fixture wrote it.
    QTest::newRow("town missing") << u"town.txt"_s << true
                                  << QStringList {u"Не могу открыть файл со списком городов"_s, townTree}
                                  << u"Tree"_s;
    QTest::newRow("town empty") << u"town.txt"_s << false << QStringList {townTree} << u"Tree"_s;
    QTest::newRow("mobile missing")
        << u"mobile.txt"_s << true
        << QStringList {u"Не могу открыть файл со списком операторов мобильной связи"_s, mobileTree}
        << u"Treemobil"_s;
    QTest::newRow("mobile empty") << u"mobile.txt"_s << false << QStringList {mobileTree} << u"Treemobil"_s;
    QTest::newRow("country missing") << u"country.txt"_s << true
                                     << QStringList {u"Не могу открыть файл со списком стран"_s, countryGrid}
                                     << u"StringGrid1"_s;
    QTest::newRow("country empty") << u"country.txt"_s << false << QStringList {countryGrid}
                                   << u"StringGrid1"_s;
    QTest::newRow("friends missing") << u"friends.txt"_s << true
                                     << QStringList {u"Не могу открыть файл со списком знакомых"_s,
                                                     friendsTree}
                                     << u"treeFriends"_s;
    QTest::newRow("friends empty") << u"friends.txt"_s << false << QStringList {friendsTree}
                                   << u"treeFriends"_s;
}

// Only the changed file's view empties after the reload; the others keep their rows, and the
// status line shows the towns that are on show.
void TestMainWindow::fullReloadFailures()
{
    QFETCH(QString, file);
    QFETCH(bool, missing);
    QFETCH(QStringList, messages);
    QFETCH(QString, emptyView);
    startQuiet();
    MainWindow &w = m_program->frmMain;
    // Every view made, so that each is checked after the reload.
    QVERIFY(waitForAllPages(w));
    // The towns count before the reload, kept for the rows that change another file.
    const QString status = child<QLabel>(w, u"lblInfo"_s)->text();

    // A missing file is removed; an empty one is written back with no lines.
    if (missing)
        QVERIFY(QFile::remove(m_appDir + file));
    else
        QVERIFY(writeFile(m_appDir + file, {}));
    // The recorder is made after the files change, so it only holds what the reload shows.
    ModalRecorder recorder(*m_program);
    child<QToolButton>(w, u"RxSpeedButton1"_s)->click();

    // The messages are compared in order, with their "message:" prefix removed.
    QCOMPARE(recorder.log.filter(u"message:"_s).replaceInStrings(u"message:"_s, QString()), messages);
    QVERIFY(!m_program->frmWait.isVisible());
    // The status line counts the towns on show as they are now: none when
    // their file failed, the same as before when another file did.
    QCOMPARE(child<QLabel>(w, u"lblInfo"_s)->text(),
             file == u"town.txt" ? u"Всего в базе городов: 0"_s : status);
    // The failed view is empty, except the grid, which keeps one empty row. The other views must
    // have rows whose first cell has text.
    for (const QString &view : {u"Tree"_s, u"Treemobil"_s, u"StringGrid1"_s, u"treeFriends"_s}) {
        QAbstractItemModel *model = child<QAbstractItemView>(w, view)->model();
        // The grid case comes first, because for the grid an empty result still leaves one row.
        if (view == u"StringGrid1"_s && view == emptyView) {
            // The grid keeps its one row, empty.
            QCOMPARE(model->rowCount(), 1);
            QCOMPARE(model->index(0, 0).data().toString(), QString());
            QCOMPARE(model->index(0, 1).data().toString(), QString());
        } else if (view == emptyView) {
            QCOMPARE(model->rowCount(), 0);
        } else {
            QVERIFY2(model->rowCount() > 0 && !model->index(0, 0).data().toString().isEmpty(),
                     qPrintable(view));
        }
    }
}

// Queries are matched without regard to case. For "подольск", Климовск appears though its name
// lacks the query, so the matching district brings in its towns. For the grid, "|" is its one
// empty row.
void TestMainWindow::searchPerTab_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("town by button") << 0 << u"подольск"_s << false
                                    << QStringList {u"Московская область"_s, u"  Подольский район"_s,
                                                    u"    Климовск [4967]"_s, u"    Подольск [4967]"_s};
    QTest::newRow("mobile by enter") << 1 << u"тверь"_s << true << QStringList {u"МТС"_s, u"  917 (Тверь)"_s};
    QTest::newRow("country code by enter") << 2 << u"49"_s << true << QStringList {u"Германия|49"_s};
    QTest::newRow("country name by button") << 2 << u"РОС"_s << false << QStringList {u"Россия|7"_s};
    QTest::newRow("country nothing") << 2 << u"Марс"_s << false << QStringList {u"|"_s};
    QTest::newRow("friends by button")
        << 3 << u"анна"_s << false << QStringList {u"Работа"_s, u"  Анна (495 111-22-33)"_s};
}

// Each row types a query, runs it by button or by Enter, and compares the view with the expected
// rows.
void TestMainWindow::searchPerTab()
{
    QFETCH(int, tab);
    QFETCH(QString, query);
    QFETCH(bool, byEnter);
    QFETCH(QStringList, shown);
    startQuiet();
    MainWindow &w = m_program->frmMain;
    child<QTabWidget>(w, u"pcMain"_s)->setCurrentIndex(tab);
    QComboBox *box = w.searchBox(tab);
    // Typed key by key, so the box ends up with what a user's typing would leave.
    typeText(box, query);
    QCOMPARE(box->currentText(), query);
    ModalRecorder recorder(*m_program);
    if (byEnter) {
        pressKey(box, Qt::Key_Return);
    } else {
        const char *buttons[] = {"btnFindTown", "btnFindMobil", "btnFindCountry", "btnFindFriends"};
        child<QToolButton>(w, QString::fromLatin1(buttons[tab]))->click();
    }
    // A search shows neither strips nor boxes.
    QVERIFY(recorder.log.isEmpty());
    // The query becomes the newest history entry.
    QCOMPARE(box->itemText(0), query);

    // Grid rows are read as name|code from its two columns.
    if (tab == 2) {
        QAbstractItemModel *model = child<QTableView>(w, u"StringGrid1"_s)->model();
        QStringList rows;
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 0).data().toString() + u'|' + model->index(row, 1).data().toString();
        QCOMPARE(rows, shown);
    } else {
        // The empty name at index 2 is never looked up, because the grid takes the other branch.
        const char *views[] = {"Tree", "Treemobil", "", "treeFriends"};
        auto *view = child<QTreeView>(w, QString::fromLatin1(views[tab]));
        QCOMPARE(nodeTexts(view->model()), shown);
        // Every parent the search shows is expanded.
        QVERIFY(allExpanded(view));
    }
}

// History entries are stored trimmed, and a repeated query is stored again. Newest comes first.
void TestMainWindow::historyInsertion()
{
    startQuiet();
    MainWindow &w = m_program->frmMain;
    QComboBox *box = w.searchBox(1);
    box->setEditText(u"  мтс "_s);
    // The slot is called directly, twice with the same text.
    w.btnFindMobilClick();
    w.btnFindMobilClick();
    box->setEditText(u"билайн"_s);
    w.btnFindMobilClick();
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->itemText(0), u"билайн"_s);
    QCOMPARE(box->itemText(1), u"мтс"_s);
    // Both copies of the repeated query stay in the list.
    QCOMPARE(box->itemText(2), u"мтс"_s);
    // The typed text stays as typed, blanks and all.
    box->setEditText(u"  мтс "_s);
    w.btnFindMobilClick();
    // The box keeps the text exactly as typed, blanks included.
    QCOMPARE(box->currentText(), u"  мтс "_s);
    QCOMPARE(box->itemText(0), u"мтс"_s);
}

// A blank query in any tab reloads every view and adds nothing to any history.
void TestMainWindow::blankQueryReloads()
{
    startQuiet();
    MainWindow &w = m_program->frmMain;
    // The country table is checked after the reload: every page made first.
    QVERIFY(waitForAllPages(w));
    auto *tree = child<QTreeView>(w, u"Tree"_s);
    w.searchBox(0)->setEditText(u"тверь"_s);
    w.btnFindTownClick();
    // Three nodes for the Tver query: region, district and town, all expanded.
    QCOMPARE(nodeTexts(tree->model()).size(), 3);
    QVERIFY(allExpanded(tree));

    // Blanks only: a full reload of every view, no history entry.
    QVERIFY(writeFile(m_appDir + u"country.txt"_s, {u"Франция#33"_s}));
    ModalRecorder recorder(*m_program);
    // Spaces and a tab count as blank.
    w.searchBox(3)->setEditText(u"  \t "_s);
    w.btnFindFriendsClick();
    // The friends box gets no entry, and the towns box keeps the one entry from its search.
    QCOMPARE(w.searchBox(3)->count(), 0);
    QCOMPARE(w.searchBox(0)->count(), 1);
    // Tree is back to its two top rows, with none expanded.
    QCOMPARE(tree->model()->rowCount(), 2);
    QVERIFY(noneExpanded(tree));
    QCOMPARE(child<QTableView>(w, u"StringGrid1"_s)->model()->index(0, 0).data().toString(), u"Франция"_s);
    // The reload's last strip is the tree rebuild.
    QCOMPARE(recorder.log.filter(u"wait:"_s).last(), u"wait:Обновление деревьев"_s);
}

// Each tab's edit button opens that tab's file.
void TestMainWindow::editCommandPath_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("file");
    QTest::newRow("towns") << 0 << u"town.txt"_s;
    QTest::newRow("mobile") << 1 << u"mobile.txt"_s;
    QTest::newRow("countries") << 2 << u"country.txt"_s;
    QTest::newRow("friends") << 3 << u"friends.txt"_s;
}

// Checks the path that goes to the desktop and where the focus ends up.
void TestMainWindow::editCommandPath()
{
    QFETCH(int, tab);
    QFETCH(QString, file);
    startQuiet();
    MainWindow &w = m_program->frmMain;
    child<QTabWidget>(w, u"pcMain"_s)->setCurrentIndex(tab);
    // The focus is remembered so that the edit button can be shown to leave it where it was.
    QWidget *focused = w.focusWidget();
    // From another current directory the file is still the one the loaders read.
    const QString previousDir = QDir::currentPath();
    // From the root, a relative path would name another file. The old directory is restored before
    // any check can return early.
    QDir::setCurrent(QDir::rootPath());
    child<QToolButton>(w, u"btnEdit"_s)->click();
    QDir::setCurrent(previousDir);
    // Exactly one URL, the absolute local file of the current tab.
    QCOMPARE(m_program->opened, QList<QUrl> {QUrl::fromLocalFile(m_appDir + file)});
    QVERIFY(QFileInfo(m_program->opened.first().toLocalFile()).isAbsolute());
    QCOMPARE(w.focusWidget(), focused);
}

// One row where opening works, and two where it fails, on different tabs.
void TestMainWindow::editWithoutEditor_data()
{
    QTest::addColumn<bool>("desktopOpens");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("file");
    QTest::newRow("an editor opens it") << true << 0 << u"town.txt"_s;
    QTest::newRow("no editor: towns") << false << 0 << u"town.txt"_s;
    QTest::newRow("no editor: friends") << false << 3 << u"friends.txt"_s;
}

// When nothing opens the file the button still answers: a message names the
// file and its folder, so that the user can open it by hand.
void TestMainWindow::editWithoutEditor()
{
    QFETCH(bool, desktopOpens);
    QFETCH(int, tab);
    QFETCH(QString, file);
    startQuiet();
    MainWindow &w = m_program->frmMain;
    // When false, the desktop's open fails, but opened still records the attempt.
    m_program->desktopOpens = desktopOpens;
    QStringList messages;
    // Each box goes to the watcher instead of being shown, and is answered Ok.
    m_program->services.setMessageWatcher([&](const QMessageBox &box) {
        messages << box.text();
        // The box sizes itself when shown: shown for a moment to be grabbed.
        if (!qEnvironmentVariableIsEmpty("RUVALO_SCREENSHOT_DIR")) {
            // The const_cast is used only to show the box briefly for a screenshot.
            auto *shown = const_cast<QMessageBox *>(&box);
            shown->show();
            saveScreenshot(shown, u"edit-no-editor-%1"_s.arg(tab));
            shown->hide();
        }
        // The answer is set from inside the watcher for the box that is being handled.
        m_program->services.setNextAnswer(QMessageBox::Ok);
    });
    child<QTabWidget>(w, u"pcMain"_s)->setCurrentIndex(tab);
    child<QToolButton>(w, u"btnEdit"_s)->click();
    // Cleared so that later boxes do not reach a lambda holding this test's locals.
    m_program->services.setMessageWatcher({});

    // The open is tried whether or not it works.
    QCOMPARE(m_program->opened, QList<QUrl> {QUrl::fromLocalFile(m_appDir + file)});
    if (desktopOpens) {
        QCOMPARE(messages, QStringList());
        return;
    }
    QCOMPARE(messages.size(), 1);
    // One message naming the file in «» and the folder in native separators.
    QVERIFY2(messages.first().startsWith(u"Не найдена программа, которая открывает текстовые файлы."_s),
             qPrintable(messages.first()));
    QVERIFY2(messages.first().contains(u"«"_s + file + u"»"_s), qPrintable(messages.first()));
    QVERIFY2(messages.first().contains(QDir::toNativeSeparators(m_appDir)), qPrintable(messages.first()));
}

// The setup column takes "" for none, "read-only", or "backup in the way"; seen lists the boxes in
// order.
void TestMainWindow::editConvertsWindows1251_data()
{
    QTest::addColumn<QString>("setup"); // "", "read-only", "backup in the way"
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<QStringList>("seen"); // boxes in order: question / message
    QTest::addColumn<bool>("converted");

    QTest::newRow("yes converts") << QString() << true << QStringList {u"question"_s} << true;
    QTest::newRow("no opens as it is") << QString() << false << QStringList {u"question"_s} << false;
    QTest::newRow("read-only: a message, no question")
        << u"read-only"_s << true << QStringList {u"message"_s} << false;
    QTest::newRow("failure says so") << u"backup in the way"_s << true
                                     << QStringList {u"question"_s, u"message"_s} << false;
}

// friends.txt is written in Windows-1251 and the edit button is clicked, under each setup.
void TestMainWindow::editConvertsWindows1251()
{
    QFETCH(QString, setup);
    QFETCH(bool, answerYes);
    QFETCH(QStringList, seen);
    QFETCH(bool, converted);
    startQuiet();
    MainWindow &w = m_program->frmMain;
    const QString path = m_appDir + u"friends.txt"_s;
    // The text is encoded to Windows-1251 bytes, with a CRLF ending.
    QStringEncoder encoder("windows-1251");
    const QByteArray original = encoder.encode(u"Друзья#Иван Петров#+7 916 123-45-67\r\n"_s);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(original), original.size());
    }
    // The owner can read but not write, so no question is asked and only a message comes.
    if (setup == u"read-only")
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    // A file already at the backup path makes the conversion fail after a yes, which gives a
    // message.
    if (setup == u"backup in the way") {
        QFile other(path + u".cp1251.bak"_s);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("someone's own file");
    }

    // Every box is answered through the program's services, never shown.
    QStringList boxes;
    // A box with a Yes button counts as a question. Every box must name friends.txt and carry the
    // window title, and a question's Yes must read Да.
    m_program->services.setMessageWatcher([&](const QMessageBox &box) {
        const bool question = box.button(QMessageBox::Yes) != nullptr;
        boxes << (question ? u"question"_s : u"message"_s);
        if (!box.text().contains(u"friends.txt"_s) || box.windowTitle() != u"Ruvalo 2.1"_s)
            boxes << u"bad box: "_s + box.text();
        if (question && box.button(QMessageBox::Yes)->text() != u"Да"_s)
            boxes << u"bad buttons"_s;
        // Messages get Ok; questions get Yes or No from the row.
        m_program->services.setNextAnswer(!question       ? QMessageBox::Ok
                                              : answerYes ? QMessageBox::Yes
                                                          : QMessageBox::No);
    });
    child<QTabWidget>(w, u"pcMain"_s)->setCurrentIndex(3);
    child<QToolButton>(w, u"btnEdit"_s)->click();
    m_program->services.setMessageWatcher({});

    // Any unexpected box or bad text is added to boxes, so it shows up in this comparison.
    QCOMPARE(boxes, seen);
    // The file is opened whether or not it was converted.
    QCOMPARE(m_program->opened, QList<QUrl> {QUrl::fromLocalFile(path)});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray now = file.readAll();
    // Once converted, the file holds the same text in UTF-8, CRLF kept, and the backup holds the
    // original bytes.
    if (converted) {
        QCOMPARE(now, u"Друзья#Иван Петров#+7 916 123-45-67\r\n"_s.toUtf8());
        QFile backup(path + u".cp1251.bak"_s);
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QCOMPARE(backup.readAll(), original);
    } else {
        QCOMPARE(now, original);
    }
    // Reached only when every check above has passed.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A click on the link opens the support page under siteUrl.
void TestMainWindow::updateLink()
{
    startQuiet();
    auto *lblSite = child<LinkLabel>(m_program->frmMain, u"lblSite"_s);
    QTest::mouseClick(lblSite, Qt::LeftButton);
    QCOMPARE(m_program->opened.size(), 1);
    // The suffix check fails with the full URL printed.
    QVERIFY2(m_program->opened.first().toString().endsWith(u"/support/"_s),
             qPrintable(m_program->opened.first().toString()));
    QCOMPARE(m_program->opened.first().toString(), siteUrl() + u"/support/"_s);
}

// The window closes when the process gets SIGTERM.
void TestMainWindow::terminationSignalCloses()
{
    startQuiet();
    MainWindow &w = m_program->frmMain;
    // A false return would mean the handlers are not in place.
    QVERIFY(CloseOnTerminationSignals(&w));
    QVERIFY(w.isVisible());
    ::raise(SIGTERM);
    // QTRY_VERIFY runs the event loop until the window has closed or the time runs out.
    QTRY_VERIFY(!w.isVisible());
}

void TestMainWindow::terminationSignalDuringStartup()
{
    // A logout while the start-up About window is up ends the program without
    // the main window ever appearing.
    m_appDir = makeFolder(*m_dir, standardFiles());
    // No quiet switch, so About comes up during show.
    m_program = std::make_unique<Program>(m_appDir, QStringList());
    MainWindow &w = m_program->frmMain;
    QVERIFY(CloseOnTerminationSignals(&w));
    bool aboutSeen = false;
    // Runs once About is visible, records that, then raises SIGHUP.
    WhenShown raiseSignal(&m_program->frmAbout, [&] {
        aboutSeen = m_program->frmAbout.isVisible();
        ::raise(SIGHUP);
    });
    // show returns with About gone and the main window never made visible.
    w.show();
    QVERIFY(aboutSeen);
    QVERIFY(!m_program->frmAbout.isVisible());
    QVERIFY(!w.isVisible());
}

// Each query matches nothing in the standard fixture.
void TestMainWindow::nothingFound_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("query");
    QTest::newRow("towns") << 0 << u"Казань"_s;
    QTest::newRow("mobile") << 1 << u"999"_s;
    QTest::newRow("countries: one empty row, not a row of text") << 2 << u"Марс"_s;
    QTest::newRow("contacts") << 3 << u"Сидоров"_s;
}

// A search that finds nothing says so in its view, as a painted note and as
// the view's description for screen readers; the model stays empty. The next
// search that finds, and a full reload, take the note away.
void TestMainWindow::nothingFound()
{
    // Checks the note, the screen-reader description and the model for each tab.
    QFETCH(int, tab);
    QFETCH(QString, query);
    startQuiet();
    MainWindow &w = m_program->frmMain;
    child<QTabWidget>(w, u"pcMain"_s)->setCurrentIndex(tab);
    SearchTab *page = w.tab(tab);
    QAbstractItemView *view = page->view();
    // The description is read before the search, so that it can be compared afterwards.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(view);
    QVERIFY(reader);
    const QString quietDescription = reader->text(QAccessible::Description);
    QVERIFY(!quietDescription.contains(u"Ничего не найдено"_s));

    page->box()->setEditText(query);
    page->searchRequested();
    // The note is shown after a search with no result.
    QVERIFY(page->nothingFound().isShown());
    QCOMPARE(reader->text(QAccessible::Description), u"Ничего не найдено"_s);
    // Not a row of the model: the trees are empty, the grid keeps its one empty row.
    QAbstractItemModel *model = view->model();
    // Trees end empty and the grid keeps one empty row. On an empty tree, index(0, 0) is invalid
    // and its data converts to an empty string.
    QCOMPARE(model->rowCount(), tab == 2 ? 1 : 0);
    QCOMPARE(model->index(0, 0).data().toString(), QString());
    // Painted: the view looks different without the note.
    const QImage withNote = view->viewport()->grab().toImage();
    page->nothingFound().hide();
    QVERIFY(view->viewport()->grab().toImage() != withNote);
    // The same search brings the note back.
    page->searchRequested();
    QVERIFY(page->nothingFound().isShown());

    // A search that finds takes the note away and gives the description back.
    const QString found = tab == 0 ? u"тверь"_s : tab == 1 ? u"москва"_s : tab == 2 ? u"49"_s : u"анна"_s;
    page->box()->setEditText(found);
    page->searchRequested();
    QVERIFY(!page->nothingFound().isShown());
    QCOMPARE(reader->text(QAccessible::Description), quietDescription);

    // So does the full reload that a blank query runs.
    page->box()->setEditText(query);
    page->searchRequested();
    QVERIFY(page->nothingFound().isShown());
    // One space is a blank query, so a full reload runs.
    page->box()->setEditText(u" "_s);
    page->searchRequested();
    QVERIFY(!page->nothingFound().isShown());
}

// The hook for a second line: asked with the trimmed query, shown only when it
// has text, run by a click on it or by Enter in the view.
void TestMainWindow::nothingFoundOffer()
{
    // Tests the hook behind the nothing-found note: what it is asked, where its offer is drawn,
    // and how the offer runs.
    startQuiet();
    MainWindow &w = m_program->frmMain;
    SearchTab *page = w.tab(0);
    QStringList asked;
    int runs = 0;
    // The hook offers an action only for queries that start with a digit; runs counts how often
    // the action runs.
    page->setNothingFoundOffer([&](const QString &query) {
        asked << query;
        if (query.front().isDigit())
            return NothingFoundOffer {u"Чей это номер?"_s, [&runs] { ++runs; }};
        return NothingFoundOffer {};
    });
    QAbstractItemView *view = page->view();

    page->box()->setEditText(u"  8 912 555 "_s);
    page->searchRequested();
    // The hook gets the query trimmed.
    QCOMPARE(asked, QStringList {u"8 912 555"_s});
    QVERIFY(page->nothingFound().isShown());
    QCOMPARE(QAccessible::queryAccessibleInterface(view)->text(QAccessible::Description),
             u"Ничего не найдено. Чей это номер? — Enter"_s);
    const QRect offer = page->nothingFound().offerRect();
    // The offer is drawn inside the viewport.
    QVERIFY(view->viewport()->rect().contains(offer));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, offer.center());
    QCOMPARE(runs, 1);
    // A click 10 pixels beyond its bottom-right corner does not run it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, offer.bottomRight() + QPoint(10, 10));
    QCOMPARE(runs, 1);
    // Enter in the view runs the offer.
    pressKey(view, Qt::Key_Return);
    QCOMPARE(runs, 2);

    // A query that is no number: the note alone, and Enter does nothing.
    page->box()->setEditText(u"Казань"_s);
    page->searchRequested();
    QVERIFY(page->nothingFound().isShown());
    // With no offer, offerRect is empty.
    QVERIFY(page->nothingFound().offerRect().isEmpty());
    pressKey(view, Qt::Key_Return);
    QCOMPARE(runs, 2);
    QCOMPARE(QAccessible::queryAccessibleInterface(view)->text(QAccessible::Description),
             u"Ничего не найдено"_s);
}

// A search that finds nothing while the wider pass finds something: the line
// above the view, a visible label that screen readers read by its name. The
// search's own result, nothing at all and the full reload show no line.
void TestMainWindow::similarCaption()
{
    // Only two operators are given, so the exact and wider passes give known results.
    Files files = standardFiles();
    files[u"mobile.txt"_s] = {u"Пермский край#МТС#912"_s, u"Пермский край#Т2 (Tele2)#950"_s};
    startQuiet(files);
    MainWindow &w = m_program->frmMain;
    child<QTabWidget>(w, u"pcMain"_s)->setCurrentIndex(1);
    SearchTab *page = w.tab(1);
    QLabel *caption = page->similarCaption();
    QVERIFY(caption);
    QVERIFY(!caption->isVisible());
    // Each search sets the box text and runs the search.
    auto search = [page](const QString &query) {
        page->box()->setEditText(query);
        page->searchRequested();
    };

    // The first operator's name finds nothing exactly, so the wider pass's rows show under the
    // caption.
    search(u"МТС"_s);
    QVERIFY(caption->isVisible());
    QCOMPARE(caption->text(), u"Точных совпадений нет. Похожие:"_s);
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(caption);
    QVERIFY(reader);
    // A screen reader reads the caption by its name, which is its visible text.
    QCOMPARE(reader->text(QAccessible::Name), u"Точных совпадений нет. Похожие:"_s);
    QVERIFY(!reader->text(QAccessible::Description).isEmpty());
    // The caption's bottom edge lies above the top of the view.
    QVERIFY(caption->geometry().bottom() < page->view()->geometry().top());
    QVERIFY(!page->nothingFound().isShown());
    QCOMPARE(nodeTexts(page->view()->model()), (QStringList {u"Пермский край"_s, u"  МТС (912)"_s}));
    QVERIFY(allExpanded(static_cast<QTreeView *>(page->view())));

    // A region query that the search finds itself hides the caption.
    search(u"Перм"_s);
    QVERIFY(!caption->isVisible());
    QCOMPARE(nodeTexts(page->view()->model()),
             (QStringList {u"Пермский край"_s, u"  МТС (912)"_s, u"  Т2 (Tele2) (950)"_s}));

    // After the caption has shown, a query with no hit at all gives the note and no caption.
    search(u"МТС"_s);
    search(u"Ромашка"_s);
    QVERIFY(!caption->isVisible());
    QVERIFY(page->nothingFound().isShown());

    // A blank query's full reload hides the caption.
    search(u"МТС"_s);
    search(u" "_s);
    QVERIFY(!caption->isVisible());
}

// 4 starting tabs, 4 focus places and 4 targets give 64 rows.
void TestMainWindow::altNumberFocusesBox_data()
{
    QTest::addColumn<int>("fromTab");
    QTest::addColumn<QString>("focusOn");
    QTest::addColumn<int>("toTab");
    for (int from = 0; from < 4; ++from) {
        for (const QString &focus : {u"box"_s, u"view"_s, u"tabs"_s, u"toolbar"_s}) {
            for (int to = 0; to < 4; ++to) {
                QTest::addRow("tab %d, %s, Alt+%d", from, qPrintable(focus), to + 1) << from << focus << to;
            }
        }
    }
}

// Alt+1 to Alt+4 leave the focus in the chosen tab's search box, from
// anywhere in the window, so that the typing that follows is not lost.
void TestMainWindow::altNumberFocusesBox()
{
    // Wherever the focus starts, Alt+N must switch to tab N and put the focus in its search box.
    QFETCH(int, fromTab);
    QFETCH(QString, focusOn);
    QFETCH(int, toTab);
    startQuiet();
    MainWindow &w = m_program->frmMain;
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto *pcMain = child<QTabWidget>(w, u"pcMain"_s);
    pcMain->setCurrentIndex(fromTab);
    // The starting widget: the box, the view, the tab bar, or the edit button on the toolbar.
    QWidget *start = focusOn == u"box" ? static_cast<QWidget *>(w.searchBox(fromTab))
        : focusOn == u"view"           ? static_cast<QWidget *>(w.tab(fromTab)->view())
        : focusOn == u"tabs"           ? static_cast<QWidget *>(pcMain->tabBar())
                                       : child<QWidget>(w, u"btnEdit"_s);
    start->setFocus(Qt::OtherFocusReason);
    // The focus may land on a child of the widget, such as the box's line edit, so a descendant is
    // accepted.
    QCOMPARE(QApplication::focusWidget() == start || start->isAncestorOf(QApplication::focusWidget()), true);

    // Key_1 + toTab gives Alt+1 to Alt+4, sent to whatever holds the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(Qt::Key_1 + toTab), Qt::AltModifier);
    QCOMPARE(pcMain->currentIndex(), toTab);
    QWidget *focus = QApplication::focusWidget();
    // On failure, the class and name of the focused widget are printed, or "none".
    QVERIFY2(
        focus == w.searchBox(toTab) || w.searchBox(toTab)->isAncestorOf(focus),
        qPrintable(focus ? QString::fromLatin1(focus->metaObject()->className()) + u' ' + focus->objectName()
                         : u"none"_s));
    // Typing proves the box can take the text.
    typeText(focus, u"пе"_s);
    QCOMPARE(w.searchBox(toTab)->currentText(), u"пе"_s);
}

// The same pick by mouse click and by keyboard Return.
void TestMainWindow::historyPickRunsSearch_data()
{
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("mouse") << true;
    QTest::newRow("keyboard") << false;
}

// An earlier query picked from the drop-down list runs at once, as Enter
// would: its result shows and it goes to the top of the history again.
void TestMainWindow::historyPickRunsSearch()
{
    // Two searches fill the history, and then the older one is picked from the popup.
    QFETCH(bool, byMouse);
    startQuiet();
    MainWindow &w = m_program->frmMain;
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QComboBox *box = w.searchBox(0);
    auto *tree = child<QTreeView>(w, u"Tree"_s);
    // Two searches leave климовск first and тверь second in the history.
    for (const QString &query : {u"тверь"_s, u"климовск"_s}) {
        box->setEditText(query);
        pressKey(box, Qt::Key_Return);
    }
    QCOMPARE(box->count(), 2);
    // The tree shows the second search's town last.
    QCOMPARE(nodeTexts(tree->model()).last(), u"    Климовск [4967]"_s);

    // The popup can appear after showPopup returns, so its visibility is waited for.
    box->showPopup();
    QAbstractItemView *list = box->view();
    QTRY_VERIFY(list->isVisible());
    // Row 1 is the older query.
    const QModelIndex tver = list->model()->index(1, 0);
    QCOMPARE(tver.data().toString(), u"тверь"_s);
    if (byMouse) {
        // The pointer moves first, so the list follows it before the click.
        const QPoint at = list->visualRect(tver).center();
        QTest::mouseMove(list->viewport(), at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    } else {
        list->setCurrentIndex(tver);
        QTest::keyClick(list, Qt::Key_Return);
    }
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(box->currentText(), u"тверь"_s);
    QCOMPARE(nodeTexts(tree->model()),
             (QStringList {u"Тверская область"_s, u"  Тверь"_s, u"    Тверь [4822]"_s}));
    // The picked query goes to the top again, and its older copy stays, which makes three entries.
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->itemText(0), u"тверь"_s);
}

// Saves window images only when RUVALO_SCREENSHOT_DIR is set, using the files staged in
// RUVALO_STAGE_DIR instead of the fixture.
void TestMainWindow::screenshots()
{
    if (qEnvironmentVariableIsEmpty("RUVALO_SCREENSHOT_DIR"))
        QSKIP("set RUVALO_SCREENSHOT_DIR to save screenshots");
    // The stage path has no separator at its end, so one is added.
    m_appDir = QStringLiteral(RUVALO_STAGE_DIR) + u'/';
    m_program = std::make_unique<Program>(m_appDir, QStringList {Quiet});
    m_program->frmMain.show();
    auto *pcMain = child<QTabWidget>(m_program->frmMain, u"pcMain"_s);
    for (int tab = 0; tab < 4; ++tab) {
        pcMain->setCurrentIndex(tab);
        // The 50 ms wait lets the page paint before it is grabbed.
        QTest::qWait(50);
        saveScreenshot(&m_program->frmMain, u"main-tab%1"_s.arg(tab));
    }
    m_program->frmMain.searchBox(0)->setEditText(u"подольск"_s);
    pcMain->setCurrentIndex(0);
    m_program->frmMain.btnFindTownClick();
    QTest::qWait(50);
    saveScreenshot(&m_program->frmMain, u"main-town-search"_s);

    // Lookups people make, on the shipped files, in a window large enough
    // to show every answer.
    struct Lookup
    {
        int tab;
        QString query;
        QString name;
    };
    // Each lookup gives a tab, a query and an image name. Tab 2 is searched with the country
    // button.
    const Lookup lookups[] = {
        {0, u"Симферополь"_s, u"lookup-simferopol"_s},
        {0, u"Донецк"_s, u"lookup-donetsk"_s},
        {0, u"Волгоград"_s, u"lookup-volgograd"_s},
        {0, u"Геническ"_s, u"lookup-genichesk"_s},
        {0, u"Мелитополь"_s, u"lookup-melitopol"_s},
        {0, u"Луганск"_s, u"lookup-lugansk"_s},
        {0, u"Севастополь"_s, u"lookup-sevastopol"_s},
        {0, u"Москва#"_s, u"lookup-moscow"_s},
        {0, u"Железнодорожный"_s, u"lookup-zheleznodorozhny"_s},
        {1, u"Москва"_s, u"lookup-mobile-moscow"_s},
        {1, u"Крым"_s, u"lookup-mobile-crimea"_s},
        {2, u"Беларусь"_s, u"lookup-belarus"_s},
        {2, u"Молдавия"_s, u"lookup-moldova"_s},
        {2, u"Англия"_s, u"lookup-england"_s},
    };
    // Made larger, so that a long answer fits in the image.
    m_program->frmMain.resize(560, 640);
    for (const Lookup &lookup : lookups) {
        pcMain->setCurrentIndex(lookup.tab);
        m_program->frmMain.searchBox(lookup.tab)->setEditText(lookup.query);
        // Only tabs 0 to 2 are used; anything else goes to the country search.
        if (lookup.tab == 0)
            m_program->frmMain.btnFindTownClick();
        else if (lookup.tab == 1)
            m_program->frmMain.btnFindMobilClick();
        else
            m_program->frmMain.btnFindCountryClick();
        QTest::qWait(50);
        saveScreenshot(&m_program->frmMain, lookup.name);
    }

    // The wider pass's line, for an operator's name.
    pcMain->setCurrentIndex(1);
    m_program->frmMain.searchBox(1)->setEditText(u"МТС"_s);
    m_program->frmMain.btnFindMobilClick();
    QTest::qWait(50);
    saveScreenshot(&m_program->frmMain, u"main-mobile-similar"_s);

    // Searches that find nothing, one with an offer under the note.
    m_program->frmMain.tab(0)->setNothingFoundOffer([](const QString &) {
        return NothingFoundOffer {u"Узнать, чей это номер"_s, [] {}};
    });
    pcMain->setCurrentIndex(0);
    m_program->frmMain.searchBox(0)->setEditText(u"8 912 555"_s);
    m_program->frmMain.btnFindTownClick();
    QTest::qWait(50);
    saveScreenshot(&m_program->frmMain, u"main-town-nothing-found"_s);
    pcMain->setCurrentIndex(2);
    m_program->frmMain.searchBox(2)->setEditText(u"Атлантида"_s);
    m_program->frmMain.btnFindCountryClick();
    QTest::qWait(50);
    saveScreenshot(&m_program->frmMain, u"main-country-nothing-found"_s);
}

// QTEST_MAIN makes a full application object, which the widgets here need; the low-memory test
// makes none.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
