#include "core/concurrency/sidebyside.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <stdexcept>

// Two parts of a large load run side by side: both always end before the call
// returns, whichever of them fails, and the failure reaches the caller.
class TestSideBySide : public QObject
{
    Q_OBJECT

private slots:
    void bothPartsEndBeforeTheCallReturns_data();
    void bothPartsEndBeforeTheCallReturns();
};

void TestSideBySide::bothPartsEndBeforeTheCallReturns_data()
{
    QTest::addColumn<bool>("firstThrows");
    QTest::addColumn<bool>("secondThrows");
    QTest::addColumn<QString>("caught"); // what the caller catches, "" for nothing
    QTest::newRow("both succeed") << false << false << QString();
    QTest::newRow("first fails") << true << false << QStringLiteral("first");
    QTest::newRow("second fails") << false << true << QStringLiteral("second");
    QTest::newRow("both fail") << true << true << QStringLiteral("first");
}

void TestSideBySide::bothPartsEndBeforeTheCallReturns()
{
    QFETCH(bool, firstThrows);
    QFETCH(bool, secondThrows);
    QFETCH(QString, caught);

    std::atomic<bool> firstEnded = false;
    std::atomic<bool> secondEnded = false;
    QString got;
    try {
        RunSideBySide(
            [&] {
                firstEnded = true;
                if (firstThrows)
                    throw std::runtime_error("first");
            },
            [&] {
                // Slower than the first part, so that a call that did not wait
                // for it would return first.
                QThread::msleep(50);
                secondEnded = true;
                if (secondThrows)
                    throw std::runtime_error("second");
            });
    } catch (const std::runtime_error &error) {
        got = QString::fromLatin1(error.what());
    }
    QCOMPARE(got, caught);
    QVERIFY(firstEnded);
    QVERIFY(secondEnded);
}

QTEST_GUILESS_MAIN(TestSideBySide)
#include "tst_sidebyside.moc"
