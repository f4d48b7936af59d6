#include "gui/mainwindow/mainwindow.h"

#include "core/collation/collation.h"
#include "core/directories/editconversion.h"
#include "core/directories/prefetch.h"
#include "core/numbers/phonenumber.h"
#include "core/views/fullviews.h"
#include "gui/about/aboutwindow.h"
#include "gui/help/helpaccess.h"
#include "gui/lookup/whosenumberwindow.h"
#include "gui/mainwindow/codeviews.h"
#include "gui/mainwindow/searchtab.h"
#include "gui/widgets/accessibleroles.h"
#include "gui/widgets/deferredicon.h"
#include "gui/widgets/flatbutton.h"
#include "gui/widgets/guicommon.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/services.h"
#include "gui/widgets/waitstrip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProxyStyle>
#include <QScreen>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The switch in any letter case. An argument of ASCII characters is compared
// as such: the program's upper-case table, which an argument in other scripts
// needs, is made on the loading thread meanwhile and need not hold up the
// first show.
constexpr QSize InitialSize(381, 332);
constexpr QSize MinimumSize(381, 230);
constexpr int ToolbarHeight = 38;
// Client width the toolbar's right-hand buttons were placed for.
constexpr int DesignClientWidth = 373;

const QString SupportPath = u"/support/"_s;

const QString StatusLineName = u"Строка состояния"_s;
const QString TabBarName = u"Справочники"_s;
const QString TabBarDescription
    = u"Ctrl+Tab, Ctrl+PgDown — следующий справочник, Alt+1…Alt+4 — справочник по номеру"_s;
const QKeySequence WhoseNumberKey(Qt::Key_F3);
const QString WhoseNumberHint = u"Чей номер? (F3)\nУзнать, чей это номер и как его набрать"_s;
const QString WhoseNumberDescription = u"F3. Узнать, чей это номер и как его набрать"_s;
const QString WhoseNumberOffer = u"Чей это номер? (F3)"_s;
const QString SiteLinkHint = u"Загрузить обновления кодов с сайта\n"_s;

// The loaders' wait texts and failures go to the wait strip and message boxes.
class WindowLoadReporter final : public LoadReporter
{
public:
    WindowLoadReporter(MainWindow *window, WaitStrip *frmWait) : m_window(window), m_frmWait(frmWait) { }
    void showWait(const QString &message) override { m_window->ShowWait(message); }
    void hideWait() override { m_window->HideWait(); }
    void showMessage(const QString &message) override
    {
        m_window->services().showMessage(message, m_frmWait);
    }

private:
    MainWindow *m_window;
    WaitStrip *m_frmWait;
};

// A toolbar button: its hint is the tooltip; the name and description are
// what screen readers say, as the hint has no separate caption.
struct ToolbarButton
{
    QString name; // RxSpeedButton1
    QString picture;
    QSize pictureSize;
    QString hint;
    QString accessibleName;
    QString accessibleDescription;
    QPoint pos;
    QSize size {35, 35};
};

QToolButton *addToolButton(QWidget *panel, const ToolbarButton &b)
{
    auto *button = new FlatButton(panel);
    button->setObjectName(b.name);
    button->setIcon(DeferredIcon(b.picture));
    button->setIconSize(b.pictureSize);
    button->setToolTip(b.hint);
    button->setAccessibleName(b.accessibleName);
    button->setAccessibleDescription(b.accessibleDescription);
    button->setGeometry(QRect(b.pos, b.size));
    return button;
}

// A view after a search that found nothing. The grid keeps one empty row
// on screen, so its model is asked for its rows.
bool showsNothing(const QAbstractItemView *view)
{
    if (const auto *grid = qobject_cast<const GridRowModel *>(view->model()))
        return grid->rows().empty();
    return view->model() && view->model()->rowCount() == 0;
}

class CompactTabStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_TabBarTabHSpace)
            return qMin(QProxyStyle::pixelMetric(metric, option, widget), 6);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

