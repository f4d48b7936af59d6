#pragma once

#include "core/directories/directories.h"
#include "core/directories/loaders.h"
#include "gui/mainwindow/viewnodemodel.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class DirectoryPrefetch;
class MainToolbar;
class QComboBox;
class QTabWidget;
class SearchTab;
class Services;
class AboutWindow;
class Announcer;
class WaitStrip;
class WhoseNumberLauncher;
class WhoseNumberWindow;

// The main window: four directory tabs with their searches, the bottom
// toolbar and the status line. The tabs are built from the rows of
// Directories; this window owns the record lists they show.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    // Messages, the URL opener and the help go through services.
    explicit MainWindow(Services &services, QWidget *parent = nullptr);
    ~MainWindow() override;

    Services &services() const { return m_services; }
    void setWaitWindow(WaitStrip *frmWait) { m_frmWait = frmWait; }
    void setAboutWindow(AboutWindow *frmAbout);
    // Or the About window is made by make when it is first asked for (a start
    // with the quiet switch never makes it).
    void setAboutWindowMaker(std::function<AboutWindow *()> make) { m_makeAbout = std::move(make); }

    // The folder the directory files are read from. Defaults to the
    // executable's folder at the first show; tests point it elsewhere.
    void setAppDir(const QString &appDir);
    QString appDir() const { return m_appDir; }
    // The first show takes its lists from prefetch (started by main() for the
    // executable's folder) instead of reading the files itself, when prefetch
    // loads the folder the window reads; and the views from views, when the
    // prefetch built them there (see BuildFullViews). Set it before the first
    // show.
    void setDirectoryPrefetch(DirectoryPrefetch *prefetch, PrebuiltViews *views = nullptr)
    {
        m_prefetch = prefetch;
        m_prefetchViews = views;
    }
    // Started with the start-up switch: no About window at the first show.
    void setQuietStart(bool quiet) { m_quietStart = quiet; }

    // The directory tabs by index (tab order), nullptr out of range.
    SearchTab *tab(int index) const;
    // The query boxes by tab index: search, searchmobil, searchcountry, cbFindFriends.
    QComboBox *searchBox(int index) const;
    // The tab whose query box has this design name (the settings file's
    // key); nullptr if none.
    SearchTab *tabOfBox(QStringView boxName) const;

    // Minimising goes through here so that it can become "hide into the tray".
    void minimizeApplication();

    // The first show runs its start-up sequence before the window appears.
    void setVisible(bool visible) override;

    void ShowWait(const QString &message);
    void HideWait();

    // The whose-number window once it was first opened, else nullptr.
    WhoseNumberWindow *whoseNumberWindow() const;

    // What a screen reader hears of the window's own news (a reload done).
    Announcer *announcer() const { return m_announcer; }

public slots:
    void reloadAll();
    // The reload button: reloadAll, then a screen reader hears it is done.
    void reloadClicked();
    // Runs the search of one tab, or the full reload for a blank query.
    void runSearch(int index);
    // The design's search handlers, by tab.
    void btnFindTownClick();
    void btnFindMobilClick();
    void btnFindCountryClick();
    void btnFindFriendsClick();
    void btnEditClick();
    void showHelp();
    void lblSiteClick();
    void btnAboutClick();
    void btnCloseClick();
    // "Чей номер?": opens the window, offering the selected town entry's code
    // and a number that the current tab's search did not find.
    void btnWhoseNumberClick();
    // Opens "Чей номер?" with query in its box (an empty query keeps the box as it is).
    void showWhoseNumber(const QString &query);
    void pcMainChange();
    // A termination signal: close the way the user would, also at start-up.
    void closeFromSignal();

signals:
    // The first show is about to run its start-up sequence: the moment to
    // restore the saved settings.
    void firstShowStarting();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    // A page became the current one (TabSheet1Show ... TabSheet4Show).
    void pageShown(int index);
    // Ctrl+Tab and Alt+N: the page, with the focus straight in its box.
    void switchToTab(int index);
    const RecordList &recordList(const SearchTab *tab) const;
    // Puts a page's new controls into the Tab chain and links them to the window.
    void linkTabControls(int index);
    // Makes the controls of the first page that has none yet, then of the next.
    void buildNextHiddenTab();
    void offerUtf8Conversion(const QString &path, const QString &fileName);
    SearchTab *townTab() const;

    Services &m_services;
    DirectoryLists m_lists;
    NodeImages m_nodeImages;

    QTabWidget *m_pcMain = nullptr;
    std::array<SearchTab *, DirectoryCount> m_tabs = {};
    MainToolbar *m_toolbar = nullptr;
    Announcer *m_announcer = nullptr;

    WaitStrip *m_frmWait = nullptr;
    AboutWindow *m_frmAbout = nullptr;
    std::function<AboutWindow *()> m_makeAbout;
    // Used by the first load only.
    DirectoryPrefetch *m_prefetch = nullptr;
    PrebuiltViews *m_prefetchViews = nullptr;
    std::unique_ptr<WhoseNumberLauncher> m_whoseNumber;

    QString m_appDir;
    bool m_quietStart = false;
    bool m_firstShowDone = false;
    bool m_closeRequested = false;
};
