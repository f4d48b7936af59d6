// A whole session never changes a directory file: the four shipped files are
// byte for byte and to the nanosecond the same after loads, searches on every
// tab, blank-query reloads, the edit command and closing the window.
#include "gui/widgets/guicommon.h"
#include "guitest.h"
#include "testconfig.h"

#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace guitest;

namespace {

// Copies the four shipped files into a temporary folder, backdates each one's modification time,
// and records its bytes and time. It also records the folder's full listing. The session then runs
// inside its own block, so the Program is destroyed before anything is checked. Afterwards each
// file's state and the listing must match what was recorded.
const QStringList DirectoryFiles = {u"town.txt"_s, u"mobile.txt"_s, u"country.txt"_s, u"friends.txt"_s};

// Two states are equal only when the content and the modification time, down to the nanosecond,
// are all the same.
struct FileState
{
    QByteArray bytes;
    qint64 seconds = 0;
    long nanoseconds = 0;
    friend bool operator==(const FileState &a, const FileState &b)
    {
        return a.bytes == b.bytes && a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
    }
};

// A file that cannot be opened keeps empty bytes, and one that cannot be stat'd keeps zero times.
// Callers must not rely on equality alone to prove a file was read.
FileState stateOf(const QString &path)
{
    FileState state;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        state.bytes = file.readAll();
    // The empty braces zero the struct before stat fills it.
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        state.seconds = st.st_mtim.tv_sec;
        state.nanoseconds = st.st_mtim.tv_nsec;
    }
    return state;
}

} // namespace

class TestNothingLost : public QObject
{
    Q_OBJECT

private slots:
    void sessionLeavesDirectoryFilesAlone();
};

void TestNothingLost::sessionLeavesDirectoryFilesAlone()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString appDir = dir.path() + u'/';
    // Settings go to a folder of their own, not into the user's configuration.
    QTemporaryDir configDir;
    QVERIFY(configDir.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDir.path()));
    QMap<QString, FileState> before;
    for (const QString &name : DirectoryFiles) {
        // QFile::copy does not overwrite, so this fails if the name already exists in the folder.
        QVERIFY(QFile::copy(QStringLiteral(RUVALO_SHIPPED_DATA_DIR) + u'/' + name, appDir + name));
        // An old time stamp, so that even a rewrite within the same second shows.
        QFile file(appDir + name);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Any write during the session moves the time to now, thirty days later, so it shows up
        // even when the bytes come out identical.
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-30),
                                 QFileDevice::FileModificationTime));
        file.close();
        before.insert(name, stateOf(appDir + name));
        // This rules out two unreadable states comparing equal with empty bytes.
        QVERIFY(!before[name].bytes.isEmpty());
    }
    // Hidden entries are included, so backup, lock or temporary files left behind would also
    // change the listing.
    const QStringList entriesBefore
        = QDir(appDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    {
        // The block ends here, so anything the Program writes while being destroyed is already on
        // disk when the states are compared.
        Program program(appDir, {u"QUILLMARK"_s});
        ModalRecorder recorder(program);
        MainWindow &w = program.frmMain;
        w.show();
        QVERIFY(w.isVisible());
        auto *tabs = w.findChild<QTabWidget *>(u"pcMain"_s);
        QVERIFY(tabs);
        // Indexed by tab, so entry 0 belongs to tab 0 and so on up to tab 3.
        const char *buttons[] = {"btnFindTown", "btnFindMobil", "btnFindCountry", "btnFindFriends"};
        const QStringList queries = {u"моск"_s, u"МТС"_s, u"7"_s, u"а"_s};
        for (int tab = 0; tab < 4; ++tab) {
            tabs->setCurrentIndex(tab);
            QComboBox *box = w.searchBox(tab);
            QVERIFY(box);
            auto *find = w.findChild<QToolButton *>(QString::fromLatin1(buttons[tab]));
            QVERIFY(find);
            typeText(box, queries[tab]);
            find->click();
            box->setEditText(u"   "_s); // blank: a full reload
            find->click();
            w.findChild<QToolButton *>(u"btnEdit"_s)->click();
        }
        w.reloadAll();
        w.btnCloseClick();
        QCoreApplication::processEvents();
        QVERIFY(!w.isVisible());
        // Every modal the recorder saw is in its log; any "message:" entry fails the test, and the
        // whole log is printed.
        QVERIFY2(recorder.log.filter(u"message:"_s).isEmpty(), qPrintable(recorder.log.join(u'\n')));
        // Four entries, one for each name in DirectoryFiles.
        QCOMPARE(program.opened.size(), 4);
    }

    for (const QString &name : DirectoryFiles)
        QVERIFY2(stateOf(appDir + name) == before.value(name), qPrintable(name + u" changed"_s));
    // No file may be added or removed, including hidden ones.
    QCOMPARE(QDir(appDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entriesBefore);
}

QTEST_MAIN(TestNothingLost)
#include "tst_nothinglost.moc"
