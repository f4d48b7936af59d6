// Numbers of other countries held against libphonenumber's own example
// numbers: every example is valid, of its type and written in its grouping,
// and the same number with digits added or taken away is not. Without the
// module that holds libphonenumber, no plan is known and nothing breaks.
#include "core/directories/loaders.h"
#include "core/numbers/foreignnumber.h"
#include "core/numbers/numberlookup.h"
#include "support/recordingreporter.h"
#include "testconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <phonenumbers/phonenumberutil.h>

using namespace Qt::StringLiterals;
// Its PhoneNumber is not the program's.
using LibPhoneNumber = i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

class TestForeignNumbers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exampleNumbers_data();
    void exampleNumbers();
    void moduleFolders_data();
    void moduleFolders();

private:
    DirectoryLists m_lists;
    QTemporaryDir m_folders;
};

void TestForeignNumbers::initTestCase()
{
    testsupport::RecordingReporter reporter;
    LoadAllDirectories(QStringLiteral(RUVALO_SHIPPED_DATA_DIR "/"), m_lists, reporter);
    QVERIFY2(reporter.messages.isEmpty(), qPrintable(reporter.messages.join(u'\n')));
}

void TestForeignNumbers::exampleNumbers_data()
{
    QTest::addColumn<QString>("digits"); // after '+'
    QTest::addColumn<QString>("written"); // libphonenumber's international form
    QTest::addColumn<QString>("type"); // the answer's type line
    QTest::addColumn<QString>("landline"); // dialled from a Russian landline
    QTest::addColumn<int>("codeLength"); // digits of the country code

    // The answer's words for libphonenumber's types, as a user reads them.
    const struct
    {
        PhoneNumberUtil::PhoneNumberType type;
        const char *tag;
        const char16_t *name;
    } types[] = {
        {PhoneNumberUtil::FIXED_LINE, "fixed", u"городской"},
        {PhoneNumberUtil::MOBILE, "mobile", u"мобильный"},
        {PhoneNumberUtil::TOLL_FREE, "toll-free", u"бесплатный"},
        {PhoneNumberUtil::PREMIUM_RATE, "premium", u"платный, с повышенной оплатой"},
    };
    const char *const regions[] = {"DE", "GB", "FR", "IT", "US", "BY", "UA", "CN", "JP", "IN",
                                   "TR", "BR", "AU", "ES", "PL", "KZ", "JM", "AM", "GE", "UZ"};
    const PhoneNumberUtil &util = *PhoneNumberUtil::GetInstance();
    for (const char *region : regions) {
        for (const auto &type : types) {
            LibPhoneNumber number;
            if (!util.GetExampleNumberForType(region, type.type, &number))
                continue;
            // +7 8xx are Russia's nationwide numbers, answered from Russia's plan.
            if (number.country_code() == 7 && std::to_string(number.national_number()).front() == '8')
                continue;
            std::string e164;
            std::string written;
            util.Format(number, PhoneNumberUtil::E164, &e164);
            util.Format(number, PhoneNumberUtil::INTERNATIONAL, &written);
            // Where fixed and mobile numbers look alike, libphonenumber says so.
            const PhoneNumberUtil::PhoneNumberType actual = util.GetNumberType(number);
            const QString name = actual == PhoneNumberUtil::FIXED_LINE_OR_MOBILE
                ? u"городской или мобильный"_s
                : QString::fromUtf16(type.name);
            const QString international = fromStd(written);
            // Kazakhstan shares Russia's +7 and is dialled with 8 as Russia is.
            const QString landline = number.country_code() == 7 ? u"8 "_s + international.mid(3)
                                                                : u"8 10 "_s + international.mid(1);
            QTest::addRow("%s %s", region, type.tag)
                << fromStd(e164).mid(1) << international << name << landline
                << int(std::to_string(number.country_code()).size());
        }
    }
}

void TestForeignNumbers::exampleNumbers()
{
    QFETCH(QString, digits);
    QFETCH(QString, written);
    QFETCH(QString, type);
    QFETCH(QString, landline);
    QFETCH(int, codeLength);

    const NumberLookup lookup(m_lists);
    const NumberAnswer answer = lookup.answer(u'+' + digits);
    QVERIFY2(answer.isNumber(), qPrintable(answer.number.error));
    QCOMPARE(answer.display, written);
    QVERIFY2(answer.isKnown(), qPrintable(answer.text()));
    QVERIFY2(answer.text().contains(u"\nТип номера: "_s + type + u'\n')
                 || answer.text().endsWith(u"\nТип номера: "_s + type),
             qPrintable(answer.text()));
    QCOMPARE(answer.lines.first().text, u"С городского телефона: "_s + landline);

    // Digits added or lost make no number of that country.
    for (const QString &wrong : {digits + u"00000000"_s, digits.first(codeLength + 4)}) {
        const NumberAnswer broken = lookup.answer(u'+' + wrong);
        QVERIFY2(!broken.isNumber() || !broken.isKnown(), qPrintable(wrong + u'\n' + broken.text()));
    }
}

