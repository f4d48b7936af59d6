#include "core/collation/collation.h"
#include "core/directories/recordlist.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

using namespace Qt::StringLiterals;

// While refusing is on, every operator new of this program fails: the sort
// then has no memory for its keys. (Qt and ICU allocate with malloc, which
// stays as it is.)
namespace {
std::atomic<bool> refusing {false};
std::atomic<int> refused {0};

struct RefuseAllocations
{
    RefuseAllocations() { refusing = true; }
    ~RefuseAllocations() { refusing = false; }
};
} // namespace

void *operator new(std::size_t size)
{
    if (refusing) {
        ++refused;
        throw std::bad_alloc();
    }
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    if (refusing) {
        ++refused;
        return nullptr;
    }
    return std::malloc(size ? size : 1);
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

class TestRecordList : public QObject
{
    Q_OBJECT

private slots:
    void addWhileUnsorted();
    void addWhileSorted();
    void switchingSorted();
    void clearKeepsSorted();
    void addAllMatchesOneByOne_data();
    void addAllMatchesOneByOne();
    void sortedAddAllOfLongRuns();
    void assign();
    void scanOrderFollowsChanges();
    void sortsWithoutMemoryForKeys();

private:
    const Collation m_order {Collation::Strength::IgnoreCase, u"ru"_s};
};

void TestRecordList::addWhileUnsorted()
{
    RecordList list(&m_order);
    QVERIFY(!list.sorted());
    for (const QString &line : {u"б"_s, u"А"_s, u"а"_s, u"б"_s})
        list.add(line);
    QCOMPARE(list.lines(), QStringList({u"б"_s, u"А"_s, u"а"_s, u"б"_s}));
}

void TestRecordList::addWhileSorted()
{
    RecordList list(&m_order);
    list.setSorted(true);
    for (const QString &line :
         {u"Пермь"_s, u"Абакан"_s, u"ПЕРМЬ"_s, u"ёлки"_s, u"Елки"_s, u"абакан"_s, u"Ж"_s})
        list.add(line);
    // Equal lines (same ignoring case) are dropped; the one present stays.
    QCOMPARE(list.lines(), QStringList({u"Абакан"_s, u"Елки"_s, u"ёлки"_s, u"Ж"_s, u"Пермь"_s}));
}

void TestRecordList::switchingSorted()
{
    RecordList list(&m_order);
    for (const QString &line : {u"в"_s, u"Б"_s, u"а"_s, u"б"_s})
        list.add(line);
    list.setSorted(true);
    // Nothing is dropped when sorting is switched on.
    QCOMPARE(list.count(), 4);
    QCOMPARE(list.at(0), u"а"_s);
    QCOMPARE(list.at(3), u"в"_s);
    QCOMPARE(QStringList({list.at(1), list.at(2)}).join(u','), u"Б,б"_s);

    list.add(u"Г"_s);
    list.setSorted(false);
    list.add(u"а"_s); // appended: Sorted is off
    QCOMPARE(list.lines().last(), u"а"_s);
    QCOMPARE(list.count(), 6);
    list.setSorted(false); // already off: nothing moves
    QCOMPARE(list.lines().last(), u"а"_s);
}

void TestRecordList::clearKeepsSorted()
{
    RecordList list(&m_order);
    list.setSorted(true);
    list.add(u"б"_s);
    list.clear();
    QVERIFY(list.isEmpty());
    QVERIFY(list.sorted());
    list.add(u"б"_s);
    list.add(u"а"_s);
    QCOMPARE(list.lines(), QStringList({u"а"_s, u"б"_s}));
}

void TestRecordList::addAllMatchesOneByOne_data()
{
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<int>("presentCount");
    QTest::addColumn<int>("addedCount");
    QTest::newRow("unsorted, into empty") << false << 0 << 500;
    QTest::newRow("unsorted, after present") << false << 50 << 500;
    QTest::newRow("sorted, into empty") << true << 0 << 3000;
    QTest::newRow("sorted, merged with present") << true << 300 << 3000;
    // Large enough for the keys to be made on two threads.
    QTest::newRow("sorted, large") << true << 1000 << 40000;
}

// Random lines from a small alphabet, so that many differ only in case or
// are equal outright.
static QStringList randomLines(QRandomGenerator &random, int count)
{
    const QString letters = u"аАбБеЕёЁжЖ#1 "_s;
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        QString line;
        const int length = 1 + int(random.bounded(5));
        for (int c = 0; c < length; ++c)
            line.append(letters.at(random.bounded(int(letters.size()))));
        lines.append(line);
    }
    return lines;
}

void TestRecordList::addAllMatchesOneByOne()
{
    QFETCH(bool, sorted);
    QFETCH(int, presentCount);
    QFETCH(int, addedCount);

    QRandomGenerator random(42);
    const QStringList present = randomLines(random, presentCount);
    const QStringList added = randomLines(random, addedCount);

    RecordList bulk(&m_order);
    RecordList single(&m_order);
    // Present lines are put in unsorted and then sorted, so that equal lines
    // are among them, as after a first load.
    bulk.addAll(present);
    single.addAll(present);
    bulk.setSorted(sorted);
    single.setSorted(sorted);
    QCOMPARE(bulk.lines(), single.lines());

    bulk.addAll(added);
    for (const QString &line : added)
        single.add(line);
    QCOMPARE(bulk.count(), single.count());
    QCOMPARE(bulk.lines(), single.lines());
    if (sorted) {
        for (int i = 1; i < bulk.count(); ++i)
            QVERIFY(m_order.compare(bulk.at(i - 1), bulk.at(i)) <= 0);
    }
}

