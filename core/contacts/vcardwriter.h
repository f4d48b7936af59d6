#pragma once

#include <QByteArray>
#include <QStringList>

// friends.txt's record lines (group#name#telephones) as vCard 4.0
// (RFC 6350), for a phone or a desktop address book to import: a card per
// line with FN (the name), a TEL per telephone of the field as written,
// CATEGORIES (the group) and a UID made from the line, so that exporting the
// same list again gives the same cards. UTF-8, CRLF, folded at 75 octets.
// Lines with neither a name nor a telephone are left out.
QByteArray WriteVCards(const QStringList &recordLines, int *cards = nullptr);

// friends.txt of a program folder (ending with '/') as vCards, in the order
// the "Знакомые" tab lists it.
struct VCardExport
{
    QByteArray vcards;
    int cards = 0;
    QString error; // empty on success
};
VCardExport ExportFriends(const QString &appDir);
// The same, saved to path whole or not at all. Never writes over a
// directory file of the folder.
VCardExport ExportFriendsToFile(const QString &appDir, const QString &path);
