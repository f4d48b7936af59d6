#pragma once

#include "core/numbers/registrytable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// The registry's index: one file in the user's registry folder that holds
// the four CSV files' ranges already read and sorted, their texts, and the
// statuses the files gave, so that a call maps it instead of parsing some
// 60 MB. It names the files it was made from (path, size, times, inode, for
// the user's copies and the program's), and is used only while they are the
// same. Layout (little-endian, offsets from the file's start):
//   header     magic "RUVALIDX", byte-order mark, version, sizes, counts,
//              the sections' offsets and sizes, CRC-32s of the sources
//              section, of the block sums and of the header itself
//   sources    the files it was made from and their statuses
//   entries    RegistryTable::Entry (32 bytes each), 4 KiB-aligned
//   texts      RegistryTable::Text (16 bytes each); id 0 is no text
//   bytes      the texts' bytes as the files have them
//   sums       CRC-32 of every 4 KiB block from the entries to the bytes' end
// A reader checks the header and the small sections whole, and the blocks of
// the big ones only as a lookup reaches them (RegistryTable::Sections).

inline constexpr QStringView RegistryIndexName = u"registry.idx";
inline constexpr std::uint32_t RegistryIndexVersion = 1;
inline constexpr size_t RegistryIndexBlock = 4096;

// What a registry file's name pointed at when it was read: enough to tell
// that it is another file, or the same one changed, without reading it.
struct RegistrySourceStamp
{
    enum Kind : std::uint32_t { Missing = 0, Present = 1, Unreadable = 2 };
    std::uint32_t kind = Missing;
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    // stat(2) of name in the folder dirFd (AT_FDCWD: name is a path), the
    // link itself when followLinks is false.
    static RegistrySourceStamp of(int dirFd, const QByteArray &name, bool followLinks);
    bool operator==(const RegistrySourceStamp &other) const;
    bool operator!=(const RegistrySourceStamp &other) const { return !(*this == other); }
};

// Everything a registry read from the CSV files depends on besides their bytes.
struct RegistrySources
{
    QString userDir;
    QString programDir;
    QString programReason; // why the program's folder is not trusted, or empty
    std::array<RegistrySourceStamp, 4> user; // by file (RegistryFileName)
    std::array<RegistrySourceStamp, 4> program;

    bool hasUserCopies() const;
    bool operator==(const RegistrySources &other) const;
    bool operator!=(const RegistrySources &other) const { return !(*this == other); }
};

// An index as read: the table is a view of the index's bytes, which it
// keeps alive.
struct RegistryIndexContents
{
    RegistrySources sources;
    QList<RegistryFileStatus> files;
    RegistryTable table;
};

// An index of a finished table, its files' statuses and sources, as the
// pieces of the file one after another: the header and the sources section
// made anew, the table's own entries, texts and text bytes as they lie in
// memory (37 MB for the whole registry, not copied once more), and the
// block sums. The views stay good while head and tail keep their bytes.
struct RegistryIndexImage
{
    QList<QByteArrayView> pieces; // views into head, tail and the table
    QByteArray head;
    QByteArray tail;
};
RegistryIndexImage MakeRegistryIndex(const RegistryTable &table, const QList<RegistryFileStatus> &files,
                                     const RegistrySources &sources);

// Reads an index from bytes that stay where they are while keeper lives
// (8-byte aligned); nothing when anything the header promises does not
// hold. The big sections are checked later, block by block, as they are used.
std::optional<RegistryIndexContents> ReadRegistryIndex(QByteArrayView bytes,
                                                       std::shared_ptr<const void> keeper);
// The same for an opened file, mapped read-only.
std::optional<RegistryIndexContents> MapRegistryIndex(int fd);

// Writes the index into the folder dirFd: a new file beside it, synced,
// then renamed over it. An index that is a link, not a regular file or
// another user's is left alone. False when it was not written.
bool WriteRegistryIndexFile(int dirFd, const RegistryIndexImage &image);
// Removes the index from the folder dirFd (it lists no file any more).
void RemoveRegistryIndexFile(int dirFd);

// CRC-32 (as zlib's), for the index's checks.
std::uint32_t RegistryIndexCrc(const void *data, size_t size, std::uint32_t crc = 0);
