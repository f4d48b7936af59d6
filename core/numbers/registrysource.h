#pragma once

#include "core/numbers/registry.h"
#include "core/numbers/registryimport.h"

#include <QFutureWatcher>
#include <QObject>

#include <atomic>
#include <memory>

// The numbering registry in use and its refresh. Reads the registry files in
// the background, so that a window can start the read once it shows and never
// wait for it; installs downloaded files in the background too, and reads the
// new copy once they are in. The signals come on the source's thread.
class RegistrySource : public QObject
{
    Q_OBJECT
public:
    explicit RegistrySource(const RegistryLocations &locations, QObject *parent = nullptr);
    // Cancels a read and an import under way and waits for them; the old
    // files stay whole.
    ~RegistrySource() override;

    const RegistryLocations &locations() const { return m_locations; }

    // Starts a read unless one is running (a new copy after an import, say).
    void load();
    // load() was called at least once: nobody reads before someone asks.
    bool wasLoadStarted() const { return m_loadStarted; }
    bool isLoading() const { return m_loading; }
    // The registry of the last finished read, or null before the first.
    std::shared_ptr<const NumberRegistry> registry() const { return m_registry; }

    // Checks and installs the files (see ImportRegistryFiles). Does nothing
    // while an import runs. A successful import is read at once when the
    // registry has been read before (after the read under way, if any).
    void import(const QStringList &files);
    // The import under way stops soon and reports itself cancelled.
    void cancelImport() { m_cancelImport = true; }
    bool isImporting() const { return m_importing; }

signals:
    void loaded(std::shared_ptr<const NumberRegistry> registry);
    // An import ended: installed, refused or cancelled.
    void imported(const RegistryImportResult &result);

private:
    void loadFinished();
    void importFinished();

    const RegistryLocations m_locations;
    QFutureWatcher<std::shared_ptr<const NumberRegistry>> m_load;
    QFutureWatcher<RegistryImportResult> m_import;
    std::atomic_bool m_cancelLoad {false};
    std::atomic_bool m_cancelImport {false};
    // Set until the finished signal is handled, not only until the work ends,
    // so that nobody sees the read over before its registry is here.
    bool m_loading = false;
    bool m_importing = false;
    bool m_loadStarted = false;
    // An import finished while a read ran: read again once that one ends.
    bool m_loadAgain = false;
    std::shared_ptr<const NumberRegistry> m_registry;
};
