/*
 * Loads the telephone numbering registry from semicolon-separated files, one per leading digit,
 * and answers which ranges hold a ten-digit number. LoadRegistry picks the user's copy of each
 * file or else the program's, and ReadRegistryFile reads it whole within a size limit.
 * RegistryTable::parse then appends one compact Entry per valid row to a single shared table,
 * storing texts as interned string ids. After all files are read, finish sorts the entries and
 * builds a running maximum of range ends; find depends on it, so finish must run before any
 * lookup. Per-file counts, skipped rows and errors collect in RegistryFileStatus for statusText.
 */
#include "numbers/registry.h"

#include "data/cp1251.h"
#include "data/directoryfile.h"
#include "numbers/operatorbrands.h"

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

// Parallel to FileDigits: file index i is named FileNames[i] and may hold only codes that start
// with FileDigits[i].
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

// A range's key is its three-digit code times this plus the seven-digit local part, so code 495
// with local 1234567 gives 4951234567, the same value as the ten-digit national number.
constexpr std::uint64_t CodeFactor = 10'000'000; // numbers of one code
constexpr int MaxRangeDigits = 7;
constexpr char Utf8Bom[] = "\xEF\xBB\xBF";
constexpr qsizetype ReadChunk = 1 << 20;

// Capacity, Territory and Inn are optional, since RequiredColumns does not list them; rows read
// them only when the header has them.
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
    // Example: the header name "АВС/ DEF" becomes "авс/def", and "Ёмкость" becomes "емкость".
    QString key;
    for (QChar c : name) {
        if (c.unicode() <= 32 || c == u'"' || c == u'\uFEFF')
            continue;
        key.append(c == u'ё' || c == u'Ё' ? u'е' : c.toLower());
    }
    return key;
}

// Returns -1 for a column the parser ignores; the first test wins, so any name containing "def",
// "abc" or "авс" is taken as the code column.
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

// Decodes only to learn whether the decoder met invalid UTF-8; the decoded text is thrown away.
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
    // data and size cover the raw field, quotes included; quoted is set only when the field starts
    // with a quote and ends right after its closing quote.
    const char *data;
    qsizetype size;
    bool quoted;
};

// Stores at most wanted fields but counts every field in got, so the caller can spot a short row.
// Example: a;"b;c";d gives three fields, the middle one quoted with its raw bytes "b;c" including
// the quotes. In "x"y;z the quote closes before y, so the first field is "x"y taken as plain text
// with quoted false.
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
                // A doubled quote inside a quoted field is an escaped quote, not its end.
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

// Drops every byte up to 32 at both ends, which covers spaces, '\r', other control characters and
// NUL, without copying.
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

// 1 to 7 digits, or -1.
qint64 rangeNumber(QByteArrayView bytes)
{
    // At most seven digits keeps the value below CodeFactor, so it cannot spill into the code part
    // of a key; a sign or blank gives -1.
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

// Pads to seven digits and groups them 3-2-2: 1234567 gives "123-45-67", and 5 gives "000-00-05".
QString withDigitGroups(std::uint64_t local)
{
    const QString digits = u"%1"_s.arg(local, MaxRangeDigits, 10, QChar(u'0'));
    return digits.first(3) + u'-' + digits.sliced(3, 2) + u'-' + digits.sliced(5, 2);
}

} // namespace

// An index out of range gives a null string.
QString RegistryFileName(int file)
{
    return file >= 0 && file < RegistryFileCount ? FileNames[file].toString() : QString();
}

QChar RegistryFileDigit(int file)
{
    return file >= 0 && file < RegistryFileCount ? QChar(FileDigits[file]) : QChar();
}

// Returns -1 for a digit that has no file, such as '5'.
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
    // Russian plural choice: 1, 21 and 101 take the singular; 2–4 and 22–24 take "диапазона"; 0,
    // 5–20 and 25–30 take "диапазонов". lastTwo catches 11 to 14.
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

// An empty path means the file was not loaded, and the line is just the name with its error or
// "нет файла". Otherwise it gives the row count, the modification date and which copy was used,
// then the skipped rows with their quoted messages, then any error, such as a failed user copy
// before a fallback.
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

// The brand comes from the INN and is shown in front of the registered name in parentheses, but
// only when it differs from that name.
QString RegistryRange::operatorText() const
{
    if (brand.isEmpty() || brand == operatorName)
        return operatorName;
    return brand + u" ("_s + operatorName + u')';
}

