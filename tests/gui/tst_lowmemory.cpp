// Out of memory while loading town.txt: the program reports it, goes on, and
// still saves its settings at the close. The windows run in a child process
// under a limit on the address space (RLIMIT_AS), with a town.txt made here
// that does not fit under it.
#include "core/directories/loaders.h"
#include "core/settings/inifile.h"
#include "core/views/fullviews.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// gcc says __SANITIZE_ADDRESS__, clang answers __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUVALO_HAS_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef RUVALO_HAS_ADDRESS_SANITIZER
#define RUVALO_HAS_ADDRESS_SANITIZER 0
#endif

using namespace Qt::StringLiterals;

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// lines records of "region#district#town#code", in UTF-8, written a block at a time.
bool writeTowns(const QString &path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    for (int i = 0; i < lines; ++i) {
        block += QStringLiteral("Область %1#Район %2#Посёлок номер %3#%4\n")
                     .arg(i % 89)
                     .arg(i % 2003)
                     .arg(i)
                     .arg(30000 + i % 60000)
                     .toUtf8();
        if (block.size() > (1 << 20) || i + 1 == lines) {
            if (file.write(block) != block.size())
                return false;
            block.clear();
        }
    }
    return file.flush();
}

} // namespace

class TestLowMemory : public QObject
{
    Q_OBJECT

private slots:
    void townsTooLargeForMemory();
};

void TestLowMemory::townsTooLargeForMemory()
{
#if defined(__SANITIZE_ADDRESS__) || RUVALO_HAS_ADDRESS_SANITIZER
    QSKIP("AddressSanitizer reserves more address space than any limit leaves");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"country.txt"_s), "Россия#7\n"));
    QVERIFY(writeFile(dir.filePath(u"mobile.txt"_s), "Пермский край#МТС#912\n"));
    QVERIFY(writeFile(dir.filePath(u"friends.txt"_s), "Работа#Петров#8 912 000-00-01\n"));
    // About 300 bytes a record once read and shown: far more than the limit
    // leaves beside the program itself.
    QVERIFY(writeTowns(dir.filePath(u"town.txt"_s), 2'000'000));
    const QString ini = dir.filePath(u"kvRuvalo.ini"_s);

    QProcess child;
    // No registry of the user's own is looked at.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_s, dir.path());
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(LOWMEMORY_HELPER), {QString::number(400LL << 20), dir.path(), ini});
    QVERIFY2(child.waitForFinished(-1), qPrintable(child.errorString()));
    const QString err = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(err));
    QVERIFY2(err.contains(u"closed"_s), qPrintable(err));
    // The limit did bite: the town directory was reported.
    const bool reported = err.contains(u"message: "_s + TownsFailureMessage.toString())
        || err.contains(u"message: "_s + TownTreeFailureMessage.toString());
    QVERIFY2(reported, qPrintable(err));
    IniFile settings;
    QCOMPARE(settings.load(ini), IniFile::LoadResult::Loaded);
    QVERIFY(settings.hasKey(u"Main", u"FormVersion"));
}

QTEST_GUILESS_MAIN(TestLowMemory)
#include "tst_lowmemory.moc"
