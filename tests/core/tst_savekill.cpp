// A crash during a settings save (here: SIGKILL at random moments) leaves the
// old file or the new one, never a torn file.
#include "savekillfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;

class TestSaveKill : public QObject
{
    Q_OBJECT

private slots:
    void killDuringSaveLeavesWholeFile();
};

void TestSaveKill::killDuringSaveLeavesWholeFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"kvRuvalo.ini"_s);
    const QByteArray variants[2] = {saveKillVariant(0).toBytes(), saveKillVariant(1).toBytes()};
    QVERIFY(variants[0] != variants[1]);
    QVERIFY(saveKillVariant(0).save(path));

    // How long one save takes here (sanitizer builds are much slower).
    qint64 saveMs = 0;
    {
        QProcess saver;
        saver.start(QStringLiteral(SAVEKILL_HELPER), {path});
        QVERIFY(saver.waitForStarted());
        QElapsedTimer timer;
        int saves = 0;
        while (saves < 4 && saver.waitForReadyRead(30000)) {
            while (saver.canReadLine()) {
                saver.readLine();
                if (++saves == 2)
                    timer.start();
            }
        }
        QVERIFY(saves >= 4);
        saveMs = std::max<qint64>(1, timer.elapsed() / (saves - 2));
        saver.kill();
        QVERIFY(saver.waitForFinished());
    }

    // Seeded from the clock, printed so that a failing run can be repeated.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("seed %u, one save takes about %lld ms", seed, saveMs);
    const int rounds = 60;
    int seenNew = 0;
    for (int round = 0; round < rounds; ++round) {
        QVERIFY(saveKillVariant(0).save(path));
        QProcess saver;
        saver.start(QStringLiteral(SAVEKILL_HELPER), {path});
        QVERIFY2(saver.waitForStarted(), qPrintable(saver.errorString()));
        // Every other round the kill may come before the first save is done;
        // otherwise at a random moment of the saves after it.
        if (round % 2 == 1)
            QVERIFY(saver.waitForReadyRead(30000));
        QTest::qSleep(int(random.bounded(quint32(3 * saveMs + 1))));
        QCOMPARE(::kill(pid_t(saver.processId()), SIGKILL), 0);
        QVERIFY(saver.waitForFinished(10000));
        QCOMPARE(saver.exitStatus(), QProcess::CrashExit);

        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(u"round %1: no settings file"_s.arg(round)));
        const QByteArray bytes = file.readAll();
        QVERIFY2(bytes == variants[0] || bytes == variants[1],
                 qPrintable(u"round %1: torn file of %2 bytes"_s.arg(round).arg(bytes.size())));
        if (bytes == variants[1])
            ++seenNew;
    }
    // The kills must have hit saves that got through, not only start-up.
    QVERIFY2(seenNew > 0, "no save completed in any round: the test kills too early");
    const QStringList leftovers = QDir(dir.path()).entryList(QDir::Files).filter(u".ini."_s);
    qInfo("%d rounds, new content in %d, %lld temporary files left by killed saves", rounds, seenNew,
          qlonglong(leftovers.size()));
}

QTEST_GUILESS_MAIN(TestSaveKill)
#include "tst_savekill.moc"
