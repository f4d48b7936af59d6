// What the edit command does with a directory file before the editor gets it:
// which files it offers to convert, and that a conversion either finishes
// with the original kept beside the file or leaves everything as it was.
#include "core/directories/directoryfile.h"
#include "core/directories/editconversion.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

// The sample directory text used by most rows: a line starting with "$", then two records with
// '#'-separated fields, CRLF line ends, and Cyrillic letters so that its Windows-1251 and UTF-8
// bytes differ.
const QString Text = u"$ Мои телефоны\r\nСемья#Иванов Иван#+7 (000) 555-00-01\r\nРабота#Пётр#555-01-23\r\n"_s;

// Encodes with the "windows-1251" codec, so each Cyrillic letter of Text becomes one byte of 0x80
// or above.
QByteArray windows1251(const QString &text)
{
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

// How preparation() changes permissions before the check; the rows carry it as an int column.
enum class Setup { Plain, ReadOnlyFile, ReadOnlyFolder };

// Makes a folder read-only for the test's length and writable again after, so
// the temporary folder can be removed.
class FolderPermissions
{
public:
    // The permissions are saved at construction, so the object must exist before makeReadOnly() or
    // any other change; the destructor puts them back.
    explicit FolderPermissions(const QString &path) : m_path(path), m_saved(QFile::permissions(path)) { }
    ~FolderPermissions() { QFile::setPermissions(m_path, m_saved); }
    bool makeReadOnly()
    {
        // Owner read and execute only: the folder can be listed and its files opened, but nothing
        // can be created, renamed or removed in it.
        return QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

private:
    QString m_path;
    QFileDevice::Permissions m_saved;
};

} // namespace

class TestEditConversion : public QObject
{
    Q_OBJECT

private slots:
    void preparation_data();
    void preparation();
    void conversion_data();
    void conversion();
    void readOnlyFolderLeavesEverything();
    void keepsPermissions();
    void messagesNameTheFile();
};

// Each row pairs the file's bytes and a setup with the EditPreparation that PrepareForEditing must
// return.
void TestEditConversion::preparation_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("setup");
    QTest::addColumn<EditPreparation>("expected");

    const QByteArray utf8 = Text.toUtf8();
    QTest::newRow("Windows-1251") << windows1251(Text) << int(Setup::Plain)
                                  << EditPreparation::OfferConversion;
    QTest::newRow("UTF-8") << utf8 << int(Setup::Plain) << EditPreparation::OpenAsIs;
    // A UTF-8 byte order mark in front of the UTF-8 text is still opened as is.
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF" + utf8) << int(Setup::Plain)
                                    << EditPreparation::OpenAsIs;
    QTest::newRow("ASCII only") << QByteArray("Family#Ivan#555\r\n") << int(Setup::Plain)
                                << EditPreparation::OpenAsIs;
    // An empty file has nothing to convert.
    QTest::newRow("empty") << QByteArray() << int(Setup::Plain) << EditPreparation::OpenAsIs;
    // The reader stops at Ctrl+Z, and so does the test for the encoding.
    QTest::newRow("UTF-8, then Ctrl+Z and other bytes") << QByteArray(utf8 + '\x1A' + windows1251(u"мусор"_s))
                                                        << int(Setup::Plain) << EditPreparation::OpenAsIs;
    // The Windows-1251 bytes before Ctrl+Z still count, so the conversion is offered.
    QTest::newRow("Windows-1251 before Ctrl+Z")
        << QByteArray(windows1251(Text) + '\x1A') << int(Setup::Plain) << EditPreparation::OfferConversion;
    QTest::newRow("read-only file") << windows1251(Text) << int(Setup::ReadOnlyFile)
                                    << EditPreparation::ReadOnlyFile;
    QTest::newRow("read-only folder")
        << windows1251(Text) << int(Setup::ReadOnlyFolder) << EditPreparation::ReadOnlyFolder;
    // A read-only file whose text is already UTF-8 is expected to open as is, not to report the
    // read-only file.
    QTest::newRow("read-only UTF-8 file") << utf8 << int(Setup::ReadOnlyFile) << EditPreparation::OpenAsIs;
}

// Beyond the answer, the check must leave the file's bytes unchanged and leave no other file in
// the folder.
void TestEditConversion::preparation()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, setup);
    QFETCH(EditPreparation, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"friends.txt"_s);
    QVERIFY(writeBytes(path, bytes));
    // Declared after dir, so it is destroyed first and the folder is writable again before
    // QTemporaryDir removes it.
    FolderPermissions folder(dir.path());
    if (setup == int(Setup::ReadOnlyFile))
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    if (setup == int(Setup::ReadOnlyFolder))
        QVERIFY(folder.makeReadOnly());

    QCOMPARE(PrepareForEditing(path), expected);
    QCOMPARE(readBytes(path), bytes);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {u"friends.txt"_s});
}

