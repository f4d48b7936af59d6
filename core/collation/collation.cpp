#include "core/collation/collation.h"

#include "core/collation/collationtables.h"
#include "core/collation/plainorder.h"

#include <QtGlobal>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uiter.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const UChar *icuChars(QStringView text)
{
    return reinterpret_cast<const UChar *>(text.utf16());
}

int32_t icuLength(QStringView text)
{
    return int32_t(text.size());
}

} // namespace

struct Collation::Impl
{
    std::unique_ptr<icu::Collator> collator;
    std::once_flag tableMade;
    std::unique_ptr<SortKeyTable> table;
    std::atomic<const SortKeyTable *> madeTable {nullptr}; // set once the table is complete
    std::once_flag plainOrderMade;
    std::unique_ptr<PlainOrder> plainOrder;
    std::mutex twinsLock;
    std::vector<std::unique_ptr<Collation>> idleTwins;
};

Collation::Twin::Twin(const Collation *owner, std::unique_ptr<Collation> twin)
    : m_owner(owner), m_twin(std::move(twin))
{ }

Collation::Twin::Twin(Twin &&other) noexcept : m_owner(other.m_owner), m_twin(std::move(other.m_twin)) { }

Collation::Twin::~Twin()
{
    if (!m_twin)
        return;
    const std::lock_guard<std::mutex> lock(m_owner->m_impl->twinsLock);
    // Returning it needs no memory beyond what the first return reserved.
    if (m_owner->m_impl->idleTwins.size() < m_owner->m_impl->idleTwins.capacity())
        m_owner->m_impl->idleTwins.push_back(std::move(m_twin));
}

Collation::Twin Collation::twin() const
{
    {
        const std::lock_guard<std::mutex> lock(m_impl->twinsLock);
        if (!m_impl->idleTwins.empty()) {
            std::unique_ptr<Collation> idle = std::move(m_impl->idleTwins.back());
            m_impl->idleTwins.pop_back();
            return Twin(this, std::move(idle));
        }
        if (m_impl->idleTwins.capacity() == 0)
            m_impl->idleTwins.reserve(4);
    }
    return Twin(this, std::make_unique<Collation>(m_strength, m_localeName));
}

const SortKeyTable *Collation::sortKeyTableIfMade() const
{
    return m_impl->madeTable.load(std::memory_order_acquire);
}

const PlainOrder *Collation::plainOrder() const
{
    std::call_once(m_impl->plainOrderMade, [this] {
        if (m_strength == Strength::IgnoreCase)
            m_impl->plainOrder = PlainOrder::make(*m_impl->collator);
    });
    return m_impl->plainOrder.get();
}

QString Collation::userLocaleName()
{
    QByteArray name;
    for (const char *variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        name = qgetenv(variable);
        if (!name.isEmpty())
            break;
    }
    // "ru_RU.UTF-8@euro" -> "ru_RU"
    const qsizetype cut = name.indexOf('.');
    if (cut >= 0)
        name.truncate(cut);
    const qsizetype at = name.indexOf('@');
    if (at >= 0)
        name.truncate(at);
    // The C locale has no alphabet of its own; the program's users read Russian.
    if (name.isEmpty() || name == "C" || name == "POSIX")
        return u"ru"_s;
    return QString::fromLatin1(name);
}

Collation::Collation(Strength strength, const QString &localeName)
    : m_impl(std::make_unique<Impl>()), m_localeName(localeName), m_strength(strength)
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = localeName.toLatin1();
    m_impl->collator.reset(icu::Collator::createInstance(icu::Locale(name.constData()), status));
    if (U_FAILURE(status) || !m_impl->collator) {
        // An unknown or broken locale name must not leave the lists unsorted.
        status = U_ZERO_ERROR;
        m_impl->collator.reset(icu::Collator::createInstance(icu::Locale("ru"), status));
    }
    Q_ASSERT(m_impl->collator);
    m_impl->collator->setStrength(strength == Strength::IgnoreCase ? icu::Collator::SECONDARY
                                                                   : icu::Collator::TERTIARY);
}

