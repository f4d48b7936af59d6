/*
 * Turns record lines of the friends list into vCard 4.0 text and can save that text to a file.
 * WriteVCards builds one card per line from its group, name and telephone fields, escaping text
 * values and folding each content line through appendLine. ExportFriends loads the list first and
 * writes cards only when loading reported nothing. ExportFriendsToFile adds a guard against
 * overwriting the program's own directory files and saves through QSaveFile.
 */
#include "core/contacts/vcardwriter.h"

#include "core/directories/loaders.h"
#include "core/directories/recordline.h"
#include "core/numbers/numberlookup.h"
#include "core/text/safetext.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView ProductId = "-//Ruvalo//Ruvalo 2.1//RU";
// The namespace of the cards' name-based UIDs.
constexpr QUuid UidNamespace(0x6f1c2a57, 0x41d3, 0x4c8e, 0x9b, 0x2e, 0x7a, 0x51, 0x0c, 0x33, 0x8d, 0x92);
constexpr qsizetype FoldWidth = 75;

constexpr QStringView OwnFileMessage = u"%1 — файл справочника, его нельзя перезаписать";
constexpr QStringView WriteFailureMessage = u"Не могу записать файл %1: %2";

// Keeps the loader's failure message instead of showing it.
class KeptReporter : public LoadReporter
{
public:
    void showWait(const QString &) override { }
    void hideWait() override { }
    // Wait notices are dropped. Each message replaces the one before it, so the last message is
    // the one ExportFriends returns.
    void showMessage(const QString &message) override { this->message = message; }
    QString message;
};

// RFC 6350 3.4: backslash, comma, semicolon and line breaks are escaped in text.
// Control and direction characters of friends.txt never reach the card.
QString escaped(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : terminalText(text)) {
        if (c == u'\\' || c == u',' || c == u';')
            result += u'\\';
        if (c == u'\n') {
            result += u"\\n"_s;
            continue;
        }
        result += c;
    }
    return result;
}

// Appends one content line, folded so that no line is longer than 75
// octets, never inside a UTF-8 sequence.
void appendLine(QByteArray &out, const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    qsizetype start = 0;
    qsizetype width = FoldWidth;
    while (bytes.size() - start > width) {
        qsizetype end = start + width;
        while (end > start && (uchar(bytes[end]) & 0xC0) == 0x80)
            --end;
        out.append(bytes.constData() + start, end - start);
        out.append("\r\n ");
        start = end;
        width = FoldWidth - 1; // the leading blank counts
    }
    out.append(bytes.constData() + start, bytes.size() - start);
    out.append("\r\n");
}

} // namespace

QByteArray WriteVCards(const QStringList &recordLines, int *cards)
{
    QByteArray out;
    if (cards)
        *cards = 0;
    for (const QString &line : recordLines) {
        QStringView fields[3];
        FieldViews(line, fields, 3);
        // A field that is empty or missing reads "--": no value to export.
        for (QStringView &field : fields)
            field = field == EmptyFieldText ? QStringView() : field.trimmed();
        const QString group = fields[0].toString();
        const QStringList telephones = SplitTelephones(fields[2]);
        QString name = fields[1].toString();
        if (name.isEmpty() && !telephones.isEmpty())
            name = telephones.first(); // FN is required
        // A line with neither a name nor a telephone gives no card and is not counted.
        if (name.isEmpty())
            continue;
        appendLine(out, u"BEGIN:VCARD"_s);
        appendLine(out, u"VERSION:4.0"_s);
        appendLine(out, u"PRODID:"_s + QString::fromLatin1(ProductId));
        // A name-based UUID of the whole record line. Exporting the same line again gives the same
        // UID, while any change to the line gives a new one.
        appendLine(
            out, u"UID:urn:uuid:"_s + QUuid::createUuidV5(UidNamespace, line).toString(QUuid::WithoutBraces));
        appendLine(out, u"FN:"_s + escaped(name));
        // Each telephone gets a TEL line of its own, written as text rather than as a tel: URI.
        for (const QString &telephone : telephones)
            appendLine(out, u"TEL;VALUE=text;TYPE=voice:"_s + escaped(telephone));
        if (!group.isEmpty())
            appendLine(out, u"CATEGORIES:"_s + escaped(group));
        appendLine(out, u"END:VCARD"_s);
        if (cards)
            ++*cards;
    }
    return out;
}

VCardExport ExportFriends(const QString &appDir)
{
    VCardExport result;
    RecordList friends;
    KeptReporter reporter;
    LoadFriends(appDir, friends, reporter);
    result.error = reporter.message;
    // When loading reported a message, no cards are written and the message is returned as the
    // error.
    if (result.error.isEmpty())
        result.vcards = WriteVCards(friends.lines(), &result.cards);
    return result;
}

VCardExport ExportFriendsToFile(const QString &appDir, const QString &path)
{
    const QFileInfo target(path);
    for (QStringView name : {TownFileName, MobileFileName, CountryFileName, FriendsFileName}) {
        const QFileInfo own(appDir + name.toString());
        // Canonical paths see through links and relative forms. Both files must exist, because
        // canonicalFilePath is empty for a missing file and two empty paths would compare equal.
        if (own.exists() && target.exists() && own.canonicalFilePath() == target.canonicalFilePath())
            return {{}, 0, OwnFileMessage.toString().arg(path)};
    }
    VCardExport result = ExportFriends(appDir);
    if (!result.error.isEmpty())
        return result;
    // QSaveFile replaces the target only on commit, so a failed write leaves any file already at
    // path as it was. The error text gives the path and the file's own reason.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(result.vcards) != result.vcards.size()
        || !file.commit())
        result.error = WriteFailureMessage.toString().arg(path, file.errorString());
    return result;
}
