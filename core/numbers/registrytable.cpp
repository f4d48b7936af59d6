#include "core/numbers/registrytable.h"

#include "core/directories/cp1251.h"
#include "core/numbers/operatorbrands.h"

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

constexpr int MaxRangeDigits = 7;
// "0012345": a number of a range with its leading zeros. Written by hand,
// as every answer shows a few of them.
QString rangeDigits(std::uint64_t local)
{
    if (local >= RegistryCodeFactor)
        return QString::number(local);
    char16_t digits[MaxRangeDigits];
    for (int i = MaxRangeDigits - 1; i >= 0; --i, local /= 10)
        digits[i] = char16_t(u'0' + local % 10);
    return QString(reinterpret_cast<const QChar *>(digits), MaxRangeDigits);
}

// "001-23-45".
QString withDigitGroups(std::uint64_t local)
{
    const QString digits = rangeDigits(local);
    QString text;
    text.reserve(MaxRangeDigits + 2);
    text.append(QStringView(digits).first(3))
        .append(u'-')
        .append(QStringView(digits).sliced(3, 2))
        .append(u'-')
        .append(QStringView(digits).sliced(5, 2));
    return text;
}

constexpr QStringView OverlapProblem = u"диапазон %1 перекрывает диапазон строки %2";

bool before(const RegistryTable::Entry &a, const RegistryTable::Entry &b)
{
    return a.first != b.first ? a.first < b.first : a.span < b.span;
}

} // namespace

QString RegistryRange::operatorText() const
{
    if (brand.isEmpty() || brand == operatorName)
        return operatorName;
    return brand + u" ("_s + operatorName + u')';
}

QString RegistryRange::placeText() const
{
    // Parts of a '|'-joined field, each once; "-" stands for nothing.
    auto partsOf = [](const QString &field) {
        QStringList parts;
        for (const QString &part : field.split(u'|')) {
            const QString p = part.trimmed();
            if (!p.isEmpty() && p != u"-" && !parts.contains(p))
                parts.append(p);
        }
        return parts;
    };
    // Recent files write "-" as the region and name the place in the
    // territory; older ones have no territory, and a region may list
    // several subjects.
    QStringList parts = partsOf(territory);
    if (parts.isEmpty())
        parts = partsOf(region);
    return parts.join(u", "_s);
}

QString RegistryRange::rangeText() const
{
    const QString first = withDigitGroups(from.toULongLong());
    const QString last = withDigitGroups(to.toULongLong());
    QString text;
    text.reserve(2 * code.size() + first.size() + last.size() + 5);
    text.append(code).append(u' ').append(first).append(u" – ").append(code).append(u' ').append(last);
    return text;
}

RegistryTable::RegistryTable()
{
    m_texts.push_back({0, 0, 0}); // id 0: no text
}

RegistryTable::RegistryTable(std::shared_ptr<const Sections> sections) : m_sections(std::move(sections)) { }

QString RegistryTable::text(std::uint32_t id) const
{
    QByteArrayView raw;
    std::uint32_t flags = 0;
    if (!m_sections) {
        if (id == 0 || id >= m_texts.size())
            return {};
        const Text &text = m_texts[id];
        raw = QByteArrayView(m_textBytes.data() + text.offset, qsizetype(text.size));
        flags = text.flags;
    } else {
        const Sections &view = *m_sections;
        if (id == 0 || id >= view.textCount || !view.intact(view.texts + id, sizeof(Text)))
            return {};
        const Text &text = view.texts[id];
        const bool fits = text.offset <= view.textByteCount && text.size <= view.textByteCount - text.offset;
        if (!fits || (text.flags & ~(QuotedText | Windows1251Text)) != 0
            || ((text.flags & QuotedText) && text.size < 2)
            || !view.intact(view.textBytes + text.offset, text.size))
            return {};
        raw = QByteArrayView(view.textBytes + text.offset, qsizetype(text.size));
        flags = text.flags;
    }
    auto decode = [flags](QByteArrayView bytes) {
        return flags & Windows1251Text ? decodeWindows1251(bytes) : QString::fromUtf8(bytes);
    };
    if (flags & QuotedText)
        return decode(raw.sliced(1, raw.size() - 2)).replace(u"\"\""_s, u"\""_s).trimmed();
    return decode(raw);
}

RegistryTable::Entries RegistryTable::entries() const
{
    if (!m_sections)
        return {m_entries.data(), m_entries.size()};
    const Sections &view = *m_sections;
    if (!view.intact(view.entries, view.entryCount * sizeof(Entry)))
        return {};
    return {view.entries, view.entryCount};
}

const RegistryTable::Entry *RegistryTable::entry(qsizetype index) const
{
    if (index < 0 || index >= size())
        return nullptr;
    if (!m_sections)
        return &m_entries[size_t(index)];
    const Entry *at = m_sections->entries + index;
    return m_sections->intact(at, sizeof(Entry)) ? at : nullptr;
}

void RegistryTable::append(RegistryTable &&part)
{
    Q_ASSERT(!m_sections && !part.m_sections);
    if (m_entries.empty() && m_texts.size() == 1) {
        *this = std::move(part);
        return;
    }
    // The part's id k > 0 becomes base + k.
    const auto base = std::uint32_t(m_texts.size() - 1);
    const std::uint64_t byteBase = m_textBytes.size();
    m_textBytes.insert(m_textBytes.end(), part.m_textBytes.begin(), part.m_textBytes.end());
    m_texts.reserve(m_texts.size() + part.m_texts.size() - 1);
    for (size_t k = 1; k < part.m_texts.size(); ++k) {
        Text text = part.m_texts[k];
        text.offset += byteBase;
        m_texts.push_back(text);
    }
    auto shifted = [base](std::uint32_t id) { return id == 0 ? 0 : id + base; };
    m_entries.reserve(m_entries.size() + part.m_entries.size());
    for (Entry entry : part.m_entries) {
        entry.operatorId = shifted(entry.operatorId);
        entry.regionId = shifted(entry.regionId);
        entry.territoryId = shifted(entry.territoryId);
        entry.innId = shifted(entry.innId);
        m_entries.push_back(entry);
    }
    part = RegistryTable();
}

