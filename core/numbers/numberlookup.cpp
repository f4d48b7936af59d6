/*
 * Turns typed text into a NumberAnswer, a list of kinded lines about whose number it is and how to
 * dial it. The constructor copies the directory lists into indexes: town lines by code, mobile
 * lines by DEF code, and acquaintance records with their numbers already read. answer() reads the
 * text and may complete a local number with a town code. It then sends +7-Kazakh and foreign
 * numbers to addForeign and Russian ones to addPlaces, adds matching acquaintances, and finally
 * puts the dialling lines ahead of all others. With AnswerWording::FactsOnly many lines keep their
 * kind but carry empty text, so later readers must go by kind rather than by text.
 */
#include "core/numbers/numberlookup.h"

#include "core/directories/loaders.h"
#include "core/directories/recordline.h"
#include "core/numbers/foreignnumber.h"
#include "core/numbers/shortnumbers.h"
#include "core/text/safetext.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The sentence templates below are filled with QString::arg, whose multi-argument form gives the
// first argument to %1, the second to %2 and so on, wherever the markers stand in the text.
constexpr QStringView NotANumberText = u"Не номер телефона: %1.";
// %2 stands first here, yet the caller still passes the operator, place and range in that order,
// so the operator lands at the end of the sentence.
constexpr QStringView MobileRangeText = u"Мобильный: %2; диапазон %3 выделен оператору %1";
constexpr QStringView FixedRangeText = u"Городской: %1; оператор %2; диапазон %3";
constexpr QStringView MobileCodeText = u"Мобильный код %1: %2, %3";
constexpr QStringView TownText = u"Город: %1; код %2";
// Filled by townsOfCode: %1 the code, %2 the joined regions, %3 the count of town lines, %4 the
// noun agreeing with that count.
constexpr QStringView TownsOfCodeText = u"Код %1: %2, %3 %4";
constexpr QStringView CountryText = u"Страна: %1, код +%2";
constexpr QStringView AcquaintanceText = u"Знакомый: %1 (%2), телефон %3";
// Added in addRussianPlaces only for a mobile number that the registry or mobile.txt actually
// placed.
constexpr QStringView PortedNote
    = u"Оператор — тот, кому реестр выделил диапазон. С 2013 года номер можно перенести к другому "
      u"оператору, а открытого списка перенесённых номеров нет: сейчас оператор может быть другим.";
constexpr QStringView FreeCallText = u"Бесплатный номер 8 %1: звонок бесплатный со всех телефонов.";
constexpr QStringView PaidCallText = u"Платный номер 8 %1 (услуги с оплатой звонка).";
// Appended right after PaidCallText, and only for the codes in PaidCallCodes.
constexpr QStringView PaidCallWarning
    = u"Внимание: звонок платный, плата списывается за каждую минуту разговора и бывает большой. "
      u"С таких номеров часто звонят мошенники: не перезванивайте на незнакомый номер.";
constexpr QStringView NationwideNote = u"Код %1 общероссийский: у таких номеров нет региона.";
constexpr QStringView ShortNumberText = u"Короткий номер: %1.";
constexpr QStringView ShortDialling = u"Набирается как есть: %1";
constexpr QStringView ForeignTypeText = u"Тип номера: %1";
constexpr QStringView ForeignPlaceText = u"Место: %1";
constexpr QStringView PremiumWarning
    = u"Внимание: номер с повышенной оплатой, звонок на него стоит дорого и оплачивается поминутно.";
// This and the next three sentences are the Missing line chosen in addRussianPlaces when nothing
// at all was found: registry coverage first, then mobile, then whether a registry exists.
constexpr QStringView NotInRegistryText
    = u"Диапазона %1 нет в реестре нумерации: номер не выделен ни одному оператору или реестр устарел.";
constexpr QStringView NoMobileCodeText
    = u"Кода %1 нет в справочнике мобильных операторов, реестра для него нет.";
