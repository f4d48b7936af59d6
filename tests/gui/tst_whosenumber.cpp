// The "Чей номер?" window over the small directories and registry of
// tests/data/numbers: pasted numbers are answered, the registry is read in
// the background and refreshed from downloaded files.
#include "core/directories/loaders.h"
#include "core/numbers/registrysource.h"
#include "gui/lookup/whosenumberwindow.h"
#include "gui/mainwindow/searchtab.h"
#include "gui/shell/qttranslations.h"
#include "gui/widgets/announcer.h"
#include "guitest.h"
#include "support/files.h"
#include "support/recordingreporter.h"
#include "testconfig.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

using testsupport::readBytes;
using testsupport::RecordingReporter;
using testsupport::writeBytes;

namespace {

// Ends in a slash because paths are built by appending file and folder names with +, as in
// FixtureDir + "registry".
const QString FixtureDir = QStringLiteral(RUVALO_TEST_DATA_DIR "/numbers/");
// 23:40 in Пермь: a night there.
const QDateTime PermNight = QDateTime(QDate(2026, 12, 17), QTime(18, 40), Qt::UTC);

// Appended to answers only while the registry is still being read; tests that wait in showWindow()
// assert it is absent.
const QString RegistryLoadingNote
    = u"Реестр нумерации ещё загружается: оператор и место появятся, когда он загрузится."_s;

// Pastes text from the clipboard into the box with Ctrl+V, as a user would.
void paste(QLineEdit *box, const QString &text)
{
    // Cleared first so the paste replaces the text rather than inserting it at the caret beside
    // earlier input.
    box->clear();
    QApplication::clipboard()->setText(text);
    // Ctrl+V goes through the line edit's own paste handling, unlike setText, so multi-line
    // clipboard text arrives the way a user's paste would.
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

} // namespace

// init() makes a fresh temporary home, services, registry source and window for every test; the
// directory lists alone are loaded once in initTestCase and shared by all.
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
    void ownTownCodeIsSaved();
    void manyTownsAreFolded();
    void screenshots();
    void answerIsHeard();
    void answerIsReadWithCaret();
    void importInstallsAndReportsChanges();
    void refusedImportKeepsRegistry();
    void shrinkingImportAsksFirst_data();
    void shrinkingImportAsksFirst();
    void previousRegistryComesBack();
    void closedDuringImport();
    void fitsSmallScreenAndClosesOnEsc();
    void registryLinesShowWhole_data();
    void registryLinesShowWhole();
    void openedFromMainWindow();
    void pastedListGetsAnswerEach();
    void nightIsWarned();
    void historySurvivesRestart();
    void historyIsCleared();
    void qtSpeaksRussian();
    void f3PressedRepeatedly();

private:
    void showWindow();
    QString answer() const { return m_window->findChild<QPlainTextEdit *>(u"txtAnswer"_s)->toPlainText(); }
    QString registryText() const
    {
        return m_window->findChild<QPlainTextEdit *>(u"txtRegistry"_s)->toPlainText();
    }

    // Loaded once; windows keep only a pointer to it through setDirectoryLists, so it must outlive
    // every window.
    DirectoryLists m_lists;
    std::unique_ptr<QTemporaryDir> m_home; // the user's registry folder
    // Supplies the answers for file dialogs and message boxes through setNextFiles, setNextAnswer
    // and setMessageWatcher, so no test blocks on a real dialog.
    std::unique_ptr<ProgramServices> m_services;
    // Reads from two locations: the user's folder in the temporary home, where imports are
    // written, and the fixture's registry folder.
    std::unique_ptr<RegistrySource> m_registry;
    // Holds references to m_registry and m_services, so it must be destroyed before either.
    std::unique_ptr<WhoseNumberWindow> m_window;
};

void TestWhoseNumber::initTestCase()
{
    // The main window reads the user's registry folder: never the real one here.
    QStandardPaths::setTestModeEnabled(true);
    // Collects every message the loading reports; any message at all fails the test case and is
    // printed.
    RecordingReporter reporter;
    LoadAllDirectories(FixtureDir, m_lists, reporter);
    QVERIFY2(reporter.messages.isEmpty(), qPrintable(reporter.messages.join(u'\n')));
}

void TestWhoseNumber::init()
{
    // A new temporary folder for each test, so settings, history and installed registry files
    // never carry over from one test to the next.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_services = std::make_unique<ProgramServices>();
    m_registry = std::make_unique<RegistrySource>(
        RegistryLocations {m_home->filePath(u"registry"_s), FixtureDir + u"registry"_s});
    m_window = std::make_unique<WhoseNumberWindow>(*m_registry, *m_services);
    m_window->setDirectoryLists(&m_lists);
    // Settings and history share one ini file; ownTownCodeIsSaved and historyIsCleared read that
    // file directly.
    m_window->setSettingsPath(m_home->filePath(u"kvRuvalo.ini"_s));
    m_window->setHistoryFile(m_home->filePath(u"kvRuvalo.ini"_s));
    // The clock is pinned so the local time and night warning in answers do not depend on when the
    // tests run.
    m_window->setClock([] { return PermNight; });
}

void TestWhoseNumber::cleanup()
{
    // Window first, since it refers to the registry and the services; the home goes last, so its
    // files are removed only after every writer is gone.
    m_window.reset();
    m_registry.reset();
    m_services.reset();
    m_home.reset();
}