// Many lines that agree in their first letters: the sort splits such runs
// further before it makes whole keys, which must not change the result.
void TestRecordList::sortedAddAllOfLongRuns()
{
    QRandomGenerator random(7);
    QStringList lines;
    const QStringList prefixes = {u"Московская область#"_s, u"МОСКОВСКАЯ ОБЛАСТЬ#"_s, u"Московская обл"_s};
    for (int i = 0; i < 90000; ++i) {
        const QString &prefix = prefixes.at(random.bounded(int(prefixes.size())));
        lines.append(prefix + QString::number(random.bounded(30000))
                     + (random.bounded(2) ? u"#а"_s : u"#А"_s));
    }

    // The line-by-line rule: stable sort, first of every equal run kept.
    QStringList reference = lines;
    std::stable_sort(reference.begin(), reference.end(),
                     [this](const QString &a, const QString &b) { return m_order.compare(a, b) < 0; });
    reference.erase(
        std::unique(reference.begin(), reference.end(),
                    [this](const QString &a, const QString &b) { return m_order.compare(a, b) == 0; }),
        reference.end());

    RecordList list(&m_order);
    list.setSorted(true);
    list.addAll(lines);
    QCOMPARE(list.count(), reference.size());
    QCOMPARE(list.lines(), reference);

    // Switching Sorted on keeps every line, in order.
    RecordList unsorted(&m_order);
    unsorted.addAll(lines);
    unsorted.setSorted(true);
    QCOMPARE(unsorted.count(), lines.size());
    for (int i = 1; i < unsorted.count(); ++i)
        QVERIFY(m_order.compare(unsorted.at(i - 1), unsorted.at(i)) <= 0);
}

void TestRecordList::assign()
{
    RecordList working(&m_order);
    working.addAll({u"б"_s, u"А"_s, u"а"_s, u"Б"_s, u"в"_s});

    RecordList target(&m_order);
    target.assign(working); // unsorted: a plain copy
    QCOMPARE(target.lines(), working.lines());

    target.setSorted(true);
    target.assign(working); // sorted: first of equal lines in order wins
    QCOMPARE(target.lines(), QStringList({u"А"_s, u"б"_s, u"в"_s}));
    QCOMPARE(working.count(), 5);

    RecordList moved(&m_order);
    moved.setSorted(true);
    moved.add(u"я"_s);
    moved.assign(std::move(working));
    QCOMPARE(moved.lines(), QStringList({u"А"_s, u"б"_s, u"в"_s}));
}

// Searches walk the lines through scanOrder(): it must name every line once,
// in memory order, also after the list has changed; short lists and long ones
// are ordered differently.
void TestRecordList::scanOrderFollowsChanges()
{
    const auto covers = [](const RecordList &list) {
        std::vector<bool> visited(size_t(list.count()), false);
        const QChar *previous = nullptr;
        for (const LineRef &line : list.scanOrder()) {
            if (line.index >= visited.size() || visited[line.index] || line.text() != list.at(int(line.index))
                || std::less<>()(line.data, previous))
                return false;
            visited[line.index] = true;
            previous = line.data;
        }
        return std::all_of(visited.begin(), visited.end(), [](bool v) { return v; });
    };
    RecordList list(&m_order);
    list.addAll({u"в"_s, u"а"_s});
    QVERIFY(covers(list));
    list.setSorted(true);
    QVERIFY(covers(list));
    list.add(u"б"_s);
    QVERIFY(covers(list));
    list.addAll({u"г"_s, u"д"_s});
    QVERIFY(covers(list));
    list.clear();
    QVERIFY(list.scanOrder().empty());
    list.add(u"е"_s);
    QVERIFY(covers(list));

    QStringList many;
    for (int i = 0; i < 20000; ++i)
        many.append(u"Город %1"_s.arg((i * 7919) % 20000));
    list.addAll(many);
    QVERIFY(covers(list));
    list.setSorted(true);
    QVERIFY(covers(list));
}

// Without memory for sort keys the lists sort by comparisons instead, with
// the same result: every line kept when Sorted is switched on, the first of
// equal lines when lines are added to a sorted list.
void TestRecordList::sortsWithoutMemoryForKeys()
{
    QRandomGenerator random(11);
    QStringList lines;
    for (int i = 0; i < 3000; ++i) {
        const QString line = u"Область %1#Город %2"_s.arg(random.bounded(40)).arg(random.bounded(300));
        lines.append(random.bounded(2) ? line.toUpper() : line);
    }
    RecordList sortedWithKeys(&m_order);
    sortedWithKeys.addAll(lines);
    sortedWithKeys.setSorted(true);
    RecordList addedWithKeys(&m_order);
    addedWithKeys.setSorted(true);
    addedWithKeys.addAll(lines);

    RecordList sorted(&m_order);
    sorted.addAll(lines);
    RecordList added(&m_order);
    added.setSorted(true);
    refused = 0;
    {
        const RefuseAllocations refuse;
        sorted.setSorted(true);
        added.addAll(lines);
    }
    QVERIFY(refused > 0);
    QCOMPARE(sorted.lines(), sortedWithKeys.lines());
    QCOMPARE(added.lines(), addedWithKeys.lines());
    QVERIFY(added.count() < lines.size());
}

QTEST_GUILESS_MAIN(TestRecordList)
#include "tst_recordlist.moc"
