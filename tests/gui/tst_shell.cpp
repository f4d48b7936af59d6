/*
 * Checks that the main window's shell saves the window's placement and the search boxes' histories
 * to a settings file on close or destruction, and restores them once on the next start. Most tests
 * build the window in-process as the program does, with a fresh temporary folder before each test.
 * Others run the built program as a child process with its settings and runtime folders
 * redirected, wait for its socket file and its first-show log line, then send SIGTERM. A folder
 * put where the settings file belongs makes every save fail, to check that the failure is reported
 * and never holds up the exit.
 */
#include "core/settings/inifile.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/searchtab.h"
#include "gui/shell/closeonsignal.h"
#include "gui/shell/mainshell.h"
#include "gui/shell/programservices.h"
#include "gui/widgets/waitstrip.h"
#include "testconfig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The line the program writes (with the shell's log switched on) once its
// window is first shown and the settings are restored.
constexpr QByteArrayView FirstShownLine = "first show: settings restored";

// Points the child's settings and runtime folders at the test's temporary ones, runs it without a
// display, and turns the shell's info log on, on standard error, which is where FirstShownLine is
// searched for.
QProcessEnvironment programEnvironment(const QString &configHome, const QString &runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CONFIG_HOME"_s, configHome);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"QT_LOGGING_RULES"_s, u"ruvalo.shell.info=true"_s);
    env.insert(u"QT_FORCE_STDERR_LOGGING"_s, u"1"_s);
    return env;
}

// Collects a child's standard error as it comes.
struct ErrorOutput
{
    // Appends each chunk as it arrives, so text grows while a QTRY waits on it; whatever is still
    // buffered when the process ends is left for the caller to read.
    explicit ErrorOutput(QProcess &process)
    {
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [this, &process] { text += process.readAllStandardError(); });
    }
    QByteArray text;
};

// One run of the program's main window with its shell, as main() builds it.
struct Run
{
    explicit Run(const QString &iniPath)
    {
        // The window takes the services first, then its wait strip and the shipped data folder;
        // the shell is made last, over the finished window and the settings path.
        frmMain = std::make_unique<MainWindow>(services);
        frmWait = std::make_unique<WaitStrip>();
        frmMain->setWaitWindow(frmWait.get());
        frmMain->setAppDir(QStringLiteral(RUVALO_SHIPPED_DATA_DIR));
        frmMain->setQuietStart(true);
        shell = std::make_unique<MainWindowShell>(frmMain.get(), iniPath);
    }
    // Reverse order: the shell goes first, while the window it saves from still exists, then the
    // wait strip the window points to, then the window.
    ~Run()
    {
        shell.reset();
        frmWait.reset();
        frmMain.reset();
    }
    QComboBox *box(int tab) const { return frmMain->searchBox(tab); }

    ProgramServices services;
    std::unique_ptr<MainWindow> frmMain;
    std::unique_ptr<WaitStrip> frmWait;
    std::unique_ptr<MainWindowShell> shell;
};

QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void closeThenSecondStartRestores();
    void closeWhileMinimisedStartsMinimised();
    void closeBeforePagesAreMadeKeepsTheirHistories();
    void restoreRunsOnceAndNeverShownWritesNothing();
    void restoredPlacementFitsTheScreen_data();
    void restoredPlacementFitsTheScreen();
    void realProgram();
    void unwritableSettingsAskOnceAndNeverHoldTheExit_data();
    void unwritableSettingsAskOnceAndNeverHoldTheExit();
    void realProgramEndsOnSignalWithUnwritableSettings();

private:
    // Made anew by init before each test, so every test starts without a settings file; m_ini only
    // names the file, nothing creates it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_ini;
};

void TestShell::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_ini = m_dir->filePath(u"kvRuvalo.ini"_s);
}

