#include "app/instance/mainshell.h"
#include "app/instance/programservices.h"
#include "app/mainwindow/unit1.h"
#include "app/settings/inifile.h"
#include "testconfig.h"
#include "windows/wait.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One run of the program's main window with its shell, as main() builds it.
struct Run
{
    explicit Run(const QString &iniPath)
    {
        frmMain = std::make_unique<TfrmMain>(services);
        frmWait = std::make_unique<TfrmWait>();
        frmMain->setWaitWindow(frmWait.get());
        frmMain->setAppDir(QStringLiteral(RUVALO_SHIPPED_DATA_DIR));
        frmMain->setArguments({u"QUILLMARK"_s});
        shell = std::make_unique<MainWindowShell>(frmMain.get(), iniPath);
    }
    ~Run()
    {
        shell.reset();
        frmWait.reset();
        frmMain.reset();
    }
    QComboBox *box(int tab) const { return frmMain->searchBox(tab); }

    ProgramServices services;
    std::unique_ptr<TfrmMain> frmMain;
    std::unique_ptr<TfrmWait> frmWait;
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
    void restoreRunsOnceAndNeverShownWritesNothing();
    void realProgram();

private:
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
        first.frmMain->setGeometry(placed);
        // The same query three times, most recent first, as the searches leave it.
        first.box(0)->addItems({u"Тверь"_s, u"Тверь"_s, u"\"Тверь\""_s});
        first.box(0)->setEditText(u"  Тверь  "_s);
        first.box(1)->addItems({u"916"_s});
        first.box(2)->setEditText(u"'Перу'"_s);
        first.box(3)->addItems({u"Иван"_s, u"Пётр"_s});
        first.box(3)->setEditText(u"Иван"_s);
        QVERIFY(first.frmMain->close());
        QVERIFY(QFile::exists(m_ini));
        QVERIFY(first.shell->formStorage().isSaved());
    }
    IniFile ini;
    QCOMPARE(ini.load(m_ini), IniFile::LoadResult::Loaded);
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

void TestShell::closeWhileMinimisedStartsMinimised()
{
    {
        Run first(m_ini);
        first.frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(first.frmMain.get()));
        first.frmMain->minimizeApplication();
        QTRY_VERIFY(first.shell->isApplicationMinimized());
        QVERIFY(first.frmMain->close());
    }
    IniFile ini;
    ini.load(m_ini);
    QCOMPARE(ini.readInteger(u"Main", u"ShowCmd", 0), 2);

    Run second(m_ini);
    second.frmMain->show();
    QTRY_VERIFY(second.shell->isApplicationMinimized());
}

void TestShell::restoreRunsOnceAndNeverShownWritesNothing()
{
    {
        Run never(m_ini);
    }
    QVERIFY(!QFile::exists(m_ini));

    QFile file(m_ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Main.search_Items]\r\nCount=1\r\nItem0=saved\r\n");
    file.close();
    Run run(m_ini);
    run.frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(run.frmMain.get()));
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
    QCOMPARE(ini.readInteger(u"Main.search_Items", u"Count", 0), 2);
}

void TestShell::realProgram()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CONFIG_HOME"_s, m_dir->path());
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    const QString program = QStringLiteral(RUVALO_STAGE_DIR) + u"/ruvalo"_s;

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {u"QUILLMARK"_s});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        !QDir(runtime.path()).entryList({u"ruvalo-*.socket"_s}, QDir::System | QDir::Files).isEmpty(), 20000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {u"QUILLMARK"_s});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // The second copy left the settings alone; the first has not closed yet.
    QVERIFY(!QFile::exists(m_ini));

    // A copy stopped before its window was first shown writes nothing; give
    // the first copy time to get through its start-up under a loaded machine.
    QTest::qWait(2000);
    first.terminate(); // SIGTERM: a close like any other
    QVERIFY(first.waitForFinished(20000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    IniFile ini;
    QCOMPARE(ini.load(m_ini), IniFile::LoadResult::Loaded);
    QCOMPARE(ini.readInteger(u"Main", u"FormVersion", -1), 0);
    QCOMPARE(ini.readInteger(u"Main", u"ShowCmd", 0), 1);
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
