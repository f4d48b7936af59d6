#pragma once

#include "core/views/viewnode.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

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

// The records the town search keeps (indexes in list order): the matching
// that BuildTownSearch groups, for the benchmark to time by itself.
std::vector<std::uint32_t> FindTownLines(const RecordList &shTown, const TreeQuery &query);

// The search trees of chosen records (indexes into the list, in list order):
// the shapes above for any choice of records, such as the wider pass's.
TreeModel TownSearchTree(const RecordList &shTown, const std::vector<std::uint32_t> &lines);
TreeModel TwoLevelSearchTree(const RecordList &list, const std::vector<std::uint32_t> &lines);
