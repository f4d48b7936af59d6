// Keys built by table must be ICU's keys, byte for byte, and the sorts made
// with them must give ICU's order and equality.

#include "core/collation/collation.h"
#include "core/collation/sortkeys.h"
#include "core/directories/directoryfile.h"
#include "testconfig.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

class TestSortKeyTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void coverage_data();
    void coverage();
    void keysMatchIcu_data();
    void keysMatchIcu();
    void sortMatchesCompare_data();
    void sortMatchesCompare();
    void smallSortMatchesCompare_data();
    void smallSortMatchesCompare();

private:
    std::unique_ptr<Collation> m_collation;
};

namespace {

// Lines like a directory's, and worse: Russian and Latin words in any case,
// digits, the separators and punctuation the files use, runs of one letter
// (long runs of common accents in the key), ё/Ё beside е/Е, and copies of
// earlier lines in another letter case. extra adds characters the table
// leaves to ICU, so that both kinds of keys meet in one sort.
QStringList generatedLines(quint32 seed, int count, bool extra)
{
    static const QString letters = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
                                   "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"_s;
    static const QString digits = u"0123456789"_s;
    static const QString punctuation = u"#-().,; /\"'!?:_*"_s;
    static const QStringList odd
        = {u"№"_s, u"«"_s,      u"»"_s,      u"е\u0308"_s, u"и\u0306"_s, u"é"_s,  u"ß"_s,
           u"æ"_s, u"\u00A0"_s, u"\u2013"_s, u"Ω"_s,       u"中"_s,      u"\t"_s, u"ﬁ"_s};
    QRandomGenerator random(seed);
    QStringList lines;
    while (lines.size() < count) {
        const int kind = int(random.bounded(10));
        if (kind == 0 && !lines.isEmpty()) {
            const QString &earlier = lines.at(int(random.bounded(lines.size())));
            lines.append(random.bounded(2) ? earlier.toUpper() : earlier.toLower());
            continue;
        }
        QString line;
        const int length = kind == 1 ? int(random.bounded(256)) : int(random.bounded(1, 60));
        while (line.size() < length) {
            const int pick = int(random.bounded(100));
            if (kind == 1 && pick < 50)
                line += QString(int(random.bounded(1, 60)), letters.at(int(random.bounded(letters.size()))));
            else if (pick < 70)
                line += letters.at(int(random.bounded(letters.size())));
            else if (pick < 80)
                line += digits.at(int(random.bounded(digits.size())));
            else if (pick < 97 || !extra)
                line += punctuation.at(int(random.bounded(punctuation.size())));
            else
                line += odd.at(int(random.bounded(odd.size())));
        }
        lines.append(line.left(255));
    }
    return lines;
}

QStringList shippedLines()
{
    QStringList lines;
    for (QStringView name : {TownFileName, MobileFileName, CountryFileName, FriendsFileName}) {
        const DirectoryFileContent content
            = ReadDirectoryFile(QDir(QStringLiteral(RUVALO_SHIPPED_DATA_DIR)).filePath(name.toString()));
        lines += content.lines;
    }
    return lines;
}

int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

} // namespace

void TestSortKeyTable::initTestCase()
{
    m_collation = std::make_unique<Collation>(Collation::Strength::IgnoreCase, u"ru"_s);
    QVERIFY(m_collation->sortKeyTable());
    QVERIFY(shippedLines().size() > 1000);
}

void TestSortKeyTable::coverage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("covered");

    QTest::newRow("town line") << u"Московская область#Подольский район#Подольск#4967"_s << true;
    QTest::newRow("punctuation") << u"пос. Нов-ый (ст.), д 5"_s << true;
    QTest::newRow("ё and Ё") << u"ЁжЁё"_s << true;
    QTest::newRow("Latin and digits") << u"Saint Petersburg 812"_s << true;
    QTest::newRow("combining diaeresis") << u"е\u0308"_s << false;
    QTest::newRow("CJK") << u"中"_s << false;
}

void TestSortKeyTable::coverage()
{
    QFETCH(QString, text);
    QFETCH(bool, covered);
    QCOMPARE(m_collation->sortKeyTable()->covers(text), covered);
    // Keys for the tree order (case counts) are ICU's alone.
    const Collation caseSensitive(Collation::Strength::CaseSensitive, u"ru"_s);
    QVERIFY(!caseSensitive.sortKeyTable());
}

void TestSortKeyTable::keysMatchIcu_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("coveredPercent"); // at least
    QTest::newRow("generated") << generatedLines(20261215, 20000, false) << 100;
    QTest::newRow("generated, odd characters") << generatedLines(7, 5000, true) << 50;
    QTest::newRow("shipped files") << shippedLines() << 95;
}