MainWindow::MainWindow(Services &services, QWidget *parent) : QWidget(parent), m_services(services)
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

    for (int index = 0; index < DirectoryCount; ++index) {
        auto *tab = new SearchTab(Directories[index], &m_nodeImages);
        m_tabs[index] = tab;
        m_pcMain->addTab(tab, tab->directory().caption.toString());
        connect(tab, &SearchTab::controlsBuilt, this, [this, index] { linkTabControls(index); });
        connect(tab, &SearchTab::searchRequested, this, [this, index] { runSearch(index); });
        connect(tab, &SearchTab::minimizeRequested, this, &MainWindow::minimizeApplication);
        // A query that found nothing but reads as a telephone number is most
        // likely a number to look up: offer it under the note.
        tab->setNothingFoundOffer([this](const QString &query) {
            NothingFoundOffer offer;
            if (LooksLikePhoneNumber(query)) {
                offer.text = WhoseNumberOffer;
                offer.action = [this, query] { showWhoseNumber(query); };
            }
            return offer;
        });
    }
    m_pcMain->setAccessibleName(TabBarName);
    m_pcMain->tabBar()->setAccessibleName(TabBarName);
    m_pcMain->tabBar()->setAccessibleDescription(TabBarDescription);
    for (int index = 0; index < DirectoryCount; ++index)
        m_tabs[index]->setAccessibleName(m_pcMain->tabText(index));

    connect(m_pcMain, &QTabWidget::currentChanged, this, [this](int index) {
        pcMainChange();
        pageShown(index);
    });

    // The first page shows first; the others make their controls once the
    // window is on screen (see setVisible), or when first needed.
    m_tabs[0]->buildControls();

    // The toolbar comes after the last view, so the page's Tab rules still
    // hold and every command is reachable without a mouse. Pages made later
    // go in before it.
    QWidget *previous = m_tabs[0]->focusChain()[1];
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(u"Panel1"_s);
    m_toolbar->setFixedHeight(ToolbarHeight);
    createToolbar(m_toolbar);
    m_toolbar->installEventFilter(this);
    for (const char *name : {"RxSpeedButton1", "btnEdit", "RxSpeedButton2", "btnWhoseNumber", "lblSite",
                             "btnAbout", "btnClose"}) {
        QWidget *next = m_toolbar->findChild<QWidget *>(QString::fromLatin1(name));
        setTabOrder(previous, next);
        previous = next;
    }

    // Alt+1 to Alt+4 open a directory by its place; F1 opens the help.
    for (int index = 0; index < DirectoryCount; ++index) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + index)), this);
        // The typing that follows goes into the tab's box, on every tab.
        connect(shortcut, &QShortcut::activated, this, [this, index] {
            m_pcMain->setCurrentIndex(index);
            m_tabs[index]->box()->setFocus(Qt::ShortcutFocusReason);
        });
    }
    // Next and previous tab from anywhere in the window: the tab widget's own
    // keys do not reach it from the toolbar, nor Ctrl+PgDown and Ctrl+PgUp
    // from the search boxes and views, which take Page Down and Page Up.
    const struct
    {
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
            m_pcMain->setCurrentIndex((m_pcMain->currentIndex() + step + count) % count);
        });
    }
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
            &MainWindow::showHelp);
    connect(new QShortcut(WhoseNumberKey, this), &QShortcut::activated, this,
            &MainWindow::btnWhoseNumberClick);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pcMain, 1);
    layout->addWidget(m_toolbar);
}

MainWindow::~MainWindow() = default;

void MainWindow::linkTabControls(int index)
{
    SearchTab *page = m_tabs[index];
    // Tab goes from the view to the box, or from the box to the view where
    // the directory says so, page after page. The chain starts at the tab
    // bar, not at the tab widget that stands in for it: Qt would split the
    // chain.
    QWidget *previous = m_pcMain->tabBar();
    for (int earlier = index - 1; earlier >= 0; --earlier) {
        if (m_tabs[earlier]->hasControls()) {
            previous = m_tabs[earlier]->focusChain()[1];
            break;
        }
    }
    const std::array<QWidget *, 2> chain = page->focusChain();
    setTabOrder(previous, chain[0]);
    setTabOrder(chain[0], chain[1]);

    // A town picked while the whose-number window is open is offered at once.
    if (page->directory().list == &DirectoryLists::shTown)
        connect(page->view()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &MainWindow::offerTownCode);
}

void MainWindow::buildNextHiddenTab()
{
    const auto unbuilt = std::find_if(m_tabs.cbegin(), m_tabs.cend(),
                                      [](const SearchTab *tab) { return !tab->hasControls(); });
    if (unbuilt == m_tabs.cend())
        return;
    (*unbuilt)->buildControls();
    // One page a turn of the event loop: typing and clicks go on meanwhile.
    QTimer::singleShot(0, this, &MainWindow::buildNextHiddenTab);
}

