#include "gui/shell/tray.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QWidget>

namespace {

void bringToFront(QWidget *widget)
{
    if (!widget)
        return;
    if (widget->isMinimized())
        widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    widget->show();
    widget->raise();
    widget->activateWindow();
}

} // namespace

TrayController::TrayController(QWidget *window, const QIcon &icon, const QIcon &restoreIcon, QObject *parent)
    : QObject(parent), m_window(window), m_trayIcon(new QSystemTrayIcon(icon, this)), m_menu(new QMenu)
{
    m_trayIcon->setToolTip(Hint.toString());

    m_restoreAction = m_menu->addAction(restoreIcon, RestoreCaption.toString());
    m_restoreAction->setObjectName(QStringLiteral("N1"));
    QFont bold = m_restoreAction->font();
    bold.setBold(true);
    m_restoreAction->setFont(bold);
    m_menu->setDefaultAction(m_restoreAction);
    m_aboutAction = m_menu->addAction(AboutCaption.toString());
    m_aboutAction->setObjectName(QStringLiteral("N2"));
    m_separator = m_menu->addSeparator();
    m_separator->setObjectName(QStringLiteral("N3"));
    m_exitAction = m_menu->addAction(ExitCaption.toString());
    m_exitAction->setObjectName(QStringLiteral("N4"));
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    m_trayIcon->setContextMenu(m_menu);

    // The menu closes before the About window or the close runs.
    connect(m_restoreAction, &QAction::triggered, this, &TrayController::restoreChosen, Qt::QueuedConnection);
    connect(m_aboutAction, &QAction::triggered, this, &TrayController::aboutChosen, Qt::QueuedConnection);
    connect(m_exitAction, &QAction::triggered, this, &TrayController::exitRequested, Qt::QueuedConnection);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &TrayController::iconActivated);

    if (m_window)
        m_window->installEventFilter(this);
}

TrayController::~TrayController()
{
    m_trayIcon->hide();
    delete m_menu;
}

bool TrayController::isApplicationMinimized() const
{
    return m_inTray || (m_window && m_window->isMinimized());
}

bool TrayController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowStateChange && m_window->isMinimized()
        && !m_inTray && !m_minimizePending) {
        // Hiding the window inside its own state change confuses some
        // window managers: it goes to the tray from the event loop.
        m_minimizePending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_minimizePending = false;
                if (m_window && m_window->isMinimized())
                    hideOnMinimize();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void TrayController::hideOnMinimize()
{
    if (m_inTray || !m_window)
        return;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_inTray = true;
    // The window stays minimised while hidden, so the taskbar entry goes and
    // a restore by the system still finds it minimised.
    m_window->hide();
    m_trayIcon->show();
}

void TrayController::restoreFromIcon()
{
    restore();
}

void TrayController::restoreChosen()
{
    restore();
}

void TrayController::restore()
{
    if (!m_window)
        return;
    m_inTray = false;
    // Back at its normal size, also when it was maximised before.
    m_window->setWindowState(Qt::WindowNoState);
    bringToFront(m_window);
    // A window open over it (the About window) comes back above it.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != m_window)
        bringToFront(modal);
    m_trayIcon->hide();
}

void TrayController::activateFromOtherCopy()
{
    if (!m_window)
        return;
    if (m_inTray || m_window->isMinimized()) {
        m_inTray = false;
        // As the system restores it: maximised again if it was.
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
        m_window->show();
    }
    QWidget *modal = QApplication::activeModalWidget();
    bringToFront(modal && modal != m_window ? modal : m_window.data());
}

void TrayController::aboutChosen()
{
    // The About window is modal: while it is open, bring it forward instead
    // of trying to open it a second time.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != m_window) {
        bringToFront(modal);
        return;
    }
    emit aboutRequested();
}

void TrayController::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        restoreFromIcon();
        break;
    case QSystemTrayIcon::DoubleClick:
        // The menu's default item, "Восстановить".
        if (m_restoreAction->isEnabled())
            restoreChosen();
        break;
    default:
        // The right button opens PopupMenu1 by itself; the middle one does nothing.
        break;
    }
}
