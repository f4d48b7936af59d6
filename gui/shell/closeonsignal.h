#pragma once

class MainWindow;

// SIGTERM, SIGINT and SIGHUP (logout, Ctrl+C) close the main window as the
// user would, so that whatever a close does also happens then. The signal
// handler only writes a byte to a socket; the window closes in the event loop.
// From then on no message box waits for an answer, and a second signal ends
// the program at once.
// Returns false when the signals could not be hooked (the program runs on).
bool CloseOnTerminationSignals(MainWindow *frmMain);
