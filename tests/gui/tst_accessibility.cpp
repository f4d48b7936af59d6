#include "gui/help/helpaccess.h"
#include "gui/help/helpviewer.h"
#include "gui/lookup/whosenumberwindow.h"
#include "gui/mainwindow/searchtab.h"
#include "gui/widgets/announcer.h"
#include "gui/widgets/guicommon.h"
#include "gui/widgets/linklabel.h"
#include "guitest.h"
#include "testconfig.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>

using namespace Qt::StringLiterals;
using namespace guitest;

namespace {

const QString Quiet = u"QUILLMARK"_s;

// What a screen reader would call the widget.
QString accessibleText(QWidget *widget, QAccessible::Text text = QAccessible::Name)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(text) : QString();
}

// A control the user can act on: it takes the focus from the keyboard, or
// it is clicked.
bool isInteractive(QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton *>(widget)
        || qobject_cast<LinkLabel *>(widget) || qobject_cast<HotSpot *>(widget);
}

// Interactive controls of window that are on screen and have no name.
QStringList unnamedControls(QWidget *window)
{
    QStringList unnamed;
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->isVisibleTo(window) || !isInteractive(widget))
            continue;
        if (accessibleText(widget).trimmed().isEmpty())
            unnamed << QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
    }
    return unnamed;
}

// The focus widget, by the name a test can compare: the query box for its
// edit field, "tabs" for the tab bar.
QString focusName()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return u"(none)"_s;
    if (qobject_cast<QTabBar *>(focus))
        return u"tabs"_s;
    if (qobject_cast<QLineEdit *>(focus) && qobject_cast<QComboBox *>(focus->parentWidget()))
        focus = focus->parentWidget();
    return focus->objectName();
}

// A key pressed and released where the keyboard focus is, shortcuts included.
void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    QVERIFY2(focus, "no focus widget to type into");
    QTest::keyClick(focus, Qt::Key(key), modifiers);
}

void type(const QString &text)
{
    QWidget *focus = QApplication::focusWidget();
    QVERIFY2(focus, "no focus widget to type into");
    typeText(focus, text);
}

// Counts the times a window comes to show.
class WhenShownCounter : public QObject
{
public:
    WhenShownCounter(QWidget *window, int *count) : m_count(count) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++*m_count;
        return QObject::eventFilter(watched, event);
    }

private:
    int *m_count;
};

QStringList topTexts(QAbstractItemModel *model)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, 0).data().toString();
    return texts;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyControlNamed();
    void namesOfMainWindow_data();
    void namesOfMainWindow();
    void labelsNameTheirBoxes();
    void linksAndHotSpotsArePressable();
    void tabRing_data();
    void tabRing();
    void keyboardWalkthrough();
    void aboutByKeyboard();
    void searchResultHeard_data();
    void searchResultHeard();
    void nothingFoundReadable();
    void tabSwitchFocusesOnce_data();
    void tabSwitchFocusesOnce();
    void partsNamedInRussian();
    void helpLinksByKeyboard();
    void reloadHeardOnce();
    void aboutBadgesForEveryone();
    void failedLinkSaysSo_data();
    void failedLinkSaysSo();
    void failedHelpLinkSaysSo();

private:
    void startQuiet();
    void activate(QWidget *window);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Program> m_program;
};

void TestAccessibility::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestAccessibility::cleanup()
{
    m_program.reset();
    m_dir.reset();
}

void TestAccessibility::startQuiet()
{
    const QString appDir = makeFolder(*m_dir, standardFiles());
    QVERIFY(!appDir.isEmpty());
    m_program = std::make_unique<Program>(appDir, QStringList {Quiet});
    m_program->frmMain.show();
    QVERIFY(m_program->frmMain.isVisible());
    QVERIFY(waitForAllPages(m_program->frmMain));
}