constexpr QStringView NoTownCodeText
    = u"Кода этого номера нет ни в справочнике городов, ни в реестре нумерации.";
constexpr QStringView NoTownCodeNoRegistryText
    = u"Кода этого номера нет в справочнике городов; файла реестра %1 нет.";
// Shown only when the number was written without a prefix, starts with 8 and is not one of the
// nationwide 80x codes.
constexpr QStringView LostDigitNote = u"Если первая 8 — выход на межгород, то в номере не хватает цифры.";
constexpr QStringView TooShortText = u"Номер слишком короткий для кода +%1 (%2).";
constexpr QStringView TooLongText = u"Номер слишком длинный для кода +%1 (%2).";
constexpr QStringView WrongLengthText = u"Номеров такой длины нет в плане нумерации кода +%1 (%2).";
constexpr QStringView NotInPlanText = u"Такого номера нет в плане нумерации кода +%1 (%2).";
constexpr QStringView NoPlanText = u"О плане нумерации кода +%1 ничего не известно.";
constexpr QStringView NeitherRussiaNorKazakhstanText
    = u"Номера +7 %1 нет ни в плане нумерации России, ни в плане Казахстана.";
constexpr QStringView TrunkZeroNote
    = u"Ноль после кода страны набирают только внутри страны: в наборе из России он опущен.";
constexpr QStringView LocalNote = u"Местный номер: чтобы узнать город и набрать его, нужен код города "
                                  u"(выберите город на вкладке «Города» или укажите «Мой код города»).";
constexpr QStringView OwnTownNote = u"Местный номер дополнен кодом вашего города %1 («Мой код города»).";
constexpr QStringView TownCodeNote = u"Код города %1: %2";
constexpr QStringView LandlineText = u"С городского телефона: %1";
constexpr QStringView MobileText = u"С мобильного: %1";
constexpr QStringView ExtensionNote = u"После ответа наберите добавочный номер %1.";
// %2 is one of the four phrases that follow, each naming what the missing file would have told.
constexpr QStringView UnreadableFileNote = u"Файл %1 не прочитан: %2.";
constexpr QStringView NoCountryLost = u"код страны не проверить";
constexpr QStringView NoTownLost = u"город по коду не найти";
constexpr QStringView NoMobileLost = u"оператора по коду не найти";
constexpr QStringView NoFriendsLost = u"знакомых с этим номером не найти";
constexpr QStringView UnreadableRegistryNote = u"Реестр нумерации: файл %1 не прочитан (%2).";
// addForeign compares the plan's region of a +7 number with this to accept it as a Kazakh number.
constexpr QStringView KazakhstanRegion = u"KZ";
// Codes 80x are nationwide; of them these are free and these paid.
constexpr QStringView NationwidePrefix = u"80";
// Every code in both lists starts with NationwidePrefix, so the type lines inside that prefix test
// reach all of them.
constexpr QStringView FreeCallCodes[] = {u"800", u"804"};
constexpr QStringView PaidCallCodes[] = {u"803", u"809"};
// More towns than this for one code are folded behind the code's place.
constexpr qsizetype MaxListedTowns = 3;

// A linear search whose length N is taken from the array, so the lists above need no separate
// size.
template<size_t N> bool isOneOf(QStringView code, const QStringView (&codes)[N])
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// "32 населённых пункта": the noun agrees with the number.
QString settlements(qsizetype count)
{
    // Picks the noun form from the last two digits. For example, 21 gives last 1 and lastTwo 21,
    // so the singular form. 11 gives lastTwo 11, so the third form. 32 gives last 2, so the second
    // form. 12 gives lastTwo 12, so the third form.
    const qsizetype lastTwo = count % 100;
    const qsizetype last = count % 10;
    if (last == 1 && lastTwo != 11)
        return u"населённый пункт"_s;
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return u"населённых пункта"_s;
    return u"населённых пунктов"_s;
}

