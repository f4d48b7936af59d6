/*
 * Builds the main window: a tab widget with four SearchTab pages (towns, mobile operators,
 * countries, contacts), each pairing a query combo box with a tree or grid view, and a
 * fixed-height toolbar strip below it holding the buttons, the status line and the site link. On
 * the first show, setVisible centres the window, emits firstShowStarting and runs FormShow, which
 * loads all four directories through RxSpeedButton1Click, focuses the first tab and may open the
 * About window. Each find handler turns its box text into a query, records it in that tab's
 * history and replaces the contents of the matching model; a blank query reloads everything
 * instead. The event filter sends Enter in a box to that tab's search, Escape in a box or in three
 * of the views to minimising, and toolbar resizes to re-placing the right-hand buttons.
 */
#include "app/mainwindow/unit1.h"

#include "app/help/helpaccess.h"
#include "app/mainwindow/codeviews.h"
#include "app/mainwindow/searchtab.h"
#include "data/collation.h"
#include "data/directoryfile.h"
#include "views/fullviews.h"
#include "views/searches.h"
#include "windows/about.h"
#include "windows/accessibleroles.h"
#include "windows/flatbutton.h"
#include "windows/guicommon.h"
#include "windows/linklabel.h"
#include "windows/wait.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QScreen>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The minimum keeps the initial width of 381, so only the height can shrink, from 332 down to 230.
constexpr QSize InitialSize(381, 332);
constexpr QSize MinimumSize(381, 230);
// Fixed height of the toolbar strip; the 35-pixel buttons placed at y = 2 end at 37, inside it.
constexpr int ToolbarHeight = 38;
// Client width the toolbar's right-hand buttons were placed for.
constexpr int DesignClientWidth = 373;

// Appended to siteUrl() when the site link is clicked.
const QString SupportPath = u"/support/"_s;

// Set on both the town tree and its viewport, so the hint also shows when the pointer is over the
// rows.
const QString TreeHint = u"Коды областных городов ТРЕХЗНАЧНЫЕ. \n"
                         "Если в номере абонента меньше 7 цифр, \n"
                         "то после кода города перед номером абонента набираются цифры \"2\" \n"
                         "до десятизначного номера."_s;
const QString StatusLineName = u"Строка состояния"_s;
const QString TabBarName = u"Справочники"_s;
const QString TabBarDescription
    = u"Ctrl+Tab, Ctrl+PgDown — следующий справочник, Alt+1…Alt+4 — справочник по номеру"_s;
const QString SiteLinkHint = u"Загрузить обновления кодов с сайта\n"_s;

// Indexed by the current tab in pcMainChange, so the order must match the tab order and the
// counted lists there.
const QStringView StatusPrefixes[] = {
    u"Всего в базе городов: ",
    u"Всего в базе операторов: ",
    u"Всего в базе стран: ",
    u"Всего в базе знакомых: ",
};

// Indexed by the current tab in btnEditClick; same order as the tabs.
const QStringView EditFiles[] = {TownFileName, MobileFileName, CountryFileName, FriendsFileName};

// The loaders' wait texts and failures go to the wait strip and message boxes.
class WindowLoadReporter final : public LoadReporter
{
public:
    // Owns neither pointer; it lives only for one RxSpeedButton1Click call.
    explicit WindowLoadReporter(TfrmMain *window, TfrmWait *frmWait)
        : m_window(window), m_frmWait(frmWait) { }
    void showWait(const QString &message) override { m_window->ShowWait(message); }
    void hideWait() override { m_window->HideWait(); }
    // Wait texts go through the window, which skips them while no wait window is set; messages get
    // the wait window directly.
    void showMessage(const QString &message) override { ShowMessage(message, m_frmWait); }

private:
    TfrmMain *m_window;
    TfrmWait *m_frmWait;
};

// A toolbar button: its hint is the tooltip; the name and description are
// what screen readers say, as the hint has no separate caption.
struct ToolbarButton
{
    // Used as the object name; the constructor finds the buttons by it to chain the tab order, so
    // it must be unique within the panel.
    QString name; // RxSpeedButton1
    QString picture;
    // Only the icon size; every button is 35 by 35 pixels.
    QSize pictureSize;
    QString hint;
    QString accessibleName;
    QString accessibleDescription;
    // Place inside the panel; for btnAbout and btnClose only the starting place, as
    // placeToolbarRightControls moves them on every resize.
    QPoint pos;
};

