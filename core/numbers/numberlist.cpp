#include "core/numbers/numberlist.h"

#include "core/numbers/phonenumber.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// "17.12.2026", "17/12/26", "23:40", "23:40:05": in a call list they stand
// beside the numbers and would otherwise join them.
const QRegularExpression &dateOrTime()
{
    static const QRegularExpression pattern(
        u"(?<![\\d+])(?:\\d{1,2}[./]\\d{1,2}[./]\\d{2,4}|\\d{1,2}:\\d{2}(?::\\d{2})?)(?!\\d)"_s);
    return pattern;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\u00A0' || c == u'\u202F' || c == u'\u2009';
}

bool isNumberChar(QChar c)
{
    return c.isDigit() || isBlank(c) || c == u'+' || c == u'-' || c == u'(' || c == u')' || c == u'.'
        || (c >= u'\u2010' && c <= u'\u2015');
}

// The length of an extension word with its blanks and digits at i ("доб. 12"), or 0.
qsizetype extensionAt(QStringView text, qsizetype i)
{
    for (QStringView word : {u"доб", u"ext"}) {
        if (!text.sliced(i).startsWith(word, Qt::CaseInsensitive))
            continue;
        qsizetype j = i + word.size();
        if (j < text.size() && text[j] == u'.')
            ++j;
        while (j < text.size() && isBlank(text[j]))
            ++j;
        const qsizetype digits = j;
        while (j < text.size() && text[j].isDigit())
            ++j;
        return j > digits ? j - i : 0;
    }
    return 0;
}

qsizetype digitCount(QStringView text)
{
    return std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

// Blanks, dashes, dots and a lone opening bracket at the ends belong to the
// text around the number.
QStringView trimmedRun(QStringView run)
{
    const auto loose
        = [](QChar c) { return isBlank(c) || c == u'-' || c == u'.' || (c >= u'\u2010' && c <= u'\u2015'); };
    while (!run.isEmpty() && (loose(run.front()) || run.front() == u')'))
        run = run.sliced(1);
    while (!run.isEmpty() && (loose(run.back()) || run.back() == u'('))
        run.chop(1);
    return run;
}

} // namespace

QStringList FindNumbersInText(QStringView text)
{
    QString cleaned = text.toString();
    cleaned.replace(dateOrTime(), u";"_s);

    QStringList numbers;
    const auto keep = [&numbers](QStringView run) {
        run = trimmedRun(run);
        if (digitCount(run) >= MinLocalLength)
            numbers.append(run.toString());
    };
    const QStringView all(cleaned);
    qsizetype start = -1;
    for (qsizetype i = 0; i <= all.size(); ++i) {
        if (i < all.size() && isNumberChar(all[i])) {
            // A '+' after a blank begins another number.
            if (all[i] == u'+' && start >= 0 && i > start && isBlank(all[i - 1])) {
                keep(all.sliced(start, i - start));
                start = i;
            }
            if (start < 0)
                start = i;
            continue;
        }
        if (start < 0)
            continue;
        if (i < all.size()) {
            // "212-34-56, доб. 12": the comma before an extension joins it too.
            qsizetype word = i;
            if (all[word] == u',') {
                ++word;
                while (word < all.size() && isBlank(all[word]))
                    ++word;
            }
            if (const qsizetype extension = word < all.size() ? extensionAt(all, word) : 0) {
                i = word + extension - 1;
                continue;
            }
        }
        keep(all.sliced(start, i - start));
        start = -1;
    }
    return numbers;
}
