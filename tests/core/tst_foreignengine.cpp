// The foreign numbers' engine and places, read from a data file written as
// the build writes it, against libphonenumber's own calls and its geocoder,
// field by field: every example number of every region and type, the same
// numbers altered (last digit, digits cut or added, zeros after the code),
// random digits after every calling code, the non-geographical codes and
// most prefixes that the geocoder describes. Any difference fails, with the
// digits that show it. And the data file refuses what is not whole.
#include "core/numbers/foreignplaces.h"
#include "core/numbers/foreignplanengine.h"
#include "core/numbers/foreignplansdata.h"
#include "core/numbers/foreignplanslibrary.h"

#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <future>
#include <map>
#include <phonenumbers/phonemetadata.pb.h>
#include <random>
#include <set>
#include <string>
#include <vector>

using i18n::phonenumbers::PhoneMetadata;
using i18n::phonenumbers::PhoneMetadataCollection;
using i18n::phonenumbers::PhoneNumberDesc;
using namespace Qt::StringLiterals;
using DigitStrings = std::vector<std::string>;
// Lets DigitStrings be a QTest data column.
Q_DECLARE_METATYPE(DigitStrings)

namespace {

// A difference is reported with this many others at most.
constexpr int ShownDifferences = 12;
// One fixed seed for every random generator here, so the same numbers come back on every run.
constexpr unsigned RandomSeed = 20261218;
// Random numbers made after each calling code.
constexpr int RandomPerCode = 400;
constexpr int LongestRandomNational = 17;
// Each of these nine codes gets 17 lengths times 20 numbers in nonGeographical(), 3060 numbers in
// all.
constexpr int NonGeographicalCodes[] = {800, 808, 870, 878, 881, 882, 883, 888, 979};

// The library's metadata bytes are parsed once into a function-local static, whose first
// initialisation C++ runs only once even across threads.
const PhoneMetadataCollection &collection()
{
    static const PhoneMetadataCollection metadata = [] {
        PhoneMetadataCollection parsed;
        const std::string_view bytes = foreignplanslibrary::metadata();
        parsed.ParseFromArray(bytes.data(), int(bytes.size()));
        return parsed;
    }();
    return metadata;
}

// Regions that share a calling code give it once; the set's sorted order also fixes the order in
// which randomAfterCodes() draws.
std::set<int> callingCodes()
{
    std::set<int> codes;
    for (const PhoneMetadata &region : collection().metadata())
        codes.insert(region.country_code());
    return codes;
}

// Every example number of a region, after its calling code.
DigitStrings examples()
{
    DigitStrings numbers;
    for (const PhoneMetadata &region : collection().metadata()) {
        const std::string code = std::to_string(region.country_code());
        // The general description and eleven number types; a description without an example number
        // adds nothing.
        for (const PhoneNumberDesc *desc :
             {&region.general_desc(), &region.fixed_line(), &region.mobile(), &region.toll_free(),
              &region.premium_rate(), &region.shared_cost(), &region.personal_number(), &region.voip(),
              &region.pager(), &region.uan(), &region.voicemail(), &region.no_international_dialling()}) {
            if (desc->has_example_number())
                numbers.push_back(code + desc->example_number());
        }
    }
    return numbers;
}

// The examples one step away: the last digit changed, one or two cut or added.
DigitStrings alteredExamples()
{
    DigitStrings numbers;
    for (const std::string &example : examples()) {
        std::string changed = example;
        // The last digit is raised by one, with 9 wrapping to 0, e.g. "...49" becomes "...40".
        changed.back() = changed.back() == '9' ? '0' : char(changed.back() + 1);
        // Each example gives five numbers: changed, one and two digits cut, one and two digits
        // added.
        numbers.push_back(changed);
        numbers.push_back(example.substr(0, example.size() - 1));
        numbers.push_back(example.substr(0, example.size() - 2));
        numbers.push_back(example + '5');
        numbers.push_back(example + "07");
    }
    return numbers;
}

// Trunk and Italian zeros: one to three zeros after the code, before an
// example and before nothing much.
DigitStrings zerosAfterCode()
{
    DigitStrings numbers;
    for (const PhoneMetadata &region : collection().metadata()) {
        const std::string code = std::to_string(region.country_code());
        // A region without a fixed-line example gives an empty string, and still adds
        // code-plus-zeros numbers.
        const std::string example = region.fixed_line().example_number();
        for (const char *zeros : {"0", "00", "000"}) {
            numbers.push_back(code + zeros + example);
            // The first half of the example, e.g. 5 digits of a 10-digit example.
            numbers.push_back(code + zeros + example.substr(0, example.size() / 2));
            numbers.push_back(code + zeros);
            numbers.push_back(code + zeros + '1');
        }
    }
    return numbers;
}

// Random national parts of 1 to 17 digits after every calling code; a fixed
// seed, so that a difference shows again.
DigitStrings randomAfterCodes()
{
    // One generator runs through all codes in order, so each number depends on every draw before
    // it.
    std::mt19937 random(RandomSeed);
    std::uniform_int_distribution<int> length(1, LongestRandomNational);
    std::uniform_int_distribution<int> digit(0, 9);
    DigitStrings numbers;
    for (const int code : callingCodes()) {
        for (int i = 0; i < RandomPerCode; ++i) {
            std::string number = std::to_string(code);
            // The length is drawn first, then that many digits.
            for (int n = length(random); n > 0; --n)
                number += char('0' + digit(random));
            numbers.push_back(number);
        }
    }
    return numbers;
}

DigitStrings nonGeographical()
{
    // A second generator with the same seed, so these numbers do not depend on how many draws
    // randomAfterCodes() made.
    std::mt19937 random(RandomSeed);
    std::uniform_int_distribution<int> digit(0, 9);
    DigitStrings numbers;
    for (const int code : NonGeographicalCodes) {
        for (int length = 1; length <= LongestRandomNational; ++length) {
            for (int i = 0; i < 20; ++i) {
                std::string number = std::to_string(code);
                for (int n = 0; n < length; ++n)
                    number += char('0' + digit(random));
                numbers.push_back(number);
            }
        }
    }
    return numbers;
}

// A valid number for most prefixes that the geocoder's tables describe: the
// prefix put over the start of the fixed-line example of its calling code
// (every few prefixes, which still reaches every table).
DigitStrings placePrefixes()
{
    // Tables with fewer than 90 prefixes are taken whole; larger ones every ninth prefix.
    constexpr int PrefixStep = 9;
    // emplace keeps the first region of a calling code, so a shared code uses that region's
    // example only.
    std::map<int, std::string> exampleOfCode;
    for (const PhoneMetadata &region : collection().metadata()) {
        if (region.fixed_line().has_example_number())
            exampleOfCode.emplace(region.country_code(),
                                  std::to_string(region.country_code())
                                      + region.fixed_line().example_number());
    }
    DigitStrings numbers;
    for (const auto &[code, tables] : foreignplanslibrary::places().tables()) {
        const auto example = exampleOfCode.find(code);
        if (example == exampleOfCode.end())
            continue;
        for (const ForeignPlaces::Table *table : {&tables.russian, &tables.english}) {
            for (int i = 0; i < table->size; i += table->size < PrefixStep * 10 ? 1 : PrefixStep) {
                const std::string prefix = std::to_string(table->prefixes[i]);
                // The example starts with its calling code, as the table's prefixes do; the prefix
                // replaces the same number of leading digits, e.g. prefix 7812 over 74951234567
                // gives 78121234567, and prefixes as long as the example are skipped.
                if (prefix.size() < example->second.size())
                    numbers.push_back(prefix + example->second.substr(prefix.size()));
            }
        }
    }
    return numbers;
}

// What no plan reads: too short, a leading 0, codes no country has, too long.
DigitStrings outsideThePlans()
{
    DigitStrings numbers
        = {"",    "1",          "12",         "49",         "491", "4930", "0",  "00", "0049301234567",
           "999", "9991234567", "2801234567", "8091234567", "7",   "79",   "791"};
    // Every code from 1 to 999 followed by "12", too short for a full number.
    for (int code = 1; code < 1000; ++code)
        numbers.push_back(std::to_string(code) + "12");
    // A calling code and 30 digits, 32 in all.
    numbers.push_back("49" + std::string(30, '1'));
    // "1" with 17 and then 18 digits: two neighbouring lengths, 18 and 19 digits in all.
    numbers.push_back("1" + std::string(17, '2'));
    numbers.push_back("1" + std::string(18, '2'));
    return numbers;
}

// Every field in one line, so one string comparison covers them all and a failure shows both
// answers in full.
QString factsText(const RuvaloForeignFacts &facts)
{
    return QStringLiteral("known=%1 valid=%2 length=%3 type=%4 region=%5 written=\"%6\" place=\"%7\"")
        .arg(facts.planKnown)
        .arg(facts.valid)
        .arg(facts.length)
        .arg(facts.type)
        .arg(QString::fromUtf8(facts.region), QString::fromUtf8(facts.written),
             QString::fromUtf8(facts.place));
}

// The engine's answer as the module gives it.
RuvaloForeignFacts engineFacts(const ForeignPlanEngine &engine, const ForeignPlaces &places,
                               const std::string &digits, int &codeLength)
{
    // Zero-initialised, so a number the engine cannot read returns all-empty facts and code length
    // 0.
    RuvaloForeignFacts facts {};
    ForeignPlanEngine::Reading reading;
    codeLength = 0;
    if (!engine.read(digits, reading))
        return facts;
    codeLength = reading.countryCodeLength;
    engine.describe(reading, facts);
    // A place is looked up only for a valid number.
    if (facts.valid)
        places.fillPlace(reading.countryCode, reading.national, facts);
    return facts;
}

// The numbers whose answers differ, each with both answers.
QStringList differences(const ForeignPlansData &data, const DigitStrings &numbers)
{
    QStringList found;
    for (const std::string &digits : numbers) {
        int codeLength = 0;
        const QString ours = factsText(engineFacts(data.engine(), data.places(), digits, codeLength));
        RuvaloForeignFacts library {};
        foreignplanslibrary::describe(digits.c_str(), library);
        const QString theirs = factsText(library);
        // The calling code's length is compared besides the facts text.
        const int theirCodeLength = foreignplanslibrary::countryCodeLength(digits.c_str());
        if (ours != theirs || codeLength != theirCodeLength) {
            found.append(QStringLiteral("+%1\n  engine:  %2 code=%3\n  library: %4 code=%5")
                             .arg(QString::fromStdString(digits), ours)
                             .arg(codeLength)
                             .arg(theirs)
                             .arg(theirCodeLength));
        }
    }
    return found;
}

// The count of differing numbers out of all cases, then the first ShownDifferences of them.
QString report(const QStringList &found, std::size_t cases)
{
    return QStringLiteral("%1 of %2 numbers differ:\n%3")
        .arg(found.size())
        .arg(cases)
        .arg(found.mid(0, ShownDifferences).join(u'\n'));
}

} // namespace

class TestForeignEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAnswersAsLibrary_data();
    void sameAnswersAsLibrary();
    void longestPrefixDescribes_data();
    void longestPrefixDescribes();
    void placeFallsBack_data();
    void placeFallsBack();
    void trunkZeroOfEveryCode();
    void regionsReadOnFirstUse();
    void twoThreadsAnswerAsOne();
    void dataFileRefusesDamage_data();
    void dataFileRefusesDamage();
    void damagedTablesAnswerWithoutCrash();

private:
    // Holds the data file for the whole run; dataFileRefusesDamage writes its files here too.
    QTemporaryDir m_folder;
    QString m_dataPath;
    // Opened once in initTestCase and shared by the tests that compare answers.
    std::unique_ptr<ForeignPlansData> m_data;
};

// Writes the data file from the library's metadata and places, then opens it; if this fails, Qt
// Test runs none of the test functions.
void TestForeignEngine::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_dataPath = m_folder.filePath(u"foreignplans.data"_s);
    std::string error;
    QVERIFY2(ForeignPlansData::write(m_dataPath.toStdString(), foreignplanslibrary::metadata(),
                                     foreignplanslibrary::places(), error),
             error.c_str());
    m_data = ForeignPlansData::open(m_dataPath.toStdString(), error);
    QVERIFY2(m_data, error.c_str());
}