void TestShell::closeThenSecondStartRestores()
{
    const QRect placed(100, 120, 500, 400);
    {
        Run first(m_ini);
        first.frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(first.frmMain.get()));
        // Set after exposure, so what is stored is this rectangle rather than the one the first
        // show chose.
        first.frmMain->setGeometry(placed);
        // The same query three times, most recent first, as the searches leave it.
        first.box(0)->addItems({u"Тверь"_s, u"Тверь"_s, u"\"Тверь\""_s});
        // The spaces around the edit text are gone when it comes back as the current text.
        first.box(0)->setEditText(u"  Тверь  "_s);
        first.box(1)->addItems({u"916"_s});
        first.box(2)->setEditText(u"'Перу'"_s);
        first.box(3)->addItems({u"Иван"_s, u"Пётр"_s});
        first.box(3)->setEditText(u"Иван"_s);
        // The close itself saves: the file must exist and the form storage must say so before Run
        // is destroyed.
        QVERIFY(first.frmMain->close());
        QVERIFY(QFile::exists(m_ini));
        QVERIFY(first.shell->formStorage().isSaved());
    }
    IniFile ini;
    QCOMPARE(ini.load(m_ini), IniFile::LoadResult::Loaded);
    // A close writes Visible as 0; a save at destruction without a close writes 1.
    QCOMPARE(ini.readInteger(u"Main", u"Visible", -1), 0);

    Run second(m_ini);
    second.frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(second.frmMain.get()));
    QCOMPARE(second.frmMain->geometry(), placed);
    QCOMPARE(itemsOf(second.box(0)), (QStringList {u"Тверь"_s, u"Тверь"_s, u"\"Тверь\""_s}));
    QCOMPARE(second.box(0)->currentText(), u"Тверь"_s);
    QCOMPARE(itemsOf(second.box(1)), QStringList {u"916"_s});
    QCOMPARE(second.box(2)->currentText(), u"'Перу'"_s);
    QCOMPARE(itemsOf(second.box(3)), (QStringList {u"Иван"_s, u"Пётр"_s}));
    // The contacts box's text is not kept.
    QCOMPARE(second.box(3)->currentText(), QString());
}

// The pages out of sight make their boxes after the first show; a close
// before that saves their histories and texts as they were restored.
void TestShell::closeBeforePagesAreMadeKeepsTheirHistories()
{
    {
        Run first(m_ini);
        first.frmMain->show();
        // The first run fills tabs 1 to 3 through box(), so their histories are saved by its
        // close.
        first.box(1)->addItems({u"916"_s, u"903"_s});
        first.box(2)->addItems({u"Перу"_s});
        first.box(2)->setEditText(u"Чили"_s);
        first.box(3)->addItems({u"Иван"_s});
        QVERIFY(first.frmMain->close());
    }
    // The first save's bytes; the second run, which never makes those tabs' controls, must write
    // back exactly these.
    const QByteArray saved = [this] {
        QFile file(m_ini);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(saved.contains("903"));

    {
        Run second(m_ini);
        second.frmMain->show();
        // Only tab 0 is in sight, so tabs 1 to 3 still have no controls and the close must save
        // the histories it restored for them.
        for (int tab = 1; tab < 4; ++tab)
            QVERIFY(!second.frmMain->tab(tab)->hasControls());
        QVERIFY(second.frmMain->close());
    }
    QFile file(m_ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), saved);

    // And the boxes start with them once made.
    Run third(m_ini);
    third.frmMain->show();
    QCOMPARE(itemsOf(third.box(1)), (QStringList {u"916"_s, u"903"_s}));
    QCOMPARE(itemsOf(third.box(2)), QStringList {u"Перу"_s});
    QCOMPARE(third.box(2)->currentText(), u"Чили"_s);
    QCOMPARE(itemsOf(third.box(3)), QStringList {u"Иван"_s});
}

void TestShell::closeWhileMinimisedStartsMinimised()
{
    {
        Run first(m_ini);
        first.frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(first.frmMain.get()));
        // The minimised state arrives through the event loop, so the shell's view of it is polled.
        first.frmMain->minimizeApplication();
        QTRY_VERIFY(first.shell->isApplicationMinimized());
        QVERIFY(first.frmMain->close());
    }
    IniFile ini;
    ini.load(m_ini);
    // A close while minimised leaves ShowCmd 2, where a normal close in realProgram leaves 1.
    QCOMPARE(ini.readInteger(u"Main", u"ShowCmd", 0), 2);

    Run second(m_ini);
    second.frmMain->show();
    QTRY_VERIFY(second.shell->isApplicationMinimized());
}

void TestShell::restoredPlacementFitsTheScreen_data()
{
    // NormPos holds four comma-separated integers; the checks below take the third minus the first
    // as the width and the fourth minus the second as the height.
    QTest::addColumn<QString>("normPos");
    QTest::newRow("far larger than the screen") << u"0,0,100000,100000"_s;
    // From -2147483648 to 2147483647 the width does not fit in an int, so the restore must cope
    // with edges at the very ends of the range.
    QTest::newRow("edges at the ends of the integers") << u"-2147483648,0,2147483647,500"_s;
    QTest::newRow("mostly beyond the right edge") << u"-50,-40,2147483647,2147483647"_s;
    QTest::newRow("hanging over the bottom right") << u"700,500,1100,900"_s;
}

