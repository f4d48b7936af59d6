#include "core/numbers/registry.h"

#include "core/concurrency/sidebyside.h"
#include "core/directories/cp1251.h"
#include "core/directories/directoryfile.h"
#include "core/numbers/operatorbrands.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView FileNames[RegistryFileCount]
    = {u"ABC-3xx.csv", u"ABC-4xx.csv", u"ABC-8xx.csv", u"DEF-9xx.csv"};
constexpr char16_t FileDigits[RegistryFileCount] = {u'3', u'4', u'8', u'9'};

constexpr QStringView NoHeaderMessage = u"нет строки заголовка";
constexpr QStringView MissingColumnMessage = u"неверная строка заголовка: нет столбца «%1»";
constexpr QStringView NotRegularFileMessage = u"не обычный файл";
constexpr QStringView CannotOpenMessage = u"не могу открыть файл";
constexpr QStringView TooLargeMessage = u"файл слишком большой";
constexpr QStringView ReadErrorMessage = u"ошибка чтения";
constexpr QStringView RowProblem = u"строка %1: %2";
constexpr QStringView RowTooLong = u"слишком длинная";
constexpr QStringView RowHasNul = u"нулевой байт";
constexpr QStringView RowTooFewFields = u"мало полей";
constexpr QStringView RowOpenQuote = u"незакрытая кавычка";
constexpr QStringView RowBadCode = u"код «%1» не из трёх цифр";
constexpr QStringView RowForeignCode = u"код %1 не из этого файла";
constexpr QStringView RowBadNumber = u"«От» или «До» не число до семи цифр";
constexpr QStringView RowFromAboveTo = u"«От» больше «До»";

constexpr std::uint64_t CodeFactor = 10'000'000; // numbers of one code
constexpr int MaxRangeDigits = 7;
constexpr char Utf8Bom[] = "\xEF\xBB\xBF";
// Below this a file's rows are read on one thread.
constexpr qsizetype TwoHalvesThreshold = 1 << 20;
// How a kept text is decoded (RegistryTable::Text::flags).
constexpr std::uint32_t QuotedText = 1; // in quotes, with doubled quotes inside
constexpr std::uint32_t Windows1251Text = 2; // else UTF-8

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

// "0012345": a number of a range with its leading zeros. Written by hand,
// as every answer shows a few of them.
QString rangeDigits(std::uint64_t local)
{
    if (local >= CodeFactor)
        return QString::number(local);
    char16_t digits[MaxRangeDigits];
    for (int i = MaxRangeDigits - 1; i >= 0; --i, local /= 10)
        digits[i] = char16_t(u'0' + local % 10);
    return QString(reinterpret_cast<const QChar *>(digits), MaxRangeDigits);
}

// "001-23-45".
QString withDigitGroups(std::uint64_t local)
{
    const QString digits = rangeDigits(local);
    QString text;
    text.reserve(MaxRangeDigits + 2);
    text.append(QStringView(digits).first(3))
        .append(u'-')
        .append(QStringView(digits).sliced(3, 2))
        .append(u'-')
        .append(QStringView(digits).sliced(5, 2));
    return text;
}

} // namespace

QString RegistryFileName(int file)
{
    return file >= 0 && file < RegistryFileCount ? FileNames[file].toString() : QString();
}

QChar RegistryFileDigit(int file)
{
    return file >= 0 && file < RegistryFileCount ? QChar(FileDigits[file]) : QChar();
}

int RegistryFileForDigit(QChar digit)
{
    for (int file = 0; file < RegistryFileCount; ++file) {
        if (digit == QChar(FileDigits[file]))
            return file;
    }
    return -1;
}

namespace {

// "1 диапазон", "3 диапазона", "11 диапазонов", "21 диапазон".
QString countOfRanges(qint64 count)
{
    const qint64 lastTwo = count % 100;
    const qint64 last = count % 10;
    QStringView word = u"диапазонов";
    if (last == 1 && lastTwo != 11)
        word = u"диапазон";
    else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        word = u"диапазона";
    return QString::number(count) + u' ' + word.toString();
}

} // namespace

