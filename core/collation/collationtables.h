#pragma once

// What the tables built from ICU's sort keys (SortKeyTable, PlainOrder)
// share: the key format they read and write, and the characters they have
// places for.

#include <cstdint>

// Byte values of ICU's sort key format (collation.h and collationkeys.h in
// ICU): level separator, primary compression terminators, and the bytes
// that stand for runs of common secondary weights.
namespace IcuSortKey {
inline constexpr unsigned char LevelSeparator = 0x01;
inline constexpr unsigned char MergeSeparatorByte = 0x02; // primary lead bytes up to it are reserved
inline constexpr unsigned char PrimaryCompressionLow = 0x03;
inline constexpr unsigned char PrimaryCompressionHigh = 0xFF;
inline constexpr std::uint16_t CommonSecondary = 0x0500;
inline constexpr std::uint16_t EndSecondary = 0x0100;
inline constexpr int SecCommonLow = 0x05; // also a lone common secondary weight at a key's end
inline constexpr int SecCommonMiddle = 0x25;
inline constexpr int SecCommonHigh = 0x45;
inline constexpr int SecCommonMaxCount = 0x21;
} // namespace IcuSortKey

// The tables' places: the first 0x0530 code points (Latin, Greek, Cyrillic)
// and general punctuation up to the letterlike symbols.
struct TableSlots
{
    static constexpr int Count = 0x0530 + 0x130;

    // The place of c, or -1 where the tables have none.
    static int of(char16_t c)
    {
        if (c < 0x0530)
            return c;
        if (c >= 0x2000 && c < 0x2130)
            return c - 0x2000 + 0x0530;
        return -1;
    }
    static char16_t character(int place)
    {
        return place < 0x0530 ? char16_t(place) : char16_t(place - 0x0530 + 0x2000);
    }
};
