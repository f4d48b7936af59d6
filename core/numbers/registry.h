#pragma once

#include "core/numbers/registrytable.h"
#include "core/numbers/registrytrust.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// The numbering registry's open-data files: one CSV file per first digit of
// the code (ABC-3xx, ABC-4xx, ABC-8xx for towns, DEF-9xx for mobiles), a
// header line, ';' between fields, UTF-8 or Windows-1251. Each row is a
// range of numbers of one code with its operator and where it is used.
// Reading the rows is registrytable.h's, where the files may come from
// registrytrust.h's; this joins them into the registry in use.

inline constexpr int RegistryFileCount = 4;
// Beyond this a file is no registry extract; refused before it is read.
inline constexpr qint64 MaxRegistryFileSize = qint64(1) << 29;

// "ABC-3xx.csv", "ABC-4xx.csv", "ABC-8xx.csv", "DEF-9xx.csv".
QString RegistryFileName(int file);
// The first digit of every code of that file: '3', '4', '8', '9'.
QChar RegistryFileDigit(int file);
// The file for codes starting with digit, or -1.
int RegistryFileForDigit(QChar digit);

// Where the time of a load went, in milliseconds, for the benchmarks.
struct RegistryLoadTimes
{
    qint64 read = 0; // reading and parsing the files
    qint64 index = 0; // sorting the ranges for lookup
};

// The registry in use: every file found, read and indexed. With copies of
// the user's, it comes from the index beside them when that still describes
// them (registryindex.h), and is the same registry either way.
class NumberRegistry
{
public:
    NumberRegistry();
    NumberRegistry(const NumberRegistry &) = delete;
    NumberRegistry &operator=(const NumberRegistry &) = delete;

    // The range holding a ten-digit national number, if any.
    QList<RegistryRange> find(QStringView national) const;
    // True when the file for numbers starting with digit was read.
    bool covers(QChar digit) const;
    bool isEmpty() const { return m_table.size() == 0; }
    const QList<RegistryFileStatus> &files() const { return m_files; }
    const RegistryTable &table() const { return m_table; }
    // Every file's line, and the overlapping ranges if any.
    QString statusText() const;
    // For an answer about a number starting with digit: why the user's copy
    // of its file was not used, or an empty text.
    QString skippedCopyNote(QChar digit) const;
    // Read from the index rather than the files.
    bool fromIndex() const { return m_indexedFiles.has_value(); }

private:
    enum class IndexUse {
        Read, // read it when it describes the files, else write it anew
        Rewrite, // write it anew from the files (when the one read was damaged)
        RewriteLocked, // the same for an update that holds the folder's update lock
    };
    friend std::shared_ptr<const NumberRegistry>
    LoadRegistryFiles(const RegistryLocations &, int, const std::atomic_bool *, RegistryLoadTimes *);
    friend void RewriteRegistryIndex(const RegistryLocations &);
    static std::shared_ptr<const NumberRegistry> load(const RegistryLocations &locations, int only,
                                                      const std::atomic_bool *cancel,
                                                      RegistryLoadTimes *times, IndexUse use);
    // For a registry read from a damaged index: the same read from the files.
    const NumberRegistry &readFromFiles() const;

    RegistryTable m_table;
    QList<RegistryFileStatus> m_files;
    std::optional<RegistryLocations> m_indexedFiles; // where the files of an index are
    mutable std::mutex m_fromFilesLock;
    mutable std::shared_ptr<const NumberRegistry> m_fromFiles;
};

// Reads the file at path into table (see RegistryTable::parse), filling
// status with the path, date and counts. Never writes, never blocks on a
// FIFO; a directory or device in its place is an error.
bool ReadRegistryFile(const QString &path, QChar digit, RegistryTable &table, RegistryFileStatus &status);

// Reads every registry file from the locations. The user's copies are used
// only from a trusted folder (UntrustedFolderReason) and are opened together
// under the folder's lock, so an update running meanwhile is seen whole or
// not at all; a copy that is skipped leaves the program's in use, and its
// status says why. Synchronous; the main window runs it on a background
// thread after it shows (RegistrySource). A set cancel flag ends it early
// with what was read so far.
std::shared_ptr<const NumberRegistry> LoadRegistry(const RegistryLocations &locations,
                                                   const std::atomic_bool *cancel = nullptr,
                                                   RegistryLoadTimes *times = nullptr);
// Only one file (see RegistryFileName) of the registry in use, for
// comparing an update with it.
std::shared_ptr<const NumberRegistry> LoadRegistryFile(const RegistryLocations &locations, int file);
// LoadRegistry for every file (only < 0) or one. Only a load of every file
// reads the index, and writes it (silently, when it may) after it read the
// files themselves.
std::shared_ptr<const NumberRegistry> LoadRegistryFiles(const RegistryLocations &locations, int only,
                                                        const std::atomic_bool *cancel,
                                                        RegistryLoadTimes *times);
// Reads the registry's files (never the index) and writes the index of them,
// or removes it when the user has no copies left; for the update and the
// restore, which call it with the folder's update lock held.
void RewriteRegistryIndex(const RegistryLocations &locations);
