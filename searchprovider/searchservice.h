#pragma once

#include "core/desktopsearch/desktopsearch.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

// The D-Bus names of the service.
inline constexpr QStringView SearchServiceName = u"org.example.ruvalo.SearchProvider";
inline constexpr QStringView SearchObjectPath = u"/org/example/ruvalo/SearchProvider";
// It ends after this long without a call.
inline constexpr int SearchIdleMs = 5 * 60 * 1000;

// What both desktops' interfaces answer from: the directories and the
// registry of a program folder, read once and kept, read again when one of
// their files or the contact folders change; and the way a result is opened
// (the program started with --open, which hands it to a running copy).
class SearchService : public QObject
{
    Q_OBJECT

public:
    // appDir ends with '/'; program is the executable started to open results.
    SearchService(const QString &appDir, const QString &program, QObject *parent = nullptr);

    QList<DesktopSearchResult> search(const QStringList &terms);
    std::optional<DesktopSearchResult> result(const QString &id);
    // Opens a result in the window; false for an id that is none of ours.
    bool open(const QString &id);
    // Opens the window for a query that no single result stands for.
    void openQuery(const QStringList &terms);
    // Puts text on the clipboard through Klipper (KDE's clipboard service);
    // false when there is none on the bus.
    bool copy(const QString &text);

    // How long the service waits idle before it ends; tests shorten it.
    void setIdleInterval(int ms);

signals:
    // The directories were read again after a change.
    void reloaded();
    // Nothing called for the idle interval.
    void idle();

private:
    void load();
    void watch();
    void touch();
    void startProgram(const QString &target);

    QString m_appDir;
    QString m_program;
    DesktopSearch m_search;
    QFileSystemWatcher m_watcher;
    QTimer m_reloadTimer; // gathers the several changes of one save
    QTimer m_idleTimer;
};
