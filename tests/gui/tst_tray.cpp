#include "gui/shell/tray.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QIcon solidIcon(const QColor &colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

bool waitForTray()
{
    if (QGuiApplication::platformName() == u"offscreen")
        return false;
    // trayer may still be starting when the test begins.
    for (int i = 0; i < 50 && !QSystemTrayIcon::isSystemTrayAvailable(); ++i)
        QTest::qWait(100);
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// Clicks the middle of the icon. Qt reports the embedded icon's geometry in
// the tray's coordinates, so the click goes to the icon's own X window, once
// the tray host has embedded and shown it.
bool clickIcon(int button)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") != 0 || !widget->isVisible()
                || !QTest::qWaitForWindowExposed(widget, 1000))
                continue;
            QTest::qWait(200);
            const QStringList arguments = {u"mousemove"_s,
                                           u"--window"_s,
                                           QString::number(widget->winId()),
                                           QString::number(widget->width() / 2),
                                           QString::number(widget->height() / 2),
                                           u"click"_s,
                                           QString::number(button)};
            return QProcess::execute(u"xdotool"_s, arguments) == 0;
        }
        QTest::qWait(100);
    }
    return false;
}

} // namespace

// The tray with a plain widget standing in for the main window. Runs twice:
// on the offscreen platform (no notification area) and under Xvfb with trayer
// (a real one); each test skips where its case cannot occur.
class TestTray : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void menuLayout();
    void menuCommands();
    void aboutWhileAboutIsOpen();
    void noTrayMinimisesNormally();
    void minimiseGoesToTrayAndClickRestores();
    void maximisedComesBackNormal();
    void rightClickOpensMenu();
    void activationFromOtherCopyKeepsIcon();

private:
    void minimiseIntoTray();

    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<TrayController> m_tray;
};

void TestTray::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->setWindowTitle(u"Ruvalo 2.1"_s);
    m_window->resize(381, 332);
    m_tray = std::make_unique<TrayController>(m_window.get(), solidIcon(Qt::blue), solidIcon(Qt::darkBlue));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestTray::cleanup()
{
    m_tray.reset();
    m_window.reset();
}

void TestTray::minimiseIntoTray()
{
    m_window->showMinimized();
    QTRY_VERIFY(m_tray->isInTray());
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_tray->trayIcon()->isVisible());
    QVERIFY(m_tray->isApplicationMinimized());
}

void TestTray::menuLayout()
{
    QCOMPARE(m_tray->trayIcon()->toolTip(), u"Ruvalo"_s);
    QCOMPARE(m_tray->trayIcon()->contextMenu(), m_tray->menu());
    // No icon until the first minimise.
    QVERIFY(!m_tray->trayIcon()->isVisible());

    const QList<QAction *> actions = m_tray->menu()->actions();
    QCOMPARE(actions.size(), 4);
    QCOMPARE(actions[0]->text(), u"Восстановить"_s);
    QCOMPARE(m_tray->menu()->defaultAction(), actions[0]);
    QVERIFY(actions[0]->font().bold());
    QVERIFY(!actions[0]->icon().isNull());
    QCOMPARE(actions[1]->text(), u"О программе"_s);
    QVERIFY(!actions[1]->font().bold());
    QVERIFY(actions[2]->isSeparator());
    QCOMPARE(actions[3]->text(), u"Выход"_s);
}

void TestTray::menuCommands()
{
    QSignalSpy about(m_tray.get(), &TrayController::aboutRequested);
    QSignalSpy exit(m_tray.get(), &TrayController::exitRequested);
    m_tray->aboutAction()->trigger();
    QTRY_COMPARE(about.count(), 1);
    QCOMPARE(exit.count(), 0);
    m_tray->exitAction()->trigger();
    QTRY_COMPARE(exit.count(), 1);
    QCOMPARE(about.count(), 1);
}

