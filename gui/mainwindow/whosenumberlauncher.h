#pragma once

#include <QString>

#include <memory>

struct DirectoryLists;
class QAbstractItemView;
class RegistrySource;
class SearchTab;
class Services;
class WhoseNumberWindow;
class QWidget;

// The main window's side of "Чей номер?": makes the window when it is first
// asked for (the program starts and reloads without it), hands it the
// registry of the program's folder and the main window's services, and keeps
// it told of the directories and the selected town.
class WhoseNumberLauncher
{
public:
    WhoseNumberLauncher(QWidget *owner, Services &services, const DirectoryLists &lists);
    // The window goes before the registry it reads from.
    ~WhoseNumberLauncher();
    WhoseNumberLauncher(const WhoseNumberLauncher &) = delete;
    WhoseNumberLauncher &operator=(const WhoseNumberLauncher &) = delete;

    // The window once it was first opened, else nullptr.
    WhoseNumberWindow *window() const { return m_window; }

    // Opens the window (made on first use, its registry read from appDir's
    // copy and the user's), with query in its box unless query is empty, and
    // the code of the town selected in townTab on offer.
    void show(const QString &query, const QString &appDir, SearchTab *townTab);
    // Offers the code of the town entry selected in townTab, if the window is open.
    void offerTownCode(SearchTab *townTab);
    // The directory lists were read again.
    void directoriesChanged();

private:
    QWidget *m_owner;
    Services &m_services;
    const DirectoryLists &m_lists;
    std::unique_ptr<RegistrySource> m_registry;
    WhoseNumberWindow *m_window = nullptr;
};

// What "Чей номер?" looks up when opened from a tab: a query that the tab
// found nothing for and that is written like a number, else nothing.
QString UnfoundNumberQuery(SearchTab *tab);
