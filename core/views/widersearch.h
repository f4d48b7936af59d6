#pragma once

#include "core/views/viewnode.h"

#include <QString>

class RecordList;

// The wider pass: what a tab shows when its search finds nothing, under the
// line "Точных совпадений нет. Похожие:". The searches stay as they are and
// their result stands whenever it holds a record; only an empty one asks
// these. Every pass compares by loose keys (views/loosematch.h) and seeks the
// query's other names too (views/aliases.h). query is the trimmed text.
//
// Towns: the whole record line.
TreeModel BuildSimilarTowns(const RecordList &shTown, const QString &query);
// Operators: field 2, the operator, by its brands; fields 1 and 3; and a
// town of town.txt (field 3 or 2) finds the operators of its region.
TreeModel BuildSimilarOperators(const RecordList &shMobile, const RecordList &shTown, const QString &query);
// Acquaintances: fields 2 and 3; a query written as a telephone number finds
// the same number however it is written (8 and +7 alike), and 5 to 7 digits
// find the numbers that end with them.
TreeModel BuildSimilarFriends(const RecordList &shFriends, const RecordList &shCountry, const QString &query);
// Countries: fields 1 and 2; a code query (digits alone) has no wider pass.
GridModel BuildSimilarCountries(const RecordList &shCountry, const QString &query);
