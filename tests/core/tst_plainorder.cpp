// The table order of plain texts must be ICU's order, and no contraction or
// prefix rule of the collation may fit inside a plain text.

#include "core/collation/collation.h"
#include "core/collation/plainorder.h"

#include <QRandomGenerator>
#include <QTest>

#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <memory>

using namespace Qt::StringLiterals;

// Checks the table order that a case-ignoring Collation offers for plain texts: which texts it
// accepts, that no ICU contraction or prefix rule fits inside an accepted text, and that its
// comparisons agree in sign with the collation's own.
class TestPlainOrder : public QObject
{
    Q_OBJECT

private slots:
    void plainCharacters_data();
    void plainCharacters();
    void noContractionInPlainText_data();
    void noContractionInPlainText();
    void matchesIcu_data();
    void matchesIcu();
    void onlyForTheCaseIgnoringOrder();
};

namespace {

// Folds any comparison result to -1, 0 or 1, so that two comparers can be matched though their
// magnitudes differ: 7 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Every contraction and prefix rule ICU knows for locale, as strings (the
// prefix first).
QStringList contractionsAndPrefixRules(const QString &locale)
{
    // ICU calls do nothing when handed a failed status, so a failure in ucol_open passes through
    // the next call and is checked once, after it.
    UErrorCode status = U_ZERO_ERROR;
    // The unique_ptr deleters close the collator and the set on every return, the early empty one
    // included.
    const std::unique_ptr<UCollator, decltype(&ucol_close)> collator(
        ucol_open(locale.toLatin1().constData(), &status), &ucol_close);
    const std::unique_ptr<USet, decltype(&uset_close)> set(uset_openEmpty(), &uset_close);
    // The expansions set is nullptr, so expansions are not collected, and true asks ICU to add
    // prefix rules to the contractions set.
    ucol_getContractionsAndExpansions(collator.get(), set.get(), nullptr, true, &status);
    if (U_FAILURE(status))
        return {};
    QStringList strings;
    // A set item is either a code-point range, for which uset_getItem returns 0, or a string, for
    // which it returns the length; only strings are kept. A string too long for the 64-unit buffer
    // fails its own status and is left out.
    for (int32_t i = 0, n = uset_getItemCount(set.get()); i < n; ++i) {
        UChar32 start;
        UChar32 end;
        UChar buffer[64];
        UErrorCode itemStatus = U_ZERO_ERROR;
        const int32_t length = uset_getItem(set.get(), i, &start, &end, buffer, 64, &itemStatus);
        if (U_SUCCESS(itemStatus) && length > 0)
            strings.append(QString(reinterpret_cast<const QChar *>(buffer), length));
    }
    return strings;
}

} // namespace

void TestPlainOrder::plainCharacters_data()
{
    // Each row gives a text and whether the ru case-ignoring table must call it plain.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plain");

    QTest::newRow("town line") << u"Московская область#Подольский район#Подольск#4967"_s << true;
    QTest::newRow("mobile line, Latin") << u"Москва и Московская область#Tele2#977"_s << true;
    QTest::newRow("punctuation") << u"пос. Нов-ый (ст.), д 5; \"а\" 'б' !?:_*/"_s << true;
    QTest::newRow("empty") << QString() << true;
    // The precomposed Й is plain, while И followed by a combining breve is not, though both look
    // alike.
    QTest::newRow("Й") << u"Йошкар-Ола"_s << true;
    QTest::newRow("ё") << u"Ёлкино"_s << false;
    QTest::newRow("combining diaeresis") << u"е\u0308"_s << false;
    QTest::newRow("combining breve after И") << u"И\u0306"_s << false;
    QTest::newRow("middle dot, ruled by l before it") << u"l\u00B7l"_s << false;
    QTest::newRow("Greek ano teleia, the same") << u"l\u0387l"_s << false;
    QTest::newRow("accented Latin") << u"café"_s << false;
    QTest::newRow("CJK") << u"中"_s << false;
    QTest::newRow("NUL") << QString(1, QChar(0)) << false;
}

void TestPlainOrder::plainCharacters()
{
    QFETCH(QString, text);
    QFETCH(bool, plain);
    // A table exists only for the case-ignoring strength, so it is verified before use to keep the
    // next line from dereferencing null.
    const Collation collation(Collation::Strength::IgnoreCase, u"ru"_s);
    QVERIFY(collation.plainOrder());
    QCOMPARE(collation.plainOrder()->isPlain(text), plain);
}

void TestPlainOrder::noContractionInPlainText_data()
{
    QTest::addColumn<QString>("locale");
    // Each name goes both to Collation and, through contractionsAndPrefixRules, to ucol_open, so
    // it must be a locale ICU reads, with its keyword.
    for (const char *locale : {"ru", "uk", "be", "kk", "en", "de", "sk", "cs", "es",
                               "es@collation=traditional", "da", "hr", "ja", "zh"})
        QTest::newRow(locale) << QString::fromLatin1(locale);
}