void TestTray::aboutWhileAboutIsOpen()
{
    QSignalSpy about(m_tray.get(), &TrayController::aboutRequested);
    QDialog dialog(m_window.get());
    bool checked = false;
    bool wasModal = false;
    bool minimized = true;
    bool visible = false;
    QElapsedTimer waited;
    QTimer poll;
    // The dialog is always closed, also when a check fails: a failed check
    // must not leave exec() running until the test's time-out.
    connect(&poll, &QTimer::timeout, &dialog, [&] {
        minimized = dialog.isMinimized();
        visible = dialog.isVisible();
        if ((!minimized && visible) || waited.elapsed() > 20000) {
            checked = true;
            poll.stop();
            dialog.accept();
        }
    });
    QTimer::singleShot(0, &dialog, [&] {
        wasModal = QApplication::activeModalWidget() == &dialog;
        // Minimised once it is mapped, and only then asked for again: on a
        // busy X server a minimise sent earlier can land after the restore.
        // (No QVERIFY here: an early return would leave exec() running.)
        const bool exposed = QTest::qWaitForWindowExposed(&dialog);
        dialog.showMinimized();
        QElapsedTimer minimizing;
        minimizing.start();
        while (exposed && !dialog.isMinimized() && dialog.isVisible() && minimizing.elapsed() < 5000)
            QTest::qWait(20);
        m_tray->aboutAction()->trigger();
        waited.start();
        poll.start(20);
    });
    dialog.exec();
    QVERIFY(checked);
    QVERIFY(wasModal);
    // Brought forward, not opened a second time.
    QVERIFY(!minimized);
    QVERIFY(visible);
    QCOMPARE(about.count(), 0);
}

void TestTray::noTrayMinimisesNormally()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("this desktop has a notification area");
    m_window->showMinimized();
    QTest::qWait(50);
    // With nowhere to put the icon the taskbar entry stays.
    QVERIFY(!m_tray->isInTray());
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->isMinimized());
    QVERIFY(!m_tray->trayIcon()->isVisible());
    QVERIFY(m_tray->isApplicationMinimized());

    m_tray->activateFromOtherCopy();
    QVERIFY(!m_window->isMinimized());
    QVERIFY(m_window->isVisible());
}

void TestTray::minimiseGoesToTrayAndClickRestores()
{
    if (!waitForTray())
        QSKIP("no notification area (run under Xvfb with trayer)");
    minimiseIntoTray();

    // Minimising again while in the tray changes nothing.
    m_tray->hideOnMinimize();
    QVERIFY(m_tray->isInTray());

    QVERIFY(clickIcon(1));
    QTRY_VERIFY(m_window->isVisible());
    QVERIFY(!m_tray->isInTray());
    QVERIFY(!m_window->isMinimized());
    QVERIFY(!m_tray->trayIcon()->isVisible());
    QVERIFY(!m_tray->isApplicationMinimized());

    // "Восстановить" does the same.
    minimiseIntoTray();
    m_tray->restoreAction()->trigger();
    QTRY_VERIFY(m_window->isVisible());
    QVERIFY(!m_tray->trayIcon()->isVisible());
}

void TestTray::maximisedComesBackNormal()
{
    if (!waitForTray())
        QSKIP("no notification area (run under Xvfb with trayer)");
    m_window->showMaximized();
    QTRY_VERIFY(m_window->isMaximized());
    minimiseIntoTray();
    m_tray->restoreFromIcon();
    QTRY_VERIFY(m_window->isVisible());
    QVERIFY(!m_window->isMaximized());
    QVERIFY(!m_window->isMinimized());
}

void TestTray::rightClickOpensMenu()
{
    if (!waitForTray())
        QSKIP("no notification area (run under Xvfb with trayer)");
    minimiseIntoTray();
    QSignalSpy activated(m_tray->trayIcon(), &QSystemTrayIcon::activated);
    QVERIFY(clickIcon(3));
    QTRY_VERIFY(m_tray->menu()->isVisible());
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.first().first().value<QSystemTrayIcon::ActivationReason>(), QSystemTrayIcon::Context);
    // The program stays in the tray until an item is chosen.
    QVERIFY(m_tray->isInTray());
    m_tray->menu()->hide();
    QVERIFY(m_tray->isInTray());
}

void TestTray::activationFromOtherCopyKeepsIcon()
{
    if (!waitForTray())
        QSKIP("no notification area (run under Xvfb with trayer)");
    m_window->showMaximized();
    QTRY_VERIFY(m_window->isMaximized());
    minimiseIntoTray();
    m_tray->activateFromOtherCopy();
    QTRY_VERIFY(m_window->isVisible());
    // Back as the system restores it: still maximised, icon still there.
    QVERIFY(m_window->isMaximized());
    QVERIFY(!m_window->isMinimized());
    QVERIFY(m_tray->trayIcon()->isVisible());
    QVERIFY(!m_tray->isInTray());

    // The next minimise goes to the tray again.
    minimiseIntoTray();
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