// Territory may hold several places separated by '|'; blanks, "-" and repeats are dropped, keeping
// the first order. With none left the region is used, unless it is "-" too, which gives an empty
// string.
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

// Example: code 495, from 1230000, to 1239999 gives "495 123-00-00 – 495 123-99-99".
QString RegistryRange::rangeText() const
{
    return u"%1 %2 – %1 %3"_s.arg(code, withDigitGroups(from.toULongLong()),
                                  withDigitGroups(to.toULongLong()));
}

// Reserving id 0 for no text lets an Entry store a missing or blank field as 0.
RegistryTable::RegistryTable()
{
    m_strings.append(QString()); // id 0: no text
}

// Empty text is never stored and maps to id 0; other ids are indexes into m_strings.
std::uint32_t RegistryTable::addString(QString text)
{
    if (text.isEmpty())
        return 0;
    m_strings.append(std::move(text));
    return std::uint32_t(m_strings.size() - 1);
}

// Returns false only when the header is missing or lacks a required column, which happens before
// any row is appended, so a rejected file leaves the table unchanged. Bad rows are skipped and
// counted in status instead. A non-null digit is the digit every code must start with.
bool RegistryTable::parse(QByteArrayView bytes, QChar digit, RegistryFileStatus &status)
{
    qsizetype at = 0;
    if (bytes.startsWith(QByteArrayView(Utf8Bom)))
        at = 3;
    const char *base = bytes.data();
    const qsizetype size = bytes.size();

    // The header: the first line that is not blank.
    qsizetype lineNo = 0;
    // lineNo also counts blank lines before the header, so row messages carry the row's line
    // number in the file.
    QByteArrayView header;
    while (at < size) {
        const char *nl = static_cast<const char *>(std::memchr(base + at, '\n', size_t(size - at)));
        const char *headerEnd = nl ? nl : base + size;
        ++lineNo;
        header = trimmed(QByteArrayView(base + at, headerEnd - (base + at)));
        at = headerEnd - base + 1;
        if (!header.isEmpty())
            break;
    }
    if (header.isEmpty() || header.size() > MaxRegistryRowBytes || header.contains('\0')) {
        status.error = NoHeaderMessage.toString();
        return false;
    }
    // With a byte-order mark UTF-8; without one the header decides: its
    // Russian names are valid UTF-8 only in a UTF-8 file.
    const bool utf8 = bytes.startsWith(QByteArrayView(Utf8Bom)) || validUtf8(header);
    auto decode
        = [utf8](QByteArrayView raw) { return utf8 ? QString::fromUtf8(raw) : decodeWindows1251(raw); };

    // columns[c] is the index of column c among a row's fields, or -1 when the header lacks it; a
    // repeated name keeps its first index.
    int columns[ColumnCount];
    std::fill(std::begin(columns), std::end(columns), -1);
    {
        const QStringList names = decode(header).split(u';');
        for (int i = 0; i < names.size(); ++i) {
            const int column = columnOf(headerKey(names[i]));
            if (column >= 0 && columns[column] < 0)
                columns[column] = i;
        }
        for (const auto &required : RequiredColumns) {
            if (columns[required.column] < 0) {
                status.error = MissingColumnMessage.toString().arg(required.name);
                return false;
            }
        }
    }
    // Only fields up to the last used column are kept, and a row needs at least that many.
    // Example: required columns at 0 to 4 and Inn at 7 give wanted 8.
    int wanted = 0;
    for (int c : columns)
        wanted = std::max(wanted, c + 1);

    // Raw bytes of a field -> string id, so each text is decoded once.
    QHash<QByteArray, std::uint32_t> ids;
    // Keyed by the trimmed raw bytes with quotes included, so one text written quoted and unquoted
    // gets two ids. The lookup key borrows the bytes without copying; only a new key is copied
    // into the hash. A quoted field loses its outer quotes, its doubled quotes become single, and
    // it is trimmed again.
    auto intern = [&](const RawField &field) -> std::uint32_t {
        QByteArrayView raw = trimmed(QByteArrayView(field.data, field.size));
        if (raw.isEmpty())
            return 0;
        const QByteArray key = QByteArray::fromRawData(raw.data(), raw.size());
        const auto found = ids.constFind(key);
        if (found != ids.constEnd())
            return *found;
        QString text;
        if (field.quoted && raw.size() >= 2)
            text = decode(raw.sliced(1, raw.size() - 2)).replace(u"\"\""_s, u"\""_s).trimmed();
        else
            text = decode(raw);
        const std::uint32_t id = addString(std::move(text));
        ids.insert(QByteArray(raw.data(), raw.size()), id);
        return id;
    };
    // Each bad row is counted, but only the first MaxQuotedProblems get a message with their line
    // number.
    auto reject = [&](QString why) {
        ++status.badRows;
        if (status.problems.size() < MaxQuotedProblems)
            status.problems.append(RowProblem.toString().arg(lineNo).arg(why));
    };

    std::vector<RawField> fields(static_cast<size_t>(wanted));
    // For present columns only: columns[c] must not be -1 here.
    auto field = [&fields, &columns](Column c) {
        return trimmed(QByteArrayView(fields[size_t(columns[c])].data, fields[size_t(columns[c])].size));
    };
    while (at < size) {
        const char *line = base + at;
        const char *nl = static_cast<const char *>(std::memchr(line, '\n', size_t(size - at)));
        const char *lineEnd = nl ? nl : base + size;
        at = lineEnd - base + 1;
        ++lineNo;
        const char *end = lineEnd;
        // Trailing blanks and '\r' are cut, but a NUL is not, so a NUL at the end still reaches
        // the NUL check below.
        while (end > line && static_cast<unsigned char>(end[-1]) <= 32 && end[-1] != '\0')
            --end;
        // A blank line is skipped without counting as bad.
        if (end == line)
            continue;
        if (end - line > MaxRegistryRowBytes) {
            reject(RowTooLong.toString());
            continue;
        }
        if (std::memchr(line, '\0', size_t(end - line))) {
            reject(RowHasNul.toString());
            continue;
        }
        int got = 0;
        if (!splitRow(line, end, fields.data(), wanted, got)) {
            reject(RowOpenQuote.toString());
            continue;
        }
        if (got < wanted) {
            reject(RowTooFewFields.toString());
            continue;
        }
        const QByteArrayView code = field(Code);
        if (code.size() != 3 || rangeNumber(code) < 0) {
            // The message quotes at most 20 bytes of the bad code.
            reject(RowBadCode.toString().arg(decode(code.first(std::min<qsizetype>(code.size(), 20)))));
            continue;
        }
        // A code must start with its file's digit, so a 4xx code in the 3xx file is rejected and
        // each file adds only its own codes.
        if (!digit.isNull() && code[0] != char(digit.unicode())) {
            reject(RowForeignCode.toString().arg(QString::fromLatin1(code)));
            continue;
        }
        const qint64 from = rangeNumber(field(From));
        const qint64 to = rangeNumber(field(To));
        if (from < 0 || to < 0) {
            reject(RowBadNumber.toString());
            continue;
        }
        if (from > to) {
            reject(RowFromAboveTo.toString());
            continue;
        }
        Entry entry;
        // Example: code 812, From 0000000, To 0009999 give first 8120000000 and span 9999.
        entry.first = std::uint64_t(rangeNumber(code)) * CodeFactor + std::uint64_t(from);
        entry.span = std::uint32_t(to - from);
        entry.operatorId = intern(fields[size_t(columns[Operator])]);
        entry.regionId = intern(fields[size_t(columns[Region])]);
        entry.territoryId = columns[Territory] >= 0 ? intern(fields[size_t(columns[Territory])]) : 0;
        entry.innId = columns[Inn] >= 0 ? intern(fields[size_t(columns[Inn])]) : 0;
        m_entries.push_back(entry);
        ++status.rows;
    }
    return true;
}

