#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// Other names people search the directories by (shipped/data/aliases.txt,
// compiled in): operators' brands and registry names, other names of
// countries and of towns. The wider pass seeks them all.
enum class AliasTab { Mobile, Country, Town };

struct AliasRecord
{
    AliasTab tab;
    QStringList names; // the first as the shipped files write it
    QStringList keys; // the names' loose keys (views/loosematch.h), made once
};

const std::vector<AliasRecord> &AliasTable();

// Every name of the tab's records that hold the query as one of their names,
// compared by loose keys (views/loosematch.h); empty when none does.
QStringList NamesAlike(AliasTab tab, QStringView query);