// "Москва и Московская область".
QString joinedRegions(const QStringList &regions)
{
    // Zero or one region comes back as the joined list, which is empty for none. Three regions A,
    // B and C give "A, B и C".
    if (regions.size() <= 1)
        return regions.join(QString());
    return regions.first(regions.size() - 1).join(u", "_s) + u" и "_s + regions.last();
}

QString townDescription(const QString &line)
{
    // Only the first three of the four fields are used. Field 2 leads, and field 0 always goes in
    // the brackets. Field 1 is added only when it differs from field 2, so fields (x, y, z) give
    // "z (x, y)" and (x, z, z) give "z (x)".
    QStringView fields[4];
    FieldViews(line, fields, 4);
    QStringList where {isolatedField(fields[0])};
    if (fields[1] != fields[2])
        where.append(isolatedField(fields[1]));
    return isolatedField(fields[2]) + u" ("_s + where.join(u", "_s) + u')';
}

// "Код 495: Москва и Московская область, 32 населённых пункта".
QString townsOfCode(const QString &code, const QStringList &lines)
{
    // Regions come from field 1, deduplicated in the order first seen. The count printed is the
    // number of lines, not of regions.
    QStringList regions;
    for (const QString &line : lines) {
        const QString region = isolatedField(FieldView(line, 1));
        if (!regions.contains(region))
            regions.append(region);
    }
    return TownsOfCodeText.toString().arg(code, joinedRegions(regions), QString::number(lines.size()),
                                          settlements(lines.size()));
}

} // namespace

// impossible outweighs every line. Otherwise the first line of a fact-bearing kind answers true,
// while notes, warnings, missing lines, dialling and the local time alone count as nothing known.
// Every Kind is listed with no default.
bool NumberAnswer::isKnown() const
{
    if (impossible)
        return false;
    for (const AnswerLine &line : lines) {
        switch (line.kind) {
        case AnswerLine::Kind::Operator:
        case AnswerLine::Kind::Town:
        case AnswerLine::Kind::TownListed:
        case AnswerLine::Kind::Mobile:
        case AnswerLine::Kind::Country:
        case AnswerLine::Kind::Type:
        case AnswerLine::Kind::Place:
        case AnswerLine::Kind::Acquaintance:
            return true;
        case AnswerLine::Kind::LocalTime:
        case AnswerLine::Kind::Warning:
        case AnswerLine::Kind::Missing:
        case AnswerLine::Kind::Note:
        case AnswerLine::Kind::Dialling:
            break;
        }
    }
    return false;
}

// Non-zero only when addTowns met a code with more than MaxListedTowns lines.
qsizetype NumberAnswer::foldedCount() const
{
    return std::count_if(lines.cbegin(), lines.cend(),
                         [](const AnswerLine &line) { return line.kind == AnswerLine::Kind::TownListed; });
}

// A text that is no number gives only the error sentence. An unchecked answer still prints its
// display and notes, because its number is not valid.
QString NumberAnswer::text(bool all) const
{
    if (!isNumber() && !unchecked)
        return NotANumberText.toString().arg(number.error);
    QStringList out {display};
    for (const AnswerLine &line : lines) {
        if (all || line.kind != AnswerLine::Kind::TownListed)
            out.append(line.text);
    }
    return out.join(u'\n');
}

NumberLookup::NumberLookup() = default;

// A missing code yields a reference to a function-local static empty list, so callers can loop
// over the result with no copy. find takes a QStringView because the map's std::less<> comparator
// is transparent.
const QStringList &NumberLookup::linesOf(const LinesByCode &byCode, QStringView code)
{
    static const QStringList none;
    const auto found = byCode.find(code);
    return found == byCode.end() ? none : found->second;
}

