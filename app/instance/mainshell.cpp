#include "app/instance/mainshell.h"

#include "app/instance/tray.h"
#include "app/mainwindow/unit1.h"
#include "windows/guicommon.h"
#include "windows/services.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Window placement values as the Windows settings file holds them.
constexpr int ShowNormal = 1;
constexpr int ShowMinimized = 2;
constexpr int ShowMaximized = 3;
constexpr int RestoreToMaximized = 2; // flag: a minimised window comes back maximised
// X11 has no minimised-icon position and no separate maximised position;
// they are written as Windows writes "not set".
constexpr QPoint NoPosition {-1, -1};

} // namespace

MainWindowShell::MainWindowShell(TfrmMain *frmMain, const QString &iniPath, QObject *parent)
    : QObject(parent), m_frmMain(frmMain), m_formStorage(this, iniPath),
      m_tray(
          std::make_unique<TrayController>(frmMain, programIcon(), QIcon(u":/pictures/telephone-blue.svg"_s)))
{
    connect(frmMain, &TfrmMain::firstShowStarting, this, [this] { m_formStorage.RestoreSettings(); });
    connect(m_tray.get(), &TrayController::aboutRequested, frmMain, &TfrmMain::btnAboutClick);
    connect(m_tray.get(), &TrayController::exitRequested, frmMain, &TfrmMain::btnCloseClick);
    frmMain->installEventFilter(this);
}

MainWindowShell::~MainWindowShell()
{
    if (m_frmMain)
        m_frmMain->removeEventFilter(this);
    m_formStorage.saveAtDestruction();
}

void MainWindowShell::activate()
{
    m_tray->activateFromOtherCopy();
}

bool MainWindowShell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_frmMain) {
        if (event->type() == QEvent::Close) {
            // The main window accepts every close: save, then end the program,
            // also when the window was hidden in the tray at the time.
            m_formStorage.SaveSettings();
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        } else if (event->type() == QEvent::Show && m_minimizeWhenShown) {
            m_minimizeWhenShown = false;
            QTimer::singleShot(0, m_frmMain, &TfrmMain::minimizeApplication);
        }
    }
    return QObject::eventFilter(watched, event);
}

WindowPlacement MainWindowShell::windowPlacement() const
{
    WindowPlacement placement;
    const Qt::WindowStates state = m_frmMain->windowState();
    if (state & Qt::WindowMinimized)
        placement.showCmd = ShowMinimized;
    else if (state & Qt::WindowMaximized)
        placement.showCmd = ShowMaximized;
    else
        placement.showCmd = ShowNormal;
    placement.flags = (state & Qt::WindowMinimized) && (state & Qt::WindowMaximized) ? RestoreToMaximized : 0;
    placement.minPosition = NoPosition;
    placement.maxPosition = NoPosition;
    // The window's own area without the frame: it is what is restored, and
    // the frame is the window manager's.
    const QRect normal
        = m_frmMain->normalGeometry().isValid() ? m_frmMain->normalGeometry() : m_frmMain->geometry();
    placement.left = normal.left();
    placement.top = normal.top();
    placement.right = normal.left() + normal.width();
    placement.bottom = normal.top() + normal.height();
    return placement;
}

void MainWindowShell::setWindowPlacement(const WindowPlacement &placement)
{
    const QRect rect(placement.left, placement.top, placement.right - placement.left,
                     placement.bottom - placement.top);
    // A rectangle on a screen that is gone would leave the window out of
    // reach: it then opens where it would without saved settings.
    bool onScreen = false;
    for (QScreen *screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(rect);
    if (!onScreen)
        return;
    m_frmMain->setGeometry(rect);
}

void MainWindowShell::setWindowState(WindowState state)
{
    m_frmMain->setWindowState(state == WindowState::Maximized ? Qt::WindowMaximized : Qt::WindowNoState);
}

bool MainWindowShell::isApplicationMinimized() const
{
    return m_tray->isApplicationMinimized();
}

void MainWindowShell::queueApplicationMinimize()
{
    // The restore runs before the window is shown; minimising a window that
    // is still being shown would show it twice, so this waits for the show.
    if (m_frmMain->isVisible())
        QTimer::singleShot(0, m_frmMain, &TfrmMain::minimizeApplication);
    else
        m_minimizeWhenShown = true;
}

QSize MainWindowShell::primaryScreenSize() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

int MainWindowShell::screenPixelsPerInch() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? int(std::lround(screen->logicalDotsPerInch())) : 96;
}

QString MainWindowShell::comboText(const QString &name) const
{
    const QComboBox *box = m_frmMain->searchBox(name);
    return box ? box->currentText() : QString();
}

void MainWindowShell::setComboText(const QString &name, const QString &text)
{
    if (QComboBox *box = m_frmMain->searchBox(name))
        box->setEditText(text);
}

QStringList MainWindowShell::comboItems(const QString &name) const
{
    QStringList items;
    if (const QComboBox *box = m_frmMain->searchBox(name)) {
        items.reserve(box->count());
        for (int i = 0; i < box->count(); ++i)
            items.append(box->itemText(i));
    }
    return items;
}

void MainWindowShell::setComboItems(const QString &name, const QStringList &items)
{
    QComboBox *box = m_frmMain->searchBox(name);
    if (!box)
        return;
    const QString typed = box->currentText();
    box->clear();
    box->addItems(items);
    box->setEditText(typed);
}

void MainWindowShell::reportSaveFailure(const QString &message)
{
    m_frmMain->services().showMessage(message, nullptr, Services::MessageKind::Error);
}
