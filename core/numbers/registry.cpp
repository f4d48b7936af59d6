/*
 * Builds the number registry in use from the four registry CSV files, taking each from the user's
 * folder when possible and otherwise from the program's folder. load opens the user's copies and
 * their index together under a shared folder lock and notes what each name pointed at. When the
 * index's recorded sources equal the current ones, its table is taken whole. Otherwise each file
 * is parsed through one shared buffer into a single RegistryTable, the table is finished, and a
 * load of every file writes a new index. find answers from the table; when the index proves
 * damaged, it answers from a registry read from the files, built once and kept in m_fromFiles
 * under m_fromFilesLock.
 */
#include "core/numbers/registry.h"

#include "core/directories/directoryfile.h"
#include "core/numbers/registryindex.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Parallel to FileDigits: both are indexed by file number 0 to 3, so file 1 is "ABC-4xx.csv" with
// first digit '4'.
constexpr QStringView FileNames[RegistryFileCount]
    = {u"ABC-3xx.csv", u"ABC-4xx.csv", u"ABC-8xx.csv", u"DEF-9xx.csv"};
constexpr char16_t FileDigits[RegistryFileCount] = {u'3', u'4', u'8', u'9'};

constexpr QStringView NotRegularFileMessage = u"не обычный файл";
constexpr QStringView CannotOpenMessage = u"не могу открыть файл";
constexpr QStringView TooLargeMessage = u"файл слишком большой";
constexpr QStringView ReadErrorMessage = u"ошибка чтения";
// "Not read" is for a copy that was opened or tried but failed; "skipped" is for one refused by a
// check before it was read. %1 is the reason.
constexpr QStringView UserCopyNotRead = u"ваша копия не прочитана: %1";
constexpr QStringView UserCopySkipped = u"ваша копия пропущена: %1";
constexpr QStringView ProgramCopySkipped = u"копия из папки программы пропущена: %1";
// %1 is the file's name, %2 its status error.
constexpr QStringView SkippedCopyNote = u"Реестр: %1: %2; ответ по файлу из папки программы.";

} // namespace

// An index outside 0 to 3 gives a null QString instead of reading past the array.
QString RegistryFileName(int file)
{
    return file >= 0 && file < RegistryFileCount ? FileNames[file].toString() : QString();
}

QChar RegistryFileDigit(int file)
{
    return file >= 0 && file < RegistryFileCount ? QChar(FileDigits[file]) : QChar();
}

// Linear search over the four digits. Any other character, such as '5' or a null QChar, gives -1,
// which callers test before they index m_files.
int RegistryFileForDigit(QChar digit)
{
    for (int file = 0; file < RegistryFileCount; ++file) {
        if (digit == QChar(FileDigits[file]))
            return file;
    }
    return -1;
}

namespace {

// "1 диапазон", "3 диапазона", "11 диапазонов", "21 диапазон".
QString countOfRanges(qint64 count)
{
    // Russian plural by the last one and two digits. For 21: last is 1 and lastTwo is 21, giving
    // "диапазон". For 12: lastTwo is 12, so neither branch matches and the word is "диапазонов".
    // For 104: last is 4 and lastTwo is 4, giving "диапазона".
    const qint64 lastTwo = count % 100;
    const qint64 last = count % 10;
    QStringView word = u"диапазонов";
    if (last == 1 && lastTwo != 11)
        word = u"диапазон";
    else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        word = u"диапазона";
    return QString::number(count) + u' ' + word.toString();
}

} // namespace

QString RegistryFileStatus::describe() const
{
    QString text = name + u": "_s;
    // An empty path means no file was used. Only the error, or "нет файла", follows the name.
    if (path.isEmpty())
        return text + (error.isEmpty() ? u"нет файла"_s : error);
    text
        += u"%1, файл от %2 (%3)"_s.arg(countOfRanges(rows))
               .arg(modified.toString(u"dd.MM.yyyy"_s), userCopy ? u"ваша копия"_s : u"из папки программы"_s);
    if (badRows > 0)
        text += u"; пропущено строк: %1 (%2)"_s.arg(badRows).arg(problems.join(u"; "_s));
    // The error comes last, so a line can show a file read from the program's folder together with
    // why the user's copy was not used.
    if (!error.isEmpty())
        text += u"; "_s + error;
    return text;
}

NumberRegistry::NumberRegistry()
{
    // One status per file, in file order, so m_files[file] is indexed by file number; load, covers
    // and skippedCopyNote rely on this.
    for (int file = 0; file < RegistryFileCount; ++file) {
        RegistryFileStatus status;
        status.name = RegistryFileName(file);
        m_files.append(status);
    }
}