void TestShell::restoredPlacementFitsTheScreen()
{
    QFETCH(QString, normPos);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The last row's top-left must lie on this screen, so that row tests a window hanging over the
    // edge and not one placed off screen.
    QVERIFY(available.contains(QRect(700, 500, 10, 10)));
    {
        QFile file(m_ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written by hand in CRLF form with only PixelsPerInch, the screen's rounded logical DPI,
        // and NormPos from the row.
        file.write("[Main]\r\nPixelsPerInch=");
        file.write(QByteArray::number(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch())));
        file.write("\r\nNormPos=" + normPos.toLatin1() + "\r\n");
    }
    {
        Run run(m_ini);
        run.frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(run.frmMain.get()));
        // The window's own area; the frame around it is the window manager's.
        const QRect placed = run.frmMain->geometry();
        const QString seen
            = u"%1,%2 %3x%4"_s.arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height());
        // The window must be no larger than the available area and must start inside it.
        QVERIFY2(placed.width() <= available.width() && placed.height() <= available.height(),
                 qPrintable(seen));
        QVERIFY2(available.contains(placed.topLeft()), qPrintable(seen));
        QVERIFY(run.frmMain->close());
    }
    // What is written back fits as well, so the next start is sound too.
    IniFile ini;
    QCOMPARE(ini.load(m_ini), IniFile::LoadResult::Loaded);
    // The placement written back is checked the same way, so a bad rectangle is not passed on to
    // the next start.
    const QStringList saved = ini.readString(u"Main", u"NormPos").split(u',');
    QCOMPARE(saved.size(), 4);
    QVERIFY2(saved[2].toInt() - saved[0].toInt() <= available.width(), qPrintable(saved.join(u',')));
    QVERIFY2(saved[3].toInt() - saved[1].toInt() <= available.height(), qPrintable(saved.join(u',')));
}

void TestShell::restoreRunsOnceAndNeverShownWritesNothing()
{
    {
        // Never shown, so its destruction writes no file even though the shell is destroyed with
        // it.
        Run never(m_ini);
    }
    QVERIFY(!QFile::exists(m_ini));

    QFile file(m_ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One saved item in the section and key form the shell reads for box 0.
    file.write("[Main.search_Items]\r\nCount=1\r\nItem0=saved\r\n");
    file.close();
    Run run(m_ini);
    run.frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(run.frmMain.get()));
    // Added after the restore: a second restore on the next show would change this list.
    run.box(0)->insertItem(0, u"new"_s);
    // Hiding and showing again (as the tray does) does not restore again.
    run.frmMain->hide();
    run.frmMain->show();
    QCOMPARE(itemsOf(run.box(0)), (QStringList {u"new"_s, u"saved"_s}));
    // Without a close the destruction saves.
    run.shell.reset();
    IniFile ini;
    ini.load(m_ini);
    QCOMPARE(ini.readInteger(u"Main", u"Visible", 0), 1);
    // Two items: the one inserted and the one restored.
    QCOMPARE(ini.readInteger(u"Main.search_Items", u"Count", 0), 2);
}

