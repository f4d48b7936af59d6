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

// Numbers of one code: a range's first number is code * RegistryCodeFactor + from.
inline constexpr std::uint64_t RegistryCodeFactor = 10'000'000;
// A row longer than this is broken; it is skipped without being parsed.
inline constexpr qsizetype MaxRegistryRowBytes = 4096;
// How many skipped rows a file's status quotes.
inline constexpr int MaxQuotedProblems = 5;

// One file of the registry as it was read.
struct RegistryFileStatus
{
    QString name; // "DEF-9xx.csv"
    QString path; // the copy in use; empty when there is none
    bool userCopy = false; // from the user's own folder
    QDateTime modified;
    qint64 size = 0; // bytes
    qint64 rows = 0; // ranges taken
    qint64 badRows = 0; // rows skipped, the overlapping ones too
    qint64 overlaps = 0; // rows skipped because their range overlaps an earlier row's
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
    QString region; // one subject, or several joined by '|'; "-" in recent files
    QString territory; // "settlement|municipality|subject" or empty
    QString inn;

    // "МТС (ПАО "МТС")", or the registry's name alone.
    QString operatorText() const;
    // The territory as "settlement, municipality, subject"; without one,
    // every subject of the region.
    QString placeText() const;
    // "912 000-00-00 – 912 099-99-99".
    QString rangeText() const;
};

// Ranges of one or more registry files, sorted for lookup, none overlapping
// another. Texts are kept once each, as the file's bytes, and decoded only
// when a range is shown. A table is either built from the files (parse,
// finish) or a read-only view of sections kept elsewhere (a mapped index
// file, registryindex.h), each piece of which is checked before it is used.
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
        std::uint32_t unused = 0; // explicit, so that an index file's bytes are all defined
        std::uint64_t last() const { return first + span; }
    };
    // How a kept text is decoded (Text::flags).
    static constexpr std::uint32_t QuotedText = 1; // in quotes, with doubled quotes inside
    static constexpr std::uint32_t Windows1251Text = 2; // else UTF-8
    // A text as the file has it: where its bytes are, and how to decode them.
    struct Text
    {
        std::uint64_t offset;
        std::uint32_t size;
        std::uint32_t flags;
    };

    // A run of entries, in order.
    struct Entries
    {
        const Entry *data = nullptr;
        size_t count = 0;
        const Entry *begin() const { return data; }
        const Entry *end() const { return data + count; }
        size_t size() const { return count; }
        bool empty() const { return count == 0; }
        const Entry &operator[](size_t i) const { return data[i]; }
        const Entry &front() const { return data[0]; }
    };

    // Sections of a table kept outside it, read in place: the index file's
    // entries, texts and text bytes, and the check of their blocks.
    class Sections
    {
    public:
        virtual ~Sections() = default;
        // True when every block holding [data, data + size) passes its check;
        // a block that fails marks the sections damaged for good.
        virtual bool intact(const void *data, size_t size) const = 0;
        bool damaged() const { return m_damaged.load(std::memory_order_relaxed); }

        const Entry *entries = nullptr;
        size_t entryCount = 0;
        const Text *texts = nullptr; // by id; id 0 is no text
        size_t textCount = 0;
        const char *textBytes = nullptr;
        size_t textByteCount = 0;
        qint64 overlaps = 0;

    protected:
        mutable std::atomic_bool m_damaged {false};
    };

    RegistryTable();
    // A read-only table over sections kept elsewhere.
    explicit RegistryTable(std::shared_ptr<const Sections> sections);

    // Appends the rows of one file's bytes (the whole file). Rows whose code
    // does not start with digit (when given) are skipped like broken rows,
    // and so is a row whose range overlaps that of an earlier row of the
    // file (counted in status.overlaps as well). Returns false when the
    // header is not a registry header: then nothing is taken and status.error
    // says why. Defined with the row reader in registryrows.cpp.
    bool parse(QByteArrayView bytes, QChar digit, RegistryFileStatus &status);
    // Sorts the ranges for find(); call after the last parse. Ranges of
    // different parses that overlap (only files parsed without a digit can)
    // are dropped but the first, and counted.
    void finish();

    qsizetype size() const { return qsizetype(m_sections ? m_sections->entryCount : m_entries.size()); }
    // Every range; a view checks all its entries first, and gives none when
    // they are damaged.
    Entries entries() const;
    // One range, or null when index is out of range or the entry is damaged.
    const Entry *entry(qsizetype index) const;
    // Decoded; empty for no text, an unknown id or damaged bytes.
    QString text(std::uint32_t id) const;
    RegistryRange range(const Entry &entry) const;
    // "912 300-00-00 – 912 399-99-99".
    static QString rangeText(const Entry &entry);
    // Ranges that finish() dropped for overlapping one of another parse.
    qint64 overlaps() const { return m_sections ? m_sections->overlaps : m_overlaps; }
    // The index of the range that holds number (ten digits as an integer):
    // none or one, found in logarithmic time whatever the files hold.
    QList<qsizetype> find(std::uint64_t number) const;
    // The same index, or -1.
    qsizetype indexOf(std::uint64_t number) const;
    // A view whose checked pieces turned out damaged: its answers since may
    // be missing, and the files must be read instead.
    bool damaged() const { return m_sections && m_sections->damaged(); }
    // The texts and their bytes, for writing the index.
    const std::vector<Text> &texts() const { return m_texts; }
    const std::vector<char> &textBytes() const { return m_textBytes; }

private:
    struct Layout;
    struct RowCounts;

    // Reads the rows of body (whole lines) into this table; lines gets the
    // line (counted from body's first) of every range taken.
    void parseRows(QByteArrayView body, const Layout &layout, QChar digit, RowCounts &counts,
                   std::vector<qint64> &lines);
    // Moves the ranges and texts of part to the end of this table.
    void append(RegistryTable &&part);
    // Sorts the ranges from index start on (one file's, taken from the given
    // lines) and drops each that overlaps a range of an earlier line.
    // Returns how many went; the first few by line go to quoted as (line, why).
    qint64 dropOverlaps(size_t start, const std::vector<qint64> &lines,
                        QList<std::pair<qint64, QString>> &quoted);

    std::vector<Entry> m_entries;
    std::vector<char> m_textBytes;
    std::vector<Text> m_texts; // by id; id 0 is no text
    qint64 m_overlaps = 0;
    std::shared_ptr<const Sections> m_sections; // set for a view; the vectors stay empty
};