QList<RegistryRange> NumberRegistry::find(QStringView national) const
{
    QList<RegistryRange> result;
    // Only exactly ten characters that toULongLong accepts are looked up. Nine digits, or a letter
    // among them, give an empty list.
    if (national.size() != 10)
        return result;
    bool ok = false;
    const std::uint64_t number = national.toULongLong(&ok);
    if (!ok)
        return result;
    // Damage is tested both before and after the lookup. It may already be known, or it may be
    // found by this very lookup; in both cases the answer comes from the files.
    if (m_table.damaged())
        return readFromFiles().find(national);
    for (qsizetype index : m_table.find(number)) {
        if (const RegistryTable::Entry *entry = m_table.entry(index))
            result.append(m_table.range(*entry));
    }
    // A block of the index that fails its check: the answer may be
    // missing a range or a text, so it comes from the files instead.
    if (m_table.damaged())
        return readFromFiles().find(national);
    return result;
}

// Built at most once: the mutex makes concurrent finds on the shared const registry wait for one
// read. It uses the locations the index came from (empty locations if there are none), and Rewrite
// makes that read write a fresh index.
const NumberRegistry &NumberRegistry::readFromFiles() const
{
    const std::lock_guard lock(m_fromFilesLock);
    if (!m_fromFiles)
        m_fromFiles
            = load(m_indexedFiles.value_or(RegistryLocations()), -1, nullptr, nullptr, IndexUse::Rewrite);
    return *m_fromFiles;
}

bool NumberRegistry::covers(QChar digit) const
{
    // True only when the digit names a file whose status reports used().
    const int file = RegistryFileForDigit(digit);
    return file >= 0 && m_files[file].used();
}

QString NumberRegistry::statusText() const
{
    QStringList lines;
    for (const RegistryFileStatus &file : m_files)
        lines.append(file.describe());
    // The overlap line appears only when there is at least one overlap.
    if (m_table.overlaps() > 0)
        lines.append(u"Диапазонов, которые перекрывают другие: %1"_s.arg(m_table.overlaps()));
    return lines.join(u'\n');
}

QString NumberRegistry::skippedCopyNote(QChar digit) const
{
    const int file = RegistryFileForDigit(digit);
    // Empty when the digit has no file, when the user's own copy is the one in use, or when
    // nothing went wrong with it.
    if (file < 0 || m_files[file].userCopy || m_files[file].error.isEmpty())
        return {};
    const RegistryFileStatus &status = m_files[file];
    // A file that is not used at all is named by the answer's own note.
    if (!status.used())
        return {};
    return SkippedCopyNote.toString().arg(status.name, status.error);
}

namespace {

// Reads an opened file into table (see RegistryTable::parse), path only
// named in status. bytes is the buffer, so that one serves all four files.
bool readOpenedFile(QFile &file, const QString &path, QChar digit, RegistryTable &table,
                    RegistryFileStatus &status, QByteArray &bytes)
{
    // Cleared first, so every failure leaves a status without a path, which describe shows as no
    // file.
    status.path.clear();
    struct stat info
    {
    };
    // fstat on the handle already open, so the checks concern the very file that is read, whatever
    // its path names afterwards.
    if (::fstat(file.handle(), &info) != 0 || !S_ISREG(info.st_mode)) {
        status.error = NotRegularFileMessage.toString();
        return false;
    }
    const qint64 fileSize = info.st_size;
    // Refused before any allocation; MaxRegistryFileSize is 2^29 bytes.
    if (fileSize > MaxRegistryFileSize) {
        status.error = TooLargeMessage.toString();
        return false;
    }
    // Read straight into a buffer of the file's size; a file that grew
    // meanwhile (or gives no size) is taken on in small reads.
    bytes.resize(qsizetype(fileSize));
    qsizetype got = 0;
    // Fills the sized buffer first, taking short reads as they come. Once it is full, further
    // bytes are appended in 4096-byte reads. A read of 0 ends the loop at end of file; a negative
    // read is an error.
    for (;;) {
        qint64 n;
        if (got < bytes.size()) {
            n = file.read(bytes.data() + got, bytes.size() - got);
            if (n > 0)
                got += qsizetype(n);
        } else {
            char more[4096];
            n = file.read(more, sizeof more);
            if (n > 0) {
                // Capped again because the file may have grown past the size fstat gave.
                if (got + n > MaxRegistryFileSize) {
                    status.error = TooLargeMessage.toString();
                    return false;
                }
                bytes.append(more, qsizetype(n));
                got += qsizetype(n);
            }
        }
        if (n < 0) {
            status.error = ReadErrorMessage.toString();
            return false;
        }
        if (n == 0)
            break;
    }
    // The buffer is shared between files and sized from fstat. Truncating to the bytes actually
    // read keeps a stale or unread tail out of the parse.
    bytes.truncate(got);
    status.size = got;
    // Milliseconds from st_mtim: tv_sec 1000 with tv_nsec 500000000 gives 1000500.
    status.modified = QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000
                                                     + info.st_mtim.tv_nsec / 1'000'000);
    // Rows are appended to the table shared by every file. The path is set only after a successful
    // parse, so a file that fails to parse is not shown as used.
    if (!table.parse(bytes, digit, status))
        return false;
    status.path = path;
    return true;
}