void TestForeignEngine::sameAnswersAsLibrary_data()
{
    QTest::addColumn<DigitStrings>("numbers");
    QTest::newRow("examples") << examples();
    QTest::newRow("examples altered") << alteredExamples();
    QTest::newRow("zeros after the code") << zerosAfterCode();
    QTest::newRow("random after every code") << randomAfterCodes();
    QTest::newRow("non-geographical codes") << nonGeographical();
    QTest::newRow("outside the plans") << outsideThePlans();
    QTest::newRow("prefixes of the places") << placePrefixes();
}

void TestForeignEngine::sameAnswersAsLibrary()
{
    QFETCH(DigitStrings, numbers);
    // An empty list would pass with nothing compared.
    QVERIFY(!numbers.empty());
    QVERIFY(m_data);
    const QStringList found = differences(*m_data, numbers);
    QVERIFY2(found.isEmpty(), qPrintable(report(found, numbers.size())));
}

// A table as the geocoder's: prefixes of 1, 4 and 5 digits, in numeric order.
constexpr std::int32_t FixturePrefixes[] = {0, 7, 7495, 7812, 74951};
constexpr const char *FixtureTexts[] = {"ноль", "Россия", "Москва", "Санкт-Петербург", "Зеленоград"};
constexpr std::int32_t FixtureLengths[] = {1, 4, 5};

