/*
 * Builds a program folder in a temporary directory for tests of places and time zones. write()
 * makes the registry and tzdata subfolders, then fills the four directory files, two registry CSV
 * files and a zone table, stopping at the first step that fails. QuietReporter is a LoadReporter
 * that ignores wait notices and keeps every message, so a test that loads this folder can check
 * what was reported.
 */
#pragma once

// A small program folder whose places lie in different time zones: Пермь,
// Калининград, two towns of Якутия and a registry row that names the
// district, and foreign codes; written into a temporary folder.
#include "core/directories/loaders.h"
#include "core/numbers/registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace placefixture {

using namespace Qt::StringLiterals;

// Returns false if the file cannot be opened or fewer bytes are written than the UTF-8 form holds.
// An existing file is overwritten.
inline bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

// tzdata's zone1970.tab for the foreign countries of the fixture.
inline constexpr QStringView ZoneTab = u"DE,DK,NO,SE,SJ\t+5230+01322\tEurope/Berlin\tmost of Germany\n"
                                       u"CH,DE,LI\t+4723+00832\tEurope/Zurich\tBüsingen\n"
                                       u"US\t+404251-0740023\tAmerica/New_York\tEastern (most areas)\n"
                                       u"US\t+340308-1181434\tAmerica/Los_Angeles\tPacific\n"
                                       u"KZ\t+4315+07657\tAsia/Almaty\tmost of Kazakhstan\n";

// The && chain stops at the first failure and leaves the folder partly written. The two mkpath
// calls must come first because later files go into those subfolders. The 411 registry row gives
// its territory as settlement|district|region, separated by '|'.
inline bool write(const QTemporaryDir &dir)
{
    const QString root = dir.path() + u'/';
    return QDir(root).mkpath(u"registry"_s) && QDir(root).mkpath(u"tzdata"_s)
        && writeFile(root + u"town.txt"_s,
                     u"Пермский край#Пермь#Пермь#342\n"
                     u"Калининградская область#Калининград#Калининград#4012\n"
                     u"Республика Саха (Якутия)#Якутск#Якутск#4112\n"
                     u"Республика Саха (Якутия)#Оймяконский район#Усть-Нера#41154\n"_s)
        && writeFile(root + u"mobile.txt"_s, u"Пермский край#МТС#912\nРеспублика Саха (Якутия)#МТС#914\n"_s)
        && writeFile(root + u"country.txt"_s,
                     u"Россия#7\nКазахстан#7\nГермания#49\nСША#1\nКанада#1\nЯмайка#1876\n"_s)
        && writeFile(root + u"friends.txt"_s, u"Работа#Петров Пётр#8-912-345-67-89\n"_s)
        && writeFile(root + u"registry/DEF-9xx.csv"_s,
                     u"АВС/ DEF;От;До;Емкость;Оператор;Регион;Территория ГАР;ИНН\n"
                     u"912;3000000;3999999;1000000;ПАО \"МТС\";-;Пермский край;7740000076\n"
                     u"914;2000000;2999999;1000000;ПАО \"МТС\";Республика Саха /Якутия/;"
                     u"Республика Саха (Якутия);7740000076\n"_s)
        && writeFile(root + u"registry/ABC-4xx.csv"_s,
                     u"АВС/ DEF;От;До;Емкость;Оператор;Регион;Территория ГАР;ИНН\n"
                     u"411;5400000;5499999;100000;ПАО \"Ростелеком\";Республика Саха /Якутия/;"
                     u"п. Усть-Нера|м.р-н Оймяконский|Республика Саха (Якутия);7707049388\n"_s)
        && writeFile(root + u"tzdata/zone1970.tab"_s, ZoneTab.toString());
}

// Wait notices are dropped; messages are appended to messages in the order received.
class QuietReporter : public LoadReporter
{
public:
    void showWait(const QString &) override { }
    void hideWait() override { }
    void showMessage(const QString &message) override { messages.append(message); }
    QStringList messages;
};

} // namespace placefixture