Collation::~Collation() = default;

int Collation::compare(QStringView a, QStringView b) const
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result
        = m_impl->collator->compare(icuChars(a), icuLength(a), icuChars(b), icuLength(b), status);
    return int(result);
}

int Collation::appendSortKey(QStringView text, QByteArray &out) const
{
    const qsizetype start = out.size();
    // Most keys are about as long as the text plus a few level separators.
    qsizetype room = text.size() * 2 + 16;
    for (;;) {
        out.resize(start + room);
        const int32_t needed = m_impl->collator->getSortKey(
            icuChars(text), icuLength(text), reinterpret_cast<uint8_t *>(out.data() + start), int32_t(room));
        if (needed <= room) {
            // needed counts the terminating zero, which the keys do without.
            const int length = qMax(needed - 1, 0);
            out.resize(start + length);
            return length;
        }
        room = needed;
    }
}

int Collation::sortKeyInto(QStringView text, unsigned char *out, int capacity) const
{
    return m_impl->collator->getSortKey(icuChars(text), icuLength(text), out, int32_t(capacity));
}

int Collation::partialSortKey(QStringView text, unsigned char *out, int count) const
{
    UCharIterator iterator;
    uiter_setString(&iterator, icuChars(text), icuLength(text));
    uint32_t state[2] = {0, 0};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = ucol_nextSortKeyPart(m_impl->collator->toUCollator(), &iterator, state, out,
                                                 int32_t(count), &status);
    return U_FAILURE(status) ? 0 : int(written);
}

QByteArray Collation::sortKey(QStringView text) const
{
    QByteArray key;
    appendSortKey(text, key);
    return key;
}

namespace {

using namespace IcuSortKey;

// ICU's whole key of text (with its terminating zero removed).
std::vector<unsigned char> icuKey(const icu::Collator &collator, const char16_t *text, int length)
{
    std::vector<unsigned char> key(size_t(length) * 16 + 16);
    const int32_t needed
        = collator.getSortKey(reinterpret_cast<const UChar *>(text), length, key.data(), int32_t(key.size()));
    key.resize(size_t(qMax(needed - 1, 0)));
    return key;
}

// The primary part of a key: the bytes before the first level separator.
std::vector<unsigned char> primaryPart(const std::vector<unsigned char> &key)
{
    const auto end = std::find(key.begin(), key.end(), LevelSeparator);
    return std::vector<unsigned char>(key.begin(), end);
}

} // namespace