void TestAccessibility::activate(QWidget *window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

void TestAccessibility::everyControlNamed()
{
    startQuiet();
    MainWindow &w = m_program->frmMain;
    auto *pcMain = w.findChild<QTabWidget *>(u"pcMain"_s);
    for (int tab = 0; tab < 4; ++tab) {
        pcMain->setCurrentIndex(tab);
        const QStringList unnamed = unnamedControls(&w);
        QVERIFY2(unnamed.isEmpty(), qPrintable(u"tab %1: "_s.arg(tab) + unnamed.join(u", "_s)));
    }

    AboutWindow &about = m_program->frmAbout;
    about.show();
    QStringList unnamed = unnamedControls(&about);
    QVERIFY2(unnamed.isEmpty(), qPrintable(u"About: "_s + unnamed.join(u", "_s)));
    QCOMPARE(about.findChildren<HotSpot *>().size(), 5);
    about.close();

    m_program->frmWait.ShowWait(u"Обновление деревьев"_s);
    unnamed = unnamedControls(&m_program->frmWait);
    QVERIFY2(unnamed.isEmpty(), qPrintable(u"wait strip: "_s + unnamed.join(u", "_s)));
    m_program->frmWait.HideWait();

    // Every control on screen: a town offered, text in the box.
    w.showWhoseNumber(u"212-34-56"_s);
    WhoseNumberWindow *whoseNumber = w.whoseNumberWindow();
    whoseNumber->setTownCode(u"342"_s, u"Пермь"_s);
    unnamed = unnamedControls(whoseNumber);
    QVERIFY2(unnamed.isEmpty(), qPrintable(u"Чей номер?: "_s + unnamed.join(u", "_s)));
    whoseNumber->close();

    HelpViewer viewer;
    viewer.show();
    unnamed = unnamedControls(&viewer);
    QVERIFY2(unnamed.isEmpty(), qPrintable(u"help: "_s + unnamed.join(u", "_s)));
}

void TestAccessibility::namesOfMainWindow_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("town box") << 0 << u"search"_s << u"Поиск по коду или городу"_s;
    QTest::newRow("town button") << 0 << u"btnFindTown"_s << u"Искать"_s;
    QTest::newRow("town tree") << 0 << u"Tree"_s << u"Коды городов"_s;
    QTest::newRow("mobile box") << 1 << u"searchmobil"_s << u"Поиск по номеру оператора или городу"_s;
    QTest::newRow("mobile tree") << 1 << u"Treemobil"_s << u"Коды операторов мобильной связи"_s;
    QTest::newRow("country box") << 2 << u"searchcountry"_s << u"Поиск по стране или ее коду"_s;
    QTest::newRow("country grid") << 2 << u"StringGrid1"_s << u"Коды стран мира"_s;
    QTest::newRow("friends box") << 3 << u"cbFindFriends"_s << u"Поиск по имени или телефону"_s;
    QTest::newRow("friends tree") << 3 << u"treeFriends"_s << u"Телефоны знакомых"_s;
    QTest::newRow("reload") << 0 << u"RxSpeedButton1"_s
                            << u"Заново загрузить и вывести на экран все записи"_s;
    QTest::newRow("edit") << 0 << u"btnEdit"_s << u"Редактировать список номеров"_s;
    QTest::newRow("help") << 0 << u"RxSpeedButton2"_s << u"Справка по программе"_s;
    QTest::newRow("whose number") << 0 << u"btnWhoseNumber"_s << u"Чей номер?"_s;
    QTest::newRow("update link") << 0 << u"lblSite"_s << u"Проверить обновления"_s;
    QTest::newRow("about") << 0 << u"btnAbout"_s << u"Информация об авторах"_s;
    QTest::newRow("exit") << 0 << u"btnClose"_s << u"Выход из программы"_s;
}

void TestAccessibility::namesOfMainWindow()
{
    QFETCH(int, tab);
    QFETCH(QString, control);
    QFETCH(QString, name);
    startQuiet();
    MainWindow &w = m_program->frmMain;
    w.findChild<QTabWidget *>(u"pcMain"_s)->setCurrentIndex(tab);
    auto *widget = w.findChild<QWidget *>(control);
    QVERIFY(widget);
    QCOMPARE(accessibleText(widget), name);
    // A search box is spoken as its edit field while the user types.
    if (auto *box = qobject_cast<QComboBox *>(widget))
        QCOMPARE(accessibleText(box->lineEdit()), name);
}

void TestAccessibility::labelsNameTheirBoxes()
{
    startQuiet();
    MainWindow &w = m_program->frmMain;
    const char *labels[] = {"Label1", "Label4", "Label5", "Label2"};
    for (int tab = 0; tab < 4; ++tab) {
        auto *label = w.findChild<QLabel *>(QString::fromLatin1(labels[tab]));
        QComboBox *box = w.searchBox(tab);
        QCOMPARE(label->buddy(), box);
        // The design's captions, without a mnemonic underline.
        QVERIFY2(!label->text().contains(u'&'), labels[tab]);
        QAccessibleInterface *boxIface = QAccessible::queryAccessibleInterface(box);
        bool labelled = false;
        for (const auto &[iface, relation] : boxIface->relations(QAccessible::Label))
            labelled = labelled || iface->object() == label;
        QVERIFY2(labelled, labels[tab]);
    }
}

