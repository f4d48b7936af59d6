#include "core/numbers/numberlookup.h"

#include "core/directories/loaders.h"
#include "core/directories/recordline.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView NotANumberText = u"Не номер телефона: %1.";
constexpr QStringView MobileRangeText = u"Мобильный: %1, %2; диапазон %3";
constexpr QStringView FixedRangeText = u"Городской: %1; оператор %2; диапазон %3";
constexpr QStringView MobileCodeText = u"Мобильный код %1: %2, %3";
constexpr QStringView TownText = u"Город: %1; код %2";
constexpr QStringView CountryText = u"Страна: %1, код +%2";
constexpr QStringView AcquaintanceText = u"Знакомый: %1 (%2), телефон %3";
constexpr QStringView PortedNote
    = u"Номер, перенесённый к другому оператору, остаётся в своём диапазоне: оператор мог смениться.";
constexpr QStringView FreeCallNote = u"Звонок на номера 8 800 бесплатный для звонящего.";
constexpr QStringView LocalNote = u"Местный номер: чтобы узнать город и набрать его, нужен код города "
                                  u"(выберите город на вкладке «Города»).";
constexpr QStringView TownCodeNote = u"Код города %1: %2";
constexpr QStringView LandlineText = u"С городского телефона: %1";
constexpr QStringView MobileText = u"С мобильного: %1";
constexpr QStringView ExtensionNote = u"После ответа наберите добавочный номер %1.";
constexpr QStringView FreeCallCode = u"800";

QString townDescription(const QString &line)
{
    QStringView fields[4];
    FieldViews(line, fields, 4);
    QStringList where {fields[0].toString()};
    if (fields[1] != fields[2])
        where.append(fields[1].toString());
    return fields[2].toString() + u" ("_s + where.join(u", "_s) + u')';
}

} // namespace

bool NumberAnswer::isKnown() const
{
    for (const AnswerLine &line : lines) {
        if (line.kind != AnswerLine::Kind::Note && line.kind != AnswerLine::Kind::Dialling)
            return true;
    }
    return false;
}

QString NumberAnswer::text() const
{
    if (!isNumber())
        return NotANumberText.toString().arg(number.error);
    QStringList out {display};
    for (const AnswerLine &line : lines)
        out.append(line.text);
    return out.join(u'\n');
}

NumberLookup::NumberLookup() = default;