// Sorts by start, narrower first on a tie, and stores at each position the greatest last() of that
// entry and all before it. An entry counts as overlapping when it starts at or before that maximum
// of the earlier entries. Example: ranges [10,50], [20,30], [40,60] give maxLast 50, 50, 60 and
// two overlaps.
void RegistryTable::finish()
{
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) {
        return a.first != b.first ? a.first < b.first : a.span < b.span;
    });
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
    // With the ranges above and number 45, the walk checks [40,60] (holds), [20,30] (maxLast 50,
    // does not hold) and [10,50] (holds), then runs out of entries. Indexes come back in
    // descending order, here 2 then 0.
    for (qsizetype i = qsizetype(it - m_entries.begin()) - 1; i >= 0 && m_maxLast[size_t(i)] >= number; --i) {
        if (m_entries[size_t(i)].last() >= number)
            found.append(i);
    }
    return found;
}

// Splits the key back into code and local part and pads both ends to seven digits; the brand is
// looked up from the INN text.
RegistryRange RegistryTable::range(const Entry &entry) const
{
    RegistryRange range;
    const std::uint64_t code = entry.first / CodeFactor;
    const std::uint64_t from = entry.first % CodeFactor;
    range.code = QString::number(code);
    range.from = u"%1"_s.arg(from, MaxRangeDigits, 10, QChar(u'0'));
    range.to = u"%1"_s.arg(from + entry.span, MaxRangeDigits, 10, QChar(u'0'));
    range.operatorName = text(entry.operatorId);
    range.region = text(entry.regionId);
    range.territory = text(entry.territoryId);
    range.inn = text(entry.innId);
    range.brand = OperatorBrand(range.inn);
    return range;
}

