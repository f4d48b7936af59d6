// The phone's contacts in the window: the "Знакомые" tab with its sources
// counted, its search, "Чей номер?", the export button, and the targets a
// desktop search result opens. RUVALO_SCREENSHOT_DIR set saves the tab.
#include "core/contacts/vcardreader.h"
#include "gui/contacts/friendsexport.h"
#include "gui/lookup/whosenumberwindow.h"
#include "gui/shell/showtarget.h"
#include "guitest.h"
#include "testconfig.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

using namespace guitest;

namespace {

// Builds a data home of vCard fixtures under ruvalo/contacts and kpeoplevcard/kdeconnect-phone,
// one of which is broken, then points XDG_DATA_HOME at it for the whole test case. Each test gets
// a fresh folder of standard files, a Program and an export action tied to its main window. All
// are rebuilt in init and torn down in cleanup, so tests do not share window state. The helpers
// read item texts from column 0 of a view's model to check the contacts tree.
const QString VCardDir = QStringLiteral(RUVALO_TEST_DATA_DIR "/vcard/");

// The parent folders are created first, because the fixture paths are nested. The result is false
// if the copy fails, for example when the target already exists.
bool copyInto(const QString &fixture, const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return QFile::copy(VCardDir + fixture, path);
}

// Only the top-level rows of column 0 are read, which are the group names in the contacts tree.
QStringList topLevelTexts(QAbstractItemView *view)
{
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        texts << view->model()->index(row, 0).data().toString();
    return texts;
}

// Children are collected from every top-level row with that text. An absent group gives an empty
// list.
QStringList childTexts(QAbstractItemView *view, const QString &group)
{
    QStringList texts;
    const QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex top = model->index(row, 0);
        if (top.data().toString() != group)
            continue;
        for (int child = 0; child < model->rowCount(top); ++child)
            texts << model->index(child, 0, top).data().toString();
    }
    return texts;
}

} // namespace

class TestPhoneContacts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tabShowsPhoneContacts();
    void searchFindsPhoneContact();
    void whoseNumberNamesPhoneContact();
    void exportButtonWritesFriends();
    void openTargets_data();
    void openTargets();

private:
    QTabWidget *pages() const { return m_program->frmMain.findChild<QTabWidget *>(u"pcMain"_s); }

    // This must outlive every test, since XDG_DATA_HOME keeps pointing into it.
    QTemporaryDir m_data;
    // These are held by pointer so init and cleanup can rebuild them for each test.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Program> m_program;
    std::unique_ptr<FriendsExportAction> m_export;
};

void TestPhoneContacts::initTestCase()
{
    QVERIFY(m_data.isValid());
    QVERIFY(copyInto(u"android-2.1.vcf"_s, m_data.filePath(u"ruvalo/contacts/android.vcf"_s)));
    QVERIFY(copyInto(u"icloud-3.0.vcf"_s, m_data.filePath(u"ruvalo/contacts/icloud.vcf"_s)));
    QVERIFY(copyInto(u"broken.vcf"_s, m_data.filePath(u"ruvalo/contacts/broken.vcf"_s)));
    QVERIFY(copyInto(u"rfc6350-4.0.vcf"_s, m_data.filePath(u"kpeoplevcard/kdeconnect-phone/1.vcf"_s)));
    // This is set before init constructs any Program, so each window sees these contacts.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
}

void TestPhoneContacts::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_program = std::make_unique<Program>(makeFolder(*m_dir, standardFiles()), QStringList {u"QUILLMARK"_s});
    // The action is created on the window, which is why cleanup destroys it before the Program.
    m_export = std::make_unique<FriendsExportAction>(m_program->frmMain);
    m_program->frmMain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_program->frmMain));
    QVERIFY(waitForAllPages(m_program->frmMain));
}

void TestPhoneContacts::cleanup()
{
    // Destruction runs in reverse dependency order: the action, then the window's Program, then
    // the folder it read from.
    m_export.reset();
    m_program.reset();
    m_dir.reset();
}

void TestPhoneContacts::tabShowsPhoneContacts()
{
    MainWindow &w = m_program->frmMain;
    pages()->setCurrentIndex(3);
    QAbstractItemView *view = w.tab(3)->view();
    // The phone's groups are merged with friends.txt's own groups into a single level of top rows.
    QCOMPARE(topLevelTexts(view), (QStringList {u"Дача"_s, u"Друзья"_s, u"Работа"_s, u"Телефон"_s}));
    QVERIFY(childTexts(view, u"Телефон"_s).contains(u"Иван Петров [+7 912 345-67-89, 8 (342) 212-34-56]"_s));
    // friends.txt's own entries stay beside the phone's in their group.
    QCOMPARE(childTexts(view, u"Работа"_s).size(), 2);

    auto *status = w.findChild<QLabel *>(u"lblInfo"_s);
    // Two entries come from friends.txt and six from the phone. The tooltip splits them by source
    // and counts the three cards that were skipped as broken.
    QCOMPARE(status->text(), u"Знакомых: 2 + 6 с телефона"_s);
    QVERIFY2(status->toolTip().contains(u"KDE Connect ("_s + m_data.filePath(u"kpeoplevcard"_s) + u"): 1"_s),
             qPrintable(status->toolTip()));
    QVERIFY(status->toolTip().contains(u"friends.txt: 2"));
    QVERIFY(status->toolTip().contains(u"Пропущено испорченных карточек: 3"));
    // Another tab keeps its plain count.
    pages()->setCurrentIndex(0);
    QVERIFY(status->text().startsWith(u"Всего в базе городов: "));
    QVERIFY(status->toolTip().isEmpty());

    pages()->setCurrentIndex(3);
    if (auto *tree = qobject_cast<QTreeView *>(view))
        tree->expandAll();
    // The file name carries the rounded scale, so a 2.0 ratio gives contacts-phone-scale2.
    const qreal scale = w.devicePixelRatioF();
    saveScreenshot(&w, u"contacts-phone-scale%1"_s.arg(qRound(scale)));
}