// Shown, with the registry read.
void TestWhoseNumber::showWindow()
{
    m_window->show();
    // Waits up to QTRY's default time-out; on failure it returns from this helper only, hence the
    // currentTestFailed() checks after each call.
    QTRY_VERIFY(!m_window->isRegistryLoading());
}

void TestWhoseNumber::pastedNumberIsAnswered_data()
{
    QTest::addColumn<QString>("pasted");
    // An empty code means none is offered, and the check box must then stay hidden.
    QTest::addColumn<QString>("townCode"); // offered from the town tab
    QTest::addColumn<bool>("useTownCode");
    QTest::addColumn<QStringList>("expected"); // lines the answer holds, in order

    QTest::newRow("mobile from the registry, with an acquaintance")
        << u"8 (912) 345-67-89"_s << QString() << false
        << QStringList {
               u"+7 912 345-67-89"_s, u"Знакомый: Петров Пётр (Работа), телефон 8-912-345-67-89"_s,
               u"Мобильный: Пермский край; диапазон 912 300-00-00 – 912 399-99-99 выделен оператору МТС (ПАО \"Мобильные ТелеСистемы\")"_s};
    // With the offered code ticked, the seven-digit number is completed to a full +7 342 number
    // and a place is found.
    QTest::newRow("short number with the offered town code")
        << u"212-34-56"_s << u"342"_s << true
        << QStringList {u"+7 342 212-34-56"_s, u"С городского телефона: 8 342 212-34-56"_s,
                        u"Город: Пермь (Пермский край); код 342"_s};
    QTest::newRow("short number, offered code unticked")
        << u"212-34-56"_s << u"342"_s << false
        << QStringList {
               u"212-34-56"_s,
               u"Местный номер: чтобы узнать город и набрать его, нужен код города (выберите город на вкладке «Города» или укажите «Мой код города»)."_s};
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
    // A failure inside showWindow() only ends that helper; this check stops the test before it
    // acts on a window still reading.
    if (QTest::currentTestFailed())
        return;
    m_window->setTownCode(townCode, u"Пермь"_s);
    auto *townBox = m_window->findChild<QCheckBox *>(u"chkTownCode"_s);
    // The box shows exactly when a code was offered.
    QCOMPARE(townBox->isVisible(), !townCode.isEmpty());
    townBox->setChecked(useTownCode);

    paste(m_window->findChild<QLineEdit *>(u"edtNumber"_s), pasted);
    const QString shown = answer();
    // Each search starts after the end of the previous match, so the expected lines must appear in
    // the listed order, not merely somewhere in the answer.
    qsizetype from = 0;
    for (const QString &line : expected) {
        const qsizetype at = shown.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable(u"no line «%1» (in order) in:\n%2"_s.arg(line, shown)));
        from = at + line.size();
    }
    // showWindow() waited for the registry, so the answer must already come from it and carry no
    // loading note.
    QVERIFY2(!shown.contains(RegistryLoadingNote), qPrintable(shown));
}

void TestWhoseNumber::answersFromDirectoriesWhileRegistryLoads()
{
    // The read's end is delivered through the event loop, so right after
    // show() the registry is still loading.
    m_window->show();
    // Checked before any event is processed, while the read's end is still queued.
    QVERIFY(m_window->isRegistryLoading());
    m_window->setQuery(u"+7 912 345-67-89"_s);
    // This line comes from the directories alone; the registry's range line has not appeared yet.
    QVERIFY2(answer().contains(u"Мобильный код 912: МТС"_s), qPrintable(answer()));
    QVERIFY2(answer().endsWith(RegistryLoadingNote), qPrintable(answer()));
    QVERIFY(registryText().contains(u"загружается"_s));

    // Once read, the same query is answered from the registry by itself.
    QTRY_VERIFY(!m_window->isRegistryLoading());
    QVERIFY2(answer().contains(u"диапазон 912 300-00-00 – 912 399-99-99"_s), qPrintable(answer()));
    QVERIFY(!answer().contains(RegistryLoadingNote));
    QVERIFY2(registryText().contains(u"DEF-9xx.csv: 3 диапазона"_s), qPrintable(registryText()));
}

void TestWhoseNumber::ownTownCodeIsSaved()
{
    showWindow();
    if (QTest::currentTestFailed())
        return;
    auto *ownCode = m_window->findChild<QLineEdit *>(u"edtOwnTownCode"_s);
    QVERIFY(ownCode && ownCode->isVisible());
    paste(m_window->findChild<QLineEdit *>(u"edtNumber"_s), u"212-34-56"_s);
    QVERIFY2(answer().contains(u"нужен код города"_s), qPrintable(answer()));

    ownCode->setFocus();
    // Four keys are typed but only three land: the box refuses the letter, leaving 342.
    QTest::keyClicks(ownCode, u"34x2"_s); // the letter is no digit: refused
    QCOMPARE(ownCode->text(), u"342"_s);
    // Setting the own code re-answers the number already in the box at once, now completed with
    // that code.
    QVERIFY2(answer().contains(u"Местный номер дополнен кодом вашего города 342"_s), qPrintable(answer()));
    QVERIFY2(answer().contains(u"Знакомый: Кузнецов (Соседи), телефон 212-34-56"_s), qPrintable(answer()));

    // Kept in the settings file, in a section of its own, for the next window.
    const QString path = m_home->filePath(u"kvRuvalo.ini"_s);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QByteArray saved = file.readAll();
    // The settings file uses CRLF line ends and a [WhoseNumber] section with the key MyTownCode.
    QVERIFY2(saved.contains("[WhoseNumber]\r\nMyTownCode=342\r\n"), saved.constData());
    // A second window on the same registry and services reads the code back as soon as its
    // settings path is set, without being shown.
    WhoseNumberWindow again(*m_registry, *m_services);
    again.setSettingsPath(path);
    QCOMPARE(again.findChild<QLineEdit *>(u"edtOwnTownCode"_s)->text(), u"342"_s);
}

