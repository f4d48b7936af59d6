/*
 * Works out whether a directory file about to go to the editor is Windows-1251 text, and on
 * request rewrites it as UTF-8 after keeping a byte-for-byte backup beside it. PrepareForEditing
 * and ConvertToUtf8ForEditing make the same checks in the same order: a regular file that reads in
 * full, Windows-1251 by IsWindows1251Text, a writable file, then a writable folder. The conversion
 * makes these checks again when it runs. The backup and the new file are both written through
 * QSaveFile, so each one lands whole or not at all. The message functions turn each outcome into
 * the user's text.
 */
#include "core/directories/editconversion.h"

#include "core/directories/cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr char EndOfFileMark = 26; // Ctrl+Z: the reader stops there
constexpr QStringView BackupSuffix = u".cp1251.bak";

// Gives nullopt on failure and puts the reason in error only when a pointer is passed. An empty
// file gives an empty array, not nullopt.
std::optional<QByteArray> readRegularFile(const QString &path, QString *error = nullptr)
{
    // Anything but a regular file (a FIFO above all) is left alone.
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = u"это не обычный файл"_s;
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = u"не удалось прочитать файл (%1)"_s.arg(file.errorString());
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = u"не удалось прочитать файл (%1)"_s.arg(file.errorString());
        return std::nullopt;
    }
    return bytes;
}

// The owner's write bit counts as well as the access check, so that a file
// the user marked read-only stays so even for an administrator.
bool mayChange(const QFileInfo &info)
{
    return info.isWritable() && info.permissions().testFlag(QFileDevice::WriteOwner);
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// A line already written in UTF-8 (added by a Linux editor) stays as it is,
// the way the reader takes it; every other line is Windows-1251.
QByteArray toUtf8LineByLine(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() * 2);
    qsizetype start = 0;
    while (start < bytes.size()) {
        // Each piece keeps its '\n' (end + 1), so any CR before it is copied as it is. A last
        // piece with no '\n' runs to the end of the bytes.
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArrayView line = QByteArrayView(bytes).sliced(start, end - start);
        const bool nonAscii = std::any_of(line.begin(), line.end(), [](char c) { return (c & 0x80) != 0; });
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = nonAscii ? QString(utf8.decode(line)) : QString();
        // A line is copied unchanged only when it has a non-ASCII byte and decodes as UTF-8
        // without error. hasError is read after the decode result has been turned into a QString,
        // which is what runs the decoder.
        if (nonAscii && !utf8.hasError())
            out.append(line);
        else
            out.append(decodeWindows1251(line).toUtf8());
        start = end;
    }
    return out;
}

} // namespace

bool IsWindows1251Text(const QByteArray &bytes)
{
    // Only bytes before the first Ctrl+Z count, as in the reader. For example, "abc\x1A\xC0"
    // leaves "abc", which is all ASCII and so gives false.
    const qsizetype end = bytes.indexOf(EndOfFileMark);
    const QByteArrayView text = QByteArrayView(bytes).first(end < 0 ? bytes.size() : end);
    // The UTF-8 byte-order mark, so the file is already UTF-8.
    if (text.startsWith("\xEF\xBB\xBF"))
        return false;
    const bool nonAscii = std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
    // Pure ASCII reads the same in either encoding, so there is nothing to convert.
    if (!nonAscii)
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(text); // decode() is lazy: converting does the work
    return utf8.hasError();
}

EditPreparation PrepareForEditing(const QString &path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path);
    // A file that is missing or cannot be read opens as it is, with no question asked.
    if (!bytes || !IsWindows1251Text(*bytes))
        return EditPreparation::OpenAsIs;
    if (!mayChange(QFileInfo(path)))
        return EditPreparation::ReadOnlyFile;
    if (!mayChange(QFileInfo(folderOf(path))))
        return EditPreparation::ReadOnlyFolder;
    return EditPreparation::OfferConversion;
}

QString ConversionBackupPath(const QString &path)
{
    return path + BackupSuffix.toString();
}

ConversionResult ConvertToUtf8ForEditing(const QString &path)
{
    ConversionResult result;
    const std::optional<QByteArray> original = readRegularFile(path, &result.error);
    if (!original)
        return result;
    if (!IsWindows1251Text(*original)) {
        result.error = u"файл уже не в кодировке Windows-1251"_s;
        return result;
    }
    if (!mayChange(QFileInfo(path))) {
        result.error = u"файл только для чтения"_s;
        return result;
    }
    if (!mayChange(QFileInfo(folderOf(path)))) {
        result.error = u"в папке файла нельзя создавать файлы"_s;
        return result;
    }

    // The backup first: until the new file is in place, the original stays.
    const QString backupPath = ConversionBackupPath(path);
    const QString backupName = QFileInfo(backupPath).fileName();
    bool madeBackup = false;
    // isSymLink also catches a dangling link, for which exists is false. readRegularFile then
    // fails on it, so such a backup is refused.
    if (QFileInfo::exists(backupPath) || QFileInfo(backupPath).isSymLink()) {
        const std::optional<QByteArray> present = readRegularFile(backupPath);
        // A backup holding exactly the original's bytes is reused and madeBackup stays false, so a
        // later failure leaves it in place. Any other existing backup stops the conversion.
        if (!present || *present != *original) {
            result.error = u"рядом уже есть файл %1, а он не перезаписывается"_s.arg(backupName);
            return result;
        }
    } else {
        QSaveFile backup(backupPath);
        if (!backup.open(QIODevice::WriteOnly) || backup.write(*original) != original->size()
            || !backup.commit()) {
            result.error = u"не удалось сохранить копию %1 (%2)"_s.arg(backupName, backup.errorString());
            return result;
        }
        madeBackup = true;
    }

    // Characters for characters: line ends, comments and Ctrl+Z stay where
    // they are, so the program reads the same records from the new file.
    const QByteArray converted = toUtf8LineByLine(*original);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it over path only on commit, so on any
    // failure the original bytes stay at path.
    if (!file.open(QIODevice::WriteOnly) || file.write(converted) != converted.size() || !file.commit()) {
        result.error = u"не удалось записать файл (%1)"_s.arg(file.errorString());
        // Only a backup made by this call is removed, so a failed conversion leaves nothing new
        // beside the file.
        if (madeBackup)
            QFile::remove(backupPath);
        return result;
    }
    result.converted = true;
    return result;
}

QString ConversionQuestion(const QString &fileName)
{
    // Both %1 take fileName, the second one inside the backup name.
    return u"Файл %1 записан в кодировке Windows-1251: текстовый редактор может показать русские "
           u"буквы в нём непонятными значками.\n\nПеревести файл в UTF-8 для правки? Прежний файл "
           u"останется рядом под именем %1.cp1251.bak."_s.arg(fileName);
}

QString ReadOnlyFileMessage(const QString &fileName)
{
    return u"Файл %1 записан в кодировке Windows-1251, но он только для чтения, поэтому перевести "
           u"его в UTF-8 нельзя. Файл откроется как есть."_s.arg(fileName);
}

QString ReadOnlyFolderMessage(const QString &fileName)
{
    return u"Файл %1 записан в кодировке Windows-1251, но в его папке нельзя создавать файлы, "
           u"поэтому перевести его в UTF-8 нельзя. Файл откроется как есть."_s.arg(fileName);
}

QString ConversionFailedMessage(const QString &fileName, const QString &error)
{
    return u"Не удалось перевести файл %1 в UTF-8: %2.\nФайл не изменён и откроется как есть."_s.arg(fileName,
                                                                                                     error);
}
