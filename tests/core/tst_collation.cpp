/*
 * Checks the Collation class and the free function upperCased with the locale pinned to Russian.
 * initTestCase saves whichever of LC_ALL, LC_COLLATE and LANG are set, then sets LC_ALL to
 * ru_RU.UTF-8, and cleanupTestCase puts each variable back or unsets it. Each data function builds
 * rows that its slot fetches. The rows cover locale name resolution from the environment,
 * comparison signs in both argument orders and through sort keys, the order of the alphabet, and
 * upper-casing against QString::toUpper. userLocaleName restores the pinned environment after each
 * row, so the slots after it still run under Russian.
 */
#include "core/collation/collation.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestCollation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void userLocaleName_data();
    void userLocaleName();
    void compare_data();
    void compare();
    void russianAlphabetOrder();
    void upperCased_data();
    void upperCased();
    void upperCasedEveryCharacter();

private:
    // Values of the locale variables that were set before the run. A variable missing here is
    // unset on cleanup; one that was set, even to an empty value, is put back.
    QHash<QByteArray, QByteArray> m_savedEnvironment;
};

// userLocaleName pairs its three data columns with these names by index, so this order must match
// the column order LC_ALL, LC_COLLATE, LANG.
static const QByteArrayList LocaleVariables = {"LC_ALL", "LC_COLLATE", "LANG"};

void TestCollation::initTestCase()
{
    for (const QByteArray &name : LocaleVariables) {
        // Tested with IsSet rather than by value, so a variable set to an empty string is saved
        // and restored instead of being removed.
        if (qEnvironmentVariableIsSet(name.constData()))
            m_savedEnvironment.insert(name, qgetenv(name.constData()));
    }
    // Pin the order under test whatever the machine's locale.
    qputenv("LC_ALL", "ru_RU.UTF-8");
}

void TestCollation::cleanupTestCase()
{
    for (const QByteArray &name : LocaleVariables) {
        if (m_savedEnvironment.contains(name))
            qputenv(name.constData(), m_savedEnvironment.value(name));
        else
            qunsetenv(name.constData());
    }
}

void TestCollation::userLocaleName_data()
{
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcCollate");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QString>("expected");

    QTest::newRow("LC_ALL wins") << "de_DE.UTF-8"_ba
                                 << "fr_FR"_ba
                                 << "en_US"_ba << u"de_DE"_s;
    QTest::newRow("LC_COLLATE next") << QByteArray() << "fr_FR.UTF-8"_ba
                                     << "en_US"_ba << u"fr_FR"_s;
    QTest::newRow("LANG last") << QByteArray() << QByteArray() << "uk_UA.UTF-8"_ba << u"uk_UA"_s;
    QTest::newRow("modifier stripped") << "ru_RU.UTF-8@euro"_ba << QByteArray() << QByteArray() << u"ru_RU"_s;
    QTest::newRow("modifier without codeset")
        << "sr_RS@latin"_ba << QByteArray() << QByteArray() << u"sr_RS"_s;
    // These rows expect the bare name ru when the locale is C, C.UTF-8, POSIX or entirely unset.
    QTest::newRow("C means Russian") << "C"_ba << QByteArray() << QByteArray() << u"ru"_s;
    QTest::newRow("C.UTF-8 means Russian") << "C.UTF-8"_ba << QByteArray() << QByteArray() << u"ru"_s;
    QTest::newRow("POSIX means Russian") << "POSIX"_ba << QByteArray() << QByteArray() << u"ru"_s;
    QTest::newRow("unset means Russian") << QByteArray() << QByteArray() << QByteArray() << u"ru"_s;
}

void TestCollation::userLocaleName()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcCollate);
    QFETCH(QByteArray, lang);
    QFETCH(QString, expected);

    // A null QByteArray in a row means the variable is unset for that case, not set to an empty
    // value.
    const QByteArrayList values = {lcAll, lcCollate, lang};
    for (int i = 0; i < LocaleVariables.size(); ++i) {
        if (values.at(i).isNull())
            qunsetenv(LocaleVariables.at(i).constData());
        else
            qputenv(LocaleVariables.at(i).constData(), values.at(i));
    }
    // The name is read first, and the environment is restored before QCOMPARE, because a failing
    // QCOMPARE returns from the slot and would otherwise leave this row's variables in place for
    // later slots.
    const QString name = Collation::userLocaleName();
    qunsetenv("LC_COLLATE");
    qunsetenv("LANG");
    qputenv("LC_ALL", "ru_RU.UTF-8");
    QCOMPARE(name, expected);
}

