// The registry update on disk: all files or none on a full disk, never
// through a link or into a folder others can write, a shrinking update only
// when confirmed, the previous files put back, and readers that see the old
// set or the new one whole while an update installs.
#include "core/numbers/registry.h"
#include "core/numbers/registryimport.h"
#include "registryfixtures.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace registryfixtures;

namespace {

// Used as the owner and group id in chown, so a file or folder belongs to someone other than the
// test's user; that only works as root.
constexpr uid_t Nobody = 65534;

// Writes through to the file until the disk's room is used up, then fails
// as write(2) does on a full disk: a short write, then ENOSPC.
class FullDiskDevice : public QIODevice
{
public:
    // The device opens itself unbuffered, so each write reaches writeData at once. room is a
    // reference, so every device made during one import draws on the same budget.
    FullDiskDevice(QFileDevice &file, qint64 &room) : m_file(file), m_room(room)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // With 4096 bytes of room and a 7600-byte write, 4096 bytes go through, room drops to 0, errno
    // becomes ENOSPC and 4096 is returned as a short write. The next call gets n = 0 and returns
    // -1.
    qint64 writeData(const char *data, qint64 size) override
    {
        const qint64 n = std::min(size, m_room);
        // If the real file takes fewer bytes, the call fails without charging the room.
        if (n > 0 && m_file.write(data, n) != n)
            return -1;
        m_room -= n;
        if (n < size)
            errno = ENOSPC;
        // Returning 0 would look like a write that made no progress, so an empty budget is
        // reported as -1 with ENOSPC set.
        return n > 0 ? n : -1;
    }

private:
    QFileDevice &m_file;
    qint64 &m_room;
};

// Everything under a folder but the update's lock file, which any update may leave.
QMap<QString, QByteArray> contents(const QString &dir)
{
    QMap<QString, QByteArray> files = snapshot(dir);
    // Only keys ending in .update.lock are dropped; every other file and its bytes stay in the
    // comparison.
    files.removeIf([](const auto &file) { return file.key().endsWith(u".update.lock"); });
    return files;
}

// %1, %2, %3 of a message, whichever of them it holds.
QString filled(QString text, const QString &one, const QString &two, const QString &three)
{
    // The placeholders are replaced in order; a message without them comes back unchanged.
    return text.replace(u"%1"_s, one).replace(u"%2"_s, two).replace(u"%3"_s, three);
}

} // namespace

class TestRegistryUpdate : public QObject
{
    Q_OBJECT

private slots:
    void fullDisk_data();
    void fullDisk();
    void fullTmpfs();
    void cancelledWhileWriting();
    void noWritingThroughLinks_data();
    void noWritingThroughLinks();
    void untrustedUserCopy_data();
    void untrustedUserCopy();
    void shrinkingUpdateIsGuarded_data();
    void shrinkingUpdateIsGuarded();
    void previousRegistryComesBack();
    void readersSeeWholeSets();
};

void TestRegistryUpdate::fullDisk_data()
{
    QTest::addColumn<int>("room"); // bytes that fit; -1: the first file and 100 bytes
    QTest::addColumn<bool>("twoFiles");
    QTest::newRow("nothing fits") << 0 << false;
    QTest::newRow("4 KiB of a 7.6 KB file") << 4096 << false;
    // With -1, the first file fits whole and the second fails after 100 bytes, so one file is
    // finished before the failure.
    QTest::newRow("one of two files fits") << -1 << true;
}