template<std::size_t Size, std::size_t Lengths>
ForeignPlaces::Table tableOf(const std::int32_t (&prefixes)[Size], const char *const (&texts)[Size],
                             const std::int32_t (&lengths)[Lengths])
{
    ForeignPlaces::Table table;
    // The table keeps pointers into the arrays, so they must outlive it; the fixture arrays are
    // constants at namespace scope.
    table.prefixes = prefixes;
    table.texts = texts;
    table.size = int(Size);
    table.lengths = lengths;
    table.lengthCount = int(Lengths);
    return table;
}

ForeignPlaces::Table fixtureTable()
{
    return tableOf(FixturePrefixes, FixtureTexts, FixtureLengths);
}

void TestForeignEngine::longestPrefixDescribes_data()
{
    QTest::addColumn<QByteArray>("digits");
    QTest::addColumn<QByteArray>("expected"); // null: no description
    QTest::newRow("longest of three") << QByteArray("74951234567") << QByteArray("Зеленоград");
    QTest::newRow("next length down") << QByteArray("74952234567") << QByteArray("Москва");
    QTest::newRow("shortest") << QByteArray("79001234567") << QByteArray("Россия");
    QTest::newRow("none at any length") << QByteArray("61234") << QByteArray();
    // With three digits only the one-digit prefix 7 can match.
    QTest::newRow("fewer digits than the lengths") << QByteArray("749") << QByteArray("Россия");
    QTest::newRow("19 digits within 64 bits") << QByteArray("7495000000000000000") << QByteArray("Москва");
    // Twenty digits do not fit in 64 bits; the expected text is the entry for prefix 0.
    QTest::newRow("beyond 64 bits, read as 0") << QByteArray("95120000000000000000") << QByteArray("ноль");
}

