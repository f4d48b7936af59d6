// Reading telephone numbers and answering them from small directory files
// and a small registry (tests/data/numbers).
#include "core/directories/loaders.h"
#include "core/numbers/numberjson.h"
#include "core/numbers/numberlookup.h"
#include "core/numbers/phonenumber.h"
#include "support/recordingreporter.h"
#include "testconfig.h"

#include <QTest>

using namespace Qt::StringLiterals;

using testsupport::RecordingReporter;

namespace {

// RUVALO_TEST_DATA_DIR comes from testconfig.h and is joined to the literal at compile time. The
// trailing slash matters because "registry" is appended directly to this path in initTestCase.
const QString FixtureDir = QStringLiteral(RUVALO_TEST_DATA_DIR "/numbers/");

// This is the note that ends every expected answer that names a mobile operator, whether the
// operator comes from the registry or from the mobile directory.
const QString Ported
    = u"Оператор — тот, кому реестр выделил диапазон. С 2013 года номер можно перенести к другому "
      u"оператору, а открытого списка перенесённых номеров нет: сейчас оператор может быть другим."_s;

} // namespace

// The directory lists and the registry are loaded once in initTestCase and then used, unchanged,
// by every test except listsMayChangeAfterwards, which loads its own lists.
class TestNumberLookup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answers_data();
    void answers();
    void foldedTowns();
    void readErrors_data();
    void readErrors();
    void looksLikeNumber_data();
    void looksLikeNumber();
    void dialFromTown_data();
    void dialFromTown();
    void listsMayChangeAfterwards();

private:
    DirectoryLists m_lists;
    // Rows that test answers without a registry pass nullptr in its place.
    std::shared_ptr<const NumberRegistry> m_registry;
};

// QTest runs this before any other slot, so a loading problem fails here first, with the
// reporter's messages shown.
void TestNumberLookup::initTestCase()
{
    RecordingReporter reporter;
    LoadAllDirectories(FixtureDir, m_lists, reporter);
    QVERIFY2(reporter.messages.isEmpty(), qPrintable(reporter.messages.join(u'\n')));
    RegistryLocations locations;
    locations.programDir = FixtureDir + u"registry"_s;
    m_registry = LoadRegistry(locations);
    // The registry must cover numbers starting with 9 and with 3 but not with 8. Because of this,
    // the 8xx rows below expect the sentence saying the ABC-8xx.csv file is missing.
    QVERIFY2(m_registry->covers(u'9') && m_registry->covers(u'3'), qPrintable(m_registry->statusText()));
    QVERIFY(!m_registry->covers(u'8'));
}

