// Reading acquaintances from vCard files as phones and address books export
// them (tests/data/vcard), and writing friends.txt's lines as vCard 4.0.
#include "core/contacts/phonecontacts.h"
#include "core/contacts/vcardreader.h"
#include "core/contacts/vcardwriter.h"
#include "core/directories/loaders.h"
#include "core/numbers/numberlookup.h"
#include "testconfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Fixture folder for the vCard samples; it ends in a slash so a bare file name can be appended
// directly.
const QString VCardDir = QStringLiteral(RUVALO_TEST_DATA_DIR "/vcard/");

// Reads a whole fixture. A missing or unreadable fixture stops the run with qFatal, so no test
// ends up comparing against an empty byte array.
QByteArray readFixture(const QString &name)
{
    QFile file(VCardDir + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return file.readAll();
}

// Turns each parsed contact into its group#name#telephones line and skips contacts for which
// ContactRecordLine gives an empty string, so the expected lists name only contacts that produce a
// line.
QStringList recordLines(const VCardParse &parse)
{
    QStringList lines;
    for (const VCardContact &contact : parse.contacts) {
        const QString line = ContactRecordLine(contact);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

// Creates the parent folders first, so tests can write into nested paths such as a device folder
// under the KDE Connect root. The result is true only if the file opened and every byte was
// written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Wraps properties in a minimal vCard 3.0 envelope with CRLF line ends; each property passed in
// must end with its own CRLF.
QByteArray card(const QByteArray &properties)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + properties + "END:VCARD\r\n";
}

} // namespace

class TestVCard : public QObject
{
    Q_OBJECT

private slots:
    void exports_data();
    void exports();
    void propertySizes_data();
    void propertySizes();
    void lineEnds_data();
    void lineEnds();
    void folders();
    void tooLargeFileIsPassedOver();
    void joinKeepsFriendsAsTheyAre();
    void phoneContactsAnswer();
    void writerRoundTrip();
    void writerFolds();
};

// Each row names a fixture, the record lines expected from it in file order, and how many cards
// the parser must count as broken.
void TestVCard::exports_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("broken");

    // A card with several TEL values gives one line with the numbers joined by ", "; the short
    // number *100 serves as both name and number.
    QTest::newRow("android-2.1-quoted-printable")
        << u"android-2.1.vcf"_s
        << QStringList {u"Телефон#Иван Петров#+7 912 345-67-89, 8 (342) 212-34-56"_s, u"Телефон#*100#*100"_s}
        << 0;
    QTest::newRow("windows-1251-charset")
        << u"windows-1251.vcf"_s << QStringList {u"Телефон#Ёлкин Сергей#89221234567"_s} << 0;
    QTest::newRow("icloud-3.0-item-groups")
        << u"icloud-3.0.vcf"_s
        << QStringList {u"Работа#Кузнецова Мария Ивановна#+7 (916) 123-45-67, +7 495 765-43-21"_s} << 0;
    QTest::newRow("rfc6350-4.0-tel-uris")
        << u"rfc6350-4.0.vcf"_s
        << QStringList {u"Дача#Смирнов, Олег#+7-903-111-22-33, +7-342-212-34-56 доб. 102"_s} << 0;
    QTest::newRow("google-3.0-system-category")
        << u"google-3.0.vcf"_s << QStringList {u"Соседи#Ольга Ким#8 912 000-11-22"_s} << 0;
    // Three bad cards lie among two good ones: the good cards on either side still come through,
    // and only the bad ones are counted.
    QTest::newRow("broken-cards-among-good") << u"broken.vcf"_s
                                             << QStringList {u"Телефон#Хороший Первый#+7 912 111-11-11"_s,
                                                             u"Телефон#Хороший Второй#+7 912 333-33-33"_s}
                                             << 3;
}

void TestVCard::exports()
{
    QFETCH(QString, file);
    QFETCH(QStringList, lines);
    QFETCH(int, broken);
    const VCardParse parse = ParseVCards(readFixture(file));
    QCOMPARE(recordLines(parse), lines);
    QCOMPARE(parse.brokenCards, broken);
    // firstProblem must be filled exactly when at least one card broke, and stay empty otherwise.
    QCOMPARE(parse.firstProblem.isEmpty(), broken == 0);
}

