/*
 * Runs LoadRegistry on one worker QThread at a time; the result comes back by a queued call to
 * finished(), and the destructor cancels and joins so the worker never outlives m_cancel or this.
 */
#include "core/numbers/registryloader.h"

#include <QThread>

RegistryLoader::RegistryLoader(const RegistryLocations &locations, QObject *parent)
    : QObject(parent), m_locations(locations)
{ }

RegistryLoader::~RegistryLoader()
{
    if (m_thread) {
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

void RegistryLoader::start()
{
    if (m_thread)
        return;
    m_cancel = false;
    const RegistryLocations locations = m_locations;
    m_thread = QThread::create([this, locations] {
        auto registry = LoadRegistry(locations, &m_cancel);
        // Back on the loader's thread; dropped if the loader is gone by then.
        QMetaObject::invokeMethod(
            this, [this, registry] { finished(registry); }, Qt::QueuedConnection);
    });
    m_thread->start(QThread::LowPriority);
}

void RegistryLoader::finished(std::shared_ptr<const NumberRegistry> registry)
{
    // The worker queues this call as its last step, so the wait is short; clearing m_thread lets
    // start() run again.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_registry = registry;
    emit loaded(registry);
}
