#include "app/application.h"
#include "app/closeonsignal.h"
#include "app/unit1.h"
#include "windows/about.h"
#include "windows/wait.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SetUpApplication(app);

    // The three windows, in this order, for the life of the program.
    TfrmMain frmMain;
    TfrmWait frmWait;
    TfrmAbout frmAbout;
    frmMain.setWaitWindow(&frmWait);
    frmMain.setAboutWindow(&frmAbout);
    CloseOnTerminationSignals(&frmMain);

    // Shown from the event loop, so that a close during the start-up
    // sequence ends the loop as well.
    QMetaObject::invokeMethod(&frmMain, &QWidget::show, Qt::QueuedConnection);
    app.exec();
    return 0;
}
