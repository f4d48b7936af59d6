// A stand-in for the program's start: gives way to a running copy, or runs
// and prints each activation request it receives.
#include "core/instance/singleinstance.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SingleInstance instance;
    if (instance.ActivateRunningCopy(u"TfrmMain"_s, u"Ruvalo 2.1"_s)) {
        std::puts("second");
        return 0;
    }
    std::puts(instance.isListening() ? "first" : "alone");
    std::fflush(stdout);
    QObject::connect(&instance, &SingleInstance::activateRequested, &app, [] {
        std::puts("activate");
        std::fflush(stdout);
    });
    return app.exec();
}
