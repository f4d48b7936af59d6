#pragma once

#include "core/contacts/vcardreader.h"

#include <QString>
#include <QStringList>

// The group of a phone contact whose card names none.
inline constexpr QStringView PhoneGroup = u"Телефон";
// Bounds on what the folders may hold; beyond them the rest is left unread.
inline constexpr int MaxVCardFiles = 20000;
inline constexpr int MaxPhoneContacts = 100000;

// Where the user's phone contacts are: .vcf files the user puts into
// $XDG_DATA_HOME/ruvalo/contacts/, and the contacts KDE Connect keeps in
// sync with a phone under $XDG_DATA_HOME/kpeoplevcard/ (a folder per device).
struct PhoneContactFolders
{
    QString contacts;
    QString kdeConnect;

    // From XDG_DATA_HOME (~/.local/share when it is unset or not absolute).
    static PhoneContactFolders standard();
};

// The phone contacts as record lines of friends.txt's shape
// (group#name#telephones), and where they came from. Only cards with a
// telephone become lines.
struct PhoneContacts
{
    QStringList lines;
    int fromContactsFolder = 0;
    int fromKdeConnect = 0;
    int brokenCards = 0; // skipped, in every file together
    int unreadFiles = 0; // too large or not readable
    QString firstProblem; // "file.vcf: …", for the first broken card or file

    int total() const { return fromContactsFolder + fromKdeConnect; }
};

// The record line of one contact, or an empty string when it has no
// telephone. Fields are cut to fit a record line of 255 characters.
QString ContactRecordLine(const VCardContact &contact);

// Reads every .vcf file in the folders and their immediate subfolders.
// Never writes; a file that cannot be read is counted and passed over.
PhoneContacts ReadPhoneContacts(const PhoneContactFolders &folders);
