// ruvalo --update-registry FILE... [--force]: its switches, exit codes and
// messages, from the command's function and from the built program.
#include "cli/registrycommand.h"
#include "support/program.h"
#include "testconfig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// Every generated file starts with this line; each row that follows has one semicolon-separated
// field per header column.
const QByteArray Header = "АВС/ DEF;От;До;Емкость;Оператор;Регион;Территория ГАР;ИНН\n";

// Builds count ranges under code 912, each 1000 numbers wide and padded to seven digits. For i = 2
// the row is 912;0002000;0002999;1000;... with operatorName in the operator field.
QByteArray rows(int count, const QByteArray &operatorName)
{
    QByteArray bytes = Header;
    for (int i = 0; i < count; ++i)
        bytes += "912;" + QByteArray::number(i * 1000).rightJustified(7, '0') + ';'
            + QByteArray::number(i * 1000 + 999).rightJustified(7, '0') + ";1000;" + operatorName
            + ";-;Пермский край;1\n";
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Returns true only if the file opened and every byte was written; Truncate drops any longer
    // content left from before.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file also gives an empty array, so callers compare against expected content
    // instead of testing for an error.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One registry file: rows ranges of step numbers each, perCode to a code from
// firstCode on, all of one operator and region.
QByteArray registryFile(int firstCode, int rows, int perCode, int step, const QByteArray &operatorName,
                        const QByteArray &region)
{
    QByteArray bytes = Header;
    // This only reserves capacity, so a row longer than the estimate is still appended.
    bytes.reserve(rows * 72);
    for (int i = 0; i < rows; ++i) {
        // Rows cycle through perCode ranges per code. With perCode 600 and step 10000, row 601
        // gets code firstCode+1 and starts at 10000, so its range is 0010000 to 0019999.
        const int from = (i % perCode) * step;
        bytes += QByteArray::number(firstCode + i / perCode) + ';'
            + QByteArray::number(from).rightJustified(7, '0') + ';'
            + QByteArray::number(from + step - 1).rightJustified(7, '0') + ';' + QByteArray::number(step)
            + ";ПАО \"" + operatorName + "\";-;" + region + ";1\n";
    }
    return bytes;
}

// The four files of a registry of 450,000 rows, as large as the real one, into folder.
QStringList writeRegistrySet(const QString &folder, const QByteArray &operatorName, const QByteArray &region)
{
    // Each file covers 100 codes: 60000/600, 60000/600, 30000/300 and 300000/3000. The rows add up
    // to 450000. Code 999's last range is 2999000 to 2999999, and code 399's last range is 5990000
    // to 5999999.
    const struct
    {
        const char *name;
        int firstCode, rows, perCode, step;
    } files[] = {{"ABC-3xx.csv", 300, 60000, 600, 10000},
                 {"ABC-4xx.csv", 400, 60000, 600, 10000},
                 {"ABC-8xx.csv", 800, 30000, 300, 10000},
                 {"DEF-9xx.csv", 900, 300000, 3000, 1000}};
    QStringList paths;
    // The mkpath result is not checked; if the folder is missing, writeFile fails and an empty
    // list is returned.
    QDir().mkpath(folder);
    for (const auto &file : files) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(file.name));
        // Returns an empty list as soon as one file fails, leaving the files already written in
        // place.
        if (!writeFile(
                path, registryFile(file.firstCode, file.rows, file.perCode, file.step, operatorName, region)))
            return {};
        paths.append(path);
    }
    return paths;
}

// A device that takes nothing, as a full disk.
class FullDisk : public QIODevice
{
public:
    // The device opens itself so that writes reach writeData without the caller opening it.
    FullDisk() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // Every write fails with errno set to ENOSPC, the error code for no space left on the device.
    qint64 writeData(const char *, qint64) override
    {
        errno = ENOSPC;
        return -1;
    }
};

} // namespace

class TestRegistryCommand : public QObject
{
    Q_OBJECT

private slots:
    void options_data();
    void options();
    void command_data();
    void command();
    void program();
    void numberAnsweredDuringInstall();
};

void TestRegistryCommand::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<ProgramMode>("mode");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("error");
    // --force may come before --update-registry, and every later word that is not a switch is
    // taken as a file.
    const auto update = ProgramMode::UpdateRegistry;
    QTest::newRow("one file") << QStringList {u"--update-registry"_s, u"DEF-9xx.csv"_s} << update
                              << QStringList {u"DEF-9xx.csv"_s} << false << QString();
    QTest::newRow("two files, forced")
        << QStringList {u"--force"_s, u"--update-registry"_s, u"a.csv"_s, u"b.csv"_s} << update
        << QStringList {u"a.csv"_s, u"b.csv"_s} << true << QString();
    QTest::newRow("no file") << QStringList {u"--update-registry"_s} << ProgramMode::Error << QStringList()
                             << false << u"ruvalo: после --update-registry нужны файлы реестра\n"_s;
    // Without --update-registry, --force gets the message used for an unknown argument.
    QTest::newRow("force alone") << QStringList {u"--force"_s} << ProgramMode::Error << QStringList() << false
                                 << u"ruvalo: непонятный аргумент «--force»\n"_s;
}

