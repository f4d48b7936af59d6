#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// One person of a .vcf file: what the "Знакомые" tab shows of them.
struct VCardContact
{
    QString name; // FN, else N, else ORG
    QStringList categories; // CATEGORIES, in the card's order
    QStringList telephones; // as written; a tel: URI gives its number
};

struct VCardParse
{
    QList<VCardContact> contacts;
    int brokenCards = 0; // skipped: no END, a line without ':', an oversized property…
    QString firstProblem; // what was wrong with the first of them, in Russian
};

// Bounds that keep a hostile or mistaken file from costing more than a
// contact list could need.
inline constexpr qsizetype MaxVCardFileSize = 32 * 1024 * 1024;
// A property the tab uses (FN, N, ORG, TEL, CATEGORIES), unfolded. Longer
// ones (photos, notes) are passed over unread whatever their size.
inline constexpr qsizetype MaxVCardPropertySize = 8 * 1024;
inline constexpr int MaxTelephonesPerCard = 32;

// Reads every card of a .vcf file's bytes (versions 2.1, 3.0 and 4.0: folded
// lines, quoted-printable, CHARSET, item groups, tel: URIs). Text without a
// CHARSET is UTF-8, or Windows-1251 where it is no valid UTF-8. Cards of
// kind "group" (iCloud's group cards) are no people and are left out
// without counting; a card without a telephone is read like any other.
VCardParse ParseVCards(QByteArrayView bytes);
