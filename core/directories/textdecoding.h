#pragma once

#include "core/directories/recordline.h"

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <cstring>

// The bytes of a directory file: its special bytes, its two encodings and
// the decoding of a line's first characters. Shared by the line splitters
// (linesplitting.h) and the reading of files (directoryfile.cpp).
namespace directorytext {

constexpr char CarriageReturn = 13;
constexpr char LineFeed = 10;
constexpr char EndOfFileMark = 26; // Ctrl+Z
constexpr char CommentMark = '$';
// A UTF-8 character takes at most four bytes, so the first 255 characters of
// a line lie within its first 1020 bytes.
constexpr qsizetype MaxUtf8LineBytes = MaxLineLength * 4;

enum class Encoding { Windows1251, Utf8 };

inline bool isBlankByte(char byte)
{
    return static_cast<unsigned char>(byte) <= 32;
}

inline bool startsWithBom(const char *data, qsizetype size)
{
    return size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0;
}

// Allowed range of the second byte after each UTF-8 lead byte (RFC 3629:
// no overlong forms, no surrogates, nothing above U+10FFFF).
struct Utf8Lead
{
    int length;
    unsigned char low;
    unsigned char high;
};

inline Utf8Lead utf8Lead(unsigned char b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return {2, 0x80, 0xBF};
    if (b == 0xE0)
        return {3, 0xA0, 0xBF};
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
        return {3, 0x80, 0xBF};
    if (b == 0xED)
        return {3, 0x80, 0x9F};
    if (b == 0xF0)
        return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3)
        return {4, 0x80, 0xBF};
    if (b == 0xF4)
        return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// Checks, chunk by chunk, whether a file is valid UTF-8 up to its end or its
// Ctrl+Z, and whether it holds any non-ASCII byte.
class Utf8Check
{
public:
    // Returns false once the answer is known without more input.
    bool feed(const char *data, qsizetype size)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(data);
        const auto *end = p + size;
        while (p < end) {
            // Plain ASCII without Ctrl+Z, eight bytes at a time.
            if (m_need == 0 && end - p >= 8) {
                constexpr std::uint64_t Ones = 0x0101010101010101ULL;
                constexpr std::uint64_t Highs = 0x8080808080808080ULL;
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                const std::uint64_t marks = word ^ (Ones * EndOfFileMark);
                if ((word & Highs) == 0 && ((marks - Ones) & ~marks & Highs) == 0) {
                    p += 8;
                    continue;
                }
            }
            // Up to the next word, byte by byte (a failed word test for every
            // byte of Cyrillic text would cost more than the bytes).
            for (const unsigned char *stop = end - p > 8 ? p + 8 : end; p < stop;) {
                const unsigned char b = *p++;
                if (m_need > 0) {
                    if (b < m_low || b > m_high)
                        return fail();
                    m_low = 0x80;
                    m_high = 0xBF;
                    --m_need;
                    continue;
                }
                if (b < 0x80) {
                    if (b == EndOfFileMark)
                        return false;
                    continue;
                }
                // Two-byte letters (Cyrillic) whole.
                if (b >= 0xC2 && b <= 0xDF && p < end && (*p & 0xC0) == 0x80) {
                    m_nonAscii = true;
                    ++p;
                    continue;
                }
                const Utf8Lead lead = utf8Lead(b);
                if (lead.length == 0)
                    return fail();
                m_nonAscii = true;
                m_need = lead.length - 1;
                m_low = lead.low;
                m_high = lead.high;
            }
        }
        return true;
    }

    bool isUtf8() const { return isValid() && m_nonAscii; }
    // The same, but a sequence still open at the end counts: the text may
    // have been cut there.
    bool isUtf8Start() const { return isValidStart() && m_nonAscii; }
    // Valid UTF-8, with or without non-ASCII bytes.
    bool isValid() const { return m_valid && m_need == 0; }
    bool isValidStart() const { return m_valid; }

private:
    bool fail()
    {
        m_valid = false;
        return false;
    }

    int m_need = 0;
    unsigned char m_low = 0x80;
    unsigned char m_high = 0xBF;
    bool m_valid = true;
    bool m_nonAscii = false;
};

// Whether a line of a Windows-1251 file is UTF-8 instead: valid UTF-8 with
// non-ASCII characters. A line added with a UTF-8 editor to a Windows-1251
// file is; a Windows-1251 Russian line practically never is (its letters are
// UTF-8 lead bytes followed by other letters, never by continuation bytes),
// and the check ends at its first letter. cut: the line may go on past size.
bool isUtf8Line(const char *data, qsizetype size, bool cut);

inline bool isSpecial(char c)
{
    return c == CarriageReturn || c == LineFeed || c == EndOfFileMark;
}

// The first CR, LF or Ctrl+Z in [p, end), or end. Eight bytes at a time:
// all three are below 27, which text bytes almost never are, so a word
// without such a byte is skipped whole.
const char *findSpecial(const char *p, const char *end);

// 255 characters, each one or two UTF-16 units.
using DecodedLine = std::array<char16_t, 2 * MaxLineLength>;

// Decodes at most the first 255 characters of a UTF-8 line into out and
// returns the units written; each invalid sequence becomes one U+FFFD.
qsizetype decodeUtf8Lenient(const char *data, qsizetype size, DecodedLine &decoded);

// Decodes the first characters of a UTF-8 text into decoded and returns
// the units written, or -1 when any of its size bytes is not UTF-8 (the
// check goes on past the last character kept, as isUtf8Line's does).
qsizetype decodeUtf8Checked(const char *data, qsizetype size, qsizetype characters, bool cut,
                            DecodedLine &decoded);

} // namespace directorytext
