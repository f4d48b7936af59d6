#include "data/recordlist.h"

#include "data/collation.h"
#include "data/sortkeys.h"

#include <algorithm>

RecordList::RecordList(const Collation *collation) : m_collation(collation) { }

const Collation &RecordList::collation() const
{
    return m_collation ? *m_collation : Collation::recordOrder();
}

void RecordList::setSorted(bool sorted)
{
    if (sorted == m_sorted)
        return;
    m_sorted = sorted;
    if (!sorted || m_lines.size() < 2)
        return;
    // Switching on sorts everything and drops nothing.
    const SortKeys keys(collation(), m_lines);
    const std::vector<qsizetype> order = keys.stableOrder();
    QStringList sortedLines;
    sortedLines.reserve(m_lines.size());
    for (qsizetype index : order)
        sortedLines.append(std::move(m_lines[index]));
    m_lines.swap(sortedLines);
    m_upper.clear();
}

void RecordList::clear()
{
    m_lines.clear();
    m_upper.clear();
}

void RecordList::add(const QString &line)
{
    m_upper.clear();
    if (!m_sorted) {
        m_lines.append(line);
        return;
    }
    const Collation &order = collation();
    const auto place = std::lower_bound(
        m_lines.cbegin(), m_lines.cend(), line,
        [&order](const QString &present, const QString &added) { return order.compare(present, added) < 0; });
    if (place != m_lines.cend() && order.compare(*place, line) == 0)
        return;
    m_lines.insert(place - m_lines.cbegin(), line);
}

void RecordList::addAll(const QStringList &lines)
{
    QStringList shared = lines;
    addAllImpl(shared, false);
}

void RecordList::addAll(QStringList &&lines)
{
    addAllImpl(lines, true);
}

// take: the lines may be moved out of lines instead of copied.
void RecordList::addAllImpl(QStringList &lines, bool take)
{
    if (lines.isEmpty())
        return;
    const auto line = [&lines, take](qsizetype index) {
        return take ? std::move(lines[index]) : QString(std::as_const(lines)[index]);
    };
    m_upper.clear();
    if (!m_sorted) {
        if (m_lines.isEmpty())
            m_lines = take ? std::move(lines) : lines;
        else
            m_lines.append(lines);
        return;
    }
    if (lines.size() == 1) {
        add(std::as_const(lines).first());
        return;
    }

    // One by one, each line would go to its place and be dropped when an equal
    // one is present already, either from before or from earlier in lines. A
    // stable sort that keeps the first of every run of equal lines, merged with
    // the present lines (which win over equal new ones), gives the same list.
    const SortKeys added(collation(), lines);
    std::vector<qsizetype> order = added.stableOrder();
    order.erase(std::unique(order.begin(), order.end(),
                            [&added](qsizetype a, qsizetype b) { return added.equal(a, b); }),
                order.end());

    QStringList merged;
    if (m_lines.isEmpty()) {
        merged.reserve(qsizetype(order.size()));
        for (qsizetype index : order)
            merged.append(line(index));
    } else {
        const SortKeys present(collation(), m_lines);
        merged.reserve(m_lines.size() + qsizetype(order.size()));
        qsizetype p = 0;
        auto next = order.cbegin();
        while (p < m_lines.size() && next != order.cend()) {
            const int c = SortKeys::compare(present.key(p), added.key(*next));
            if (c < 0) {
                merged.append(std::move(m_lines[p++]));
            } else if (c > 0) {
                merged.append(line(*next++));
            } else {
                ++next; // an equal line is present: the new one is dropped
            }
        }
        for (; p < m_lines.size(); ++p)
            merged.append(std::move(m_lines[p]));
        for (; next != order.cend(); ++next)
            merged.append(line(*next));
    }
    m_lines.swap(merged);
}

void RecordList::assign(const RecordList &other)
{
    if (&other == this)
        return;
    // Keep other's lines alive while this list is cleared.
    QStringList lines = other.m_lines;
    clear();
    addAllImpl(lines, false);
}

void RecordList::assign(RecordList &&other)
{
    if (&other == this)
        return;
    QStringList lines = std::move(other.m_lines);
    other.clear();
    clear();
    addAllImpl(lines, true);
}

const QString &RecordList::upperAt(int index) const
{
    if (m_upper.size() != m_lines.size()) {
        m_upper.clear();
        m_upper.reserve(m_lines.size());
        for (const QString &line : m_lines)
            m_upper.append(upperCased(line));
    }
    return m_upper.at(index);
}