// The old files stay byte for byte, no temporary file is left, and the
// message says the disk is full.
void TestRegistryUpdate::fullDisk()
{
    QFETCH(int, room);
    QFETCH(bool, twoFiles);
    Home home;
    QVERIFY(QDir().mkpath(home.user(QString())));
    QVERIFY(writeFile(home.user(u"DEF-9xx.csv"_s), generatedFile("912", 200, "Старый")));
    QVERIFY(writeFile(home.user(u"ABC-3xx.csv"_s), generatedFile("342", 200, "Старый")));
    const QByteArray def = generatedFile("912", 200, "Новый");
    // The file must be larger than the 4096-byte row, so that row fails partway through the file.
    QVERIFY(def.size() > 7000);
    QStringList sources {home.download(u"ABC-3xx.csv"_s, generatedFile("342", 200, "Новый"))};
    if (twoFiles)
        sources.append(home.download(u"DEF-9xx.csv"_s, def));
    // For the -1 row, left is the first source's size plus 100. The single lambda below shares
    // this counter with every file's device.
    qint64 left = room >= 0 ? room : readFile(sources[0]).size() + 100;
    const auto before = contents(home.user(QString()));

    // The true argument is the one that lets a shrinking update through in
    // shrinkingUpdateIsGuarded. The lambda wraps each file the import writes in a device that runs
    // out of room.
    const RegistryImportResult result
        = ImportRegistryFiles(sources, home.locations(), nullptr, true, [&left](QFileDevice &file) {
              return std::make_unique<FullDiskDevice>(file, left);
          });
    QVERIFY(!result.ok);
    QVERIFY2(result.text().startsWith(u"Реестр не обновлён: не могу записать "_s), qPrintable(result.text()));
    QVERIFY2(result.error.endsWith(u": на диске нет места"_s), qPrintable(result.error));
    // Byte-for-byte equality also catches any temporary file left next to the registry files.
    QCOMPARE(contents(home.user(QString())), before);
    // A failed update replaced nothing, so no previous set is recorded to restore.
    QVERIFY(!HasPreviousRegistry(home.locations()));
}

// A real full disk: a small tmpfs with 4 KiB free (root only).
void TestRegistryUpdate::fullTmpfs()
{
    if (::geteuid() != 0)
        QSKIP("mounting a tmpfs needs root");
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    const QByteArray where = QFile::encodeName(mountPoint.path());
    // 64k is small enough to fill quickly. mode=0700 keeps the mount point owner-only, so the
    // folder checks in noWritingThroughLinks do not refuse it.
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        QSKIP("cannot mount a tmpfs here");
    // The guard unmounts even when a QVERIFY returns early. MNT_DETACH lets the unmount succeed
    // while files are still open.
    auto unmount = qScopeGuard([&where] { ::umount2(where.constData(), MNT_DETACH); });
    // The user folder sits under the tmpfs, no program folder is given, and the mount point is the
    // top folder.
    const RegistryLocations locations {mountPoint.filePath(u"ruvalo/registry"_s), QString(),
                                       mountPoint.path()};
    QVERIFY(QDir().mkpath(locations.userDir));
    const QString old = QDir(locations.userDir).filePath(u"DEF-9xx.csv"_s);
    const QByteArray oldBytes = generatedFile("912", 200, "Старый");
    QVERIFY(writeFile(old, oldBytes));
    {
        // Fill the disk, then free 4 KiB.
        QFile filler(mountPoint.filePath(u"filler"_s));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        // Whole blocks are written until one comes up short, which happens only when the tmpfs is
        // full.
        while (filler.write(block) == block.size()) { }
        filler.close();
        // Truncating by one block frees 4096 bytes. std::max keeps the size at zero or more when
        // not even one block fit.
        QVERIFY(filler.resize(std::max<qint64>(0, filler.size() - 4096)));
    }
    QTemporaryDir downloads;
    const QString source = downloads.filePath(u"DEF-9xx.csv"_s);
    QVERIFY(writeFile(source, generatedFile("912", 200, "Новый")));

    // No device factory is passed, so the import writes through real files and meets the real
    // ENOSPC.
    const RegistryImportResult result = ImportRegistryFiles({source}, locations, nullptr, true);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.endsWith(u": на диске нет места"_s), qPrintable(result.error));
    QCOMPARE(readFile(old), oldBytes);
    // Only the old file is listed, so the import removed its partly written new file.
    QCOMPARE(QDir(locations.userDir).entryList(QDir::Files), QStringList {u"DEF-9xx.csv"_s});
}