void TestWhoseNumber::manyTownsAreFolded()
{
    showWindow();
    if (QTest::currentTestFailed())
        return;
    auto *allPlaces = m_window->findChild<QPushButton *>(u"btnAllPlaces"_s);
    QVERIFY(allPlaces && !allPlaces->isVisible());
    paste(m_window->findChild<QLineEdit *>(u"edtNumber"_s), u"8 (495) 123-45-67"_s);
    QVERIFY(allPlaces->isVisible());
    // remove('&') strips the mnemonic marker from the button text before comparing.
    QCOMPARE(allPlaces->text().remove(u'&'), u"Все населённые пункты кода (4)"_s);
    QVERIFY2(answer().startsWith(u"+7 495 123-45-67\nС городского телефона: 8 495 123-45-67\n"_s),
             qPrintable(answer()));
    QVERIFY2(answer().contains(u"Код 495: Москва и Московская область, 4 населённых пункта"_s),
             qPrintable(answer()));
    // The folded answer only gives a count; no single town is listed until the button is pressed.
    QVERIFY2(!answer().contains(u"Химки"_s), qPrintable(answer()));

    QTest::mouseClick(allPlaces, Qt::LeftButton);
    QVERIFY2(answer().contains(u"Город: Химки (Московская область); код 495"_s), qPrintable(answer()));
    // A number with few towns has nothing to fold.
    paste(m_window->findChild<QLineEdit *>(u"edtNumber"_s), u"8 (342) 212-34-56"_s);
    QVERIFY(!allPlaces->isVisible());
}

void TestWhoseNumber::screenshots()
{
    // Runs only when a screenshot folder is given, since it needs the shipped data rather than the
    // fixtures.
    if (qEnvironmentVariableIsEmpty("RUVALO_SCREENSHOT_DIR"))
        QSKIP("set RUVALO_SCREENSHOT_DIR (and QT_SCALE_FACTOR) to save screenshots");
    // The shipped directories and registry, as a user has them.
    DirectoryLists shipped;
    RecordingReporter reporter;
    // The reporter's messages are not checked here: this test only saves pictures.
    LoadAllDirectories(QStringLiteral(RUVALO_STAGE_DIR "/"), shipped, reporter);
    RegistrySource registry(RegistryLocations::standard(QStringLiteral(RUVALO_STAGE_DIR "/")));
    WhoseNumberWindow window(registry, *m_services);
    window.setSettingsPath(m_home->filePath(u"kvRuvalo.ini"_s));
    window.setDirectoryLists(&shipped);
    window.resize(620, 480);
    window.show();
    QTRY_VERIFY(!window.isRegistryLoading());
    // The scale goes into each file name, so runs at different scale factors keep separate
    // pictures.
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", u"1"_s);
    const struct
    {
        QString query;
        QString name;
    } shots[] = {
        {u"8 (495) 123-45-67"_s, u"whosenumber-moscow"_s},
        {u"8 809 505-12-34"_s, u"whosenumber-paid"_s},
        {u"+44 (0)20 7946 0958"_s, u"whosenumber-foreign"_s},
    };
    for (const auto &shot : shots) {
        window.setQuery(shot.query);
        // A short wait lets the new answer lay out and paint before it is grabbed.
        QTest::qWait(50);
        guitest::saveScreenshot(&window, shot.name + u"-scale"_s + scale);
    }
}

void TestWhoseNumber::answerIsCopied()
{
    showWindow();
    if (QTest::currentTestFailed())
        return;
    auto *copy = m_window->findChild<QPushButton *>(u"btnCopy"_s);
    // Disabled while there is no answer yet.
    QVERIFY(!copy->isEnabled());
    m_window->setQuery(u"+49 30 1234567"_s);
    // Cleared first, so a match cannot come from text left on the clipboard.
    QApplication::clipboard()->clear();
    copy->click();
    QCOMPARE(QApplication::clipboard()->text(), answer());
    QVERIFY(QApplication::clipboard()->text().startsWith(u"+49 30 1234567\n"_s));
    // The copy is confirmed to a screen reader.
    QCOMPARE(m_window->announcer()->text(), u"Ответ скопирован"_s);
    QVERIFY(m_window->announcer()->isVisible());
}

// Typing a number: once the typing pauses, the answer's first line is heard,
// once; a changed answer is heard again, the same one is not. The focus stays
// in the number box.
void TestWhoseNumber::answerIsHeard()
{
    showWindow();
    if (QTest::currentTestFailed())
        return;
    QApplication::setActiveWindow(m_window.get());
    auto *box = m_window->findChild<QLineEdit *>(u"edtNumber"_s);
    QVERIFY(box);
    box->setFocus();
    QSignalSpy heard(m_window->announcer(), &Announcer::announced);
    QTest::keyClicks(box, u"+49 30 1234567"_s);
    // Waits until the typing pause ends and the first announcement arrives.
    QVERIFY(heard.wait());
    // Fourteen keys typed, one announcement: the pause, not each key, triggers it.
    QCOMPARE(heard.count(), 1);
    const QString first = answer().section(u'\n', 0, 0);
    QCOMPARE(heard.at(0).at(0).toString(), first);
    QCOMPARE(QApplication::focusWidget(), box);

    // Only the last digit changes, yet the first line differs, so it must be heard again.
    box->setText(u"+49 30 1234568"_s);
    QVERIFY(heard.wait());
    QCOMPARE(heard.count(), 2);
    QCOMPARE(heard.at(1).at(0).toString(), answer().section(u'\n', 0, 0));
    QVERIFY(heard.at(1).at(0).toString() != first);
}