QString RegistryFileStatus::describe() const
{
    QString text = name + u": "_s;
    if (path.isEmpty())
        return text + (error.isEmpty() ? u"нет файла"_s : error);
    text
        += u"%1, файл от %2 (%3)"_s.arg(countOfRanges(rows))
               .arg(modified.toString(u"dd.MM.yyyy"_s), userCopy ? u"ваша копия"_s : u"из папки программы"_s);
    if (badRows > 0)
        text += u"; пропущено строк: %1 (%2)"_s.arg(badRows).arg(problems.join(u"; "_s));
    if (!error.isEmpty())
        text += u"; "_s + error;
    return text;
}

QString RegistryRange::operatorText() const
{
    if (brand.isEmpty() || brand == operatorName)
        return operatorName;
    return brand + u" ("_s + operatorName + u')';
}

QString RegistryRange::placeText() const
{
    QStringList parts;
    for (const QString &part : territory.split(u'|')) {
        const QString p = part.trimmed();
        if (!p.isEmpty() && p != u"-" && !parts.contains(p))
            parts.append(p);
    }
    if (parts.isEmpty() && region != u"-")
        return region;
    return parts.join(u", "_s);
}

QString RegistryRange::rangeText() const
{
    const QString first = withDigitGroups(from.toULongLong());
    const QString last = withDigitGroups(to.toULongLong());
    QString text;
    text.reserve(2 * code.size() + first.size() + last.size() + 5);
    text.append(code).append(u' ').append(first).append(u" – ").append(code).append(u' ').append(last);
    return text;
}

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

RegistryTable::RegistryTable()
{
    m_texts.push_back({0, 0, 0}); // id 0: no text
}

QString RegistryTable::text(std::uint32_t id) const
{
    if (id == 0 || id >= m_texts.size())
        return {};
    const Text &text = m_texts[id];
    const QByteArrayView raw(m_textBytes.data() + text.offset, qsizetype(text.size));
    auto decode = [&text](QByteArrayView bytes) {
        return text.flags & Windows1251Text ? decodeWindows1251(bytes) : QString::fromUtf8(bytes);
    };
    if (text.flags & QuotedText)
        return decode(raw.sliced(1, raw.size() - 2)).replace(u"\"\""_s, u"\""_s).trimmed();
    return decode(raw);
}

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
    if (split < body.size()) {
        RegistryTable second;
        RunSideBySide([&] { parseRows(body.first(split), layout, digit, counts[0]); },
                      [&] { second.parseRows(body.sliced(split), layout, digit, counts[1]); });
        append(std::move(second));
    } else {
        parseRows(body, layout, digit, counts[0]);
    }

    qint64 firstLine = headerLines;
    for (const RowCounts &part : counts) {
        status.rows += part.rows;
        status.badRows += part.badRows;
        for (const auto &[line, why] : part.problems) {
            if (status.problems.size() < MaxQuotedProblems)
                status.problems.append(RowProblem.toString().arg(firstLine + line).arg(why));
        }
        firstLine += part.lines;
    }
    return true;
}

void RegistryTable::parseRows(QByteArrayView body, const Layout &layout, QChar digit, RowCounts &counts)
{
    const std::uint32_t encoding = layout.utf8 ? 0 : Windows1251Text;
    // Texts by their bytes, so that a text repeated in many rows (an
    // operator, a region) is kept once: open addressing, at most half full.
    struct Slot
    {
        std::uint32_t id; // 0: empty
        std::uint32_t hash;
    };
    std::vector<Slot> buckets(4096, Slot {0, 0});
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
        entry.first = std::uint64_t(codeNumber) * CodeFactor + std::uint64_t(from);
        entry.span = std::uint32_t(to - from);
        entry.operatorId = intern(Operator);
        entry.regionId = intern(Region);
        entry.territoryId = intern(Territory);
        entry.innId = intern(Inn);
        m_entries.push_back(entry);
        ++counts.rows;
    }
}