// Cancelled in the middle of a file (the window closed): nothing changes.
void TestRegistryUpdate::cancelledWhileWriting()
{
    Home home;
    QVERIFY(QDir().mkpath(home.user(QString())));
    QVERIFY(writeFile(home.user(u"DEF-9xx.csv"_s), generatedFile("912", 3000, "Старый")));
    // 3000 ranges make the file large enough to be written in more than one piece, so the cancel
    // lands in the middle of it.
    const QString source = home.download(u"DEF-9xx.csv"_s, generatedFile("912", 3000, "Новый", 400));
    const auto before = contents(home.user(QString()));
    // The same flag goes to the import as its cancel flag and to the device that raises it.
    std::atomic_bool cancel {false};
    // The first piece goes, then the user cancels.
    class CancellingDevice : public QIODevice
    {
    public:
        CancellingDevice(QFileDevice &file, std::atomic_bool &cancel) : m_file(file), m_cancel(cancel)
        {
            open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        }

    protected:
        qint64 readData(char *, qint64) override { return -1; }
        qint64 writeData(const char *data, qint64 size) override
        {
            // The flag is set before the first piece is written and the piece still goes through,
            // so the import has to notice the cancel between pieces of a file.
            m_cancel = true;
            return m_file.write(data, size);
        }

    private:
        QFileDevice &m_file;
        std::atomic_bool &m_cancel;
    };
    const RegistryImportResult result
        = ImportRegistryFiles({source}, home.locations(), &cancel, true, [&cancel](QFileDevice &file) {
              return std::make_unique<CancellingDevice>(file, cancel);
          });
    QVERIFY(result.cancelled);
    // A cancelled update leaves the user's folder as it was.
    QCOMPARE(contents(home.user(QString())), before);
}

void TestRegistryUpdate::noWritingThroughLinks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error"); // %1: the outside folder, %2: the user's registry folder
    QTest::newRow("the file is a link out")
        << u"file"_s << u"DEF-9xx.csv в папке реестра — символическая ссылка; его не заменяю"_s;
    QTest::newRow("the folder is a link out")
        << u"folder"_s << u"папка реестра не годится: папка %2 — символическая ссылка"_s;
    // %3 is filled with the parent of the user's registry folder, the third argument passed to
    // filled.
    QTest::newRow("its parent is a link out")
        << u"parent"_s << u"папка реестра не годится: папка %3 — символическая ссылка"_s;
    QTest::newRow("the file is another user's")
        << u"owner"_s << u"DEF-9xx.csv в папке реестра — файл другого пользователя; его не заменяю"_s;
    QTest::newRow("the folder is writable by others")
        << u"shared"_s << u"папка реестра не годится: в папку %2 могут писать другие пользователи"_s;
}

// Nothing is written outside the user's registry folder, nor into one
// that others control.
void TestRegistryUpdate::noWritingThroughLinks()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    Home home;
    QTemporaryDir outside;
    const QByteArray someoneElses = generatedFile("912", 10, "Чужой");
    QVERIFY(writeFile(outside.filePath(u"DEF-9xx.csv"_s), someoneElses));
    // home.user with an empty name, minus its last character, is the folder path that the expected
    // messages are filled with.
    const QString folder = home.user(QString()).chopped(1);
    const QString parent = home.root.filePath(u"ruvalo"_s);
    if (kind == u"file") {
        QVERIFY(QDir().mkpath(folder));
        // The user's DEF-9xx.csv is a symbolic link to the outside file, so writing through it
        // would overwrite someoneElses.
        QVERIFY(QFile::link(outside.filePath(u"DEF-9xx.csv"_s), home.user(u"DEF-9xx.csv"_s)));
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkpath(parent));
        // The registry folder itself is a link to the outside folder.
        QVERIFY(QFile::link(outside.path(), folder));
    } else if (kind == u"parent") {
        // The parent is a link to the outside folder. The registry folder is then created inside
        // the outside folder, so the user's path resolves through the link.
        QVERIFY(QFile::link(outside.path(), parent));
        QVERIFY(QDir().mkpath(outside.filePath(u"registry"_s)));
    } else if (kind == u"owner") {
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(home.user(u"DEF-9xx.csv"_s), someoneElses));
        // Only the owner changes; the bytes stay someoneElses, so any overwrite would show in the
        // snapshot.
        QCOMPARE(::chown(QFile::encodeName(home.user(u"DEF-9xx.csv"_s)).constData(), Nobody, Nobody), 0);
    } else {
        QVERIFY(QDir().mkpath(folder));
        // mode 0777 makes the user's registry folder writable by other users.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    }
    const auto outsideBefore = snapshot(outside.path());
    const auto homeBefore = contents(home.root.path());
    const QString source = home.download(u"DEF-9xx.csv"_s, DefV2);

    const RegistryImportResult result = ImportRegistryFiles({source}, home.locations(), nullptr, true);
    QVERIFY(!result.ok);
    // The error must match exactly, with the placeholders filled as outside, folder and parent.
    QCOMPARE(result.error, filled(error, outside.path(), folder, parent));
    QCOMPARE(snapshot(outside.path()), outsideBefore);
    // contents drops any .update.lock file before comparing, since an update may leave one even
    // when it is refused.
    QCOMPARE(contents(home.root.path()), homeBefore);
}