// The answer box takes a caret that the keys move, line by line, and shows a
// focus frame.
void TestWhoseNumber::answerIsReadWithCaret()
{
    showWindow();
    if (QTest::currentTestFailed())
        return;
    m_window->setQuery(u"+49 30 1234567"_s);
    auto *box = m_window->findChild<QPlainTextEdit *>(u"txtAnswer"_s);
    QVERIFY(box);
    QVERIFY2(box->document()->blockCount() > 1, qPrintable(answer()));
    // Grabbed before the box has focus, so the later grab can show that a focus frame was drawn.
    const QImage unfocused = box->grab().toImage();
    QApplication::setActiveWindow(m_window.get());
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QVERIFY(box->grab().toImage() != unfocused);
    // Ctrl+Home puts the caret on the first line, block 0, before the line moves are checked.
    QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(box->textCursor().blockNumber(), 0);
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->textCursor().blockNumber(), 1);
    QTest::keyClick(box, Qt::Key_Up);
    QTest::keyClick(box, Qt::Key_Down, Qt::ShiftModifier);
    QVERIFY(box->textCursor().hasSelection());
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    // characterCount counts the final paragraph separator too, so the last caret position is one
    // less.
    QCOMPARE(box->textCursor().position(), box->document()->characterCount() - 1);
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
    // The fixture file plus one line: four ranges where there were three.
    const QByteArray newer = readBytes(FixtureDir + u"registry/DEF-9xx.csv"_s)
        + QByteArray("912;7000000;7999999;1000000;ПАО \"МегаФон\";-;Пермский край;7812014560\n");
    QVERIFY(writeBytes(download, newer));

    // The update button asks for the files through the services.
    QSignalSpy finished(m_window.get(), &WhoseNumberWindow::importFinished);
    // The list the next file dialog will return; the button asks the services for files rather
    // than opening a real dialog.
    m_services->setNextFiles({download});
    m_window->findChild<QPushButton *>(u"btnUpdateRegistry"_s)->click();
    // The import runs in the background, so it is still under way right after the click.
    QVERIFY(m_window->isImporting());
    QTRY_COMPARE(finished.size(), 1);
    // The signal's first argument is whether the import succeeded.
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY2(answer().startsWith(u"Реестр обновлён:"_s), qPrintable(answer()));
    QVERIFY2(answer().contains(u"Код 912: добавлено 1, удалено 0, изменено 0"_s), qPrintable(answer()));
    // The downloaded file is installed byte for byte into the user's registry folder.
    QCOMPARE(readBytes(m_home->filePath(u"registry/DEF-9xx.csv"_s)), newer);

    // The new copy is read and used, and listed as the user's own; the
    // report stays until the user types.
    QTRY_VERIFY(!m_window->isRegistryLoading());
    // The report is still shown after the reread, since nothing was typed in between.
    QVERIFY2(answer().startsWith(u"Реестр обновлён:"_s), qPrintable(answer()));
    QVERIFY2(registryText().contains(u"DEF-9xx.csv: 4 диапазона"_s), qPrintable(registryText()));
    QVERIFY2(registryText().contains(u"ваша копия"_s), qPrintable(registryText()));
    m_window->setQuery(number);
    QVERIFY2(answer().contains(u"выделен оператору МегаФон"_s), qPrintable(answer()));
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
    // Nothing started, so there is nothing to wait for.
    QVERIFY(!m_window->isImporting());
    QCOMPARE(registryText(), before);

    QTemporaryDir downloads;
    const QString download = downloads.filePath(u"DEF-9xx.csv"_s);
    // A file whose header does not match the registry's, so the check rejects it.
    QVERIFY(writeBytes(download, "Name;Phone\nИван;123\n"));

    QSignalSpy finished(m_window.get(), &WhoseNumberWindow::importFinished);
    m_window->importRegistryFiles({download});
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY2(answer().startsWith(u"Реестр не обновлён: DEF-9xx.csv: неверная строка заголовка"_s),
             qPrintable(answer()));
    // Nothing was installed and no reread was started.
    QVERIFY(!QFile::exists(m_home->filePath(u"registry/DEF-9xx.csv"_s)));
    QVERIFY(!m_window->isRegistryLoading());
    QCOMPARE(registryText(), before);

    // Another update takes that report off the screen while it runs.
    m_window->importRegistryFiles({download});
    // Right after the call the previous failure report is replaced by the progress text.
    QVERIFY(m_window->isImporting());
    QCOMPARE(answer(), u"Проверяю и устанавливаю файлы реестра…"_s);
    QTRY_COMPARE(finished.size(), 2);
    QVERIFY2(answer().startsWith(u"Реестр не обновлён:"_s), qPrintable(answer()));

    // Typing again brings the answer back in place of the report.
    m_window->setQuery(u"+49 30 1234567"_s);
    QVERIFY(answer().contains(u"Германия"_s));
}