// A contraction or prefix rule made only of plain characters would change
// their weights inside a plain text. Every character of every such string is
// looked at, so that the table learns them all.
void TestPlainOrder::noContractionInPlainText()
{
    QFETCH(QString, locale);
    const Collation collation(Collation::Strength::IgnoreCase, locale);
    const PlainOrder *order = collation.plainOrder();
    if (!order)
        QSKIP("this locale's order is not had by table");
    const QStringList strings = contractionsAndPrefixRules(locale);
    // An empty list, whether from an ICU failure or a locale with no rules, would leave the loop
    // with nothing to check, so it fails the row.
    QVERIFY(!strings.isEmpty());
    for (const QString &string : strings) {
        // The results are dropped: each single character is asked about only so that the table has
        // seen it before the whole string is checked.
        for (QChar c : string)
            order->isPlain(QString(c));
        QVERIFY2(!order->isPlain(string), qPrintable(string));
    }
}

void TestPlainOrder::matchesIcu_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("letters");
    // Checked against the count of texts that isPlain accepted, after all rounds.
    QTest::addColumn<int>("plainPercent"); // of the texts, at least
    const QString russian = u"абвгдежзийклмнопрстуфхцчшщъыьэюяАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"_s;
    const QString latin = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"_s;
    QTest::newRow("ru") << u"ru"_s << russian + latin << 50;
    QTest::newRow("ru_RU, few Latin") << u"ru_RU"_s << russian + u"lLTe"_s << 50;
    QTest::newRow("uk") << u"uk"_s << russian + u"ґҐєЄіІїЇ'"_s << 30;
    QTest::newRow("sk, with ch") << u"sk"_s << latin + u"čČšŠhH"_s << 10;
    QTest::newRow("en") << u"en"_s << latin + russian << 50;
    QTest::newRow("da") << u"da"_s << latin + u"æøåÆØÅaA"_s << 10;
}

// Texts that share their starts, as neighbouring directory lines do, with
// odd characters now and then: the table's answer for every pair of plain
// ones is ICU's.
void TestPlainOrder::matchesIcu()
{
    QFETCH(QString, locale);
    QFETCH(QString, letters);
    QFETCH(int, plainPercent);
    const Collation collation(Collation::Strength::IgnoreCase, locale);
    const PlainOrder *order = collation.plainOrder();
    QVERIFY(order);
    // Besides the row's letters, every text draws on digits, the # separator, blanks, brackets and
    // a few other marks: the numero sign, an en dash, a soft hyphen and a no-break space.
    const QString common = letters + u"0123456789 #-.,()\u2116\u2013\u00AD\u00A0"_s;
    // Mostly characters that plainCharacters expects to be refused; one of them usually makes its
    // whole text not plain, and such pairs are counted but not compared.
    const QStringList odd = {u"ё"_s,      u"Ё"_s,  u"\u00B7"_s, u"\u0306"_s, u"\u0308"_s, u"é"_s,
                             u"\u0000"_s, u"中"_s, u"«"_s,      u"ß"_s,      u"\t"_s};
    // A fixed seed makes every run build the same texts, so a failure repeats.
    QRandomGenerator random(20261216);
    const auto piece = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) {
            // On average one character in 40 comes from the odd list.
            if (random.bounded(40) == 0)
                text += odd.at(int(random.bounded(odd.size())));
            else
                text += common.at(int(random.bounded(common.size())));
        }
        return text;
    };
    int plain = 0;
    int texts = 0;
    for (int round = 0; round < 4000; ++round) {
        // The start takes 0 to 11 characters and each end 0 to 5, so a and b share up to 11
        // characters and run to at most 16.
        const QString start = piece(int(random.bounded(12)));
        const QString a = start + piece(int(random.bounded(6)));
        // The same start, then another end, or a change of case, or a copy.
        QString b = start + piece(int(random.bounded(6)));
        // A quarter of rounds make b an upper-cased a, which the case-ignoring order should rank
        // as equal, and a quarter make it an exact copy; the rest keep b's own end.
        switch (random.bounded(4)) {
        case 0:
            b = a.toUpper();
            break;
        case 1:
            b = a;
            break;
        default:
            break;
        }
        // Texts of skipped pairs still count, so the share measures how much the table covers, not
        // just how many comparisons ran.
        texts += 2;
        const bool plainA = order->isPlain(a);
        const bool plainB = order->isPlain(b);
        plain += int(plainA) + int(plainB);
        if (!plainA || !plainB)
            continue;
        // ICU's answer, through Collation::compare, is the reference.
        const int expected = sign(collation.compare(a, b));
        QVERIFY2(sign(order->compare(a, b)) == expected, qPrintable(a + u" / "_s + b));
        // Swapping the arguments must flip the sign, so the table has to be antisymmetric as well
        // as right.
        QVERIFY2(sign(order->compare(b, a)) == -expected, qPrintable(b + u" / "_s + a));
    }
    // The integer form of plain/texts at least plainPercent/100, without division: 8000 texts at
    // 50 need at least 4000 plain ones.
    QVERIFY2(plain * 100 >= texts * plainPercent, qPrintable(QString::number(plain)));
}

void TestPlainOrder::onlyForTheCaseIgnoringOrder()
{
    // A case-sensitive collation has no table, while the same locale ignoring case has one.
    QVERIFY(!Collation(Collation::Strength::CaseSensitive, u"ru"_s).plainOrder());
    QVERIFY(Collation(Collation::Strength::IgnoreCase, u"ru"_s).plainOrder());
}

QTEST_GUILESS_MAIN(TestPlainOrder)
#include "tst_plainorder.moc"
