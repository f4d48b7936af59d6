#pragma once

#include <QFuture>

// Reads fontconfig's configuration and font caches on a background thread:
// the largest single step before the main window can show (the first text
// the window measures needs it), and it does not need the display. Qt's font
// database later finds fontconfig ready and uses the same configuration.
//
// Start it before QApplication and wait() before the first widget that
// measures text, so that Qt never starts a second set-up of its own beside it.
class FontWarmUp
{
public:
    FontWarmUp();
    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;
    ~FontWarmUp() { wait(); }

    void wait();

private:
    QFuture<void> m_setUp;
};