void TestForeignNumbers::moduleFolders_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("reason"); // in the error, when not loaded

    QVERIFY(m_folders.isValid());
    const QString empty = m_folders.filePath(u"empty"_s);
    const QString absent = m_folders.filePath(u"absent"_s);
    const QString notLibrary = m_folders.filePath(u"not-a-library"_s);
    QVERIFY(QDir().mkpath(empty) && QDir().mkpath(notLibrary));
    QFile text(QDir(notLibrary).filePath(ForeignPlans::moduleFile()));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a shared object\n") > 0);
    text.close();
    const QStringList found = ForeignPlans::defaultFolders();

    // The built module copied alone, and beside a data file that is not one.
    QString builtModule;
    for (const QString &folder : found) {
        if (QFileInfo(QDir(folder).filePath(ForeignPlans::moduleFile())).isFile()) {
            builtModule = QDir(folder).filePath(ForeignPlans::moduleFile());
            break;
        }
    }
    QVERIFY(!builtModule.isEmpty());
    const QString withoutData = m_folders.filePath(u"module-without-data"_s);
    const QString damagedData = m_folders.filePath(u"module-damaged-data"_s);
    QVERIFY(QDir().mkpath(withoutData) && QDir().mkpath(damagedData));
    QVERIFY(QFile::copy(builtModule, QDir(withoutData).filePath(ForeignPlans::moduleFile())));
    QVERIFY(QFile::copy(builtModule, QDir(damagedData).filePath(ForeignPlans::moduleFile())));
    QFile damaged(QDir(damagedData).filePath(ForeignPlans::dataFile()));
    QVERIFY(damaged.open(QIODevice::WriteOnly) && damaged.write(QByteArray(4096, '\x7f')) > 0);
    damaged.close();

    QTest::newRow("found where the program looks") << found << true << QString();
    QTest::newRow("empty folder") << QStringList {empty} << false << u"no such file"_s;
    QTest::newRow("no such folder") << QStringList {absent} << false << u"no such file"_s;
    QTest::newRow("a text file of the module's name") << QStringList {notLibrary} << false << notLibrary;
    QTest::newRow("no folder at all") << QStringList {} << false << u"no folder"_s;
    QTest::newRow("the module without its data")
        << QStringList {withoutData} << false
        << QDir(withoutData).filePath(ForeignPlans::dataFile()) + u": no such file"_s;
    QTest::newRow("the module with damaged data")
        << QStringList {damagedData} << false
        << QDir(damagedData).filePath(ForeignPlans::dataFile()) + u": not a data file"_s;
    QTest::newRow("the next folder after those without it")
        << QStringList {empty, absent, notLibrary, withoutData, damagedData} + found << true << QString();
}

// The module and its data are looked for folder by folder; where none has
// a usable pair, every number is of a plan not known rather than a crash,
// and the error says why for each folder.
void TestForeignNumbers::moduleFolders()
{
    QFETCH(QStringList, folders);
    QFETCH(bool, loaded);
    QFETCH(QString, reason);

    const ForeignPlans plans(folders);
    QCOMPARE(plans.loaded(), loaded);
    QCOMPARE(plans.error().isEmpty(), loaded);
    QVERIFY2(plans.error().contains(reason), qPrintable(plans.error()));
    const ForeignFacts berlin = plans.describe(u"49301234567");
    QCOMPARE(berlin.planKnown, loaded);
    QCOMPARE(berlin.valid, loaded);
    QCOMPARE(berlin.region, loaded ? u"DE"_s : QString());
    QCOMPARE(plans.countryCodeLength(u"18765230123"), loaded ? 1 : 0);
    QCOMPARE(plans.usesTrunkZero(u"49"), loaded);
    QVERIFY(!plans.usesTrunkZero(u"1"));
}

QTEST_GUILESS_MAIN(TestForeignNumbers)
#include "tst_foreignnumbers.moc"