void TestPhoneContacts::searchFindsPhoneContact()
{
    MainWindow &w = m_program->frmMain;
    pages()->setCurrentIndex(3);
    // The lowercase query must still find the contact stored as "Смирнов".
    w.tab(3)->setQueryText(u"смирнов"_s);
    w.runSearch(3);
    // The search may run off the main thread: its tree comes when it is done.
    QTRY_COMPARE(childTexts(w.tab(3)->view(), u"Дача"_s),
                 QStringList {u"Смирнов, Олег (+7-903-111-22-33, +7-342-212-34-56 доб. 102)"_s});
}

void TestPhoneContacts::whoseNumberNamesPhoneContact()
{
    MainWindow &w = m_program->frmMain;
    // Written with an 8 prefix, the number still matches the contacts stored as +7 916 123-45-67.
    w.showWhoseNumber(u"8 916 123-45-67"_s);
    QTRY_VERIFY(w.whoseNumberWindow() && w.whoseNumberWindow()->isVisible());
    const auto *answer = w.whoseNumberWindow()->findChild<QPlainTextEdit *>(u"txtAnswer"_s);
    QVERIFY(answer);
    // friends.txt's acquaintance and the phone's contact with the same number.
    QTRY_VERIFY2(answer->toPlainText().contains(u"Иван Петров"), qPrintable(answer->toPlainText()));
    QVERIFY2(answer->toPlainText().contains(u"Кузнецова Мария Ивановна"), qPrintable(answer->toPlainText()));
    w.whoseNumberWindow()->close();
}

void TestPhoneContacts::exportButtonWritesFriends()
{
    MainWindow &w = m_program->frmMain;
    pages()->setCurrentIndex(3);
    QToolButton *button = nullptr;
    // The export button is found by its action rather than by name; if several match, the last one
    // wins.
    for (QToolButton *candidate : w.tab(3)->findChildren<QToolButton *>()) {
        if (candidate->defaultAction() == m_export->action())
            button = candidate;
    }
    QVERIFY(button);
    QVERIFY(button->isVisible());
    // The search button beside it still shows its whole caption.
    QToolButton *find = w.tab(3)->button();
    // The search button must sit wholly to the left of the export button and be at least as wide
    // as its own size hint.
    QVERIFY(find->geometry().right() < button->geometry().left());
    QVERIFY(find->sizeHint().width() <= find->width());

    const QString path = m_dir->filePath(u"out.vcf"_s);
    // A path is handed back only when export proposes a .vcf name, and an empty string otherwise,
    // so the test gets its file only in that case.
    m_export->setFileChooser([&path](QWidget *, const QString &proposed) {
        return proposed.endsWith(u".vcf") ? path : QString();
    });
    ModalRecorder recorder(*m_program);
    button->click();
    // Exactly one message is expected: the card count, then the path in native separators.
    QCOMPARE(recorder.log,
             QStringList {u"message:Записано карточек: 2\n"_s + QDir::toNativeSeparators(path)});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const VCardParse parse = ParseVCards(file.readAll());
    QCOMPARE(parse.contacts.size(), 2);
    QCOMPARE(parse.contacts.at(0).name, u"Иван Петров"_s);
}

void TestPhoneContacts::openTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("query");
    // A target has the form entry, tab index, then fields joined by '#'. Each row gives the tab
    // and the query expected once the target is opened.
    QTest::newRow("town") << u"entry:0:Тверская область#Тверь#Тверь#4822"_s << 0 << u"Тверь"_s;
    QTest::newRow("country") << u"entry:2:Германия#49"_s << 2 << u"Германия"_s;
    QTest::newRow("acquaintance") << u"entry:3:Друзья#Иван Петров#+7 916 123-45-67"_s << 3
                                  << u"Иван Петров"_s;
    // There is no tab 7, so -1 means the current page must stay where it was.
    QTest::newRow("nonsense") << u"entry:7:x"_s << -1 << QString();
}

void TestPhoneContacts::openTargets()
{
    QFETCH(QString, target);
    QFETCH(int, tab);
    QFETCH(QString, query);
    MainWindow &w = m_program->frmMain;
    // No valid row points at tab 1, so starting here makes any switch visible.
    pages()->setCurrentIndex(1);
    ShowOpenTarget(w, target);
    if (tab < 0) {
        QCOMPARE(pages()->currentIndex(), 1);
        return;
    }
    QCOMPARE(pages()->currentIndex(), tab);
    QCOMPARE(w.tab(tab)->queryText(), query);
    // The opened query must also become the first entry in that tab's history.
    QCOMPARE(w.tab(tab)->history().value(0), query);
}

QTEST_MAIN(TestPhoneContacts)
#include "tst_phonecontacts.moc"