// Places the button by fixed geometry, with no layout, and returns it so the caller can connect
// its click.
QToolButton *addToolButton(QWidget *panel, const ToolbarButton &b)
{
    auto *button = new FlatButton(panel);
    button->setObjectName(b.name);
    button->setIcon(QIcon(b.picture));
    button->setIconSize(b.pictureSize);
    button->setToolTip(b.hint);
    button->setAccessibleName(b.accessibleName);
    button->setAccessibleDescription(b.accessibleDescription);
    button->setGeometry(QRect(b.pos, QSize(35, 35)));
    return button;
}

// Caps the horizontal padding of the tabs at 6 pixels and leaves every other metric to the base
// style.
class CompactTabStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        // A base padding of 12 becomes 6; a base of 4 stays 4.
        if (metric == PM_TabBarTabHSpace)
            return qMin(QProxyStyle::pixelMetric(metric, option, widget), 6);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

// The models are created before any view; the three tree models share one image list by address.
TfrmMain::TfrmMain(QWidget *parent)
    : QWidget(parent), m_townModel(new ViewNodeModel(&m_imageList1, this)),
      m_mobileModel(new ViewNodeModel(&m_imageList1, this)),
      m_friendsModel(new ViewNodeModel(&m_imageList1, this)), m_countryModel(new GridRowModel(this))
{
    setObjectName(u"frmMain"_s);
    // FormCreate: the caption is the application title.
    setWindowTitle(ApplicationTitle.toString());
    // Announced as a window with its title, not as a piece of one.
    setAccessibleWindowRole(this, QAccessible::Window);
    setWindowIcon(programIcon());
    setFont(windowFont());
    setMinimumSize(MinimumSize);
    resize(InitialSize);
    // Drops the program name; setArguments may replace the list before the first show, where
    // FormShow reads it.
    m_arguments = QCoreApplication::arguments().mid(1);

    m_pcMain = new QTabWidget(this);
    m_pcMain->setObjectName(u"pcMain"_s);
    // All four tabs stay in sight at the narrowest window: slimmer tab
    // margins first, shortened captions only when even that is not enough.
    // setStyle() does not take the style over: the window owns it and,
    // created after the tabs, deletes it after them.
    auto *tabStyle = new CompactTabStyle;
    tabStyle->setParent(this);
    m_pcMain->tabBar()->setStyle(tabStyle);
    m_pcMain->setUsesScrollButtons(false);
    m_pcMain->setElideMode(Qt::ElideRight);

    // The views are created without a parent; each SearchTab takes its view as a child.
    m_tree = new CodeTreeView;
    m_tree->setObjectName(u"Tree"_s);
    m_tree->setModel(m_townModel);
    m_tree->setToolTip(TreeHint);
    m_tree->viewport()->setToolTip(TreeHint);
    m_treeMobil = new CodeTreeView;
    m_treeMobil->setObjectName(u"Treemobil"_s);
    m_treeMobil->setModel(m_mobileModel);
    m_stringGrid1 = new CodeGridView;
    m_stringGrid1->setObjectName(u"StringGrid1"_s);
    m_stringGrid1->setModel(m_countryModel);
    // Tab leaves the grid instead of moving between cells, so the focus chain below holds on the
    // countries page too.
    m_stringGrid1->setTabKeyNavigation(false);
    m_treeFriends = new CodeTreeView;
    m_treeFriends->setObjectName(u"treeFriends"_s);
    m_treeFriends->setModel(m_friendsModel);

    // A page's index in m_tabs is the index every handler, the status prefixes, the edit files and
    // the Alt shortcuts go by.
    m_tabs[0] = new SearchTab({u"TabSheet1"_s, u"Panel3"_s, u"Label1"_s, u"search"_s, u"btnFindTown"_s,
                               u"Поиск по коду или городу:"_s, u"Начать поиск кода или города"_s,
                               u"Коды городов"_s},
                              m_tree);
    m_tabs[1]
        = new SearchTab({u"TabSheet2"_s, u"Panel2"_s, u"Label4"_s, u"searchmobil"_s, u"btnFindMobil"_s,
                         u"Поиск по номеру оператора или городу:"_s,
                         u"Начать поиск оператора, города или кода"_s, u"Коды операторов мобильной связи"_s},
                        m_treeMobil);
    m_tabs[2]
        = new SearchTab({u"TabSheet3"_s, u"Panel4"_s, u"Label5"_s, u"searchcountry"_s, u"btnFindCountry"_s,
                         u"Поиск по стране или ее коду:"_s, u"Начать поиск страны"_s, u"Коды стран мира"_s},
                        m_stringGrid1);
    m_tabs[3] = new SearchTab({u"TabSheet4"_s, u"Panel5"_s, u"Label2"_s, u"cbFindFriends"_s,
                               u"btnFindFriends"_s, u"Поиск по имени или телефону:"_s,
                               u"Начать поиск телефона или знакомого"_s, u"Телефоны знакомых"_s},
                              m_treeFriends);
    m_pcMain->addTab(m_tabs[0], u"Города"_s);
    m_pcMain->addTab(m_tabs[1], u"Операторы мобильной связи"_s);
    m_pcMain->addTab(m_tabs[2], u"Страны мира"_s);
    m_pcMain->addTab(m_tabs[3], u"Знакомые"_s);
    m_pcMain->setAccessibleName(TabBarName);
    m_pcMain->tabBar()->setAccessibleName(TabBarName);
    m_pcMain->tabBar()->setAccessibleDescription(TabBarDescription);
    // Each page is announced by its tab caption.
    for (int tab = 0; tab < 4; ++tab)
        m_tabs[tab]->setAccessibleName(m_pcMain->tabText(tab));

    connect(m_tabs[0]->button(), &QToolButton::clicked, this, &TfrmMain::btnFindTownClick);
    connect(m_tabs[1]->button(), &QToolButton::clicked, this, &TfrmMain::btnFindMobilClick);
    connect(m_tabs[2]->button(), &QToolButton::clicked, this, &TfrmMain::btnFindCountryClick);
    connect(m_tabs[3]->button(), &QToolButton::clicked, this, &TfrmMain::btnFindFriendsClick);
    // Fires on clicks, on the Alt and Ctrl shortcuts and on setCurrentIndex in FormShow; the
    // status line is updated first, then the first three pages focus their box.
    connect(m_pcMain, &QTabWidget::currentChanged, this, [this](int index) {
        pcMainChange();
        switch (index) {
        case 0:
            TabSheet1Show();
            break;
        case 1:
            TabSheet2Show();
            break;
        case 2:
            TabSheet3Show();
            break;
        case 3:
            // The contacts page has no focus rule: the box does not take the
            // focus just because the page changed; the tabs keep it.
            if (focusWidget() == m_tabs[3]->box())
                m_pcMain->setFocus();
            break;
        default:
            break;
        }
    });

    // Tab goes from the view to the box on the first three tabs, from the box
    // to the view on the contacts tab. The chain starts at the tab bar, not
    // at the tab widget that stands in for it: Qt would split the chain.
    QWidget *previous = m_pcMain->tabBar();
    for (int tab = 0; tab < 4; ++tab) {
        // The cast gives both arms of the conditional one type, as the view and the box have
        // different pointer types.
        QWidget *first = tab < 3 ? static_cast<QWidget *>(m_tabs[tab]->view()) : m_tabs[tab]->box();
        QWidget *second = tab < 3 ? static_cast<QWidget *>(m_tabs[tab]->box()) : m_tabs[tab]->view();
        setTabOrder(previous, first);
        setTabOrder(first, second);
        previous = second;
    }

    // The toolbar comes after the last view, so the rules above still hold
    // and every command is reachable without a mouse.
    m_panel1 = new QWidget(this);
    m_panel1->setObjectName(u"Panel1"_s);
    m_panel1->setFixedHeight(ToolbarHeight);
    createToolbar(m_panel1);
    // Only Resize events from the panel are used, to keep the right-hand buttons at their distance
    // from the edge.
    m_panel1->installEventFilter(this);
    // Left to right as the buttons are placed, with the site link between help and About.
    for (const char *name :
         {"RxSpeedButton1", "btnEdit", "RxSpeedButton2", "lblSite", "btnAbout", "btnClose"}) {
        QWidget *next = m_panel1->findChild<QWidget *>(QString::fromLatin1(name));
        setTabOrder(previous, next);
        previous = next;
    }

    // Alt+1 to Alt+4 open a directory by its place; F1 opens the help.
    for (int tab = 0; tab < 4; ++tab) {
        // Key_1 + tab gives Alt+1 for tab 0 up to Alt+4 for tab 3.
        auto *shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + tab)), this);
        connect(shortcut, &QShortcut::activated, this, [this, tab] {
            // Switching focuses the box through currentChanged; pressing the key of the page
            // already shown focuses its box directly, except on the contacts page.
            if (m_pcMain->currentIndex() != tab)
                m_pcMain->setCurrentIndex(tab);
            else if (tab < 3)
                m_tabs[tab]->box()->setFocus(Qt::ShortcutFocusReason);
        });
    }
    // Next and previous tab from anywhere in the window: the tab widget's own
    // keys do not reach it from the toolbar, nor Ctrl+PgDown and Ctrl+PgUp
    // from the search boxes and views, which take Page Down and Page Up.
    const struct
    {
        // Several keys per direction; backwards also lists Ctrl+Shift+Backtab, as Shift+Tab can
        // arrive as Backtab.
        QList<QKeySequence> keys;
        int step;
    } tabKeys[] = {
        {{QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1},
        {{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
         -1},
    };
    for (const auto &tabKey : tabKeys) {
        auto *shortcut = new QShortcut(this);
        shortcut->setKeys(tabKey.keys);
        connect(shortcut, &QShortcut::activated, this, [this, step = tabKey.step] {
            const int count = m_pcMain->count();
            // Adding count keeps the left side from going negative: at tab 0 going back with 4
            // tabs, (0 - 1 + 4) % 4 = 3, the last tab.
            m_pcMain->setCurrentIndex((m_pcMain->currentIndex() + step + count) % count);
        });
    }
    // F1 runs the same slot as the help button.
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
            &TfrmMain::RxSpeedButton2Click);

    // The boxes get Enter and Escape; only these three views get Escape, so the mobile tree does
    // not minimise on it.
    for (SearchTab *tab : m_tabs)
        tab->box()->installEventFilter(this);
    m_tree->installEventFilter(this);
    m_treeFriends->installEventFilter(this);
    m_stringGrid1->installEventFilter(this);

    // The tab widget takes all the stretch; the toolbar keeps its fixed height.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pcMain, 1);
    layout->addWidget(m_panel1);
}

