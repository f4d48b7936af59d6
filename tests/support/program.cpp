/*
 * Runs a program to completion for tests and collects its exit status, exit code and decoded
 * output. A helper returns this process's environment with the display variables removed.
 */
#include "support/program.h"

using namespace Qt::StringLiterals;

namespace testsupport {

QProcessEnvironment environmentWithoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    return env;
}

ProgramRun runProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    ProgramRun run;
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // Waits at most 60000 ms. finished is false if the program failed to start or ran past that;
    // status and exitCode then hold whatever QProcess reports.
    run.finished = process.waitForFinished(60000);
    run.status = process.exitStatus();
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    // When the run did not finish, QProcess's reason is appended after anything the program wrote
    // to standard error.
    if (!run.finished)
        run.err += process.errorString();
    return run;
}

} // namespace testsupport
