#include "core/directories/loaders.h"

#include "core/directories/directoryfile.h"

#include <new>

// The loaders differ only in the order of their steps, and that order decides
// which equal lines survive a first load (see RecordList), so each is written
// out step by step.

namespace {

// Reads a directory file into target by the add rule of target's Sorted
// state; returns false on any failure, keeping the lines read before it.
// Running out of memory is such a failure too: the file is reported like an
// unreadable one and the program goes on.
bool readInto(const QString &appDir, QStringView fileName, RecordList &target,
              const DirectoryReadOptions &options)
{
    try {
        DirectoryFileContent content = ReadDirectoryFile(appDir + fileName.toString(), options);
        // No squeeze of the list here: QList::squeeze does not check its new
        // block, so with memory short it writes through a null pointer.
        target.addAll(std::move(content.lines));
        return content.ok;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

} // namespace

void LoadCountries(const QString &appDir, RecordList &shCountry, LoadReporter &reporter,
                   const DirectoryReadOptions &options)
{
    shCountry.clear();
    if (!readInto(appDir, CountryFileName, shCountry, options))
        reporter.showMessage(CountriesFailureMessage.toString());
    shCountry.setSorted(false);
    shCountry.setSorted(true);
}

void LoadMobile(const QString &appDir, RecordList &shMobile, LoadReporter &reporter,
                const DirectoryReadOptions &options)
{
    reporter.showWait(MobileWaitMessage.toString());
    RecordList working;
    shMobile.clear();
    if (!readInto(appDir, MobileFileName, working, options))
        reporter.showMessage(MobileFailureMessage.toString());
    shMobile.assign(std::move(working));
    shMobile.setSorted(false);
    shMobile.setSorted(true);
    reporter.hideWait();
}

void LoadTowns(const QString &appDir, RecordList &shTown, LoadReporter &reporter,
               const DirectoryReadOptions &options)
{
    RecordList working;
    reporter.showWait(TownsWaitMessage.toString());
    shTown.clear();
    if (!readInto(appDir, TownFileName, working, options))
        reporter.showMessage(TownsFailureMessage.toString());
    shTown.setSorted(false);
    shTown.setSorted(true);
    reporter.hideWait();
    shTown.assign(std::move(working));
}

void LoadFriends(const QString &appDir, RecordList &shFriends, LoadReporter &reporter,
                 const DirectoryReadOptions &options)
{
    {
        RecordList working;
        reporter.showWait(FriendsWaitMessage.toString());
        shFriends.clear();
        if (!readInto(appDir, FriendsFileName, working, options))
            reporter.showMessage(FriendsFailureMessage.toString());
        shFriends.assign(std::move(working));
    }
    shFriends.setSorted(false);
    shFriends.setSorted(true);
    reporter.hideWait();
}

void LoadAllDirectories(const QString &appDir, DirectoryLists &lists, LoadReporter &reporter,
                        const DirectoryReadOptions &options)
{
    LoadCountries(appDir, lists.shCountry, reporter, options);
    LoadMobile(appDir, lists.shMobile, reporter, options);
    LoadTowns(appDir, lists.shTown, reporter, options);
    LoadFriends(appDir, lists.shFriends, reporter, options);
    LoadPhoneContacts(PhoneContactFolders::standard(), lists);
}

void LoadPhoneContacts(const PhoneContactFolders &folders, DirectoryLists &lists)
{
    try {
        lists.phoneContacts = ReadPhoneContacts(folders);
    } catch (const std::bad_alloc &) {
        lists.phoneContacts = PhoneContacts();
    }
    // In the files' order: only the lookup walks this list, and the tab's
    // list below sorts the lines once.
    lists.shPhone.clear();
    lists.shPhone.setSorted(false);
    lists.shPhone.addAll(std::move(lists.phoneContacts.lines));
    lists.phoneContacts.lines.clear();
    // friends.txt's lines stay exactly as its loader left them, duplicates
    // included; the phone's are sorted in among them, and one equal to a
    // line already there (ignoring case) is not shown twice.
    lists.shAcquaintances = lists.shFriends;
    lists.shAcquaintances.setSorted(true);
    lists.shAcquaintances.addAll(lists.shPhone.lines());
}