TfrmMain::~TfrmMain() = default;

// Every control sits at fixed coordinates inside the panel, matching a client width of
// DesignClientWidth.
void TfrmMain::createToolbar(QWidget *panel1)
{
    auto *reload = addToolButton(panel1,
                                 {u"RxSpeedButton1"_s,
                                  u":/pictures/reload.svg"_s,
                                  {32, 32},
                                  u"Заново загрузить и\nвывести на экран все записи "_s,
                                  u"Заново загрузить и вывести на экран все записи"_s,
                                  {},
                                  {2, 2}});
    connect(reload, &QToolButton::clicked, this, &TfrmMain::RxSpeedButton1Click);
    auto *edit
        = addToolButton(panel1,
                        {u"btnEdit"_s,
                         u":/pictures/edit.svg"_s,
                         {32, 32},
                         u"Редактировать список номеров \nПосле редактирования необходимо обновить записи"_s,
                         u"Редактировать список номеров"_s,
                         u"После редактирования необходимо обновить записи"_s,
                         {38, 2}});
    connect(edit, &QToolButton::clicked, this, &TfrmMain::btnEditClick);
    auto *help = addToolButton(panel1,
                               {u"RxSpeedButton2"_s,
                                u":/pictures/help.svg"_s,
                                {16, 16},
                                u"Справка по программе"_s,
                                u"Справка по программе"_s,
                                u"F1"_s,
                                {75, 2}});
    connect(help, &QToolButton::clicked, this, &TfrmMain::RxSpeedButton2Click);

    // One palette copy colours both labels' text.
    QPalette navy = palette();
    navy.setColor(QPalette::WindowText, NavyColor);

    m_lblInfo = new QLabel(panel1);
    m_lblInfo->setObjectName(u"lblInfo"_s);
    m_lblInfo->setPalette(navy);
    m_lblInfo->setAlignment(Qt::AlignCenter);
    // Fills the gap between the help button, which ends at 75 + 35 = 110, and btnAbout at 300:
    // from 113 to 298.
    m_lblInfo->setGeometry(113, 3, 185, 15);
    // Its name is the status text itself.
    m_lblInfo->setAccessibleDescription(StatusLineName);

    m_lblSite = new LinkLabel(u"Проверить обновления"_s, panel1);
    m_lblSite->setObjectName(u"lblSite"_s);
    m_lblSite->setPalette(navy);
    m_lblSite->setAlignment(Qt::AlignCenter);
    m_lblSite->setGeometry(113, 20, 185, 16);
    m_lblSite->setToolTip(SiteLinkHint + siteUrl());
    m_lblSite->setAccessibleName(m_lblSite->text());
    // The line break is turned into a space so the description reads as one line, followed by the
    // address.
    m_lblSite->setAccessibleDescription(QString(SiteLinkHint).replace(u'\n', u' ') + siteUrl());
    connect(m_lblSite, &LinkLabel::clicked, this, &TfrmMain::lblSiteClick);

    // The tooltip keeps the program's own text; screen readers get it spelt right.
    m_btnAbout = addToolButton(panel1,
                               {u"btnAbout"_s,
                                u":/pictures/about.svg"_s,
                                {32, 32},
                                u"Инфорация об авторах"_s,
                                u"Информация об авторах"_s,
                                {},
                                {300, 2}});
    connect(m_btnAbout, &QToolButton::clicked, this, &TfrmMain::btnAboutClick);
    m_btnClose = addToolButton(panel1,
                               {u"btnClose"_s,
                                u":/pictures/exit.svg"_s,
                                {32, 32},
                                u"Выход из программы"_s,
                                u"Выход из программы"_s,
                                {},
                                {336, 2}});
    connect(m_btnClose, &QToolButton::clicked, this, &TfrmMain::btnCloseClick);
}

