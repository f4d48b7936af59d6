#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// The program's threads: every piece of work that runs off the main thread
// (the directory prefetch, the font set-up, the registry read and import, the
// second half of a large load) runs here. A pool of its own, not Qt's global
// one: the prefetch may sit waiting for the user to close a message, and it
// must never keep the others from a thread.
QThreadPool &BackgroundPool();

// Starts function(args...) on a thread of BackgroundPool(). Waiting on the
// future of a task that has not started yet runs it on the waiting thread.
template<class Function, class... Args> auto RunInBackground(Function &&function, Args &&...args)
{
    return QtConcurrent::run(&BackgroundPool(), std::forward<Function>(function),
                             std::forward<Args>(args)...);
}
