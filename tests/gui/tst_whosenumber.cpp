// The "Чей номер?" window over the small directories and registry of
// tests/data/numbers: pasted numbers are answered, the registry is read in
// the background and refreshed from downloaded files.
#include "core/directories/loaders.h"
#include "core/numbers/registrysource.h"
#include "gui/lookup/whosenumberwindow.h"
#include "gui/mainwindow/searchtab.h"
#include "guitest.h"
#include "testconfig.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString FixtureDir = QStringLiteral(RUVALO_TEST_DATA_DIR "/numbers/");
const QString RegistryLoadingNote
    = u"Реестр нумерации ещё загружается: оператор и место появятся, когда он загрузится."_s;

class SilentReporter : public LoadReporter
{
public:
    void showWait(const QString &) override { }
    void hideWait() override { }
    void showMessage(const QString &message) override { messages.append(message); }
    QStringList messages;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Pastes text from the clipboard into the box with Ctrl+V, as a user would.
void paste(QLineEdit *box, const QString &text)
{
    box->clear();
    QApplication::clipboard()->setText(text);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

} // namespace

class TestWhoseNumber : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pastedNumberIsAnswered_data();
    void pastedNumberIsAnswered();
    void answersFromDirectoriesWhileRegistryLoads();
    void answerIsCopied();
    void importInstallsAndReportsChanges();
    void refusedImportKeepsRegistry();
    void fitsSmallScreenAndClosesOnEsc();
    void openedFromMainWindow();

private:
    void showWindow();
    QString answer() const { return m_window->findChild<QPlainTextEdit *>(u"txtAnswer"_s)->toPlainText(); }
    QString registryText() const
    {
        return m_window->findChild<QPlainTextEdit *>(u"txtRegistry"_s)->toPlainText();
    }

    DirectoryLists m_lists;
    std::unique_ptr<QTemporaryDir> m_home; // the user's registry folder
    std::unique_ptr<ProgramServices> m_services;
    std::unique_ptr<RegistrySource> m_registry;
    std::unique_ptr<WhoseNumberWindow> m_window;
};

void TestWhoseNumber::initTestCase()
{
    // The main window reads the user's registry folder: never the real one here.
    QStandardPaths::setTestModeEnabled(true);
    SilentReporter reporter;
    LoadAllDirectories(FixtureDir, m_lists, reporter);
    QVERIFY2(reporter.messages.isEmpty(), qPrintable(reporter.messages.join(u'\n')));
}

void TestWhoseNumber::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_services = std::make_unique<ProgramServices>();
    m_registry = std::make_unique<RegistrySource>(
        RegistryLocations {m_home->filePath(u"registry"_s), FixtureDir + u"registry"_s});
    m_window = std::make_unique<WhoseNumberWindow>(*m_registry, *m_services);
    m_window->setDirectoryLists(&m_lists);
}

void TestWhoseNumber::cleanup()
{
    m_window.reset();
    m_registry.reset();
    m_services.reset();
    m_home.reset();
}

// Shown, with the registry read.
void TestWhoseNumber::showWindow()
{
    m_window->show();
    QTRY_VERIFY(!m_window->isRegistryLoading());
}

void TestWhoseNumber::pastedNumberIsAnswered_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("townCode"); // offered from the town tab
    QTest::addColumn<bool>("useTownCode");
    QTest::addColumn<QStringList>("expected"); // lines the answer holds, in order

    QTest::newRow("mobile from the registry, with an acquaintance")
        << u"8 (912) 345-67-89"_s << QString() << false
        << QStringList {
               u"+7 912 345-67-89"_s,
               u"Мобильный: МТС (ПАО \"Мобильные ТелеСистемы\"), Пермский край; диапазон 912 300-00-00 – 912 399-99-99"_s,
               u"Знакомый: Петров Пётр (Работа), телефон 8-912-345-67-89"_s};
    QTest::newRow("short number with the offered town code")
        << u"212-34-56"_s << u"342"_s << true
        << QStringList {u"+7 342 212-34-56"_s, u"Город: Пермь (Пермский край); код 342"_s,
                        u"С городского телефона: 8 342 212-34-56"_s};
    QTest::newRow("short number, offered code unticked")
        << u"212-34-56"_s << u"342"_s << false
        << QStringList {
               u"212-34-56"_s,
               u"Местный номер: чтобы узнать город и набрать его, нужен код города (выберите город на вкладке «Города»)."_s};
    QTest::newRow("another country") << u"+49 30 1234567"_s << QString() << false
                                     << QStringList {u"Страна: Германия, код +49"_s};
    QTest::newRow("not a number") << u"позвони мне"_s << QString() << false
                                  << QStringList {u"Не номер телефона: лишний знак «п»."_s};
}