void TestWhoseNumber::shrinkingImportAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

// One range in place of three: the user is asked, with the numbers, and
// "Нет" leaves the registry as it was.
void TestWhoseNumber::shrinkingImportAsksFirst()
{
    QFETCH(bool, yes);
    showWindow();
    if (QTest::currentTestFailed())
        return;
    QTemporaryDir downloads;
    const QString download = downloads.filePath(u"DEF-9xx.csv"_s);
    // Only the header and one range, against three in the fixture: all three removed, one left,
    // which triggers the question.
    const QByteArray smaller = "АВС/ DEF;От;До;Емкость;Оператор;Регион;Территория ГАР;ИНН\n"
                               "912;7000000;7999999;1000000;ПАО \"МегаФон\";-;Пермский край;7812014560\n";
    QVERIFY(writeBytes(download, smaller));
    QString asked;
    // Captures the question's text; it is cleared once the import ends, because the lambda holds a
    // reference to a local.
    m_services->setMessageWatcher([&asked](const QMessageBox &box) { asked = box.text(); });
    // The button the next message box answers with, standing for the user's choice.
    m_services->setNextAnswer(yes ? QMessageBox::Yes : QMessageBox::No);

    QSignalSpy finished(m_window.get(), &WhoseNumberWindow::importFinished);
    m_window->importRegistryFiles({download});
    QTRY_COMPARE(finished.size(), 1);
    m_services->setMessageWatcher({});
    QVERIFY2(asked.contains(u"DEF-9xx.csv: удаляется диапазонов 3 из 3, останется 1"_s), qPrintable(asked));
    QCOMPARE(finished.at(0).at(0).toBool(), yes);
    const QString installed = m_home->filePath(u"registry/DEF-9xx.csv"_s);
    if (yes) {
        QVERIFY2(answer().startsWith(u"Реестр обновлён:"_s), qPrintable(answer()));
        QCOMPARE(readBytes(installed), smaller);
    } else {
        QVERIFY2(answer().startsWith(u"Реестр не обновлён: новые файлы намного меньше прежних"_s),
                 qPrintable(answer()));
        QVERIFY(!QFile::exists(installed));
    }
    // There is something to restore only when the import replaced files.
    QCOMPARE(m_window->findChild<QPushButton *>(u"btnRestoreRegistry"_s)->isEnabled(), yes);
}

// "Вернуть прежний реестр" puts back what the update replaced: here the
// program's copy, which is read again.
void TestWhoseNumber::previousRegistryComesBack()
{
    showWindow();
    if (QTest::currentTestFailed())
        return;
    auto *restore = m_window->findChild<QPushButton *>(u"btnRestoreRegistry"_s);
    QVERIFY(!restore->isEnabled());
    QTemporaryDir downloads;
    const QString download = downloads.filePath(u"DEF-9xx.csv"_s);
    // The fixture file with one range added, as in the import test.
    QVERIFY(writeBytes(download,
                       readBytes(FixtureDir + u"registry/DEF-9xx.csv"_s)
                           + "912;7000000;7999999;1000000;ПАО \"МегаФон\";-;Пермский край;7812014560\n"));
    QSignalSpy finished(m_window.get(), &WhoseNumberWindow::importFinished);
    m_window->importRegistryFiles({download});
    QTRY_COMPARE(finished.size(), 1);
    QTRY_VERIFY(!m_window->isRegistryLoading());
    // Enabled once the import has replaced a file.
    QVERIFY(restore->isEnabled());
    QVERIFY2(registryText().contains(u"DEF-9xx.csv: 4 диапазона"_s), qPrintable(registryText()));

    restore->click();
    QCOMPARE(answer(), u"Прежний реестр возвращён."_s);
    // The user's copy is removed, so the program's copy is read again in its place.
    QVERIFY(!QFile::exists(m_home->filePath(u"registry/DEF-9xx.csv"_s)));
    QTRY_VERIFY(!m_window->isRegistryLoading());
    QVERIFY2(registryText().contains(u"DEF-9xx.csv: 3 диапазона"_s), qPrintable(registryText()));
    QVERIFY2(registryText().contains(u"из папки программы"_s), qPrintable(registryText()));
}

// Closed (and the program ending) while an import writes: no crash, and the folder holds
// the old files or the new ones, with no temporary file left.
void TestWhoseNumber::closedDuringImport()
{
    showWindow();
    if (QTest::currentTestFailed())
        return;
    QTemporaryDir downloads;
    const QString download = downloads.filePath(u"DEF-9xx.csv"_s);
    QByteArray big = readBytes(FixtureDir + u"registry/DEF-9xx.csv"_s);
    // 60 000 extra ranges make the file large enough that the import is still writing when the
    // window closes. Each line covers 100 numbers: i = 3 gives "958;0000300;0000399;…".
    for (int i = 0; i < 60000; ++i)
        big += "958;" + QByteArray::number(i * 100).rightJustified(7, '0') + ';'
            + QByteArray::number(i * 100 + 99).rightJustified(7, '0')
            + ";100;ООО \"Связь\";-;Пермский край;1\n";
    QVERIFY(writeBytes(download, big));
    m_window->importRegistryFiles({download});
    // Checked before closing, so the close really interrupts an import in progress.
    QVERIFY(m_window->isImporting());
    m_window->close();
    m_window.reset();
    // The registry source goes with the main window, cancelling the import and waiting for it.
    m_registry.reset();
    const QDir folder(m_home->filePath(u"registry"_s));
    const QStringList names = folder.entryList(QDir::Files);
    // Either nothing was installed or exactly the finished file; any other name would be a
    // leftover temporary file.
    QVERIFY2(names.isEmpty() || names == QStringList {u"DEF-9xx.csv"_s}, qPrintable(names.join(u' ')));
    if (!names.isEmpty())
        QCOMPARE(readBytes(folder.filePath(u"DEF-9xx.csv"_s)), big);
}