const SortKeyTable *Collation::sortKeyTable() const
{
    std::call_once(m_impl->tableMade, [this] {
        const icu::Collator &collator = *m_impl->collator;
        const UCollator *ucol = collator.toUCollator();
        UErrorCode status = U_ZERO_ERROR;
        // The table writes the levels up to the secondary in ICU's plain
        // form: no shifted punctuation, no backwards accents, no case level,
        // no numbers read as numbers, no normalisation pass.
        if (m_strength != Strength::IgnoreCase
            || ucol_getAttribute(ucol, UCOL_ALTERNATE_HANDLING, &status) != UCOL_NON_IGNORABLE
            || ucol_getAttribute(ucol, UCOL_FRENCH_COLLATION, &status) != UCOL_OFF
            || ucol_getAttribute(ucol, UCOL_CASE_LEVEL, &status) != UCOL_OFF
            || ucol_getAttribute(ucol, UCOL_NUMERIC_COLLATION, &status) != UCOL_OFF
            || ucol_getAttribute(ucol, UCOL_NORMALIZATION_MODE, &status) != UCOL_OFF || U_FAILURE(status))
            return;

        auto table = std::make_unique<SortKeyTable>();
        table->m_entries.resize(TableSlots::Count);
        UCollationElements *elements = ucol_openElements(ucol, nullptr, 0, &status);
        if (U_FAILURE(status))
            return;
        for (char32_t c = 1; c < 0x2130; ++c) {
            const int slot = TableSlots::of(char16_t(c));
            if (slot < 0)
                continue;
            // Combining marks and characters that decompose into one would
            // need the normalisation ICU does on such text.
            if (u_getCombiningClass(UChar32(c)) != 0
                || u_getIntPropertyValue(UChar32(c), UCHAR_LEAD_CANONICAL_COMBINING_CLASS) != 0
                || u_charType(UChar32(c)) == U_UNASSIGNED)
                continue;
            const char16_t unit = char16_t(c);
            status = U_ZERO_ERROR;
            ucol_setText(elements, reinterpret_cast<const UChar *>(&unit), 1, &status);
            // The 64-bit elements come as 32-bit halves: primary high half,
            // secondary and tertiary high bytes; then, marked as continuation,
            // the low halves.
            struct Element
            {
                std::uint32_t primary;
                std::uint16_t secondary;
            };
            std::vector<Element> found;
            for (int32_t half;
                 (half = ucol_next(elements, &status)) != UCOL_NULLORDER && U_SUCCESS(status);) {
                const std::uint32_t bits = std::uint32_t(half);
                if ((bits & 0xC0) == 0xC0 && !found.empty()) {
                    found.back().primary |= bits >> 16;
                    found.back().secondary |= std::uint16_t((bits >> 8) & 0xFF);
                } else {
                    found.push_back({bits & 0xFFFF0000u, std::uint16_t(bits & 0xFF00)});
                }
            }
            if (U_FAILURE(status))
                continue;
            SortKeyTable::Entry entry;
            int primaries = 0;
            int secondaries = 0;
            bool fits = true;
            for (const Element &element : found) {
                if (element.primary != 0)
                    ++primaries;
                if (element.secondary != 0) {
                    if (secondaries == 3) {
                        fits = false;
                        break;
                    }
                    entry.secondaries[secondaries++] = element.secondary;
                }
            }
            if (!fits || primaries > 1)
                continue;
            // The primary weight as the key holds it (after the locale's
            // script reordering), and whether its lead byte is left out
            // between neighbours that share it.
            if (primaries == 1) {
                const std::vector<unsigned char> one = primaryPart(icuKey(collator, &unit, 1));
                const char16_t twice[2] = {unit, unit};
                const std::vector<unsigned char> two = primaryPart(icuKey(collator, twice, 2));
                if (one.empty() || one.size() > 4 || one[0] <= MergeSeparatorByte)
                    continue;
                std::uint32_t primary = 0;
                for (size_t i = 0; i < 4; ++i)
                    primary = (primary << 8) | (i < one.size() ? one[i] : 0u);
                std::vector<unsigned char> repeated = one;
                repeated.insert(repeated.end(), one.begin() + 1, one.end());
                if (one.size() > 1 && two == repeated) {
                    entry.compressible = true;
                } else {
                    repeated = one;
                    repeated.insert(repeated.end(), one.begin(), one.end());
                    if (two != repeated)
                        continue;
                }
                entry.primary = primary;
            }
            entry.covered = true;
            table->m_entries[size_t(slot)] = entry;
        }
        ucol_closeElements(elements);

        // A contraction (or a prefix rule) made only of covered characters
        // would change their elements in such text: one of its characters,
        // the rarer one by its code (the middle dot rather than l in l·),
        // goes to ICU.
        status = U_ZERO_ERROR;
        USet *contractions = uset_openEmpty();
        ucol_getContractionsAndExpansions(ucol, contractions, nullptr, true, &status);
        if (U_FAILURE(status)) {
            uset_close(contractions);
            return;
        }
        std::vector<std::u16string> strings;
        for (int32_t i = 0, n = uset_getItemCount(contractions); i < n; ++i) {
            UChar32 start;
            UChar32 end;
            std::array<UChar, 64> buffer;
            UErrorCode itemStatus = U_ZERO_ERROR;
            const int32_t length = uset_getItem(contractions, i, &start, &end, buffer.data(),
                                                int32_t(buffer.size()), &itemStatus);
            if (U_FAILURE(itemStatus)) {
                uset_close(contractions);
                return;
            }
            if (length > 0) {
                strings.emplace_back(reinterpret_cast<const char16_t *>(buffer.data()), size_t(length));
            } else {
                for (UChar32 c = start; c <= end && c < 0x10000; ++c)
                    strings.emplace_back(1, char16_t(c));
            }
        }
        uset_close(contractions);
        for (bool changed = true; changed;) {
            changed = false;
            for (const std::u16string &string : strings) {
                if (!table->covers(QStringView(string)))
                    continue;
                const char16_t rarest = *std::max_element(string.begin(), string.end());
                table->m_entries[size_t(TableSlots::of(rarest))].covered = false;
                changed = true;
            }
        }

        // Keys of a few texts must come out exactly as ICU makes them, or the
        // table is not used at all (another ICU version may write keys in
        // another way).
        const QString probes[] = {
            u"Москва#Московская область#495"_s,
            u"ЁЛКИ-палки (пос. Ёлкино), д. 5; Ж/Д"_s,
            u"Щёлково#ё#е#Ё#Е#ЕЁ#её#йЙ#ъЪьЬ"_s,
            u"Saint-Petersburg#Санкт-Петербург 812#a1b2"_s,
            QString(40, u'а') + u'ё' + QString(70, u'Я') + u"ёЁ"_s,
            u"ё"_s + QString(3, u'#') + u"a.z,б я"_s,
        };
        std::vector<unsigned char> written;
        for (const QString &probe : probes) {
            if (!table->covers(probe))
                continue;
            written.resize(size_t(SortKeyTable::maxKeyLength(probe.size())));
            const int length = table->write(probe, written.data());
            written.resize(size_t(qMax(length, 0)));
            if (written
                != icuKey(collator, reinterpret_cast<const char16_t *>(probe.utf16()), int(probe.size())))
                return;
        }
        m_impl->table = std::move(table);
        m_impl->madeTable.store(m_impl->table.get(), std::memory_order_release);
    });
    return m_impl->table.get();
}

