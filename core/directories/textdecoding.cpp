#include "core/directories/textdecoding.h"

#include <QtAlgorithms>
#include <QtEndian>

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace directorytext {

// Whether a line of a Windows-1251 file is UTF-8 instead: valid UTF-8 with
// non-ASCII characters. A line added with a UTF-8 editor to a Windows-1251
// file is; a Windows-1251 Russian line practically never is (its letters are
// UTF-8 lead bytes followed by other letters, never by continuation bytes),
// and the check ends at its first letter. cut: the line may go on past size.
bool isUtf8Line(const char *data, qsizetype size, bool cut)
{
    const char *end = data + size;
    const char *high = std::find_if(data, end, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (high == end)
        return false;
    Utf8Check check;
    check.feed(high, end - high);
    return cut ? check.isUtf8Start() : check.isUtf8();
}

// The first CR, LF or Ctrl+Z in [p, end), or end. Eight bytes at a time:
// all three are below 27, which text bytes almost never are, so a word
// without such a byte is skipped whole.
const char *findSpecial(const char *p, const char *end)
{
#ifdef __SSE2__
    // Sixteen bytes a step where the machine has SSE2 (every x86-64).
    const __m128i cr = _mm_set1_epi8(CarriageReturn);
    const __m128i lf = _mm_set1_epi8(LineFeed);
    const __m128i eof = _mm_set1_epi8(EndOfFileMark);
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)), _mm_cmpeq_epi8(bytes, eof));
        const int mask = _mm_movemask_epi8(special);
        if (mask != 0)
            return p + qCountTrailingZeroBits(unsigned(mask));
    }
#endif
    constexpr std::uint64_t Ones = 0x0101010101010101ULL;
    constexpr std::uint64_t Highs = 0x8080808080808080ULL;
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        word = qFromLittleEndian(word);
        // Flags the bytes below 27 among those below 128 (the others are
        // letters of either encoding, never special); the lowest flag is
        // always a byte below 27, the borrow only flags bytes above it.
        const std::uint64_t below27 = (word - Ones * 27) & ~word & Highs;
        if (below27 == 0) {
            p += 8;
            continue;
        }
        // A tab or the like is below 27 too: go on after it.
        const char *low = p + qCountTrailingZeroBits(below27) / 8;
        if (isSpecial(*low))
            return low;
        p = low + 1;
    }
    for (; p < end; ++p) {
        if (isSpecial(*p))
            return p;
    }
    return end;
}

// Decodes at most the first 255 characters of a UTF-8 line into out and
// returns the units written; each invalid sequence becomes one U+FFFD.
qsizetype decodeUtf8Lenient(const char *data, qsizetype size, DecodedLine &decoded)
{
    char16_t *out = decoded.data();
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + size;
    int characters = 0;
    while (p < end && characters < MaxLineLength) {
        ++characters;
        const unsigned char b = *p;
        if (b < 0x80) {
            *out++ = char16_t(b);
            ++p;
            continue;
        }
        // Cyrillic, most of the non-ASCII text here: two bytes.
        if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            *out++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            continue;
        }
        const Utf8Lead lead = utf8Lead(b);
        if (lead.length == 0) {
            *out++ = u'\uFFFD';
            ++p;
            continue;
        }
        char32_t code = b & (0xFF >> (lead.length + 1));
        const unsigned char *q = p + 1;
        unsigned char low = lead.low;
        unsigned char high = lead.high;
        int got = 1;
        while (got < lead.length && q < end && *q >= low && *q <= high) {
            code = (code << 6) | (*q & 0x3F);
            ++q;
            ++got;
            low = 0x80;
            high = 0xBF;
        }
        p = q;
        if (got < lead.length) {
            *out++ = u'\uFFFD';
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            *out++ = char16_t(0xD800 + (code >> 10));
            *out++ = char16_t(0xDC00 + (code & 0x3FF));
        } else {
            *out++ = char16_t(code);
        }
    }
    return out - decoded.data();
}

// Decodes the first characters of a UTF-8 text into decoded and returns
// the units written, or -1 when any of its size bytes is not UTF-8 (the
// check goes on past the last character kept, as isUtf8Line's does).
qsizetype decodeUtf8Checked(const char *data, qsizetype size, qsizetype characters, bool cut,
                            DecodedLine &decoded)
{
    constexpr std::uint64_t Highs = 0x8080808080808080ULL;
    char16_t *out = decoded.data();
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + size;
    while (characters > 0 && p < end) {
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            word = qFromLittleEndian(word);
            // Eight ASCII characters.
            if ((word & Highs) == 0 && characters >= 8) {
                for (int i = 0; i < 8; ++i)
                    out[i] = char16_t(p[i]);
                out += 8;
                p += 8;
                characters -= 8;
                continue;
            }
            // Four two-byte letters (a lead byte C2 to DF, then a
            // continuation byte), as four 16-bit lanes.
            constexpr std::uint64_t PairMask = 0xC0E0C0E0C0E0C0E0ULL;
            constexpr std::uint64_t PairBits = 0x80C080C080C080C0ULL;
            constexpr std::uint64_t LeadLow = 0x001E001E001E001EULL; // zero for C0 and C1
            constexpr std::uint64_t LaneHighs = 0x8000800080008000ULL;
            if ((word & PairMask) == PairBits && characters >= 4
                && (((word & LeadLow) + 0x7FFF7FFF7FFF7FFFULL) & LaneHighs) == LaneHighs) {
                const std::uint64_t units
                    = ((word & 0x001F001F001F001FULL) << 6) | ((word >> 8) & 0x003F003F003F003FULL);
                for (int i = 0; i < 4; ++i)
                    out[i] = char16_t(units >> (16 * i));
                out += 4;
                p += 8;
                characters -= 4;
                continue;
            }
        }
        const unsigned char b = *p;
        --characters;
        if (b < 0x80) {
            *out++ = char16_t(b);
            ++p;
            continue;
        }
        // Cyrillic: two bytes.
        if (b >= 0xC2 && b <= 0xDF && end - p >= 2) {
            if ((p[1] & 0xC0) != 0x80)
                return -1;
            *out++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            continue;
        }
        const Utf8Lead lead = utf8Lead(b);
        if (lead.length == 0)
            return -1;
        if (end - p < lead.length) {
            ++characters;
            break; // cut short: the check below decides
        }
        if (p[1] < lead.low || p[1] > lead.high)
            return -1;
        char32_t code = ((b & (0xFF >> (lead.length + 1))) << 6) | (p[1] & 0x3F);
        for (int i = 2; i < lead.length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return -1;
            code = (code << 6) | (p[i] & 0x3F);
        }
        p += lead.length;
        if (code >= 0x10000) {
            code -= 0x10000;
            *out++ = char16_t(0xD800 + (code >> 10));
            *out++ = char16_t(0xDC00 + (code & 0x3FF));
        } else {
            *out++ = char16_t(code);
        }
    }
    if (p < end) {
        Utf8Check check;
        check.feed(reinterpret_cast<const char *>(p), end - p);
        if (!(cut ? check.isValidStart() : check.isValid()))
            return -1;
    }
    return out - decoded.data();
}

} // namespace directorytext