// Each row gives raw bytes, the number of contacts expected and the number of broken cards.
void TestVCard::propertySizes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("contacts");
    QTest::addColumn<int>("broken");

    // A 3 MiB PHOTO property. The row expects one contact and no broken card, so an oversized
    // photo is passed over without spoiling the TEL that follows it.
    const QByteArray photo = "PHOTO;ENCODING=b;TYPE=JPEG:" + QByteArray(3 * 1024 * 1024, 'A') + "\r\n";
    QTest::newRow("huge-photo-passed-over")
        << card("FN:Фото\r\n" + photo + "TEL:+7 912 555-55-55\r\n") << 1 << 0;
    // A name one byte over MaxVCardPropertySize breaks only its own card; the second card (Б, TEL
    // 2) still yields a contact, giving 1 contact and 1 broken card.
    QTest::newRow("huge-name-breaks-card")
        << card("FN:" + QByteArray(MaxVCardPropertySize + 1, 'x') + "\r\nTEL:1\r\n")
            + card("FN:Б\r\nTEL:2\r\n")
        << 1 << 1;
    // MaxTelephonesPerCard + 10 distinct TEL lines; i = 0 gives "-10", so every suffix has two or
    // more digits. The check below caps what is kept at MaxTelephonesPerCard.
    QByteArray many;
    for (int i = 0; i < MaxTelephonesPerCard + 10; ++i)
        many += "TEL:+7 912 000-00-" + QByteArray::number(10 + i) + "\r\n";
    QTest::newRow("many-telephones-bounded") << card("FN:Много\r\n" + many) << 1 << 0;
    QTest::newRow("no-cards") << QByteArray("Это не vCard\r\n") << 0 << 0;
    QTest::newRow("empty") << QByteArray() << 0 << 0;
    // The explicit length of 14 keeps the embedded NULs: "FN:" plus two NULs is 5 bytes, then CRLF
    // makes 7, "TEL:" 11, one NUL 12 and CRLF 14.
    QTest::newRow("nul-bytes") << card(QByteArray("FN:\0\0\r\nTEL:\0\r\n", 14)) << 1 << 0;
}

void TestVCard::propertySizes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, contacts);
    QFETCH(int, broken);
    const VCardParse parse = ParseVCards(bytes);
    QCOMPARE(parse.contacts.size(), contacts);
    QCOMPARE(parse.brokenCards, broken);
    for (const VCardContact &contact : parse.contacts) {
        QVERIFY(contact.telephones.size() <= MaxTelephonesPerCard);
        // Whatever the input, a record line must fit in 255 characters.
        QVERIFY(ContactRecordLine(contact).size() <= 255);
    }
}

void TestVCard::lineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Folded lines: unfolding removes the CRLF and exactly one following blank. "  Волкова"
    // therefore leaves one space, giving "Ирина Волкова", and "\t 777" leaves " 777", giving "+7
    // 912 777-77-77".
    const QByteArray crlf = card("FN:Ирина\r\n  Волкова\r\nTEL:+7 912\r\n\t 777-77-77\r\n");
    QTest::newRow("crlf") << crlf;
    // The same card with bare LF line ends must give the identical line.
    QTest::newRow("lf") << QByteArray(crlf).replace("\r\n", "\n");
    // A UTF-8 byte order mark before BEGIN must not hide the card.
    QTest::newRow("bom") << "\xEF\xBB\xBF" + crlf;
}

void TestVCard::lineEnds()
{
    QFETCH(QByteArray, bytes);
    // The card has no CATEGORIES, so its line is expected under the group Телефон.
    QCOMPARE(recordLines(ParseVCards(bytes)), QStringList {u"Телефон#Ирина Волкова#+7 912 777-77-77"_s});
}

