#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testsupport {

// This process's environment without a display: the variables that would
// let Qt find one (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM) are removed,
// so a console command that needs a window would fail.
QProcessEnvironment environmentWithoutDisplay();

// What a finished program wrote and how it ended.
struct ProgramRun
{
    bool finished = false; // false: it did not start or did not end in time
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QString out; // standard output, UTF-8
    QString err; // standard error, UTF-8, or why it did not finish
};

// Runs program with arguments in env and waits up to a minute.
ProgramRun runProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &env);

} // namespace testsupport
