// Reading telephone numbers and answering them from small directory files
// and a small registry (tests/data/numbers).
#include "core/directories/loaders.h"
#include "core/numbers/numberlookup.h"
#include "core/numbers/phonenumber.h"
#include "testconfig.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString FixtureDir = QStringLiteral(RUVALO_TEST_DATA_DIR "/numbers/");

class SilentReporter : public LoadReporter
{
public:
    void showWait(const QString &) override { }
    void hideWait() override { }
    void showMessage(const QString &message) override { messages.append(message); }
    QStringList messages;
};

const QString Ported
    = u"Оператор — тот, кому реестр выделил диапазон. С 2013 года номер можно перенести к другому "
      u"оператору, а открытого списка перенесённых номеров нет: сейчас оператор может быть другим."_s;

} // namespace

class TestNumberLookup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answers_data();
    void answers();
    void readErrors_data();
    void readErrors();
    void looksLikeNumber_data();
    void looksLikeNumber();
    void dialFromTown_data();
    void dialFromTown();
    void listsMayChangeAfterwards();

private:
    DirectoryLists m_lists;
    std::shared_ptr<const NumberRegistry> m_registry;
};

void TestNumberLookup::initTestCase()
{
    SilentReporter reporter;
    LoadAllDirectories(FixtureDir, m_lists, reporter);
    QVERIFY2(reporter.messages.isEmpty(), qPrintable(reporter.messages.join(u'\n')));
    RegistryLocations locations;
    locations.programDir = FixtureDir + u"registry"_s;
    m_registry = LoadRegistry(locations);
    QVERIFY2(m_registry->covers(u'9') && m_registry->covers(u'3'), qPrintable(m_registry->statusText()));
    QVERIFY(!m_registry->covers(u'8'));
}