void TestAccessibility::linksAndHotSpotsArePressable()
{
    startQuiet();
    auto *lblSite = m_program->frmMain.findChild<LinkLabel *>(u"lblSite"_s);
    QAccessibleInterface *site = QAccessible::queryAccessibleInterface(lblSite);
    QCOMPARE(site->role(), QAccessible::Link);
    QVERIFY(site->state().focusable);
    QVERIFY(!accessibleText(lblSite, QAccessible::Description).isEmpty());
    site->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(m_program->opened.size(), 1);
    QCOMPARE(m_program->opened.first().path(), u"/support/"_s);

    AboutWindow &about = m_program->frmAbout;
    about.show();
    auto *lblClose = about.findChild<HotSpot *>(u"lblClose"_s);
    QAccessibleInterface *close = QAccessible::queryAccessibleInterface(lblClose);
    QCOMPARE(close->role(), QAccessible::Button);
    QCOMPARE(close->text(QAccessible::Name), u"Закрыть окно \"О программе\""_s);
    QCOMPARE(accessibleText(about.findChild<QWidget *>(u"lblBadge1"_s)), u"Ruvalo Индексы"_s);
    QCOMPARE(accessibleText(about.findChild<QWidget *>(u"RxLabel1"_s)), supportMail());
    close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(!about.isVisible());
}

void TestAccessibility::tabRing_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("ring");
    const QStringList toolbar = {u"RxSpeedButton1"_s, u"btnEdit"_s,  u"RxSpeedButton2"_s, u"btnWhoseNumber"_s,
                                 u"lblSite"_s,        u"btnAbout"_s, u"btnClose"_s};
    // The view comes before the box on the first three tabs, after it on the
    // contacts tab; the toolbar follows.
    QTest::newRow("towns") << 0 << QStringList {u"tabs"_s, u"Tree"_s, u"search"_s} + toolbar;
    QTest::newRow("mobile") << 1 << QStringList {u"tabs"_s, u"Treemobil"_s, u"searchmobil"_s} + toolbar;
    QTest::newRow("countries") << 2
                               << QStringList {u"tabs"_s, u"StringGrid1"_s, u"searchcountry"_s} + toolbar;
    QTest::newRow("friends") << 3 << QStringList {u"tabs"_s, u"cbFindFriends"_s, u"treeFriends"_s} + toolbar;
}

void TestAccessibility::tabRing()
{
    QFETCH(int, tab);
    QFETCH(QStringList, ring);
    startQuiet();
    MainWindow &w = m_program->frmMain;
    activate(&w);
    auto *pcMain = w.findChild<QTabWidget *>(u"pcMain"_s);
    pcMain->setCurrentIndex(tab);
    pcMain->tabBar()->setFocus(Qt::TabFocusReason);

    QStringList forward {focusName()};
    for (int step = 0; step < ring.size(); ++step) {
        key(Qt::Key_Tab);
        forward << focusName();
    }
    QCOMPARE(forward, ring + QStringList {ring.first()});

    QStringList backward {focusName()};
    for (int step = 0; step < ring.size(); ++step) {
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        backward << focusName();
    }
    std::reverse(forward.begin(), forward.end());
    QCOMPARE(backward, forward);
}