void TestNumberLookup::answers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("townCode");
    // ownCode is the user's own town code, which completes local numbers. townCode is the code
    // passed with the number itself.
    QTest::addColumn<QString>("ownCode"); // "Мой код города"
    QTest::addColumn<bool>("withRegistry");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QStringList>("lines");

    // Each answer for a full number starts with these two lines: how to dial from a landline (with
    // 8, or 8 10 for abroad) and from a mobile (with +).
    const auto dial = [](const QString &landline, const QString &mobile) {
        return QStringList {u"С городского телефона: "_s + landline, u"С мобильного: "_s + mobile};
    };
    // A null QString stands for "no code given" in the townCode and ownCode columns.
    const QString none;

    // For this mobile number the acquaintance line comes before the registry's range line, and the
    // ported-number note comes last.
    const QStringList mts = dial(u"8 912 345-67-89"_s, u"+7 912 345-67-89"_s)
        + QStringList {
            u"Знакомый: Петров Пётр (Работа), телефон 8-912-345-67-89"_s,
            u"Мобильный: Пермский край; диапазон 912 300-00-00 – 912 399-99-99 выделен оператору МТС (ПАО \"Мобильные ТелеСистемы\")"_s,
            Ported};
    QTest::newRow("mobile with +7 and blanks")
        << u"+7 912 345-67-89"_s << none << none << true << u"+7 912 345-67-89"_s << true << mts;
    QTest::newRow("mobile with 8, digits only")
        << u"89123456789"_s << none << none << true << u"+7 912 345-67-89"_s << true << mts;
    QTest::newRow("mobile with 7, dots")
        << u"7.912.345.67.89"_s << none << none << true << u"+7 912 345-67-89"_s << true << mts;
    // No-break spaces and U+2011 count as separators. Ten digits with no prefix are read as a
    // Russian national number, so the display gains +7.
    QTest::newRow("mobile, ten digits, no-break spaces")
        << u"912\u00A0345\u00A067\u201189"_s << none << none << true << u"+7 912 345-67-89"_s << true << mts;
    // The extension is kept in the display after "доб.", and one more line at the end says to dial
    // it after the call is answered.
    QTest::newRow("mobile with an extension")
        << u"+7 (912) 345-67-89 доб. 123"_s << none << none << true << u"+7 912 345-67-89 доб. 123"_s << true
        << mts + QStringList {u"После ответа наберите добавочный номер 123."_s};

    // What people paste around a number.
    const auto pasted = [&](const char *tag, const QString &text) {
        QTest::newRow(tag) << text << none << none << true << u"+7 912 345-67-89"_s << true << mts;
    };
    // Labels before the number, a name or punctuation after it, tel: URIs and invisible direction,
    // isolate, embedding and byte-order characters are all set aside. Each such text gives the
    // same answer as the plain number.
    pasted("label Тел.:", u"Тел.: 8 (912) 345-67-89"_s);
    pasted("label тел", u"тел 89123456789"_s);
    pasted("label phone:", u"phone: +7 912 345 67 89"_s);
    pasted("name in brackets after", u"+7 912 345-67-89 (Иван)"_s);
    pasted("trailing semicolon", u"+7 912 345-67-89;"_s);
    pasted("trailing full stop", u"+7 912 345-67-89."_s);
    pasted("tel: URI", u"tel:+79123456789"_s);
    pasted("tel: URI with separators", u"tel:+7-912-345-67-89"_s);
    pasted("direction marks around", u"\u200E+7 912 345-67-89\u200F"_s);
    pasted("isolates and byte-order mark", u"\uFEFF\u2066+7 (912) 345-67-89\u2069"_s);
    pasted("embedding and override", u"\u202A\u202D+7 912 345-67-89\u202C"_s);
    // Each extension marker here (x, вн., доп., #, ext. and ;ext=) is read as the same extension
    // 12 and shown as "доб. 12".
    const auto extension = [&](const char *tag, const QString &text) {
        QTest::newRow(tag) << text << none << none << true << u"+7 912 345-67-89 доб. 12"_s << true
                           << mts + QStringList {u"После ответа наберите добавочный номер 12."_s};
    };
    extension("extension x", u"+7 912 345-67-89 x12"_s);
    extension("extension вн.", u"+7 912 345-67-89 вн. 12"_s);
    extension("extension доп.", u"+7 912 345-67-89 доп. 12"_s);
    extension("extension #", u"+7 912 345-67-89 #12"_s);
    extension("extension ext.", u"+7 912 345-67-89 ext. 12"_s);
    extension("tel: URI with ;ext=", u"tel:+79123456789;ext=12"_s);

    // With no registry, the operator comes from the mobile directory by the three-digit code
    // alone. The line gives no range, and the ported-number note still follows.
    QTest::newRow("mobile, no registry: mobile.txt lines")
        << u"+7 903 123-45-67"_s << none << none << false << u"+7 903 123-45-67"_s << true
        << dial(u"8 903 123-45-67"_s, u"+7 903 123-45-67"_s)
            + QStringList {u"Мобильный код 903: Билайн, Москва и Московская область"_s, Ported};
    // A registry range line names the region, the range's bounds grouped like the number, and the
    // operator's brand with its legal name in brackets.
    QTest::newRow("mobile, registry range with brand")
        << u"+7 903 012-34-56"_s << none << none << true << u"+7 903 012-34-56"_s << true
        << dial(u"8 903 012-34-56"_s, u"+7 903 012-34-56"_s)
            + QStringList {
                u"Мобильный: Город Москва, Московская область; диапазон 903 000-00-00 – 903 099-99-99 выделен оператору Билайн (ПАО \"ВымпелКом\")"_s,
                Ported};
    // The operator's name is stored in the registry with doubled quotes and appears with single
    // quotes. With no brand, the legal name stands alone, without brackets.
    QTest::newRow("mobile, registry name with doubled quotes, no brand")
        << u"8 958 000 00 42"_s << none << none << true << u"+7 958 000-00-42"_s << true
        << dial(u"8 958 000-00-42"_s, u"+7 958 000-00-42"_s)
            + QStringList {
                u"Мобильный: Российская Федерация; диапазон 958 000-00-00 – 958 000-00-99 выделен оператору ООО \"Ромашка Телеком\""_s,
                Ported};

    // Nothing known is said in a sentence.
    QTest::newRow("mobile outside every range")
        << u"+7 999 123-45-67"_s << none << none << true << u"+7 999 123-45-67"_s << false
        << dial(u"8 999 123-45-67"_s, u"+7 999 123-45-67"_s)
            + QStringList {
                u"Диапазона 999 123-45-67 нет в реестре нумерации: номер не выделен ни одному оператору или реестр устарел."_s};
    // The code 923 starts with 9, which the registry covers, but this range is absent. The answer
    // is therefore not known, and its sentence says the number is not allocated or the registry is
    // out of date.
    QTest::newRow("range not in the registry")
        << u"8 923 850-00-00"_s << none << none << true << u"+7 923 850-00-00"_s << false
        << dial(u"8 923 850-00-00"_s, u"+7 923 850-00-00"_s)
            + QStringList {
                u"Диапазона 923 850-00-00 нет в реестре нумерации: номер не выделен ни одному оператору или реестр устарел."_s};
    // With neither a registry nor a mobile directory entry for 999, the sentence names both gaps,
    // and the answer is not known.
    QTest::newRow("mobile code in no directory, no registry")
        << u"+7 999 123-45-67"_s << none << none << false << u"+7 999 123-45-67"_s << false
        << dial(u"8 999 123-45-67"_s, u"+7 999 123-45-67"_s)
            + QStringList {u"Кода 999 нет в справочнике мобильных операторов, реестра для него нет."_s};
    // "8 912 345 67 8" has ten digits, so the leading 8 is read as part of the national number 891
    // 234-56-78. Nothing covers 8xx, and a second line suggests that one digit may be missing if
    // the 8 was meant as the long-distance prefix.
    QTest::newRow("a digit lost after the 8")
        << u"8 912 345 67 8"_s << none << none << true << u"+7 891 234-56-78"_s << false
        << dial(u"8 891 234-56-78"_s, u"+7 891 234-56-78"_s)
            + QStringList {u"Кода этого номера нет в справочнике городов; файла реестра ABC-8xx.csv нет."_s,
                           u"Если первая 8 — выход на межгород, то в номере не хватает цифры."_s};
    // The code 351 is neither in the towns directory nor answered by a registry, and the sentence
    // names both sources.
    QTest::newRow("town code in no directory, no registry")
        << u"8 351 123 45 67"_s << none << none << false << u"+7 351 123-45-67"_s << false
        << dial(u"8 351 123-45-67"_s, u"+7 351 123-45-67"_s)
            + QStringList {u"Кода этого номера нет ни в справочнике городов, ни в реестре нумерации."_s};

    // Acquaintances come right after the dialling lines, before the places.
    const QStringList permDial = dial(u"8 342 212-34-56"_s, u"+7 342 212-34-56"_s);
    // This friend was saved with an extension but still matches the number typed without one.
    const QString ivanova = u"Знакомый: Иванова Мария (Семья), телефон +7 (342) 212-34-56, доб. 12"_s;
    // This friend was saved with the local number only. It is named only when the number has no
    // code, or when the own town code 342 completes it.
    const QString kuznetsov = u"Знакомый: Кузнецов (Соседи), телефон 212-34-56"_s;
    const QString permRange
        = u"Городской: г. Пермь, Пермский городской округ, Пермский край; оператор Ростелеком (ПАО \"Ростелеком\"); диапазон 342 200-00-00 – 342 299-99-99"_s;
    const QString permTown = u"Город: Пермь (Пермский край); код 342"_s;
    // For a town number the lines come in this order: dialling, acquaintances, the registry range,
    // then the town.
    const QStringList perm = permDial + QStringList {ivanova, permRange, permTown};
    QTest::newRow("town with 8 and brackets")
        << u"8 (342) 212-34-56"_s << none << none << true << u"+7 342 212-34-56"_s << true << perm;
    QTest::newRow("town number pasted with a label")
        << u"Тел.: 8 (342) 212-34-56"_s << none << none << true << u"+7 342 212-34-56"_s << true << perm;
    // townCode 342 completes the seven-digit local number to +7 342 212-34-56. Unlike the ownCode
    // row below, this adds no note about the completion.
    QTest::newRow("local number with the town's code")
        << u"212-34-56"_s << u"342"_s << none << true << u"+7 342 212-34-56"_s << true << perm;
    // With own code 342, the friend saved with only a local number now matches the full Perm
    // number too.
    QTest::newRow("own town code completes a friend's local number")
        << u"8 (342) 212-34-56"_s << none << u"342"_s << true << u"+7 342 212-34-56"_s << true
        << permDial + QStringList {ivanova, kuznetsov, permRange, permTown};
    // Completing a local number with the user's own code adds a note line. That note comes after
    // the acquaintances and before the places.
    QTest::newRow("own town code completes a local number")
        << u"212-34-56"_s << none << u"342"_s << true << u"+7 342 212-34-56"_s << true
        << permDial
            + QStringList {ivanova, kuznetsov,
                           u"Местный номер дополнен кодом вашего города 342 («Мой код города»)."_s, permRange,
                           permTown};
    // Without a registry, only the towns directory line appears, and there is no range line.
    QTest::newRow("town, no registry: town.txt only")
        << u"+7 342 212-34-56"_s << none << none << false << u"+7 342 212-34-56"_s << true
        << permDial + QStringList {ivanova, permTown};
    // Both 342 and 34271 are prefixes of the number. The longer code wins, so the town is Kungur,
    // not Perm.
    QTest::newRow("longest town code wins")
        << u"8 34271 2-34-56"_s << none << none << false << u"+7 34271 2-34-56"_s << true
        << dial(u"8 34271 2-34-56"_s, u"+7 34271 2-34-56"_s)
            + QStringList {u"Город: Кунгур (Пермский край); код 34271"_s};
    // The friend stored without a code is in no town but the user's own.
    QTest::newRow("six-digit local number, code with its 2")
        << u"12-34-56"_s << u"3852"_s << none << true << u"+7 3852 12-34-56"_s << true
        << dial(u"8 3852 12-34-56"_s, u"+7 3852 12-34-56"_s)
            + QStringList {u"Город: Барнаул (Алтайский край); код 3852"_s};
    // The own code is 342, so the friend saved as local 212-34-56 belongs to Perm. The Barnaul
    // number, whose last seven digits are also 2123456, does not name that friend.
    QTest::newRow("own town code, friend of another town")
        << u"8 3852 12-34-56"_s << none << u"342"_s << true << u"+7 3852 12-34-56"_s << true
        << dial(u"8 3852 12-34-56"_s, u"+7 3852 12-34-56"_s)
            + QStringList {u"Город: Барнаул (Алтайский край); код 3852"_s};
    // With no code at all the display stays as typed and there are no dialling lines. The matching
    // local friend makes the answer known, and a line explains that a town code is needed.
    QTest::newRow("local number without a code")
        << u"212-34-56"_s << none << none << true << u"212-34-56"_s << true
        << QStringList {
               kuznetsov,
               u"Местный номер: чтобы узнать город и набрать его, нужен код города (выберите город на вкладке «Города» или укажите «Мой код города»)."_s};
    // Five code digits plus seven local digits make twelve, more than ten, so the code cannot be
    // used. Its error line comes before the same advice as with no code.
    QTest::newRow("local number too long for the code")
        << u"212-34-56"_s << u"34271"_s << none << true << u"212-34-56"_s << true
        << QStringList {
               kuznetsov, u"Код города 34271: номер слишком длинный для кода 34271"_s,
               u"Местный номер: чтобы узнать город и набрать его, нужен код города (выберите город на вкладке «Города» или укажите «Мой код города»)."_s};

    // A friend saved with a local number is named for no other number that ends alike.
    QTest::newRow("template friend, a US number ending alike")
        << u"+1 212 555 0123"_s << none << none << true << u"+1 212-555-0123"_s << true
        << dial(u"8 10 1 212-555-0123"_s, u"+1 212-555-0123"_s)
            + QStringList {u"Страна: Канада, код +1"_s, u"Страна: США, код +1"_s,
                           u"Тип номера: городской или мобильный"_s, u"Место: New York, NY"_s};
    // The German number ends in 5550123, like a friend saved as 555-01-23, but that friend is not
    // named.
    QTest::newRow("template friend, a German number ending alike")
        << u"+49 30 5550123"_s << none << none << true << u"+49 30 5550123"_s << true
        << dial(u"8 10 49 30 5550123"_s, u"+49 30 5550123"_s)
            + QStringList {u"Страна: Германия, код +49"_s, u"Тип номера: городской"_s, u"Место: Berlin"_s};
    // The local friend is not named for this mobile number, so nothing is known and the answer is
    // not known.
    QTest::newRow("local friend, a mobile ending alike")
        << u"+7 912 212-34-56"_s << none << none << true << u"+7 912 212-34-56"_s << false
        << dial(u"8 912 212-34-56"_s, u"+7 912 212-34-56"_s)
            + QStringList {
                u"Диапазона 912 212-34-56 нет в реестре нумерации: номер не выделен ни одному оператору или реестр устарел."_s};
    QTest::newRow("template friend, a mobile ending alike")
        << u"+7 907 555-01-23"_s << none << none << true << u"+7 907 555-01-23"_s << false
        << dial(u"8 907 555-01-23"_s, u"+7 907 555-01-23"_s)
            + QStringList {
                u"Диапазона 907 555-01-23 нет в реестре нумерации: номер не выделен ни одному оператору или реестр устарел."_s};
    // Typed as the same local number, the saved friend is named.
    QTest::newRow("template friend, the same local number")
        << u"555-01-23"_s << none << none << true << u"555-01-23"_s << true
        << QStringList {
               u"Знакомый: Смирнова (Соседи), телефон 555-01-23"_s,
               u"Местный номер: чтобы узнать город и набрать его, нужен код города (выберите город на вкладке «Города» или укажите «Мой код города»)."_s};

    // Number types.
    const auto nationwide = [](const QString &code) {
        return u"Код %1 общероссийский: у таких номеров нет региона."_s.arg(code);
    };
    // A free-call code adds the free-call line before the nationwide line, and the answer is
    // known.
    QTest::newRow("free call 800") << u"8 800 555 35 35"_s << none << none << true << u"+7 800 555-35-35"_s
                                   << true
                                   << dial(u"8 800 555-35-35"_s, u"+7 800 555-35-35"_s)
            + QStringList {u"Бесплатный номер 8 800: звонок бесплатный со всех телефонов."_s,
                           nationwide(u"800"_s)};
    QTest::newRow("free call 804") << u"8 804 333 00 11"_s << none << none << true << u"+7 804 333-00-11"_s
                                   << true
                                   << dial(u"8 804 333-00-11"_s, u"+7 804 333-00-11"_s)
            + QStringList {u"Бесплатный номер 8 804: звонок бесплатный со всех телефонов."_s,
                           nationwide(u"804"_s)};
    // For paid codes this warning is the second line, between the paid-number line and the
    // nationwide line.
    const QString paidWarning
        = u"Внимание: звонок платный, плата списывается за каждую минуту разговора и бывает большой. "
          u"С таких номеров часто звонят мошенники: не перезванивайте на незнакомый номер."_s;
    QTest::newRow("paid call 809") << u"8 809 505 12 34"_s << none << none << true << u"+7 809 505-12-34"_s
                                   << true
                                   << dial(u"8 809 505-12-34"_s, u"+7 809 505-12-34"_s)
            + QStringList {u"Платный номер 8 809 (услуги с оплатой звонка)."_s, paidWarning,
                           nationwide(u"809"_s)};
    QTest::newRow("paid call 803") << u"+7 803 100 20 30"_s << none << none << true << u"+7 803 100-20-30"_s
                                   << true
                                   << dial(u"8 803 100-20-30"_s, u"+7 803 100-20-30"_s)
            + QStringList {u"Платный номер 8 803 (услуги с оплатой звонка)."_s, paidWarning,
                           nationwide(u"803"_s)};
    // The code 801 is nationwide but neither free nor paid, and nothing covers 8xx. Only the
    // nationwide line and the missing-file sentence appear, and the answer is not known.
    QTest::newRow("nationwide 801, nothing else known")
        << u"8 801 123 45 67"_s << none << none << true << u"+7 801 123-45-67"_s << false
        << dial(u"8 801 123-45-67"_s, u"+7 801 123-45-67"_s)
            + QStringList {nationwide(u"801"_s),
                           u"Кода этого номера нет в справочнике городов; файла реестра ABC-8xx.csv нет."_s};
    // A short number gets one "dial as is" line instead of the two dialling lines, and its display
    // stays exactly as typed.
    const auto shortNumber = [](const QString &number, const QString &service) {
        return QStringList {u"Набирается как есть: "_s + number, u"Короткий номер: "_s + service + u'.'};
    };
    QTest::newRow("short 112")
        << u"112"_s << none << none << true << u"112"_s << true
        << shortNumber(u"112"_s,
                       u"единый номер вызова экстренных оперативных служб (бесплатно, с любого телефона, без "
                       u"SIM-карты и без денег на счёте)"_s);
    QTest::newRow("short 01") << u"01"_s << none << none << true << u"01"_s << true
                              << shortNumber(u"01"_s,
                                             u"пожарная охрана (прежний номер, с городского телефона)"_s);
    QTest::newRow("short 103") << u"103"_s << none << none << true << u"103"_s << true
                               << shortNumber(u"103"_s, u"скорая медицинская помощь"_s);
    QTest::newRow("short 100") << u"100"_s << none << none << true << u"100"_s << true
                               << shortNumber(u"100"_s,
                                              u"служба точного времени (в городских сетях Ростелекома)"_s);
    // A four-digit operator help number is recognised like the emergency numbers.
    QTest::newRow("short operator help line")
        << u"0890"_s << none << none << true << u"0890"_s << true
        << shortNumber(u"0890"_s, u"справочная служба МТС (бесплатно для абонентов МТС)"_s);

    // Many towns of one code: the code's place first, the towns folded.
    QTest::newRow("Moscow code, many towns")
        << u"(495) 123-45-67"_s << none << none << true << u"+7 495 123-45-67"_s << true
        << dial(u"8 495 123-45-67"_s, u"+7 495 123-45-67"_s)
            + QStringList {u"Код 495: Москва и Московская область, 4 населённых пункта"_s,
                           u"Город: Зеленоград (Москва, Зеленоградский округ); код 495"_s,
                           u"Город: Москва (Москва); код 495"_s,
                           u"Город: Люберцы (Московская область); код 495"_s,
                           u"Город: Химки (Московская область); код 495"_s};
    // The friend saved as local 212-34-56 is not named for a Moscow number with the same last
    // seven digits. The lines match the other Moscow row apart from the digits.
    QTest::newRow("local friend, a Moscow number ending alike")
        << u"8 (495) 212-34-56"_s << none << none << true << u"+7 495 212-34-56"_s << true
        << dial(u"8 495 212-34-56"_s, u"+7 495 212-34-56"_s)
            + QStringList {u"Код 495: Москва и Московская область, 4 населённых пункта"_s,
                           u"Город: Зеленоград (Москва, Зеленоградский округ); код 495"_s,
                           u"Город: Москва (Москва); код 495"_s,
                           u"Город: Люберцы (Московская область); код 495"_s,
                           u"Город: Химки (Московская область); код 495"_s};

    // Other countries: libphonenumber's plan, grouping and place.
    const QString trunkNote
        = u"Ноль после кода страны набирают только внутри страны: в наборе из России он опущен."_s;
    // This friend is stored with two numbers separated by a semicolon, and the + form matches the
    // first of them.
    const QStringList germany = dial(u"8 10 49 30 1234567"_s, u"+49 30 1234567"_s)
        + QStringList {u"Знакомый: Шмидт (Друзья), телефон +49 30 1234567; 8 912 000-00-01"_s,
                       u"Страна: Германия, код +49"_s, u"Тип номера: городской"_s, u"Место: Berlin"_s};
    // Every row made by this helper expects a known answer, with no town code and no own code.
    const auto foreign
        = [&](const char *tag, const QString &text, const QString &display, const QStringList &lines) {
              QTest::newRow(tag) << text << none << none << true << display << true << lines;
          };
    // The prefixes +, 00, 8 10 and 810 all introduce the same international number and give
    // identical answers.
    foreign("international with +", u"+49 30 1234567"_s, u"+49 30 1234567"_s, germany);
    foreign("international with 00", u"0049 30 1234567"_s, u"+49 30 1234567"_s, germany);
    foreign("international with 8 10", u"8 10 49 30 1234567"_s, u"+49 30 1234567"_s, germany);
    foreign("international with 810", u"810-49-30-1234567"_s, u"+49 30 1234567"_s, germany);
    // A (0) written after the country code, or a trunk 0 before the area code, is dropped from the
    // number. The trunk note is then added as the last line.
    foreign("(0) after the code", u"+49 (0) 30 1234567"_s, u"+49 30 1234567"_s,
            germany + QStringList {trunkNote});
    foreign("trunk 0 after 8 10 49", u"8 10 49 030 1234567"_s, u"+49 30 1234567"_s,
            germany + QStringList {trunkNote});
    foreign("trunk 0 after 00 49", u"00 49 030 1234567"_s, u"+49 30 1234567"_s,
            germany + QStringList {trunkNote});
    foreign("(0) in London", u"+44 (0)20 7946 0958"_s, u"+44 20 7946 0958"_s,
            dial(u"8 10 44 20 7946 0958"_s, u"+44 20 7946 0958"_s)
                + QStringList {u"Страна: Великобритания, код +44"_s, u"Тип номера: городской"_s,
                               u"Место: London"_s, trunkNote});
    // The leading 0 in an Italian number is part of the number, so it is kept and no trunk note is
    // added.
    foreign("Italy keeps its 0", u"+39 06 1234 5678"_s, u"+39 06 1234 5678"_s,
            dial(u"8 10 39 06 1234 5678"_s, u"+39 06 1234 5678"_s)
                + QStringList {u"Страна: Италия, код +39"_s, u"Тип номера: городской"_s, u"Место: Rome"_s});
    // Digits typed without separators are grouped by that country's plan into 29 123-45-67.
    foreign("Belarus mobile grouped", u"+375 291234567"_s, u"+375 29 123-45-67"_s,
            dial(u"8 10 375 29 123-45-67"_s, u"+375 29 123-45-67"_s)
                + QStringList {u"Страна: Беларусь, код +375"_s, u"Тип номера: мобильный"_s});
    foreign(
        "Berlin, six digits", u"+49 30123456"_s, u"+49 30 123456"_s,
        dial(u"8 10 49 30 123456"_s, u"+49 30 123456"_s)
            + QStringList {u"Страна: Германия, код +49"_s, u"Тип номера: городской"_s, u"Место: Berlin"_s});
    // The code +1 876 belongs to one country, so it is named with its full code +1876. The shared
    // +1 in the US row lists Canada and the USA instead.
    foreign("Jamaica: area code after 1", u"+1 876 523 0123"_s, u"+1 876-523-0123"_s,
            dial(u"8 10 1 876-523-0123"_s, u"+1 876-523-0123"_s)
                + QStringList {u"Страна: Ямайка, код +1876"_s, u"Тип номера: городской или мобильный"_s});
    // A number starting +7 7 is read as Kazakhstan's. Because it shares +7, it is dialled with 8,
    // not 8 10.
    foreign(
        "Kazakhstan, Astana", u"+7 7172 55 12 34"_s, u"+7 7172 55 12 34"_s,
        dial(u"8 7172 55 12 34"_s, u"+7 7172 55 12 34"_s)
            + QStringList {u"Страна: Казахстан, код +7"_s, u"Тип номера: городской"_s, u"Место: Астана"_s});
    // These numbers share +7 but are named by country with their three-digit code, 940 here and
    // 840 in the next row.
    foreign("Abkhazia mobile", u"+7 940 123-45-67"_s, u"+7 940 123-45-67"_s,
            dial(u"8 940 123-45-67"_s, u"+7 940 123-45-67"_s)
                + QStringList {u"Страна: Абхазия, код +7 940"_s});
    foreign("Abkhazia fixed", u"8 840 222 33 44"_s, u"+7 840 222-33-44"_s,
            dial(u"8 840 222-33-44"_s, u"+7 840 222-33-44"_s)
                + QStringList {u"Страна: Абхазия, код +7 840"_s});

    // Rows made by this helper expect a number that is read but not known. Their lines still name
    // the country where one fits.
    const auto impossible
        = [&](const char *tag, const QString &text, const QString &display, const QStringList &lines) {
              QTest::newRow(tag) << text << none << none << true << display << false << lines;
          };
    // A number too long for its plan is shown as one ungrouped run of digits after the country
    // code.
    impossible("too long for the USA", u"+1 212 555 0100 1234"_s, u"+1 21255501001234"_s,
               dial(u"8 10 1 21255501001234"_s, u"+1 21255501001234"_s)
                   + QStringList {u"Страна: Канада, код +1"_s, u"Страна: США, код +1"_s,
                                  u"Номер слишком длинный для кода +1 (Канада, США)."_s});
    impossible("too long for Great Britain", u"+44 1234567890123"_s, u"+44 1234567890123"_s,
               dial(u"8 10 44 1234567890123"_s, u"+44 1234567890123"_s)
                   + QStringList {u"Страна: Великобритания, код +44"_s,
                                  u"Номер слишком длинный для кода +44 (Великобритания)."_s});
    // The digits are split as 810 (prefix), 91 (India) and 23456, which is too short for India's
    // plan.
    impossible(
        "810 and too short for India", u"8109123456"_s, u"+91 23456"_s,
        dial(u"8 10 91 23456"_s, u"+91 23456"_s)
            + QStringList {u"Страна: Индия, код +91"_s, u"Номер слишком короткий для кода +91 (Индия)."_s});
    // The number +7 612 fits neither Russia's plan nor Kazakhstan's, so the only line after
    // dialling says so.
    impossible(
        "+7 6xx is nobody's", u"+7 612 345 67 89"_s, u"+7 612 345-67-89"_s,
        dial(u"8 612 345-67-89"_s, u"+7 612 345-67-89"_s)
            + QStringList {u"Номера +7 612 нет ни в плане нумерации России, ни в плане Казахстана."_s});
    impossible(
        "+7 7xx outside Kazakhstan's plan", u"+7 790 123 45 67"_s, u"+7 790 123-45-67"_s,
        dial(u"8 790 123-45-67"_s, u"+7 790 123-45-67"_s)
            + QStringList {u"Номера +7 790 нет ни в плане нумерации России, ни в плане Казахстана."_s});
}

