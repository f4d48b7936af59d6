#pragma once

#include "core/contacts/phonecontacts.h"
#include "core/directories/directoryfile.h"
#include "core/directories/recordlist.h"

#include <QString>

// What a loader tells the user while it works. The windows implement it with
// the wait strip and message boxes; tests record the calls.
class LoadReporter
{
public:
    virtual ~LoadReporter() = default;
    virtual void showWait(const QString &message) = 0;
    virtual void hideWait() = 0;
    // Modal: returns when the user has closed the message.
    virtual void showMessage(const QString &message) = 0;
};

inline constexpr QStringView TownsWaitMessage = u"Загрузка телефонов городов";
inline constexpr QStringView MobileWaitMessage = u"Загрузка кодов операторов мобильной связи";
inline constexpr QStringView FriendsWaitMessage = u"Загрузка телефонов знакомых";

inline constexpr QStringView TownsFailureMessage = u"Не могу открыть файл со списком городов";
inline constexpr QStringView MobileFailureMessage
    = u"Не могу открыть файл со списком операторов мобильной связи";
inline constexpr QStringView CountriesFailureMessage = u"Не могу открыть файл со списком стран";
inline constexpr QStringView FriendsFailureMessage = u"Не могу открыть файл со списком знакомых";

// The four record lists, owned by the main window and refilled by every
// full reload.
struct DirectoryLists
{
    RecordList shTown;
    RecordList shMobile;
    RecordList shCountry;
    RecordList shFriends;
    // The user's phone contacts (vCards) as record lines of friends.txt's
    // shape, in the files' order, and what "Знакомые" shows: friends.txt's
    // lines with them sorted in. Without phone contacts shAcquaintances is a
    // copy of shFriends.
    RecordList shPhone;
    RecordList shAcquaintances;
    PhoneContacts phoneContacts; // counts and problems; its lines are in shPhone
};

// Each loader refills its list from appDir + its file name (appDir ends with
// '/'), in the exact step order of that directory, and reports its own
// failure through the reporter; none passes a failure on, running out of
// memory included (reported like an unreadable file, the lines read before
// it kept). options are the reading's (tests use them).
void LoadTowns(const QString &appDir, RecordList &shTown, LoadReporter &reporter,
               const DirectoryReadOptions &options = {});
void LoadMobile(const QString &appDir, RecordList &shMobile, LoadReporter &reporter,
                const DirectoryReadOptions &options = {});
void LoadCountries(const QString &appDir, RecordList &shCountry, LoadReporter &reporter,
                   const DirectoryReadOptions &options = {});
void LoadFriends(const QString &appDir, RecordList &shFriends, LoadReporter &reporter,
                 const DirectoryReadOptions &options = {});

// Reads the phone contacts of folders into shPhone and joins them with
// shFriends into shAcquaintances. A broken card or file is counted, never
// reported as a failure.
void LoadPhoneContacts(const PhoneContactFolders &folders, DirectoryLists &lists);

// The loaders in the order of a full reload: countries, mobile, towns,
// friends, then the phone contacts of the standard folders.
void LoadAllDirectories(const QString &appDir, DirectoryLists &lists, LoadReporter &reporter,
                        const DirectoryReadOptions &options = {});