// With a panel 473 wide, btnAbout goes to 473 - 73 = 400 and btnClose to 473 - 37 = 436; at 373
// both keep their design places.
void TfrmMain::placeToolbarRightControls()
{
    // btnAbout and btnClose keep their distance to the right edge.
    const int width = m_panel1->width();
    m_btnAbout->move(width - (DesignClientWidth - 300), 2);
    m_btnClose->move(width - (DesignClientWidth - 336), 2);
}

// Passes the window's lists to the About window, which reads them later; null is allowed, and
// btnAboutClick then does nothing.
void TfrmMain::setAboutWindow(TfrmAbout *frmAbout)
{
    m_frmAbout = frmAbout;
    if (m_frmAbout)
        m_frmAbout->setRecordLists(&m_lists);
}

// Adds the trailing slash so file names can be appended: "dir" becomes "dir/". An empty folder
// stays empty, so FormShow still falls back to the executable's folder.
void TfrmMain::setAppDir(const QString &appDir)
{
    m_appDir = appDir;
    if (!m_appDir.isEmpty() && !m_appDir.endsWith(u'/'))
        m_appDir += u'/';
}

// Out-of-range indexes give nullptr.
QComboBox *TfrmMain::searchBox(int tab) const
{
    return tab >= 0 && tab < 4 ? m_tabs[tab]->box() : nullptr;
}