void TestVCard::folders()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // The contacts folder and the KDE Connect root both lie inside the temporary home, so nothing
    // real is read.
    const PhoneContactFolders folders {home.filePath(u"ruvalo/contacts"_s), home.filePath(u"kpeoplevcard"_s)};
    QVERIFY(writeFile(folders.contacts + u"/android.vcf"_s, readFixture(u"android-2.1.vcf"_s)));
    // An upper-case .VCF extension is read. notes.txt holds a valid card but must not count, as
    // the totals below show.
    QVERIFY(writeFile(folders.contacts + u"/broken.VCF"_s, readFixture(u"broken.vcf"_s)));
    QVERIFY(writeFile(folders.contacts + u"/notes.txt"_s, card("FN:Не vcf\r\nTEL:1\r\n")));
    // KDE Connect: a folder per device, a file per contact.
    const QString device = folders.kdeConnect + u"/kdeconnect-0123abcd/"_s;
    QVERIFY(writeFile(device + u"1.vcf"_s, readFixture(u"rfc6350-4.0.vcf"_s)));
    QVERIFY(writeFile(device + u"2.vcf"_s, readFixture(u"google-3.0.vcf"_s)));
    QVERIFY(QDir().mkpath(device + u"3.vcf"_s)); // a folder is no file
    // Hash taken now, to prove after the read that loading left the copied file byte for byte
    // unchanged.
    const QByteArray before
        = QCryptographicHash::hash(readFixture(u"broken.vcf"_s), QCryptographicHash::Sha1);

    const PhoneContacts contacts = ReadPhoneContacts(folders);
    // 4 is the two lines from android-2.1 plus the two good cards of broken.VCF. 2 is one contact
    // from each real KDE Connect file, and the folder named 3.vcf adds none.
    QCOMPARE(contacts.fromContactsFolder, 4);
    QCOMPARE(contacts.fromKdeConnect, 2);
    QCOMPARE(contacts.lines.size(), 6);
    QCOMPARE(contacts.brokenCards, 3);
    QCOMPARE(contacts.unreadFiles, 0);
    // The first problem names the file as written, with its case, and the card number; the second
    // card of broken.VCF is the first bad one.
    QVERIFY2(contacts.firstProblem.startsWith(u"broken.VCF: карточка 2"), qPrintable(contacts.firstProblem));
    QFile kept(folders.contacts + u"/broken.VCF"_s);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(QCryptographicHash::hash(kept.readAll(), QCryptographicHash::Sha1), before);

    // A missing contacts folder and an empty KDE Connect path give no contacts and count no
    // problem.
    const PhoneContacts none = ReadPhoneContacts({home.filePath(u"missing"_s), QString()});
    QCOMPARE(none.total(), 0);
    QCOMPARE(none.brokenCards + none.unreadFiles, 0);
}

void TestVCard::tooLargeFileIsPassedOver()
{
    QTemporaryDir home;
    QFile large(home.filePath(u"large.vcf"_s));
    QVERIFY(large.open(QIODevice::WriteOnly));
    // One byte over MaxVCardFileSize: the file must count as unread and appear in firstProblem,
    // while the small file beside it still loads.
    QVERIFY(large.resize(MaxVCardFileSize + 1)); // sparse: costs no disk
    large.close();
    QVERIFY(writeFile(home.filePath(u"small.vcf"_s), card("FN:Малый\r\nTEL:+7 912 100-00-00\r\n")));
    const PhoneContacts contacts = ReadPhoneContacts({home.path(), QString()});
    QCOMPARE(contacts.unreadFiles, 1);
    QCOMPARE(contacts.lines, QStringList {u"Телефон#Малый#+7 912 100-00-00"_s});
    QVERIFY2(contacts.firstProblem.startsWith(u"large.vcf"), qPrintable(contacts.firstProblem));
}

void TestVCard::joinKeepsFriendsAsTheyAre()
{
    DirectoryLists lists;
    // The friends list is sorted, and the acquaintances built from it are compared line for line
    // below.
    lists.shFriends.setSorted(true);
    lists.shFriends.addAll(QStringList {u"Работа#Борис#8 912 000-00-01"_s, u"Друзья#Алла#8 912 000-00-02"_s});
    QTemporaryDir home;
    // With no vCard folder, the acquaintances hold exactly the friends' lines.
    LoadPhoneContacts({home.filePath(u"none"_s), {}}, lists);
    QCOMPARE(lists.shAcquaintances.lines(), lists.shFriends.lines());

    QVERIFY(writeFile(home.filePath(u"c/a.vcf"_s),
                      card("FN:Вера\r\nTEL:8 912 000-00-03\r\nCATEGORIES:Друзья\r\n")));
    const QStringList friendsBefore = lists.shFriends.lines();
    LoadPhoneContacts({home.filePath(u"c"_s), {}}, lists);
    QCOMPARE(lists.shFriends.lines(), friendsBefore);
    // The acquaintances are the friends plus Вера's line, in sorted order, while the friends list
    // keeps only its own two lines.
    QCOMPARE(lists.shAcquaintances.lines(),
             (QStringList {u"Друзья#Алла#8 912 000-00-02"_s, u"Друзья#Вера#8 912 000-00-03"_s,
                           u"Работа#Борис#8 912 000-00-01"_s}));
    QCOMPARE(lists.phoneContacts.fromContactsFolder, 1);
}

