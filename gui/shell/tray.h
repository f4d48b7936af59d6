#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QStringView>
#include <QSystemTrayIcon>

class QAction;
class QMenu;
class QWidget;

// Hides the program into the notification area when it is minimised and
// brings it back from there (RxTrayIcon1, PopupMenu1, AppEvents1 of the main
// window).
//
// Where the desktop has no notification area the program minimises as usual
// and keeps its taskbar entry: hiding it with no icon would leave no way back.
class TrayController : public QObject
{
    Q_OBJECT

public:
    static constexpr QStringView Hint = u"Ruvalo";
    static constexpr QStringView RestoreCaption = u"Восстановить";
    static constexpr QStringView AboutCaption = u"О программе";
    static constexpr QStringView ExitCaption = u"Выход";

    // Watches window for every minimise, whatever started it. icon is the
    // window's icon, restoreIcon the picture of "Восстановить".
    TrayController(QWidget *window, const QIcon &icon, const QIcon &restoreIcon, QObject *parent = nullptr);
    ~TrayController() override;

    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }
    QMenu *menu() const { return m_menu; }
    QAction *restoreAction() const { return m_restoreAction; }
    QAction *aboutAction() const { return m_aboutAction; }
    QAction *exitAction() const { return m_exitAction; }

    // True while the window is hidden in the notification area.
    bool isInTray() const { return m_inTray; }
    // In the notification area or minimised on the taskbar.
    bool isApplicationMinimized() const;

    // Runs after every minimise: hides the window and shows the icon.
    void hideOnMinimize();
    // A click on the icon and "Восстановить": back to normal (not maximised)
    // size, icon removed.
    void restoreFromIcon();
    void restoreChosen();
    // A later start asked this copy to come forward: restored as the system
    // restores a minimised window (the icon stays), and the last active
    // window, the About window while it is open, comes to the front.
    void activateFromOtherCopy();

signals:
    // "О программе" (btnAboutClick) and "Выход" (btnCloseClick).
    void aboutRequested();
    void exitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restore();
    void aboutChosen();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);

    QPointer<QWidget> m_window;
    QSystemTrayIcon *m_trayIcon;
    QMenu *m_menu;
    QAction *m_restoreAction;
    QAction *m_aboutAction;
    QAction *m_separator;
    QAction *m_exitAction;
    bool m_inTray = false;
    bool m_minimizePending = false;
};
