// The program's windows under a limit on the address space, for
// tst_lowmemory: argv[1] the limit in bytes, argv[2] the program folder,
// argv[3] the settings file. Every message box is answered at once, as a
// user closing it would, and its text goes to standard error; once the
// window has been shown, "Чей номер?" has answered a number and the event
// loop has run, the window is closed and the settings saved. Ends with 0
// when it got that far.
#include "gui/mainwindow/mainwindow.h"
#include "gui/shell/mainshell.h"
#include "gui/shell/programservices.h"
#include "gui/widgets/waitstrip.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

int main(int argc, char *argv[])
{
    if (argc != 4)
        return 64;
    // Set before anything is made, so that the whole program lives under it.
    const rlim_t limit = std::strtoull(argv[1], nullptr, 10);
    const rlimit memory {limit, limit};
    if (::setrlimit(RLIMIT_AS, &memory) != 0)
        return 65;
    QApplication app(argc, argv);
    ProgramServices services;
    services.setMessageWatcher([&services](const QMessageBox &box) {
        std::fprintf(stderr, "message: %s\n", qUtf8Printable(box.text()));
        services.setNextAnswer(QMessageBox::Ok);
    });
    MainWindow frmMain(services);
    WaitStrip frmWait;
    frmWait.setAttribute(Qt::WA_QuitOnClose, false);
    frmMain.setAppDir(QString::fromLocal8Bit(argv[2]));
    frmMain.setQuietStart(true);
    frmMain.setWaitWindow(&frmWait);
    MainWindowShell shell(&frmMain, QString::fromLocal8Bit(argv[3]));
    // Shown from the event loop as the program does; closed once the loop
    // has handled what the show left behind.
    QMetaObject::invokeMethod(
        &frmMain,
        [&frmMain] {
            frmMain.show();
            // A later step that needs the directories' memory again: the
            // answer of "Чей номер?" indexes every town.
            frmMain.showWhoseNumber(QStringLiteral("8 342 212-34-56"));
            QTimer::singleShot(0, &frmMain, &QWidget::close);
        },
        Qt::QueuedConnection);
    app.exec();
    std::fprintf(stderr, "closed\n");
    return 0;
}