void TestRegistryUpdate::untrustedUserCopy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // %1: the user's registry folder, %2: its parent, %3: the top
    QTest::newRow("folder 0777") << u"folder 0777"_s << u"в папку %1 могут писать другие пользователи"_s;
    QTest::newRow("folder of another user")
        << u"folder nobody"_s << u"папка %1 принадлежит другому пользователю"_s;
    QTest::newRow("parent 0777") << u"parent 0777"_s << u"в папку %2 могут писать другие пользователи"_s;
    QTest::newRow("top of the data 0777")
        << u"top 0777"_s << u"в папку %3 могут писать другие пользователи"_s;
    QTest::newRow("file 0666") << u"file 0666"_s << u"файл могут изменить другие пользователи"_s;
    QTest::newRow("file of another user") << u"file nobody"_s << u"файл принадлежит другому пользователю"_s;
}

// A doctored copy in a folder others control is skipped for the program's,
// and the answer says why.
void TestRegistryUpdate::untrustedUserCopy()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    Home home;
    const QString folder = home.user(QString()).chopped(1);
    const QString parent = home.root.filePath(u"ruvalo"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString file = home.user(u"DEF-9xx.csv"_s);
    // The user's copy claims 912 3000000–3999999 for a faked operator. The program's DefV1 must
    // win for numbers in that range.
    QVERIFY(writeFile(file, Header + "912;3000000;3999999;1;МТС (ПОДДЕЛКА);-;Пермский край;1\n"));
    QVERIFY(writeFile(home.program.filePath(u"DEF-9xx.csv"_s), DefV1));
    // The kind's prefix picks what gets the bad owner or mode: the registry folder, its parent,
    // the data top, or the file itself.
    const QString path = kind.startsWith(u"folder") ? folder
        : kind.startsWith(u"parent")                ? parent
        : kind.startsWith(u"top")                   ? home.root.path()
                                                    : file;
    if (kind.endsWith(u"nobody")) {
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        QCOMPARE(::chown(QFile::encodeName(path).constData(), Nobody, Nobody), 0);
    } else {
        // 0666 applies to the file; 0777 applies to the three folder kinds.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), kind.endsWith(u"0666") ? 0666 : 0777), 0);
    }

    const auto registry = LoadRegistry(home.locations());
    // Index 3 is the entry these tests read for DEF-9xx.csv.
    const RegistryFileStatus &def = registry->files()[3];
    QVERIFY(!def.userCopy);
    // Four rows is the program's copy, the one loaded in place of the skipped copy.
    QCOMPARE(def.rows, 4);
    const QString expected = u"ваша копия пропущена: "_s + filled(reason, folder, parent, home.root.path());
    QCOMPARE(def.error, expected);
    // 9123500000 has code 912 and 3500000 within 3000000–3999999, so only the faked copy or the
    // program's copy could answer it.
    const QList<RegistryRange> found = registry->find(u"9123500000");
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].operatorName, u"ПАО \"МТС\""_s);
    // The note is keyed by the leading digit of the number's code. '3' has no skipped ABC-3xx
    // copy, so its note is empty.
    QCOMPARE(registry->skippedCopyNote(u'9'),
             u"Реестр: DEF-9xx.csv: %1; ответ по файлу из папки программы."_s.arg(expected));
    QCOMPARE(registry->skippedCopyNote(u'3'), QString());
}

void TestRegistryUpdate::shrinkingUpdateIsGuarded_data()
{
    QTest::addColumn<QByteArray>("before"); // the user's copy, empty: none
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("shrink"); // the line the refusal shows; empty: installed at once

    const QByteArray hundred = generatedFile("912", 100, "Оператор");
    // The first two rows differ by one range: losing 11 of 100 asks for confirmation, losing 10 of
    // 100 does not.
    QTest::newRow("11 of 100 ranges go") << hundred << generatedFile("912", 89, "Оператор")
                                         << u"DEF-9xx.csv: удаляется диапазонов 11 из 100, останется 89"_s;
    QTest::newRow("10 of 100 ranges go") << hundred << generatedFile("912", 90, "Оператор") << QString();
    // No range is lost here; only the file size shrinks, from 21 KB to 7 KB. That alone needs
    // confirmation.
    QTest::newRow("less than half the size")
        << generatedFile("912", 100, "Оператор", 150) << hundred
        << u"DEF-9xx.csv: удаляется диапазонов 0 из 100, останется 100; файл 7 КБ вместо 21 КБ"_s;
    // With no earlier user copy, a three-range file is not treated as a shrink.
    QTest::newRow("first copy of the user's")
        << QByteArray() << generatedFile("912", 3, "Оператор") << QString();
    QTest::newRow("growing") << hundred << generatedFile("912", 200, "Оператор") << QString();
}

