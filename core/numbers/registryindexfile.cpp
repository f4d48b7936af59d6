// The registry index on disk: what the files it was made from were, the
// index mapped, and written beside them (registryindex.h).
#include "core/numbers/registryindex.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An index beyond this is no index of a registry (whose files are at most
// four times MaxRegistryFileSize); refused before it is mapped.
constexpr qint64 MaxIndexSize = qint64(1) << 31;
// Less than this is not even a header.
constexpr qint64 MinIndexSize = 160;
constexpr int MaxTempAttempts = 8;
// A writer's temporary file older than this was left by a writer that died.
constexpr time_t StaleTempSeconds = 3600;

} // namespace

RegistrySourceStamp RegistrySourceStamp::of(int dirFd, const QByteArray &name, bool followLinks)
{
    RegistrySourceStamp stamp;
    struct stat info
    {
    };
    if (::fstatat(dirFd, name.constData(), &info, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        stamp.kind = errno == ENOENT ? Missing : Unreadable;
        stamp.mode = std::uint32_t(errno);
        return stamp;
    }
    stamp.kind = Present;
    stamp.mode = info.st_mode;
    stamp.owner = info.st_uid;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    stamp.changedNs = std::int64_t(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
    return stamp;
}

bool RegistrySourceStamp::operator==(const RegistrySourceStamp &other) const
{
    return kind == other.kind && mode == other.mode && owner == other.owner && device == other.device
        && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs
        && changedNs == other.changedNs;
}

bool RegistrySources::hasUserCopies() const
{
    return std::any_of(user.begin(), user.end(), [](const RegistrySourceStamp &stamp) {
        return stamp.kind != RegistrySourceStamp::Missing;
    });
}

bool RegistrySources::operator==(const RegistrySources &other) const
{
    return userDir == other.userDir && programDir == other.programDir && programReason == other.programReason
        && user == other.user && program == other.program;
}

std::optional<RegistryIndexContents> MapRegistryIndex(int fd)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < MinIndexSize
        || info.st_size > MaxIndexSize)
        return std::nullopt;
    const auto size = size_t(info.st_size);
    void *map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED)
        return std::nullopt;
    // A lookup reads a few scattered pages; reading ahead would only cost.
    ::madvise(map, size, MADV_RANDOM);
    std::shared_ptr<const void> keeper(map, [size](const void *p) { ::munmap(const_cast<void *>(p), size); });
    return ReadRegistryIndex(QByteArrayView(static_cast<const char *>(map), qsizetype(size)),
                             std::move(keeper));
}

namespace {

// 0 when there is no index, 1 when it is a file of ours that may be
// replaced, -1 when it is something else, left alone.
int indexState(int dirFd, const QByteArray &name)
{
    struct stat info
    {
    };
    if (::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : -1;
    if (!S_ISREG(info.st_mode) || (info.st_uid != ::geteuid() && info.st_uid != 0))
        return -1;
    return 1;
}

} // namespace

namespace {

// Removes the temporary files of writers that died while writing (each
// as large as the index); a recent one may be another writer's at work.
void removeStaleTemporaries(int dirFd, const QByteArray &prefix)
{
    const int listFd = ::dup(dirFd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    ::rewinddir(dir);
    const time_t now = ::time(nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        struct stat info
        {
        };
        if (std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) == 0
            && ::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
            && info.st_mtime < now - StaleTempSeconds)
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace

bool WriteRegistryIndexFile(int dirFd, const RegistryIndexImage &image)
{
    const QByteArray name = QFile::encodeName(RegistryIndexName.toString());
    if (indexState(dirFd, name) < 0)
        return false;
    const QByteArray tempPrefix = '.' + name + '-';
    removeStaleTemporaries(dirFd, tempPrefix);
    // A name of its own for each writer: two programs may rebuild at once.
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < MaxTempAttempts; ++attempt) {
        temp = tempPrefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        do {
            fd = ::openat(dirFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0644);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = true;
    for (QByteArrayView bytes : image.pieces) {
        for (qsizetype at = 0; ok && at < bytes.size();) {
            const ssize_t written = ::write(fd, bytes.data() + at, size_t(bytes.size() - at));
            if (written > 0)
                at += written;
            else if (!(written < 0 && errno == EINTR))
                ok = false;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::renameat(dirFd, temp.constData(), dirFd, name.constData()) == 0;
    if (!ok) {
        ::unlinkat(dirFd, temp.constData(), 0);
        return false;
    }
    ::fsync(dirFd);
    return true;
}

void RemoveRegistryIndexFile(int dirFd)
{
    const QByteArray name = QFile::encodeName(RegistryIndexName.toString());
    if (indexState(dirFd, name) > 0)
        ::unlinkat(dirFd, name.constData(), 0);
}