void TestAccessibility::keyboardWalkthrough()
{
    startQuiet();
    m_program->services.help().setBaseDirectory(QStringLiteral(RUVALO_STAGE_DIR));
    MainWindow &w = m_program->frmMain;
    activate(&w);
    auto *pcMain = w.findChild<QTabWidget *>(u"pcMain"_s);

    // The town tab with the focus in its search box.
    QCOMPARE(pcMain->currentIndex(), 0);
    QCOMPARE(focusName(), u"search"_s);

    // Tabs by keyboard, from wherever the focus is inside them.
    key(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(pcMain->currentIndex(), 1);
    QCOMPARE(focusName(), u"searchmobil"_s);
    key(Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(pcMain->currentIndex(), 2);
    QCOMPARE(focusName(), u"searchcountry"_s);
    key(Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(pcMain->currentIndex(), 3);
    key(Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(pcMain->currentIndex(), 2);
    key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(pcMain->currentIndex(), 1);
    key(Qt::Key_4, Qt::AltModifier);
    QCOMPARE(pcMain->currentIndex(), 3);
    key(Qt::Key_1, Qt::AltModifier);
    QCOMPARE(pcMain->currentIndex(), 0);
    QCOMPARE(focusName(), u"search"_s);

    // A query, Enter, and the result in the tree.
    type(u"климовск"_s);
    key(Qt::Key_Return);
    auto *tree = w.findChild<QTreeView *>(u"Tree"_s);
    QCOMPARE(topTexts(tree->model()), QStringList {u"Московская область"_s});
    QCOMPARE(w.searchBox(0)->itemText(0), u"климовск"_s);

    // Into the tree (it stands before the box), and along it with the arrows.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), u"Tree"_s);
    key(Qt::Key_Home);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    QCOMPARE(tree->currentIndex().data().toString(), u"Климовск [4967]"_s);
    key(Qt::Key_Up);
    QCOMPARE(tree->currentIndex().data().toString(), u"Подольский район"_s);
    // Tab goes from the tree back to the box.
    key(Qt::Key_Tab);
    QCOMPARE(focusName(), u"search"_s);
    // Tabs change from the tree and from the toolbar as well.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    key(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(pcMain->currentIndex(), 1);
    w.findChild<QWidget *>(u"btnEdit"_s)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(pcMain->currentIndex(), 0);
    QCOMPARE(focusName(), u"search"_s);

    // Tree and search box minimise with Esc.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    key(Qt::Key_Escape);
    QVERIFY(w.isMinimized());
    w.showNormal();
    activate(&w);

    // The toolbar: Tab from the box reaches the reload button; Space reloads.
    w.searchBox(0)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Tab);
    QCOMPARE(focusName(), u"RxSpeedButton1"_s);
    key(Qt::Key_Space);
    QCOMPARE(topTexts(tree->model()), (QStringList {u"Московская область"_s, u"Тверская область"_s}));
    // The offscreen platform activates every window it shows, the wait strip
    // too; a desktop leaves the main window active.
    activate(&w);
    QCOMPARE(focusName(), u"RxSpeedButton1"_s);

    // Edit with Enter opens the tab's file.
    key(Qt::Key_Tab);
    QCOMPARE(focusName(), u"btnEdit"_s);
    key(Qt::Key_Return);
    QCOMPARE(m_program->opened.size(), 1);
    QVERIFY2(m_program->opened.last().toLocalFile().endsWith(u"/town.txt"_s),
             qPrintable(m_program->opened.last().toString()));

    // The update link with Enter.
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    QCOMPARE(focusName(), u"lblSite"_s);
    key(Qt::Key_Return);
    QCOMPARE(m_program->opened.size(), 2);
    QCOMPARE(m_program->opened.last().path(), u"/support/"_s);

    // "Чей номер?" with Space: its box takes the keys; Esc closes it.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), u"btnWhoseNumber"_s);
    key(Qt::Key_Space);
    QVERIFY(w.whoseNumberWindow());
    QTRY_VERIFY(w.whoseNumberWindow()->isActiveWindow());
    QCOMPARE(focusName(), u"edtNumber"_s);
    key(Qt::Key_Escape);
    QVERIFY(!w.whoseNumberWindow()->isVisible());
    activate(&w);
    w.findChild<QWidget *>(u"btnWhoseNumber"_s)->setFocus(Qt::TabFocusReason);

    // Help with Space on its button, and with F1 from anywhere.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), u"RxSpeedButton2"_s);
    key(Qt::Key_Space);
    QVERIFY(m_program->services.help().viewer());
    QTRY_VERIFY(m_program->services.help().viewer()->isVisible());
    m_program->services.help().viewer()->close();
    QTRY_VERIFY(!m_program->services.help().viewer());
    activate(&w);
    w.searchBox(0)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_F1);
    QVERIFY(m_program->services.help().viewer());
    QTRY_VERIFY(m_program->services.help().viewer()->isVisible());
    m_program->services.help().viewer()->close();
    QTRY_VERIFY(!m_program->services.help().viewer());
    activate(&w);

    // The exit button, last in the ring, closes the program.
    pcMain->tabBar()->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), u"btnClose"_s);
    key(Qt::Key_Return);
    QVERIFY(!w.isVisible());
}