bool readRegistryFile(const QString &path, QChar digit, RegistryTable &table, RegistryFileStatus &status,
                      QByteArray &bytes)
{
    status.path.clear();
    QFile file;
    if (!OpenRegularFileForReading(path, file)) {
        const QFileInfo info(path);
        // Tells an existing non-regular entry, such as a folder, apart from a file that could not
        // be opened or does not exist.
        status.error = info.exists() && !info.isFile() ? NotRegularFileMessage.toString()
                                                       : CannotOpenMessage.toString();
        return false;
    }
    return readOpenedFile(file, path, digit, table, status, bytes);
}

// The user's copies, opened together while the folder is locked: an update
// renames its files under the same lock, so these are all of the old set or
// all of the new. A copy that may not be used is left closed, with the reason.
// The index is opened under the same lock, and what each name pointed at
// then is noted, to compare with what the index was made from.
struct UserCopies
{
    // One slot per file: the opened copy, why it is not used, and the stamp of its name. Not
    // copyable, because it owns the QFiles and indexFd, which the destructor closes.
    std::array<QFile, RegistryFileCount> files;
    std::array<QString, RegistryFileCount> errors;
    std::array<RegistrySourceStamp, RegistryFileCount> stamps;
    RegistryFolderHandle folder;
    bool trusted = false; // the folder may hold the user's copies and their index
    int indexFd = -1;

    UserCopies() = default;
    UserCopies(const UserCopies &) = delete;
    UserCopies &operator=(const UserCopies &) = delete;
    ~UserCopies()
    {
        if (indexFd >= 0)
            ::close(indexFd);
    }
};

int openInFolder(int dirFd, const QByteArray &name)
{
    int fd;
    do {
        // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps a FIFO from blocking the
        // open. The call is retried on EINTR; on failure it returns -1 with errno kept for the
        // caller.
        fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void openUserCopies(const RegistryLocations &locations, UserCopies &copies, bool withIndex)
{
    if (locations.userDir.isEmpty())
        return;
    const QDir dir(locations.userDir);
    // Reports only copies that exist, so a file the user never had gets no error.
    auto skipAll = [&](const QString &reason) {
        for (int file = 0; file < RegistryFileCount; ++file) {
            if (QFileInfo::exists(dir.filePath(RegistryFileName(file))))
                copies.errors[size_t(file)] = UserCopySkipped.toString().arg(reason);
        }
    };
    RegistryFolderHandle &folder = copies.folder;
    if (!folder.open(locations.userDir)) {
        // A missing user folder is silent; any other failure to open it marks every existing copy
        // as skipped.
        if (errno != ENOENT)
            skipAll(FolderOpenError(errno, locations.userDir));
        return;
    }
    if (const QString reason = UntrustedFolderReason(locations.userDir, locations.userRoot);
        !reason.isEmpty()) {
        skipAll(reason);
        return;
    }
    // Set before the per-file checks: it marks the folder, so load may still write the index there
    // even when every copy is skipped.
    copies.trusted = true;
    // Held across stamping and opening all four files and the index, so all of them come from the
    // same set of files as an update leaves it.
    folder.lockShared();
    for (int file = 0; file < RegistryFileCount; ++file) {
        QString &error = copies.errors[size_t(file)];
        const QByteArray name = QFile::encodeName(RegistryFileName(file));
        // Stamped before opening, so the index's sources describe what the name pointed at while
        // the lock was held.
        copies.stamps[size_t(file)] = RegistrySourceStamp::of(folder.fd(), name, false);
        const int fd = openInFolder(folder.fd(), name);
        if (fd < 0) {
            // ELOOP comes from O_NOFOLLOW, meaning a link: the copy is skipped with that reason.
            // ENOENT means there is no copy and sets no error.
            if (errno == ELOOP)
                error = UserCopySkipped.toString().arg(LinkedFileReason());
            else if (errno != ENOENT)
                error = UserCopyNotRead.toString().arg(CannotOpenMessage);
            continue;
        }
        struct stat info
        {
        };
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            error = UserCopyNotRead.toString().arg(NotRegularFileMessage);
            ::close(fd);
            continue;
        }
        if (const QString reason = UntrustedFileReason(fd); !reason.isEmpty()) {
            error = UserCopySkipped.toString().arg(reason);
            ::close(fd);
            continue;
        }
        // The QFile takes ownership of the descriptor through AutoCloseHandle. If open fails, the
        // descriptor is closed here instead.
        if (!copies.files[size_t(file)].open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered,
                                             QFileDevice::AutoCloseHandle))
            ::close(fd);
    }
    // The index is kept open as a raw descriptor for MapRegistryIndex; an index file that fails
    // the file check is closed and ignored.
    if (withIndex) {
        const int fd = openInFolder(folder.fd(), QFile::encodeName(RegistryIndexName.toString()));
        if (fd >= 0 && UntrustedFileReason(fd).isEmpty())
            copies.indexFd = fd;
        else if (fd >= 0)
            ::close(fd);
    }
    folder.unlock();
}

