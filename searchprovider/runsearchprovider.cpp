/*
 * Runs the desktop search provider as a D-Bus service. It connects to the session bus, registers
 * the marshalling types, creates a SearchService and attaches both the GNOME and KRunner adaptors
 * to it, so one object answers both interfaces. The object path is registered before the bus name,
 * and the event loop runs until the service reports that it is idle. Any bus failure prints to
 * standard error and exits with NoBusExit.
 */
#include "searchprovider/runsearchprovider.h"

#include "searchprovider/gnomeadaptor.h"
#include "searchprovider/krunneradaptor.h"
#include "searchprovider/searchservice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMetaType>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int NoBusExit = 1;
// Tests shorten the idle time; a desktop never sets it.
constexpr const char *IdleEnvironment = "RUVALO_SEARCH_IDLE_MS";

} // namespace

int RunSearchProvider(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "ruvalo: no D-Bus session bus: %s\n", qPrintable(bus.lastError().message()));
        return NoBusExit;
    }
    RegisterKRunnerTypes();
    // GetResultMetas answers aa{sv}.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    SearchService service(QCoreApplication::applicationDirPath() + u'/',
                          QCoreApplication::applicationFilePath());
    bool idleSet = false;
    // Only a positive value replaces the service's own idle interval.
    const int idleMs = qEnvironmentVariableIntValue(IdleEnvironment, &idleSet);
    if (idleSet && idleMs > 0)
        service.setIdleInterval(idleMs);
    // Each adaptor is parented to the service, so it lives and dies with the service.
    new GnomeSearchAdaptor(&service, &service);
    new KRunnerAdaptor(&service, &service);
    if (!bus.registerObject(SearchObjectPath.toString(), &service)) {
        std::fprintf(stderr, "ruvalo: cannot register %s\n", qPrintable(SearchObjectPath.toString()));
        return NoBusExit;
    }
    if (!bus.registerService(SearchServiceName.toString())) {
        std::fprintf(stderr, "ruvalo: %s is taken: %s\n", qPrintable(SearchServiceName.toString()),
                     qPrintable(bus.lastError().message()));
        return NoBusExit;
    }
    QObject::connect(&service, &SearchService::idle, &app, &QCoreApplication::quit);
    return app.exec();
}
