#include "gui/shell/mainshell.h"

#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/searchtab.h"
#include "gui/shell/tray.h"
#include "gui/widgets/deferredicon.h"
#include "gui/widgets/guicommon.h"
#include "gui/widgets/services.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// What the shell does at start-up and close, for whoever watches the program
// from outside (QT_LOGGING_RULES="ruvalo.shell.info=true"): the tests wait
// for the first show before they ask the program to close.
Q_LOGGING_CATEGORY(lcShell, "ruvalo.shell", QtWarningMsg)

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

MainWindowShell::MainWindowShell(MainWindow *frmMain, const QString &iniPath, QObject *parent)
    : QObject(parent), m_frmMain(frmMain), m_formStorage(this, iniPath),
      m_tray(std::make_unique<TrayController>(frmMain, programIcon(),
                                              DeferredIcon(u":/pictures/telephone-blue.svg"_s)))
{
    connect(frmMain, &MainWindow::firstShowStarting, this, [this] {
        m_formStorage.RestoreSettings();
        qCInfo(lcShell, "first show: settings restored");
    });
    connect(m_tray.get(), &TrayController::aboutRequested, frmMain, &MainWindow::btnAboutClick);
    connect(m_tray.get(), &TrayController::exitRequested, frmMain, &MainWindow::btnCloseClick);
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
            QTimer::singleShot(0, m_frmMain, &MainWindow::minimizeApplication);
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
    // A size larger than the screen is never written: the next start would
    // only have to cut it again.
    QSize size = normal.size();
    if (const QScreen *screen = m_frmMain->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    placement.left = normal.left();
    placement.top = normal.top();
    placement.right = normal.left() + size.width();
    placement.bottom = normal.top() + size.height();
    return placement;
}

void MainWindowShell::setWindowPlacement(const WindowPlacement &placement)
{
    // The file may hold any four numbers: the sums are taken in 64 bits.
    const qint64 left = placement.left;
    const qint64 top = placement.top;
    const qint64 right = placement.right;
    const qint64 bottom = placement.bottom;
    // The screen that holds most of the rectangle. A rectangle on a screen
    // that is gone would leave the window out of reach: it then opens where
    // it would without saved settings.
    QRect area;
    qint64 bestOverlap = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect available = screen->availableGeometry();
        const qint64 width = std::min<qint64>(right, available.left() + qint64(available.width()))
            - std::max<qint64>(left, available.left());
        const qint64 height = std::min<qint64>(bottom, available.top() + qint64(available.height()))
            - std::max<qint64>(top, available.top());
        if (width > 0 && height > 0 && width * height > bestOverlap) {
            bestOverlap = width * height;
            area = available;
        }
    }
    if (area.isEmpty())
        return;
    // Never larger than that screen's free area, and wholly on it: a window
    // bigger than the screen hides its controls and costs gigabytes.
    const int width = int(std::clamp<qint64>(right - left, 1, area.width()));
    const int height = int(std::clamp<qint64>(bottom - top, 1, area.height()));
    const int x = int(std::clamp<qint64>(left, area.left(), area.left() + qint64(area.width()) - width));
    const int y = int(std::clamp<qint64>(top, area.top(), area.top() + qint64(area.height()) - height));
    m_frmMain->setGeometry(x, y, width, height);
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
        QTimer::singleShot(0, m_frmMain, &MainWindow::minimizeApplication);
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
    const SearchTab *tab = m_frmMain->tabOfBox(name);
    return tab ? tab->queryText() : QString();
}

void MainWindowShell::setComboText(const QString &name, const QString &text)
{
    if (SearchTab *tab = m_frmMain->tabOfBox(name))
        tab->setQueryText(text);
}

QStringList MainWindowShell::comboItems(const QString &name) const
{
    const SearchTab *tab = m_frmMain->tabOfBox(name);
    return tab ? tab->history() : QStringList();
}

void MainWindowShell::setComboItems(const QString &name, const QStringList &items)
{
    if (SearchTab *tab = m_frmMain->tabOfBox(name))
        tab->setHistory(items);
}

void MainWindowShell::reportSaveFailure(const QString &message)
{
    m_frmMain->services().showMessage(message, nullptr, Services::MessageKind::Error);
}

void MainWindowShell::reportSaveNotice(const QString &message)
{
    m_frmMain->services().showMessage(message, nullptr, Services::MessageKind::Plain);
}
