// A full reload over hostile town files: what the user sees (messages, the
// town list) and that nothing in the program folder was written. The other
// three files are sound and must load as usual.
#include "core/directories/directoryfile.h"
#include "core/directories/loaders.h"
#include "core/directories/recordline.h"
#include "support/files.h"
#include "support/recordingreporter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using testsupport::RecordingReporter;
using testsupport::writeBytes;

namespace {

// Everything about a folder's entries that a write would change.
QMap<QString, QString> snapshot(const QString &folder)
{
    QMap<QString, QString> out;
    // Hidden and System are included so dot-files, the symlink and the FIFO are listed as well.
    const QStringList names
        = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(folder + name);
        struct stat st
        {
        };
        // lstat describes a symlink itself rather than its target, so the dangling link still gets
        // a record; an entry that cannot be read is marked gone.
        if (::lstat(path.constData(), &st) != 0) {
            out.insert(name, u"gone"_s);
            continue;
        }
        // Mode, size and modification time to the nanosecond: a chmod, a truncation or a rewrite
        // changes this string.
        QString state = u"mode %1 size %2 mtime %3.%4"_s.arg(st.st_mode)
                            .arg(st.st_size)
                            .arg(st.st_mtim.tv_sec)
                            .arg(st.st_mtim.tv_nsec);
        // Only readable regular files are opened for hashing, so the FIFO, the directory and the
        // link are never opened here.
        if (S_ISREG(st.st_mode) && (st.st_mode & S_IRUSR)) {
            QFile file(folder + name);
            if (file.open(QIODevice::ReadOnly)) {
                QCryptographicHash hash(QCryptographicHash::Sha256);
                hash.addData(&file);
                state += u" sha256 "_s + QString::fromLatin1(hash.result().toHex());
            }
        }
        out.insert(name, state);
    }
    return out;
}

} // namespace

class TestHostileDirectory : public QObject
{
    Q_OBJECT

private slots:
    void hostileTownFile_data();
    void hostileTownFile();
};

void TestHostileDirectory::hostileTownFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("fails"); // the user gets the town failure message
    QTest::addColumn<int>("towns"); // lines in shTown; -1: any, but each a sound record line

    // Random bytes can form some lines that pass the loader, so the count is not fixed and each
    // kept line is checked instead.
    QTest::newRow("binary") << u"binary"_s << false << -1;
    QTest::newRow("NUL bytes only") << u"nul"_s << false << 0;
    QTest::newRow("0 bytes") << u"empty"_s << false << 0;
    // All 2,000,000 lines must be kept, so the loader sets no line cap at that size.
    QTest::newRow("2,000,000 short lines") << u"many lines"_s << false << 2000000;
    QTest::newRow("directory") << u"directory"_s << true << 0;
    QTest::newRow("dangling symlink") << u"dangling"_s << true << 0;
    QTest::newRow("FIFO without writer") << u"fifo"_s << true << 0;
    QTest::newRow("unreadable") << u"unreadable"_s << true << 0;
}

void TestHostileDirectory::hostileTownFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, fails);
    QFETCH(int, towns);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + u'/';
    QVERIFY(writeBytes(folder + u"mobile.txt"_s, "Op#900#Moscow\r\n"));
    QVERIFY(writeBytes(folder + u"country.txt"_s, "Russia#7\r\n"));
    QVERIFY(writeBytes(folder + u"friends.txt"_s, "Work#Ann#1\r\n"));
    const QString town = folder + u"town.txt"_s;
    const QByteArray townPath = QFile::encodeName(town);

    if (kind == u"binary") {
        // A fixed seed gives the same bytes on every run, so a failure repeats.
        QRandomGenerator random(1251);
        QByteArray bytes(256 * 1024, Qt::Uninitialized);
        // bytes.size() / 4 words fill the array whole: 262144 / 4 = 65536 words of 32 bits.
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        QVERIFY(writeBytes(town, bytes));
    } else if (kind == u"nul") {
        QVERIFY(writeBytes(town, QByteArray(64 * 1024, '\0')));
    } else if (kind == u"empty") {
        QVERIFY(writeBytes(town, {}));
    } else if (kind == u"many lines") {
        QByteArray bytes;
        // The longest line, "t1999999\r\n", is 10 bytes, so this reserve holds every line without
        // regrowing.
        bytes.reserve(2000000 * 10);
        for (int i = 0; i < 2000000; ++i)
            bytes += "t" + QByteArray::number(i) + "\r\n";
        QVERIFY(writeBytes(town, bytes));
    } else if (kind == u"directory") {
        QVERIFY(QDir().mkdir(town));
    } else if (kind == u"dangling") {
        QVERIFY(::symlink("nowhere.txt", townPath.constData()) == 0);
    } else if (kind == u"fifo") {
        // No writer ever opens this FIFO, so a reader that opened it for reading would wait.
        QVERIFY(::mkfifo(townPath.constData(), 0600) == 0);
    } else if (kind == u"unreadable") {
        QVERIFY(writeBytes(town, "Region#Town#Town#1\r\n"));
        QVERIFY(QFile::setPermissions(town, QFileDevice::WriteOwner));
        QFile probe(town);
        // If the file still opens, this user passes permission checks and the case would test
        // nothing, so it is skipped.
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("permissions do not stop this user (root); ctest runs this case as ruvalo-test "
                  "(tst_hostiledirectory_unprivileged)");
    }

    // Taken once the folder is set up, so the comparison at the end sees only what the load did.
    const QMap<QString, QString> before = snapshot(folder);
    DirectoryLists lists;
    RecordingReporter reporter;
    LoadAllDirectories(folder, lists, reporter);

    // Failing kinds give exactly the towns failure message; the binary, NUL, empty and long files
    // give no message at all.
    QCOMPARE(reporter.messages, fails ? QStringList {TownsFailureMessage.toString()} : QStringList());
    QVERIFY(lists.shTown.sorted());
    if (towns >= 0) {
        QCOMPARE(lists.shTown.count(), towns);
    } else {
        for (const QString &line : lists.shTown.lines()) {
            // MaxLineLength counts code points, so a surrogate pair counts once.
            QVERIFY(!line.isEmpty() && line.toUcs4().size() <= MaxLineLength);
            QVERIFY(!isBlankChar(line.front()) && !isBlankChar(line.back()) && line.front() != u'$');
        }
    }
    // The three sound files still load, so a bad town file does not stop the others.
    QCOMPARE(lists.shMobile.count(), 1);
    QCOMPARE(lists.shCountry.count(), 1);
    QCOMPARE(lists.shFriends.count(), 1);
    QCOMPARE(snapshot(folder), before);
    QFile::setPermissions(town, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QTEST_GUILESS_MAIN(TestHostileDirectory)
#include "tst_hostiledirectory.moc"