void TfrmMain::minimizeApplication()
{
    showMinimized();
}

// Centring comes before firstShowStarting, so a placement restored by its receivers still wins; a
// window already moved before the first show keeps its place.
void TfrmMain::setVisible(bool visible)
{
    if (visible && !m_firstShowDone) {
        m_firstShowDone = true;
        if (!testAttribute(Qt::WA_Moved)) {
            if (QScreen *screen = QGuiApplication::primaryScreen()) {
                QRect frame(QPoint(), size());
                frame.moveCenter(screen->availableGeometry().center());
                move(frame.topLeft());
            }
        }
        // Saved settings (placement, search texts and histories) are restored
        // here, before the start-up sequence builds the views.
        emit firstShowStarting();
        FormShow();
        // A close requested during the start-up sequence, for instance while the About window was
        // open, leaves the window unshown.
        if (m_closeRequested)
            return;
    }
    QWidget::setVisible(visible);
}

// Order: default folder, full load, first tab focused, About window unless started quietly, status
// line.
void TfrmMain::FormShow()
{
    if (m_appDir.isEmpty())
        setAppDir(QCoreApplication::applicationDirPath());
    RxSpeedButton1Click();
    // setCurrentIndex(0) on tab 0 emits no change, so the focus step is called directly.
    if (m_pcMain->currentIndex() == 0)
        TabSheet1Show();
    else
        m_pcMain->setCurrentIndex(0);
    // The first argument is compared upper-cased, so the switch is matched in any letter case.
    const bool quiet = !m_arguments.isEmpty() && upperCased(m_arguments.first()) == StartupSwitch;
    if (!quiet && !m_closeRequested)
        btnAboutClick();
    // Run again because the counts changed with the load, even when the tab did not.
    pcMainChange();
}