void TestAccessibility::aboutByKeyboard()
{
    startQuiet();
    MainWindow &w = m_program->frmMain;
    AboutWindow &about = m_program->frmAbout;
    activate(&w);
    w.findChild<QWidget *>(u"btnAbout"_s)->setFocus(Qt::TabFocusReason);

    QStringList seen;
    // Runs inside the About window's modal loop; whatever happens, the
    // window is closed at the end so that the loop returns.
    auto inAbout = [&](std::function<void()> steps) {
        QTimer::singleShot(0, &about, [&, steps] {
            auto closer = qScopeGuard([&] {
                if (about.isVisible()) {
                    seen << u"left open"_s;
                    about.close();
                }
            });
            if (!QTest::qWaitForWindowActive(&about)) {
                seen << u"not active"_s;
                return;
            }
            steps();
        });
    };

    // Open with Enter: the close control has the focus, unmarked; Tab walks
    // badges, links and back to close, marking each; Enter on a link opens
    // it; Esc closes the window.
    inAbout([&] {
        seen << focusName();
        auto *imgCloseA = about.findChild<QWidget *>(u"imgCloseA"_s);
        seen << (imgCloseA->isVisible() ? u"close marked"_s : u"close unmarked"_s);
        key(Qt::Key_Tab);
        seen << focusName();
        seen << (about.findChild<QWidget *>(u"imgBadge1"_s)->isVisible() ? u"badge shown"_s
                                                                         : u"badge hidden"_s);
        for (int step = 0; step < 7; ++step) {
            key(Qt::Key_Tab);
            seen << focusName();
        }
        seen << (imgCloseA->isVisible() ? u"close marked"_s : u"close unmarked"_s);
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        key(Qt::Key_Return);
        key(Qt::Key_Escape);
        seen << (about.isVisible() ? u"open"_s : u"closed"_s);
    });
    key(Qt::Key_Return);
    QCOMPARE(seen,
             (QStringList {u"lblClose"_s, u"close unmarked"_s, u"lblBadge1"_s, u"badge shown"_s,
                           u"lblBadge2"_s, u"lblBadge3"_s, u"lblBadge4"_s, u"lblSite"_s, u"RxLabel1"_s,
                           u"RxLabel2"_s, u"lblClose"_s, u"close marked"_s, u"closed"_s}));
    QCOMPARE(m_program->opened.size(), 1);
    QCOMPARE(m_program->opened.first().path(), supportMail());
    QVERIFY(!about.findChild<QWidget *>(u"imgBadge1"_s)->isVisible());

    // Back in the main window on the About button; Space opens it again, with
    // the close control focused and unmarked, and Enter closes it.
    activate(&w);
    QCOMPARE(focusName(), u"btnAbout"_s);
    seen.clear();
    inAbout([&] {
        seen << focusName();
        seen << (about.findChild<QWidget *>(u"imgCloseA"_s)->isVisible() ? u"close marked"_s
                                                                         : u"close unmarked"_s);
        key(Qt::Key_Return);
        seen << (about.isVisible() ? u"open"_s : u"closed"_s);
    });
    key(Qt::Key_Space);
    QCOMPARE(seen, (QStringList {u"lblClose"_s, u"close unmarked"_s, u"closed"_s}));
}

void TestAccessibility::searchResultHeard_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("heard");
    QTest::newRow("towns, two") << 0 << u"подольск"_s << u"Найдено записей: 2"_s;
    QTest::newRow("towns, none") << 0 << u"Казань"_s << u"Ничего не найдено"_s;
    QTest::newRow("mobile, one") << 1 << u"тверь"_s << u"Найдено записей: 1"_s;
    QTest::newRow("countries, one") << 2 << u"49"_s << u"Найдено записей: 1"_s;
    QTest::newRow("countries, none") << 2 << u"Марс"_s << u"Ничего не найдено"_s;
    QTest::newRow("contacts, one") << 3 << u"анна"_s << u"Найдено записей: 1"_s;
}

// Enter in a search box: a notification says what was found, and the focus
// stays in the box. The same search again is heard again.
void TestAccessibility::searchResultHeard()
{
    QFETCH(int, tab);
    QFETCH(QString, query);
    QFETCH(QString, heard);
    startQuiet();
    MainWindow &w = m_program->frmMain;
    activate(&w);
    w.findChild<QTabWidget *>(u"pcMain"_s)->setCurrentIndex(tab);
    SearchTab *page = w.tab(tab);
    Announcer *announcer = page->announcer();
    QSignalSpy spy(announcer, &Announcer::announced);
    page->box()->setFocus();
    page->box()->setEditText(query);
    const QString focusBefore = focusName();
    key(Qt::Key_Return);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), heard);
    QCOMPARE(focusName(), focusBefore);
    QVERIFY(announcer->isVisible());
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(announcer);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Notification);
    QCOMPARE(iface->text(QAccessible::Name), heard);
    key(Qt::Key_Return);
    QCOMPARE(spy.count(), 2);

    // Back on the tab later, the result is not heard again.
    auto *pcMain = w.findChild<QTabWidget *>(u"pcMain"_s);
    pcMain->setCurrentIndex((tab + 1) % 4);
    pcMain->setCurrentIndex(tab);
    QVERIFY(!announcer->isVisible());
    QCOMPARE(spy.count(), 2);
}