// A non-empty presentBackup is written under the backup's name before converting; errorPart is the
// text that a refusal's error must contain.
void TestEditConversion::conversion_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QByteArray>("presentBackup"); // empty: none
    QTest::addColumn<bool>("converts");
    QTest::addColumn<QString>("errorPart");

    const QByteArray legacy = windows1251(Text);
    QTest::newRow("Windows-1251") << legacy << QByteArray() << true << QString();
    // One line, then each byte from 0x80 to 0xFF once, 128 in all, so every high byte goes through
    // the conversion.
    QTest::newRow("every high byte") << [] {
        QByteArray all("$ all bytes\r\n");
        for (int b = 0x80; b <= 0xFF; ++b)
            all.append(char(b));
        return all;
    }() << QByteArray() << true << QString();
    // A line added later by a Linux editor is UTF-8 already and stays so.
    QTest::newRow("Windows-1251 with a UTF-8 line")
        << legacy + u"Работа#Пётр#+7 912 000-00-00\r\n"_s.toUtf8() << QByteArray() << true << QString();
    // A backup with the same bytes as the file is accepted, and the conversion goes ahead.
    QTest::newRow("backup from an earlier try") << legacy << legacy << true << QString();
    // A different file under the backup's name refuses the conversion, and the error names that
    // file.
    QTest::newRow("another file under the backup's name")
        << legacy << QByteArray("something else") << false << u"friends.txt.cp1251.bak"_s;
    // Text that is UTF-8 already is refused with an error that mentions Windows-1251.
    QTest::newRow("already UTF-8") << Text.toUtf8() << QByteArray() << false << u"Windows-1251"_s;
}

void TestEditConversion::conversion()
{
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, presentBackup);
    QFETCH(bool, converts);
    QFETCH(QString, errorPart);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"friends.txt"_s);
    // The backup is the file's path plus ".cp1251.bak", e.g. friends.txt gives
    // friends.txt.cp1251.bak.
    const QString backup = ConversionBackupPath(path);
    QCOMPARE(backup, path + u".cp1251.bak"_s);
    QVERIFY(writeBytes(path, original));
    if (!presentBackup.isEmpty())
        QVERIFY(writeBytes(backup, presentBackup));
    // Records read from the original bytes, to compare with those of the converted file.
    const QStringList recordsBefore = ParseDirectoryText(original);

    const ConversionResult result = ConvertToUtf8ForEditing(path);
    QCOMPARE(result.converted, converts);
    if (converts) {
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        // The backup holds the original bytes exactly.
        QCOMPARE(readBytes(backup), original);
        const QByteArray now = readBytes(path);
        // After a conversion the check opens the file as is, so no second conversion is offered.
        QCOMPARE(PrepareForEditing(path), EditPreparation::OpenAsIs);
        // The program reads the same records from the converted file.
        QCOMPARE(ParseDirectoryText(now), recordsBefore);
        // The same number of CRLF pairs: line ends are kept as CRLF.
        QCOMPARE(now.count("\r\n"), original.count("\r\n"));
    } else {
        // A refusal changes neither the file nor a backup already present.
        QVERIFY2(result.error.contains(errorPart), qPrintable(result.error));
        QCOMPARE(readBytes(path), original);
        QCOMPARE(readBytes(backup), presentBackup);
    }
    QStringList expectedFiles {u"friends.txt"_s};
    // The backup is there after a conversion, or when one was there before.
    if (converts || !presentBackup.isEmpty())
        expectedFiles.append(u"friends.txt.cp1251.bak"_s);
    // QDir::Name sorts the list, so friends.txt comes before its backup.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expectedFiles);
}

// Also when asked without checking first: nothing changes, nothing is left.
void TestEditConversion::readOnlyFolderLeavesEverything()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"town.txt"_s);
    const QByteArray original = windows1251(Text);
    QVERIFY(writeBytes(path, original));
    FolderPermissions folder(dir.path());
    QVERIFY(folder.makeReadOnly());

    // The conversion is called without PrepareForEditing first.
    const ConversionResult result = ConvertToUtf8ForEditing(path);
    QVERIFY(!result.converted);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(readBytes(path), original);
    // QDir::Hidden is included so that no hidden file left behind is missed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {u"town.txt"_s});
}

void TestEditConversion::keepsPermissions()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"mobile.txt"_s);
    QVERIFY(writeBytes(path, windows1251(Text)));
    // Owner read and write plus group read, so the group bit shows whether the mode is kept.
    const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, permissions));

    QVERIFY(ConvertToUtf8ForEditing(path).converted);
    // Qt's ReadUser, WriteUser and ExeUser bits describe the current user's access, so they are
    // masked out before comparing with the owner and group bits that were set.
    QCOMPARE(QFile::permissions(path)
                 & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             permissions);
}

// Each message must name the file and contain no '%', so every placeholder got its argument.
void TestEditConversion::messagesNameTheFile()
{
    const QStringList texts
        = {ConversionQuestion(u"town.txt"_s), ReadOnlyFileMessage(u"town.txt"_s),
           ReadOnlyFolderMessage(u"town.txt"_s), ConversionFailedMessage(u"town.txt"_s, u"причина"_s)};
    for (const QString &text : texts)
        QVERIFY2(text.contains(u"town.txt"_s) && !text.contains(u'%'), qPrintable(text));
    QVERIFY(ConversionQuestion(u"town.txt"_s).contains(u"town.txt.cp1251.bak"_s));
    QVERIFY(ConversionFailedMessage(u"town.txt"_s, u"причина"_s).contains(u"причина"_s));
}

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestEditConversion)
#include "tst_editconversion.moc"