void RegistryTable::append(RegistryTable &&part)
{
    if (m_entries.empty() && m_texts.size() == 1) {
        *this = std::move(part);
        return;
    }
    // The part's id k > 0 becomes base + k.
    const auto base = std::uint32_t(m_texts.size() - 1);
    const std::uint64_t byteBase = m_textBytes.size();
    m_textBytes.insert(m_textBytes.end(), part.m_textBytes.begin(), part.m_textBytes.end());
    m_texts.reserve(m_texts.size() + part.m_texts.size() - 1);
    for (size_t k = 1; k < part.m_texts.size(); ++k) {
        Text text = part.m_texts[k];
        text.offset += byteBase;
        m_texts.push_back(text);
    }
    auto shifted = [base](std::uint32_t id) { return id == 0 ? 0 : id + base; };
    m_entries.reserve(m_entries.size() + part.m_entries.size());
    for (Entry entry : part.m_entries) {
        entry.operatorId = shifted(entry.operatorId);
        entry.regionId = shifted(entry.regionId);
        entry.territoryId = shifted(entry.territoryId);
        entry.innId = shifted(entry.innId);
        m_entries.push_back(entry);
    }
    part = RegistryTable();
}

void RegistryTable::finish()
{
    // The registry's files come sorted; only a file that is not needs the sort.
    auto before = [](const Entry &a, const Entry &b) {
        return a.first != b.first ? a.first < b.first : a.span < b.span;
    };
    if (!std::is_sorted(m_entries.begin(), m_entries.end(), before))
        std::sort(m_entries.begin(), m_entries.end(), before);
    m_maxLast.resize(m_entries.size());
    m_overlaps = 0;
    std::uint64_t maxLast = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (i > 0 && m_entries[i].first <= maxLast)
            ++m_overlaps;
        maxLast = i == 0 ? m_entries[i].last() : std::max(maxLast, m_entries[i].last());
        m_maxLast[i] = maxLast;
    }
}

QList<qsizetype> RegistryTable::find(std::uint64_t number) const
{
    QList<qsizetype> found;
    // The ranges starting at or before number; only those whose last reaches
    // it hold it, and the running maximum says when to stop looking back.
    auto it = std::upper_bound(m_entries.begin(), m_entries.end(), number,
                               [](std::uint64_t n, const Entry &e) { return n < e.first; });
    for (qsizetype i = qsizetype(it - m_entries.begin()) - 1; i >= 0 && m_maxLast[size_t(i)] >= number; --i) {
        if (m_entries[size_t(i)].last() >= number)
            found.append(i);
    }
    return found;
}

RegistryRange RegistryTable::range(const Entry &entry) const
{
    RegistryRange range;
    const std::uint64_t code = entry.first / CodeFactor;
    const std::uint64_t from = entry.first % CodeFactor;
    range.code = QString::number(code);
    range.from = rangeDigits(from);
    range.to = rangeDigits(from + entry.span);
    range.operatorName = text(entry.operatorId);
    range.region = text(entry.regionId);
    range.territory = text(entry.territoryId);
    range.inn = text(entry.innId);
    range.brand = OperatorBrand(range.inn);
    return range;
}

RegistryLocations RegistryLocations::standard(const QString &appDir)
{
    RegistryLocations locations;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        locations.userDir = data + u"/ruvalo/"_s + RegistryFolderName.toString();
    locations.programDir = appDir + RegistryFolderName.toString();
    return locations;
}

NumberRegistry::NumberRegistry()
{
    for (int file = 0; file < RegistryFileCount; ++file) {
        RegistryFileStatus status;
        status.name = RegistryFileName(file);
        m_files.append(status);
    }
}

QList<RegistryRange> NumberRegistry::find(QStringView national) const
{
    QList<RegistryRange> result;
    if (national.size() != 10)
        return result;
    bool ok = false;
    const std::uint64_t number = national.toULongLong(&ok);
    if (!ok)
        return result;
    QList<qsizetype> found = m_table.find(number);
    std::sort(found.begin(), found.end(), [this](qsizetype a, qsizetype b) {
        return m_table.entries()[size_t(a)].span < m_table.entries()[size_t(b)].span;
    });
    for (qsizetype i : found)
        result.append(m_table.range(m_table.entries()[size_t(i)]));
    return result;
}

