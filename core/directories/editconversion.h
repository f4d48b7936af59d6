#pragma once

#include <QByteArray>
#include <QString>

// Before the edit command hands a directory file to the desktop's editor:
// Linux editors read text as UTF-8 and show the letters of a Windows-1251 file
// as garbage, so such a file may first be converted to UTF-8, with the user's
// consent and with the original kept beside it.

enum class EditPreparation {
    OpenAsIs, // UTF-8, plain ASCII, empty, missing or unreadable: nothing to ask
    OfferConversion, // Windows-1251 with non-ASCII text, and file and folder writable
    ReadOnlyFile, // Windows-1251, but the file may not be changed
    ReadOnlyFolder, // Windows-1251, but no backup or new file can be made beside it
};

// True when the bytes hold non-ASCII text and would be read as Windows-1251:
// the same decision the directory reader makes (no UTF-8 byte-order mark, not
// valid UTF-8 up to the first Ctrl+Z).
bool IsWindows1251Text(const QByteArray &bytes);

// Reads the file (never writes) and says what the edit command should do.
EditPreparation PrepareForEditing(const QString &path);

// Where the original of a converted file is kept: "<path>.cp1251.bak".
QString ConversionBackupPath(const QString &path);

struct ConversionResult
{
    bool converted = false;
    QString error; // why not, in the user's words; empty when converted
};

// Rewrites a Windows-1251 file as UTF-8, characters for characters, line ends
// and all, after keeping its bytes in ConversionBackupPath(path). The new file
// replaces the old one in one rename, so a failure at any step leaves the
// original as it was. An existing backup is never overwritten unless it
// already holds exactly the original's bytes.
ConversionResult ConvertToUtf8ForEditing(const QString &path);

// The edit command's texts; fileName is the directory file's name.
QString ConversionQuestion(const QString &fileName);
QString ReadOnlyFileMessage(const QString &fileName);
QString ReadOnlyFolderMessage(const QString &fileName);
QString ConversionFailedMessage(const QString &fileName, const QString &error);
