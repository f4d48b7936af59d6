#pragma once

#include <QString>
#include <QStringView>

// Short service numbers dialled in Russia without a code (01, 112, 0890):
// emergency services and the help lines operators publish, from
// shipped/data/tools/short_numbers.csv (its source is in SOURCES.md).

// digits: the number's digits alone.
// The table's longest number: longer digits skip the table.
inline constexpr qsizetype MaxShortNumberLength = 4;
bool IsShortNumber(QStringView digits);
// The service of a short number, or an empty string.
QString ShortNumberService(QStringView digits);