// Each row is answered twice more, with a fixed clock: once worded as sentences and once as facts
// only. The two must have the same kinds of line and give byte-identical JSON.
void TestNumberLookup::answers()
{
    QFETCH(QString, text);
    QFETCH(QString, townCode);
    QFETCH(QString, ownCode);
    QFETCH(bool, withRegistry);
    QFETCH(QString, display);
    QFETCH(bool, known);
    QFETCH(QStringList, lines);

    // Rows with withRegistry false pass nullptr, so the answer comes from the directory lists
    // alone.
    NumberLookup lookup(m_lists, withRegistry ? m_registry : nullptr);
    lookup.setOwnTownCode(ownCode);
    const NumberAnswer answer = lookup.answer(text, townCode);
    QVERIFY2(answer.isNumber(), qPrintable(answer.number.error));
    QStringList got;
    for (const AnswerLine &line : answer.lines)
        got.append(line.text);
    QVERIFY2(got == lines, qPrintable(got.join(u"\n"_s)));
    QCOMPARE(answer.display, display);
    QCOMPARE(answer.isKnown(), known);
    // text(true) is the display followed by every line, one per line. The true flag includes lines
    // that text() would fold, as foldedTowns shows.
    QCOMPARE(answer.text(true), (QStringList {display} + lines).join(u'\n'));

    // Worded for the facts alone (--json), the answer says the same as data,
    // the time there included, with the same kinds of line.
    NumberLookup timed = lookup;
    // The clock returns a fixed UTC moment, so both wordings compute the same local time and their
    // JSON can be compared byte for byte.
    timed.setClock([] { return QDateTime(QDate(2026, 12, 17), QTime(21, 30), Qt::UTC); });
    const NumberAnswer sentences = timed.answer(text, townCode);
    const NumberAnswer factsOnly = timed.answer(text, townCode, AnswerWording::FactsOnly);
    const auto kinds = [](const NumberAnswer &answer) {
        QList<AnswerLine::Kind> kinds;
        for (const AnswerLine &line : answer.lines)
            kinds.append(line.kind);
        return kinds;
    };
    QVERIFY(kinds(factsOnly) == kinds(sentences));
    QCOMPARE(factsOnly.isKnown(), known);
    // Facts taken from either wording must serialise to the same line, local_time included.
    QCOMPARE(NumberFactsJsonLine(timed.facts(factsOnly)), NumberFactsJsonLine(timed.facts(sentences)));
    // Whoever the answer names as an acquaintance, the data names too.
    const auto acquaintances
        = std::count_if(answer.lines.cbegin(), answer.lines.cend(),
                        [](const AnswerLine &line) { return line.kind == AnswerLine::Kind::Acquaintance; });
    // Each acquaintance line in the sentence answer must have exactly one entry in the facts'
    // friends list.
    QCOMPARE(timed.facts(sentences).friends.size(), acquaintances);
}

