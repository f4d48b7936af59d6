#pragma once

#include "core/directories/loaders.h"

#include <QString>

namespace fuzz {

// Small directory lists for the number fuzzers: shared codes (+7, +1, +39),
// town codes of three, five, eight and twelve digits and one that starts a
// mobile code, broken records, and acquaintances with full, local and no numbers.
inline const DirectoryLists &numberLists()
{
    using namespace Qt::StringLiterals;
    static const DirectoryLists lists = [] {
        DirectoryLists l;
        l.shCountry.addAll({u"Россия#7"_s, u"Казахстан#7"_s, u"Германия#49"_s, u"США#1"_s, u"Ямайка#1876"_s,
                            u"Ватикан#39"_s, u"Италия#39"_s, u"Великобритания#44"_s, u"Беларусь#375"_s,
                            u"Абхазия#7940"_s, u"Франция#33"_s, u"Острова#"_s, u"Плохой#4x"_s});
        l.shTown.addAll({u"Пермский край#Пермь#Пермь#342"_s, u"Пермский край#Кунгур#Кунгур#34271"_s,
                         u"Москва#Москва#Москва#495"_s, u"Край#Мобильный#Мобильный#9123"_s,
                         u"Край#Восьмой#Восьмой#12345678"_s, u"Нигде#Ничто#Ничто#"_s,
                         u"Край#Длинный#Длинный#123456789012"_s});
        l.shMobile.addAll({u"Пермский край#МТС#912"_s, u"Россия#Билайн#903"_s, u"Россия##"_s});
        l.shFriends.addAll({u"Работа#Пётр#8-912-345-67-89"_s,
                            u"Соседи#Иван#212-34-56; доб. 5, +49 30 1234567"_s, u"Соседи#Анна#2123457"_s,
                            u"Пусто#Никто#"_s});
        return l;
    }();
    return lists;
}

} // namespace fuzz
