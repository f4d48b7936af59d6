#pragma once

#include "core/numbers/registry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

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

struct RegistryImportResult
{
    bool ok = false; // the files are installed
    bool cancelled = false;
    QString error; // why nothing was installed
    QList<RegistryFileStatus> files; // the new files as checked
    RegistryChangeReport report; // against the copies in use before

    // For the window: what was installed, or why not, and the report.
    QString text() const;
};

// Checks registry files the user downloaded (the header, every row, the
// codes of each file) and, when all pass, puts them into the user's registry
// folder under their standard names, each replaced whole by a rename. Which
// file a source is comes from its name (ABC-3xx, ..., DEF-9xx) or else from
// its codes. Nothing is installed when any source fails its checks, when the
// folder cannot be written, or when cancel is set before the files are
// replaced; the old files then stay as they were. The sources are only read.
RegistryImportResult ImportRegistryFiles(const QStringList &sources, const RegistryLocations &locations,
                                         const std::atomic_bool *cancel = nullptr);
