#pragma once

#include <QString>
#include <QStringView>

// The settings of the window "Чей номер?", kept in the program's settings
// file (FormStorage::defaultPath()) in a section of their own, so that the
// main window's save keeps them.
inline constexpr QStringView LookupSettingsSection = u"WhoseNumber";
// "Мой код города": the user's own town code, completing local numbers.
inline constexpr QStringView OwnTownCodeKey = u"MyTownCode";

// The saved code, blanks trimmed; empty when none is saved.
QString ReadOwnTownCode(const QString &path);
// Saves the code (an empty one removes it); false with errorString set when
// the file cannot be written.
bool WriteOwnTownCode(const QString &path, const QString &code, QString *errorString = nullptr);
