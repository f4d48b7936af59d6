// The batch's --json answers must be, line for line, the answers given in
// full: many numbers of every kind and written form over the small
// directories and registry of tests/data/numbers.
#include "core/directories/loaders.h"
#include "core/numbers/batchjsonanswers.h"
#include "core/numbers/numberfacts.h"
#include "core/numbers/numberjson.h"
#include "core/numbers/numberlookup.h"
#include "core/text/safetext.h"
#include "registryfixtures.h"
#include "support/recordingreporter.h"
#include "testconfig.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using testsupport::RecordingReporter;

namespace {

// The trailing slash lets "registry" be appended directly in initTestCase.
const QString FixtureDir = QStringLiteral(RUVALO_TEST_DATA_DIR "/numbers/");

// Returns 0 for a known answer, 1 for a number that is not known or for an unchecked answer, and 2
// otherwise. The conditional operator groups to the right, so the second test applies only when
// the answer is not known.
int exitCodeOf(const NumberAnswer &answer)
{
    return answer.isKnown() ? 0 : answer.isNumber() || answer.unchecked ? 1 : 2;
}

// Returns count random digits from '0' to '9'; a count of zero gives an empty string.
QString digitsOf(QRandomGenerator &random, int count)
{
    QString digits;
    for (int i = 0; i < count; ++i)
        digits += QChar(u'0' + int(random.bounded(10)));
    return digits;
}

// A ten-digit national number in the ways people write one.
QStringList writtenForms(const QString &national)
{
    // Needs at least ten characters and always splits 3+3+2+2. For example, "3421234567" gives "+7
    // 342 123-45-67", "8 (342) 123-45-67" and "+7 (342) 123 4567". A five-digit town prefix such
    // as 34271 is split the same way.
    const QString code = national.first(3);
    const QString a = national.mid(3, 3);
    const QString b = national.mid(6, 2);
    const QString c = national.mid(8);
    return {
        u"+7 %1 %2-%3-%4"_s.arg(code, a, b, c),
        u"8 (%1) %2-%3-%4"_s.arg(code, a, b, c),
        u"8"_s + national,
        u"+7"_s + national,
        u"8-%1-%2-%3-%4"_s.arg(code, a, b, c),
        u"7 %1 %2 %3 %4"_s.arg(code, a, b, c),
        national,
        u"+7 (%1) %2 %3%4"_s.arg(code, a, b, c),
    };
}

// Numbers of the fixture's codes (towns of 3 and 5 digits, registry ranges
// with and without a town, mobile codes of mobile.txt alone, nationwide and
// unknown codes, acquaintances' numbers) in every form, many of each, and
// texts the batch must leave to the full answer.
QStringList batchTexts()
{
    // The fixed seed makes every run produce the same texts, so a failing text can be reproduced.
    QRandomGenerator random(1251);
    // Each prefix is filled out to ten digits with random digits: "9120000" gets three, "342" gets
    // seven.
    const QStringList prefixes
        = {u"342"_s, u"34271"_s, u"3852"_s, u"495"_s,  u"912"_s,  u"9120000"_s, u"903"_s,    u"800"_s,
           u"809"_s, u"301"_s,   u"999"_s,  u"4012"_s, u"8312"_s, u"912345"_s,  u"3422123"_s};
    QStringList texts;
    // Each round adds 15 × 8 written forms, 22 foreign numbers and 2 local ones, 144 texts in all.
    // Thirty rounds plus the 24 fixed texts give 4344.
    for (int round = 0; round < 30; ++round) {
        for (const QString &prefix : prefixes)
            texts += writtenForms(prefix + digitsOf(random, 10 - int(prefix.size())));
        // Abroad: codes of country.txt and not, trunk zeros, +1 areas, Kazakhstan.
        const struct
        {
            const char16_t *written;
            int digits;
        } abroad[] = {
            {u"+1 212 555 ", 4},   {u"+1 (415) 555-", 4}, {u"+1 876 555 ", 4},  {u"001 905 555 ", 4},
            {u"+49 30 123", 4},    {u"+49 030 123", 4},   {u"8 10 49 89 ", 7},  {u"+44 20 7946 ", 4},
            {u"0044 7700 900", 3}, {u"+39 06 698", 5},    {u"+39 333 ", 7},     {u"+375 17 222 ", 4},
            {u"+375 29 ", 7},      {u"+7 727 123 ", 4},   {u"8 10 7 701 ", 7},  {u"+7 840 ", 7},
            {u"+91 98", 8},        {u"+49 1", 3},         {u"+33 1 42 68 ", 4}, {u"+1 555 ", 7},
            {u"+7 600 ", 7},       {u"+7 612 ", 7},
        };
        // Each foreign entry is its written prefix followed by the given count of random digits.
        for (const auto &number : abroad)
            texts += QString::fromUtf16(number.written) + digitsOf(random, number.digits);
        // A bare local number of 5 to 7 digits, since bounded(3) yields 0, 1 or 2.
        texts += digitsOf(random, 5 + int(random.bounded(3)));
        texts += u"%1-%2-%3"_s.arg(digitsOf(random, 3), digitsOf(random, 2), digitsOf(random, 2));
    }
    // These include the friend's number from the fixture in several forms, numbers with too few or
    // too many digits, extensions, surrounding words and stray punctuation.
    texts += {
        u"8-912-345-67-89"_s,
        u"+7 912 345 67 89"_s,
        u"8 912 000-00-01"_s,
        u"+7 (342) 212-34-56"_s,
        u"212-34-56"_s,
        u"2123456"_s,
        u"+7 (0) 912 345 67 88"_s,
        u"8 10 49 30 1234567"_s,
        u"00 49 30 1234567"_s,
        u"+49 30 1234568"_s,
        u"+7 727 123 45 67"_s,
        u"112"_s,
        u"01"_s,
        u"7 912 345 67 8"_s,
        u"1 912 345 67 89"_s,
        u"8 123 456 78 90"_s,
        u"+7 912 345-67-89-00"_s,
        u"тел. 8 912 345-67-87"_s,
        u"8 912 345-67-86 доб. 12"_s,
        u"+79123456785."_s,
        u"позвоните мне"_s,
        u"+"_s,
        u"(((912)))3456784 8"_s,
        u"8 ( 0 ) 912 345 67 83"_s,
    };
    return texts;
}

// Ranges alike but for their digits, or their place only: what answers may
// share and what they may not.
const QString AlikeMobileRows = uR"(912;0000000;0999999;1000000;ПАО "МТС";-;Пермский край;7740000076
912;1000000;1999999;1000000;ПАО "МТС";-;Пермский край;7740000076
912;2000000;2999999;1000000;ПАО "МТС";-;Свердловская область;7740000076
912;3000000;3999999;1000000;ПАО "МТС";-;Республика Саха (Якутия);7740000076
912;4000000;4999999;1000000;ПАО "МТС";-;Республика Саха (Якутия);7707049388
)"_s;
// In the mobile rows, the first two 912 ranges differ only in their digits. The third differs in
// region, and the last two share a region but not their ИНН. In the town rows, 342 2… and 3… are
// identical apart from their digits, while 4… names another town.
const QString AlikeTownRows
    = uR"(342;2000000;2999999;1000000;ПАО "Ростелеком";-;г. Пермь|Пермский городской округ|Пермский край;7707049388