void TestSortKeyTable::keysMatchIcu()
{
    QFETCH(QStringList, lines);
    QFETCH(int, coveredPercent);
    const SortKeyTable *table = m_collation->sortKeyTable();
    std::vector<unsigned char> key;
    std::vector<unsigned char> partial(64);
    int covered = 0;
    for (const QString &line : lines) {
        key.resize(size_t(SortKeyTable::maxKeyLength(line.size())));
        const int length = table->write(line, key.data());
        QCOMPARE(length >= 0, table->covers(line));
        if (length < 0)
            continue;
        ++covered;
        const QByteArray icu = m_collation->sortKey(line);
        QVERIFY2(QByteArray(reinterpret_cast<const char *>(key.data()), length) == icu, qPrintable(line));
        // Partial keys too: the first pass of a sort mixes table and ICU ones.
        for (int count : {8, 16, 24}) {
            const int icuLength = m_collation->partialSortKey(line, partial.data(), count);
            const int tableLength = table->write(line, key.data(), count);
            QCOMPARE(tableLength, icuLength);
            QVERIFY2(std::equal(key.begin(), key.begin() + tableLength, partial.begin()), qPrintable(line));
        }
    }
    // The table must carry the usual lines, or it saves nothing.
    QVERIFY2(covered * 100 >= lines.size() * coveredPercent, qPrintable(QString::number(covered)));
}

void TestSortKeyTable::sortMatchesCompare_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("generated") << generatedLines(99, 30000, false);
    QTest::newRow("generated, odd characters") << generatedLines(11, 30000, true);
    QStringList shipped = shippedLines();
    shipped += generatedLines(5, 10000, true);
    QTest::newRow("shipped files and generated") << shipped;
}

// The order and the groups of equal lines must be exactly what compare() says.
void checkSorted(const Collation &collation, const QStringList &lines, const CollationOrder &sorted)
{
    QCOMPARE(qsizetype(sorted.order.size()), lines.size());
    std::vector<bool> seen(size_t(lines.size()), false);
    for (size_t i = 0; i < sorted.order.size(); ++i) {
        QVERIFY(!seen[sorted.order[i]]);
        seen[sorted.order[i]] = true;
        if (i == 0) {
            QCOMPARE(sorted.startsGroup[0], std::uint8_t(1));
            continue;
        }
        const QString &before = lines.at(qsizetype(sorted.order[i - 1]));
        const QString &after = lines.at(qsizetype(sorted.order[i]));
        const int c = sign(collation.compare(before, after));
        QVERIFY2(c <= 0, qPrintable(before + u" / "_s + after));
        QVERIFY2((c != 0) == bool(sorted.startsGroup[i]), qPrintable(before + u" / "_s + after));
        if (c == 0)
            QVERIFY(sorted.order[i - 1] < sorted.order[i]); // equal lines keep their order
    }
}

// Once the table is made every sort builds keys by it where it can.
void TestSortKeyTable::sortMatchesCompare()
{
    QFETCH(QStringList, lines);
    QVERIFY(m_collation->sortKeyTable());
    checkSorted(*m_collation, lines, SortByCollation(*m_collation, lines));
}

void TestSortKeyTable::smallSortMatchesCompare_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("in order, with lines equal but for case")
        << QStringList {u"Адыгея#Майкоп"_s, u"адыгея#майкоп"_s, u"Алтай#Бийск"_s, u"Ёлкино"_s, u"Yota"_s};
    QTest::newRow("in order but the last pair")
        << QStringList {u"Адыгея"_s, u"Алтай"_s, u"Барнаул"_s, u"Бийск"_s, u"Белгород"_s};
    QTest::newRow("out of order at the start")
        << QStringList {u"Москва"_s, u"Адыгея"_s, u"Алтай"_s, u"МОСКВА"_s, u"Пермь"_s};
    QTest::newRow("one line") << QStringList {u"Пермь"_s};
    QTest::newRow("shipped files, one after another") << shippedLines();
    // Plain lines meet lines that go to ICU in one sort; a generated list
    // sorted by ICU first takes the path of a file kept in order.
    const QStringList odd = generatedLines(3, 3000, true);
    QTest::newRow("generated, odd characters") << odd;
    QStringList sorted = odd;
    const Collation icuOrder(Collation::Strength::IgnoreCase, u"ru"_s);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&icuOrder](const QString &a, const QString &b) { return icuOrder.compare(a, b) < 0; });
    QTest::newRow("generated, odd characters, in order") << sorted;
}

// Small lists without the table: a list already in order is only checked,
// any other is sorted; both give what compare() says.
void TestSortKeyTable::smallSortMatchesCompare()
{
    QFETCH(QStringList, lines);
    const Collation fresh(Collation::Strength::IgnoreCase, u"ru_RU"_s);
    QVERIFY(!fresh.sortKeyTableIfMade());
    checkSorted(fresh, lines, SortByCollation(fresh, lines));
}

QTEST_GUILESS_MAIN(TestSortKeyTable)
#include "tst_sortkeytable.moc"