// Builds every index once from the lists. Later lookups read only these members, so the lists
// themselves are not kept.
NumberLookup::NumberLookup(const DirectoryLists &lists, std::shared_ptr<const NumberRegistry> registry)
    : m_countries(lists.shCountry), m_registry(std::move(registry))
{
    for (const QString &line : lists.shTown.lines()) {
        const QString code = trimBlanks(FieldView(line, 4));
        // A town code is kept only if it is non-empty, shorter than NationalLength and made of
        // ASCII digits alone. "495" passes, while an empty field or one with a letter or an inner
        // blank drops the whole line.
        bool digits = !code.isEmpty() && code.size() < NationalLength;
        for (QChar c : code)
            digits = digits && c >= u'0' && c <= u'9';
        if (!digits)
            continue;
        m_towns[code].append(line);
        // The longest kept code bounds the prefix search in addRussianPlaces.
        m_longestTownCode = std::max(m_longestTownCode, int(code.size()));
    }
    // Mobile codes are trimmed but not checked, so any key text is stored.
    for (const QString &line : lists.shMobile.lines())
        m_mobile[trimBlanks(FieldView(line, 3))].append(line);
    // The phone's contacts answer like friends.txt's.
    for (const RecordList *acquaintances : {&lists.shFriends, &lists.shPhone}) {
        // friends.txt records come before the phone's contacts, which sets the order of
        // Acquaintance lines. Each record keeps only the numbers ReadPhoneNumber accepts, and a
        // record with none is left out.
        for (const QString &line : acquaintances->lines()) {
            Acquaintance acquaintance;
            acquaintance.line = line;
            for (const QString &piece : SplitTelephones(FieldView(line, 3))) {
                const PhoneNumber number = ReadPhoneNumber(piece, m_countries);
                if (number.isValid())
                    acquaintance.numbers.append(number);
            }
            if (!acquaintance.numbers.isEmpty())
                m_acquaintances.append(acquaintance);
        }
    }
}

// Only Russian numbers get places here; any other kind adds nothing and leaves codeLength as
// passed.
void NumberLookup::addPlaces(const PhoneNumber &number, NumberAnswer &answer, int &codeLength) const
{
    if (number.kind == NumberKind::Russian)
        addRussianPlaces(number, answer, codeLength);
}

// Four or more lines give one summary Town line and then each line as TownListed. For example, 5
// lines give 1 Town line plus 5 TownListed lines, and foldedCount() is 5. Three or fewer lines
// each become a plain Town line.
void NumberLookup::addTowns(const QString &code, const QStringList &lines, NumberAnswer &answer) const
{
    const bool sentences = answer.wording == AnswerWording::Sentences;
    // The code's place once; the towns behind it (the window folds them).
    if (lines.size() > MaxListedTowns)
        answer.lines.append({AnswerLine::Kind::Town, sentences ? townsOfCode(code, lines) : QString()});
    const auto kind = lines.size() > MaxListedTowns ? AnswerLine::Kind::TownListed : AnswerLine::Kind::Town;
    for (const QString &line : lines)
        answer.lines.append(
            {kind, sentences ? TownText.toString().arg(townDescription(line), code) : QString()});
}

