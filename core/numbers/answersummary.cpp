/*
 * Builds a one-line summary of a number's answer. Input that is not a number gives the trimmed
 * input and the reading error. Otherwise the line holds the displayed number and the head of the
 * first line of the most preferred kind. A single local time is added with a night note when it is
 * night there; with no single time, only the night note is added.
 */
#include "core/numbers/answersummary.h"

#include "core/numbers/numberlookup.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView NotANumberSummary = u"%1 — не номер: %2";
constexpr QStringView NothingKnownSummary = u"ничего не известно";
constexpr QStringView NightSummary = u", там ночь";
constexpr QStringView Separator = u" — ";
constexpr QStringView TimeSeparator = u" · ";

// The head of a line: "Мобильный: Пермский край" of the whole range line,
// "Знакомый: Петров Пётр (Работа)" without the telephone.
QString headOf(const AnswerLine &line)
{
    QString text = line.text;
    const QStringView cut = line.kind == AnswerLine::Kind::Acquaintance ? u", телефон " : u"; ";
    const qsizetype at = text.indexOf(cut);
    // A cut found at the very start (at 0) is ignored, so the whole text is kept.
    if (at > 0)
        text.truncate(at);
    return text;
}

} // namespace

QString AnswerSummary(const NumberAnswer &answer, QStringView input)
{
    if (!answer.isNumber())
        return NotANumberSummary.toString().arg(input.trimmed(), answer.number.error);
    QString known;
    // The kinds are tried in this order, and the first matching line fills known. Later kinds are
    // then skipped, so an acquaintance line wins over an operator line even when it comes later in
    // answer.lines.
    for (AnswerLine::Kind wanted :
         {AnswerLine::Kind::Acquaintance, AnswerLine::Kind::Operator, AnswerLine::Kind::Mobile,
          AnswerLine::Kind::Town, AnswerLine::Kind::Country}) {
        for (const AnswerLine &line : answer.lines) {
            if (known.isEmpty() && line.kind == wanted)
                known = headOf(line);
        }
    }
    QString summary = answer.display;
    summary += Separator;
    summary += known.isEmpty() ? NothingKnownSummary.toString() : known;
    if (answer.placeTime.isSingle()) {
        summary += TimeSeparator;
        summary += answer.placeTime.times.front().local.toString(u"HH:mm"_s);
        if (answer.placeTime.isNight())
            summary += NightSummary;
    } else if (answer.placeTime.isNight()) {
        summary += TimeSeparator;
        // mid(2) drops the leading ", ", so several times that are all at night end as " · там
        // ночь".
        summary += NightSummary.mid(2);
    }
    return summary;
}