// What the registry read now depends on besides the files' bytes.
RegistrySources currentSources(const RegistryLocations &locations, const UserCopies &copies,
                               const QString &programReason)
{
    RegistrySources sources;
    sources.userDir = locations.userDir;
    sources.programDir = locations.programDir;
    sources.programReason = programReason;
    // User stamps are taken from the locked pass in openUserCopies. The program's files are
    // stamped by full path afterwards and stay default when there is no program folder.
    sources.user = copies.stamps;
    for (int file = 0; file < RegistryFileCount && !locations.programDir.isEmpty(); ++file) {
        const QString path = QDir(locations.programDir).filePath(RegistryFileName(file));
        sources.program[size_t(file)] = RegistrySourceStamp::of(AT_FDCWD, QFile::encodeName(path), true);
    }
    return sources;
}

// Writes the index of a registry just read from the files, when the folder
// may have one. An index that cannot be written costs only the next call's
// time: nothing is said. A reader leaves the writing to an update that runs.
void writeIndex(const UserCopies &copies, const NumberRegistry &registry, const RegistrySources &sources,
                bool updateLockHeld)
{
    const int dirFd = copies.folder.fd();
    // With no user copies, only an update holding the lock removes a leftover index; a plain
    // reader leaves it alone.
    if (!sources.hasUserCopies()) {
        if (updateLockHeld)
            RemoveRegistryIndexFile(dirFd);
        return;
    }
    int lockFd = -1;
    // A reader tries the update lock without waiting. If the lock file cannot be made, or an
    // update holds the lock, no index is written.
    if (!updateLockHeld) {
        do {
            lockFd = ::openat(dirFd, RegistryUpdateLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (lockFd < 0 && errno == EINTR);
        if (lockFd < 0)
            return;
        if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
            ::close(lockFd);
            return;
        }
    }
    // The index records the sources it was made from, so the next load can tell whether it still
    // describes the files.
    WriteRegistryIndexFile(dirFd, MakeRegistryIndex(registry.table(), registry.files(), sources));
    if (lockFd >= 0)
        ::close(lockFd);
}

} // namespace

bool ReadRegistryFile(const QString &path, QChar digit, RegistryTable &table, RegistryFileStatus &status)
{
    // A buffer of its own for each call; load shares one buffer across the four files instead.
    QByteArray bytes;
    return readRegistryFile(path, digit, table, status, bytes);
}

std::shared_ptr<const NumberRegistry> LoadRegistry(const RegistryLocations &locations,
                                                   const std::atomic_bool *cancel, RegistryLoadTimes *times)
{
    return LoadRegistryFiles(locations, -1, cancel, times);
}

std::shared_ptr<const NumberRegistry> LoadRegistryFile(const RegistryLocations &locations, int file)
{
    return LoadRegistryFiles(locations, file, nullptr, nullptr);
}

std::shared_ptr<const NumberRegistry> LoadRegistryFiles(const RegistryLocations &locations, int only,
                                                        const std::atomic_bool *cancel,
                                                        RegistryLoadTimes *times)
{
    return NumberRegistry::load(locations, only, cancel, times, NumberRegistry::IndexUse::Read);
}

void RewriteRegistryIndex(const RegistryLocations &locations)
{
    // RewriteLocked never reads the index, because openUserCopies is asked for it only with Read,
    // and it tells writeIndex that the update lock is already held.
    NumberRegistry::load(locations, -1, nullptr, nullptr, NumberRegistry::IndexUse::RewriteLocked);
}

