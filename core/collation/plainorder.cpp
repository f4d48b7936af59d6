#include "core/collation/plainorder.h"

#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The only contractions and prefix rules of the root collation made of
// characters that may be plain are prefix rules for the middle dot after l
// and L (Catalan l·l); the others all hold a combining mark. A locale's own
// come from its tailored set. tst_plainorder holds this against ICU's whole
// list of contractions and prefix rules for many locales: making that list
// costs ICU some 50 million instructions, too much for a small file's load.
constexpr char16_t RootPrefixRuled[] = {0x00B7, 0x0387};

// The ranges of the alphabets most lines are written in.
constexpr char16_t AsciiFirst = 0x0020;
constexpr char16_t AsciiLast = 0x007E;
constexpr char16_t CyrillicFirst = 0x0410; // А
constexpr char16_t CyrillicLast = 0x044F; // я

using namespace IcuSortKey;

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

std::unique_ptr<PlainOrder> PlainOrder::make(const icu::Collator &collator)
{
    const UCollator *ucol = collator.toUCollator();
    UErrorCode status = U_ZERO_ERROR;
    if (ucol_getStrength(ucol) != UCOL_SECONDARY
        || ucol_getAttribute(ucol, UCOL_ALTERNATE_HANDLING, &status) != UCOL_NON_IGNORABLE
        || ucol_getAttribute(ucol, UCOL_FRENCH_COLLATION, &status) != UCOL_OFF
        || ucol_getAttribute(ucol, UCOL_CASE_LEVEL, &status) != UCOL_OFF
        || ucol_getAttribute(ucol, UCOL_NUMERIC_COLLATION, &status) != UCOL_OFF
        || ucol_getAttribute(ucol, UCOL_NORMALIZATION_MODE, &status) != UCOL_OFF || U_FAILURE(status))
        return nullptr;
    std::unique_ptr<PlainOrder> order(new PlainOrder(collator));
    bool alphabetsPlain = true;
    for (const auto &[first, last] :
         {std::pair {AsciiFirst, AsciiLast}, std::pair {CyrillicFirst, CyrillicLast}}) {
        for (char16_t c = first; c <= last; ++c)
            alphabetsPlain = order->learn(TableSlots::of(c)) == Plain && alphabetsPlain;
    }
    order->m_alphabetsPlain = alphabetsPlain;

    // Pairs whose answers must be ICU's, or the table is not used at all
    // (another ICU version may write keys in another way).
    const QStringView probes[][2] = {
        {u"Москва#Московская область#495", u"москва#Московская область#495"},
        {u"Абакан", u"Абаза"},
        {u"Елец", u"Ельня"},
        {u"Tele2#Москва", u"Теле2#Москва"},
        {u"Saint-Petersburg 812", u"Saint Petersburg 812"},
        {u"пос. Новый", u"пос.Новый"},
        {u"81537", u"8153"},
        {u"Я", u"я"},
        {u"Z", u"Ж"},
        {u"а-б", u"аб"},
    };
    for (const auto &pair : probes) {
        if (!order->isPlain(pair[0]) || !order->isPlain(pair[1]))
            continue;
        status = U_ZERO_ERROR;
        const int expected = collator.compare(
            reinterpret_cast<const UChar *>(pair[0].utf16()), int32_t(pair[0].size()),
            reinterpret_cast<const UChar *>(pair[1].utf16()), int32_t(pair[1].size()), status);
        if (U_FAILURE(status) || sign(order->compare(pair[0], pair[1])) != sign(expected)
            || sign(order->compare(pair[1], pair[0])) != -sign(expected))
            return nullptr;
    }
    return order;
}

PlainOrder::PlainOrder(const icu::Collator &collator) : m_collator(collator)
{
    for (char16_t c : RootPrefixRuled)
        m_ruled[size_t(TableSlots::of(c))] = true;
    // The locale's own contractions and prefix rules: every character of
    // such a string counts as ruled, which is more than needed and exact.
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::UnicodeSet> tailored(collator.getTailoredSet(status));
    if (U_FAILURE(status) || !tailored) {
        m_ruled.fill(true);
        return;
    }
    for (icu::UnicodeSetIterator it(*tailored); it.next();) {
        if (!it.isString())
            continue;
        const icu::UnicodeString &string = it.getString();
        for (int32_t i = 0; i < string.length(); ++i) {
            const int place = TableSlots::of(string.charAt(i));
            if (place >= 0)
                m_ruled[size_t(place)] = true;
        }
    }
}

PlainOrder::~PlainOrder() = default;

// What a character must be before its weights are looked at: assigned, not a
// combining mark, not one that decomposes into one (ICU would need its
// normalisation for text with those), not NUL.
bool PlainOrder::mayBePlain(char16_t c) const
{
    const int place = TableSlots::of(c);
    return c != 0 && place >= 0 && !m_ruled[size_t(place)] && u_getCombiningClass(UChar32(c)) == 0
        && u_getIntPropertyValue(UChar32(c), UCHAR_LEAD_CANONICAL_COMBINING_CLASS) == 0
        && u_charType(UChar32(c)) != U_UNASSIGNED;
}