// Relies on national holding at least three digits, since it takes front() and first(3) without
// checking. The first digit picks the registry file, and a leading 9 marks the number as mobile.
void NumberLookup::addRussianPlaces(const PhoneNumber &number, NumberAnswer &answer, int &codeLength) const
{
    const QString &national = number.digits;
    const QChar first = national.front();
    const bool mobile = first == u'9';
    const QString def = national.first(3);
    const bool sentences = answer.wording == AnswerWording::Sentences;

    // Codes of country.txt written after 7 (Абхазия#7840): a country that
    // uses Russian codes.
    const QStringList countries = m_countries.countries(RussiaCountryCode.toString() + def);
    for (const QString &country : countries)
        answer.lines.append(
            {AnswerLine::Kind::Country,
             sentences ? CountryText.toString().arg(country, RussiaCountryCode.toString() + u' ' + def)
                       : QString()});

    // A free or paid code is itself a known type, so it keeps the Missing sentence away even when
    // no place is found.
    const bool typed = isOneOf(def, FreeCallCodes) || isOneOf(def, PaidCallCodes);
    if (def.startsWith(NationwidePrefix)) {
        if (isOneOf(def, FreeCallCodes))
            answer.lines.append({AnswerLine::Kind::Type, FreeCallText.toString().arg(def)});
        if (isOneOf(def, PaidCallCodes)) {
            answer.lines.append({AnswerLine::Kind::Type, PaidCallText.toString().arg(def)});
            answer.lines.append({AnswerLine::Kind::Warning, PaidCallWarning.toString()});
        }
        answer.lines.append({AnswerLine::Kind::Note, NationwideNote.toString().arg(def)});
    }

    // When the registry holds the file for this first digit, mobile.txt is not consulted, and a
    // failed search reports the range as absent from the registry.
    const bool registryCovers = m_registry && m_registry->covers(first);
    bool inRegistry = false;
    if (m_registry) {
        // Stored in the answer so the time zones and facts reuse these ranges instead of searching
        // again.
        answer.ranges = m_registry->find(national);
        for (const RegistryRange &range : std::as_const(answer.ranges)) {
            // Mobile and fixed sentences differ in wording. Both receive operator, place and
            // range, passed in the order each template numbers them.
            const QString text = !sentences ? QString()
                : mobile ? MobileRangeText.toString().arg(isolatedField(range.operatorText()),
                                                          isolatedField(range.placeText()),
                                                          isolatedField(range.rangeText()))
                         : FixedRangeText.toString().arg(isolatedField(range.placeText()),
                                                         isolatedField(range.operatorText()),
                                                         isolatedField(range.rangeText()));
            answer.lines.append({AnswerLine::Kind::Operator, text});
            inRegistry = true;
        }
        // A user's copy that was not trusted or not readable is named, not silently replaced.
        if (const QString note = m_registry->skippedCopyNote(first); !note.isEmpty())
            answer.lines.append({AnswerLine::Kind::Note, note});
    }
    // Runs even without ranges, so a registry file that failed to load is named beside whatever
    // else is said.
    noteUnreadableRegistry(first, answer);
    bool inDirectory = false;
    if (mobile) {
        // mobile.txt is the fallback only; with registry coverage its lines never appear.
        if (!registryCovers) {
            noteUnreadable(MobileFileName, NoMobileLost, answer);
            for (const QString &line : linesOf(m_mobile, def)) {
                answer.lines.append(
                    {AnswerLine::Kind::Mobile,
                     sentences ? MobileCodeText.toString().arg(def, isolatedField(FieldView(line, 2)),
                                                               isolatedField(FieldView(line, 1)))
                               : QString()});
                inDirectory = true;
            }
        }
    } else {
        // Town codes are searched from the longest possible length down. With codes "495" and
        // "4951", the number 4951234567 stops at length 4 on "4951". codeLength then becomes 4,
        // replacing the 3 that answer() passed in.
        noteUnreadable(TownFileName, NoTownLost, answer);
        // The town with the longest code that starts the number; its code
        // also tells how the number is written.
        for (int length = std::min<int>(m_longestTownCode, NationalLength - 1); length > 0; --length) {
            const auto found = m_towns.find(QStringView(national).first(length));
            if (found == m_towns.end())
                continue;
            addTowns(found->first, found->second, answer);
            codeLength = length;
            inDirectory = true;
            break;
        }
    }

    // What is not known, said in a sentence: never only dialling lines.
    if (!inRegistry && !inDirectory && !typed && countries.isEmpty()) {
        // Chosen only when neither registry, directory, code type nor a country said anything, so
        // an answer is never just dialling lines.
        if (registryCovers)
            answer.lines.append(
                {AnswerLine::Kind::Missing, NotInRegistryText.toString().arg(FormatDigits(national, 3))});
        else if (mobile)
            answer.lines.append({AnswerLine::Kind::Missing, NoMobileCodeText.toString().arg(def)});
        else if (m_registry)
            answer.lines.append(
                {AnswerLine::Kind::Missing,
                 NoTownCodeNoRegistryText.toString().arg(RegistryFileName(RegistryFileForDigit(first)))});
        else
            answer.lines.append({AnswerLine::Kind::Missing, NoTownCodeText.toString()});
        // An 8-number read with no prefix may have lost its leading trunk 8, leaving 10 digits
        // that now begin with the area code's first digit.
        if (number.withoutPrefix && first == u'8' && !def.startsWith(NationwidePrefix))
            answer.lines.append({AnswerLine::Kind::Note, LostDigitNote.toString()});
    }
    // Only a mobile number that was actually placed gets the note that its operator may have
    // changed since.
    if (mobile && (inRegistry || inDirectory))
        answer.lines.append({AnswerLine::Kind::Note, PortedNote.toString()});
}

