// Reading the registry's CSV files: the header's columns, then every row
// into a RegistryTable, broken and overlapping rows skipped and counted.
#include "core/concurrency/sidebyside.h"
#include "core/directories/cp1251.h"
#include "core/numbers/registrytable.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView NoHeaderMessage = u"нет строки заголовка";
constexpr QStringView MissingColumnMessage = u"неверная строка заголовка: нет столбца «%1»";
constexpr QStringView RowProblem = u"строка %1: %2";
constexpr QStringView RowTooLong = u"слишком длинная";
constexpr QStringView RowHasNul = u"нулевой байт";
constexpr QStringView RowTooFewFields = u"мало полей";
constexpr QStringView RowOpenQuote = u"незакрытая кавычка";
constexpr QStringView RowBadCode = u"код «%1» не из трёх цифр";
constexpr QStringView RowForeignCode = u"код %1 не из этого файла";
constexpr QStringView RowBadNumber = u"«От» или «До» не число до семи цифр";
constexpr QStringView RowFromAboveTo = u"«От» больше «До»";

constexpr int MaxRangeDigits = 7;
constexpr char Utf8Bom[] = "\xEF\xBB\xBF";
// Below this a file's rows are read on one thread.
constexpr qsizetype TwoHalvesThreshold = 1 << 20;

enum Column { Code, From, To, Capacity, Operator, Region, Territory, Inn, ColumnCount };
// The columns a file must have, by the name the message gives.
constexpr struct
{
    Column column;
    QStringView name;
} RequiredColumns[]
    = {{Code, u"АВС/ DEF"}, {From, u"От"}, {To, u"До"}, {Operator, u"Оператор"}, {Region, u"Регион"}};

// Header names compared without case, blanks, quotes and the dots over ё.
QString headerKey(QStringView name)
{
    QString key;
    for (QChar c : name) {
        if (c.unicode() <= 32 || c == u'"' || c == u'\uFEFF')
            continue;
        key.append(c == u'ё' || c == u'Ё' ? u'е' : c.toLower());
    }
    return key;
}

int columnOf(const QString &key)
{
    // Latin ABC or Cyrillic АВС, with or without the DEF beside it.
    if (key.contains(u"def") || key.contains(u"abc") || key.contains(u"авс"))
        return Code;
    if (key == u"от")
        return From;
    if (key == u"до")
        return To;
    if (key.startsWith(u"емкость"))
        return Capacity;
    if (key == u"оператор")
        return Operator;
    if (key == u"регион")
        return Region;
    if (key.startsWith(u"территория"))
        return Territory;
    if (key == u"инн")
        return Inn;
    return -1;
}

bool validUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// Splits one row into its fields: ';' between fields, a field that starts
// with '"' runs to the next '"' not doubled. A quote that closes early is
// taken as text up to the next ';', as spreadsheet programs write it.
// Returns false on an unclosed quote.
struct RawField
{
    const char *data;
    qsizetype size;
    bool quoted;
};

bool splitRow(const char *p, const char *end, RawField *fields, int wanted, int &got)
{
    got = 0;
    for (;;) {
        const char *start = p;
        bool quoted = false;
        if (p < end && *p == '"') {
            quoted = true;
            ++p;
            for (;;) {
                const char *q = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)));
                if (!q)
                    return false;
                if (q + 1 < end && q[1] == '"') {
                    p = q + 2;
                    continue;
                }
                p = q + 1;
                break;
            }
        }
        const char *q = static_cast<const char *>(std::memchr(p, ';', size_t(end - p)));
        const char *fieldEnd = q ? q : end;
        if (got < wanted)
            fields[got] = {start, fieldEnd - start, quoted && fieldEnd == p};
        ++got;
        if (!q)
            return true;
        p = q + 1;
    }
}

