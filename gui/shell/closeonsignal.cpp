#include "gui/shell/closeonsignal.h"

#include "gui/mainwindow/mainwindow.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalSockets[2] = {-1, -1};
volatile sig_atomic_t g_signalled = 0;

extern "C" void onTerminationSignal(int signal)
{
    // A second signal while the first is still being handled ends the
    // program at once: whatever holds it up, the user means it.
    if (g_signalled) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    g_signalled = 1;
    const int savedErrno = errno;
    const char byte = 1;
    // Async-signal-safe; a full socket means a close is already on its way.
    [[maybe_unused]] const auto written = ::write(g_signalSockets[0], &byte, 1);
    errno = savedErrno;
}

// Once the program ends on a signal nobody is there to answer a question:
// every modal box that opens from then on (a failed save, at the close or at
// the destruction of the window) is dismissed at once, its text going to
// standard error instead.
class DismissModalDialogs : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *dialog = qobject_cast<QDialog *>(watched);
            if (dialog && dialog->isModal()) {
                if (const auto *box = qobject_cast<QMessageBox *>(dialog))
                    qWarning("%s", qPrintable(box->text()));
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

bool CloseOnTerminationSignals(MainWindow *frmMain)
{
    if (g_signalSockets[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalSockets) != 0) {
            g_signalSockets[0] = g_signalSockets[1] = -1;
            return false;
        }
    }
    g_signalled = 0;
    auto *notifier = new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, frmMain);
    QObject::connect(notifier, &QSocketNotifier::activated, frmMain, [frmMain] {
        char buffer[16];
        while (::read(g_signalSockets[1], buffer, sizeof buffer) > 0) { }
        qApp->installEventFilter(new DismissModalDialogs(frmMain));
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