NumberLookup::NumberLookup(const DirectoryLists &lists, std::shared_ptr<const NumberRegistry> registry)
    : m_countries(lists.shCountry), m_registry(std::move(registry))
{
    for (const QString &line : lists.shTown.lines()) {
        const QString code = trimBlanks(FieldView(line, 4));
        bool digits = !code.isEmpty() && code.size() < NationalLength;
        for (QChar c : code)
            digits = digits && c >= u'0' && c <= u'9';
        if (!digits)
            continue;
        m_towns[code].append(line);
        m_longestTownCode = std::max(m_longestTownCode, int(code.size()));
    }
    for (const QString &line : lists.shMobile.lines())
        m_mobile[trimBlanks(FieldView(line, 3))].append(line);
    // The phone's contacts answer like friends.txt's.
    for (const RecordList *acquaintances : {&lists.shFriends, &lists.shPhone}) {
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

void NumberLookup::addPlaces(const PhoneNumber &number, NumberAnswer &answer, int &codeLength) const
{
    if (number.kind == NumberKind::International || number.kind == NumberKind::Kazakhstan) {
        QStringList countries;
        if (number.kind == NumberKind::Kazakhstan)
            countries.append(KazakhstanName.toString());
        else
            countries = m_countries.countries(number.countryCode);
        for (const QString &country : countries)
            answer.lines.append(
                {AnswerLine::Kind::Country, CountryText.toString().arg(country, number.countryCode)});
        return;
    }
    if (number.kind != NumberKind::Russian)
        return;
    const QString &national = number.digits;
    const QChar first = national.front();
    const bool mobile = first == u'9';
    const QString def = national.first(3);

    if (m_registry) {
        for (const RegistryRange &range : m_registry->find(national)) {
            const QString text = mobile
                ? MobileRangeText.toString().arg(range.operatorText(), range.placeText(), range.rangeText())
                : FixedRangeText.toString().arg(range.placeText(), range.operatorText(), range.rangeText());
            answer.lines.append({AnswerLine::Kind::Operator, text});
        }
    }
    if (mobile) {
        if (!m_registry || !m_registry->covers(first)) {
            for (const QString &line : m_mobile.value(def))
                answer.lines.append(
                    {AnswerLine::Kind::Mobile,
                     MobileCodeText.toString().arg(def, FieldView(line, 2), FieldView(line, 1))});
        }
    } else {
        // The town with the longest code that starts the number; its code
        // also tells how the number is written.
        for (int length = std::min<int>(m_longestTownCode, NationalLength - 1); length > 0; --length) {
            const QString code = national.first(length);
            const auto found = m_towns.constFind(code);
            if (found == m_towns.constEnd())
                continue;
            for (const QString &line : *found)
                answer.lines.append(
                    {AnswerLine::Kind::Town, TownText.toString().arg(townDescription(line), code)});
            codeLength = length;
            break;
        }
    }
    if (def == FreeCallCode)
        answer.lines.append({AnswerLine::Kind::Note, FreeCallNote.toString()});
    if (mobile && answer.isKnown())
        answer.lines.append({AnswerLine::Kind::Note, PortedNote.toString()});
}

void NumberLookup::addAcquaintances(const PhoneNumber &number, NumberAnswer &answer) const
{
    for (const Acquaintance &acquaintance : m_acquaintances) {
        for (const PhoneNumber &known : acquaintance.numbers) {
            if (!known.sameNumber(number))
                continue;
            answer.lines.append({AnswerLine::Kind::Acquaintance,
                                 AcquaintanceText.toString().arg(FieldView(acquaintance.line, 2),
                                                                 FieldView(acquaintance.line, 1),
                                                                 FieldView(acquaintance.line, 3))});
            break;
        }
    }
}

NumberAnswer NumberLookup::answer(QStringView text, QStringView townCode) const
{
    NumberAnswer answer;
    answer.number = ReadPhoneNumber(text, m_countries);
    PhoneNumber &number = answer.number;
    if (!number.isValid())
        return answer;

    int codeLength = 3;
    if (number.kind == NumberKind::Local && !trimBlanks(townCode).isEmpty()) {
        const TownDialling dialled = DialFromTown(townCode, number.digits);
        if (dialled.national.isEmpty()) {
            answer.lines.append(
                {AnswerLine::Kind::Note, TownCodeNote.toString().arg(trimBlanks(townCode), dialled.error)});
            addAcquaintances(number, answer);
        } else {
            // Acquaintances stored with the short number match the full
            // one's end, so the full number finds them all.
            number.kind = NumberKind::Russian;
            number.countryCode = RussiaCountryCode.toString();
            number.digits = dialled.national;
            codeLength = int(trimBlanks(townCode).size());
            addPlaces(number, answer, codeLength);
            addAcquaintances(number, answer);
        }
    } else {
        addPlaces(number, answer, codeLength);
        addAcquaintances(number, answer);
    }

    if (number.kind == NumberKind::Local) {
        answer.display = MobileDialling(number);
        answer.lines.append({AnswerLine::Kind::Note, LocalNote.toString()});
    } else {
        answer.display = MobileDialling(number, codeLength);
        answer.lines.append(
            {AnswerLine::Kind::Dialling, LandlineText.toString().arg(LandlineDialling(number, codeLength))});
        answer.lines.append(
            {AnswerLine::Kind::Dialling, MobileText.toString().arg(MobileDialling(number, codeLength))});
    }
    if (!number.extension.isEmpty()) {
        answer.display += u" доб. "_s + number.extension;
        answer.lines.append({AnswerLine::Kind::Note, ExtensionNote.toString().arg(number.extension)});
    }
    return answer;
}