342;3000000;3999999;1000000;ПАО "Ростелеком";-;г. Пермь|Пермский городской округ|Пермский край;7707049388
342;4000000;4999999;1000000;ПАО "Ростелеком";-;г. Кунгур|Кунгурский муниципальный округ|Пермский край;7707049388
)"_s;

} // namespace

class TestBatchJsonAnswers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsFullAnswers_data();
    void sameAsFullAnswers();

private:
    // Loaded once in initTestCase and shared by every data row.
    DirectoryLists m_lists;
    std::shared_ptr<const NumberRegistry> m_registry;
    // Holds the alike-range files that m_alikeRegistry is loaded from.
    QTemporaryDir m_alikeDir;
    std::shared_ptr<const NumberRegistry> m_alikeRegistry;
};

// The test fails if loading the fixture directories reported any message. Both registries must
// cover codes starting with 9 and 3, or the registry rows would check nothing; statusText explains
// a failure.
void TestBatchJsonAnswers::initTestCase()
{
    RecordingReporter reporter;
    LoadAllDirectories(FixtureDir, m_lists, reporter);
    QVERIFY2(reporter.messages.isEmpty(), qPrintable(reporter.messages.join(u'\n')));
    RegistryLocations locations;
    locations.programDir = FixtureDir + u"registry"_s;
    m_registry = LoadRegistry(locations);
    QVERIFY2(m_registry->covers(u'9') && m_registry->covers(u'3'), qPrintable(m_registry->statusText()));

    QVERIFY(m_alikeDir.isValid());
    // Each file gets the BOM and header of a shipped registry file before its rows. The mobile
    // rows go to the DEF file and the town rows to the ABC file.
    for (const auto &[name, rows] :
         {std::pair {u"DEF-9xx.csv"_s, AlikeMobileRows}, {u"ABC-3xx.csv"_s, AlikeTownRows}}) {
        QVERIFY(registryfixtures::writeFile(
            m_alikeDir.filePath(name), registryfixtures::Bom + registryfixtures::Header + rows.toUtf8()));
    }
    RegistryLocations alike;
    alike.programDir = m_alikeDir.path();
    m_alikeRegistry = LoadRegistry(alike);
    QVERIFY2(m_alikeRegistry->covers(u'9') && m_alikeRegistry->covers(u'3'),
             qPrintable(m_alikeRegistry->statusText()));
}

