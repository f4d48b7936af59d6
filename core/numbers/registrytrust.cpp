/*
 * Decides whether registry folders and files may be used by checking their kind, owner and write
 * bits with stat, lstat or fstat, returning the first failing check's text or an empty string.
 * UntrustedFolderReason runs folderReason on a folder and then on each parent up to the user's
 * data root. RegistryFolderHandle holds one descriptor of the folder, opened without following a
 * link, and flock takes its shared or exclusive lock on it, so open must succeed before any lock
 * call has an effect.
 */
#include "core/numbers/registrytrust.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView FolderIsLink = u"папка %1 — символическая ссылка";
constexpr QStringView FolderNotFolder = u"%1 — не папка";
constexpr QStringView FolderOfOther = u"папка %1 принадлежит другому пользователю";
constexpr QStringView FolderWritableByOthers = u"в папку %1 могут писать другие пользователи";
constexpr QStringView FolderUnreadable = u"не могу открыть папку %1";
constexpr QStringView FileNotRegular = u"не обычный файл";
constexpr QStringView FileOfOther = u"файл принадлежит другому пользователю";
constexpr QStringView FileWritableByOthers = u"файл могут изменить другие пользователи";
constexpr QStringView FileIsLink = u"файл — символическая ссылка";

// Only the effective user or root (uid 0) passes; any other owner rejects the folder or file.
bool trustedOwner(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

QString folderReason(const QString &path, bool followLink)
{
    struct stat info
    {
    };
    const QByteArray name = QFile::encodeName(path);
    // followLink is true only for the top of the user's data, so stat sees through a link there
    // while lstat reports every link below it.
    const int got = followLink ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info);
    if (got != 0)
        return FolderUnreadable.toString().arg(path);
    if (S_ISLNK(info.st_mode))
        return FolderIsLink.toString().arg(path);
    if (!S_ISDIR(info.st_mode))
        return FolderNotFolder.toString().arg(path);
    if (!trustedOwner(info.st_uid))
        return FolderOfOther.toString().arg(path);
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return FolderWritableByOthers.toString().arg(path);
    return {};
}

} // namespace

RegistryLocations RegistryLocations::standard(const QString &appDir)
{
    RegistryLocations locations;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty()) {
        locations.userRoot = QDir::cleanPath(data);
        locations.userDir = locations.userRoot + u"/ruvalo/"_s + RegistryFolderName.toString();
    }
    locations.programDir = appDir + RegistryFolderName.toString();
    return locations;
}

QString UntrustedFolderReason(const QString &folder, const QString &root)
{
    const QString top = root.isEmpty() ? QString() : QDir::cleanPath(root);
    QString path = QDir::cleanPath(folder);
    // Example: folder /home/u/.local/share/ruvalo/registry with root /home/u/.local/share checks
    // registry, then ruvalo, then the root by stat, and stops there; with an empty root, or a
    // folder outside it, only the folder is checked.
    for (;;) {
        // The top of the user's data may be a link the user made; nothing below it.
        const bool isTop = path == top;
        const QString reason = folderReason(path, isTop);
        if (!reason.isEmpty() || isTop || top.isEmpty() || !path.startsWith(top + u'/'))
            return reason;
        path = path.section(u'/', 0, -2);
    }
}

QString UntrustedFileReason(int fd)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return FileNotRegular.toString();
    if (!trustedOwner(info.st_uid))
        return FileOfOther.toString();
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return FileWritableByOthers.toString();
    return {};
}

QString FolderOpenError(int error, const QString &folder)
{
    // O_DIRECTORY and O_NOFOLLOW together may say ENOTDIR for a link.
    struct stat info
    {
    };
    // ELOOP counts as a link outright; for ENOTDIR the path is looked up with lstat and counts as
    // a link only if it is one, otherwise it is reported as not a folder. Any other errno gives
    // the unreadable text.
    const bool link = error == ELOOP
        || (error == ENOTDIR && ::lstat(QFile::encodeName(folder).constData(), &info) == 0
            && S_ISLNK(info.st_mode));
    const QStringView reason = link ? FolderIsLink : error == ENOTDIR ? FolderNotFolder : FolderUnreadable;
    return reason.toString().arg(folder);
}

RegistryFolderHandle::~RegistryFolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RegistryFolderHandle::open(const QString &folder)
{
    const QByteArray name = QFile::encodeName(QDir::cleanPath(folder));
    // An empty name fails with ENOENT, the same errno a missing folder gives.
    if (name.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    // Retried while a signal interrupts the call.
    do {
        m_fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (m_fd < 0 && errno == EINTR);
    return m_fd >= 0;
}

void RegistryFolderHandle::lockShared()
{
    // Waits until the lock is granted, retrying on EINTR; any other failure returns quietly with
    // no lock held.
    while (m_fd >= 0 && ::flock(m_fd, LOCK_SH) != 0 && errno == EINTR) { }
}

void RegistryFolderHandle::lockExclusive()
{
    while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
}

void RegistryFolderHandle::unlock()
{
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
}

QString LinkedFileReason()
{
    return FileIsLink.toString();
}