// Four Moscow-code towns are folded. text() ends with the summary line that counts them, and
// text(true) still lists each town.
void TestNumberLookup::foldedTowns()
{
    const NumberLookup lookup(m_lists, m_registry);
    const NumberAnswer moscow = lookup.answer(u"+7 495 123-45-67"_s);
    QCOMPARE(moscow.foldedCount(), 4);
    const QString shown = moscow.text();
    QVERIFY2(shown.startsWith(u"+7 495 123-45-67\nС городского телефона: 8 495 123-45-67\n"_s),
             qPrintable(shown));
    QVERIFY2(shown.endsWith(u"\nКод 495: Москва и Московская область, 4 населённых пункта"_s),
             qPrintable(shown));
    QVERIFY(moscow.text(true).contains(u"Город: Химки (Московская область); код 495"_s));
    // Three towns or fewer are listed as they are.
    QCOMPARE(lookup.answer(u"+7 342 212-34-56"_s).foldedCount(), 0);
}

// Each row pairs a text that must not be read as a number with the exact message it gives.
void TestNumberLookup::readErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << QString() << NoDigitsMessage.toString();
    QTest::newRow("blanks and dashes") << u" - ( ) "_s << NoDigitsMessage.toString();
    QTest::newRow("extension alone") << u"доб. 12"_s << NoDigitsMessage.toString();
    // Three digits that are not a known short number are too few for any full number.
    QTest::newRow("three digits") << u"342"_s << TooFewDigitsMessage.toString();
    QTest::newRow("nine digits") << u"8 912 345-67"_s << TooFewDigitsMessage.toString();
    QTest::newRow("+7 and nine digits") << u"+7 912 345-67-8"_s << TooFewDigitsMessage.toString();
    QTest::newRow("+7 and eleven digits") << u"+7 912 345-67-890"_s << TooManyDigitsMessage.toString();
    QTest::newRow("twelve digits") << u"8 912 345 67 89 0"_s << TooManyDigitsMessage.toString();
    // Ten digits starting with 7 are treated as +7 with one digit missing. The ten-digit rows
    // starting with 9 are instead read as national numbers.
    QTest::newRow("ten digits starting with 7") << u"7 912 345 67 8"_s << TooFewDigitsMessage.toString();
    QTest::newRow("unknown country code") << u"+99 123 4567"_s << UnknownCountryCodeMessage.toString();
    QTest::newRow("00 and unknown code") << u"00 99 123 4567"_s << UnknownCountryCodeMessage.toString();
    // After +49 only two digits follow, which is too few.
    QTest::newRow("country code only") << u"+49 12"_s << TooFewDigitsMessage.toString();
    // This number has 2 + 4 + 4 + 4 + 2 = 16 digits, one more than the 15 an E.164 number may
    // have.
    QTest::newRow("over fifteen digits") << u"+49 1234 5678 9012 34"_s << TooManyDigitsMessage.toString();
    // No Russian national code starts with 1 or 5. The message names the first digit it found.
    QTest::newRow("national code starting with 1")
        << u"8 123 456 78 90"_s << NoSuchRussianCodeMessage.toString().arg(QChar(u'1'));
    QTest::newRow("ten digits starting with 5")
        << u"512 345 67 89"_s << NoSuchRussianCodeMessage.toString().arg(QChar(u'5'));
    // Eleven digits starting with 4, with no + or 00, lack an international prefix.
    QTest::newRow("eleven digits without a prefix")
        << u"49301234567"_s << NoInternationalPrefixMessage.toString();
    // The first character that cannot belong to a number is named inside «».
    QTest::newRow("letters") << u"Пермь"_s << BadCharacterMessage.toString().arg(u"«П»"_s);
    QTest::newRow("slash") << u"342/212-34-56"_s << BadCharacterMessage.toString().arg(u"«/»"_s);
    // Invisible characters are named, never shown as they are.
    QTest::newRow("zero width joiner")
        << u"8 912\u200D345 67 89"_s << BadCharacterMessage.toString().arg(u"U+200D ZERO WIDTH JOINER"_s);
    QTest::newRow("line separator") << u"8 912\u2028345 67 89"_s
                                    << BadCharacterMessage.toString().arg(u"U+2028 LINE SEPARATOR"_s);
    // A character with no Unicode name is shown with a placeholder in angle brackets instead.
    QTest::newRow("private use") << u"8 912\uE000345 67 89"_s
                                 << BadCharacterMessage.toString().arg(u"U+E000 <private use area-E000>"_s);
    QTest::newRow("soft hyphen") << u"8 912\u00AD345 67 89"_s
                                 << BadCharacterMessage.toString().arg(u"U+00AD SOFT HYPHEN"_s);
    // Only known labels are set aside. Any other word is rejected at its first letter.
    QTest::newRow("word that is no label")
        << u"звонить 8 912 345 67 89"_s << BadCharacterMessage.toString().arg(u"«з»"_s);
    // The text 113 is not a known short number, so it is rejected as too short.
    QTest::newRow("short number that is none") << u"113"_s << TooFewDigitsMessage.toString();
    // A short number cannot take an extension, so the whole text is treated as too short.
    QTest::newRow("short number with an extension") << u"112 доб. 5"_s << TooFewDigitsMessage.toString();
    QTest::newRow("tel: URI without digits") << u"tel:"_s << NoDigitsMessage.toString();
    // A plus is allowed only once, as the very first character.
    QTest::newRow("plus inside") << u"8 912 +345"_s << MisplacedPlusMessage.toString();
    QTest::newRow("two pluses") << u"++7 912 345 67 89"_s << MisplacedPlusMessage.toString();
    // An extension marker must be followed by digits and nothing after them.
    QTest::newRow("extension without digits") << u"+7 912 345-67-89 доб."_s << BadExtensionMessage.toString();
    QTest::newRow("text after the extension")
        << u"+7 912 345-67-89 ext 5 x"_s << BadExtensionMessage.toString();
}