// Apart from "registry", each row changes one setting from it.
void TestBatchJsonAnswers::sameAsFullAnswers_data()
{
    QTest::addColumn<int>("registry"); // 0: none, 1: the fixture's, 2: of alike ranges
    QTest::addColumn<QString>("ownTownCode");
    QTest::addColumn<QString>("askedCode");
    QTest::addColumn<bool>("forTerminal");
    QTest::addColumn<bool>("withClock");
    QTest::addColumn<int>("maxTemplates");

    QTest::newRow("registry") << 1 << QString() << QString() << false << true
                              << int(BatchJsonAnswers::DefaultMaxTemplates);
    QTest::newRow("registry, for a terminal")
        << 1 << QString() << QString() << true << true << int(BatchJsonAnswers::DefaultMaxTemplates);
    QTest::newRow("no registry") << 0 << QString() << QString() << false << true
                                 << int(BatchJsonAnswers::DefaultMaxTemplates);
    QTest::newRow("own town code") << 1 << u"342"_s << QString() << false << true
                                   << int(BatchJsonAnswers::DefaultMaxTemplates);
    QTest::newRow("asked town code") << 1 << QString() << u"34271"_s << false << true
                                     << int(BatchJsonAnswers::DefaultMaxTemplates);
    QTest::newRow("no clock") << 1 << QString() << QString() << false << false
                              << int(BatchJsonAnswers::DefaultMaxTemplates);
    QTest::newRow("ranges alike") << 2 << QString() << QString() << false << true
                                  << int(BatchJsonAnswers::DefaultMaxTemplates);
    // Templates forgotten all the time: the answers must not change.
    QTest::newRow("two templates kept") << 1 << QString() << QString() << false << true << 2;
}

// For each text the expected line is built the full way: the answer worded as facts only, its
// facts with input set to the text as typed, the JSON line and a newline, converted for a terminal
// when asked. It must equal what batch.append produces, and both exit codes must agree.
void TestBatchJsonAnswers::sameAsFullAnswers()
{
    QFETCH(int, registry);
    QFETCH(QString, ownTownCode);
    QFETCH(QString, askedCode);
    QFETCH(bool, forTerminal);
    QFETCH(bool, withClock);
    QFETCH(int, maxTemplates);

    // 1 selects the fixture's registry, 2 the alike ranges, and any other value no registry.
    NumberLookup lookup(m_lists, registry == 1 ? m_registry : registry == 2 ? m_alikeRegistry : nullptr);
    lookup.setOwnTownCode(ownTownCode);
    // A winter evening in UTC: night in the east, day in the west.
    const QDateTime moment(QDate(2026, 12, 17), QTime(17, 30), Qt::UTC);
    if (withClock)
        lookup.setClock([moment] { return moment; });
    BatchJsonAnswers batch(lookup, BatchJsonAnswers::tablesOf(lookup), askedCode, forTerminal, exitCodeOf,
                           std::size_t(maxTemplates));

    const QStringList texts = batchTexts();
    for (const QString &text : texts) {
        const NumberAnswer answer = lookup.answer(text, askedCode, AnswerWording::FactsOnly);
        NumberFacts facts = lookup.facts(answer);
        // The text is set as input on the expected facts so both lines carry the text as typed.
        facts.input = text;
        QByteArray expected = NumberFactsJsonLine(facts) + '\n';
        if (forTerminal)
            expected = terminalTextUtf8(expected);
        // actual starts empty for each text, so each comparison covers only that text's output.
        QByteArray actual;
        const int exitCode = batch.append(text, actual);
        QCOMPARE(actual, expected);
        QCOMPARE(exitCode, exitCodeOf(answer));
    }
    // Most of them came from templates, or this proves nothing about them
    // (many, when templates are forgotten all the time).
    const qsizetype expected = maxTemplates > 2 ? texts.size() / 2 : texts.size() / 4;
    // With 4344 texts, more than 2172 must come from templates by default, and more than 1086 when
    // only two are kept.
    QVERIFY2(batch.templated() > expected,
             qPrintable(u"%1 of %2 from templates"_s.arg(batch.templated()).arg(texts.size())));
}

QTEST_GUILESS_MAIN(TestBatchJsonAnswers)
#include "tst_batchjsonanswers.moc"
