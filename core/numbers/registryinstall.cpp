#include "core/numbers/registryinstall.h"

#include "core/numbers/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView CannotCreateFolder = u"не могу создать папку %1: %2";
constexpr QStringView UnusableFolder = u"папка реестра не годится: %1";
constexpr QStringView UnusableFile = u"%1 в папке реестра — %2; его не заменяю";
constexpr QStringView IsLink = u"символическая ссылка";
constexpr QStringView NotRegular = u"не обычный файл";
constexpr QStringView OfOther = u"файл другого пользователя";
constexpr QStringView CannotWrite = u"не могу записать %1: %2";
constexpr QStringView CannotKeepPrevious = u"не могу сохранить прежние файлы: %1";
constexpr QStringView CannotReplace = u"не могу заменить %1: %2";
constexpr QStringView NoPrevious = u"прежних файлов реестра нет";
constexpr QStringView BrokenPrevious = u"прежние файлы реестра повреждены";

// Every name lives in the user's registry folder; the hidden ones are the
// update's own and never read as registry files.
constexpr char TempPrefix[] = ".new-";
constexpr char PreviousName[] = "previous";
constexpr char StagingName[] = ".previous.new";
constexpr char OldPreviousName[] = ".previous.old";
constexpr char ManifestName[] = "files";
constexpr char UndoName[] = ".undo";
// The bytes written in one go between checks of the cancel flag.
constexpr qsizetype WritePiece = 1 << 20;

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

int retrying(const std::function<int()> &call)
{
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// Removes a folder inside dirFd with the files in it (it holds no folders).
void removeFolder(int dirFd, const char *name)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR *dir = ::fdopendir(fd)) {
            while (const dirent *entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    ::unlinkat(::dirfd(dir), entry->d_name, 0);
            }
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    ::unlinkat(dirFd, name, AT_REMOVEDIR);
}

