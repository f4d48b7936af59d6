#pragma once

#include "core/numbers/registry.h"
#include "core/numbers/registryinstall.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

// How many lines of each kind of change a code's report quotes.
inline constexpr int MaxReportLinesPerCode = 3;
// A file with more broken rows than this share of its rows is refused.
inline constexpr int MaxBadRowsPerMille = 10;

// What changed for one code between two copies of the registry.
struct RegistryCodeChanges
{
    QString code;
    int added = 0;
    int removed = 0;
    int changed = 0; // same range, another operator or territory
    // The first few of each, as the window shows them.
    QStringList addedLines;
    QStringList removedLines;
    QStringList changedLines;
};

struct RegistryChangeReport
{
    QList<RegistryCodeChanges> codes; // in code order, only codes with changes
    int added = 0;
    int removed = 0;
    int changed = 0;

    bool isEmpty() const { return added == 0 && removed == 0 && changed == 0; }
    // Totals, then per code its counts and first lines.
    QString text() const;
};

// Ranges added, removed and changed from before to after (both finished).
RegistryChangeReport CompareRegistryTables(const RegistryTable &before, const RegistryTable &after);

// A file of an update as the user gave it.
struct RegistryDownload
{
    QString path; // its name tells which registry file it is, if it does
    QByteArray bytes;
    QDateTime modified;
};

// A file of an update that would take much away: more than a tenth of the
// ranges of the copy in use, or a file less than half its size.
struct RegistryShrink
{
    QString name; // "DEF-9xx.csv"
    qint64 rangesBefore = 0;
    qint64 rangesAfter = 0;
    qint64 removed = 0;
    qint64 sizeBefore = 0;
    qint64 sizeAfter = 0;

    // "DEF-9xx.csv: удаляется 16728 диапазонов из 17058, останется 330; файл 40 КБ вместо 3,1 МБ"
    QString text() const;
};

// Registry files checked and compared with those in use, ready to install.
struct RegistryUpdate
{
    QString error; // why the files cannot be installed
    bool cancelled = false;
    QList<RegistryFileStatus> files; // the new files as checked
    QList<RegistryInstallFile> install;
    RegistryChangeReport report; // against the copies in use
    QList<RegistryShrink> shrinks;

    bool ok() const { return error.isEmpty() && !cancelled; }
    // A shrinking update is installed only when the user says so.
    bool needsConfirmation() const { return ok() && !shrinks.isEmpty(); }
    // The question for the user, with the numbers.
    QString question() const;
};

struct RegistryImportResult
{
    bool ok = false; // the files are installed
    bool cancelled = false;
    bool refused = false; // a shrinking update, not confirmed
    QString question; // for a refused one: what to ask the user (RegistryUpdate::question)
    QString error; // why nothing was installed
    QList<RegistryFileStatus> files; // the new files as checked
    RegistryChangeReport report; // against the copies in use before

    // For the window: what was installed, or why not, and the report.
    QString text() const;
};

// The copy of a registry file in use now, as LoadRegistryFile reads it
// (null when there is none).
using RegistryInUse = std::function<std::shared_ptr<const NumberRegistry>(int file)>;
RegistryInUse RegistryInUseAt(const RegistryLocations &locations);

// Checks registry files the user downloaded (the header, every row, the
// codes of each file, no overlapping ranges) and compares them with those in
// use. Which file a source is comes from its name (ABC-3xx, ..., DEF-9xx) or
// else from its codes. Nothing is written; the sources are only read.
RegistryUpdate CheckRegistryUpdate(const QList<RegistryDownload> &sources, const RegistryInUse &inUse,
                                   const std::atomic_bool *cancel = nullptr);
// The same for files on disk.
RegistryUpdate CheckRegistryUpdate(const QStringList &paths, const RegistryLocations &locations,
                                   const std::atomic_bool *cancel = nullptr);

// Installs a checked update (see InstallRegistryFiles): all files or none.
RegistryImportResult InstallRegistryUpdate(const RegistryUpdate &update, const RegistryLocations &locations,
                                           const std::atomic_bool *cancel = nullptr,
                                           const RegistryWriteThrough &writeThrough = {});

// Checks and installs in one go. A shrinking update is refused (refused set)
// unless allowShrinking; a failed, refused or cancelled one leaves the old
// files as they were.
RegistryImportResult ImportRegistryFiles(const QStringList &sources, const RegistryLocations &locations,
                                         const std::atomic_bool *cancel = nullptr,
                                         bool allowShrinking = false,
                                         const RegistryWriteThrough &writeThrough = {});