// A failed read gives no lines. text() is then just the "not a telephone number" sentence with the
// message and a full stop.
void TestNumberLookup::readErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    const NumberLookup lookup(m_lists, m_registry);
    const NumberAnswer answer = lookup.answer(text);
    QVERIFY(!answer.isNumber());
    QCOMPARE(answer.number.error, error);
    QVERIFY(answer.lines.isEmpty());
    QCOMPARE(answer.text(), u"Не номер телефона: "_s + error + u'.');
}

// Each row pairs a text with whether the quick check should treat it as a number.
void TestNumberLookup::looksLikeNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("mobile") << u"+7 912 345-67-89"_s << true;
    QTest::newRow("town in brackets") << u"8 (342) 212-34-56"_s << true;
    QTest::newRow("local") << u"212-34-56"_s << true;
    // Five digits is the least that counts. The four-digit row below does not.
    QTest::newRow("five digits") << u"12345"_s << true;
    QTest::newRow("with extension") << u"+49 30 1234567 ext 5"_s << true;
    QTest::newRow("with a label") << u"Тел.: 8 (342) 212-34-56"_s << true;
    QTest::newRow("in direction marks") << u"\u200E+7 912 345-67-89\u200F"_s << true;
    QTest::newRow("with (0)") << u"+44 (0)20 7946 0958"_s << true;
    QTest::newRow("four digits") << u"1234"_s << false;
    QTest::newRow("a code") << u"342"_s << false;
    QTest::newRow("a town") << u"Пермь"_s << false;
    // Digits mixed with words are rejected even though five digits are present.
    QTest::newRow("words and digits") << u"9 мая 12345"_s << false;
    QTest::newRow("a search for places") << u"пос. н"_s << false;
    QTest::newRow("plus after digits") << u"12+34567"_s << false;
    // A hundred nines are rejected although every character is a digit.
    QTest::newRow("endless digits") << QString(100, u'9') << false;
}

