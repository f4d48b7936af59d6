/*
 * Loads a module of foreign numbering plans at run time and turns its raw answers into
 * ForeignFacts with Russian texts. ForeignPlans tries each folder in turn and keeps the first one
 * that passes every check. Such a folder's module must open, report the expected interface, have
 * all five entry points and open its data file. If none passes, each folder's reason is joined
 * into the error text. shared() builds one instance from defaultFolders on first use and warns
 * once if it failed. The three free functions at the end go through shared(). Without a module
 * every lookup answers empty: no plan known, length 0, no trunk zero.
 */
#include "core/numbers/foreignnumber.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <dlfcn.h>
#include <map>
#include <string>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// Names and folders come from build definitions; the empty u"" prefix makes each a UTF-16 literal.
constexpr QStringView ModuleFile = u"" RUVALO_FOREIGNPLANS_FILE;
constexpr QStringView DataFile = u"" RUVALO_FOREIGNPLANS_DATA_FILE;
constexpr QStringView ProgramSubfolder = u"" RUVALO_FOREIGNPLANS_SUBDIR;
constexpr QStringView BuildFolder = u"" RUVALO_FOREIGNPLANS_BUILD_DIR;
constexpr QStringView InstalledFolder = u"" RUVALO_FOREIGNPLANS_INSTALLED_DIR;
// Reasons a folder is skipped; %1 is always the path looked at.
constexpr QStringView NoModuleText = u"%1: no such file";
constexpr QStringView NoEntryPointText = u"%1: no entry point %2";
constexpr QStringView OtherVersionText = u"%1: interface %2, not %3";
constexpr QStringView NoFolderText = u"%1: no folder to look in";
// On standard error, once, when the module cannot be used: the user is told
// why numbers of other countries get no answer from their plans.
constexpr QStringView NoPlansMessage = u"ruvalo: планы нумерации других стран не загружены:\n%1";
// Some 400 bytes each: at most about 40 MB of foreign answers.

QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text);
}

// An unknown type gives an empty string, so facts.type stays empty for it.
QString typeText(int type)
{
    switch (type) {
    case RuvaloForeignTypeFixedLine:
        return u"городской"_s;
    case RuvaloForeignTypeMobile:
        return u"мобильный"_s;
    case RuvaloForeignTypeFixedLineOrMobile:
        return u"городской или мобильный"_s;
    case RuvaloForeignTypeTollFree:
        return u"бесплатный"_s;
    case RuvaloForeignTypePremiumRate:
        return u"платный, с повышенной оплатой"_s;
    case RuvaloForeignTypeSharedCost:
        return u"с разделённой оплатой"_s;
    case RuvaloForeignTypeVoip:
        return u"IP-телефония"_s;
    case RuvaloForeignTypePersonalNumber:
        return u"персональный номер"_s;
    case RuvaloForeignTypePager:
        return u"пейджер"_s;
    case RuvaloForeignTypeUan:
        return u"единый номер организации"_s;
    case RuvaloForeignTypeVoicemail:
        return u"голосовая почта"_s;
    default:
        break;
    }
    return {};
}

// Any value other than the three faults counts as Fits, whether it is the module's own fitting
// value or one it added later.
ForeignFacts::Length lengthOf(int length)
{
    switch (length) {
    case RuvaloForeignLengthTooShort:
        return ForeignFacts::Length::TooShort;
    case RuvaloForeignLengthTooLong:
        return ForeignFacts::Length::TooLong;
    case RuvaloForeignLengthWrong:
        return ForeignFacts::Length::Wrong;
    default:
        break;
    }
    return ForeignFacts::Length::Fits;
}