// "Ничего не найдено" is painted at 4.5:1 or more against the view, also
// where the style's dim text is greyer than that (#999 on white is 2.8:1).
void TestAccessibility::nothingFoundReadable()
{
    startQuiet();
    MainWindow &w = m_program->frmMain;
    SearchTab *page = w.tab(0);
    QWidget *viewport = page->view()->viewport();
    QPalette dim = page->view()->palette();
    dim.setColor(QPalette::PlaceholderText, QColor(0x99, 0x99, 0x99));
    dim.setColor(QPalette::Base, Qt::white);
    page->view()->setPalette(dim);
    page->box()->setEditText(u"Казань"_s);
    page->searchRequested();
    QVERIFY(page->nothingFound().isShown());
    const QColor base = viewport->palette().color(QPalette::Base);
    const QColor text = page->nothingFound().textColor();
    const double ratio = contrastRatio(text, base);
    QVERIFY2(ratio >= 4.5,
             qPrintable(u"contrast %1:1 (%2 on %3)"_s.arg(ratio).arg(text.name(), base.name())));
    // Still a dim grey, not the text's black.
    QVERIFY2(ratio < 21, qPrintable(text.name()));
    // What is painted is that colour: the glyphs' darkest pixels are it,
    // give or take the smoothing of their edges.
    const QImage painted = viewport->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            darkest = qMin(darkest, painted.pixelColor(x, y).lightness());
    QVERIFY2(qAbs(darkest - text.lightness()) <= 12,
             qPrintable(u"darkest %1, note %2"_s.arg(darkest).arg(text.lightness())));
}

void TestAccessibility::tabSwitchFocusesOnce_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("startTab");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("focused");
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Ctrl+Tab, box to mobile")
        << u"search"_s << 0 << int(Qt::Key_Tab) << ctrl << u"searchmobil"_s;
    QTest::newRow("Ctrl+Tab, tree to mobile")
        << u"Tree"_s << 0 << int(Qt::Key_Tab) << ctrl << u"searchmobil"_s;
    QTest::newRow("Ctrl+PgDown, grid to contacts")
        << u"StringGrid1"_s << 2 << int(Qt::Key_PageDown) << ctrl << u"cbFindFriends"_s;
    QTest::newRow("Ctrl+Tab, box to contacts")
        << u"searchcountry"_s << 2 << int(Qt::Key_Tab) << ctrl << u"cbFindFriends"_s;
    QTest::newRow("Ctrl+PgUp, contacts to countries")
        << u"treeFriends"_s << 3 << int(Qt::Key_PageUp) << ctrl << u"searchcountry"_s;
    QTest::newRow("Alt+4, tree to contacts")
        << u"Tree"_s << 0 << int(Qt::Key_4) << int(Qt::AltModifier) << u"cbFindFriends"_s;
    QTest::newRow("Alt+1, toolbar to towns")
        << u"btnEdit"_s << 1 << int(Qt::Key_1) << int(Qt::AltModifier) << u"search"_s;
}

// Switching tabs by keyboard moves the focus once, straight into the new
// tab's search box: a reader hears no control on the way.
void TestAccessibility::tabSwitchFocusesOnce()
{
    QFETCH(QString, from);
    QFETCH(int, startTab);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, focused);
    startQuiet();
    MainWindow &w = m_program->frmMain;
    activate(&w);
    w.findChild<QTabWidget *>(u"pcMain"_s)->setCurrentIndex(startTab);
    QWidget *start = w.findChild<QWidget *>(from);
    QVERIFY2(start, qPrintable(from));
    start->setFocus(Qt::TabFocusReason);
    QCOMPARE(focusName(), from);
    QStringList focusedOnTheWay;
    connect(qApp, &QApplication::focusChanged, this, [&focusedOnTheWay](QWidget *, QWidget *now) {
        if (now)
            focusedOnTheWay << focusName();
    });
    ::key(key, Qt::KeyboardModifiers(modifiers));
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    QCOMPARE(focusedOnTheWay, QStringList {focused});
}

