#include "data/collation.h"

#include <QtGlobal>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <array>
#include <cstring>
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
};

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
        for (uint c = 0; c < 0x10000; ++c) {
            if (QChar(char16_t(c)).isSurrogate()) {
                map[c] = 0;
                continue;
            }
            const QString upper = QString(QChar(char16_t(c))).toUpper();
            map[c] = upper.size() == 1 ? upper.at(0).unicode() : char16_t(0);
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

void upperCasedInto(QStringView text, QString &out)
{
    const char16_t *map = upperTable().map.data();
    out.resize(text.size());
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    const char16_t *src = text.utf16();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t upper = map[src[i]];
        if (Q_UNLIKELY(upper == 0)) {
            out = text.toString().toUpper();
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

UpperCaseFinder::UpperCaseFinder(const QString &upperQuery) : m_query(upperQuery), m_matcher(upperQuery) { }

bool UpperCaseFinder::foundIn(QStringView text)
{
    const qsizetype m = m_query.size();
    if (m == 0)
        return true;
    // Upper-case on the fly, one table look-up per character, and compare
    // only where the first query character turns up. A character without a
    // one-to-one upper case (ß -> SS) sends the line down the exact path.
    const char16_t *map = upperTable().map.data();
    const char16_t *query = reinterpret_cast<const char16_t *>(m_query.utf16());
    const char16_t first = query[0];
    const char16_t *t = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t upper = map[t[i]];
        if (Q_UNLIKELY(upper == 0))
            return slowFoundIn(text);
        if (upper != first || i + m > n)
            continue;
        qsizetype j = 1;
        for (; j < m; ++j) {
            const char16_t next = map[t[i + j]];
            if (next != query[j])
                break;
        }
        if (j == m)
            return true;
    }
    return false;
}

bool UpperCaseFinder::slowFoundIn(QStringView text)
{
    upperCasedInto(text, m_buffer);
    return m_matcher.indexIn(m_buffer) >= 0;
}