// ICU's Russian name of the country of region ("DE"); the same few
// regions come again and again.
QString russianCountryName(const char *region)
{
    // One cache per thread needs no lock; std::less<> lets find take a string_view without
    // building a std::string.
    thread_local std::map<std::string, QString, std::less<>> names;
    if (const auto found = names.find(std::string_view(region)); found != names.end())
        return found->second;
    icu::UnicodeString country;
    // A locale with no language and only the region lets getDisplayCountry name that region in
    // Russian.
    icu::Locale("", region).getDisplayCountry(icu::Locale("ru"), country);
    std::string name;
    country.toUTF8String(name);
    return names.emplace(region, QString::fromStdString(name)).first->second;
}

// dlsym yields null for a missing symbol, and every caller tests for it.
template<typename Function> Function entryPoint(void *module, const char *name)
{
    return reinterpret_cast<Function>(dlsym(module, name));
}

} // namespace

ForeignPlans::ForeignPlans(const QStringList &folders)
{
    QStringList errors;
    // Folders are tried in order; once one passes every check, the rest are not looked at.
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(ModuleFile.toString());
        if (!QFileInfo(path).isFile()) {
            errors.append(NoModuleText.toString().arg(path));
            continue;
        }
        // Never closed, even when unusable: what it answers points into its
        // data, which stays until the process ends.
        // Lazy: only the functions a number calls are bound, not all of theirs.
        void *module = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
        if (!module) {
            errors.append(fromUtf8(dlerror()));
            continue;
        }
        const auto abi = entryPoint<RuvaloForeignPlansAbi>(module, RUVALO_FOREIGNPLANS_ABI_SYMBOL);
        if (!abi) {
            errors.append(NoEntryPointText.toString().arg(path, fromUtf8(RUVALO_FOREIGNPLANS_ABI_SYMBOL)));
            continue;
        }
        // A module of another interface number is skipped, since its functions may take other
        // arguments than the pointer types here.
        if (abi() != RUVALO_FOREIGNPLANS_ABI) {
            errors.append(OtherVersionText.toString().arg(path).arg(abi()).arg(RUVALO_FOREIGNPLANS_ABI));
            continue;
        }
        const auto openData
            = entryPoint<RuvaloOpenForeignPlansData>(module, RUVALO_OPEN_FOREIGNPLANS_DATA_SYMBOL);
        const auto describe
            = entryPoint<RuvaloDescribeForeignNumber>(module, RUVALO_DESCRIBE_FOREIGN_NUMBER_SYMBOL);
        const auto codeLength
            = entryPoint<RuvaloForeignCountryCodeLength>(module, RUVALO_FOREIGN_COUNTRY_CODE_LENGTH_SYMBOL);
        const auto trunkZero = entryPoint<RuvaloUsesTrunkZero>(module, RUVALO_USES_TRUNK_ZERO_SYMBOL);
        // Only the first missing entry point is named in the error.
        const char *missing = !openData ? RUVALO_OPEN_FOREIGNPLANS_DATA_SYMBOL
            : !describe                 ? RUVALO_DESCRIBE_FOREIGN_NUMBER_SYMBOL
            : !codeLength               ? RUVALO_FOREIGN_COUNTRY_CODE_LENGTH_SYMBOL
            : !trunkZero                ? RUVALO_USES_TRUNK_ZERO_SYMBOL
                                        : nullptr;
        if (missing) {
            errors.append(NoEntryPointText.toString().arg(path, fromUtf8(missing)));
            continue;
        }
        // The data file beside the module; without it no plan is known.
        const QString dataPath = QDir(folder).filePath(DataFile.toString());
        // openData answers null on success, or else the text of the problem.
        if (const char *problem = openData(QFile::encodeName(dataPath).constData())) {
            errors.append(fromUtf8(problem));
            continue;
        }
        // The pointers are set only here; if no folder passes they stay null and every lookup
        // below answers empty.
        m_describe = describe;
        m_countryCodeLength = codeLength;
        m_usesTrunkZero = trunkZero;
        return;
    }
    // With no folders the error names just the module file; otherwise it has one line per failed
    // folder.
    m_error = folders.isEmpty() ? NoFolderText.toString().arg(ModuleFile) : errors.join(u'\n');
}

