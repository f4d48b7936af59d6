#include "core/settings/lookupsettings.h"

#include "core/settings/inifile.h"

QString ReadOwnTownCode(const QString &path)
{
    IniFile ini;
    ini.load(path);
    return ini.readString(LookupSettingsSection, OwnTownCodeKey).trimmed();
}

bool WriteOwnTownCode(const QString &path, const QString &code, QString *errorString)
{
    // Other sections and keys of the file stay as they are.
    IniFile ini;
    ini.load(path);
    ini.writeString(LookupSettingsSection, OwnTownCodeKey, code.trimmed());
    return ini.save(path, errorString);
}