void MainWindow::createToolbar(QWidget *toolbar)
{
    auto *reload = addToolButton(toolbar,
                                 {u"RxSpeedButton1"_s,
                                  u":/pictures/reload.svg"_s,
                                  {32, 32},
                                  u"Заново загрузить и\nвывести на экран все записи "_s,
                                  u"Заново загрузить и вывести на экран все записи"_s,
                                  {},
                                  {2, 2}});
    connect(reload, &QToolButton::clicked, this, &MainWindow::reloadAll);
    auto *edit
        = addToolButton(toolbar,
                        {u"btnEdit"_s,
                         u":/pictures/edit.svg"_s,
                         {32, 32},
                         u"Редактировать список номеров \nПосле редактирования необходимо обновить записи"_s,
                         u"Редактировать список номеров"_s,
                         u"После редактирования необходимо обновить записи"_s,
                         {38, 2}});
    connect(edit, &QToolButton::clicked, this, &MainWindow::btnEditClick);
    auto *help = addToolButton(toolbar,
                               {u"RxSpeedButton2"_s,
                                u":/pictures/help.svg"_s,
                                {16, 16},
                                u"Справка по программе"_s,
                                u"Справка по программе"_s,
                                u"F1"_s,
                                {75, 2},
                                {35, 17}});
    connect(help, &QToolButton::clicked, this, &MainWindow::showHelp);
    // Below the help button: its picture is as small, and the status line
    // beside them has no room to give at the narrowest window.
    auto *whoseNumber = addToolButton(toolbar,
                                      {u"btnWhoseNumber"_s,
                                       u":/pictures/whose-number.svg"_s,
                                       {16, 16},
                                       WhoseNumberHint,
                                       WhoseNumberTitle.toString(),
                                       WhoseNumberDescription,
                                       {75, 20},
                                       {35, 17}});
    connect(whoseNumber, &QToolButton::clicked, this, &MainWindow::btnWhoseNumberClick);

    QPalette navy = palette();
    navy.setColor(QPalette::WindowText, NavyColor);

    m_lblInfo = new QLabel(toolbar);
    m_lblInfo->setObjectName(u"lblInfo"_s);
    m_lblInfo->setPalette(navy);
    m_lblInfo->setAlignment(Qt::AlignCenter);
    m_lblInfo->setGeometry(113, 3, 185, 15);
    // Its name is the status text itself.
    m_lblInfo->setAccessibleDescription(StatusLineName);

    m_lblSite = new LinkLabel(u"Проверить обновления"_s, toolbar);
    m_lblSite->setObjectName(u"lblSite"_s);
    m_lblSite->setPalette(navy);
    m_lblSite->setAlignment(Qt::AlignCenter);
    m_lblSite->setGeometry(113, 20, 185, 16);
    m_lblSite->setToolTip(SiteLinkHint + siteUrl());
    m_lblSite->setAccessibleName(m_lblSite->text());
    m_lblSite->setAccessibleDescription(QString(SiteLinkHint).replace(u'\n', u' ') + siteUrl());
    connect(m_lblSite, &LinkLabel::clicked, this, &MainWindow::lblSiteClick);

    // The tooltip keeps the program's own text; screen readers get it spelt right.
    m_btnAbout = addToolButton(toolbar,
                               {u"btnAbout"_s,
                                u":/pictures/about.svg"_s,
                                {32, 32},
                                u"Инфорация об авторах"_s,
                                u"Информация об авторах"_s,
                                {},
                                {300, 2}});
    connect(m_btnAbout, &QToolButton::clicked, this, &MainWindow::btnAboutClick);
    m_btnClose = addToolButton(toolbar,
                               {u"btnClose"_s,
                                u":/pictures/exit.svg"_s,
                                {32, 32},
                                u"Выход из программы"_s,
                                u"Выход из программы"_s,
                                {},
                                {336, 2}});
    connect(m_btnClose, &QToolButton::clicked, this, &MainWindow::btnCloseClick);
}

void MainWindow::placeToolbarRightControls()
{
    // btnAbout and btnClose keep their distance to the right edge.
    const int width = m_toolbar->width();
    m_btnAbout->move(width - (DesignClientWidth - 300), 2);
    m_btnClose->move(width - (DesignClientWidth - 336), 2);
}

void MainWindow::setAboutWindow(AboutWindow *frmAbout)
{
    m_frmAbout = frmAbout;
    if (m_frmAbout)
        m_frmAbout->setRecordLists(&m_lists);
}

void MainWindow::setAppDir(const QString &appDir)
{
    m_appDir = appDir;
    if (!m_appDir.isEmpty() && !m_appDir.endsWith(u'/'))
        m_appDir += u'/';
}

SearchTab *MainWindow::tab(int index) const
{
    return index >= 0 && index < DirectoryCount ? m_tabs[index] : nullptr;
}

QComboBox *MainWindow::searchBox(int index) const
{
    return index >= 0 && index < DirectoryCount ? m_tabs[index]->box() : nullptr;
}