// The parts a reader meets that Qt would name by itself: the table's
// columns, the history list, the tab bar's scroll buttons.
void TestAccessibility::partsNamedInRussian()
{
    startQuiet();
    MainWindow &w = m_program->frmMain;
    QAbstractItemView *grid = w.tab(2)->view();
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);
    QVERIFY(table && table->tableInterface());
    QCOMPARE(table->tableInterface()->columnDescription(0), u"Страна"_s);
    QCOMPARE(table->tableInterface()->columnDescription(1), u"Код"_s);

    for (int tab = 0; tab < 4; ++tab)
        QCOMPARE(accessibleText(w.tab(tab)->box()->view()), u"Прежние запросы"_s);

    QTabBar *bar = w.findChild<QTabWidget *>(u"pcMain"_s)->tabBar();
    QStringList scrollNames;
    for (QToolButton *scroll : bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        scrollNames << accessibleText(scroll);
    scrollNames.sort();
    QCOMPARE(scrollNames, (QStringList {u"Прокрутить вкладки влево"_s, u"Прокрутить вкладки вправо"_s}));
}

// In the help text Tab moves from link to link, selecting each (what a
// reader is told, checked over AT-SPI in atspi_roles); the arrows move the
// caret; Enter follows the link and the focus stays in the text.
void TestAccessibility::helpLinksByKeyboard()
{
    ProgramServices services;
    services.help().setBaseDirectory(QStringLiteral(RUVALO_STAGE_DIR));
    services.showHelpTopic(StartHelpTopic.toString());
    QPointer<HelpViewer> viewer = services.help().viewer();
    QVERIFY(viewer);
    activate(viewer);
    HelpBrowser *browser = viewer->browser();
    browser->setFocus(Qt::TabFocusReason);
    const QUrl startPage = browser->source();
    auto selectedLink = [browser] {
        const QTextCursor cursor = browser->textCursor();
        QTextCursor firstLetter(browser->document());
        firstLetter.setPosition(cursor.selectionStart() + 1);
        return cursor.hasSelection() && firstLetter.charFormat().isAnchor() ? cursor.selectedText()
                                                                            : QString();
    };

    key(Qt::Key_Tab);
    QCOMPARE(focusName(), u"helpBrowser"_s);
    const QString first = selectedLink();
    QVERIFY2(!first.isEmpty(), "Tab selected no link");
    key(Qt::Key_Tab);
    const QString second = selectedLink();
    QVERIFY(!second.isEmpty());
    QVERIFY(browser->textCursor().selectionStart() > 0);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(selectedLink(), first);

    // The caret goes down a line and back with the arrows; Shift selects.
    browser->moveCursor(QTextCursor::Start);
    key(Qt::Key_Down);
    const int lineBelow = browser->textCursor().position();
    QVERIFY(lineBelow > 0);
    key(Qt::Key_Up);
    QCOMPARE(browser->textCursor().position(), 0);
    key(Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(browser->textCursor().selectionEnd(), lineBelow);

    // Enter on a link: a new page, its entry current in the contents, the
    // focus still in the text.
    browser->moveCursor(QTextCursor::Start);
    key(Qt::Key_Tab);
    key(Qt::Key_Return);
    QTRY_VERIFY(browser->source() != startPage);
    QCOMPARE(focusName(), u"helpBrowser"_s);
    QVERIFY(viewer->contents()->currentItem());
    QVERIFY(!viewer->contents()->hasFocus());
    viewer->close();
}

// A reload shows the wait strip once, whatever the number of files, and a
// reader hears when it is done; the focus stays on the button.
void TestAccessibility::reloadHeardOnce()
{
    startQuiet();
    MainWindow &w = m_program->frmMain;
    activate(&w);
    int stripShows = 0;
    WhenShownCounter counter(&m_program->frmWait, &stripShows);
    QSignalSpy heard(w.announcer(), &Announcer::announced);
    QSignalSpy texts(&m_program->frmWait, &WaitStrip::messageShown);
    auto *reload = w.findChild<QAbstractButton *>(u"RxSpeedButton1"_s);
    reload->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    QCOMPARE(stripShows, 1);
    QCOMPARE(texts.count(), 4);
    QVERIFY(!m_program->frmWait.isVisible());
    QCOMPARE(heard.count(), 1);
    QCOMPARE(heard.at(0).at(0).toString(), u"Записи загружены заново"_s);
    QVERIFY(w.announcer()->isVisible());
    activate(&w);
    QCOMPARE(focusName(), u"RxSpeedButton1"_s);
}

// The badges show at rest, faintly; the mouse user's hint keeps its words,
// the keyboard user is told which key to press.
void TestAccessibility::aboutBadgesForEveryone()
{
    startQuiet();
    AboutWindow &about = m_program->frmAbout;
    about.show();
    // On a screen with room for it the whole picture shows, with no bars.
    auto *scroll = about.findChild<QScrollArea *>();
    QVERIFY(scroll);
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    for (int number = 1; number <= 4; ++number) {
        auto *resting = about.findChild<QWidget *>(u"imgBadgeRest%1"_s.arg(number));
        QVERIFY(resting && resting->isVisible());
        QVERIFY(!about.findChild<QWidget *>(u"imgBadge%1"_s.arg(number))->isVisible());
        auto *badge = about.findChild<QWidget *>(u"lblBadge%1"_s.arg(number));
        QVERIFY2(badge->toolTip().endsWith(u"Щёлкните, чтобы узнать больше"_s), qPrintable(badge->toolTip()));
        const QString description = accessibleText(badge, QAccessible::Description);
        QVERIFY2(description.contains(u"Нажмите"_s) && !description.contains(u"Щёлкните"_s),
                 qPrintable(description));
        // Hovered, the bright picture takes the faint one's place.
        emit static_cast<HotSpot *>(badge)->entered();
        QVERIFY(!resting->isVisible());
        emit static_cast<HotSpot *>(badge)->left();
        QVERIFY(resting->isVisible());
    }
    about.close();
}

void TestAccessibility::failedLinkSaysSo_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("message");
    QTest::newRow("update link") << u"frmMain"_s << u"lblSite"_s << u"Не удалось открыть браузер."_s;
    QTest::newRow("About, site") << u"frmAbout"_s << u"lblSite"_s << u"Не удалось открыть браузер."_s;
    QTest::newRow("About, badge") << u"frmAbout"_s << u"lblBadge3"_s << u"Не удалось открыть браузер."_s;
    QTest::newRow("About, mail") << u"frmAbout"_s << u"RxLabel1"_s << u"Не найдена почтовая программа."_s;
}