void TestWhoseNumber::pastedNumberIsAnswered()
{
    QFETCH(QString, pasted);
    QFETCH(QString, townCode);
    QFETCH(bool, useTownCode);
    QFETCH(QStringList, expected);

    showWindow();
    if (QTest::currentTestFailed())
        return;
    m_window->setTownCode(townCode, u"Пермь"_s);
    auto *townBox = m_window->findChild<QCheckBox *>(u"chkTownCode"_s);
    QCOMPARE(townBox->isVisible(), !townCode.isEmpty());
    townBox->setChecked(useTownCode);

    paste(m_window->findChild<QLineEdit *>(u"edtNumber"_s), pasted);
    const QString shown = answer();
    qsizetype from = 0;
    for (const QString &line : expected) {
        const qsizetype at = shown.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable(u"no line «%1» (in order) in:\n%2"_s.arg(line, shown)));
        from = at + line.size();
    }
    QVERIFY2(!shown.contains(RegistryLoadingNote), qPrintable(shown));
}

void TestWhoseNumber::answersFromDirectoriesWhileRegistryLoads()
{
    // The read's end is delivered through the event loop, so right after
    // show() the registry is still loading.
    m_window->show();
    QVERIFY(m_window->isRegistryLoading());
    m_window->setQuery(u"+7 912 345-67-89"_s);
    QVERIFY2(answer().contains(u"Мобильный код 912: МТС"_s), qPrintable(answer()));
    QVERIFY2(answer().endsWith(RegistryLoadingNote), qPrintable(answer()));
    QVERIFY(registryText().contains(u"загружается"_s));

    // Once read, the same query is answered from the registry by itself.
    QTRY_VERIFY(!m_window->isRegistryLoading());
    QVERIFY2(answer().contains(u"диапазон 912 300-00-00 – 912 399-99-99"_s), qPrintable(answer()));
    QVERIFY(!answer().contains(RegistryLoadingNote));
    QVERIFY2(registryText().contains(u"DEF-9xx.csv: 3 диапазона"_s), qPrintable(registryText()));
}

void TestWhoseNumber::answerIsCopied()
{
    showWindow();
    if (QTest::currentTestFailed())
        return;
    auto *copy = m_window->findChild<QPushButton *>(u"btnCopy"_s);
    QVERIFY(!copy->isEnabled());
    m_window->setQuery(u"+49 30 1234567"_s);
    QApplication::clipboard()->clear();
    copy->click();
    QCOMPARE(QApplication::clipboard()->text(), answer());
    QVERIFY(QApplication::clipboard()->text().startsWith(u"+49 301234567\n"_s));
}

void TestWhoseNumber::importInstallsAndReportsChanges()
{
    showWindow();
    if (QTest::currentTestFailed())
        return;
    const QString number = u"+7 912 777-00-01"_s;
    m_window->setQuery(number);
    QVERIFY(!answer().contains(u"МегаФон"_s));

    // A newer DEF-9xx.csv: one range more.
    QTemporaryDir downloads;
    const QString download = downloads.filePath(u"DEF-9xx.csv"_s);
    const QByteArray newer = readAll(FixtureDir + u"registry/DEF-9xx.csv"_s)
        + QByteArray("912;7000000;7999999;1000000;ПАО \"МегаФон\";-;Пермский край;7812014560\n");
    QVERIFY(writeBytes(download, newer));

    // The update button asks for the files through the services.
    QSignalSpy finished(m_window.get(), &WhoseNumberWindow::importFinished);
    m_services->setNextFiles({download});
    m_window->findChild<QPushButton *>(u"btnUpdateRegistry"_s)->click();
    QVERIFY(m_window->isImporting());
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY2(answer().startsWith(u"Реестр обновлён:"_s), qPrintable(answer()));
    QVERIFY2(answer().contains(u"Код 912: добавлено 1, удалено 0, изменено 0"_s), qPrintable(answer()));
    QCOMPARE(readAll(m_home->filePath(u"registry/DEF-9xx.csv"_s)), newer);

    // The new copy is read and used, and listed as the user's own; the
    // report stays until the user types.
    QTRY_VERIFY(!m_window->isRegistryLoading());
    QVERIFY2(answer().startsWith(u"Реестр обновлён:"_s), qPrintable(answer()));
    QVERIFY2(registryText().contains(u"DEF-9xx.csv: 4 диапазона"_s), qPrintable(registryText()));
    QVERIFY2(registryText().contains(u"ваша копия"_s), qPrintable(registryText()));
    m_window->setQuery(number);
    QVERIFY2(answer().contains(u"Мобильный: МегаФон"_s), qPrintable(answer()));
}