void TestForeignEngine::longestPrefixDescribes()
{
    QFETCH(QByteArray, digits);
    QFETCH(QByteArray, expected);
    const char *found = fixtureTable().lookup(digits.toStdString());
    QCOMPARE(QByteArray(found), expected);
    // A default Table has no entries and finds nothing for any digits.
    QVERIFY(!ForeignPlaces::Table {}.lookup(digits.toStdString()));
}

void TestForeignEngine::placeFallsBack_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("national");
    QTest::addColumn<QByteArray>("region");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Russian") << 7 << QByteArray("4951234567") << QByteArray("RU") << u"Москва"_s;
    // The Russian table has 7812 with an empty text, so the English text is expected.
    QTest::newRow("English where Russian is empty")
        << 7 << QByteArray("8121234567") << QByteArray("RU") << u"St Petersburg"_s;
    // Prefix 7343 is only in the English table.
    QTest::newRow("English where Russian has none")
        << 7 << QByteArray("3431234567") << QByteArray("RU") << u"Yekaterinburg"_s;
    QTest::newRow("English alone") << 1 << QByteArray("2125550123") << QByteArray("US") << u"New York, NY"_s;
    // Neither table has 7900, so the expected place is the region's name.
    QTest::newRow("country where neither has it")
        << 7 << QByteArray("9001234567") << QByteArray("RU") << u"Россия"_s;
    QTest::newRow("country without tables")
        << 49 << QByteArray("301234567") << QByteArray("DE") << u"Германия"_s;
    // Region "001" with no tables is expected to give an empty place.
    QTest::newRow("non-geographical code") << 800 << QByteArray("12345678") << QByteArray("001") << QString();
}

void TestForeignEngine::placeFallsBack()
{
    QFETCH(int, code);
    QFETCH(QByteArray, national);
    QFETCH(QByteArray, region);
    QFETCH(QString, expected);
    // Static, because the tables built below point into these arrays.
    static constexpr std::int32_t RussianPrefixes[] = {7495, 7812};
    static constexpr const char *RussianTexts[] = {"Москва", ""};
    static constexpr std::int32_t EnglishPrefixes[] = {7343, 7495, 7812};
    static constexpr const char *EnglishTexts[] = {"Yekaterinburg", "Moscow", "St Petersburg"};
    static constexpr std::int32_t AmericanPrefixes[] = {1212};
    static constexpr const char *AmericanTexts[] = {"New York, NY"};
    static constexpr std::int32_t FourDigits[] = {4};
    std::map<int, ForeignPlaces::CodeTables> tables;
    ForeignPlaces::CodeTables &russia = tables[7];
    // The flags are set by hand; the +1 entry has only an English table.
    russia.hasRussian = russia.hasEnglish = true;
    russia.russian = tableOf(RussianPrefixes, RussianTexts, FourDigits);
    russia.english = tableOf(EnglishPrefixes, EnglishTexts, FourDigits);
    ForeignPlaces::CodeTables &america = tables[1];
    america.hasEnglish = true;
    america.english = tableOf(AmericanPrefixes, AmericanTexts, FourDigits);
    // ForeignPlaces takes the tables by move.
    const ForeignPlaces places(std::move(tables));
    QCOMPARE(QString::fromStdString(places.place(code, national.toStdString(), region.toStdString())),
             expected);
}

void TestForeignEngine::trunkZeroOfEveryCode()
{
    const ForeignPlanEngine &engine = foreignplanslibrary::engine();
    QStringList found;
    int withTrunkZero = 0;
    // The range includes -1 and 0 and codes up to 1000; the bool adds 0 or 1 to the count.
    for (int code = -1; code <= 1000; ++code) {
        const bool ours = engine.usesTrunkZero(code);
        withTrunkZero += ours;
        if (ours != foreignplanslibrary::usesTrunkZero(code))
            found.append(QString::number(code));
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u' ')));
    // Germany's 0 and the United States' 1: both kinds are there.
    QVERIFY(engine.usesTrunkZero(49));
    QVERIFY(!engine.usesTrunkZero(1));
    // More than 50 codes with a trunk zero, so the engine and library cannot agree by both saying
    // no everywhere.
    QVERIFY(withTrunkZero > 50);
}