void TestRegistryUpdate::shrinkingUpdateIsGuarded()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, shrink);
    Home home;
    if (!before.isEmpty()) {
        QVERIFY(QDir().mkpath(home.user(QString())));
        QVERIFY(writeFile(home.user(u"DEF-9xx.csv"_s), before));
    }
    const QString source = home.download(u"DEF-9xx.csv"_s, after);
    const auto homeBefore = contents(home.root.path());

    // The check runs before any import and must agree with what the import does: confirmation is
    // needed only when a shrink line is expected.
    const RegistryUpdate update = CheckRegistryUpdate({source}, home.locations());
    QVERIFY2(update.ok(), qPrintable(update.error));
    QCOMPARE(update.needsConfirmation(), !shrink.isEmpty());
    // No force flag is passed, so a shrinking update must be refused here.
    const RegistryImportResult result = ImportRegistryFiles({source}, home.locations());
    if (!shrink.isEmpty()) {
        // The newlines on both sides make the shrink text a whole line of the question, not part
        // of another.
        QVERIFY2(update.question().contains(u'\n' + shrink + u'\n'), qPrintable(update.question()));
        QVERIFY(result.refused);
        QCOMPARE(result.text(), u"Реестр не обновлён: новые файлы намного меньше прежних: "_s + shrink);
        // A refused update leaves every file under the home as it was.
        QCOMPARE(contents(home.root.path()), homeBefore);
        const RegistryImportResult forced = ImportRegistryFiles({source}, home.locations(), nullptr, true);
        QVERIFY2(forced.ok, qPrintable(forced.error));
    } else {
        QVERIFY2(result.ok, qPrintable(result.error));
    }
    // Every row ends with the new bytes installed, directly or after the forced import.
    QCOMPARE(readFile(home.user(u"DEF-9xx.csv"_s)), after);
}

// The files an update replaced come back; so do the update's with a second press.
void TestRegistryUpdate::previousRegistryComesBack()
{
    Home home;
    QVERIFY(writeFile(home.program.filePath(u"DEF-9xx.csv"_s), DefV1));
    QVERIFY(!HasPreviousRegistry(home.locations()));
    // Restoring with no previous set returns a message; a successful restore returns an empty
    // string.
    QCOMPARE(RestorePreviousRegistry(home.locations()), u"прежних файлов реестра нет"_s);

    // Over the program's copy: the first copy of the user's, and a town file.
    const QByteArray defV3 = DefV2 + "958;1000000;1000099;100;ООО \"Ещё\";-;Пермский край;1\n";
    const QByteArray abc = generatedFile("342", 5, "Ростелеком");
    RegistryImportResult result
        = ImportRegistryFiles({home.download(u"DEF-9xx.csv"_s, DefV2), home.download(u"ABC-3xx.csv"_s, abc)},
                              home.locations(), nullptr, true);
    QVERIFY2(result.ok, qPrintable(result.error));
    // Over the user's copy.
    result = ImportRegistryFiles({home.download(u"DEF-9xx.csv"_s, defV3)}, home.locations());
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(HasPreviousRegistry(home.locations()));
    QCOMPARE(readFile(home.user(u"DEF-9xx.csv"_s)), defV3);

    QCOMPARE(RestorePreviousRegistry(home.locations()), QString());
    QCOMPARE(readFile(home.user(u"DEF-9xx.csv"_s)), DefV2);
    // The town file was not part of the second update, so it still holds the first update's bytes.
    QCOMPARE(readFile(home.user(u"ABC-3xx.csv"_s)), abc);
    // A restore swaps the current and previous sets, so pressing again brings back the second
    // update's file.
    QCOMPARE(RestorePreviousRegistry(home.locations()), QString());
    QCOMPARE(readFile(home.user(u"DEF-9xx.csv"_s)), defV3);
    QCOMPARE(RestorePreviousRegistry(home.locations()), QString());

    // The first update's previous set: no copies of the user's at all.
    QTemporaryDir second;
    // A fresh user folder shares the program folder, so the first update there has no earlier user
    // copy.
    const RegistryLocations fresh {second.filePath(u"ruvalo/registry"_s), home.program.path(), second.path()};
    QVERIFY(ImportRegistryFiles({home.download(u"DEF-9xx.csv"_s, defV3)}, fresh, nullptr, true).ok);
    // Six rows: DefV2 plus the one line added to defV3.
    QCOMPARE(LoadRegistry(fresh)->files()[3].rows, 6);
    QCOMPARE(RestorePreviousRegistry(fresh), QString());
    // The previous set held no user copy, so restoring removes the installed file instead of
    // writing an older one.
    QVERIFY(!QFileInfo::exists(QDir(fresh.userDir).filePath(u"DEF-9xx.csv"_s)));
    const auto registry = LoadRegistry(fresh);
    QVERIFY(!registry->files()[3].userCopy);
    // The loaded entry falls back to the program's copy, with its four rows.
    QCOMPARE(registry->files()[3].rows, 4);
}