// The note is added only when fileName is listed in m_unreadable; otherwise nothing is appended.
void NumberLookup::noteUnreadable(QStringView fileName, QStringView lost, NumberAnswer &answer) const
{
    if (m_unreadable.contains(fileName))
        answer.lines.append({AnswerLine::Kind::Note, UnreadableFileNote.toString().arg(fileName, lost)});
}

// Names only the registry file that serves this first digit. It is named when it was not used and
// carries an error. A digit with no file (a negative index) or no registry adds nothing.
void NumberLookup::noteUnreadableRegistry(QChar digit, NumberAnswer &answer) const
{
    const int file = RegistryFileForDigit(digit);
    if (!m_registry || file < 0)
        return;
    for (const RegistryFileStatus &status : m_registry->files()) {
        if (status.name == RegistryFileName(file) && !status.used() && !status.error.isEmpty())
            answer.lines.append(
                {AnswerLine::Kind::Note,
                 UnreadableRegistryNote.toString().arg(status.name, isolatedField(status.error))});
    }
}

// Works only on International numbers and edits digits in place, setting trunkZeroDropped so
// answer() can add its note.
void NumberLookup::dropTrunkZero(PhoneNumber &number)
{
    // A trunk 0 after the code ("+49 030 ...") is dialled only inside the country.
    if (number.kind != NumberKind::International)
        return;
    const int codeLength = ForeignCountryCodeLength(number.digits);
    // What is left must still be a number ("+44 0018" keeps its 0).
    const qsizetype left
        = number.digits.size() - 1 - std::max<qsizetype>(codeLength, number.countryCode.size());
    if (codeLength > 0 && left >= MinSubscriberLength && number.digits[codeLength] == u'0'
        && UsesTrunkZero(QStringView(number.digits).first(codeLength))) {
        number.digits.remove(codeLength, 1);
        number.trunkZeroDropped = true;
    }
}

