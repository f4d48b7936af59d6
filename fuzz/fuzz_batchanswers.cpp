// A batch's --json answers: every line of the input, answered in turn by one
// batch (so that later lines take the templates of earlier ones), must be
// the answer given in full, byte for byte, with the same exit code.
#include "core/directories/loaders.h"
#include "core/numbers/batchjsonanswers.h"
#include "core/numbers/numberfacts.h"
#include "core/numbers/numberjson.h"
#include "core/numbers/numberlookup.h"
#include "core/text/safetext.h"
#include "fuzzcommon.h"
#include "numberlists.h"

#include <QString>

using namespace Qt::StringLiterals;

namespace {

int exitCodeOf(const NumberAnswer &answer)
{
    return answer.isKnown() ? 0 : answer.isNumber() || answer.unchecked ? 1 : 2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A fixed moment: the same input always gives the same answer.
    static const NumberLookup lookup = [] {
        NumberLookup l(fuzz::numberLists());
        l.setClock([] { return QDateTime(QDate(2026, 12, 17), QTime(18, 40), Qt::UTC); });
        return l;
    }();
    static const auto tables = BatchJsonAnswers::tablesOf(lookup);
    // The last byte chooses a terminal's cleaning, so that both are tried.
    const bool forTerminal = size > 0 && (data[size - 1] & 1);
    BatchJsonAnswers batch(lookup, tables, QString(), forTerminal, exitCodeOf);
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &line : input.split(u'\n')) {
        const QString text = line.trimmed();
        if (text.isEmpty())
            continue;
        const NumberAnswer answer = lookup.answer(text, {}, AnswerWording::FactsOnly);
        NumberFacts facts = lookup.facts(answer);
        facts.input = text;
        QByteArray expected = NumberFactsJsonLine(facts) + '\n';
        if (forTerminal)
            expected = terminalTextUtf8(expected);
        QByteArray actual;
        const int exitCode = batch.append(text, actual);
        if (actual != expected)
            std::fprintf(stderr, "%s\n%s%s", qPrintable(text), actual.constData(), expected.constData());
        FUZZ_CHECK(actual == expected);
        FUZZ_CHECK(exitCode == exitCodeOf(answer));
    }
    return 0;
}
