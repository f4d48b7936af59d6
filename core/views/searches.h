#pragma once

#include "core/views/viewnode.h"

#include <QString>
#include <QStringList>

class RecordList;

// The query of a search box. A blank query (empty after trimming) means a
// full reload instead of a search. The tree searches seek the text as typed
// and, when that finds nothing, the trimmed text. Every search compares
// ignoring letter case and reading Ё as Е (see views/matching.h).
struct TreeQuery
{
    QString historyText; // trimmed: goes into the history
    QString matchText; // as typed, untrimmed, upper-cased: what is sought
    bool isBlank() const { return historyText.isEmpty(); }
};
TreeQuery MakeTreeQuery(const QString &editText);

struct CountryQuery
{
    QString text; // trimmed and cut to 255: history and match alike
    bool isCode = false; // digits 0-9 only: must equal field 2 exactly
    bool isBlank() const { return text.isEmpty(); }
};
CountryQuery MakeCountryQuery(const QString &editText);

// Search models. The town tree is three-level and sorted; the mobile and
// friends trees are two-level, grouped ignoring case and left in list order.
// Every node is to be shown expanded.
TreeModel BuildTownSearch(const RecordList &shTown, const TreeQuery &query);
TreeModel BuildMobileSearch(const RecordList &shMobile, const TreeQuery &query);
TreeModel BuildFriendsSearch(const RecordList &shFriends, const TreeQuery &query);
GridModel BuildCountrySearch(const RecordList &shCountry, const CountryQuery &query);