void TestNumberLookup::answers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("townCode");
    QTest::addColumn<bool>("withRegistry");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QStringList>("lines");

    const QStringList mts {
        u"Знакомый: Петров Пётр (Работа), телефон 8-912-345-67-89"_s,
        u"Мобильный: Пермский край; диапазон 912 300-00-00 – 912 399-99-99 выделен оператору МТС (ПАО \"Мобильные ТелеСистемы\")"_s,
        Ported, u"С городского телефона: 8 912 345-67-89"_s, u"С мобильного: +7 912 345-67-89"_s};
    QTest::newRow("mobile with +7 and blanks")
        << u"+7 912 345-67-89"_s << QString() << true << u"+7 912 345-67-89"_s << true << mts;
    QTest::newRow("mobile with 8, digits only")
        << u"89123456789"_s << QString() << true << u"+7 912 345-67-89"_s << true << mts;
    QTest::newRow("mobile with 7, dots")
        << u"7.912.345.67.89"_s << QString() << true << u"+7 912 345-67-89"_s << true << mts;
    QTest::newRow("mobile, ten digits, no-break spaces")
        << u"912\u00A0345\u00A067\u201189"_s << QString() << true << u"+7 912 345-67-89"_s << true << mts;
    QTest::newRow("mobile with an extension")
        << u"+7 (912) 345-67-89 доб. 123"_s << QString() << true << u"+7 912 345-67-89 доб. 123"_s << true
        << mts + QStringList {u"После ответа наберите добавочный номер 123."_s};

    QTest::newRow("mobile, no registry: mobile.txt lines")
        << u"+7 903 123-45-67"_s << QString() << false << u"+7 903 123-45-67"_s << true
        << QStringList {u"Мобильный код 903: Билайн, Москва и Московская область"_s, Ported,
                        u"С городского телефона: 8 903 123-45-67"_s, u"С мобильного: +7 903 123-45-67"_s};
    QTest::newRow("mobile, registry range with brand")
        << u"+7 903 012-34-56"_s << QString() << true << u"+7 903 012-34-56"_s << true
        << QStringList {
               u"Мобильный: Город Москва, Московская область; диапазон 903 000-00-00 – 903 099-99-99 выделен оператору Билайн (ПАО \"ВымпелКом\")"_s,
               Ported, u"С городского телефона: 8 903 012-34-56"_s, u"С мобильного: +7 903 012-34-56"_s};
    QTest::newRow("mobile, registry name with doubled quotes, no brand")
        << u"8 958 000 00 42"_s << QString() << true << u"+7 958 000-00-42"_s << true
        << QStringList {
               u"Мобильный: Российская Федерация; диапазон 958 000-00-00 – 958 000-00-99 выделен оператору ООО \"Ромашка Телеком\""_s,
               Ported, u"С городского телефона: 8 958 000-00-42"_s, u"С мобильного: +7 958 000-00-42"_s};
    QTest::newRow("mobile outside every range and code")
        << u"+7 999 123-45-67"_s << QString() << true << u"+7 999 123-45-67"_s << false
        << QStringList {u"С городского телефона: 8 999 123-45-67"_s, u"С мобильного: +7 999 123-45-67"_s};

    // The acquaintances come first, whatever else is known.
    const QStringList permFriends {u"Знакомый: Иванова Мария (Семья), телефон +7 (342) 212-34-56, доб. 12"_s,
                                   u"Знакомый: Кузнецов (Соседи), телефон 212-34-56"_s};
    const QStringList permRange {
        u"Городской: г. Пермь, Пермский городской округ, Пермский край; оператор Ростелеком (ПАО \"Ростелеком\"); диапазон 342 200-00-00 – 342 299-99-99"_s};
    const QStringList permRest {u"Город: Пермь (Пермский край); код 342"_s,
                                u"С городского телефона: 8 342 212-34-56"_s,
                                u"С мобильного: +7 342 212-34-56"_s};
    const QStringList perm = permFriends + permRange + permRest;
    QTest::newRow("town with 8 and brackets")
        << u"8 (342) 212-34-56"_s << QString() << true << u"+7 342 212-34-56"_s << true << perm;
    QTest::newRow("local number with the town's code")
        << u"212-34-56"_s << u"342"_s << true << u"+7 342 212-34-56"_s << true << perm;
    QTest::newRow("town, no registry: town.txt only")
        << u"+7 342 212-34-56"_s << QString() << false << u"+7 342 212-34-56"_s << true
        << permFriends + permRest;
    QTest::newRow("longest town code wins")
        << u"8 34271 2-34-56"_s << QString() << false << u"+7 34271 2-34-56"_s << true
        << QStringList {u"Город: Кунгур (Пермский край); код 34271"_s,
                        u"С городского телефона: 8 34271 2-34-56"_s, u"С мобильного: +7 34271 2-34-56"_s};
    QTest::newRow("six-digit local number, code with its 2")
        << u"12-34-56"_s << u"3852"_s << true << u"+7 3852 12-34-56"_s << true
        << QStringList {// Stored without a code, so it matches the last seven digits of any town.
                        u"Знакомый: Кузнецов (Соседи), телефон 212-34-56"_s,
                        u"Город: Барнаул (Алтайский край); код 3852"_s,
                        u"С городского телефона: 8 3852 12-34-56"_s, u"С мобильного: +7 3852 12-34-56"_s};
    QTest::newRow("free call") << u"8 800 555 35 35"_s << QString() << true << u"+7 800 555-35-35"_s << false
                               << QStringList {u"Звонок на номера 8 800 бесплатный для звонящего."_s,
                                               u"С городского телефона: 8 800 555-35-35"_s,
                                               u"С мобильного: +7 800 555-35-35"_s};
    QTest::newRow("local number without a code")
        << u"212-34-56"_s << QString() << true << u"212-34-56"_s << true
        << QStringList {
               u"Знакомый: Иванова Мария (Семья), телефон +7 (342) 212-34-56, доб. 12"_s,
               u"Знакомый: Кузнецов (Соседи), телефон 212-34-56"_s,
               u"Местный номер: чтобы узнать город и набрать его, нужен код города (выберите город на вкладке «Города»)."_s};
    QTest::newRow("local number too long for the code")
        << u"212-34-56"_s << u"34271"_s << true << u"212-34-56"_s << true
        << QStringList {
               u"Знакомый: Иванова Мария (Семья), телефон +7 (342) 212-34-56, доб. 12"_s,
               u"Знакомый: Кузнецов (Соседи), телефон 212-34-56"_s,
               u"Код города 34271: номер слишком длинный для кода 34271"_s,
               u"Местный номер: чтобы узнать город и набрать его, нужен код города (выберите город на вкладке «Города»)."_s};

    const QStringList germany {u"Знакомый: Шмидт (Друзья), телефон +49 30 1234567; 8 912 000-00-01"_s,
                               u"Страна: Германия, код +49"_s, u"С городского телефона: 8 10 49 301234567"_s,
                               u"С мобильного: +49 301234567"_s};
    QTest::newRow("international with +")
        << u"+49 30 1234567"_s << QString() << true << u"+49 301234567"_s << true << germany;
    QTest::newRow("international with 00")
        << u"0049 30 1234567"_s << QString() << true << u"+49 301234567"_s << true << germany;
    QTest::newRow("international with 8 10")
        << u"8 10 49 30 1234567"_s << QString() << true << u"+49 301234567"_s << true << germany;
    QTest::newRow("international with 810")
        << u"810-49-30-1234567"_s << QString() << true << u"+49 301234567"_s << true << germany;
    QTest::newRow("North America: area code before 1")
        << u"+1 876 555 1234"_s << QString() << true << u"+1876 5551234"_s << true
        << QStringList {u"Страна: Ямайка, код +1876"_s, u"С городского телефона: 8 10 1876 5551234"_s,
                        u"С мобильного: +1876 5551234"_s};
    QTest::newRow("North America: shared code 1")
        << u"+1 (212) 555-1234"_s << QString() << true << u"+1 2125551234"_s << true
        << QStringList {u"Страна: Канада, код +1"_s, u"Страна: США, код +1"_s,
                        u"С городского телефона: 8 10 1 2125551234"_s, u"С мобильного: +1 2125551234"_s};
    QTest::newRow("Kazakhstan") << u"+7 727 123 45 67"_s << QString() << true << u"+7 727 123-45-67"_s << true
                                << QStringList {u"Страна: Казахстан, код +7"_s,
                                                u"С городского телефона: 8 727 123-45-67"_s,
                                                u"С мобильного: +7 727 123-45-67"_s};
}

