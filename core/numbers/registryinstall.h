#pragma once

#include "core/numbers/registrytrust.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QFileDevice;

// Writing the user's registry folder ($XDG_DATA_HOME/ruvalo/registry): an
// update's files go in all together or not at all, the files they replace
// are kept in its "previous" folder, and that set can be put back.

// Why an update stopped when the user cancelled it (lower case: it follows
// the file's name or a caption).
inline constexpr QStringView RegistryUpdateCancelledText = u"обновление отменено, прежние файлы не тронуты";

// One file of an update under its standard name.
struct RegistryInstallFile
{
    QString name; // "DEF-9xx.csv"
    QByteArray bytes;
    QDateTime modified; // the download's date, which the window shows
};

// For tests: each new file is written through the device this makes of the
// file (a stand-in that fails as a full disk does, leaving errno set as a
// failing write(2) would). Empty: written to the file itself.
using RegistryWriteThrough = std::function<std::unique_ptr<QIODevice>(QFileDevice &file)>;

// Writes bytes to device a piece at a time, checking every piece; false and
// why (in Russian) when a piece does not go, or when cancel is set.
bool WriteRegistryBytes(QIODevice &device, QByteArrayView bytes, const std::atomic_bool *cancel,
                        QString *error);

// A system error as the messages say it: "на диске нет места", "нет прав".
QString RegistryErrorText(int error);

// Installs files into locations.userDir, creating it when missing. Every
// file is first written in full to a temporary file in that folder, each
// write checked, flushed and synced; only then are the old files linked
// into "previous" and the new ones renamed over them, under the folder's
// lock (see LoadRegistry). The folder, and the files replaced, must be the
// user's own and no links; nothing is written anywhere else. On any failure
// (or cancel before the renames) the old files stay byte for byte and the
// text says why; an empty text means done.
QString InstallRegistryFiles(const QList<RegistryInstallFile> &files, const RegistryLocations &locations,
                             const std::atomic_bool *cancel = nullptr,
                             const RegistryWriteThrough &writeThrough = {});

// The files the last update (or restore) replaced are kept.
bool HasPreviousRegistry(const RegistryLocations &locations);
// Puts those files back (and removes the copies the update added, so that
// the program's are used again) in the same all-or-nothing way; the files
// replaced now become the previous set in turn. An empty text means done.
QString RestorePreviousRegistry(const RegistryLocations &locations);
