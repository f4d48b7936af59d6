#include "data/loaders.h"

#include "data/directoryfile.h"

// The loaders differ only in the order of their steps, and that order decides
// which equal lines survive a first load (see RecordList), so each is written
// out step by step.

namespace {

// Reads a directory file into target by the add rule of target's Sorted
// state; returns false on any failure, keeping the lines read before it.
bool readInto(const QString &appDir, QStringView fileName, RecordList &target)
{
    DirectoryFileContent content = ReadDirectoryFile(appDir + fileName.toString());
    target.addAll(std::move(content.lines));
    return content.ok;
}

} // namespace

void LoadCountries(const QString &appDir, RecordList &shCountry, LoadReporter &reporter)
{
    shCountry.clear();
    if (!readInto(appDir, CountryFileName, shCountry))
        reporter.showMessage(CountriesFailureMessage.toString());
    shCountry.setSorted(false);
    shCountry.setSorted(true);
}

void LoadMobile(const QString &appDir, RecordList &shMobile, LoadReporter &reporter)
{
    reporter.showWait(MobileWaitMessage.toString());
    RecordList working;
    shMobile.clear();
    if (!readInto(appDir, MobileFileName, working))
        reporter.showMessage(MobileFailureMessage.toString());
    shMobile.assign(std::move(working));
    shMobile.setSorted(false);
    shMobile.setSorted(true);
    reporter.hideWait();
}

void LoadTowns(const QString &appDir, RecordList &shTown, LoadReporter &reporter)
{
    RecordList working;
    reporter.showWait(TownsWaitMessage.toString());
    shTown.clear();
    if (!readInto(appDir, TownFileName, working))
        reporter.showMessage(TownsFailureMessage.toString());
    shTown.setSorted(false);
    shTown.setSorted(true);
    reporter.hideWait();
    shTown.assign(std::move(working));
}

void LoadFriends(const QString &appDir, RecordList &shFriends, LoadReporter &reporter)
{
    {
        RecordList working;
        reporter.showWait(FriendsWaitMessage.toString());
        shFriends.clear();
        if (!readInto(appDir, FriendsFileName, working))
            reporter.showMessage(FriendsFailureMessage.toString());
        shFriends.assign(std::move(working));
    }
    shFriends.setSorted(false);
    shFriends.setSorted(true);
    reporter.hideWait();
}

void LoadAllDirectories(const QString &appDir, DirectoryLists &lists, LoadReporter &reporter)
{
    LoadCountries(appDir, lists.shCountry, reporter);
    LoadMobile(appDir, lists.shMobile, reporter);
    LoadTowns(appDir, lists.shTown, reporter);
    LoadFriends(appDir, lists.shFriends, reporter);
}
