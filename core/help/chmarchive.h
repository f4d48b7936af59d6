#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

struct chmFile;

// Read-only access to a compiled HTML help file (.chm) through libchm.
//
// libchm trusts the file's structure; a broken file can make it loop for
// ever, divide by zero or read past its buffers. So before libchm sees a file
// its headers, directory chunks and compression tables are checked here, the
// entry list is built by our own bounded parser, and entries are read with
// those bounds. A file that fails any check is refused as a whole.
class ChmArchive
{
public:
    ChmArchive() = default;
    ~ChmArchive();
    ChmArchive(const ChmArchive &) = delete;
    ChmArchive &operator=(const ChmArchive &) = delete;

    // Opens path; false (with errorString()) when it is missing, unreadable
    // or not a sound help file. Closes any file opened before.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_chm != nullptr; }
    QString fileName() const { return m_fileName; }
    QString errorString() const { return m_error; }

    // Paths of the stored files, such as "/startup.html", in archive order;
    // the archive's own bookkeeping entries ("::…", "/#…", "/$…") left out.
    QStringList entries() const { return m_files; }
    // Paths are compared ignoring letter case, as the help format does.
    bool contains(const QString &path) const;
    // The whole entry, or nothing when it is missing or cannot be read.
    std::optional<QByteArray> read(const QString &path) const;

    // The page the help file names as its start page, if it names one.
    QString defaultTopic() const { return m_defaultTopic; }

private:
    struct Entry
    {
        QString path;
        quint64 start = 0;
        quint64 length = 0;
        int space = 0;
    };

    bool fail(const QString &message);
    void readSystemFile();

    chmFile *m_chm = nullptr;
    QString m_fileName;
    QString m_error;
    QString m_defaultTopic;
    QStringList m_files;
    QHash<QString, Entry> m_entries; // key: lower-cased path
    quint64 m_uncompressedLength = 0; // of the compressed section's content
};

// Every stored file of a help file, read in full; nothing when the file
// cannot be opened or one of its entries cannot be read. One call from path
// to pages, so the reader can be exercised with arbitrary files.
std::optional<QHash<QString, QByteArray>> ReadChmPages(const QString &path);