bool SortKeyTable::covers(QStringView text) const
{
    for (QChar c : text) {
        const int s = TableSlots::of(c.unicode());
        if (s < 0 || !m_entries[size_t(s)].covered)
            return false;
    }
    return true;
}

int SortKeyTable::write(QStringView text, unsigned char *out, int limit) const
{
    const Entry *entries = m_entries.data();
    const char16_t *chars = text.utf16();
    const qsizetype length = text.size();
    unsigned char *o = out;
    // Primary level, with ICU's compression of lead bytes shared by
    // neighbours. Every character is looked at, even past the limit, so
    // that a text the table does not cover is always noticed.
    std::uint32_t previous = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const int s = TableSlots::of(chars[i]);
        if (Q_UNLIKELY(s < 0 || !entries[s].covered))
            return -1;
        const Entry &entry = entries[s];
        const std::uint32_t p = entry.primary;
        if (p == 0)
            continue;
        const std::uint32_t lead = p >> 24;
        if (!entry.compressible || lead != (previous >> 24)) {
            if (previous != 0) {
                if (p < previous) {
                    if (lead > MergeSeparatorByte)
                        *o++ = PrimaryCompressionLow;
                } else {
                    *o++ = PrimaryCompressionHigh;
                }
            }
            *o++ = static_cast<unsigned char>(lead);
            previous = entry.compressible ? p : 0;
        }
        const unsigned char b2 = static_cast<unsigned char>(p >> 16);
        if (b2 != 0) {
            *o++ = b2;
            const unsigned char b3 = static_cast<unsigned char>(p >> 8);
            if (b3 != 0) {
                *o++ = b3;
                const unsigned char b4 = static_cast<unsigned char>(p);
                if (b4 != 0)
                    *o++ = b4;
            }
        }
    }
    if (limit >= 0 && o - out >= limit)
        return limit;
    *o++ = LevelSeparator;

    // Secondary level: runs of common weights become one byte (or a few),
    // which tells whether the run ends below or above the common weight.
    int commons = 0;
    const auto endRun = [&o, &commons](std::uint16_t next) {
        if (commons == 0)
            return;
        --commons;
        while (commons >= SecCommonMaxCount) {
            *o++ = SecCommonMiddle;
            commons -= SecCommonMaxCount;
        }
        *o++ = static_cast<unsigned char>(next < CommonSecondary ? SecCommonLow + commons
                                                                 : SecCommonHigh - commons);
        commons = 0;
    };
    for (qsizetype i = 0; i < length; ++i) {
        const Entry &entry = entries[TableSlots::of(chars[i])];
        for (std::uint16_t secondary : entry.secondaries) {
            if (secondary == 0)
                break;
            if (secondary == CommonSecondary) {
                ++commons;
                continue;
            }
            endRun(secondary);
            *o++ = static_cast<unsigned char>(secondary >> 8);
            if ((secondary & 0xFF) != 0)
                *o++ = static_cast<unsigned char>(secondary);
        }
    }
    endRun(EndSecondary);
    const int written = int(o - out);
    return limit >= 0 && written > limit ? limit : written;
}