void TestNumberLookup::looksLikeNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(LooksLikePhoneNumber(text), expected);
}

// Code and local number are joined into ten national digits, with 2s filling any gap. For example,
// 342 + 123456 gives 342 2 123456, and 342 + 12345 gives 342 22 12345.
void TestNumberLookup::dialFromTown_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("national");
    QTest::addColumn<QString>("error");
    QTest::newRow("seven digits") << u"342"_s << u"2123456"_s << u"3422123456"_s << QString();
    QTest::newRow("six digits: one 2") << u"342"_s << u"123456"_s << u"3422123456"_s << QString();
    QTest::newRow("five digits: two 2s") << u"342"_s << u"12345"_s << u"3422212345"_s << QString();
    // 34271 + 23456 is already ten digits, so no 2 is added.
    QTest::newRow("five-digit code") << u"34271"_s << u"23456"_s << u"3427123456"_s << QString();
    QTest::newRow("code with blanks") << u" 342 "_s << u"12345"_s << u"3422212345"_s << QString();
    // 34271 + 123456 makes eleven digits, so national stays empty and the error names the code.
    QTest::newRow("too long for the code")
        << u"34271"_s << u"123456"_s << QString() << TooLongForTownMessage.toString().arg(u"34271"_s);
    QTest::newRow("code not digits") << u"34a"_s << u"12345"_s << QString()
                                     << TownCodeNotDigitsMessage.toString();
    QTest::newRow("empty code") << QString() << u"12345"_s << QString()
                                << TownCodeNotDigitsMessage.toString();
    // No national number starts with 2, so the message names that digit.
    QTest::newRow("code no number starts with")
        << u"2"_s << u"1234567"_s << QString() << NoSuchRussianCodeMessage.toString().arg(QChar(u'2'));
}

