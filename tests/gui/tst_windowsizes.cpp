// Every window on a 1280 x 800 screen at scale 2, where 640 x 400 logical
// pixels is all there is: run with QT_SCALE_FACTOR=2 on that screen (CMake
// sets both).
#include "gui/help/helpaccess.h"
#include "gui/help/helpviewer.h"
#include "gui/shell/mainshell.h"
#include "gui/shell/programservices.h"
#include "gui/shell/qttranslations.h"
#include "gui/widgets/guicommon.h"
#include "gui/widgets/services.h"
#include "guitest.h"
#include "testconfig.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace guitest;

namespace {

const QString Quiet = u"QUILLMARK"_s;

// The window and its frame lie inside the screen's free area.
QString offScreen(QWidget *window)
{
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (area.contains(frame))
        return {};
    return u"%1: frame %2,%3 %4x%5 outside %6x%7"_s.arg(window->objectName())
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(area.width())
        .arg(area.height());
}

} // namespace

class TestWindowSizes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mainAboutAndWait();
    void savedPlacementTooLarge();
    void messageBox();
    void helpWindow();
    void registryFileDialog();
};

void TestWindowSizes::initTestCase()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen->devicePixelRatio() != 2 || screen->size() != QSize(640, 400))
        QSKIP("needs QT_SCALE_FACTOR=2 on a 1280x800 screen (set by CMake)");
}

void TestWindowSizes::mainAboutAndWait()
{
    Program program(QStringLiteral(RUVALO_STAGE_DIR) + u'/', {Quiet});
    program.frmMain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&program.frmMain));
    QVERIFY2(offScreen(&program.frmMain).isEmpty(), qPrintable(offScreen(&program.frmMain)));
    saveScreenshot(&program.frmMain, u"scale2-main"_s);

    program.frmAbout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&program.frmAbout));
    QVERIFY2(offScreen(&program.frmAbout).isEmpty(), qPrintable(offScreen(&program.frmAbout)));
    saveScreenshot(&program.frmAbout, u"scale2-about"_s);
    program.frmAbout.close();

    program.frmWait.ShowWait(u"Загрузка телефонов городов"_s);
    QVERIFY2(offScreen(&program.frmWait).isEmpty(), qPrintable(offScreen(&program.frmWait)));
    program.frmWait.HideWait();
}

// A placement saved at a lower scale or on a larger screen is fitted in.
void TestWindowSizes::savedPlacementTooLarge()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ProgramServices services;
    MainWindow frmMain(services);
    MainWindowShell shell(&frmMain, dir.filePath(u"kvRuvalo.ini"_s));
    WindowPlacement placement;
    placement.left = 300;
    placement.top = 200;
    placement.right = 300 + 1100;
    placement.bottom = 200 + 700;
    shell.setWindowPlacement(placement);
    const QRect area = frmMain.screen()->availableGeometry();
    QVERIFY2(
        area.contains(frmMain.geometry()),
        qPrintable(
            u"%1,%2 %3x%4"_s.arg(frmMain.x()).arg(frmMain.y()).arg(frmMain.width()).arg(frmMain.height())));
    QCOMPARE(frmMain.size(), area.size());

    // One that fits stays exactly where it was.
    placement = {};
    placement.left = 20;
    placement.top = 10;
    placement.right = 20 + 400;
    placement.bottom = 10 + 300;
    shell.setWindowPlacement(placement);
    QCOMPARE(frmMain.geometry(), QRect(20, 10, 400, 300));
}

void TestWindowSizes::messageBox()
{
    QString seen = u"no message box"_s;
    QTimer::singleShot(0, this, [&seen] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        seen = offScreen(box);
        box->close();
    });
    ProgramServices services;
    services.showMessage(u"Не могу построить дерево кодов городов"_s);
    QVERIFY2(seen.isEmpty(), qPrintable(seen));
}

// The file dialog ("Обновить реестр…" opens it) fits, and speaks Russian.
void TestWindowSizes::registryFileDialog()
{
    const bool russian = InstallQtTranslations(*QCoreApplication::instance());
    QWidget window;
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    std::unique_ptr<QFileDialog> dialog(
        NewOpenFilesDialog(&window, u"Файлы реестра нумерации"_s, QDir::homePath(), u"(*.csv)"_s));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY2(offScreen(dialog.get()).isEmpty(), qPrintable(offScreen(dialog.get())));
    if (russian) {
        const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                            [](QLabel *label) { return label->text().contains(u"Имя файла"_s); }));
    }
    saveScreenshot(dialog.get(), u"scale2-filedialog"_s);
}

void TestWindowSizes::helpWindow()
{
    ProgramServices services;
    services.help().setBaseDirectory(QStringLiteral(RUVALO_STAGE_DIR));
    services.showHelpTopic(StartHelpTopic.toString());
    QPointer<HelpViewer> viewer = services.help().viewer();
    QVERIFY(viewer);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    QVERIFY2(offScreen(viewer).isEmpty(), qPrintable(offScreen(viewer)));
    saveScreenshot(viewer, u"scale2-help"_s);

    // Esc closes it, wherever the focus is inside.
    viewer->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(viewer));
    viewer->contents()->setFocus();
    QTest::keyClick(viewer->contents(), Qt::Key_Escape);
    QTRY_VERIFY(!viewer || !viewer->isVisible());
}

QTEST_MAIN(TestWindowSizes)
#include "tst_windowsizes.moc"