const Collation &Collation::recordOrder()
{
    static const Collation collation(Strength::IgnoreCase);
    return collation;
}

const Collation &Collation::treeOrder()
{
    static const Collation collation(Strength::CaseSensitive);
    return collation;
}

namespace {

// Upper case of each UTF-16 unit, or 0 where the unit upper-cases to more than
// one character (ß -> SS) or is a surrogate: those texts take the slow path.
struct UpperTable
{
    std::vector<char16_t> map;
    UpperTable() : map(0x10000)
    {
        // Upper-casing never depends on the neighbours and never drops a
        // character, so a block of characters that keeps its length maps each
        // one to one: 256 calls instead of one per character (the table is
        // made at start-up, for the start-up switch).
        constexpr uint Block = 256;
        QString block(Block, Qt::Uninitialized);
        for (uint first = 0; first < 0x10000; first += Block) {
            if (QChar(char16_t(first)).isSurrogate())
                continue; // whole blocks of surrogates: 0, the slow path
            for (uint i = 0; i < Block; ++i)
                block[i] = QChar(char16_t(first + i));
            const QString upper = block.toUpper();
            if (upper.size() == qsizetype(Block)) {
                for (uint i = 0; i < Block; ++i)
                    map[first + i] = upper.at(i).unicode();
                continue;
            }
            for (uint c = first; c < first + Block; ++c) {
                const QString one = QString(QChar(char16_t(c))).toUpper();
                map[c] = one.size() == 1 ? one.at(0).unicode() : char16_t(0);
            }
        }
        // 0 marks the slow path, so NUL takes it too; the result is the same.
        map[0] = 0;
    }
};

const UpperTable &upperTable()
{
    static const UpperTable table;
    return table;
}

} // namespace

const char16_t *upperCaseTable()
{
    return upperTable().map.data();
}

void upperCasedInto(QStringView text, QString &out)
{
    const char16_t *map = upperCaseTable();
    out.resize(text.size());
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    const char16_t *src = text.utf16();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t upper = map[src[i]];
        if (Q_UNLIKELY(upper == 0)) {
            // Upper-cased from a copy kept as it is: Qt's in-place upper-casing
            // of a temporary turns lone surrogates after a lengthening
            // character (ß) into U+FFFD, the copying one keeps them.
            const QString copy = text.toString();
            out = copy.toUpper();
            return;
        }
        dst[i] = upper;
    }
}

QString upperCased(QStringView text)
{
    QString out;
    upperCasedInto(text, out);
    return out;
}
