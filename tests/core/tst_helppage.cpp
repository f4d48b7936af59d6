/*
 * Checks HelpPageLimits::estimate on small pages that all stay under the limit: each row fixes the
 * nesting depth and table depth the scan must report, and a second test requires that upper-casing
 * a whole page changes neither the cost nor either depth.
 */
#include "core/help/helppage.h"

#include <QTest>

using namespace Qt::StringLiterals;

// How deep the page-cost scan sees a page nest. Tag names are compared as
// the browser's parser compares them, lowered: ASCII names in any letter
// case, and names with other letters through their lower case (the Kelvin
// sign lowers to "k", the final sigma stays itself).
class TestHelpPage : public QObject
{
    Q_OBJECT

private slots:
    void nesting_data();
    void nesting();
    void letterCaseCostsNothing_data();
    void letterCaseCostsNothing();
};

void TestHelpPage::nesting_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("tableDepth");

    // The lower-case closers end the capital table, row and cell, so the trailing b opens at depth
    // 1 and the maximum stays 3.
    QTest::newRow("table in capitals") << u"<TABLE><TR><TD>x</td></tr></table><b>"_s << 3 << 1;
    QTest::newRow("closed in other case") << u"<DIV><B>x</b></div><DIV>y</Div><i>"_s << 2 << 0;
    QTest::newRow("cell without a row") << u"<td>x<TD>y"_s << 3 << 1;
    QTest::newRow("row in a table body") << u"<table><TBODY><tr><td><TR><td>"_s << 4 << 1;
    // Each new p, in either case, closes the open one, so the depth never passes 1.
    QTest::newRow("paragraph after paragraph") << u"<P>a<p>b<P>c"_s << 1 << 0;
    // Void elements in any letter case add no depth; only b counts.
    QTest::newRow("void in capitals") << u"<IMG><BR><Hr><b>"_s << 1 << 0;
    QTest::newRow("kelvin sign makes track") << u"<b><trac\u212A><i>"_s << 2 << 0;
    // U+0138 does not lower to k, so this tag is an ordinary element and i nests inside it, giving
    // 3.
    QTest::newRow("other letter is no track") << u"<b><trac\u0138><i>"_s << 3 << 0;
    QTest::newRow("cyrillic closed in other case") << u"<Жук><b></жУК><i>"_s << 2 << 0;
    // The final sigma does not match the plain sigma, so the closer ends nothing and aς, b and i
    // nest to 3.
    QTest::newRow("final sigma is its own") << u"<aς><b></aσ><i>"_s << 3 << 0;
    QTest::newRow("nested tables in capitals")
        << u"<TABLE><TR><TD><Table><Tr><Td><table><tr><td>x"_s << 9 << 3;
}

void TestHelpPage::nesting()
{
    QFETCH(QString, page);
    QFETCH(int, depth);
    QFETCH(int, tableDepth);
    const HelpPageCost cost = HelpPageLimits::estimate(page);
    QVERIFY(!cost.overLimit);
    QCOMPARE(cost.depth, depth);
    QCOMPARE(cost.tableDepth, tableDepth);
}

void TestHelpPage::letterCaseCostsNothing_data()
{
    QTest::addColumn<QString>("page");

    QTest::newRow("tables") << u"<table><tr><td>a</td><td><img src=x></td></tr></table>"_s;
    QTest::newRow("lists") << u"<ul><li>a<li>b</ul><p>c<p>d"_s;
    QTest::newRow("cyrillic names") << u"<жук><б>x</б></жук><жук>"_s;
}

void TestHelpPage::letterCaseCostsNothing()
{
    QFETCH(QString, page);
    const HelpPageCost lower = HelpPageLimits::estimate(page);
    // toUpper also changes the text and the attribute value, not only the tag names.
    const HelpPageCost upper = HelpPageLimits::estimate(page.toUpper());
    QCOMPARE(upper.cost, lower.cost);
    QCOMPARE(upper.depth, lower.depth);
    QCOMPARE(upper.tableDepth, lower.tableDepth);
}

QTEST_GUILESS_MAIN(TestHelpPage)
#include "tst_helppage.moc"