SearchTab *MainWindow::tabOfBox(QStringView boxName) const
{
    for (SearchTab *tab : m_tabs) {
        if (tab->directory().boxName == boxName)
            return tab;
    }
    return nullptr;
}

const RecordList &MainWindow::recordList(const SearchTab *tab) const
{
    return m_lists.*tab->directory().list;
}

void MainWindow::minimizeApplication()
{
    showMinimized();
}

void MainWindow::setVisible(bool visible)
{
    const bool firstShow = visible && !m_firstShowDone;
    if (firstShow) {
        m_firstShowDone = true;
        if (!testAttribute(Qt::WA_Moved)) {
            if (const QScreen *screen = QGuiApplication::primaryScreen())
                move(centredRect(size(), screen->availableGeometry()).topLeft());
        }
        // Saved settings (placement, search texts and histories) are restored
        // here, before the start-up sequence builds the views.
        emit firstShowStarting();
        FormShow();
        if (m_closeRequested)
            return;
    }
    QWidget::setVisible(visible);
    // The pages out of sight are made once the window has first been drawn.
    if (firstShow && windowHandle()) {
        if (windowHandle()->isExposed())
            QTimer::singleShot(0, this, &MainWindow::buildNextHiddenTab);
        else
            windowHandle()->installEventFilter(this);
    }
}

void MainWindow::FormShow()
{
    if (m_appDir.isEmpty())
        setAppDir(QCoreApplication::applicationDirPath());
    reloadAll();
    if (m_pcMain->currentIndex() == 0)
        pageShown(0);
    else
        m_pcMain->setCurrentIndex(0);
    if (!m_quietStart && !m_closeRequested)
        btnAboutClick();
    pcMainChange();
}

void MainWindow::ShowWait(const QString &message)
{
    if (m_frmWait)
        m_frmWait->ShowWait(message);
}

void MainWindow::HideWait()
{
    if (m_frmWait)
        m_frmWait->HideWait();
}

void MainWindow::reloadAll()
{
    WindowLoadReporter reporter(this, m_frmWait);
    // The first load takes what the prefetch read meanwhile, if it read this
    // folder, and the views it built from that.
    PrebuiltViews *prebuilt = std::exchange(m_prefetchViews, nullptr);
    if (DirectoryPrefetch *prefetch = std::exchange(m_prefetch, nullptr);
        prefetch && prefetch->appDir() == m_appDir) {
        if (!prefetch->deliver(m_lists, reporter))
            prebuilt = nullptr;
    } else {
        LoadAllDirectories(m_appDir, m_lists, reporter);
        prebuilt = nullptr;
    }

    // Views built already leave nothing to wait for; a failed one is reported
    // over the strip as always.
    const bool building = !prebuilt
        || std::any_of(prebuilt->begin(), prebuilt->end(),
                       [](const PrebuiltView &view) { return !view.built || !view.model; });
    if (building)
        ShowWait(RebuildWaitMessage.toString());
    // Each view is built by itself: a failure is reported and the next one still runs.
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        SearchTab *tab = m_tabs[i];
        PrebuiltView *view = prebuilt ? &(*prebuilt)[i] : nullptr;
        const bool shown
            = view && view->built ? tab->showFull(std::move(view->model)) : tab->showFull(recordList(tab));
        if (!shown)
            m_services.showMessage(tab->directory().buildFailure.toString(), m_frmWait);
    }
    if (building)
        HideWait();
    if (m_frmWhoseNumber)
        m_frmWhoseNumber->directoriesChanged();
}

void MainWindow::runSearch(int index)
{
    SearchTab *tab = m_tabs[index];
    if (!tab->search(recordList(tab)))
        reloadAll();
}

void MainWindow::btnFindTownClick()
{
    runSearch(0);
}

void MainWindow::btnFindMobilClick()
{
    runSearch(1);
}

void MainWindow::btnFindCountryClick()
{
    runSearch(2);
}

void MainWindow::btnFindFriendsClick()
{
    runSearch(3);
}

void MainWindow::pcMainChange()
{
    const SearchTab *current = tab(m_pcMain->currentIndex());
    if (!current) {
        m_lblInfo->clear();
        return;
    }
    current->showStatus(m_lblInfo, m_lists);
}

void MainWindow::pageShown(int index)
{
    SearchTab *shown = tab(index);
    if (!shown)
        return;
    if (shown->directory().focusBoxOnShow)
        shown->box()->setFocus();
    else if (focusWidget() == shown->box())
        // This page has no focus rule: the box does not take the focus just
        // because the page changed; the tabs keep it.
        m_pcMain->setFocus();
}

