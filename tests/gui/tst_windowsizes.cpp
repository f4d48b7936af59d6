// Every window on a 1280 x 800 screen at large sizes: scale 2, scale 2 with
// 144 dpi fonts (Qt then scales by 3) and scale 3. Run with the offscreen
// platform on that screen and QT_SCALE_FACTOR (CMake runs all three).
#include "gui/help/helpaccess.h"
#include "gui/help/helpviewer.h"
#include "gui/lookup/whosenumberwindow.h"
#include "gui/shell/mainshell.h"
#include "gui/shell/programservices.h"
#include "gui/shell/qttranslations.h"
#include "gui/widgets/guicommon.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/services.h"
#include "guitest.h"
#include "testconfig.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace guitest;

namespace {

const QString Quiet = u"QUILLMARK"_s;
constexpr QSize PhysicalScreen(1280, 800);
// A help page is readable when a line holds at least this many letters.
constexpr int ReadableLineLetters = 30;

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

bool isControl(QWidget *widget)
{
    return qobject_cast<QAbstractButton *>(widget) || (widget->focusPolicy() & Qt::TabFocus);
}

// The controls of window on show that the user cannot bring into sight:
// outside the window, or inside a scrolled area that cannot scroll to them.
QStringList unreachableControls(QWidget *window)
{
    QStringList unreachable;
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->isVisibleTo(window) || !isControl(widget) || widget->size().isEmpty())
            continue;
        // Inner parts of a control (a scroll area's bars, a box's field) go with it.
        if (qobject_cast<QAbstractScrollArea *>(widget->parentWidget()))
            continue;
        QRect visible = window->rect();
        for (QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(
                    up->parentWidget() ? up->parentWidget()->parentWidget() : nullptr);
                scroll && scroll->widget() == up) {
                scroll->ensureWidgetVisible(widget, 0, 0);
                visible = QRect(scroll->viewport()->mapTo(window, QPoint()), scroll->viewport()->size());
                break;
            }
        }
        const QRect placed(widget->mapTo(window, QPoint()), widget->size());
        if (!visible.contains(placed))
            unreachable << u"%1 at %2,%3 %4x%5 outside %6x%7"_s.arg(widget->objectName())
                               .arg(placed.x())
                               .arg(placed.y())
                               .arg(placed.width())
                               .arg(placed.height())
                               .arg(visible.width())
                               .arg(visible.height());
    }
    return unreachable;
}

// Lines of the shown page that end inside a word.
QStringList brokenWords(QTextDocument *document)
{
    QStringList broken;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        const QString text = block.text();
        for (int line = 0; layout && line + 1 < layout->lineCount(); ++line) {
            const int end = layout->lineAt(line).textStart() + layout->lineAt(line).textLength();
            if (end > 0 && end < text.size() && text.at(end - 1).isLetter() && text.at(end).isLetter())
                broken << text.mid(end - 4, 4) + u'/' + text.mid(end, 4) + u" ("_s + text.left(80) + u')';
        }
    }
    return broken;
}

} // namespace

class TestWindowSizes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowFits_data();
    void windowFits();
    void savedPlacementTooLarge();
    void messageBox();
    void registryFileDialog();
    void helpTextReadable();
    void helpClosesOnEsc();

private:
    QString scaleName() const;
};

void TestWindowSizes::initTestCase()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QSizeF physical = QSizeF(screen->size()) * screen->devicePixelRatio();
    // A scale that does not divide the screen leaves less than a pixel over.
    if (screen->devicePixelRatio() < 2
        || qAbs(physical.width() - PhysicalScreen.width()) >= screen->devicePixelRatio()
        || qAbs(physical.height() - PhysicalScreen.height()) >= screen->devicePixelRatio())
        QSKIP("needs QT_SCALE_FACTOR of 2 or more on a 1280x800 screen (set by CMake)");
}

QString TestWindowSizes::scaleName() const
{
    return u"scale%1-dpi%2"_s.arg(QGuiApplication::primaryScreen()->devicePixelRatio())
        .arg(qEnvironmentVariable("QT_FONT_DPI", u"96"_s));
}

void TestWindowSizes::windowFits_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("main") << u"frmMain"_s;
    QTest::newRow("about") << u"frmAbout"_s;
    QTest::newRow("wait") << u"frmWait"_s;
    QTest::newRow("whose number") << u"frmWhoseNumber"_s;
    QTest::newRow("help") << u"helpViewer"_s;
}

// Each window lies on the screen, and each of its controls is in sight or
// can be scrolled into sight.
void TestWindowSizes::windowFits()
{
    QFETCH(QString, window);
    Program program(QStringLiteral(RUVALO_STAGE_DIR) + u'/', {Quiet});
    program.services.help().setBaseDirectory(QStringLiteral(RUVALO_STAGE_DIR));
    program.frmMain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&program.frmMain));

    QWidget *shown = nullptr;
    if (window == u"frmMain") {
        shown = &program.frmMain;
    } else if (window == u"frmAbout") {
        program.frmAbout.show();
        shown = &program.frmAbout;
    } else if (window == u"frmWait") {
        program.frmWait.ShowWait(u"Загрузка кодов операторов мобильной связи"_s);
        shown = &program.frmWait;
    } else if (window == u"frmWhoseNumber") {
        program.frmMain.showWhoseNumber(u"8 (342) 212-34-56"_s);
        shown = program.frmMain.whoseNumberWindow();
    } else {
        program.services.showHelpTopic(StartHelpTopic.toString());
        shown = program.services.help().viewer();
    }
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QVERIFY2(offScreen(shown).isEmpty(), qPrintable(offScreen(shown)));
    saveScreenshot(shown, window + u'-' + scaleName());
    const QStringList unreachable = unreachableControls(shown);
    QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable.join(u"; "_s)));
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
    placement.right = 20 + 390;
    placement.bottom = 10 + 240;
    shell.setWindowPlacement(placement);
    QCOMPARE(frmMain.geometry(), QRect(20, 10, 390, 240));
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
    saveScreenshot(dialog.get(), u"filedialog-"_s + scaleName());
}

// The page keeps a width where lines hold words whole.
void TestWindowSizes::helpTextReadable()
{
    ProgramServices services;
    services.help().setBaseDirectory(QStringLiteral(RUVALO_STAGE_DIR));
    services.showHelpTopic(StartHelpTopic.toString());
    QPointer<HelpViewer> viewer = services.help().viewer();
    QVERIFY(viewer);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    HelpBrowser *browser = viewer->browser();
    const int letters = browser->viewport()->width() / browser->fontMetrics().averageCharWidth();
    QVERIFY2(letters >= ReadableLineLetters,
             qPrintable(u"%1 letters a line (%2 px)"_s.arg(letters).arg(browser->viewport()->width())));
    const QStringList broken = brokenWords(browser->document());
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u" | "_s)));
}

void TestWindowSizes::helpClosesOnEsc()
{
    ProgramServices services;
    services.help().setBaseDirectory(QStringLiteral(RUVALO_STAGE_DIR));
    services.showHelpTopic(StartHelpTopic.toString());
    QPointer<HelpViewer> viewer = services.help().viewer();
    QVERIFY(viewer);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    // Esc closes it, wherever the focus is inside.
    viewer->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(viewer));
    viewer->contents()->setFocus();
    QTest::keyClick(viewer->contents(), Qt::Key_Escape);
    QTRY_VERIFY(!viewer || !viewer->isVisible());
}

QTEST_MAIN(TestWindowSizes)
#include "tst_windowsizes.moc"
