// The registry update's report: counts per code, the first changes quoted and
// how many more were left out.
#include "core/numbers/registryimport.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestRegistryReport : public QObject
{
    Q_OBJECT

private slots:
    void leftOutCounted_data();
    void leftOutCounted();
};

void TestRegistryReport::leftOutCounted_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("changed");
    QTest::addColumn<QStringList>("tail"); // the lines after the code's counts

    // Each row's counts set both the quoted lines the test builds and the tail it expects; every
    // row expects at most three quoted lines per kind.
    QTest::newRow("all quoted") << 2 << 0 << 0 << QStringList {u"  + a"_s, u"  + b"_s};
    QTest::newRow("exactly the limit") << 3 << 0 << 0 << QStringList {u"  + a"_s, u"  + b"_s, u"  + c"_s};
    // With 128 added and three quoted, the closing line counts 128 − 3 = 125; with nothing removed
    // or changed, no − or ≠ lines appear.
    QTest::newRow("more added") << 128 << 0 << 0
                                << QStringList {u"  + a"_s, u"  + b"_s, u"  + c"_s, u"  + и ещё 125"_s};
    QTest::newRow("more removed") << 0 << 4 << 0
                                  << QStringList {u"  − a"_s, u"  − b"_s, u"  − c"_s, u"  − и ещё 1"_s};
    // Each kind is quoted and counted on its own, in the order +, −, ≠: 5 − 3 = 2, 6 − 3 = 3 and 7
    // − 3 = 4.
    QTest::newRow("more of each") << 5 << 6 << 7
                                  << QStringList {u"  + a"_s, u"  + b"_s, u"  + c"_s, u"  + и ещё 2"_s,
                                                  u"  − a"_s, u"  − b"_s, u"  − c"_s, u"  − и ещё 3"_s,
                                                  u"  ≠ a"_s, u"  ≠ b"_s, u"  ≠ c"_s, u"  ≠ и ещё 4"_s};
}

void TestRegistryReport::leftOutCounted()
{
    QFETCH(int, added);
    QFETCH(int, removed);
    QFETCH(int, changed);
    QFETCH(QStringList, tail);
    const QStringList letters {u"a"_s, u"b"_s, u"c"_s};
    RegistryCodeChanges code;
    code.code = u"912"_s;
    code.added = added;
    code.removed = removed;
    code.changed = changed;
    // mid clamps to the list's length, so a zero count gives an empty list and a larger count
    // gives at most the three letters.
    code.addedLines = letters.mid(0, std::min(added, MaxReportLinesPerCode));
    code.removedLines = letters.mid(0, std::min(removed, MaxReportLinesPerCode));
    code.changedLines = letters.mid(0, std::min(changed, MaxReportLinesPerCode));
    RegistryChangeReport report;
    report.codes = {code};
    report.added = added;
    report.removed = removed;
    report.changed = changed;

    // The first line of the text is not checked; value(1) yields an empty string when the text is
    // shorter, so a missing line fails the comparison.
    const QStringList lines = report.text().split(u'\n');
    QCOMPARE(lines.value(1),
             u"Код 912: добавлено %1, удалено %2, изменено %3"_s.arg(added).arg(removed).arg(changed));
    // mid(2) takes every remaining line, so an extra or missing line also fails.
    QCOMPARE(lines.mid(2), tail);
}

QTEST_APPLESS_MAIN(TestRegistryReport)
#include "tst_registryreport.moc"