void TestRegistryCommand::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(ProgramMode, mode);
    QFETCH(QStringList, files);
    QFETCH(bool, force);
    QFETCH(QString, error);
    const ProgramOptions options = ParseProgramOptions(arguments);
    QCOMPARE(options.mode, mode);
    QCOMPARE(options.registryFiles, files);
    QCOMPARE(options.force, force);
    QCOMPARE(options.error, error);
}

void TestRegistryCommand::command_data()
{
    QTest::addColumn<QByteArray>("download");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outStart");
    QTest::addColumn<QString>("errStart");
    // The installed file holds 100 ranges, so the 120-range download is accepted, while the
    // 50-range one removes half of them and is refused unless forced.
    const QByteArray more = rows(120, "Новый");
    const QByteArray fewer = rows(50, "Новый");
    // The exit codes in these rows are 0 for installed, 1 for refused as too small, 2 for a file
    // that is not a registry and 3 for a write that failed.
    QTest::newRow("installed") << more << false << false << 0
                               << u"Реестр обновлён:\nDEF-9xx.csv: 120 диапазонов"_s << QString();
    QTest::newRow("shrinking, refused")
        << fewer << false << false << 1 << QString()
        << u"ruvalo: реестр не обновлён: новые файлы намного меньше прежних:\n"
           u"DEF-9xx.csv: удаляется диапазонов 50 из 100, останется 50; файл 3 КБ вместо 6 КБ\n"
           u"Чтобы установить их всё равно, добавьте --force.\n"_s;
    QTest::newRow("shrinking, forced") << fewer << true << false << 0 << u"Реестр обновлён:"_s << QString();
    // This row is forced, so only the header check can stop the install, not the size check.
    QTest::newRow("bad file") << QByteArray("Имя;Телефон\nИван;123\n") << true << false << 2 << QString()
                              << u"ruvalo: реестр не обновлён: DEF-9xx.csv: неверная строка заголовка"_s;
    QTest::newRow("disk full")
        << more << false << true << 3 << QString()
        << u"ruvalo: Реестр не обновлён: не могу записать DEF-9xx.csv: на диске нет места\n"_s;
}

void TestRegistryCommand::command()
{
    QFETCH(QByteArray, download);
    QFETCH(bool, force);
    QFETCH(bool, fullDisk);
    QFETCH(int, exitCode);
    QFETCH(QString, outStart);
    QFETCH(QString, errStart);
    QTemporaryDir home;
    const RegistryLocations locations {home.filePath(u"ruvalo/registry"_s), QString(), home.path()};
    // The old file is placed in userDir so that the command has a registry to replace.
    QVERIFY(QDir().mkpath(locations.userDir));
    const QString installed = QDir(locations.userDir).filePath(u"DEF-9xx.csv"_s);
    const QByteArray old = rows(100, "Старый");
    QVERIFY(writeFile(installed, old));
    const QString source = home.filePath(u"DEF-9xx.csv"_s);
    QVERIFY(writeFile(source, download));

    QStringList arguments {u"--update-registry"_s, source};
    if (force)
        arguments.append(u"--force"_s);
    RegistryWriteThrough writeThrough;
    if (fullDisk)
        writeThrough = [](QFileDevice &) { return std::make_unique<FullDisk>(); };
    const CommandOutput output = RunRegistryUpdate(ParseProgramOptions(arguments), locations, writeThrough);
    // Only the start of each stream is checked, because counts and sizes may follow.
    QVERIFY2(output.out.startsWith(outStart), qPrintable(output.out));
    QVERIFY2(output.err.startsWith(errStart), qPrintable(output.err));
    // Any string starts with an empty one, so these two checks make sure a stream that is expected
    // to be empty really is.
    QCOMPARE(output.out.isEmpty(), outStart.isEmpty());
    QCOMPARE(output.err.isEmpty(), errStart.isEmpty());
    QCOMPARE(output.exitCode, exitCode);
    // The installed file changes only on success; after any refusal or failure it must still hold
    // the old 100 ranges byte for byte.
    QCOMPARE(readFile(installed), exitCode == 0 ? download : old);
}

// The built program, with its data folder from XDG_DATA_HOME: three ranges
// in place of the shipped registry are refused, then installed with --force.
void TestRegistryCommand::program()
{
    QTemporaryDir home;
    const QString source = home.filePath(u"DEF-9xx.csv"_s);
    QVERIFY(writeFile(source, rows(3, "Новый")));
    QProcessEnvironment env = testsupport::environmentWithoutDisplay();
    env.insert(u"XDG_DATA_HOME"_s, home.path());
    const QString installed = home.filePath(u"ruvalo/registry/DEF-9xx.csv"_s);
    // The unforced run comes first and must leave nothing installed, so the forced run starts from
    // the same empty folder.
    for (const bool force : {false, true}) {
        QProcess process;
        process.setProcessEnvironment(env);
        QStringList arguments {u"--update-registry"_s, source};
        if (force)
            arguments.append(u"--force"_s);
        process.start(QStringLiteral(RUVALO_STAGE_DIR "/ruvalo"), arguments);
        // If the run is still going after 60 seconds, the check fails and shows the process error
        // string.
        QVERIFY2(process.waitForFinished(60000), qPrintable(process.errorString()));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        if (force) {
            QVERIFY2(out.startsWith(u"Реестр обновлён:\nDEF-9xx.csv: 3 диапазона"_s), qPrintable(out + err));
            QCOMPARE(process.exitCode(), 0);
            QCOMPARE(readFile(installed), rows(3, "Новый"));
        } else {
            // The refusal reports the 3 ranges of the new file as what would remain.
            QVERIFY2(err.contains(u"останется 3;"_s), qPrintable(out + err));
            QCOMPARE(process.exitCode(), 1);
            // A refused install must leave no target file at all, not even a partly written one.
            QVERIFY(!QFile::exists(installed));
        }
    }
}

