#pragma once

// The two settings files the save-kill test alternates between: large enough
// (about half a megabyte) that a kill often lands in the middle of a save.

#include "core/settings/inifile.h"

#include <QString>

inline IniFile saveKillVariant(int variant)
{
    using namespace Qt::StringLiterals;
    IniFile ini;
    ini.writeInteger(u"Main", u"FormVersion", 0);
    ini.writeInteger(u"Main", u"Variant", variant);
    const int count = 8000;
    ini.writeInteger(u"Main.search_Items", u"Count", count);
    for (int i = 0; i < count; ++i) {
        ini.writeString(u"Main.search_Items", u"Item"_s + QString::number(i),
                        u"Вариант %1, запрос %2: Московская область, Подольский район"_s.arg(variant).arg(i));
    }
    return ini;
}