// Readers while updates install two files again and again: each read has
// both files of one update, never one old and one new.
void TestRegistryUpdate::readersSeeWholeSets()
{
    Home home;
    const RegistryLocations locations = home.locations();
    QList<QStringList> sets;
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    // Both files of a set get the same mark as their operator name, so a reader finding two
    // different names has seen a mixed set.
    for (const char *mark : {"А", "Б"}) {
        QTemporaryDir *dir = dirs.emplace_back(std::make_unique<QTemporaryDir>()).get();
        const QString abc = dir->filePath(u"ABC-3xx.csv"_s);
        const QString def = dir->filePath(u"DEF-9xx.csv"_s);
        QVERIFY(writeFile(abc, generatedFile("342", 3000, mark)));
        QVERIFY(writeFile(def, generatedFile("912", 3000, mark)));
        sets.append({abc, def});
    }
    // Set 0 is installed before the writer starts, so readers never find an empty registry.
    QVERIFY(ImportRegistryFiles(sets[0], locations).ok);
    std::atomic_bool stop {false};
    std::atomic_int installs {0};
    QString installError;
    QThread *writer = QThread::create([&] {
        for (int i = 1; !stop && i < 400; ++i) {
            // i % 2 alternates the sets, starting with set 1 over the installed set 0. Forcing
            // keeps the guard from refusing any swap.
            const RegistryImportResult result = ImportRegistryFiles(sets[i % 2], locations, nullptr, true);
            if (!result.ok) {
                installError = result.error;
                break;
            }
            ++installs;
        }
    });
    writer->start();
    int reads = 0;
    // Reading goes on for at least 200 loads. After that it continues until three installs have
    // finished, the writer has failed, or the writer has ended.
    while (reads < 200 || (installs < 3 && installError.isEmpty() && !writer->isFinished())) {
        const auto registry = LoadRegistry(locations);
        // 3420001000 is looked up in the ABC file and 9120001000 in the DEF file. value(0) gives
        // an empty name when nothing is found.
        const QString town = registry->find(u"3420001000").value(0).operatorName;
        const QString mobile = registry->find(u"9120001000").value(0).operatorName;
        if (town != mobile || town.isEmpty()) {
            // The writer is stopped, joined and deleted before QFAIL returns from the test.
            // Otherwise it would keep running against locals that no longer exist.
            stop = true;
            writer->wait();
            delete writer;
            QFAIL(qPrintable(
                u"read %1 after %2 updates: %3 and %4"_s.arg(reads).arg(installs).arg(town, mobile)));
        }
        ++reads;
    }
    stop = true;
    // A 60-second bound keeps a hung writer from stalling the test for good.
    QVERIFY(writer->wait(60000));
    delete writer;
    QVERIFY2(installError.isEmpty(), qPrintable(installError));
    // At least one install must have overlapped the reads; otherwise the test proved nothing about
    // reading during an install.
    QVERIFY(installs > 0);
}

QTEST_GUILESS_MAIN(TestRegistryUpdate)
#include "tst_registryupdate.moc"