// ruvalo --number asked again and again while another process installs a
// registry of 450,000 rows over the user's, from one set to the other and back:
// every answer is the whole of one set's, never a mix or a half-written file.
void TestRegistryCommand::numberAnsweredDuringInstall()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // The two sets differ in operator name and region, so every answer shows which set it came
    // from.
    const QStringList oldSet = writeRegistrySet(home.filePath(u"old"_s), "Старый", "Пермский край");
    const QStringList newSet = writeRegistrySet(home.filePath(u"new"_s), "Новый", "Тверская область");
    QVERIFY(!oldSet.isEmpty() && !newSet.isEmpty());
    QProcessEnvironment env = testsupport::environmentWithoutDisplay();
    // Data and config both go under the temporary home, so the installs replace files there.
    env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, home.path());
    const QString program = QStringLiteral(RUVALO_STAGE_DIR "/ruvalo");
    const auto install = [&](QProcess &process, const QStringList &files) {
        process.setProcessEnvironment(env);
        process.start(program, QStringList {u"--update-registry"_s} + files + QStringList {u"--force"_s});
    };
    // The last range of the last file and of the first one.
    const QStringList numbers {u"+7 999 299-95-00"_s, u"8 399 599-00-00"_s};
    // The exit code, output and error text are joined into one string, so a single comparison
    // checks all three.
    const auto answer = [&](const QString &number) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, {u"--number"_s, number});
        process.waitForFinished(120000);
        // The time there moves on between answers; the rest must not.
        QStringList out = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
        out.removeIf([](const QString &line) { return line.startsWith(u"Сейчас там"_s); });
        return QString::number(process.exitCode()) + u'\n' + out.join(u'\n')
            + QString::fromUtf8(process.readAllStandardError());
    };
    // Succeeds only when the install exits normally with code 0 within 300 seconds.
    const auto installed = [&](const QStringList &files) {
        QProcess process;
        install(process, files);
        return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    };

    // The reference answers come from each set installed on its own, with nothing running
    // alongside.
    QVERIFY(installed(oldSet));
    QStringList oldAnswers;
    for (const QString &number : numbers)
        oldAnswers.append(answer(number));
    QVERIFY(installed(newSet));
    QStringList newAnswers;
    for (const QString &number : numbers) {
        newAnswers.append(answer(number));
        // These checks confirm that the two sets really answer differently, so a later match shows
        // which set was in use.
        QVERIFY2(newAnswers.last().contains(u"Новый"_s), qPrintable(newAnswers.last()));
        QVERIFY2(oldAnswers[newAnswers.size() - 1].contains(u"Старый"_s), qPrintable(oldAnswers.last()));
    }

    // The old set and then the new set are installed one after the other. Each install starts only
    // after the previous one has finished, and the numbers are asked without a break in between.
    const QList<QStringList> installs {oldSet, newSet};
    qsizetype next = 0;
    int asked = 0;
    QProcess installer;
    for (;;) {
        // A zero timeout only polls the installer, updating its state without blocking, so
        // questions keep being asked while it runs.
        installer.waitForFinished(0);
        if (installer.state() == QProcess::NotRunning) {
            // There is no exit to check before the first install, because the installer has not
            // run yet.
            if (next > 0) {
                QVERIFY2(installer.exitStatus() == QProcess::NormalExit && installer.exitCode() == 0,
                         qPrintable(QString::fromUtf8(installer.readAllStandardError())));
            }
            // The loop leaves as soon as the second install has finished and been checked.
            if (next == installs.size())
                break;
            install(installer, installs[next++]);
            QVERIFY(installer.waitForStarted());
        }
        // asked counts every question, so the two numbers take turns: 0, 1, 0, 1 and so on.
        const qsizetype which = asked++ % numbers.size();
        const QString got = answer(numbers[which]);
        // Each answer must equal one set's full reference answer, old or new.
        QVERIFY2(got == oldAnswers[which] || got == newAnswers[which], qPrintable(got));
    }
    // The last install is the one in use.
    for (qsizetype which = 0; which < numbers.size(); ++which)
        QCOMPARE(answer(numbers[which]), newAnswers[which]);
}

QTEST_GUILESS_MAIN(TestRegistryCommand)
#include "tst_registrycommand.moc"