bool NumberRegistry::covers(QChar digit) const
{
    const int file = RegistryFileForDigit(digit);
    return file >= 0 && m_files[file].used();
}

QString NumberRegistry::statusText() const
{
    QStringList lines;
    for (const RegistryFileStatus &file : m_files)
        lines.append(file.describe());
    if (m_table.overlaps() > 0)
        lines.append(u"Диапазонов, которые перекрывают другие: %1"_s.arg(m_table.overlaps()));
    return lines.join(u'\n');
}

namespace {

// ReadRegistryFile with the buffer for the file's bytes given, so that one
// buffer serves all four files.
bool readRegistryFile(const QString &path, QChar digit, RegistryTable &table, RegistryFileStatus &status,
                      QByteArray &bytes)
{
    status.path.clear();
    QFile file;
    if (!OpenRegularFileForReading(path, file)) {
        const QFileInfo info(path);
        status.error = info.exists() && !info.isFile() ? NotRegularFileMessage.toString()
                                                       : CannotOpenMessage.toString();
        return false;
    }
    const qint64 fileSize = file.size();
    if (fileSize > MaxRegistryFileSize) {
        status.error = TooLargeMessage.toString();
        return false;
    }
    // Read straight into a buffer of the file's size; a file that grew
    // meanwhile (or gives no size) is taken on in small reads.
    bytes.resize(qsizetype(fileSize));
    qsizetype got = 0;
    for (;;) {
        qint64 n;
        if (got < bytes.size()) {
            n = file.read(bytes.data() + got, bytes.size() - got);
            if (n > 0)
                got += qsizetype(n);
        } else {
            char more[4096];
            n = file.read(more, sizeof more);
            if (n > 0) {
                if (got + n > MaxRegistryFileSize) {
                    status.error = TooLargeMessage.toString();
                    return false;
                }
                bytes.append(more, qsizetype(n));
                got += qsizetype(n);
            }
        }
        if (n < 0) {
            status.error = ReadErrorMessage.toString();
            return false;
        }
        if (n == 0)
            break;
    }
    bytes.truncate(got);
    status.modified = QFileInfo(path).lastModified();
    if (!table.parse(bytes, digit, status))
        return false;
    status.path = path;
    return true;
}

} // namespace

bool ReadRegistryFile(const QString &path, QChar digit, RegistryTable &table, RegistryFileStatus &status)
{
    QByteArray bytes;
    return readRegistryFile(path, digit, table, status, bytes);
}

std::shared_ptr<const NumberRegistry> LoadRegistry(const RegistryLocations &locations,
                                                   const std::atomic_bool *cancel, RegistryLoadTimes *times)
{
    QElapsedTimer timer;
    timer.start();
    auto registry = std::make_shared<NumberRegistry>();
    QByteArray buffer;
    for (int file = 0; file < RegistryFileCount; ++file) {
        if (cancel && cancel->load())
            break;
        RegistryFileStatus &status = registry->m_files[file];
        const QString name = RegistryFileName(file);
        // The user's copy when there is one; if it cannot be used, the
        // program's, and the status says what was wrong with the user's.
        QString userError;
        if (!locations.userDir.isEmpty()) {
            const QString path = QDir(locations.userDir).filePath(name);
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
                RegistryFileStatus attempt;
                attempt.name = name;
                attempt.userCopy = true;
                if (readRegistryFile(path, RegistryFileDigit(file), registry->m_table, attempt, buffer)) {
                    status = attempt;
                    continue;
                }
                userError = u"ваша копия не прочитана: "_s + attempt.error;
            }
        }
        if (!locations.programDir.isEmpty()) {
            const QString path = QDir(locations.programDir).filePath(name);
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
                if (!readRegistryFile(path, RegistryFileDigit(file), registry->m_table, status, buffer))
                    status.path.clear();
            }
        }
        if (!userError.isEmpty())
            status.error = status.error.isEmpty() ? userError : userError + u"; "_s + status.error;
    }
    if (times)
        times->read = timer.restart();
    registry->m_table.finish();
    if (times)
        times->index = timer.elapsed();
    return registry;
}