void TestWhoseNumber::registryLinesShowWhole_data()
{
    QTest::addColumn<int>("width");
    // Width 0 keeps the size the window opened with.
    QTest::newRow("as opened") << 0;
    QTest::newRow("narrow: file lines wrap") << 380;
}

// The registry list shows every line whole, wrapped ones too: nothing to
// scroll while it holds a few lines.
void TestWhoseNumber::registryLinesShowWhole()
{
    QFETCH(int, width);
    showWindow();
    if (QTest::currentTestFailed())
        return;
    auto *list = m_window->findChild<QPlainTextEdit *>(u"txtRegistry"_s);
    // Narrower than the controls need, the window would scroll sideways.
    QWidget *controls = list->parentWidget();
    if (width > 0)
        m_window->resize(std::max(width, controls->minimumSizeHint().width()), m_window->height());
    // The controls' layout spans the window, less its margins.
    const QMargins margins = controls->layout()->contentsMargins();
    // QTRY because the layout settles only after the resize's events are processed.
    QTRY_COMPARE(list->width(), m_window->width() - margins.left() - margins.right());
    // A maximum of 0 means the vertical scroll bar has nothing to scroll: every wrapped line fits.
    QTRY_COMPARE(list->verticalScrollBar()->maximum(), 0);
    guitest::saveScreenshot(m_window.get(), u"whosenumber-registry-%1"_s.arg(width));
}

void TestWhoseNumber::fitsSmallScreenAndClosesOnEsc()
{
    showWindow();
    if (QTest::currentTestFailed())
        return;
    // A 1280 x 800 screen at 200 % leaves 640 x 400, less a title bar and a panel.
    const QSize minimum = m_window->minimumSizeHint();
    // 340 high is the 400 of the scaled screen less 60 for the title bar and the panel.
    QVERIFY2(minimum.width() <= 640 && minimum.height() <= 340,
             qPrintable(u"%1 x %2"_s.arg(minimum.width()).arg(minimum.height())));
    QVERIFY(m_window->width() <= 640 && m_window->height() <= 340);
    m_window->setQuery(u"8 (342) 212-34-56"_s);
    guitest::saveScreenshot(m_window.get(), u"whosenumber"_s);

    // Esc pressed in the number box hides the whole window.
    QTest::keyClick(m_window->findChild<QLineEdit *>(u"edtNumber"_s), Qt::Key_Escape);
    QVERIFY(!m_window->isVisible());
}

void TestWhoseNumber::openedFromMainWindow()
{
    // A full program over the fixture data, with a main window whose search boxes and tree are
    // used.
    guitest::Program program(FixtureDir, {u"QUILLMARK"_s});
    MainWindow &w = program.frmMain;
    w.show();
    // The lookup window does not exist until F3 is first pressed.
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
    // The town search found nothing, so F3 takes the search text as the number to look up.
    QCOMPARE(w.tab(0)->view()->model()->rowCount(), 0);
    QTest::keyClick(box, Qt::Key_F3);
    WhoseNumberWindow *window = w.whoseNumberWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // The search text is carried over exactly as typed, without regrouping.
    QCOMPARE(window->findChild<QLineEdit *>(u"edtNumber"_s)->text(), u"8 912 345 67 89"_s);
    QTRY_VERIFY(!window->isRegistryLoading());
    QVERIFY2(window->findChild<QPlainTextEdit *>(u"txtAnswer"_s)->toPlainText().contains(u"оператору МТС"_s),
             qPrintable(window->findChild<QPlainTextEdit *>(u"txtAnswer"_s)->toPlainText()));

    // A town entry picked in the tree offers its code; a region offers none.
    box->setEditText(u"Пермь"_s);
    QTest::keyClick(box, Qt::Key_Return);
    QAbstractItemView *tree = w.tab(0)->view();
    // Searches every level of the tree for an entry with exactly this text.
    const QModelIndexList perm
        = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, u"Пермь [342]"_s, 1,
                               Qt::MatchRecursive | Qt::MatchExactly);
    QCOMPARE(perm.size(), 1);
    tree->setCurrentIndex(perm.first());
    auto *townBox = window->findChild<QCheckBox *>(u"chkTownCode"_s);
    QVERIFY(townBox->isVisible());
    // remove('&') drops the mnemonic marker before the end of the label is compared.
    QVERIFY2(townBox->text().remove(u'&').endsWith(u"342 (Пермь)"_s), qPrintable(townBox->text()));
    window->setQuery(u"212-34-56"_s);
    QVERIFY2(window->findChild<QPlainTextEdit *>(u"txtAnswer"_s)
                 ->toPlainText()
                 .startsWith(u"+7 342 212-34-56\n"_s),
             qPrintable(window->findChild<QPlainTextEdit *>(u"txtAnswer"_s)->toPlainText()));
    // Row 0 is a region, which offers no code, so the box hides.
    tree->setCurrentIndex(tree->model()->index(0, 0));
    QVERIFY(!townBox->isVisible());

    // Opened again over a search that found something, the query stays.
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(box, Qt::Key_F3);
    // This search found towns, so F3 leaves the window's query as it was.
    QCOMPARE(window->findChild<QLineEdit *>(u"edtNumber"_s)->text(), u"212-34-56"_s);
    w.close();
}

