/*
 * Turns SIGTERM, SIGINT and SIGHUP into a main-window close that runs from the event loop. The
 * handler only writes a byte into one end of a non-blocking socket pair made on the first call. A
 * QSocketNotifier owned by the window reads the other end, drains it and calls closeFromSignal.
 */
#include "app/instance/closeonsignal.h"

#include "app/mainwindow/unit1.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalSockets[2] = {-1, -1};

extern "C" void onTerminationSignal(int)
{
    // write() may change errno, which the interrupted code could still be reading.
    const int savedErrno = errno;
    const char byte = 1;
    // Async-signal-safe; a full socket means a close is already on its way.
    [[maybe_unused]] const auto written = ::write(g_signalSockets[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

bool CloseOnTerminationSignals(TfrmMain *frmMain)
{
    if (g_signalSockets[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalSockets) != 0) {
            g_signalSockets[0] = g_signalSockets[1] = -1;
            return false;
        }
    }
    auto *notifier = new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, frmMain);
    QObject::connect(notifier, &QSocketNotifier::activated, frmMain, [frmMain] {
        char buffer[16];
        // Signals that arrive close together are drained at once and give a single close.
        while (::read(g_signalSockets[1], buffer, sizeof buffer) > 0) { }
        frmMain->closeFromSignal();
    });

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
    return ok;
}
