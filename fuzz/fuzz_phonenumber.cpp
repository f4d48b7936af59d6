// Telephone numbers: any text -> a number or a message, and the answer for
// it from small directory lists, with the properties every reading must have;
// the numbers found in the text, the answer's JSON line and the zones of a
// place read from the same text.
#include "core/directories/loaders.h"
#include "core/numbers/numberfacts.h"
#include "core/numbers/numberjson.h"
#include "core/numbers/numberlist.h"
#include "core/numbers/numberlookup.h"
#include "core/numbers/pastednumber.h"
#include "core/numbers/phonenumber.h"
#include "core/numbers/shortnumbers.h"
#include "core/timezones/countryzones.h"
#include "core/timezones/placezones.h"
#include "fuzzcommon.h"
#include "numberlists.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

using namespace Qt::StringLiterals;

namespace {

bool allDigits(const QString &text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

void checkNumber(const PhoneNumber &number)
{
    if (!number.isValid()) {
        FUZZ_CHECK(!number.error.isEmpty());
        FUZZ_CHECK(number.digits.isEmpty() && number.extension.isEmpty());
        return;
    }
    FUZZ_CHECK(number.error.isEmpty());
    FUZZ_CHECK(allDigits(number.digits) && allDigits(number.extension));
    switch (number.kind) {
    case NumberKind::Russian:
        FUZZ_CHECK(number.digits.size() == NationalLength);
        FUZZ_CHECK(QStringView(u"3489").contains(number.digits.front()));
        break;
    case NumberKind::Kazakhstan:
        FUZZ_CHECK(number.digits.size() == NationalLength);
        FUZZ_CHECK(number.digits.front() == u'6' || number.digits.front() == u'7');
        break;
    case NumberKind::International:
        FUZZ_CHECK(number.digits.startsWith(number.countryCode));
        FUZZ_CHECK(number.digits.size() <= MaxInternationalLength);
        FUZZ_CHECK(number.digits.size() - number.countryCode.size() >= MinSubscriberLength);
        break;
    case NumberKind::Local:
        FUZZ_CHECK(number.digits.size() >= MinLocalLength && number.digits.size() <= MaxLocalLength);
        break;
    case NumberKind::Short:
        FUZZ_CHECK(IsShortNumber(number.digits) && number.extension.isEmpty());
        break;
    case NumberKind::Invalid:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte splits the input into the text and a town code.
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = input.indexOf(u'\n');
    const QString text = split < 0 ? input : input.left(split);
    const QString townCode = split < 0 ? QString() : input.mid(split + 1);

    static const NumberLookup lookup = [] {
        NumberLookup l(fuzz::numberLists());
        // A fixed moment: the same input always gives the same answer.
        l.setClock([] { return QDateTime(QDate(2026, 12, 17), QTime(18, 40), Qt::UTC); });
        return l;
    }();
    const PhoneNumber number = lookup.read(text);
    checkNumber(number);
    // A text that reads as a number is one the search boxes offer to look up
    // (short service numbers are too short for a search to offer).
    FUZZ_CHECK(!number.isValid() || number.kind == NumberKind::Short || LooksLikePhoneNumber(text));
    // A message never shows an invisible character as it is.
    for (QChar c : number.error)
        FUZZ_CHECK(!IsIgnoredFormatCharacter(c.unicode()) && c.category() != QChar::Other_Control);
    const PastedNumber pasted = StripPastedDecoration(text);
    FUZZ_CHECK(pasted.text.size() <= text.size());

    // Pieces of pasted text each hold enough digits to be a number.
    for (const QString &piece : FindNumbersInText(input)) {
        const auto digits = std::count_if(piece.cbegin(), piece.cend(), [](QChar c) { return c.isDigit(); });
        FUZZ_CHECK(digits >= MinLocalLength && piece == piece.trimmed());
    }
    RussianPlaceZones(input);
    CountryZones::parse(input).zones(text.left(2));

    const NumberAnswer answer = lookup.answer(text, townCode);
    FUZZ_CHECK(answer.isNumber() == number.isValid());
    // The JSON line is one object with every documented key, whatever the text.
    NumberFacts facts = lookup.facts(answer);
    facts.input = text;
    const QByteArray line = NumberFactsJsonLine(facts);
    FUZZ_CHECK(!line.contains('\n'));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isObject());
    FUZZ_CHECK(document.object().size() == 14);
    checkNumber(answer.number);
    if (!answer.isNumber()) {
        FUZZ_CHECK(answer.lines.isEmpty());
        return 0;
    }
    FUZZ_CHECK(!answer.display.isEmpty());
    for (const AnswerLine &line : answer.lines)
        FUZZ_CHECK(!line.text.isEmpty());
    // How to dial comes before everything else.
    bool pastDialling = false;
    for (const AnswerLine &line : answer.lines) {
        const bool dialling = line.kind == AnswerLine::Kind::Dialling;
        FUZZ_CHECK(!(dialling && pastDialling));
        pastDialling = pastDialling || !dialling;
    }
    FUZZ_CHECK(!answer.impossible || !answer.isKnown());
    FUZZ_CHECK(answer.text().size() <= answer.text(true).size());
    // The number as the answer writes it reads back as the same number.
    if (answer.number.kind != NumberKind::Local) {
        const PhoneNumber again = lookup.read(answer.display);
        FUZZ_CHECK(again.kind == answer.number.kind);
        FUZZ_CHECK(again.fullDigits() == answer.number.fullDigits());
        FUZZ_CHECK(again.extension == answer.number.extension);
    }

    const TownDialling dialled = DialFromTown(townCode, number.digits.left(MaxLocalLength));
    FUZZ_CHECK(dialled.national.isEmpty() != dialled.error.isEmpty());
    if (!dialled.national.isEmpty()) {
        FUZZ_CHECK(dialled.national.size() == NationalLength && allDigits(dialled.national));
        FUZZ_CHECK(dialled.national.endsWith(number.digits.left(MaxLocalLength)));
    }
    return 0;
}