void TfrmMain::ShowWait(const QString &message)
{
    if (m_frmWait)
        m_frmWait->ShowWait(message);
}

void TfrmMain::HideWait()
{
    if (m_frmWait)
        m_frmWait->HideWait();
}

// Reads all four files into m_lists, then rebuilds the four models from them under one wait
// message.
void TfrmMain::RxSpeedButton1Click()
{
    WindowLoadReporter reporter(this, m_frmWait);
    LoadAllDirectories(m_appDir, m_lists, reporter);

    ShowWait(RebuildWaitMessage.toString());
    // Each view is built by itself: a failure is reported and the next one still runs.
    auto guarded = [this](auto build, auto show, auto clear, QStringView failure) {
        bool built = false;
        try {
            if (auto model = build()) {
                show(std::move(*model));
                built = true;
            }
        } catch (const std::exception &) { }
        if (!built) {
            clear();
            ShowMessage(failure.toString(), m_frmWait);
        }
    };
    guarded([this] { return BuildTownTree(m_lists.shTown); },
            [this](TreeModel model) { m_townModel->setTree(std::move(model)); },
            [this] { m_townModel->setTree({}); }, TownTreeFailureMessage);
    guarded([this] { return BuildMobileTree(m_lists.shMobile); },
            [this](TreeModel model) { m_mobileModel->setTree(std::move(model)); },
            [this] { m_mobileModel->setTree({}); }, MobileTreeFailureMessage);
    guarded([this] { return BuildCountryGrid(m_lists.shCountry); },
            [this](GridModel model) { m_countryModel->setRows(std::move(model)); },
            [this] { m_countryModel->setRows({}); }, CountryGridFailureMessage);
    guarded([this] { return BuildFriendsTree(m_lists.shFriends); },
            [this](TreeModel model) { m_friendsModel->setTree(std::move(model)); },
            [this] { m_friendsModel->setTree({}); }, FriendsTreeFailureMessage);
    HideWait();
}

// Expands every node so all the matches are visible at once.
void TfrmMain::showTreeSearch(CodeTreeView *view, ViewNodeModel *model, TreeModel result)
{
    model->setTree(std::move(result));
    view->expandAll();
}

void TfrmMain::btnFindTownClick()
{
    const TreeQuery query = MakeTreeQuery(m_tabs[0]->box()->currentText());
    // A blank query restores the full, unfiltered views through a reload and adds nothing to the
    // history.
    if (query.isBlank()) {
        RxSpeedButton1Click();
        return;
    }
    // The history gets the query's own history text, not the raw box text.
    m_tabs[0]->addToHistory(query.historyText);
    showTreeSearch(m_tree, m_townModel, BuildTownSearch(m_lists.shTown, query));
}

void TfrmMain::btnFindMobilClick()
{
    const TreeQuery query = MakeTreeQuery(m_tabs[1]->box()->currentText());
    if (query.isBlank()) {
        RxSpeedButton1Click();
        return;
    }
    m_tabs[1]->addToHistory(query.historyText);
    showTreeSearch(m_treeMobil, m_mobileModel, BuildMobileSearch(m_lists.shMobile, query));
}