void TestWhoseNumber::refusedImportKeepsRegistry()
{
    showWindow();
    if (QTest::currentTestFailed())
        return;
    const QString before = registryText();
    // A file dialog closed without files imports nothing.
    m_services->setNextFiles({});
    m_window->findChild<QPushButton *>(u"btnUpdateRegistry"_s)->click();
    QVERIFY(!m_window->isImporting());
    QCOMPARE(registryText(), before);

    QTemporaryDir downloads;
    const QString download = downloads.filePath(u"DEF-9xx.csv"_s);
    QVERIFY(writeBytes(download, "Name;Phone\nИван;123\n"));

    QSignalSpy finished(m_window.get(), &WhoseNumberWindow::importFinished);
    m_window->importRegistryFiles({download});
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY2(answer().startsWith(u"Реестр не обновлён: DEF-9xx.csv: неверная строка заголовка"_s),
             qPrintable(answer()));
    QVERIFY(!QFile::exists(m_home->filePath(u"registry/DEF-9xx.csv"_s)));
    QVERIFY(!m_window->isRegistryLoading());
    QCOMPARE(registryText(), before);

    // Typing again brings the answer back in place of the report.
    m_window->setQuery(u"+49 30 1234567"_s);
    QVERIFY(answer().contains(u"Германия"_s));
}

void TestWhoseNumber::fitsSmallScreenAndClosesOnEsc()
{
    showWindow();
    if (QTest::currentTestFailed())
        return;
    // A 1280 x 800 screen at 200 % leaves 640 x 400, less a title bar and a panel.
    const QSize minimum = m_window->minimumSizeHint();
    QVERIFY2(minimum.width() <= 640 && minimum.height() <= 340,
             qPrintable(u"%1 x %2"_s.arg(minimum.width()).arg(minimum.height())));
    QVERIFY(m_window->width() <= 640 && m_window->height() <= 340);
    m_window->setQuery(u"8 (342) 212-34-56"_s);
    guitest::saveScreenshot(m_window.get(), u"whosenumber"_s);

    QTest::keyClick(m_window->findChild<QLineEdit *>(u"edtNumber"_s), Qt::Key_Escape);
    QVERIFY(!m_window->isVisible());
}

void TestWhoseNumber::openedFromMainWindow()
{
    guitest::Program program(FixtureDir, {u"QUILLMARK"_s});
    MainWindow &w = program.frmMain;
    w.show();
    QVERIFY(!w.whoseNumberWindow());
    // The wait strip took the activation while the directories loaded.
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));

    // A number the town search does not find is what F3 looks up.
    QComboBox *box = w.searchBox(0);
    box->setFocus();
    box->setEditText(u"8 912 345 67 89"_s);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(w.tab(0)->view()->model()->rowCount(), 0);
    QTest::keyClick(box, Qt::Key_F3);
    WhoseNumberWindow *window = w.whoseNumberWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->findChild<QLineEdit *>(u"edtNumber"_s)->text(), u"8 912 345 67 89"_s);
    QTRY_VERIFY(!window->isRegistryLoading());
    QVERIFY2(window->findChild<QPlainTextEdit *>(u"txtAnswer"_s)->toPlainText().contains(u"Мобильный: МТС"_s),
             qPrintable(window->findChild<QPlainTextEdit *>(u"txtAnswer"_s)->toPlainText()));

    // A town entry picked in the tree offers its code; a region offers none.
    box->setEditText(u"Пермь"_s);
    QTest::keyClick(box, Qt::Key_Return);
    QAbstractItemView *tree = w.tab(0)->view();
    const QModelIndexList perm
        = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, u"Пермь [342]"_s, 1,
                               Qt::MatchRecursive | Qt::MatchExactly);
    QCOMPARE(perm.size(), 1);
    tree->setCurrentIndex(perm.first());
    auto *townBox = window->findChild<QCheckBox *>(u"chkTownCode"_s);
    QVERIFY(townBox->isVisible());
    QVERIFY2(townBox->text().remove(u'&').endsWith(u"342 (Пермь)"_s), qPrintable(townBox->text()));
    window->setQuery(u"212-34-56"_s);
    QVERIFY2(window->findChild<QPlainTextEdit *>(u"txtAnswer"_s)
                 ->toPlainText()
                 .startsWith(u"+7 342 212-34-56\n"_s),
             qPrintable(window->findChild<QPlainTextEdit *>(u"txtAnswer"_s)->toPlainText()));
    tree->setCurrentIndex(tree->model()->index(0, 0));
    QVERIFY(!townBox->isVisible());

    // Opened again over a search that found something, the query stays.
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(box, Qt::Key_F3);
    QCOMPARE(window->findChild<QLineEdit *>(u"edtNumber"_s)->text(), u"212-34-56"_s);
    w.close();
}

QTEST_MAIN(TestWhoseNumber)
#include "tst_whosenumber.moc"