PlainOrder::State PlainOrder::learn(int place) const
{
    const std::lock_guard<std::mutex> lock(m_learning);
    State state = m_state[size_t(place)].load(std::memory_order_relaxed);
    if (state != Unknown)
        return state;
    const char16_t c = TableSlots::character(place);
    state = NotPlain;
    std::uint32_t primary = 0;
    if (mayBePlain(c)) {
        // The key of the character alone: primary bytes, the level separator,
        // and the secondary bytes. One common secondary weight means one
        // collation element with a weight (a primary weight comes with a
        // secondary one), so the primary bytes are that element's weight.
        std::uint8_t key[32];
        const UChar unit = c;
        const int32_t length = m_collator.getSortKey(&unit, 1, key, int32_t(sizeof key));
        if (length > 0 && length <= int32_t(sizeof key)) {
            const std::uint8_t *end = key + length - 1; // the terminating zero
            const std::uint8_t *separator
                = std::find(static_cast<const std::uint8_t *>(key), end, LevelSeparator);
            const auto primaryLength = separator - key;
            const auto secondaryLength = end - separator - 1;
            if (primaryLength == 0 && secondaryLength == 0) {
                state = Plain; // no weight at all, like a soft hyphen
            } else if (primaryLength <= 4 && key[0] > MergeSeparatorByte && secondaryLength == 1
                       && separator[1] == SecCommonLow) {
                for (std::ptrdiff_t i = 0; i < 4; ++i)
                    primary = (primary << 8) | (i < primaryLength ? key[i] : 0u);
                state = Plain;
            }
        }
    }
    m_primary[size_t(place)] = primary;
    m_state[size_t(place)].store(state, std::memory_order_release);
    return state;
}

bool PlainOrder::isPlainByTable(const char16_t *from, const char16_t *end) const
{
    for (const char16_t *p = from; p != end; ++p) {
        const int place = TableSlots::of(*p);
        if (place < 0)
            return false;
        State state = m_state[size_t(place)].load(std::memory_order_acquire);
        if (Q_UNLIKELY(state == Unknown))
            state = learn(place);
        if (state != Plain)
            return false;
    }
    return true;
}

bool PlainOrder::isPlain(QStringView text) const
{
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
#ifdef __SSE2__
    if (m_alphabetsPlain && end - p >= 8) {
        // Units in [first, last]: those whose distance from first, with
        // unsigned saturation, is not past last - first.
        const auto inRange = [](__m128i units, char16_t first, char16_t last) {
            const __m128i distance = _mm_sub_epi16(units, _mm_set1_epi16(short(first)));
            return _mm_cmpeq_epi16(_mm_subs_epu16(distance, _mm_set1_epi16(short(last - first))),
                                   _mm_setzero_si128());
        };
        const auto alphabetsOnly = [&inRange](const char16_t *at) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
            const __m128i known = _mm_or_si128(inRange(units, AsciiFirst, AsciiLast),
                                               inRange(units, CyrillicFirst, CyrillicLast));
            return _mm_movemask_epi8(known) == 0xFFFF;
        };
        for (; end - p >= 8; p += 8) {
            if (!alphabetsOnly(p))
                return isPlainByTable(p, end);
        }
        // The last units, read as the last eight of the text.
        return p == end || alphabetsOnly(end - 8) || isPlainByTable(p, end);
    }
#endif
    return isPlainByTable(p, end);
}

int PlainOrder::compare(QStringView a, QStringView b) const
{
    const char16_t *left = a.utf16();
    const char16_t *right = b.utf16();
    const qsizetype leftLength = a.size();
    const qsizetype rightLength = b.size();
    // The same start weighs the same in both: no plain character depends on
    // its neighbours. Four units a step while they agree.
    const qsizetype common = std::min(leftLength, rightLength);
    qsizetype i = 0;
    for (; i + 4 <= common; i += 4) {
        std::uint64_t l;
        std::uint64_t r;
        std::memcpy(&l, left + i, sizeof l);
        std::memcpy(&r, right + i, sizeof r);
        if (l != r)
            break;
    }
    while (i < common && left[i] == right[i])
        ++i;
    // Primary weights from there on; 1 marks the end of a text, below every
    // weight, so that a text that is the start of the other comes first.
    // The next weight from at on, or 1 at the end.
    const auto nextPrimary = [this](const char16_t *text, qsizetype length, qsizetype &at) {
        while (at < length) {
            const std::uint32_t p = m_primary[size_t(TableSlots::of(text[at++]))];
            if (p != 0)
                return p;
        }
        return std::uint32_t(1);
    };
    qsizetype l = i;
    qsizetype r = i;
    for (;;) {
        const std::uint32_t leftPrimary = nextPrimary(left, leftLength, l);
        const std::uint32_t rightPrimary = nextPrimary(right, rightLength, r);
        if (leftPrimary != rightPrimary)
            return leftPrimary < rightPrimary ? -1 : 1;
        if (leftPrimary == 1)
            return 0;
    }
}