void TestVCard::phoneContactsAnswer()
{
    QTemporaryDir home;
    QVERIFY(writeFile(home.filePath(u"a.vcf"_s), readFixture(u"rfc6350-4.0.vcf"_s)));
    DirectoryLists lists;
    LoadPhoneContacts({home.path(), {}}, lists);
    // The number is typed as 8 903 111 22 33, while the card holds +7-903-111-22-33; the test
    // expects the lookup to still report it as an acquaintance.
    const NumberAnswer answer = NumberLookup(lists).answer(u"8 903 111 22 33");
    bool found = false;
    for (const AnswerLine &line : answer.lines)
        found
            = found || (line.kind == AnswerLine::Kind::Acquaintance && line.text.contains(u"Смирнов, Олег"));
    QVERIFY2(found, qPrintable(answer.text()));
}

void TestVCard::writerRoundTrip()
{
    // The first line has a comma and a semicolon in its name and two telephones separated by "; ".
    // The fourth line has no name, and "Пусто##" has neither name nor number, so only four cards
    // are expected.
    const QStringList friends {u"Работа#Петров, Иван; старший#8 (342) 212-34-56, доб. 12; +7 912 345-67-89"_s,
                               u"Семья#Мама#89121234567"_s, u"#Без группы#+49 30 1234567"_s,
                               u"Соседи##8 912 000-00-00"_s, u"Пусто##"_s};
    const QByteArray written = WriteVCards(friends);
    QVERIFY(written.startsWith("BEGIN:VCARD\r\nVERSION:4.0\r\n"));
    const VCardParse parse = ParseVCards(written);
    QCOMPARE(parse.brokenCards, 0);
    QCOMPARE(parse.contacts.size(), 4);
    QCOMPARE(parse.contacts.at(0).name, u"Петров, Иван; старший"_s);
    // The comma inside the first telephone is dropped on the way through, giving "8 (342)
    // 212-34-56 доб. 12".
    QCOMPARE(parse.contacts.at(0).telephones,
             (QStringList {u"8 (342) 212-34-56 доб. 12"_s, u"+7 912 345-67-89"_s}));
    QCOMPARE(parse.contacts.at(0).categories, QStringList {u"Работа"_s});
    // An empty group gives a card with no categories.
    QCOMPARE(parse.contacts.at(2).categories, QStringList());
    // A card without a name is expected to take its telephone as the name.
    QCOMPARE(parse.contacts.at(3).name, u"8 912 000-00-00"_s);
    // The same list gives the same cards, UIDs included.
    QCOMPARE(WriteVCards(friends), written);

    // Control and direction characters of a file never reach a card (it may
    // be printed on a terminal); the name around them stays.
    const QByteArray hostile = WriteVCards({u"Работа#Ив\u202Eан \x1b[2JПетров\u0085#8 912 345-67-89"_s});
    // Every character except CR and LF must be neither a control character nor U+202E.
    const QString text = QString::fromUtf8(hostile);
    for (const QChar c : text) {
        const bool lineEnd = c == u'\r' || c == u'\n';
        QVERIFY2(lineEnd || (c.category() != QChar::Other_Control && c != QChar(0x202E)),
                 qPrintable(u"U+%1"_s.arg(c.unicode(), 4, 16, QChar(u'0'))));
    }
    // The right-to-left override, the ESC and the U+0085 are removed, but the printable "[2J" and
    // the space stay, giving "Иван [2JПетров".
    QCOMPARE(ParseVCards(hostile).contacts.value(0).name, u"Иван [2JПетров"_s);
}

void TestVCard::writerFolds()
{
    // 60 letters Ж take 120 bytes in UTF-8, well over 75 octets, so the writer must fold. A fold
    // between the two bytes of a letter would decode as a replacement character.
    const QString longName = QString(60, u'Ж');
    const QByteArray written = WriteVCards({u"Группа#"_s + longName + u"#1"_s});
    for (const QByteArray &line : written.split('\n')) {
        QVERIFY2(line.size() <= 76, line.constData()); // 75 octets and the CR
        QVERIFY(!QString::fromUtf8(line).contains(QChar::ReplacementCharacter));
    }
    // Unfolding must restore the name exactly.
    QCOMPARE(ParseVCards(written).contacts.value(0).name, longName);
}

QTEST_GUILESS_MAIN(TestVCard)
#include "tst_vcard.moc"