void TestForeignEngine::regionsReadOnFirstUse()
{
    const std::string_view metadata = foreignplanslibrary::metadata();
    // A fresh engine from the raw metadata, so no region has been compiled yet.
    const ForeignPlanEngine engine(metadata.data(), metadata.size());
    QCOMPARE(engine.plansRead(), 0);
    ForeignPlanEngine::Reading reading;
    QVERIFY(engine.read("4930123456", reading));
    QCOMPARE(reading.countryCode, 49);
    QCOMPARE(reading.national, std::string("30123456"));
    RuvaloForeignFacts facts {};
    engine.describe(reading, facts);
    // After one describe exactly one region's plan has been compiled.
    QCOMPARE(engine.plansRead(), 1);
    // +1 tries the North American countries in turn until one has the number.
    QVERIFY(engine.read("12125550123", reading));
    engine.describe(reading, facts);
    QCOMPARE(QByteArray(facts.region), QByteArray("US"));
    // The +1 number raises the count to 2.
    QCOMPARE(engine.plansRead(), 2);
}

void TestForeignEngine::twoThreadsAnswerAsOne()
{
    // A fresh engine, so that the threads also race to compile the same regions.
    const std::string_view metadata = foreignplanslibrary::metadata();
    const ForeignPlanEngine engine(metadata.data(), metadata.size());
    const DigitStrings numbers = examples();
    // from and step could split the work, but both threads get 0 and 1, so both answer every
    // example on the same engine.
    const auto answer = [&](std::size_t from, std::size_t step) {
        QStringList found;
        for (std::size_t i = from; i < numbers.size(); i += step) {
            int codeLength = 0;
            found.append(
                factsText(engineFacts(engine, foreignplanslibrary::places(), numbers[i], codeLength)));
        }
        return found;
    };
    // std::launch::async makes each call run on its own thread.
    auto first = std::async(std::launch::async, answer, 0, 1);
    auto second = std::async(std::launch::async, answer, 0, 1);
    const QStringList firstAnswers = first.get();
    QCOMPARE(second.get(), firstAnswers);
    // The library's shared engine, compiled apart from the race, must give the same answers.
    const ForeignPlanEngine &alone = foreignplanslibrary::engine();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        int codeLength = 0;
        QCOMPARE(firstAnswers.at(qsizetype(i)),
                 factsText(engineFacts(alone, foreignplanslibrary::places(), numbers[i], codeLength)));
    }
}

namespace {

// Offsets into the header of the data file.
constexpr int VersionOffset = 8;
// Offsets of 32-bit header fields, as this test reads them.
constexpr int MetadataOffsetField = 24;
constexpr int CodesOffsetField = 32;
constexpr int CodeCountField = 36;
// Bytes per code record; the arrays start after the code records.
constexpr int CodeRecordSize = 52;
constexpr int PoolOffsetField = 40;
constexpr int PoolSizeField = 44;

// Reads four bytes in host byte order through memcpy, which needs no alignment.
quint32 numberAt(const QByteArray &bytes, int offset)
{
    quint32 value = 0;
    std::memcpy(&value, bytes.constData() + offset, sizeof value);
    return value;
}

} // namespace