void TestNumberLookup::answers()
{
    QFETCH(QString, text);
    QFETCH(QString, townCode);
    QFETCH(bool, withRegistry);
    QFETCH(QString, display);
    QFETCH(bool, known);
    QFETCH(QStringList, lines);

    const NumberLookup lookup(m_lists, withRegistry ? m_registry : nullptr);
    const NumberAnswer answer = lookup.answer(text, townCode);
    QVERIFY2(answer.isNumber(), qPrintable(answer.number.error));
    QStringList got;
    for (const AnswerLine &line : answer.lines)
        got.append(line.text);
    QVERIFY2(got == lines, qPrintable(got.join(u"\n"_s)));
    QCOMPARE(answer.display, display);
    QCOMPARE(answer.isKnown(), known);
    QCOMPARE(answer.text(), (QStringList {display} + lines).join(u'\n'));
}

void TestNumberLookup::readErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << QString() << NoDigitsMessage.toString();
    QTest::newRow("blanks and dashes") << u" - ( ) "_s << NoDigitsMessage.toString();
    QTest::newRow("extension alone") << u"доб. 12"_s << NoDigitsMessage.toString();
    QTest::newRow("three digits") << u"342"_s << TooFewDigitsMessage.toString();
    QTest::newRow("nine digits") << u"8 912 345-67"_s << TooFewDigitsMessage.toString();
    QTest::newRow("+7 and nine digits") << u"+7 912 345-67-8"_s << TooFewDigitsMessage.toString();
    QTest::newRow("+7 and eleven digits") << u"+7 912 345-67-890"_s << TooManyDigitsMessage.toString();
    QTest::newRow("twelve digits") << u"8 912 345 67 89 0"_s << TooManyDigitsMessage.toString();
    QTest::newRow("ten digits starting with 7") << u"7 912 345 67 8"_s << TooFewDigitsMessage.toString();
    QTest::newRow("unknown country code") << u"+99 123 4567"_s << UnknownCountryCodeMessage.toString();
    QTest::newRow("00 and unknown code") << u"00 99 123 4567"_s << UnknownCountryCodeMessage.toString();
    QTest::newRow("country code only") << u"+49 12"_s << TooFewDigitsMessage.toString();
    QTest::newRow("over fifteen digits") << u"+49 1234 5678 9012 34"_s << TooManyDigitsMessage.toString();
    QTest::newRow("national code starting with 1")
        << u"8 123 456 78 90"_s << NoSuchRussianCodeMessage.toString().arg(QChar(u'1'));
    QTest::newRow("ten digits starting with 5")
        << u"512 345 67 89"_s << NoSuchRussianCodeMessage.toString().arg(QChar(u'5'));
    QTest::newRow("eleven digits without a prefix")
        << u"49301234567"_s << NoInternationalPrefixMessage.toString();
    QTest::newRow("letters") << u"Пермь"_s << BadCharacterMessage.toString().arg(QChar(u'П'));
    QTest::newRow("slash") << u"342/212-34-56"_s << BadCharacterMessage.toString().arg(QChar(u'/'));
    QTest::newRow("plus inside") << u"8 912 +345"_s << MisplacedPlusMessage.toString();
    QTest::newRow("two pluses") << u"++7 912 345 67 89"_s << MisplacedPlusMessage.toString();
    QTest::newRow("extension without digits") << u"+7 912 345-67-89 доб."_s << BadExtensionMessage.toString();
    QTest::newRow("text after the extension")
        << u"+7 912 345-67-89 ext 5 x"_s << BadExtensionMessage.toString();
}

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

