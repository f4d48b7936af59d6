#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

class IniFile;

// The numbers looked up in "Чей номер?", newest first, kept in the settings
// file the way the search boxes keep theirs: a section with "Count" and
// "Item0".."Item<n-1>".
class NumberHistory
{
public:
    static constexpr int MaxItems = 50;
    static constexpr QStringView IniSection = u"frmWhoseNumber.edtNumber_Items";

    const QStringList &items() const { return m_items; }
    bool isEmpty() const { return m_items.isEmpty(); }

    // Puts a number first; an earlier entry of the same text moves up
    // instead of staying twice, and the oldest beyond MaxItems go.
    void add(const QString &number);
    void clear() { m_items.clear(); }

    // The section of the settings file; a damaged one gives what it holds,
    // at most MaxItems entries, blank ones skipped.
    void restore(const IniFile &ini);
    void store(IniFile &ini) const;

    // Reads and writes the history alone in the settings file at path,
    // leaving every other section as it is. A missing file reads as empty;
    // save returns false when the file cannot be read or written.
    void load(const QString &path);
    bool save(const QString &path) const;

private:
    QStringList m_items;
};