// Called with the number already completed. It may drop a trunk 0, and it may replace
// number.written with the plan's grouping.
void NumberLookup::addForeign(PhoneNumber &number, NumberAnswer &answer) const
{
    dropTrunkZero(number);
    const QString full = number.fullDigits();
    const ForeignFacts facts = DescribeForeignNumber(full);
    QStringList countries;
    // A +7 number read as Kazakh must be valid in the plan and placed in KZ. If not, the Missing
    // line and impossible are set before any country line is added.
    if (number.kind == NumberKind::Kazakhstan) {
        if (!facts.valid || facts.region != KazakhstanRegion) {
            // +7 6xx and most of +7 7xx: Kazakhstan has no such numbers.
            answer.lines.append({AnswerLine::Kind::Missing,
                                 NeitherRussiaNorKazakhstanText.toString().arg(number.digits.first(3))});
            answer.impossible = true;
            return;
        }
        countries.append(KazakhstanName.toString());
    } else {
        // For a shared code, the table's countries are narrowed to those whose name starts with
        // the plan's country name, ignoring case. If none match, the full list stays.
        countries = m_countries.countries(number.countryCode);
        // A shared code (+44: Великобритания, Джерси, Гернси…): the country
        // the plan gives the number, where country.txt names it alike.
        if (facts.valid && countries.size() > 1 && !facts.countryName.isEmpty()) {
            QStringList named;
            for (const QString &country : countries) {
                if (country.startsWith(facts.countryName, Qt::CaseInsensitive))
                    named.append(country);
            }
            if (!named.isEmpty())
                countries = named;
        }
    }
    for (const QString &country : countries)
        answer.lines.append({AnswerLine::Kind::Country,
                             answer.wording == AnswerWording::Sentences
                                 ? CountryText.toString().arg(isolatedField(country), number.countryCode)
                                 : QString()});
    // An unknown plan leaves the answer possible: only the Missing sentence is added.
    if (!facts.planKnown) {
        answer.lines.append({AnswerLine::Kind::Missing, NoPlanText.toString().arg(number.countryCode)});
        return;
    }
    // libphonenumber may read a national prefix off the digits; its grouping
    // is taken only when it writes every digit the user gave.
    QString writtenDigits;
    for (QChar c : facts.written) {
        if (c.isDigit())
            writtenDigits.append(c);
    }
    // A grouping is accepted only when its digits, once extracted, equal the full number exactly;
    // any dropped or added digit leaves number.written as it was.
    if (writtenDigits == full)
        number.written = facts.written;
    // A valid number ends here with its type, place and premium warning, and impossible stays
    // false.
    if (facts.valid) {
        if (!facts.type.isEmpty())
            answer.lines.append({AnswerLine::Kind::Type, ForeignTypeText.toString().arg(facts.type)});
        if (!facts.place.isEmpty())
            answer.lines.append({AnswerLine::Kind::Place, ForeignPlaceText.toString().arg(facts.place)});
        if (facts.premium)
            answer.lines.append({AnswerLine::Kind::Warning, PremiumWarning.toString()});
        return;
    }
    // Fits stays on NotInPlanText: the length is right but the plan has no such range.
    QStringView sentence = NotInPlanText;
    switch (facts.length) {
    case ForeignFacts::Length::TooShort:
        sentence = TooShortText;
        break;
    case ForeignFacts::Length::TooLong:
        sentence = TooLongText;
        break;
    case ForeignFacts::Length::Wrong:
        sentence = WrongLengthText;
        break;
    case ForeignFacts::Length::Fits:
        break;
    }
    answer.lines.append(
        {AnswerLine::Kind::Missing, sentence.toString().arg(number.countryCode, countries.join(u", "_s))});
    // Any invalid number with a known plan ends as impossible, so isKnown() returns false whatever
    // country lines precede.
    answer.impossible = true;
}

// Only a Local number, and only when an own town code is set, gets completed. If DialFromTown
// gives no national digits, the number comes back as stored.
PhoneNumber NumberLookup::completed(const PhoneNumber &known) const
{
    if (known.kind != NumberKind::Local || m_ownTownCode.isEmpty())
        return known;
    const TownDialling dialled = DialFromTown(m_ownTownCode, known.digits);
    if (dialled.national.isEmpty())
        return known;
    PhoneNumber full = known;
    full.kind = NumberKind::Russian;
    full.countryCode = RussiaCountryCode.toString();
    full.digits = dialled.national;
    return full;
}

void NumberLookup::addAcquaintances(const PhoneNumber &number, NumberAnswer &answer) const
{
    // The unreadable-file note comes before any record lines.
    noteUnreadable(FriendsFileName, NoFriendsLost, answer);
    for (const Acquaintance &acquaintance : m_acquaintances) {
        // The break stops at the first matching number, so a record with two equal numbers still
        // adds one line.
        for (const PhoneNumber &known : acquaintance.numbers) {
            if (!completed(known).sameNumber(number))
                continue;
            answer.lines.append({AnswerLine::Kind::Acquaintance,
                                 answer.wording == AnswerWording::Sentences ? AcquaintanceText.toString().arg(
                                     isolatedField(FieldView(acquaintance.line, 2)),
                                     isolatedField(FieldView(acquaintance.line, 1)),
                                     isolatedField(FieldView(acquaintance.line, 3)))
                                                                            : QString()});
            break;
        }
    }
}