void TestCollation::compare_data()
{
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // Only the sign is stored (-1, 0 or 1), because compare may return any magnitude.
    QTest::addColumn<int>("expected"); // sign

    QTest::newRow("case ignored, Cyrillic") << true << u"Абв"_s << u"абв"_s << 0;
    QTest::newRow("case ignored, whole line") << true << u"ПЕРМЬ#342"_s << u"пермь#342"_s << 0;
    QTest::newRow("case ignored, Latin") << true << u"Moscow"_s << u"MOSCOW"_s << 0;
    QTest::newRow("case ignored, ё and Ё") << true << u"Ёлки"_s << u"ёлки"_s << 0;
    // The expected -1 shows that е and ё stay distinct even at IgnoreCase strength.
    QTest::newRow("е and ё differ ignoring case") << true << u"еж"_s << u"ёж"_s << -1;
    QTest::newRow("ё before ж") << true << u"ё"_s << u"ж"_s << -1;
    QTest::newRow("е before ё") << true << u"е"_s << u"ё"_s << -1;
    // As in Russian dictionaries, ё only wins over е when the rest is equal.
    QTest::newRow("ё sorts with е in words") << true << u"Ёлка"_s << u"Ель"_s << -1;
    QTest::newRow("я after а") << true << u"я"_s << u"а"_s << 1;
    QTest::newRow("separator counts") << true << u"a#b"_s << u"ab"_s << -1;
    QTest::newRow("case sensitive differs") << false << u"абв"_s << u"Абв"_s << -1;
    QTest::newRow("case sensitive equal") << false << u"Абв"_s << u"Абв"_s << 0;
    QTest::newRow("case sensitive, letters first") << false << u"Абв"_s << u"абг"_s << -1;
}

void TestCollation::compare()
{
    QFETCH(bool, ignoreCase);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);

    const Collation collation(ignoreCase ? Collation::Strength::IgnoreCase
                                         : Collation::Strength::CaseSensitive,
                              Collation::userLocaleName());
    const auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    QCOMPARE(sign(collation.compare(a, b)), expected);
    // Swapping the arguments must flip the sign; an equal pair must stay 0 both ways.
    QCOMPARE(sign(collation.compare(b, a)), -expected);
    // Sorting goes by keys: they must agree with compare().
    QCOMPARE(sign(collation.sortKey(a).compare(collation.sortKey(b))), expected);
}

void TestCollation::russianAlphabetOrder()
{
    const QString alphabet = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя"_s;
    const Collation collation(Collation::Strength::IgnoreCase, Collation::userLocaleName());
    // Each letter is compared with the next one upper-cased. For example, at i = 6 the check is
    // "е" < "Ё", so both the е/ё order and the case folding are checked.
    for (qsizetype i = 1; i < alphabet.size(); ++i) {
        const QString before = alphabet.mid(i - 1, 1);
        const QString after = alphabet.mid(i, 1).toUpper();
        QVERIFY2(collation.compare(before, after) < 0, qPrintable(before + u" < "_s + after));
    }
}

void TestCollation::upperCased_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cyrillic with ё") << u"пермь ёлки"_s << u"ПЕРМЬ ЁЛКИ"_s;
    QTest::newRow("latin and digits") << u"abc-342#x"_s << u"ABC-342#X"_s;
    QTest::newRow("ukrainian letters") << u"їжак ґанок"_s << u"ЇЖАК ҐАНОК"_s;
    // ß becomes two letters, so the result is longer than the input.
    QTest::newRow("sharp s grows") << u"straße"_s << u"STRASSE"_s;
    QTest::newRow("NUL inside") << u"a\0b"_s << u"A\0B"_s;
    QTest::newRow("outside the BMP") << u"a\U0001D400b"_s << u"A\U0001D400B"_s;
    // A pasted text may end in a lone surrogate: it stays, also when the text
    // grows.
    const QChar lone(char16_t(0xD8D8));
    QTest::newRow("lone surrogate after ß") << u"ßb"_s + lone << u"SSB"_s + lone;
}

void TestCollation::upperCased()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::upperCased(text), expected);
    // Each row is also checked against QString::toUpper, so the expected column and Qt must agree.
    QCOMPARE(::upperCased(text), text.toUpper());
}

// The look-up table behind upperCased is made block by block; every character
// of the BMP must still come out as QString::toUpper has it (ŉ, ǰ and the
// like grow, surrogates stay).
void TestCollation::upperCasedEveryCharacter()
{
    // Every single UTF-16 unit from 1 to 0xFFFF is checked, lone surrogates included; NUL is
    // covered by the data rows. A failure names the unit as four hex digits, for example U+00df.
    for (uint c = 1; c < 0x10000; ++c) {
        const QString one = QString(QChar(char16_t(c)));
        if (::upperCased(one) != one.toUpper())
            QFAIL(qPrintable(u"U+%1"_s.arg(c, 4, 16, QChar(u'0'))));
    }
    // Characters that expand on upper-casing, placed inside one string, check that growth keeps
    // the following characters in place.
    QCOMPARE(::upperCased(u"ŉ ǰ ß ﬁ"_s), u"ŉ ǰ ß ﬁ"_s.toUpper());
}

QTEST_GUILESS_MAIN(TestCollation)
#include "tst_collation.moc"