void RegistryTable::finish()
{
    Q_ASSERT(!m_sections);
    // The registry's files come sorted; only a file that is not needs the sort.
    if (!std::is_sorted(m_entries.begin(), m_entries.end(), before))
        std::stable_sort(m_entries.begin(), m_entries.end(), before);
    // Each parse left no overlaps of its own; what remains comes from files
    // parsed without a digit. Keeping them apart keeps find() to one look.
    m_overlaps = 0;
    size_t kept = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (kept > 0 && m_entries[i].first <= m_entries[kept - 1].last()) {
            ++m_overlaps;
            continue;
        }
        m_entries[kept++] = m_entries[i];
    }
    m_entries.resize(kept);
}

qint64 RegistryTable::dropOverlaps(size_t start, const std::vector<qint64> &lines,
                                   QList<std::pair<qint64, QString>> &quoted)
{
    const size_t count = m_entries.size() - start;
    if (count < 2)
        return 0;
    // The file's ranges in order of their first number, each with its line.
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    const Entry *part = m_entries.data() + start;
    const bool sorted = std::is_sorted(part, part + count, before);
    if (!sorted) {
        std::sort(order.begin(), order.end(), [part, &lines](std::uint32_t a, std::uint32_t b) {
            return before(part[a], part[b]) || (!before(part[b], part[a]) && lines[a] < lines[b]);
        });
    }
    // One pass: a range that reaches into the last one kept overlaps it, and
    // of the two the row further down the file goes. The one kept instead
    // starts no earlier, so it cannot reach back into the one before.
    struct Dropped
    {
        qint64 line;
        std::uint32_t index;
        qint64 overlapped;
    };
    std::vector<Dropped> first; // the lowest lines, at most MaxQuotedProblems
    qint64 dropped = 0;
    std::vector<std::uint32_t> kept;
    kept.reserve(count);
    for (std::uint32_t i : order) {
        if (kept.empty() || part[i].first > part[kept.back()].last()) {
            kept.push_back(i);
            continue;
        }
        std::uint32_t loser = i;
        std::uint32_t winner = kept.back();
        if (lines[i] < lines[winner]) {
            std::swap(loser, winner);
            kept.back() = i;
        }
        ++dropped;
        if (first.size() < size_t(MaxQuotedProblems) || lines[loser] < first.back().line) {
            if (first.size() == size_t(MaxQuotedProblems))
                first.pop_back();
            const Dropped row {lines[loser], loser, lines[winner]};
            first.insert(std::upper_bound(first.begin(), first.end(), row,
                                          [](const Dropped &a, const Dropped &b) { return a.line < b.line; }),
                         row);
        }
    }
    for (const Dropped &row : first)
        quoted.append(
            {row.line, OverlapProblem.toString().arg(rangeText(part[row.index])).arg(row.overlapped)});
    if (dropped == 0 && sorted)
        return 0;
    std::vector<Entry> keptEntries;
    keptEntries.reserve(kept.size());
    for (std::uint32_t i : kept)
        keptEntries.push_back(part[i]);
    m_entries.resize(start);
    m_entries.insert(m_entries.end(), keptEntries.begin(), keptEntries.end());
    return dropped;
}

QList<qsizetype> RegistryTable::find(std::uint64_t number) const
{
    QList<qsizetype> found;
    if (const qsizetype index = indexOf(number); index >= 0)
        found.append(index);
    return found;
}

qsizetype RegistryTable::indexOf(std::uint64_t number) const
{
    // No two ranges overlap: only the last one starting at or before number
    // can hold it. Each entry looked at is checked (entry()), so that a view
    // reads only the few blocks its search touches.
    qsizetype low = 0;
    qsizetype high = size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        const Entry *probe = entry(middle);
        if (!probe)
            return -1;
        if (number < probe->first)
            high = middle;
        else
            low = middle + 1;
    }
    if (const Entry *last = low > 0 ? entry(low - 1) : nullptr; last && last->last() >= number)
        return low - 1;
    return -1;
}

QString RegistryTable::rangeText(const Entry &entry)
{
    const std::uint64_t code = entry.first / RegistryCodeFactor;
    const std::uint64_t from = entry.first % RegistryCodeFactor;
    const QString codeText = QString::number(code);
    return codeText + u' ' + withDigitGroups(from) + u" – "_s + codeText + u' '
        + withDigitGroups(from + entry.span);
}

RegistryRange RegistryTable::range(const Entry &entry) const
{
    RegistryRange range;
    const std::uint64_t code = entry.first / RegistryCodeFactor;
    const std::uint64_t from = entry.first % RegistryCodeFactor;
    range.code = QString::number(code);
    range.from = rangeDigits(from);
    range.to = rangeDigits(from + entry.span);
    range.operatorName = text(entry.operatorId);
    range.region = text(entry.regionId);
    range.territory = text(entry.territoryId);
    range.inn = text(entry.innId);
    range.brand = OperatorBrand(range.inn);
    return range;
}