void TestNumberLookup::looksLikeNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("mobile") << u"+7 912 345-67-89"_s << true;
    QTest::newRow("town in brackets") << u"8 (342) 212-34-56"_s << true;
    QTest::newRow("local") << u"212-34-56"_s << true;
    QTest::newRow("five digits") << u"12345"_s << true;
    QTest::newRow("with extension") << u"+49 30 1234567 ext 5"_s << true;
    QTest::newRow("four digits") << u"1234"_s << false;
    QTest::newRow("a code") << u"342"_s << false;
    QTest::newRow("a town") << u"Пермь"_s << false;
    QTest::newRow("words and digits") << u"9 мая 12345"_s << false;
    QTest::newRow("a search for places") << u"пос. н"_s << false;
    QTest::newRow("plus after digits") << u"12+34567"_s << false;
    QTest::newRow("endless digits") << QString(100, u'9') << false;
}

void TestNumberLookup::looksLikeNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(LooksLikePhoneNumber(text), expected);
}

void TestNumberLookup::dialFromTown_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("national");
    QTest::addColumn<QString>("error");
    QTest::newRow("seven digits") << u"342"_s << u"2123456"_s << u"3422123456"_s << QString();
    QTest::newRow("six digits: one 2") << u"342"_s << u"123456"_s << u"3422123456"_s << QString();
    QTest::newRow("five digits: two 2s") << u"342"_s << u"12345"_s << u"3422212345"_s << QString();
    QTest::newRow("five-digit code") << u"34271"_s << u"23456"_s << u"3427123456"_s << QString();
    QTest::newRow("code with blanks") << u" 342 "_s << u"12345"_s << u"3422212345"_s << QString();
    QTest::newRow("too long for the code")
        << u"34271"_s << u"123456"_s << QString() << TooLongForTownMessage.toString().arg(u"34271"_s);
    QTest::newRow("code not digits") << u"34a"_s << u"12345"_s << QString()
                                     << TownCodeNotDigitsMessage.toString();
    QTest::newRow("empty code") << QString() << u"12345"_s << QString()
                                << TownCodeNotDigitsMessage.toString();
    QTest::newRow("code no number starts with")
        << u"2"_s << u"1234567"_s << QString() << NoSuchRussianCodeMessage.toString().arg(QChar(u'2'));
}

void TestNumberLookup::dialFromTown()
{
    QFETCH(QString, code);
    QFETCH(QString, local);
    QFETCH(QString, national);
    QFETCH(QString, error);
    const TownDialling dialled = DialFromTown(code, local);
    QCOMPARE(dialled.national, national);
    QCOMPARE(dialled.error, error);
}

void TestNumberLookup::listsMayChangeAfterwards()
{
    DirectoryLists lists;
    SilentReporter reporter;
    LoadAllDirectories(FixtureDir, lists, reporter);
    const NumberLookup lookup(lists);
    lists.shCountry.clear();
    lists.shFriends.clear();
    const NumberAnswer answer = lookup.answer(u"+49 30 1234567"_s);
    QVERIFY(answer.isKnown());
    // The friend (first, as always) and the country both come from the copies.
    QVERIFY(answer.lines.size() > 1);
    QCOMPARE(answer.lines.at(0).kind, AnswerLine::Kind::Acquaintance);
    QCOMPARE(answer.lines.at(1).text, u"Страна: Германия, код +49"_s);
}

QTEST_GUILESS_MAIN(TestNumberLookup)
#include "tst_numberlookup.moc"
