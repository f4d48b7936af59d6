#pragma once

#include "core/views/viewnode.h"

#include <optional>

class RecordList;

inline constexpr QStringView RebuildWaitMessage = u"Обновление деревьев";
inline constexpr QStringView TownTreeFailureMessage = u"Не могу построить дерево кодов городов";
inline constexpr QStringView MobileTreeFailureMessage
    = u"Не могу построить дерево кодов операторов мобильной связи";
inline constexpr QStringView CountryGridFailureMessage = u"Не могу построить список кодов стран";
inline constexpr QStringView FriendsTreeFailureMessage = u"Не могу построить дерево телефонов знакомых";

// Full views of the four directories. Each returns nullopt (a failure the
// caller reports with the view's message) for an empty list. The trees come
// back grouped by runs of equal fields in list order and sorted at every
// level by text (case-sensitive locale collation); the grid keeps list order.
// The town tree's entries are left deferred in their districts (see
// DeferredEntries): MakeChildren makes them.
std::optional<TreeModel> BuildTownTree(const RecordList &shTown);
std::optional<TreeModel> BuildMobileTree(const RecordList &shMobile);
std::optional<TreeModel> BuildFriendsTree(const RecordList &shFriends);
std::optional<GridModel> BuildCountryGrid(const RecordList &shCountry);

// Makes a node's deferred children, sorted as the full view sorts them; a
// node without deferred children is left as it is.
void MakeChildren(ViewNode &node);
// Makes every deferred node's children in the tree: the whole view.
void MakeAllChildren(TreeModel &model);

// An entry's text split back into its label and its bracketed detail:
// "Пермь [342]" gives "Пермь" and "342". Nullopt for a group's text, which
// has no detail.
struct EntryText
{
    QString label;
    QString detail;
};
std::optional<EntryText> SplitEntryText(QStringView text);

// Sorts roots and the children of every node by text, case-sensitive
// locale collation. Shared by the full views and the town search.
void SortTreeByText(TreeModel &model);
