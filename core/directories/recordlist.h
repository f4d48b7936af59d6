#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class Collation;

// Where one line's text lies, and its index in the list.
struct LineRef
{
    const QChar *data;
    std::uint32_t size;
    std::uint32_t index;
    QStringView text() const { return QStringView(data, size); }
};

// An ordered list of record lines with a Sorted state.
//
// While Sorted is off, add() appends. While it is on, add() puts the line in
// its place in the collation order and drops it if an equal line (same
// line ignoring case) is already present. Switching Sorted on sorts the whole
// list without dropping anything. These rules decide which duplicates a user
// sees after the first and later loads, so they are kept exactly; bulk
// operations give the same result as line-by-line adds without the
// quadratic cost.
class RecordList
{
public:
    explicit RecordList(const Collation *collation = nullptr); // nullptr: record order of the user's locale

    int count() const { return int(m_lines.size()); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    const QString &at(int index) const { return m_lines.at(index); }
    const QStringList &lines() const { return m_lines; }

    bool sorted() const { return m_sorted; }
    void setSorted(bool sorted);

    // Removes all lines; Sorted keeps its value.
    void clear();
    // Adds one line by the rule of the current Sorted state.
    void add(const QString &line);
    // Same result as add() for each line in turn.
    void addAll(const QStringList &lines);
    void addAll(QStringList &&lines);
    // Clear, then addAll(other's lines).
    void assign(const RecordList &other);
    // The same, taking other's lines, which leaves other empty.
    void assign(RecordList &&other);

    // Every line once, in the order the lines' texts lie in memory. Sorting
    // scatters the lines; a search that walks them in this order and sorts
    // its few hits afterwards reads memory several times faster than one
    // that walks the list order. Made on first use, dropped on change.
    const std::vector<LineRef> &scanOrder() const;

private:
    const Collation &collation() const;
    void addAllImpl(QStringList &lines, bool take);

    const Collation *m_collation;
    QStringList m_lines;
    bool m_sorted = false;
    bool m_inOrder = true; // in collation order (so far as a sort put it): no lines added unsorted since
    void changed();

    mutable std::vector<LineRef> m_scanOrder; // filled on first use, cleared on change
};