// What is at name inside dirFd, not following a link: 0 when it is missing
// or the user's own regular file, else errno-like -1 with why set.
int checkReplaceable(int dirFd, const QByteArray &name, QString *why)
{
    struct stat info
    {
    };
    if (::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : -1;
    if (S_ISLNK(info.st_mode))
        *why = IsLink.toString();
    else if (!S_ISREG(info.st_mode))
        *why = NotRegular.toString();
    else if (info.st_uid != ::geteuid() && info.st_uid != 0)
        *why = OfOther.toString();
    else
        return 1;
    return -1;
}

// Creates the user's folder and those between it and the top of the
// user's data, one at a time relative to the one above and never through a
// link, so that nothing is made outside.
QString makeFolder(const RegistryLocations &locations)
{
    const QString folder = QDir::cleanPath(locations.userDir);
    QString top = locations.userRoot.isEmpty() ? QString() : QDir::cleanPath(locations.userRoot);
    if (top.isEmpty() || !folder.startsWith(top + u'/'))
        top = folder.section(u'/', 0, -2);
    if (!QDir().mkpath(top))
        return CannotCreateFolder.toString().arg(top, RegistryErrorText(errno));
    int fd = ::open(encoded(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return CannotCreateFolder.toString().arg(top, RegistryErrorText(errno));
    QString path = top;
    QString error;
    for (const QString &part : folder.mid(top.size()).split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        if (::mkdirat(fd, encoded(part).constData(), 0755) != 0 && errno != EEXIST) {
            error = CannotCreateFolder.toString().arg(path, RegistryErrorText(errno));
            break;
        }
        const int next
            = ::openat(fd, encoded(part).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            error = UnusableFolder.toString().arg(FolderOpenError(errno, path));
            break;
        }
        ::close(fd);
        fd = next;
    }
    ::close(fd);
    return error;
}

// The user's registry folder, opened and checked, with the update's own lock
// held, so that two updates (the window's and a command line's) take turns.
struct Folder
{
    RegistryFolderHandle handle;
    int lockFd = -1;

    ~Folder()
    {
        if (lockFd >= 0)
            ::close(lockFd);
    }

    QString open(const RegistryLocations &locations)
    {
        if (locations.userDir.isEmpty())
            return CannotCreateFolder.toString().arg(QString(), RegistryErrorText(ENOENT));
        if (QString error = makeFolder(locations); !error.isEmpty())
            return error;
        if (!handle.open(locations.userDir))
            return UnusableFolder.toString().arg(FolderOpenError(errno, locations.userDir));
        if (const QString why = UntrustedFolderReason(locations.userDir, locations.userRoot); !why.isEmpty())
            return UnusableFolder.toString().arg(why);
        lockFd = retrying([this] {
            return ::openat(fd(), RegistryUpdateLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
        if (lockFd < 0)
            return UnusableFolder.toString().arg(RegistryErrorText(errno));
        retrying([this] { return ::flock(lockFd, LOCK_EX); });
        return {};
    }

    int fd() const { return handle.fd(); }
};

QByteArray tempName(const QString &name)
{
    return TempPrefix + encoded(name);
}

// Writes one new file beside its target: created afresh (never through a
// link), every piece checked, synced and closed with the close checked too.
QString writeTemporary(int dirFd, const RegistryInstallFile &file, const std::atomic_bool *cancel,
                       const RegistryWriteThrough &writeThrough)
{
    const QByteArray temp = tempName(file.name);
    ::unlinkat(dirFd, temp.constData(), 0);
    const int fd = retrying([&] {
        return ::openat(dirFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    });
    if (fd < 0)
        return CannotWrite.toString().arg(file.name, RegistryErrorText(errno));
    QString why;
    bool ok;
    {
        QFile out;
        ok = out.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
        if (!ok) {
            why = RegistryErrorText(errno);
        } else {
            std::unique_ptr<QIODevice> through = writeThrough ? writeThrough(out) : nullptr;
            QIODevice &device = through ? *through : static_cast<QIODevice &>(out);
            ok = WriteRegistryBytes(device, file.bytes, cancel, &why);
        }
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        why = RegistryErrorText(errno);
    }
    if (ok && file.modified.isValid()) {
        const qint64 ms = file.modified.toMSecsSinceEpoch();
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1'000'000}};
        ::futimens(fd, times);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = RegistryErrorText(errno);
    }
    if (!ok) {
        ::unlinkat(dirFd, temp.constData(), 0);
        return cancel && cancel->load() ? RegistryUpdateCancelledText.toString()
                                        : CannotWrite.toString().arg(file.name, why);
    }
    return {};
}

// The last step of an update and of a restore. Each name gets the file at
// its source (a temporary name in the folder), or is removed when it has
// none. The files in use now are linked into a new "previous" folder with
// the list of names; then, with readers locked out, "previous" is replaced
// and the sources renamed over the names. A failure there undoes the
// renames made so far from the links. Removes the sources in any case.
QString commit(Folder &folder, const QList<std::pair<QString, QByteArray>> &changes)
{
    const int dirFd = folder.fd();
    auto dropSources = [&] {
        for (const auto &[name, source] : changes) {
            if (!source.isEmpty())
                ::unlinkat(dirFd, source.constData(), 0);
        }
    };
    // The files in use now, kept by links: no bytes are copied, so a full disk is no obstacle.
    removeFolder(dirFd, StagingName);
    if (::mkdirat(dirFd, StagingName, 0755) != 0) {
        const QString why = RegistryErrorText(errno);
        dropSources();
        return CannotKeepPrevious.toString().arg(why);
    }
    const int stagingFd = ::openat(dirFd, StagingName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    QString error = stagingFd < 0 ? CannotKeepPrevious.toString().arg(RegistryErrorText(errno)) : QString();
    QByteArray manifest;
    for (const auto &[name, source] : changes) {
        if (!error.isEmpty())
            break;
        manifest += encoded(name) + '\n';
        QString why;
        const int state = checkReplaceable(dirFd, encoded(name), &why);
        if (state < 0) {
            error = why.isEmpty() ? CannotKeepPrevious.toString().arg(RegistryErrorText(errno))
                                  : UnusableFile.toString().arg(name, why);
            break;
        }
        if (state > 0
            && ::linkat(dirFd, encoded(name).constData(), stagingFd, encoded(name).constData(), 0) != 0)
            error = CannotKeepPrevious.toString().arg(RegistryErrorText(errno));
    }
    if (error.isEmpty()) {
        const int fd
            = ::openat(stagingFd, ManifestName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, manifest.constData(), size_t(manifest.size())) != manifest.size()
            || ::fsync(fd) != 0)
            error = CannotKeepPrevious.toString().arg(RegistryErrorText(errno == 0 ? ENOSPC : errno));
        if (fd >= 0 && ::close(fd) != 0 && error.isEmpty())
            error = CannotKeepPrevious.toString().arg(RegistryErrorText(errno));
    }
    if (error.isEmpty() && ::fsync(stagingFd) != 0)
        error = CannotKeepPrevious.toString().arg(RegistryErrorText(errno));
    if (stagingFd >= 0)
        ::close(stagingFd);
    if (!error.isEmpty()) {
        removeFolder(dirFd, StagingName);
        dropSources();
        return error;
    }

    folder.handle.lockExclusive();
    removeFolder(dirFd, OldPreviousName);
    const bool hadPrevious = ::renameat(dirFd, PreviousName, dirFd, OldPreviousName) == 0;
    if (::renameat(dirFd, StagingName, dirFd, PreviousName) != 0) {
        error = CannotKeepPrevious.toString().arg(RegistryErrorText(errno));
        if (hadPrevious)
            ::renameat(dirFd, OldPreviousName, dirFd, PreviousName);
        folder.handle.unlock();
        removeFolder(dirFd, StagingName);
        dropSources();
        return error;
    }
    const int previousFd = ::openat(dirFd, PreviousName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    qsizetype done = 0;
    for (; done < changes.size(); ++done) {
        const QByteArray name = encoded(changes[done].first);
        const QByteArray &source = changes[done].second;
        const int result = source.isEmpty() ? ::unlinkat(dirFd, name.constData(), 0)
                                            : ::renameat(dirFd, source.constData(), dirFd, name.constData());
        if (result != 0 && !(source.isEmpty() && errno == ENOENT)) {
            error = CannotReplace.toString().arg(changes[done].first, RegistryErrorText(errno));
            break;
        }
    }
    if (!error.isEmpty()) {
        // Back to the files of before, from their links; a name that had none is removed.
        for (qsizetype k = 0; k < done; ++k) {
            const QByteArray name = encoded(changes[k].first);
            if (::linkat(previousFd, name.constData(), dirFd, UndoName, 0) == 0)
                ::renameat(dirFd, UndoName, dirFd, name.constData());
            else if (errno == ENOENT)
                ::unlinkat(dirFd, name.constData(), 0);
        }
        ::renameat(dirFd, PreviousName, dirFd, StagingName);
        if (hadPrevious)
            ::renameat(dirFd, OldPreviousName, dirFd, PreviousName);
    }
    ::fsync(dirFd);
    folder.handle.unlock();
    if (previousFd >= 0)
        ::close(previousFd);
    removeFolder(dirFd, StagingName);
    removeFolder(dirFd, OldPreviousName);
    dropSources();
    return error;
}

// commit(), then the index of the files now in use, while the update lock
// is still held, so that the first lookup after an update is quick.
QString committed(Folder &folder, const QList<std::pair<QString, QByteArray>> &changes,
                  const RegistryLocations &locations)
{
    const QString error = commit(folder, changes);
    if (error.isEmpty())
        RewriteRegistryIndex(locations);
    return error;
}

} // namespace

QString RegistryErrorText(int error)
{
    switch (error) {
    case ENOSPC:
        return u"на диске нет места"_s;
    case EDQUOT:
        return u"превышена дисковая квота"_s;
    case EACCES:
    case EPERM:
        return u"нет прав на запись"_s;
    case EROFS:
        return u"диск только для чтения"_s;
    case EIO:
        return u"ошибка ввода-вывода"_s;
    case ELOOP:
        return u"символическая ссылка"_s;
    default:
        return u"ошибка %1 (%2)"_s.arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

bool WriteRegistryBytes(QIODevice &device, QByteArrayView bytes, const std::atomic_bool *cancel,
                        QString *error)
{
    for (qsizetype at = 0; at < bytes.size(); at += WritePiece) {
        if (cancel && cancel->load()) {
            *error = RegistryUpdateCancelledText.toString();
            return false;
        }
        const qsizetype piece = std::min(WritePiece, bytes.size() - at);
        errno = 0;
        const qint64 written = device.write(bytes.data() + at, piece);
        if (written != piece) {
            // A short write is a full disk as well: write(2) says so only on the next try.
            *error = RegistryErrorText(errno != 0 ? errno : ENOSPC);
            return false;
        }
    }
    return true;
}

QString InstallRegistryFiles(const QList<RegistryInstallFile> &files, const RegistryLocations &locations,
                             const std::atomic_bool *cancel, const RegistryWriteThrough &writeThrough)
{
    Folder folder;
    if (QString error = folder.open(locations); !error.isEmpty())
        return error;
    const int dirFd = folder.fd();
    // Refused before anything is written: a link or a file not the user's own in the way.
    for (const RegistryInstallFile &file : files) {
        QString why;
        if (checkReplaceable(dirFd, encoded(file.name), &why) < 0)
            return why.isEmpty() ? CannotReplace.toString().arg(file.name, RegistryErrorText(errno))
                                 : UnusableFile.toString().arg(file.name, why);
    }
    QList<std::pair<QString, QByteArray>> changes;
    auto dropWritten = [&] {
        for (const auto &[name, source] : changes)
            ::unlinkat(dirFd, source.constData(), 0);
    };
    for (const RegistryInstallFile &file : files) {
        if (QString error = writeTemporary(dirFd, file, cancel, writeThrough); !error.isEmpty()) {
            dropWritten();
            return error;
        }
        changes.append({file.name, tempName(file.name)});
    }
    if (cancel && cancel->load()) {
        dropWritten();
        return RegistryUpdateCancelledText.toString();
    }
    if (::fsync(dirFd) != 0) {
        const QString why = RegistryErrorText(errno);
        dropWritten();
        return CannotWrite.toString().arg(locations.userDir, why);
    }
    return committed(folder, changes, locations);
}

bool HasPreviousRegistry(const RegistryLocations &locations)
{
    if (locations.userDir.isEmpty())
        return false;
    const QString manifest
        = QDir(locations.userDir)
              .filePath(u"%1/%2"_s.arg(QLatin1StringView(PreviousName), QLatin1StringView(ManifestName)));
    return QFileInfo(manifest).isFile() && !QFileInfo(manifest).isSymLink();
}

QString RestorePreviousRegistry(const RegistryLocations &locations)
{
    if (!HasPreviousRegistry(locations))
        return NoPrevious.toString();
    Folder folder;
    if (QString error = folder.open(locations); !error.isEmpty())
        return error;
    const int dirFd = folder.fd();
    const int previousFd = ::openat(dirFd, PreviousName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (previousFd < 0)
        return NoPrevious.toString();
    QByteArray manifest;
    if (const int fd = ::openat(previousFd, ManifestName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC); fd >= 0) {
        QFile in;
        if (in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            manifest = in.read(4096);
        else
            ::close(fd);
    }
    // Each kept file comes back by a link to a temporary name, so that the
    // swap is the update's own; a name without a kept file goes.
    QList<std::pair<QString, QByteArray>> changes;
    QString error;
    for (const QByteArray &line : manifest.split('\n')) {
        if (line.isEmpty())
            continue;
        const QString name = QFile::decodeName(line);
        if (name.contains(u'/') || name.startsWith(u'.')) {
            error = BrokenPrevious.toString();
            break;
        }
        QString why;
        const int kept = checkReplaceable(previousFd, line, &why);
        if (kept < 0) {
            error = BrokenPrevious.toString();
            break;
        }
        QByteArray source;
        if (kept > 0) {
            source = tempName(name);
            ::unlinkat(dirFd, source.constData(), 0);
            if (::linkat(previousFd, line.constData(), dirFd, source.constData(), 0) != 0) {
                error = CannotReplace.toString().arg(name, RegistryErrorText(errno));
                break;
            }
        }
        changes.append({name, source});
    }
    ::close(previousFd);
    if (error.isEmpty() && changes.isEmpty())
        error = BrokenPrevious.toString();
    if (!error.isEmpty()) {
        for (const auto &[name, source] : changes) {
            if (!source.isEmpty())
                ::unlinkat(dirFd, source.constData(), 0);
        }
        return error;
    }
    return committed(folder, changes, locations);
}
