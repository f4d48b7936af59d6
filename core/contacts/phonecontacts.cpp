#include "core/contacts/phonecontacts.h"

#include "core/directories/directoryfile.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView TooLargeProblem = u"%1: файл больше 32 МБ";
constexpr QStringView UnreadableProblem = u"%1: не читается";
constexpr QStringView FileProblem = u"%1: %2";
constexpr qsizetype MaxRecordLine = 255;
constexpr qsizetype MaxGroup = 60;
constexpr qsizetype MaxName = 100;

// Categories that address books add to every contact; they are no group
// the user made (Google's "myContacts", Android's "Starred in Android").
bool isSystemCategory(const QString &category)
{
    return category.compare(u"myContacts", Qt::CaseInsensitive) == 0
        || category.compare(u"starred", Qt::CaseInsensitive) == 0
        || category.compare(u"Starred in Android", Qt::CaseInsensitive) == 0;
}

// The .vcf files of a folder and of its immediate subfolders, sorted so
// that the order does not depend on the file system.
QStringList vcardFiles(const QString &folder)
{
    QStringList files;
    if (folder.isEmpty())
        return files;
    const QStringList filters {u"*.vcf"_s, u"*.VCF"_s};
    QDir top(folder);
    if (!top.exists())
        return files;
    QStringList folders {top.absolutePath()};
    for (const QString &sub : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name))
        folders.append(top.absoluteFilePath(sub));
    for (const QString &path : std::as_const(folders)) {
        const QDir dir(path);
        for (const QString &name : dir.entryList(filters, QDir::Files | QDir::Readable, QDir::Name)) {
            if (files.size() >= MaxVCardFiles)
                return files;
            files.append(dir.absoluteFilePath(name));
        }
    }
    return files;
}

// Adds the contacts of every file of folder; returns how many lines it added.
int readFolder(const QString &folder, PhoneContacts &contacts)
{
    int added = 0;
    const auto problem = [&contacts](const QString &text) {
        if (contacts.firstProblem.isEmpty())
            contacts.firstProblem = text;
    };
    for (const QString &path : vcardFiles(folder)) {
        if (contacts.lines.size() >= MaxPhoneContacts)
            break;
        const QString name = QDir(folder).relativeFilePath(path);
        QFile file;
        if (!OpenRegularFileForReading(path, file)) {
            ++contacts.unreadFiles;
            problem(UnreadableProblem.toString().arg(name));
            continue;
        }
        if (file.size() > MaxVCardFileSize) {
            ++contacts.unreadFiles;
            problem(TooLargeProblem.toString().arg(name));
            continue;
        }
        // No more than the size it had: a buffer of the largest size for
        // every small file would cost more than reading it.
        const QByteArray bytes = file.read(file.size());
        const VCardParse parse = ParseVCards(bytes);
        contacts.brokenCards += parse.brokenCards;
        if (parse.brokenCards > 0)
            problem(FileProblem.toString().arg(name, parse.firstProblem));
        for (const VCardContact &contact : parse.contacts) {
            QString line = ContactRecordLine(contact);
            if (line.isEmpty())
                continue;
            if (contacts.lines.size() >= MaxPhoneContacts)
                break;
            contacts.lines.append(std::move(line));
            ++added;
        }
    }
    return added;
}

QString dataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + u"/.local/share"_s;
}

} // namespace

PhoneContactFolders PhoneContactFolders::standard()
{
    const QString home = dataHome();
    return {home + u"/ruvalo/contacts"_s, home + u"/kpeoplevcard"_s};
}

QString ContactRecordLine(const VCardContact &contact)
{
    if (contact.telephones.isEmpty())
        return {};
    QString group;
    for (const QString &category : contact.categories) {
        if (!isSystemCategory(category)) {
            group = category.left(MaxGroup);
            break;
        }
    }
    if (group.isEmpty())
        group = PhoneGroup.toString();
    QString name = contact.name.left(MaxName);
    if (name.isEmpty())
        name = contact.telephones.first().left(MaxName);
    QString line = group + u'#' + name + u'#';
    // Whole numbers only: a cut one would read as another number.
    bool first = true;
    for (const QString &telephone : contact.telephones) {
        const qsizetype needed = telephone.size() + (first ? 0 : 2);
        if (line.size() + needed > MaxRecordLine)
            break;
        if (!first)
            line += u", "_s;
        line += telephone;
        first = false;
    }
    return first ? QString() : line;
}

PhoneContacts ReadPhoneContacts(const PhoneContactFolders &folders)
{
    PhoneContacts contacts;
    contacts.fromContactsFolder = readFolder(folders.contacts, contacts);
    contacts.fromKdeConnect = readFolder(folders.kdeConnect, contacts);
    return contacts;
}