// The order of steps matters. The number is read first, then completed from a town code, then
// placed, then matched against acquaintances. finish() reorders the place lines before dialling is
// put in front.
NumberAnswer NumberLookup::answer(QStringView text, QStringView townCode, AnswerWording wording) const
{
    NumberAnswer answer;
    answer.wording = wording;
    answer.number = ReadPhoneNumber(text, m_countries);
    PhoneNumber &number = answer.number;
    // Without country.txt every code but +7 is unknown: that says nothing
    // about the text.
    if (number.error == UnknownCountryCodeMessage && m_unreadable.contains(CountryFileName)) {
        answer.unchecked = true;
        answer.display = isolatedField(trimBlanks(text));
        noteUnreadable(CountryFileName, NoCountryLost, answer);
        return answer;
    }
    // An invalid number returns with no lines; text() then prints only its error.
    if (!number.isValid())
        return answer;

    // Short numbers skip completion, places, acquaintances and finish(). Their display is the bare
    // digits.
    if (number.kind == NumberKind::Short) {
        answer.display = number.digits;
        answer.lines.append({AnswerLine::Kind::Dialling, ShortDialling.toString().arg(number.digits)});
        answer.lines.append(
            {AnswerLine::Kind::Type, ShortNumberText.toString().arg(ShortNumberService(number.digits))});
        return answer;
    }

    // The default code length for dialling, replaced by the town code's length on completion or by
    // the town found in addRussianPlaces.
    int codeLength = 3;
    // The town chosen for this question first, else the user's own.
    const QString askedCode = trimBlanks(townCode);
    // A townCode passed with the question wins over the own town code.
    const QString code = askedCode.isEmpty() ? m_ownTownCode : askedCode;
    if (number.kind == NumberKind::Local && !code.isEmpty()) {
        const TownDialling dialled = DialFromTown(code, number.digits);
        // A failed completion keeps the number Local and explains why in a note.
        if (dialled.national.isEmpty()) {
            answer.lines.append(
                {AnswerLine::Kind::Note, TownCodeNote.toString().arg(isolatedField(code), dialled.error)});
        } else {
            number.kind = NumberKind::Russian;
            number.countryCode = RussiaCountryCode.toString();
            number.digits = dialled.national;
            codeLength = int(code.size());
            // The note appears only when the own town code, not a chosen one, completed the
            // number.
            if (askedCode.isEmpty())
                answer.lines.append({AnswerLine::Kind::Note, OwnTownNote.toString().arg(code)});
        }
    }
    if (number.kind == NumberKind::International || number.kind == NumberKind::Kazakhstan)
        addForeign(number, answer);
    else
        addPlaces(number, answer, codeLength);
    addAcquaintances(number, answer);
    if (number.trunkZeroDropped)
        answer.lines.append({AnswerLine::Kind::Note, TrunkZeroNote.toString()});

    QList<AnswerLine> dialling;
    // A number still Local here has no dialling lines, only its display and the note asking for a
    // town code.
    if (number.kind == NumberKind::Local) {
        answer.display = MobileDialling(number);
        answer.lines.append({AnswerLine::Kind::Note, LocalNote.toString()});
    } else {
        answer.display = MobileDialling(number, codeLength);
        dialling.append(
            {AnswerLine::Kind::Dialling, LandlineText.toString().arg(LandlineDialling(number, codeLength))});
        dialling.append(
            {AnswerLine::Kind::Dialling, MobileText.toString().arg(MobileDialling(number, codeLength))});
    }
    if (!number.extension.isEmpty()) {
        // The extension is appended after the display is built, so the dialling lines never
        // contain it.
        answer.display += u" доб. "_s + number.extension;
        answer.lines.append({AnswerLine::Kind::Note, ExtensionNote.toString().arg(number.extension)});
    }
    finish(answer);
    // How to dial comes first: a long list of places must not hide it.
    answer.lines = dialling + answer.lines;
    return answer;
}
