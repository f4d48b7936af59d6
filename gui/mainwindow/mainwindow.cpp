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
#include "gui/mainwindow/maintoolbar.h"
#include "gui/mainwindow/searchtab.h"
#include "gui/mainwindow/whosenumberlauncher.h"
#include "gui/widgets/accessibleroles.h"
#include "gui/widgets/announcer.h"
#include "gui/widgets/guicommon.h"
#include "gui/widgets/services.h"
#include "gui/widgets/waitstrip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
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

const QString SupportPath = u"/support/"_s;
// When the desktop has no program for text files, the user opens the file by hand.
constexpr QStringView NoEditorMessage = u"Не найдена программа, которая открывает текстовые файлы.\n"
                                        u"Откройте файл «%1» из папки\n%2\nв любом текстовом редакторе,\n"
                                        u"а после правки обновите записи (первая кнопка внизу окна).";

const QString TabBarName = u"Справочники"_s;
const QString TabsBackName = u"Прокрутить вкладки влево"_s;
const QString TabsForwardName = u"Прокрутить вкладки вправо"_s;
const QString TabBarDescription
    = u"Ctrl+Tab, Ctrl+PgDown — следующий справочник, Alt+1…Alt+4 — справочник по номеру"_s;
const QKeySequence WhoseNumberKey(Qt::Key_F3);
const QString WhoseNumberOffer = u"Чей это номер? (F3)"_s;
const QString ReloadDoneAnnouncement = u"Записи загружены заново"_s;

// The loaders' wait texts and failures go to the wait strip and message boxes.
// The strip stays up from the first loader's text to the end of the reload,
// which hides it (finish): shown once, a reader hears it once, and nobody
// sees it flicker between the files.
class WindowLoadReporter final : public LoadReporter
{
public:
    WindowLoadReporter(MainWindow *window, WaitStrip *frmWait) : m_window(window), m_frmWait(frmWait) { }
    void showWait(const QString &message) override { m_window->ShowWait(message); }
    void hideWait() override { }
    void finish() { m_window->HideWait(); }
    void showMessage(const QString &message) override
    {
        m_window->services().showMessage(message, m_frmWait);
    }

private:
    MainWindow *m_window;
    WaitStrip *m_frmWait;
};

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

MainWindow::MainWindow(Services &services, QWidget *parent)
    : QWidget(parent), m_services(services),
      m_whoseNumber(std::make_unique<WhoseNumberLauncher>(this, services, m_lists))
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
    // The bar's own scroll buttons, shown when the tabs do not fit, are
    // otherwise read out in English. Qt makes the back one first; their
    // arrows are only set once the bar lays out its tabs.
    const QList<QToolButton *> scrolls
        = m_pcMain->tabBar()->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i < scrolls.size(); ++i)
        scrolls[i]->setAccessibleName(i == 0 ? TabsBackName : TabsForwardName);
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
    m_toolbar = new MainToolbar(this);
    connect(m_toolbar, &MainToolbar::reloadClicked, this, &MainWindow::reloadClicked);
    m_announcer = new Announcer(this);
    connect(m_toolbar, &MainToolbar::editClicked, this, &MainWindow::btnEditClick);
    connect(m_toolbar, &MainToolbar::helpClicked, this, &MainWindow::showHelp);
    connect(m_toolbar, &MainToolbar::whoseNumberClicked, this, &MainWindow::btnWhoseNumberClick);
    connect(m_toolbar, &MainToolbar::siteClicked, this, &MainWindow::lblSiteClick);
    connect(m_toolbar, &MainToolbar::aboutClicked, this, &MainWindow::btnAboutClick);
    connect(m_toolbar, &MainToolbar::closeClicked, this, &MainWindow::btnCloseClick);
    for (QWidget *next : m_toolbar->focusChain()) {
        setTabOrder(previous, next);
        previous = next;
    }

    // Alt+1 to Alt+4 open a directory by its place; F1 opens the help.
    for (int index = 0; index < DirectoryCount; ++index) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + index)), this);
        // The typing that follows goes into the tab's box, on every tab.
        connect(shortcut, &QShortcut::activated, this, [this, index] { switchToTab(index); });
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
            switchToTab((m_pcMain->currentIndex() + step + count) % count);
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
                [this, page] { m_whoseNumber->offerTownCode(page); });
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
        // At large scales the design's size may be more than the screen has.
        fitOnScreen(this);
        // Saved settings (placement, search texts and histories) are restored
        // here, before the start-up sequence builds the views.
        emit firstShowStarting();
        FormShow();
        if (m_closeRequested)
            return;
    }
    QWidget::setVisible(visible);
    // The frame is known now.
    if (firstShow)
        fitOnScreen(this);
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
        if (!shown) {
            // A list whose view could not be made (it ran out of memory) is
            // dropped with the message: what comes after it, the message box
            // itself, a thread, the settings at the close, needs that memory.
            (m_lists.*tab->directory().list).clear();
            m_services.showMessage(tab->directory().buildFailure.toString(), m_frmWait);
        }
    }
    reporter.finish();
    m_whoseNumber->directoriesChanged();
    // The lists were read again: the count of the tab on show changes with them.
    pcMainChange();
}

void MainWindow::reloadClicked()
{
    reloadAll();
    m_announcer->announce(ReloadDoneAnnouncement);
}

void MainWindow::runSearch(int index)
{
    SearchTab *tab = m_tabs[index];
    if (!tab->search(m_lists))
        reloadAll();
    pcMainChange();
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
        m_toolbar->statusLine()->clear();
        return;
    }
    const StatusLine status = current->statusLine(m_lists);
    m_toolbar->setStatusText(status.text, status.toolTip);
}

void MainWindow::switchToTab(int index)
{
    // A page hidden with the focus inside hands it to the next control in the
    // chain (the reload button), then the new page's view takes it: readers
    // would hear both. Let go of it quietly, and give it once to the box.
    QWidget *focus = focusWidget();
    QWidget *page = m_pcMain->currentWidget();
    if (focus && page && page->isAncestorOf(focus) && index != m_pcMain->currentIndex())
        focus->clearFocus();
    m_pcMain->setCurrentIndex(index);
    m_tabs[index]->box()->setFocus(Qt::ShortcutFocusReason);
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
    if (!m_services.openUrl(QUrl::fromLocalFile(folder + fileName)))
        m_services.showMessage(NoEditorMessage.toString().arg(fileName, QDir::toNativeSeparators(folder)));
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
    m_services.openLink(QUrl(siteUrl() + SupportPath));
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
    showWhoseNumber(UnfoundNumberQuery(tab(m_pcMain->currentIndex())));
}

void MainWindow::showWhoseNumber(const QString &query)
{
    m_whoseNumber->show(query, m_appDir, townTab());
}

WhoseNumberWindow *MainWindow::whoseNumberWindow() const
{
    return m_whoseNumber->window();
}

SearchTab *MainWindow::townTab() const
{
    for (SearchTab *tab : m_tabs) {
        if (tab->directory().list == &DirectoryLists::shTown)
            return tab;
    }
    return nullptr;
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
    // The window draws itself as it handles this event; the timer comes after.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        QTimer::singleShot(0, this, &MainWindow::buildNextHiddenTab);
    }
    return QWidget::eventFilter(watched, event);
}