// appDir must end with '/', since the folder name is appended to it directly. userDir stays empty
// when the platform gives no writable data location, and LoadRegistry then skips it.
RegistryLocations RegistryLocations::standard(const QString &appDir)
{
    RegistryLocations locations;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        locations.userDir = data + u"/ruvalo/"_s + RegistryFolderName.toString();
    locations.programDir = appDir + RegistryFolderName.toString();
    return locations;
}

// Each file starts with a status holding only its name, so statusText lists every file even if
// loading stops early.
NumberRegistry::NumberRegistry()
{
    for (int file = 0; file < RegistryFileCount; ++file) {
        RegistryFileStatus status;
        status.name = RegistryFileName(file);
        m_files.append(status);
    }
}

// Takes only exactly ten digits; anything else gives no ranges. The narrowest range comes first,
// so a specific assignment is listed before a wider range that contains it.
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

// Clears path first and sets it only after a successful parse, so an empty path in status means
// this file added no rows.
bool ReadRegistryFile(const QString &path, QChar digit, RegistryTable &table, RegistryFileStatus &status)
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
    // The size reported at open is checked first so an oversized file is refused before reading;
    // the loop checks again because more bytes may arrive than were reported.
    if (fileSize > MaxRegistryFileSize) {
        status.error = TooLargeMessage.toString();
        return false;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(fileSize));
    for (;;) {
        // Checked before each read, so the bytes held never pass the limit by more than one chunk.
        if (bytes.size() > MaxRegistryFileSize) {
            status.error = TooLargeMessage.toString();
            return false;
        }
        const QByteArray chunk = file.read(ReadChunk);
        // An empty read ends the loop; it is an error only when the device reports one.
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                status.error = ReadErrorMessage.toString();
                return false;
            }
            break;
        }
        bytes.append(chunk);
    }
    status.modified = QFileInfo(path).lastModified();
    if (!table.parse(bytes, digit, status))
        return false;
    status.path = path;
    return true;
}

// Files are read in index order into one table. cancel is checked only between files; a cancelled
// load still indexes what was read, and later files keep a name-only status. When times is given,
// it receives the reading time and the indexing time in milliseconds.
std::shared_ptr<const NumberRegistry> LoadRegistry(const RegistryLocations &locations,
                                                   const std::atomic_bool *cancel, RegistryLoadTimes *times)
{
    QElapsedTimer timer;
    timer.start();
    auto registry = std::make_shared<NumberRegistry>();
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
            // exists follows symbolic links, so this also tries a broken link and reports its
            // failure instead of passing over it silently.
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
                RegistryFileStatus attempt;
                attempt.name = name;
                attempt.userCopy = true;
                // The attempt has its own status so a failed user copy leaves the file's status
                // untouched; a failed read adds no rows, so the program's copy can then go into
                // the same table.
                if (ReadRegistryFile(path, RegistryFileDigit(file), registry->m_table, attempt)) {
                    status = attempt;
                    continue;
                }
                userError = u"ваша копия не прочитана: "_s + attempt.error;
            }
        }
        if (!locations.programDir.isEmpty()) {
            const QString path = QDir(locations.programDir).filePath(name);
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
                // Reads straight into the file's status; on failure it keeps the error and an
                // empty path.
                if (!ReadRegistryFile(path, RegistryFileDigit(file), registry->m_table, status))
                    status.path.clear();
            }
        }
        // The user copy's error comes first, joined to any error from the program's copy.
        if (!userError.isEmpty())
            status.error = status.error.isEmpty() ? userError : userError + u"; "_s + status.error;
    }
    if (times)
        times->read = timer.restart();
    // restart returns the reading time and starts timing the indexing.
    registry->m_table.finish();
    if (times)
        times->index = timer.elapsed();
    return registry;
}