// A link that nothing opens says so, with the address to use by hand.
void TestAccessibility::failedLinkSaysSo()
{
    QFETCH(QString, window);
    QFETCH(QString, link);
    QFETCH(QString, message);
    startQuiet();
    m_program->desktopOpens = false;
    QStringList shown;
    m_program->services.setMessageWatcher([&shown](const QMessageBox &box) { shown << box.text(); });
    m_program->services.setNextAnswer(QMessageBox::Ok);
    QWidget *owner
        = window == u"frmAbout" ? static_cast<QWidget *>(&m_program->frmAbout) : &m_program->frmMain;
    auto *button = owner->findChild<QAbstractButton *>(link);
    QVERIFY(button);
    button->click();
    QCOMPARE(m_program->opened.size(), 1);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(message), qPrintable(shown.first()));
    const QUrl opened = m_program->opened.first();
    QVERIFY2(shown.first().endsWith(opened.scheme() == u"mailto" ? opened.path() : opened.toString()),
             qPrintable(shown.first()));

    // Taken by the desktop: nothing to say.
    m_program->desktopOpens = true;
    button->click();
    QCOMPARE(shown.size(), 1);
}

// A web address in a help page goes the same way: said when nothing opens it.
void TestAccessibility::failedHelpLinkSaysSo()
{
    startQuiet();
    m_program->desktopOpens = false;
    QStringList shown;
    m_program->services.setMessageWatcher([&shown](const QMessageBox &box) { shown << box.text(); });
    m_program->services.setNextAnswer(QMessageBox::Ok);
    m_program->services.help().setBaseDirectory(QStringLiteral(RUVALO_STAGE_DIR));
    m_program->frmMain.showHelp();
    HelpViewer *viewer = m_program->services.help().viewer();
    QVERIFY(viewer);
    const QUrl site(u"https://example.org/ruvalo"_s);
    emit viewer->browser()->anchorClicked(site);
    QCOMPARE(m_program->opened, QList<QUrl> {site});
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(u"Не удалось открыть браузер."_s), qPrintable(shown.first()));
    QVERIFY2(shown.first().endsWith(site.toString()), qPrintable(shown.first()));
    viewer->close();
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
