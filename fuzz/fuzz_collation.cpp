// Collation order: lines of any text, in one of a few locales. Wherever two
// lines are plain, the table's order must be ICU's, and a small list sorted
// by table and ICU together must be in ICU's order, equal lines grouped.
#include "core/collation/collation.h"
#include "core/collation/plainorder.h"
#include "core/collation/sortkeys.h"
#include "fuzzcommon.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Russian and its neighbours, a locale without a tailoring, and some with
// contractions of plain-looking letters (ch, aa, dž).
const Collation &collation(unsigned char pick)
{
    static const std::array<QString, 6> locales = {u"ru"_s, u"uk"_s, u"en"_s, u"sk"_s, u"da"_s, u"hr"_s};
    static std::array<std::unique_ptr<Collation>, 6> made;
    const size_t which = pick % locales.size();
    if (!made[which])
        made[which] = std::make_unique<Collation>(Collation::Strength::IgnoreCase, locales[which]);
    return *made[which];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const Collation &order = collation(data[0]);
    const QStringList lines = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1)
                                  .split(u'\n')
                                  .mid(0, 64);
    const PlainOrder *plain = order.plainOrder();
    FUZZ_CHECK(plain);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!plain->isPlain(lines[i]))
            continue;
        for (qsizetype j = i; j < lines.size(); ++j) {
            if (!plain->isPlain(lines[j]))
                continue;
            const int expected = sign(order.compare(lines[i], lines[j]));
            FUZZ_CHECK(sign(plain->compare(lines[i], lines[j])) == expected);
            FUZZ_CHECK(sign(plain->compare(lines[j], lines[i])) == -expected);
        }
    }
    const CollationOrder sorted = SortByCollation(order, lines);
    FUZZ_CHECK(qsizetype(sorted.order.size()) == lines.size());
    for (size_t k = 1; k < sorted.order.size(); ++k) {
        const QString &before = lines[qsizetype(sorted.order[k - 1])];
        const QString &after = lines[qsizetype(sorted.order[k])];
        const int c = order.compare(before, after);
        FUZZ_CHECK(c <= 0);
        FUZZ_CHECK((c != 0) == bool(sorted.startsGroup[k]));
        FUZZ_CHECK(c != 0 || sorted.order[k - 1] < sorted.order[k]);
    }
    return 0;
}