// A call list of ten numbers: ten lines in order, the selected one answered.
void TestWhoseNumber::pastedListGetsAnswerEach()
{
    showWindow();
    if (QTest::currentTestFailed())
        return;
    const QStringList numbers {u"+7 912 345-67-89"_s, u"8 (342) 212-34-56"_s, u"+49 30 1234567"_s,
                               u"+1 876 555 1234"_s,  u"+1 (212) 555-1234"_s, u"8 800 555 35 35"_s,
                               u"+7 727 123 45 67"_s, u"+7 999 123-45-67"_s,  u"8 903 012 34 56"_s,
                               u"+44 20 7946 0958"_s};
    // Two numbers asked before, for the history beside the list.
    m_window->setQuery(u"+49 30 1234567"_s);
    m_window->setQuery(u"8 (342) 212-34-56"_s);
    QString list;
    for (qsizetype i = 0; i < numbers.size(); ++i)
        list += u"17.12.2026 1%1:0%1 "_s.arg(i) + numbers[i] + u" входящий\n"_s;
    auto *box = m_window->findChild<QLineEdit *>(u"edtNumber"_s);
    paste(box, list);
    auto *lines = m_window->findChild<QListWidget *>(u"lstNumbers"_s);
    QVERIFY(lines->isVisible());
    QCOMPARE(lines->count(), 10);
    // batchSize counts the numbers found in the pasted list.
    QCOMPARE(m_window->batchSize(), 10);
    QVERIFY2(lines->item(0)->text().startsWith(u"+7 912 345-67-89 — Знакомый: Петров Пётр (Работа)"_s),
             qPrintable(lines->item(0)->text()));
    // The clock is at night in Perm, and the first number's range lies in Пермский край, so its
    // line ends with the night note.
    QVERIFY2(lines->item(0)->text().endsWith(u"там ночь"_s), qPrintable(lines->item(0)->text()));
    QVERIFY2(lines->item(2)->text().startsWith(u"+49 30 1234567 — "_s), qPrintable(lines->item(2)->text()));
    QVERIFY(answer().startsWith(u"+7 912 345-67-89\n"_s));
    // Picking row 3 answers the fourth number, shown regrouped as +1 876-555-1234.
    lines->setCurrentRow(3);
    QVERIFY2(answer().startsWith(u"+1 876-555-1234\n"_s) && answer().contains(u"\nСтрана: Ямайка"_s),
             qPrintable(answer()));
    guitest::saveScreenshot(m_window.get(), u"whosenumber-batch"_s);

    // A column of numbers alone, one a line: the line ends keep them apart.
    paste(box, u"8 912 345 67 89\n8 342 212 34 56\r\n+49 30 1234567\n"_s);
    QCOMPARE(m_window->batchSize(), 3);
    QVERIFY2(lines->item(1)->text().startsWith(u"+7 342 212-34-56 — "_s), qPrintable(lines->item(1)->text()));

    // One number again: the list goes.
    box->setText(numbers[1]);
    QVERIFY(!lines->isVisible());
    QCOMPARE(m_window->batchSize(), 0);
}

void TestWhoseNumber::nightIsWarned()
{
    showWindow();
    if (QTest::currentTestFailed())
        return;
    m_window->setQuery(u"8 (342) 212-34-56"_s);
    // The pinned clock gives 23:40 local time in Perm, which counts as night.
    QVERIFY2(answer().contains(u"Сейчас там 23:40 (UTC+5, Asia/Yekaterinburg) — там ночь"_s),
             qPrintable(answer()));
    // Ten hours later it is 09:40 there and the night note must go.
    m_window->setClock([] { return PermNight.addSecs(10 * 3600); });
    QVERIFY2(answer().split(u'\n').contains(u"Сейчас там 09:40 (UTC+5, Asia/Yekaterinburg)"_s),
             qPrintable(answer()));
    QVERIFY(!answer().contains(u"там ночь"_s));
    // Back to the night clock, so the screenshot shows the warning.
    m_window->setClock([] { return PermNight; });
    guitest::saveScreenshot(m_window.get(), u"whosenumber-night"_s);
}

void TestWhoseNumber::historySurvivesRestart()
{
    showWindow();
    if (QTest::currentTestFailed())
        return;
    m_window->setQuery(u"+49 30 1234567"_s);
    // Not a number, so it is left out of the history.
    m_window->setQuery(u"позвони мне"_s); // no number: not kept
    auto *box = m_window->findChild<QLineEdit *>(u"edtNumber"_s);
    box->setText(u"8 912 345 67 89"_s);
    // Return in the box records the query just as setQuery does.
    QTest::keyClick(box, Qt::Key_Return);
    m_window->setQuery(u"8 (342) 212-34-56"_s);
    // Newest first; the non-number is absent.
    const QStringList expected {u"8 (342) 212-34-56"_s, u"8 912 345 67 89"_s, u"+49 30 1234567"_s};
    QCOMPARE(m_window->history(), expected);
    guitest::saveScreenshot(m_window.get(), u"whosenumber-history"_s);

    // A new window, as after a restart, reads them back from the file.
    m_window.reset();
    // The new window points at the same ini file, so the history is read from disk rather than
    // from memory.
    m_window = std::make_unique<WhoseNumberWindow>(*m_registry, *m_services);
    m_window->setDirectoryLists(&m_lists);
    m_window->setHistoryFile(m_home->filePath(u"kvRuvalo.ini"_s));
    showWindow();
    QCOMPARE(m_window->history(), expected);
    auto *list = m_window->findChild<QListWidget *>(u"lstHistory"_s);
    QCOMPARE(list->count(), 3);

    // Picking one answers it again, and it moves up when the window hides.
    list->setCurrentRow(2);
    // The click lands on the centre of the third item's rectangle, as a user's would.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    QCOMPARE(m_window->findChild<QLineEdit *>(u"edtNumber"_s)->text(), u"+49 30 1234567"_s);
    QVERIFY2(answer().startsWith(u"+49 30 1234567\n"_s), qPrintable(answer()));
    m_window->hide();
    // Hiding the window moves the picked number to the top of the history.
    QCOMPARE(m_window->history().first(), u"+49 30 1234567"_s);
}

