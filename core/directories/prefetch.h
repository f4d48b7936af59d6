#pragma once

#include "core/directories/loaders.h"

#include <QFuture>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// The first show's full reload, started on a background thread while the
// windows are being built, so that the files are read and sorted by the time
// the main window shows.
//
// The loaders run unchanged (LoadAllDirectories on fresh lists, as at the
// first show); what they tell the user is kept and replayed by deliver() in
// the same order. A wait strip is shown only while its file is still
// loading: one whose file was loaded before deliver() came to it would only
// flash before the main window. A failure message also holds the loads up
// until the user has closed it, as it does without the thread.
class DirectoryPrefetch
{
public:
    // Work on the loaded lists that the thread does before deliver() hands
    // them over (the first show's views); it runs after every load, failed
    // or not. If it throws, deliver() reports that it did not run.
    using AfterLoads = std::function<void(const DirectoryLists &lists)>;

    // Starts loading appDir's files (appDir ends with '/').
    explicit DirectoryPrefetch(const QString &appDir, const DirectoryReadOptions &options = {},
                               AfterLoads afterLoads = {});
    DirectoryPrefetch(const DirectoryPrefetch &) = delete;
    DirectoryPrefetch &operator=(const DirectoryPrefetch &) = delete;
    // Waits for the loads when they were never delivered.
    ~DirectoryPrefetch();

    const QString &appDir() const { return m_appDir; }
    // deliver() has run: the lists are gone, a reload reads the files again.
    bool isDelivered() const { return m_delivered; }

    // Tells reporter what the loaders said, as they said it, waiting for them
    // where needed (but leaves out the wait strips of files already loaded),
    // and moves the loaded lists into lists; the lists are those of
    // LoadAllDirectories(appDir, lists, reporter) on fresh lists. Returns
    // whether afterLoads ran on them. Once only.
    bool deliver(DirectoryLists &lists, LoadReporter &reporter);

private:
    struct Event
    {
        enum Kind { ShowWait, HideWait, Message, Done } kind = Done;
        QString text;
    };
    class QueueReporter;

    void run();
    void post(Event event);

    const QString m_appDir;
    const DirectoryReadOptions m_options;
    const AfterLoads m_afterLoads;
    DirectoryLists m_lists;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Event> m_events;
    bool m_messageClosed = false;
    bool m_abandoned = false;
    bool m_delivered = false;
    bool m_afterLoadsDone = false; // written by the thread before its Done event
    QFuture<void> m_loads;
};