void TestNumberLookup::dialFromTown()
{
    QFETCH(QString, code);
    QFETCH(QString, local);
    QFETCH(QString, national);
    QFETCH(QString, error);
    // Both fields are compared. Successful rows must leave error empty, and failed rows must leave
    // national empty.
    const TownDialling dialled = DialFromTown(code, local);
    QCOMPARE(dialled.national, national);
    QCOMPARE(dialled.error, error);
}

// The lookup is built from lists that are cleared right afterwards. The answer must still name
// Germany, so the lists' later changes must not reach a lookup already built.
void TestNumberLookup::listsMayChangeAfterwards()
{
    DirectoryLists lists;
    RecordingReporter reporter;
    LoadAllDirectories(FixtureDir, lists, reporter);
    // No registry is given here; the country line comes from what the lookup took from the lists.
    const NumberLookup lookup(lists);
    lists.shCountry.clear();
    lists.shFriends.clear();
    const NumberAnswer answer = lookup.answer(u"+49 30 1234567"_s);
    QVERIFY(answer.isKnown());
    QVERIFY2(answer.text().contains(u"\nСтрана: Германия, код +49\n"_s), qPrintable(answer.text()));
}

QTEST_GUILESS_MAIN(TestNumberLookup)
#include "tst_numberlookup.moc"