QByteArrayView trimmed(QByteArrayView bytes)
{
    qsizetype b = 0;
    qsizetype e = bytes.size();
    while (b < e && static_cast<unsigned char>(bytes[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(bytes[e - 1]) <= 32)
        --e;
    return bytes.sliced(b, e - b);
}

// A quick hash of a short text, for the table that keeps each text once.
// Eight bytes at a time; a crafted file can only slow its own load.
std::uint32_t textHash(QByteArrayView bytes)
{
    constexpr std::uint64_t Odd = 0x9E3779B97F4A7C15ULL;
    const char *p = bytes.data();
    size_t n = size_t(bytes.size());
    std::uint64_t h = n * Odd;
    auto mix = [&h](std::uint64_t word) {
        h = (h ^ word) * Odd;
        h ^= h >> 32;
    };
    std::uint64_t word;
    for (; n >= 8; p += 8, n -= 8) {
        std::memcpy(&word, p, 8);
        mix(word);
    }
    if (n > 0) {
        if (bytes.size() >= 8) {
            std::memcpy(&word, bytes.data() + bytes.size() - 8, 8); // the last eight, again in part
        } else {
            word = 0;
            for (size_t i = 0; i < n; ++i)
                word |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
        }
        mix(word);
    }
    h *= Odd;
    return std::uint32_t(h >> 32);
}

// Makes room for more elements at the end of vector, at least doubling it
// when it has to move, as push_back would.
template<typename T> void reserveMore(std::vector<T> &vector, size_t more)
{
    const size_t wanted = vector.size() + more;
    if (wanted > vector.capacity())
        vector.reserve(std::max(wanted, 2 * vector.capacity()));
}

// 1 to 7 digits, or -1.
qint64 rangeNumber(QByteArrayView bytes)
{
    if (bytes.isEmpty() || bytes.size() > MaxRangeDigits)
        return -1;
    qint64 value = 0;
    for (char c : bytes) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

// The columns of a file, as its header names them.
struct RegistryTable::Layout
{
    int columns[ColumnCount];
    int wanted = 0; // fields a row needs
    bool utf8 = true;
};

// What parseRows saw in its lines.
struct RegistryTable::RowCounts
{
    qint64 lines = 0; // blank ones too
    qint64 rows = 0;
    qint64 badRows = 0;
    // The first few skipped rows: line (counted from the first line given), why.
    QList<std::pair<qint64, QString>> problems;
};

bool RegistryTable::parse(QByteArrayView bytes, QChar digit, RegistryFileStatus &status)
{
    qsizetype at = 0;
    if (bytes.startsWith(QByteArrayView(Utf8Bom)))
        at = 3;
    const char *base = bytes.data();
    const qsizetype size = bytes.size();

    // The header: the first line that is not blank.
    qint64 headerLines = 0;
    QByteArrayView header;
    while (at < size) {
        const char *nl = static_cast<const char *>(std::memchr(base + at, '\n', size_t(size - at)));
        const char *headerEnd = nl ? nl : base + size;
        ++headerLines;
        header = trimmed(QByteArrayView(base + at, headerEnd - (base + at)));
        at = headerEnd - base + 1;
        if (!header.isEmpty())
            break;
    }
    if (header.isEmpty() || header.size() > MaxRegistryRowBytes || header.contains('\0')) {
        status.error = NoHeaderMessage.toString();
        return false;
    }
    Layout layout;
    // With a byte-order mark UTF-8; without one the header decides: its
    // Russian names are valid UTF-8 only in a UTF-8 file.
    layout.utf8 = bytes.startsWith(QByteArrayView(Utf8Bom)) || validUtf8(header);
    std::fill(std::begin(layout.columns), std::end(layout.columns), -1);
    const QStringList names
        = (layout.utf8 ? QString::fromUtf8(header) : decodeWindows1251(header)).split(u';');
    for (int i = 0; i < names.size(); ++i) {
        const int column = columnOf(headerKey(names[i]));
        if (column >= 0 && layout.columns[column] < 0)
            layout.columns[column] = i;
    }
    for (const auto &required : RequiredColumns) {
        if (layout.columns[required.column] < 0) {
            status.error = MissingColumnMessage.toString().arg(required.name);
            return false;
        }
    }
    for (int c : layout.columns)
        layout.wanted = std::max(layout.wanted, c + 1);

    // A big file is read as two halves on two threads, split after a line
    // end; the second half's ranges and texts go after the first's, so the
    // table is the same as one thread would make.
    const QByteArrayView body = bytes.sliced(std::min(at, size));
    qsizetype split = body.size();
    if (body.size() >= TwoHalvesThreshold) {
        const qsizetype middle = body.size() / 2;
        if (const void *nl = std::memchr(body.data() + middle, '\n', size_t(body.size() - middle)))
            split = static_cast<const char *>(nl) - body.data() + 1;
    }
    RowCounts counts[2];
    std::vector<qint64> lines[2];
    const size_t start = m_entries.size();
    if (split < body.size()) {
        RegistryTable second;
        RunSideBySide([&] { parseRows(body.first(split), layout, digit, counts[0], lines[0]); },
                      [&] { second.parseRows(body.sliced(split), layout, digit, counts[1], lines[1]); });
        append(std::move(second));
    } else {
        parseRows(body, layout, digit, counts[0], lines[0]);
    }

    // Line numbers from the file's first line, for the problems and the overlaps.
    QList<std::pair<qint64, QString>> problems;
    qint64 firstLine = headerLines;
    for (int part = 0; part < 2; ++part) {
        status.rows += counts[part].rows;
        status.badRows += counts[part].badRows;
        for (const auto &[line, why] : counts[part].problems)
            problems.append({firstLine + line, why});
        for (qint64 &line : lines[part])
            line += firstLine;
        firstLine += counts[part].lines;
    }
    lines[0].insert(lines[0].end(), lines[1].begin(), lines[1].end());
    lines[1] = {};
    const qint64 overlapping = dropOverlaps(start, lines[0], problems);
    status.overlaps += overlapping;
    status.rows -= overlapping;
    status.badRows += overlapping;
    std::stable_sort(problems.begin(), problems.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[line, why] : std::as_const(problems)) {
        if (status.problems.size() >= MaxQuotedProblems)
            break;
        status.problems.append(RowProblem.toString().arg(line).arg(why));
    }
    return true;
}

void RegistryTable::parseRows(QByteArrayView body, const Layout &layout, QChar digit, RowCounts &counts,
                              std::vector<qint64> &lines)
{
    const std::uint32_t encoding = layout.utf8 ? 0 : Windows1251Text;
    // Texts by their bytes, so that a text repeated in many rows (an
    // operator, a region) is kept once: open addressing, at most half full.
    struct Slot
    {
        std::uint32_t id; // 0: empty
        std::uint32_t hash;
    };
    // Sized to the body, as a row holds a few texts in some 30 bytes or
    // more: a small file (the fuzzers', a user's partial update) no longer
    // clears a table for a large one; the table doubles when half full.
    constexpr size_t FewestBuckets = 64;
    constexpr size_t MostFirstBuckets = 4096;
    size_t firstBuckets = FewestBuckets;
    while (firstBuckets < MostFirstBuckets && firstBuckets * 32 < size_t(body.size()))
        firstBuckets *= 2;
    std::vector<Slot> buckets(firstBuckets, Slot {0, 0});
    size_t used = 0;
    auto idOf = [&](QByteArrayView raw, std::uint32_t flags) -> std::uint32_t {
        const std::uint32_t hash = textHash(raw) ^ flags;
        size_t mask = buckets.size() - 1;
        size_t i = hash & mask;
        for (; buckets[i].id != 0; i = (i + 1) & mask) {
            if (buckets[i].hash != hash)
                continue;
            const Text &text = m_texts[buckets[i].id];
            if (text.size == size_t(raw.size()) && text.flags == flags
                && std::memcmp(m_textBytes.data() + text.offset, raw.data(), size_t(raw.size())) == 0)
                return buckets[i].id;
        }
        const std::uint32_t id = std::uint32_t(m_texts.size());
        m_texts.push_back({m_textBytes.size(), std::uint32_t(raw.size()), flags});
        m_textBytes.insert(m_textBytes.end(), raw.data(), raw.data() + raw.size());
        buckets[i] = {id, hash};
        if (++used * 2 > buckets.size()) {
            std::vector<Slot> bigger(buckets.size() * 2, Slot {0, 0});
            mask = bigger.size() - 1;
            for (const Slot &slot : buckets) {
                if (slot.id == 0)
                    continue;
                size_t j = slot.hash & mask;
                while (bigger[j].id != 0)
                    j = (j + 1) & mask;
                bigger[j] = slot;
            }
            buckets = std::move(bigger);
        }
        return id;
    };
    // Neighbouring rows often share their operator, region or territory:
    // each column's last text is checked before the table.
    struct Recent
    {
        QByteArrayView raw;
        std::uint32_t flags = 0;
        std::uint32_t id = 0;
    };
    Recent recent[ColumnCount];
    const int *columns = layout.columns;
    std::vector<RawField> fields(static_cast<size_t>(layout.wanted));
    auto intern = [&](Column column) -> std::uint32_t {
        if (columns[column] < 0)
            return 0;
        const RawField &field = fields[size_t(columns[column])];
        const QByteArrayView raw = trimmed(QByteArrayView(field.data, field.size));
        if (raw.isEmpty())
            return 0;
        const std::uint32_t flags = encoding | (field.quoted ? QuotedText : 0);
        Recent &last = recent[column];
        if (last.id == 0 || last.flags != flags || last.raw != raw)
            last = {raw, flags, idOf(raw, flags)};
        return last.id;
    };
    auto reject = [&counts](QStringView why) {
        ++counts.badRows;
        if (counts.problems.size() < MaxQuotedProblems)
            counts.problems.append({counts.lines, why.toString()});
    };

    auto field = [&fields, columns](Column c) {
        return trimmed(QByteArrayView(fields[size_t(columns[c])].data, fields[size_t(columns[c])].size));
    };
    // Room for rows of 64 bytes and more (registry rows are some 140) and
    // their texts, so that the vectors rarely move; pages not written to
    // take no memory.
    reserveMore(m_entries, size_t(body.size() / 64));
    reserveMore(lines, size_t(body.size() / 64));
    reserveMore(m_texts, size_t(body.size() / 128));
    reserveMore(m_textBytes, size_t(body.size() / 2));
    // One look for NUL over the whole part spares one per line.
    const bool hasNul = std::memchr(body.data(), '\0', size_t(body.size())) != nullptr;
    const char *at = body.data();
    const char *const bodyEnd = at + body.size();
    while (at < bodyEnd) {
        const char *line = at;
        const char *nl = static_cast<const char *>(std::memchr(line, '\n', size_t(bodyEnd - line)));
        const char *lineEnd = nl ? nl : bodyEnd;
        at = lineEnd + 1;
        ++counts.lines;
        const char *end = lineEnd;
        while (end > line && static_cast<unsigned char>(end[-1]) <= 32 && end[-1] != '\0')
            --end;
        if (end == line)
            continue;
        if (end - line > MaxRegistryRowBytes) {
            reject(RowTooLong);
            continue;
        }
        if (hasNul && std::memchr(line, '\0', size_t(end - line))) {
            reject(RowHasNul);
            continue;
        }
        int got = 0;
        if (!splitRow(line, end, fields.data(), layout.wanted, got)) {
            reject(RowOpenQuote);
            continue;
        }
        if (got < layout.wanted) {
            reject(RowTooFewFields);
            continue;
        }
        const QByteArrayView code = field(Code);
        const qint64 codeNumber = code.size() == 3 ? rangeNumber(code) : -1;
        if (codeNumber < 0) {
            const QByteArrayView shown = code.first(std::min<qsizetype>(code.size(), 20));
            reject(
                RowBadCode.toString().arg(layout.utf8 ? QString::fromUtf8(shown) : decodeWindows1251(shown)));
            continue;
        }
        if (!digit.isNull() && code[0] != char(digit.unicode())) {
            reject(RowForeignCode.toString().arg(QString::fromLatin1(code)));
            continue;
        }
        const qint64 from = rangeNumber(field(From));
        const qint64 to = rangeNumber(field(To));
        if (from < 0 || to < 0) {
            reject(RowBadNumber);
            continue;
        }
        if (from > to) {
            reject(RowFromAboveTo);
            continue;
        }
        Entry entry;
        entry.first = std::uint64_t(codeNumber) * RegistryCodeFactor + std::uint64_t(from);
        entry.span = std::uint32_t(to - from);
        entry.operatorId = intern(Operator);
        entry.regionId = intern(Region);
        entry.territoryId = intern(Territory);
        entry.innId = intern(Inn);
        m_entries.push_back(entry);
        lines.push_back(counts.lines);
        ++counts.rows;
    }
}
