#pragma once

#include <QByteArray>
#include <QString>
#include <QStringMatcher>
#include <QStringView>

#include <memory>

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

// Locale-aware upper-casing used for every "ignoring letter case" match
// (Cyrillic and Latin, ё/Ё included).
// Same result as QString::toUpper, but table-driven for the common case.
QString upperCased(QStringView text);
// Writes upperCased(text) into out, reusing its storage.
void upperCasedInto(QStringView text, QString &out);

// "Contains, ignoring letter case": whether the upper-cased query occurs in
// the upper-cased text. Holds one buffer, so texts are upper-cased without an
// allocation each.
class UpperCaseFinder
{
public:
    explicit UpperCaseFinder(const QString &upperQuery);
    bool foundIn(QStringView text);

private:
    bool slowFoundIn(QStringView text);

    QString m_query;
    QStringMatcher m_matcher;
    QString m_buffer;
};