ForeignFacts ForeignPlans::describe(QStringView fullDigits) const
{
    // A few microseconds from the module's tables: less than remembering
    // answers under a lock, which two threads would wait on.
    return lookUp(fullDigits);
}

ForeignFacts ForeignPlans::lookUp(QStringView fullDigits) const
{
    ForeignFacts facts;
    if (!m_describe)
        return facts;
    // The module fills raw; its strings are copied into QStrings before use.
    RuvaloForeignFacts raw;
    m_describe(fullDigits.toUtf8().constData(), &raw);
    facts.planKnown = raw.planKnown != 0;
    // Each fact is filled only as far as the number passes. An unknown plan sets only planKnown,
    // and an invalid number adds just length and written.
    if (!facts.planKnown)
        return facts;
    facts.length = lengthOf(raw.length);
    facts.valid = raw.valid != 0;
    facts.written = fromUtf8(raw.written);
    if (!facts.valid)
        return facts;

    facts.region = fromUtf8(raw.region);
    facts.type = typeText(raw.type);
    // Both flags follow the raw type directly, not the Russian text, so they hold even if typeText
    // changes.
    facts.tollFree = raw.type == RuvaloForeignTypeTollFree;
    facts.premium = raw.type == RuvaloForeignTypePremiumRate;
    facts.place = fromUtf8(raw.place);
    facts.countryName = russianCountryName(raw.region);
    // Where it knows no place, the geocoder names the country again.
    if (facts.place == facts.countryName)
        facts.place.clear();
    return facts;
}

int ForeignPlans::countryCodeLength(QStringView fullDigits) const
{
    if (!m_countryCodeLength)
        return 0;
    // A look at the plans' codes: cheaper than remembering the answer.
    return m_countryCodeLength(fullDigits.toLatin1().constData());
}

bool ForeignPlans::usesTrunkZero(QStringView callingCode) const
{
    // "49" gives 49. A code that is not a number, or a missing module, answers false without
    // calling it.
    bool ok = false;
    const int code = callingCode.toInt(&ok);
    return ok && m_usesTrunkZero && m_usesTrunkZero(code) != 0;
}

QString ForeignPlans::moduleFile()
{
    return ModuleFile.toString();
}

QString ForeignPlans::dataFile()
{
    return DataFile.toString();
}

QStringList ForeignPlans::defaultFolders()
{
    QStringList folders;
    // Without a QCoreApplication the program's folder is not known, so only the build and
    // installed folders are tried.
    if (QCoreApplication::instance())
        folders.append(QDir(QCoreApplication::applicationDirPath()).filePath(ProgramSubfolder.toString()));
    folders.append(BuildFolder.toString());
    folders.append(InstalledFolder.toString());
    return folders;
}

const ForeignPlans &ForeignPlans::shared()
{
    // Built once on first call, with the initialisation of a function-local static guarded by the
    // language; this first call pays for dlopen.
    static const ForeignPlans plans(defaultFolders());
    // Every foreign number is then of a plan not known: the reason, once.
    [[maybe_unused]] static const bool reported = [] {
        if (!plans.loaded())
            qWarning("%s", qUtf8Printable(NoPlansMessage.toString().arg(plans.error())));
        return true;
    }();
    return plans;
}

// These free functions all use the one shared instance, so every caller sees the same loaded
// module or the same empty answers.
ForeignFacts DescribeForeignNumber(QStringView fullDigits)
{
    return ForeignPlans::shared().describe(fullDigits);
}

int ForeignCountryCodeLength(QStringView fullDigits)
{
    return ForeignPlans::shared().countryCodeLength(fullDigits);
}

bool UsesTrunkZero(QStringView callingCode)
{
    return ForeignPlans::shared().usesTrunkZero(callingCode);
}