void TestWhoseNumber::historyIsCleared()
{
    showWindow();
    if (QTest::currentTestFailed())
        return;
    m_window->setQuery(u"+49 30 1234567"_s);
    auto *clear = m_window->findChild<QPushButton *>(u"btnClearHistory"_s);
    QVERIFY(clear->isEnabled());
    clear->click();
    QVERIFY(m_window->history().isEmpty());
    QCOMPARE(m_window->findChild<QListWidget *>(u"lstHistory"_s)->count(), 0);
    QVERIFY(!clear->isEnabled());
    // Clearing also removes the history key from the ini file, not just from the list.
    QVERIFY(!readBytes(m_home->filePath(u"kvRuvalo.ini"_s)).contains("edtNumber_Items"));
}

// Qt's own texts in Russian: standard buttons and the file dialog.
void TestWhoseNumber::qtSpeaksRussian()
{
    // Returns false when the Russian Qt translations cannot be found, in which case the test is
    // skipped.
    if (!InstallQtTranslations(*QCoreApplication::instance()))
        QSKIP("Qt's Russian translations are not installed (package qt6-translations-l10n)");
    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), u"Отмена"_s);

    // The dialog is owned here and deleted when the test ends.
    std::unique_ptr<QFileDialog> dialog(
        NewOpenFilesDialog(m_window.get(), u"Файлы реестра нумерации"_s, m_home->path(), u"(*.csv)"_s));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
    // The file dialog has no fixed label to ask for, so any label holding the Russian file-name
    // text proves the translation took effect.
    const bool russian = std::any_of(labels.cbegin(), labels.cend(),
                                     [](QLabel *label) { return label->text().contains(u"Имя файла"_s); });
    QVERIFY(russian);
    guitest::saveScreenshot(dialog.get(), u"filedialog"_s);
}

// F3 held down or pressed again and again, before the window has shown and
// while its registry is still read, then between closings: one window, one
// registry read, the last query in its box.
void TestWhoseNumber::f3PressedRepeatedly()
{
    guitest::Program program(FixtureDir, {u"QUILLMARK"_s});
    MainWindow &w = program.frmMain;
    w.show();
    // Returns whether the main window became active, so every round can QVERIFY it before pressing
    // keys.
    const auto activateMain = [&w] {
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        return QTest::qWaitForWindowActive(&w);
    };
    QVERIFY(activateMain());
    QComboBox *box = w.searchBox(0);
    box->setFocus();
    box->setEditText(u"8 912 345 67 89"_s);
    QTest::keyClick(box, Qt::Key_Return);

    // Auto-repeat: the presses come before any event is handled.
    for (int press = 0; press < 30; ++press)
        QTest::keyClick(box, Qt::Key_F3);
    WhoseNumberWindow *window = w.whoseNumberWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // The window is shown at once but its registry read has not finished: one window, one read in
    // progress.
    QVERIFY(window->isRegistryLoading());
    QTRY_VERIFY(!window->isRegistryLoading());
    // Besides the one every test here makes for itself.
    const auto lookupWindows = [this] {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += qobject_cast<WhoseNumberWindow *>(widget) && widget != m_window.get() ? 1 : 0;
        return count;
    };
    QCOMPARE(lookupWindows(), 1);
    const QString answered = window->findChild<QPlainTextEdit *>(u"txtAnswer"_s)->toPlainText();
    QVERIFY2(answered.contains(u"выделен оператору МТС"_s), qPrintable(answered));

    // Pressed again from the main window, closed in between or left open.
    for (int round = 0; round < 12; ++round) {
        QVERIFY(activateMain());
        const QString number = u"8 912 345 67 %1"_s.arg(10 + round);
        box->setEditText(number);
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_F3);
        QTest::keyClick(box, Qt::Key_F3);
        // Every round reuses the same window, whether or not it was closed.
        QCOMPARE(w.whoseNumberWindow(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->findChild<QLineEdit *>(u"edtNumber"_s)->text(), number);
        QVERIFY(!window->isRegistryLoading());
        // Even rounds close the window, odd rounds leave it open, so both paths are exercised.
        if (round % 2 == 0)
            window->close();
    }
    QCOMPARE(lookupWindows(), 1);
    // The main window owns exactly one lookup window after all rounds.
    QCOMPARE(w.findChildren<WhoseNumberWindow *>().size(), 1);
    w.close();
}

QTEST_MAIN(TestWhoseNumber)
#include "tst_whosenumber.moc"