void TestShell::realProgram()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // Owner-only access, as the XDG base directory rules require of a runtime folder.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QProcessEnvironment env = programEnvironment(m_dir->path(), runtime.path());
    const QString program = QStringLiteral(RUVALO_STAGE_DIR) + u"/ruvalo"_s;

    QProcess first;
    first.setProcessEnvironment(env);
    ErrorOutput firstErrors(first);
    first.start(program, {u"QUILLMARK"_s});
    QVERIFY(first.waitForStarted());
    // The first copy is running once a socket file matching the pattern appears; QDir::System is
    // needed to list a socket, which is not a regular file.
    QTRY_VERIFY_WITH_TIMEOUT(
        !QDir(runtime.path()).entryList({u"ruvalo-*.socket"_s}, QDir::System | QDir::Files).isEmpty(), 20000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {u"QUILLMARK"_s});
    // The second copy must end by itself, with code 0, while the first keeps running.
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // The second copy left the settings alone; the first has not closed yet.
    QVERIFY(!QFile::exists(m_ini));

    // A copy stopped before its window was first shown writes nothing: wait
    // until the first copy says it has shown its window.
    QTRY_VERIFY2_WITH_TIMEOUT(firstErrors.text.contains(FirstShownLine), firstErrors.text.constData(), 60000);
    first.terminate(); // SIGTERM: a close like any other
    QVERIFY(first.waitForFinished(20000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    IniFile ini;
    QCOMPARE(ini.load(m_ini), IniFile::LoadResult::Loaded);
    // FormVersion 0 and ShowCmd 1 are what this close of a shown, not minimised window leaves.
    QCOMPARE(ini.readInteger(u"Main", u"FormVersion", -1), 0);
    QCOMPARE(ini.readInteger(u"Main", u"ShowCmd", 0), 1);
}

void TestShell::unwritableSettingsAskOnceAndNeverHoldTheExit_data()
{
    QTest::addColumn<QString>("how"); // "user", "signal at the box", "signal"
    QTest::addColumn<int>("answered"); // boxes the user had to answer

    // Only a close by the user waits for a click; with SIGTERM, raised before any box or while the
    // first box is up, no box is answered.
    QTest::newRow("closed by the user") << u"user"_s << 1;
    QTest::newRow("signal while the box waits") << u"signal at the box"_s << 0;
    QTest::newRow("signal") << u"signal"_s << 0;
}

void TestShell::unwritableSettingsAskOnceAndNeverHoldTheExit()
{
    QFETCH(QString, how);
    QFETCH(int, answered);
    // A folder where the settings file should be: every save fails.
    QVERIFY(QDir().mkdir(m_ini));

    // Held by pointer so the test can destroy it mid-way, which makes the second, silent save try.
    auto run = std::make_unique<Run>(m_ini);
    // Makes SIGTERM close the window, which the raise calls below rely on.
    QVERIFY(CloseOnTerminationSignals(run->frmMain.get()));
    run->frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(run->frmMain.get()));

    int seen = 0;
    int clicked = 0;
    // Polled because the box is modal and blocks the call that opened it; the seen property marks
    // each box so it is counted once however often the timer finds it open.
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("seen").toBool())
            return;
        box->setProperty("seen", true);
        ++seen;
        // The first box gets a signal instead of a click, to check that SIGTERM also ends a box's
        // wait.
        if (how == u"signal at the box" && seen == 1) {
            ::raise(SIGTERM);
            return;
        }
        ++clicked;
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    if (how == u"signal")
        ::raise(SIGTERM);
    else
        run->frmMain->close();
    // The close or the signal must hide the window without any box left waiting.
    QTRY_VERIFY(!run->frmMain->isVisible());
    // The second try, at destruction, fails silently.
    run.reset();
    // Counts only the boxes clicked: one for a close by the user, none when a signal came.
    QCOMPARE(clicked, answered);
    QVERIFY(!QApplication::activeModalWidget());
    // The folder is still there: each save failed and nothing replaced it.
    QVERIFY(QFileInfo(m_ini).isDir());
}

void TestShell::realProgramEndsOnSignalWithUnwritableSettings()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // A folder where the settings file belongs, so the save on SIGTERM fails.
    QVERIFY(QDir().mkdir(m_ini));
    QProcess program;
    program.setProcessEnvironment(programEnvironment(m_dir->path(), runtime.path()));
    ErrorOutput errors(program);
    program.start(QStringLiteral(RUVALO_STAGE_DIR) + u"/ruvalo"_s, {u"QUILLMARK"_s});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        !QDir(runtime.path()).entryList({u"ruvalo-*.socket"_s}, QDir::System | QDir::Files).isEmpty(), 20000);
    // The close comes once the window has been shown.
    QTRY_VERIFY2_WITH_TIMEOUT(errors.text.contains(FirstShownLine), errors.text.constData(), 60000);
    program.terminate();
    // If the program waits at the failure's box, it never ends and this times out.
    QVERIFY2(program.waitForFinished(20000), "the program waits at a message box");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The failed save is not silent: the box's text went to standard error.
    errors.text += program.readAllStandardError();
    const QString err = QString::fromUtf8(errors.text);
    // The exact text of the failure's message, as written to standard error, must be there.
    QVERIFY2(err.contains(u"Настройки не сохранены: файл kvRuvalo.ini есть, но прочитать его нельзя"_s),
             qPrintable(err));
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