std::shared_ptr<const NumberRegistry> NumberRegistry::load(const RegistryLocations &locations, int only,
                                                           const std::atomic_bool *cancel,
                                                           RegistryLoadTimes *times, IndexUse use)
{
    QElapsedTimer timer;
    timer.start();
    // A load of one file (only >= 0) neither reads nor writes the index, and compares no sources.
    const bool whole = only < 0;
    UserCopies copies;
    openUserCopies(locations, copies, whole && use == IndexUse::Read);
    // The program's folder is trusted as a whole; it may be a link (a package's layout).
    const QString programReason = locations.programDir.isEmpty()
        ? QString()
        : UntrustedFolderReason(locations.programDir, locations.programDir);
    const RegistrySources sources
        = whole ? currentSources(locations, copies, programReason) : RegistrySources();
    // Without copies of the user's the program's file is read as it is: the
    // index is for the whole registry the user downloads.
    if (copies.indexFd >= 0 && sources.hasUserCopies()) {
        if (std::optional<RegistryIndexContents> index = MapRegistryIndex(copies.indexFd);
            index && index->sources == sources) {
            auto registry = std::make_shared<NumberRegistry>();
            registry->m_table = std::move(index->table);
            registry->m_files = std::move(index->files);
            registry->m_indexedFiles = locations;
            if (times)
                times->read = timer.elapsed();
            return registry;
        }
    }

    auto registry = std::make_shared<NumberRegistry>();
    QByteArray buffer;
    for (int file = 0; file < RegistryFileCount; ++file) {
        // Checked before each file. Breaking leaves the remaining files with their default status,
        // which describe shows as having no file.
        if (cancel && cancel->load())
            break;
        if (only >= 0 && file != only)
            continue;
        RegistryFileStatus &status = registry->m_files[file];
        const QString name = RegistryFileName(file);
        // The user's copy when there is one; if it cannot be used, the
        // program's, and the status says what was wrong with the user's.
        QString userError = copies.errors[size_t(file)];
        // The user's copy is read into a separate status, which replaces the file's status only on
        // success; on failure its error becomes userError.
        if (copies.files[size_t(file)].isOpen()) {
            RegistryFileStatus attempt;
            attempt.name = name;
            attempt.userCopy = true;
            if (readOpenedFile(copies.files[size_t(file)], QDir(locations.userDir).filePath(name),
                               RegistryFileDigit(file), registry->m_table, attempt, buffer)) {
                status = attempt;
                continue;
            }
            userError = UserCopyNotRead.toString().arg(attempt.error);
        }
        // Closes the copy whether it failed or was never opened, so no descriptor is held past
        // this file.
        copies.files[size_t(file)].close();
        if (!locations.programDir.isEmpty()) {
            const QString path = QDir(locations.programDir).filePath(name);
            // A dangling link still counts as present, so it is reported rather than treated as a
            // missing file.
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
                QFile in;
                // Checks run in order: the folder's reason, then opening the file, then the file's
                // own reason, then reading it. The first failure sets the error.
                if (!programReason.isEmpty()) {
                    status.error = ProgramCopySkipped.toString().arg(programReason);
                } else if (!OpenRegularFileForReading(path, in)) {
                    status.error = QFileInfo(path).exists() && !QFileInfo(path).isFile()
                        ? NotRegularFileMessage.toString()
                        : CannotOpenMessage.toString();
                } else if (const QString reason = UntrustedFileReason(int(in.handle())); !reason.isEmpty()) {
                    status.error = ProgramCopySkipped.toString().arg(reason);
                } else if (!readOpenedFile(in, path, RegistryFileDigit(file), registry->m_table, status,
                                           buffer)) {
                    status.path.clear();
                }
            }
        }
        // The user's problem comes first. With no program error the status reads "ваша копия
        // пропущена: X"; with both, "ваша копия пропущена: X; не могу открыть файл".
        if (!userError.isEmpty())
            status.error = status.error.isEmpty() ? userError : userError + u"; "_s + status.error;
    }
    if (times)
        times->read = timer.restart();
    // The sort for lookup runs once, after all files are in the table; times splits the read from
    // it.
    registry->m_table.finish();
    if (times)
        times->index = timer.elapsed();
    // Written only for a load of every file, when copies.trusted is set and the load was not
    // cancelled, so a partial table never becomes an index.
    if (whole && copies.trusted && !(cancel && cancel->load()))
        writeIndex(copies, *registry, sources, use == IndexUse::RewriteLocked);
    return registry;
}
