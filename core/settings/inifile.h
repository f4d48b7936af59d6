#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The settings file format: INI text in Windows-1251 with CR LF line ends,
// read and written the way the Windows profile-file service does it, so that
// a file written on either side reads the same on the other.
//
// - Section and key names match without regard to case. When a section name
//   occurs more than once, the first one is used (and written to); the same
//   holds for a key repeated inside a section.
// - Keys stay in the order in which they were first written; other sections,
//   unknown keys and comment lines are kept as they are. Blank lines are not
//   kept: one blank line separates the sections of a written file.
// - A value whose first and last characters are the same quote (" or ') loses
//   that pair on reading and gains a pair of " on writing, so a quoted text
//   comes back unchanged.
// - Values read back to at most 2047 characters.
// - A line that starts with '[' but has no ']' is no section header; it stays
//   in the section before it like any other line.
class IniFile
{
public:
    // Files are read to at most this size: the program's own file is a few
    // kilobytes, and nothing it could hold justifies more memory than this.
    static constexpr qint64 MaxFileSize = 8 * 1024 * 1024;
    static constexpr int MaxValueLength = 2047;

    enum class LoadResult {
        Loaded, // read completely
        Missing, // no such file: empty, as if it were blank
        Truncated, // larger than MaxFileSize: the lines before the limit were read
        Unreadable // exists but is no readable regular file: empty
    };

    // Why a save failed, as far as the system tells.
    enum class SaveError {
        None,
        NotOwnFile, // a link to something that is not the user's own regular file
        ReadOnly, // no permission to write the file or its folder, or a read-only disk
        DiskFull, // no room left on the disk (or for the user, or for a file that large)
        Other,
    };

    LoadResult load(const QString &path);
    // Writes the whole file through a temporary file in the same directory
    // that is renamed over the old one, so a failure leaves the old file whole.
    // A symbolic link is followed only to a regular file of the user's own,
    // whose mode is kept; otherwise nothing is written.
    bool save(const QString &path, QString *errorString = nullptr, SaveError *error = nullptr) const;

    void parse(QByteArrayView bytes);
    QByteArray toBytes() const;

    bool hasSection(QStringView section) const;
    bool hasKey(QStringView section, QStringView key) const;
    // The value of key with its quote pair removed and cut to MaxValueLength
    // characters, or defaultValue when the section or the key is absent.
    QString readString(QStringView section, QStringView key, const QString &defaultValue = {}) const;
    // defaultValue also when the value is no integer (see parseIniInteger).
    int readInteger(QStringView section, QStringView key, int defaultValue) const;

    void writeString(QStringView section, QStringView key, const QString &value);
    void writeInteger(QStringView section, QStringView key, int value);
    // Removes every section of that name with all its keys.
    void eraseSection(QStringView section);

    // Key names of the (first) section of that name, in file order.
    QStringList keys(QStringView section) const;

private:
    struct Line
    {
        QString key; // empty for a line that is no key line (comment, garbage)
        QString value; // the value as it stands in the file, or the whole raw line
    };
    struct Section
    {
        QString name; // null for the lines before the first section header
        QList<Line> lines;
        QHash<QString, qsizetype> keyIndex; // folded key -> first line with it
    };

    const Section *findSection(QStringView name) const;
    Section &sectionForWriting(QStringView name);
    void rebuildSectionIndex();

    QList<Section> m_sections;
    QHash<QString, qsizetype> m_sectionIndex; // folded name -> first section with it
};

// An integer as the settings file holds it: optional sign, then decimal digits
// or hexadecimal ones after "$" or "0x"; nothing else, no blanks. Decimal must
// fit in 32 bits; hexadecimal may use all 32 bits ("$FFFFFFFF" is -1).
std::optional<int> parseIniInteger(QStringView text);
