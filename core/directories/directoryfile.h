#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QFile;

// Reading of the directory files (town.txt, mobile.txt, country.txt,
// friends.txt): Windows-1251 text, one record per line, '$' comments.
//
// Line rules: a line ends at CR, CR LF or a lone LF; Ctrl+Z (code 26) ends
// the file; only the first 255 characters of a line count; each line is
// trimmed of characters of code <= 32; empty lines and lines starting with
// '$' are skipped. A file that starts with a UTF-8 byte-order mark, or that is
// valid UTF-8 and holds non-ASCII bytes, is read as UTF-8. In any other file,
// a line that is valid UTF-8 and holds non-ASCII bytes is read as UTF-8 too.

inline constexpr QStringView TownFileName = u"town.txt";
inline constexpr QStringView MobileFileName = u"mobile.txt";
inline constexpr QStringView CountryFileName = u"country.txt";
inline constexpr QStringView FriendsFileName = u"friends.txt";

struct DirectoryFileContent
{
    QStringList lines; // record lines in file order, read before any failure
    // false when the file could not be opened or read to its end, also when
    // the memory ran out while reading it
    bool ok = true;
};

struct DirectoryReadOptions
{
    // Called before each record line is stored, with the number of lines
    // stored so far. Tests throw std::bad_alloc from it to run out of memory
    // at a chosen line.
    std::function<void(qsizetype)> beforeStore;
    // Bytes a file of up to 1 MiB is read in at a time; 0 for the reader's
    // own. The tests and the fuzzer read in tiny pieces to put every place of
    // a line at the end of a piece.
    qsizetype readPieceSize = 0;
};

// Record lines of a file's raw bytes (the whole file as it is on disk), read
// the plain way: the whole text's encoding first, then its lines.
// ReadDirectoryFile reads a small file in one pass instead, with the same
// lines; the tests and the fuzzer hold the two against each other.
QStringList ParseDirectoryText(const QByteArray &bytes);

// The record lines of a whole file's bytes already in memory, read the way
// ReadDirectoryFile reads a file of these bytes (the same pieces for a small
// one), with the same lines.
DirectoryFileContent ReadDirectoryBytes(const QByteArray &bytes, const DirectoryReadOptions &options = {});

// Opens path read-only and returns its record lines. Never writes to the
// file, never blocks on a FIFO, and refuses what is not a regular file. Reads
// no more than the size the file had when it was opened.
DirectoryFileContent ReadDirectoryFile(const QString &path, const DirectoryReadOptions &options = {});

// Opens path for reading only. Anything but a regular file (a directory, a
// FIFO, a device, a dangling link) is refused; a FIFO is opened without
// blocking so that the check itself cannot hang.
bool OpenRegularFileForReading(const QString &path, QFile &file);