void TfrmMain::btnFindCountryClick()
{
    const CountryQuery query = MakeCountryQuery(m_tabs[2]->box()->currentText());
    if (query.isBlank()) {
        RxSpeedButton1Click();
        return;
    }
    m_tabs[2]->addToHistory(query.text);
    // The country grid has no nodes to expand, so it skips showTreeSearch.
    m_countryModel->setRows(BuildCountrySearch(m_lists.shCountry, query));
}

void TfrmMain::btnFindFriendsClick()
{
    const TreeQuery query = MakeTreeQuery(m_tabs[3]->box()->currentText());
    if (query.isBlank()) {
        RxSpeedButton1Click();
        return;
    }
    m_tabs[3]->addToHistory(query.historyText);
    showTreeSearch(m_treeFriends, m_friendsModel, BuildFriendsSearch(m_lists.shFriends, query));
}

// The status line shows the record count of the current tab's list; an index outside 0–3, such as
// -1 with no tabs, clears it.
void TfrmMain::pcMainChange()
{
    const int index = m_pcMain->currentIndex();
    const RecordList *counted[]
        = {&m_lists.shTown, &m_lists.shMobile, &m_lists.shCountry, &m_lists.shFriends};
    if (index < 0 || index > 3) {
        m_lblInfo->clear();
        return;
    }
    // For example, tab 2 with 230 records reads "Всего в базе стран: 230".
    m_lblInfo->setText(StatusPrefixes[index].toString() + QString::number(counted[index]->count()));
}

void TfrmMain::TabSheet1Show()
{
    m_tabs[0]->box()->setFocus();
}

void TfrmMain::TabSheet2Show()
{
    m_tabs[1]->box()->setFocus();
}

void TfrmMain::TabSheet3Show()
{
    m_tabs[2]->box()->setFocus();
}

// Opens the current tab's directory file with the system's handler for it.
void TfrmMain::btnEditClick()
{
    const int index = m_pcMain->currentIndex();
    if (index < 0 || index > 3)
        return;
    // The file the loaders read, wherever the current directory is.
    QString folder = m_appDir.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : m_appDir;
    OpenUrl(QUrl::fromLocalFile(folder + EditFiles[index].toString()));
}

void TfrmMain::RxSpeedButton2Click()
{
    ShowHelpTopic(StartHelpTopic.toString());
}

void TfrmMain::lblSiteClick()
{
    OpenUrl(QUrl(siteUrl() + SupportPath));
}

void TfrmMain::btnAboutClick()
{
    if (m_frmAbout)
        m_frmAbout->exec();
}

void TfrmMain::btnCloseClick()
{
    close();
}

// The flag is read by setVisible and FormShow so that a signal during start-up stops the sequence.
void TfrmMain::closeFromSignal()
{
    m_closeRequested = true;
    // Open message boxes and the About window end first, as if the user closed them.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->close())
            break;
    }
    // A window that was never shown gives close() no visible window to end the event loop with, so
    // the application quits directly.
    const bool wasVisible = isVisible();
    close();
    if (!wasVisible)
        QCoreApplication::quit();
}

bool TfrmMain::isSearchBox(QObject *object) const
{
    for (SearchTab *tab : m_tabs) {
        if (tab->box() == object)
            return true;
    }
    return false;
}

// Always returns the base result, so the watched control still gets every event it would have had.
bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel1 && event->type() == QEvent::Resize) {
        placeToolbarRightControls();
    } else if (event->type() == QEvent::KeyPress) {
        // Only the key code counts, not Shift, Ctrl or Alt; the key then goes on to the control.
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return is the main key, Enter the keypad key.
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (enter && watched == m_tabs[0]->box())
            btnFindTownClick();
        else if (enter && watched == m_tabs[1]->box())
            btnFindMobilClick();
        else if (enter && watched == m_tabs[2]->box())
            btnFindCountryClick();
        else if (enter && watched == m_tabs[3]->box())
            btnFindFriendsClick();
        else if (key == Qt::Key_Escape
                 && (isSearchBox(watched) || watched == m_tree || watched == m_treeFriends
                     || watched == m_stringGrid1))
            minimizeApplication();
    }
    return QWidget::eventFilter(watched, event);
}
