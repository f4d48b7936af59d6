#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The numbering registry's open-data files: one CSV file per first digit of
// the code (ABC-3xx, ABC-4xx, ABC-8xx for towns, DEF-9xx for mobiles), a
// header line, ';' between fields, UTF-8 or Windows-1251. Each row is a
// range of numbers of one code with its operator and where it is used.

inline constexpr int RegistryFileCount = 4;
inline constexpr QStringView RegistryFolderName = u"registry";
// Beyond this a file is no registry extract; refused before it is read.
inline constexpr qint64 MaxRegistryFileSize = qint64(1) << 29;
// A row longer than this is broken; it is skipped without being parsed.
inline constexpr qsizetype MaxRegistryRowBytes = 4096;
// How many skipped rows a file's status quotes.
inline constexpr int MaxQuotedProblems = 5;

// "ABC-3xx.csv", "ABC-4xx.csv", "ABC-8xx.csv", "DEF-9xx.csv".
QString RegistryFileName(int file);
// The first digit of every code of that file: '3', '4', '8', '9'.
QChar RegistryFileDigit(int file);
// The file for codes starting with digit, or -1.
int RegistryFileForDigit(QChar digit);

// One file of the registry as it was read.
struct RegistryFileStatus
{
    QString name; // "DEF-9xx.csv"
    QString path; // the copy in use; empty when there is none
    bool userCopy = false; // from the user's own folder
    QDateTime modified;
    qint64 rows = 0; // ranges taken
    qint64 badRows = 0; // rows skipped
    QStringList problems; // the first few skipped rows, with their line numbers
    QString error; // why a copy (or the whole file) was not used

    bool used() const { return rows > 0; }
    // One line for the window: name, ranges, date and folder, skipped rows.
    QString describe() const;
};

// One range of the registry, as the answer shows it.
struct RegistryRange
{
    QString code; // "912"
    QString from; // "0000000"
    QString to; // "0999999"
    QString operatorName; // as the registry writes it
    QString brand; // the name people know, by INN; may be empty
    QString region;
    QString territory; // "settlement|municipality|subject" or empty
    QString inn;

    // "МТС (ПАО "МТС")", or the registry's name alone.
    QString operatorText() const;
    // The territory as "settlement, municipality, subject", else the region.
    QString placeText() const;
    // "912 000-00-00 – 912 099-99-99".
    QString rangeText() const;
};

// Ranges of one or more registry files, sorted for lookup. Texts are kept
// once each, as the file's bytes, and decoded only when a range is shown.
class RegistryTable
{
public:
    struct Entry
    {
        std::uint64_t first; // code * 10^7 + from
        std::uint32_t span; // to - from
        std::uint32_t operatorId;
        std::uint32_t regionId;
        std::uint32_t territoryId;
        std::uint32_t innId;
        std::uint64_t last() const { return first + span; }
    };

    RegistryTable();

    // Appends the rows of one file's bytes (the whole file). Rows whose code
    // does not start with digit (when given) are skipped like broken rows.
    // Returns false when the header is not a registry header: then nothing
    // is taken and status.error says why.
    bool parse(QByteArrayView bytes, QChar digit, RegistryFileStatus &status);
    // Sorts the ranges and counts the overlapping ones; call after the last parse.
    void finish();

    qsizetype size() const { return qsizetype(m_entries.size()); }
    const std::vector<Entry> &entries() const { return m_entries; }
    QString text(std::uint32_t id) const;
    RegistryRange range(const Entry &entry) const;
    // Ranges that overlap an earlier one (in sorted order).
    qint64 overlaps() const { return m_overlaps; }
    // Indexes of the ranges that hold number (ten digits as an integer).
    QList<qsizetype> find(std::uint64_t number) const;

private:
    struct Layout;
    struct RowCounts;
    // A text as the file has it: where its bytes are, and how to decode them.
    struct Text
    {
        std::uint64_t offset;
        std::uint32_t size;
        std::uint32_t flags;
    };

    // Reads the rows of body (whole lines) into this table.
    void parseRows(QByteArrayView body, const Layout &layout, QChar digit, RowCounts &counts);
    // Moves the ranges and texts of part to the end of this table.
    void append(RegistryTable &&part);

    std::vector<Entry> m_entries;
    std::vector<std::uint64_t> m_maxLast; // the largest last() up to each entry
    std::vector<char> m_textBytes;
    std::vector<Text> m_texts; // by id; id 0 is no text
    qint64 m_overlaps = 0;
};

// Where the registry files are looked for: the user's own (newer) copies
// first, then those installed beside the program.
struct RegistryLocations
{
    QString userDir; // $XDG_DATA_HOME/ruvalo/registry
    QString programDir; // <program folder>/registry

    // The standard folders for a program folder (ending with '/').
    static RegistryLocations standard(const QString &appDir);
};

// Where the time of a load went, in milliseconds, for the benchmarks.
struct RegistryLoadTimes
{
    qint64 read = 0; // reading and parsing the files
    qint64 index = 0; // sorting the ranges for lookup
};

// The registry in use: every file found, read and indexed.
class NumberRegistry
{
public:
    NumberRegistry();

    // Ranges holding a ten-digit national number, best (narrowest) first.
    QList<RegistryRange> find(QStringView national) const;
    // True when the file for numbers starting with digit was read.
    bool covers(QChar digit) const;
    bool isEmpty() const { return m_table.size() == 0; }
    const QList<RegistryFileStatus> &files() const { return m_files; }
    const RegistryTable &table() const { return m_table; }
    // Every file's line, and the overlapping ranges if any.
    QString statusText() const;

private:
    friend std::shared_ptr<const NumberRegistry> LoadRegistry(const RegistryLocations &,
                                                              const std::atomic_bool *, RegistryLoadTimes *);
    RegistryTable m_table;
    QList<RegistryFileStatus> m_files;
};

// Reads the file at path into table (see RegistryTable::parse), filling
// status with the path, date and counts. Never writes, never blocks on a
// FIFO; a directory or device in its place is an error.
bool ReadRegistryFile(const QString &path, QChar digit, RegistryTable &table, RegistryFileStatus &status);

// Reads every registry file from the locations. Synchronous; the main window
// runs it on a background thread after it shows (RegistrySource). A set cancel
// flag ends it early with what was read so far.
std::shared_ptr<const NumberRegistry> LoadRegistry(const RegistryLocations &locations,
                                                   const std::atomic_bool *cancel = nullptr,
                                                   RegistryLoadTimes *times = nullptr);
