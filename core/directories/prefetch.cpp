#include "core/directories/prefetch.h"

#include "core/concurrency/background.h"

// What the loaders say on the loading thread goes into the queue; a message
// waits there until the user has closed it on the main thread.
class DirectoryPrefetch::QueueReporter final : public LoadReporter
{
public:
    explicit QueueReporter(DirectoryPrefetch &prefetch) : m_prefetch(prefetch) { }
    void showWait(const QString &message) override { m_prefetch.post({Event::ShowWait, message}); }
    void hideWait() override { m_prefetch.post({Event::HideWait, {}}); }
    void showMessage(const QString &message) override
    {
        std::unique_lock lock(m_prefetch.m_mutex);
        m_prefetch.m_messageClosed = false;
        m_prefetch.m_events.push_back({Event::Message, message});
        m_prefetch.m_changed.notify_all();
        m_prefetch.m_changed.wait(lock,
                                  [this] { return m_prefetch.m_messageClosed || m_prefetch.m_abandoned; });
    }

private:
    DirectoryPrefetch &m_prefetch;
};

DirectoryPrefetch::DirectoryPrefetch(const QString &appDir, const DirectoryReadOptions &options,
                                     AfterLoads afterLoads)
    : m_appDir(appDir), m_options(options), m_afterLoads(std::move(afterLoads))
{
    m_loads = RunInBackground([this] { run(); });
}

DirectoryPrefetch::~DirectoryPrefetch()
{
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
    }
    m_changed.notify_all();
    // A task that never started runs here, its messages unheard.
    m_loads.waitForFinished();
}

void DirectoryPrefetch::run()
{
    QueueReporter reporter(*this);
    LoadAllDirectories(m_appDir, m_lists, reporter, m_options);
    if (m_afterLoads) {
        try {
            m_afterLoads(m_lists);
            m_afterLoadsDone = true;
        } catch (...) {
            // deliver() says it did not run; the first show does the work itself.
        }
    }
    post({Event::Done, {}});
}

void DirectoryPrefetch::post(Event event)
{
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    m_changed.notify_all();
}

bool DirectoryPrefetch::deliver(DirectoryLists &lists, LoadReporter &reporter)
{
    if (m_delivered)
        return false;
    m_delivered = true;
    for (;;) {
        Event event;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_events.empty(); });
            event = std::move(m_events.front());
            m_events.pop_front();
            // The file is loaded already when its strip's hiding is queued
            // right behind it: nothing to wait for, so no strip.
            if (event.kind == Event::ShowWait && !m_events.empty()
                && m_events.front().kind == Event::HideWait) {
                m_events.pop_front();
                continue;
            }
        }
        switch (event.kind) {
        case Event::ShowWait:
            reporter.showWait(event.text);
            break;
        case Event::HideWait:
            reporter.hideWait();
            break;
        case Event::Message:
            reporter.showMessage(event.text);
            {
                std::lock_guard lock(m_mutex);
                m_messageClosed = true;
            }
            m_changed.notify_all();
            break;
        case Event::Done:
            m_loads.waitForFinished();
            lists = std::move(m_lists);
            return m_afterLoadsDone;
        }
    }
}