void MainWindow::btnEditClick()
{
    const SearchTab *current = tab(m_pcMain->currentIndex());
    if (!current)
        return;
    // The file the loaders read, wherever the current directory is.
    QString folder = m_appDir.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : m_appDir;
    const QString fileName = current->directory().fileName.toString();
    offerUtf8Conversion(folder + fileName, fileName);
    m_services.openUrl(QUrl::fromLocalFile(folder + fileName));
}

// Linux editors show the letters of a Windows-1251 file as garbage, so such a
// file is offered for conversion before the editor gets it; nothing is
// converted without the user's yes, and whatever happens the file then opens.
void MainWindow::offerUtf8Conversion(const QString &path, const QString &fileName)
{
    switch (PrepareForEditing(path)) {
    case EditPreparation::OpenAsIs:
        return;
    case EditPreparation::ReadOnlyFile:
        m_services.showMessage(ReadOnlyFileMessage(fileName));
        return;
    case EditPreparation::ReadOnlyFolder:
        m_services.showMessage(ReadOnlyFolderMessage(fileName));
        return;
    case EditPreparation::OfferConversion:
        break;
    }
    if (!m_services.askQuestion(ConversionQuestion(fileName)))
        return;
    const ConversionResult result = ConvertToUtf8ForEditing(path);
    if (!result.converted)
        m_services.showMessage(ConversionFailedMessage(fileName, result.error));
}

void MainWindow::showHelp()
{
    m_services.showHelpTopic(StartHelpTopic.toString());
}

void MainWindow::lblSiteClick()
{
    m_services.openUrl(QUrl(siteUrl() + SupportPath));
}

void MainWindow::btnAboutClick()
{
    if (!m_frmAbout && m_makeAbout)
        setAboutWindow(std::exchange(m_makeAbout, nullptr)());
    if (m_frmAbout)
        m_frmAbout->exec();
}

void MainWindow::btnCloseClick()
{
    close();
}

void MainWindow::btnWhoseNumberClick()
{
    // A query the current tab found nothing for, written like a number, is
    // what the user wants to look up.
    QString query;
    if (SearchTab *current = tab(m_pcMain->currentIndex())) {
        const QString text = current->box()->currentText().trimmed();
        if (LooksLikePhoneNumber(text) && showsNothing(current->view()))
            query = text;
    }
    showWhoseNumber(query);
}

void MainWindow::showWhoseNumber(const QString &query)
{
    if (!m_frmWhoseNumber) {
        m_frmWhoseNumber = new WhoseNumberWindow(this);
        // Closing it while the main window sits in the tray must not end the program.
        m_frmWhoseNumber->setAttribute(Qt::WA_QuitOnClose, false);
        m_frmWhoseNumber->setDirectoryLists(&m_lists);
        QString folder = m_appDir.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : m_appDir;
        m_frmWhoseNumber->setRegistryLocations(RegistryLocations::standard(folder));
    }
    offerTownCode();
    if (!query.isEmpty())
        m_frmWhoseNumber->setQuery(query);
    m_frmWhoseNumber->show();
    m_frmWhoseNumber->raise();
    m_frmWhoseNumber->activateWindow();
    m_frmWhoseNumber->focusQuery();
}

void MainWindow::offerTownCode()
{
    if (!m_frmWhoseNumber)
        return;
    QString code;
    QString town;
    for (SearchTab *tab : m_tabs) {
        if (tab->directory().list != &DirectoryLists::shTown)
            continue;
        const QModelIndexList selected = tab->view()->selectionModel()->selectedIndexes();
        if (selected.isEmpty())
            break;
        // Only an entry carries a code, and only digits make one.
        const auto entry = SplitEntryText(selected.first().data().toString());
        bool digits = entry && !entry->detail.isEmpty();
        for (QChar c : entry ? entry->detail : QString())
            digits = digits && c >= u'0' && c <= u'9';
        if (digits) {
            code = entry->detail;
            town = entry->label;
        }
    }
    m_frmWhoseNumber->setTownCode(code, town);
}

void MainWindow::closeFromSignal()
{
    m_closeRequested = true;
    // Open message boxes and the About window end first, as if the user closed them.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->close())
            break;
    }
    const bool wasVisible = isVisible();
    close();
    if (!wasVisible)
        QCoreApplication::quit();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_toolbar && event->type() == QEvent::Resize)
        placeToolbarRightControls();
    // The window draws itself as it handles this event; the timer comes after.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        QTimer::singleShot(0, this, &MainWindow::buildNextHiddenTab);
    }
    return QWidget::eventFilter(watched, event);
}
