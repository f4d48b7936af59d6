#pragma once

#include "app/mainwindow/viewnodemodel.h"
#include "data/loaders.h"

#include <QStringList>
#include <QWidget>

class CodeGridView;
class CodeTreeView;
class LinkLabel;
class QComboBox;
class QLabel;
class QTabWidget;
class QToolButton;
class SearchTab;
class TfrmAbout;
class TfrmWait;

inline constexpr QStringView StartupSwitch = u"QUILLMARK";

// The main window: four directory tabs with their searches, the bottom
// toolbar and the status line.
class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    void setWaitWindow(TfrmWait *frmWait) { m_frmWait = frmWait; }
    void setAboutWindow(TfrmAbout *frmAbout);

    // The folder the directory files are read from. Defaults to the
    // executable's folder at the first show; tests point it elsewhere.
    void setAppDir(const QString &appDir);
    QString appDir() const { return m_appDir; }
    // The command-line arguments after the program name (default: the process's).
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }

    const DirectoryLists &lists() const { return m_lists; }
    const NodeImages &imageList1() const { return m_imageList1; }
    // The query boxes by tab index: search, searchmobil, searchcountry, cbFindFriends.
    QComboBox *searchBox(int tab) const;

    // Minimising goes through here so that it can become "hide into the tray".
    void minimizeApplication();

    // The first show runs its start-up sequence before the window appears.
    void setVisible(bool visible) override;

    void ShowWait(const QString &message);
    void HideWait();

public slots:
    void RxSpeedButton1Click();
    void btnFindTownClick();
    void btnFindMobilClick();
    void btnFindCountryClick();
    void btnFindFriendsClick();
    void btnEditClick();
    void RxSpeedButton2Click();
    void lblSiteClick();
    void btnAboutClick();
    void btnCloseClick();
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
    void TabSheet1Show();
    void TabSheet2Show();
    void TabSheet3Show();
    void createToolbar(QWidget *panel1);
    void placeToolbarRightControls();
    void showTreeSearch(CodeTreeView *view, ViewNodeModel *model, TreeModel result);
    bool isSearchBox(QObject *object) const;

    DirectoryLists m_lists;
    NodeImages m_imageList1;
    ViewNodeModel *m_townModel;
    ViewNodeModel *m_mobileModel;
    ViewNodeModel *m_friendsModel;
    GridRowModel *m_countryModel;

    QTabWidget *m_pcMain = nullptr;
    SearchTab *m_tabs[4] = {};
    CodeTreeView *m_tree = nullptr;
    CodeTreeView *m_treeMobil = nullptr;
    CodeGridView *m_stringGrid1 = nullptr;
    CodeTreeView *m_treeFriends = nullptr;
    QWidget *m_panel1 = nullptr;
    QLabel *m_lblInfo = nullptr;
    LinkLabel *m_lblSite = nullptr;
    QToolButton *m_btnAbout = nullptr;
    QToolButton *m_btnClose = nullptr;

    TfrmWait *m_frmWait = nullptr;
    TfrmAbout *m_frmAbout = nullptr;

    QString m_appDir;
    QStringList m_arguments;
    bool m_firstShowDone = false;
    bool m_closeRequested = false;
};
