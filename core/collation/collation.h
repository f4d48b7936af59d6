#pragma once

#include <QByteArray>
#include <QString>
#include <QStringMatcher>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

// Locale collation for the record lists (case ignored) and for the tree
// sort (case significant), done by ICU so that Russian sorts in alphabet
// order whatever the C library's locale data holds.
class Collation
{
public:
    enum class Strength {
        IgnoreCase, // Абв == абв, but е != ё
        CaseSensitive // Абв != абв
    };

    // ICU locale name from LC_ALL / LC_COLLATE / LANG; "ru" when those are
    // unset, "C" or "POSIX".
    static QString userLocaleName();

    explicit Collation(Strength strength, const QString &localeName = userLocaleName());
    ~Collation();
    Collation(const Collation &) = delete;
    Collation &operator=(const Collation &) = delete;

    // <0, 0, >0 like strcmp.
    int compare(QStringView a, QStringView b) const;
    // Byte strings whose memcmp order (and equality) matches compare().
    QByteArray sortKey(QStringView text) const;
    // Appends the sort key of text (without its terminating zero) to out and
    // returns its length; cheaper than sortKey() when building many keys.
    int appendSortKey(QStringView text, QByteArray &out) const;
    // Writes the sort key with its terminating zero into out when it fits in
    // capacity bytes; returns the length it needs, terminator included.
    int sortKeyInto(QStringView text, unsigned char *out, int capacity) const;

    // The first count bytes of a sort key made piece by piece, which is much
    // cheaper than a whole key when only its start is needed. Such keys sort
    // like whole keys but must only be compared with each other. Returns the
    // number of bytes written, fewer than count when the key ends.
    int partialSortKey(QStringView text, unsigned char *out, int count) const;

    Strength strength() const { return m_strength; }

    // Key building by table look-up for the common characters, made on first
    // call; nullptr where this collation's keys cannot be built that way.
    // Shared by every thread: it is never changed once made.
    const class SortKeyTable *sortKeyTable() const;
    // The table if it has been made already, else nullptr; never makes it.
    const class SortKeyTable *sortKeyTableIfMade() const;
    // Comparison by table of texts made of plain characters, made on first
    // call; nullptr where this collation's order cannot be had that way.
    const class PlainOrder *plainOrder() const;

    // A collation equal to this one for another thread to use, taken from
    // those this one has opened before (opening one costs far more than a
    // small sort); it goes back when the handle is dropped.
    class Twin
    {
    public:
        Twin(Twin &&other) noexcept;
        ~Twin();
        const Collation &operator*() const { return *m_twin; }
        Twin(const Twin &) = delete;
        Twin &operator=(const Twin &) = delete;
        Twin &operator=(Twin &&) = delete;

    private:
        friend class Collation;
        Twin(const Collation *owner, std::unique_ptr<Collation> twin);
        const Collation *m_owner;
        std::unique_ptr<Collation> m_twin;
    };
    Twin twin() const;

    QString localeName() const { return m_localeName; }

    // Shared instances for the user's locale.
    static const Collation &recordOrder(); // IgnoreCase
    static const Collation &treeOrder(); // CaseSensitive

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QString m_localeName;
    Strength m_strength;
};

// ICU's sort keys (case ignored), byte for byte, for texts made only of
// characters that always map to the same collation elements: one primary
// weight at most and their secondary weights, no contraction with their
// neighbours, nothing to normalise. Most lines of a directory are made of such
// characters (Cyrillic, Latin, digits, blanks, usual punctuation); ICU does
// the rest. Writing a key by table is several times cheaper than ICU's
// collation iterator, and the keys mix freely with ICU's.
class SortKeyTable
{
public:
    // Bytes a key of a text of length characters may need.
    static int maxKeyLength(qsizetype length) { return int(length) * 14 + 8; }

    // Writes the key of text without its terminating zero into out, which
    // holds maxKeyLength(text.size()) bytes, and returns its length; -1 when
    // text has a character the table does not cover. With limit >= 0, stops
    // once limit bytes are written (then returns limit, or the whole length
    // when shorter), like Collation::partialSortKey().
    int write(QStringView text, unsigned char *out, int limit = -1) const;

    // Whether every character of text is covered.
    bool covers(QStringView text) const;

private:
    friend class Collation;
    struct Entry
    {
        std::uint32_t primary = 0; // reordered, 0 for none
        std::uint16_t secondaries[3] = {}; // in order; 0 ends the list
        bool compressible = false; // primary lead byte shared by its neighbours
        bool covered = false;
    };
    std::vector<Entry> m_entries; // by TableSlots place
};

// Locale-aware upper-casing used for every "ignoring letter case" match
// (Cyrillic and Latin, ё/Ё included).
// Same result as QString::toUpper, but table-driven for the common case.
QString upperCased(QStringView text);
// Writes upperCased(text) into out, reusing its storage.
void upperCasedInto(QStringView text, QString &out);
// upperCased's table: 0x10000 entries, each UTF-16 unit's upper case, or 0
// where the unit has none of one unit (ß -> SS), for surrogates and for NUL;
// texts holding those take the path through QString::toUpper.
const char16_t *upperCaseTable();
