#pragma once

class QApplication;

// Application-wide settings: the title under which the desktop shows the
// program, its icon and the tooltip colours.
void SetUpApplication(QApplication &app);
