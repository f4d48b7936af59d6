#include "app/application.h"
#include "cli/numbercommand.h"
#include "core/directories/prefetch.h"
#include "core/instance/singleinstance.h"
#include "gui/about/aboutwindow.h"
#include "gui/contacts/friendsexport.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/shell/closeonsignal.h"
#include "gui/shell/fontwarmup.h"
#include "gui/shell/mainshell.h"
#include "gui/shell/programservices.h"
#include "gui/shell/showtarget.h"
#include "gui/widgets/guicommon.h"
#include "gui/widgets/waitstrip.h"
#include "searchprovider/runsearchprovider.h"

#include <QApplication>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    // The command line is read once. --number, --help and a switch that is not
    // understood answer on standard output: no window, no display, and a
    // running copy is left alone.
    const ProgramOptions options = ParseProgramOptions(ArgumentsOf(argc, argv));
    // The desktop search's D-Bus service: no window and no display either.
    if (options.mode == ProgramMode::SearchProvider)
        return RunSearchProvider(argc, argv);
    if (options.mode != ProgramMode::Window)
        return RunConsoleCommandFromMain(options, argc, argv);
    // Without a display QApplication would abort in English; this says why in
    // Russian and points to the switches that need no window.
    if (!HasDisplay(qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"),
                    qEnvironmentVariable("QT_QPA_PLATFORM"))) {
        const QByteArray message = NoDisplayText().toUtf8();
        std::fwrite(message.constData(), 1, size_t(message.size()), stderr);
        return ArgumentErrorExit;
    }

    // fontconfig sets itself up meanwhile; the main window's first text waits for it.
    FontWarmUp fonts;
    QApplication app(argc, argv);

    // A running copy comes to the front instead (showing what --open asks);
    // this one ends at once, without a window and without touching the settings.
    SingleInstance singleInstance;
    if (singleInstance.ActivateRunningCopy(u"TfrmMain"_s, ApplicationTitle.toString(), options.openTarget))
        return 0;

    // The directory files are read and sorted, and the views built from them,
    // on a thread while the windows are made; the first show takes them.
    PrebuiltViews views;
    DirectoryPrefetch prefetch(QCoreApplication::applicationDirPath() + u'/', {},
                               [&views](const DirectoryLists &lists) { BuildFullViews(lists, views); });

    SetUpApplication(app);

    fonts.wait();
    // Messages, links and help for every window; made first, gone last.
    ProgramServices services;
    // The three windows, in this order, for the life of the program; the
    // About window is made when it is first shown (a quiet start may never
    // show it).
    MainWindow frmMain(services);
    WaitStrip frmWait;
    std::unique_ptr<AboutWindow> frmAbout;
    frmMain.setQuietStart(options.quietStart);
    frmMain.setDirectoryPrefetch(&prefetch, &views);
    frmMain.setWaitWindow(&frmWait);
    frmMain.setAboutWindowMaker([&services, &frmAbout] {
        frmAbout = std::make_unique<AboutWindow>(services);
        // Only the main window's close ends the program: closing the About
        // window while the main window sits hidden in the tray must not.
        frmAbout->setAttribute(Qt::WA_QuitOnClose, false);
        return frmAbout.get();
    });
    frmWait.setAttribute(Qt::WA_QuitOnClose, false);
    FriendsExportAction friendsExport(frmMain);
    CloseOnTerminationSignals(&frmMain);

    // Settings, tray and activation; goes before the windows do, so that the
    // last save attempt still finds them.
    MainWindowShell shell(&frmMain);
    QObject::connect(&singleInstance, &SingleInstance::activateRequested, &shell, &MainWindowShell::activate);
    QObject::connect(&singleInstance, &SingleInstance::openRequested, &frmMain,
                     [&frmMain](const QString &target) { ShowOpenTarget(frmMain, target); });

    // Shown from the event loop, so that a close during the start-up
    // sequence ends the loop as well.
    QMetaObject::invokeMethod(&frmMain, &QWidget::show, Qt::QueuedConnection);
    if (!options.openTarget.isEmpty())
        QMetaObject::invokeMethod(
            &frmMain, [&frmMain, &options] { ShowOpenTarget(frmMain, options.openTarget); },
            Qt::QueuedConnection);
    app.exec();
    return 0;
}