void TestForeignEngine::dataFileRefusesDamage_data()
{
    QTest::addColumn<QByteArray>("bytes"); // null: no file at all
    QTest::addColumn<QString>("reason");
    QFile good(m_dataPath);
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray whole = good.readAll();
    QVERIFY(whole.size() > 1000);
    // XOR with 0x5A changes four bits, so the byte always differs from the original.
    const auto changed = [&whole](int offset) {
        QByteArray bytes = whole;
        bytes[offset] = char(bytes[offset] ^ 0x5A);
        return bytes;
    };
    const int metadata = int(numberAt(whole, MetadataOffsetField));
    // The end of the text pool: its offset plus its size.
    const int poolEnd = int(numberAt(whole, PoolOffsetField) + numberAt(whole, PoolSizeField));
    // A null array means no file is written; the "empty" row is non-null and writes a zero-byte
    // file.
    QTest::newRow("missing") << QByteArray() << u"no such file"_s;
    QTest::newRow("empty") << QByteArray("") << u"shorter than its header"_s;
    QTest::newRow("another file") << QByteArray(200, 'x') << u"not a data file"_s;
    QTest::newRow("another version") << changed(VersionOffset) << u"of another version"_s;
    // One byte short of the whole file.
    QTest::newRow("cut short") << whole.left(whole.size() - 1) << u"not of the size"_s;
    // A byte inside the metadata, 100 bytes past its start.
    QTest::newRow("metadata changed") << changed(metadata + 100) << u"damaged"_s;
    // The last byte of the text pool.
    QTest::newRow("text pool unended") << changed(poolEnd - 1) << u"damaged"_s;
    QByteArray outside = whole;
    // The pool's offset is set to the file's size, so the pool starts past the end.
    const quint32 far = quint32(whole.size());
    std::memcpy(outside.data() + PoolOffsetField, &far, sizeof far);
    QTest::newRow("a part outside") << outside << u"outside the file"_s;
}

// A data file that is not whole is refused with its reason, never read.
void TestForeignEngine::dataFileRefusesDamage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = m_folder.filePath(u"damaged.data"_s);
    // Clears the file from the previous row, so a missing file stays missing.
    QFile::remove(path);
    if (!bytes.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    std::string error;
    const std::unique_ptr<ForeignPlansData> data = ForeignPlansData::open(path.toStdString(), error);
    QVERIFY(!data);
    QVERIFY2(QString::fromStdString(error).contains(reason), error.c_str());
    // The error starts with the file's path.
    QVERIFY2(QString::fromStdString(error).startsWith(path), error.c_str());
}

// The tables are not under the checksum (it would cost every start a few
// milliseconds): changed bytes there may change places, never read outside.
void TestForeignEngine::damagedTablesAnswerWithoutCrash()
{
    QFile good(m_dataPath);
    QVERIFY(good.open(QIODevice::ReadOnly));
    QByteArray bytes = good.readAll();
    // The arrays between the code records and the metadata, and the texts.
    const int arrays
        = int(numberAt(bytes, CodesOffsetField) + numberAt(bytes, CodeCountField) * CodeRecordSize);
    const int metadata = int(numberAt(bytes, MetadataOffsetField));
    const int pool = int(numberAt(bytes, PoolOffsetField));
    std::mt19937 random(RandomSeed);
    std::uniform_int_distribution<int> inArrays(arrays, metadata - 1);
    // The file's last byte is never changed.
    std::uniform_int_distribution<int> inPool(pool, int(bytes.size()) - 2);
    // Each round changes one byte in the arrays and one in the pool; a byte may be hit more than
    // once.
    for (int i = 0; i < 20000; ++i) {
        bytes[inArrays(random)] = char(random());
        bytes[inPool(random)] = char(random());
    }
    const QString path = m_folder.filePath(u"tables-changed.data"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    std::string error;
    const std::unique_ptr<ForeignPlansData> data = ForeignPlansData::open(path.toStdString(), error);
    // The open must succeed in spite of the changed bytes.
    QVERIFY2(data, error.c_str());
    int described = 0;
    for (const std::string &digits : placePrefixes()) {
        int codeLength = 0;
        const RuvaloForeignFacts facts = engineFacts(data->engine(), data->places(), digits, codeLength);
        described += facts.valid;
        // The place must stay a terminated string within its array.
        QVERIFY(std::strlen(facts.place) < sizeof facts.place);
    }
    // Some numbers still come out valid, so place lookups were reached.
    QVERIFY(described > 0);
}

QTEST_GUILESS_MAIN(TestForeignEngine)
#include "tst_foreignengine.moc"
