#pragma once

#include "core/numbers/registry.h"

#include <QObject>

#include <atomic>
#include <memory>

class QThread;

// Reads the registry on a worker thread, so that the main window can start
// it once it shows and never waits for it. loaded() comes on the thread the
// loader lives in.
class RegistryLoader : public QObject
{
    Q_OBJECT
public:
    explicit RegistryLoader(const RegistryLocations &locations, QObject *parent = nullptr);
    // Cancels a read under way and waits for the worker to end.
    ~RegistryLoader() override;

    // Starts a read unless one is running (a new copy after an import, say).
    void start();
    bool isRunning() const { return m_thread != nullptr; }
    // The registry of the last finished read, or null before the first.
    std::shared_ptr<const NumberRegistry> registry() const { return m_registry; }

signals:
    void loaded(std::shared_ptr<const NumberRegistry> registry);

private:
    void finished(std::shared_ptr<const NumberRegistry> registry);

    RegistryLocations m_locations;
    QThread *m_thread = nullptr;
    std::atomic_bool m_cancel {false};
    std::shared_ptr<const NumberRegistry> m_registry;
};
