/*
 * Answers desktop search calls from a DesktopSearch built out of the program folder's directory
 * files and its number registry. The constructor loads once and starts the idle timer. Every
 * public call restarts that timer, so idle is emitted only after a full interval with no calls.
 * Watcher signals restart a short single-shot reload timer; when it fires, load rebuilds m_search,
 * re-arms the watcher through watch, and then reloaded is emitted. Opening a result or a query
 * starts m_program detached, and copy sends text to Klipper over the session bus.
 */
#include "searchprovider/searchservice.h"

#include "core/contacts/phonecontacts.h"
#include "core/directories/loaders.h"
#include "core/numbers/registry.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// A save is often a write, a rename and a touch; they are read as one change.
constexpr int ReloadDelayMs = 200;

// Put before the target only when startProgram has one to pass.
constexpr QStringView OpenSwitch = u"--open";
// Bus name, object path, interface and method of the Klipper call that copy makes.
constexpr QStringView KlipperService = u"org.kde.klipper";
constexpr QStringView KlipperPath = u"/klipper";
constexpr QStringView KlipperInterface = u"org.kde.klipper.klipper";
constexpr QStringView KlipperSetContents = u"setClipboardContents";

// The service has nobody to show a message to: failures go to its log.
class LogReporter : public LoadReporter
{
public:
    void showWait(const QString &) override { }
    void hideWait() override { }
    void showMessage(const QString &message) override { qWarning("ruvalo: %s", qPrintable(message)); }
};

} // namespace

SearchService::SearchService(const QString &appDir, const QString &program, QObject *parent)
    : QObject(parent), m_appDir(appDir), m_program(program)
{
    m_reloadTimer.setSingleShot(true);
    m_reloadTimer.setInterval(ReloadDelayMs);
    connect(&m_reloadTimer, &QTimer::timeout, this, [this] {
        load();
        emit reloaded();
    });
    // Each change signal of one save restarts the 200 ms timer, so a burst of writes, renames and
    // touches gives a single load, 200 ms after the last signal.
    const auto changed = [this] { m_reloadTimer.start(); };
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);

    // Single-shot, so idle fires once per quiet interval; touch and setIdleInterval start it
    // again.
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(SearchIdleMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &SearchService::idle);
    m_idleTimer.start();
    // The first load also calls watch, so the watcher is armed from construction on.
    load();
}

void SearchService::load()
{
    DirectoryLists lists;
    LogReporter reporter;
    LoadAllDirectories(m_appDir, lists, reporter);
    // m_search is replaced whole, so a search after a reload sees only the newly read files and
    // registry.
    m_search = DesktopSearch(lists, LoadRegistry(RegistryLocations::standard(m_appDir)));
    watch();
}

// An editor that saves by renaming replaces the file the watcher held, so
// the paths are given again after every reload; the folders catch files
// that appear.
void SearchService::watch()
{
    QStringList paths {m_appDir};
    for (QStringView name : {TownFileName, MobileFileName, CountryFileName, FriendsFileName})
        paths.append(m_appDir + name.toString());
    // Each device folder under the kdeConnect folder is watched as well. A newly added device
    // folder changes the kdeConnect folder itself, and the reload that follows adds it to the
    // watch list.
    const PhoneContactFolders contacts = PhoneContactFolders::standard();
    paths << contacts.contacts << contacts.kdeConnect;
    const QDir kdeConnect(contacts.kdeConnect);
    for (const QString &device : kdeConnect.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        paths.append(kdeConnect.absoluteFilePath(device));
    const RegistryLocations registry = RegistryLocations::standard(m_appDir);
    paths << registry.userDir << registry.programDir;

    // Only existing paths go to the watcher. A file that is still missing is noticed through its
    // folder's directoryChanged, and the next watch adds it.
    QStringList present;
    for (const QString &path : std::as_const(paths)) {
        if (QFileInfo::exists(path))
            present.append(path);
    }
    // Every old path is dropped before the new ones are added, so a file replaced by a rename is
    // watched again under its new inode.
    const QStringList old = m_watcher.files() + m_watcher.directories();
    // Both calls are skipped for an empty list.
    if (!old.isEmpty())
        m_watcher.removePaths(old);
    if (!present.isEmpty())
        m_watcher.addPaths(present);
}

void SearchService::touch()
{
    m_idleTimer.start();
}

void SearchService::setIdleInterval(int ms)
{
    // The new interval counts from now, not from the last call.
    m_idleTimer.setInterval(ms);
    m_idleTimer.start();
}

QList<DesktopSearchResult> SearchService::search(const QStringList &terms)
{
    touch();
    return m_search.search(terms);
}

std::optional<DesktopSearchResult> SearchService::result(const QString &id)
{
    touch();
    return m_search.result(id);
}

void SearchService::startProgram(const QString &target)
{
    QStringList arguments;
    // An empty target starts the program with no arguments at all.
    if (!target.isEmpty())
        arguments << OpenSwitch.toString() << target;
    // The started program hands the target to a running copy, or becomes it.
    if (!QProcess::startDetached(m_program, arguments))
        qWarning("ruvalo: cannot start %s", qPrintable(m_program));
}

bool SearchService::open(const QString &id)
{
    touch();
    // An id that OpenTarget::parse rejects starts nothing and gives false.
    if (!OpenTarget::parse(id).isValid())
        return false;
    startProgram(id);
    return true;
}

void SearchService::openQuery(const QStringList &terms)
{
    const QList<DesktopSearchResult> results = search(terms);
    // The first result's id is passed on without the OpenTarget check that open makes; no results
    // gives an empty target, which starts the plain program.
    startProgram(results.isEmpty() ? QString() : results.first().id);
}

bool SearchService::copy(const QString &text)
{
    touch();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // When Klipper is not on the bus, no call is made and false is returned. Otherwise the result
    // is bus.send's, which only tells whether the message was queued.
    if (!bus.interface() || !bus.interface()->isServiceRegistered(KlipperService.toString()))
        return false;
    QDBusMessage call
        = QDBusMessage::createMethodCall(KlipperService.toString(), KlipperPath.toString(),
                                         KlipperInterface.toString(), KlipperSetContents.toString());
    call << text;
    return bus.send(call);
}
