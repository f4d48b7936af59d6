#pragma once

#include <QString>

#include <sys/types.h>
#include <utility>

inline constexpr QStringView RegistryFolderName = u"registry";
// The update's own lock in the user's registry folder: two updates (and the
// writers of the index) take turns by it.
inline constexpr char RegistryUpdateLockName[] = ".update.lock";

// Where the registry files are looked for: the user's own (newer) copies
// first, then those installed beside the program.
struct RegistryLocations
{
    RegistryLocations() = default;
    RegistryLocations(QString user, QString program, QString root = {})
        : userDir(std::move(user)), programDir(std::move(program)), userRoot(std::move(root))
    { }

    QString userDir; // $XDG_DATA_HOME/ruvalo/registry
    QString programDir; // <program folder>/registry
    // The user's folder and its parents up to this one ($XDG_DATA_HOME) must
    // be the user's own; empty: the user's folder alone.
    QString userRoot;

    // The standard folders for a program folder (ending with '/').
    static RegistryLocations standard(const QString &appDir);
};

// Registry files are trusted only when no one but their user (or root) can
// have changed them: the file, its folder and the folders above it up to
// the top of the user's data. These say why not, or return an empty text.

// A folder and its parents up to root (itself included when folder lies
// under it), none of them a symbolic link (root itself may be one), each
// owned by the user or root and writable by no one else.
QString UntrustedFolderReason(const QString &folder, const QString &root = QString());
// An opened file, by its fstat: a regular file of the user or root that no
// one else may write.
QString UntrustedFileReason(int fd);

// The user's registry folder opened once, never through a link: its files
// are opened relative to it, and its lock makes the update's swap of several
// files one step for every reader.
class RegistryFolderHandle
{
public:
    RegistryFolderHandle() = default;
    RegistryFolderHandle(const RegistryFolderHandle &) = delete;
    RegistryFolderHandle &operator=(const RegistryFolderHandle &) = delete;
    ~RegistryFolderHandle();

    // Opens folder without following a link; false with errno set when it
    // cannot (ENOENT: there is none, ELOOP: a link, ENOTDIR: a file).
    bool open(const QString &folder);
    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Readers share the lock while they open the files; the update holds it
    // alone while it renames them. Released by unlock() or when closed.
    void lockShared();
    void lockExclusive();
    void unlock();

private:
    int m_fd = -1;
};

// Why a folder that could not be opened is not used, by the errno of open().
QString FolderOpenError(int error, const QString &folder);
// Why a file opened with O_NOFOLLOW that failed with ELOOP is not used.
QString LinkedFileReason();
