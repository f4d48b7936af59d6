/*
 * Keeps the registry in use and refreshes it: load() runs LoadRegistry and import() runs
 * ImportRegistryFiles through RunInBackground, each watched by a QFutureWatcher whose finished
 * signal reaches loadFinished() or importFinished() on this object's thread. A successful import
 * triggers a new read if one was ever started, deferred through m_loadAgain while a read is still
 * running.
 */
#include "core/numbers/registrysource.h"

#include "core/concurrency/background.h"

#include <QThread>

RegistrySource::RegistrySource(const RegistryLocations &locations, QObject *parent)
    : QObject(parent), m_locations(locations)
{
    connect(&m_load, &QFutureWatcherBase::finished, this, &RegistrySource::loadFinished);
    connect(&m_import, &QFutureWatcherBase::finished, this, &RegistrySource::importFinished);
}

RegistrySource::~RegistrySource()
{
    // Both workers read these flags by pointer, so they must stop before the members are
    // destroyed.
    m_cancelLoad = true;
    m_cancelImport = true;
    m_load.waitForFinished();
    m_import.waitForFinished();
}

void RegistrySource::load()
{
    if (m_loading)
        return;
    m_loading = true;
    m_loadStarted = true;
    m_cancelLoad = false;
    m_load.setFuture(RunInBackground([this, locations = m_locations] {
        // The user's typing comes first; the registry can wait.
        QThread::currentThread()->setPriority(QThread::LowPriority);
        auto registry = LoadRegistry(locations, &m_cancelLoad);
        QThread::currentThread()->setPriority(QThread::NormalPriority);
        return registry;
    }));
}

void RegistrySource::loadFinished()
{
    m_loading = false;
    m_registry = m_load.result();
    // A read queued by importFinished() starts before loaded() goes out, so listeners already see
    // isLoading() true.
    if (std::exchange(m_loadAgain, false))
        load();
    emit loaded(m_registry);
}

void RegistrySource::import(const QStringList &files)
{
    if (m_importing)
        return;
    m_importing = true;
    m_cancelImport = false;
    m_import.setFuture(RunInBackground([this, files, locations = m_locations] {
        return ImportRegistryFiles(files, locations, &m_cancelImport);
    }));
}

void RegistrySource::importFinished()
{
    m_importing = false;
    const RegistryImportResult result = m_import.result();
    // The new files replace the registry in use once they are read.
    if (result.ok && m_loadStarted) {
        if (m_loading)
            m_loadAgain = true;
        else
            load();
    }
    emit imported(result);
}
