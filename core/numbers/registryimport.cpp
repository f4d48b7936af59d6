/*
 * Checks registry files the user picked and installs them as the user's copies. Each source is
 * read and matched to one registry file by its name and by the first digit of its codes. It is
 * then parsed again and refused if it has overlaps, no ranges or too many bad rows.
 * CheckRegistryUpdate compares each accepted source with the same file in use, using a merge walk
 * over both sorted entry lists, and builds a change report grouped by code. It marks files that
 * lose many ranges or half their size as shrinks. ImportRegistryFiles refuses a shrinking update
 * unless allowed; otherwise InstallRegistryUpdate writes the bytes through InstallRegistryFiles
 * and reports the new statuses.
 */
#include "core/numbers/registryimport.h"

#include "core/directories/directoryfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView NoSourcesMessage = u"не выбрано ни одного файла";
constexpr QStringView FileProblem = u"%1: %2";
constexpr QStringView NoRangesMessage = u"нет ни одного диапазона";
constexpr QStringView TooManyBadRowsMessage = u"слишком много неверных строк: %1 из %2 (%3)";
constexpr QStringView NameAndCodesDifferMessage = u"назван как %1, а коды в нём для %2";
constexpr QStringView MixedCodesMessage
    = u"в файле коды разных видов: так его нельзя отнести ни к одному файлу реестра";
// %1 is the registry file's name, %2 and %3 the names of the two sources.
constexpr QStringView TwoSourcesMessage = u"два файла для %1: %2 и %3";
constexpr QStringView OverlapsMessage = u"перекрывающихся диапазонов: %1 (%2)";
constexpr QStringView ShrinkQuestion
    = u"Новые файлы реестра намного меньше прежних:\n%1\nПрежние файлы сохранятся, их можно будет вернуть "
      u"кнопкой «Вернуть прежний реестр». Обновить реестр?";
constexpr QStringView ShrinkRefused = u"новые файлы намного меньше прежних: %1";
// The same on its own, as the window shows it.
constexpr QStringView CancelledNotice = u"Обновление отменено, прежние файлы не тронуты";
constexpr QStringView MoreChangesText = u"и ещё %1";

// The file a source's name says it is: "ABC-3xx.csv", "DEF-9xx (1).csv",
// also with Cyrillic АВС; -1 when the name does not say.
int fileByName(const QString &path)
{
    // Upper case, then Cyrillic А, В, С become Latin and '_' becomes '-': "abc_3xx (1).csv"
    // becomes "ABC-3XX (1).CSV", which contains "ABC-3". The first file in order whose stem
    // matches wins.
    QString name = QFileInfo(path).fileName().toUpper();
    name.replace(u'А', u'A').replace(u'В', u'B').replace(u'С', u'C').replace(u'_', u'-');
    for (int file = 0; file < RegistryFileCount; ++file) {
        const QString stem = RegistryFileName(file).first(5).toUpper(); // "ABC-3"
        if (name.contains(stem))
            return file;
    }
    return -1;
}

// The full line of an added or removed range. ownerLine leaves out the range itself and compares
// owners of ranges that both tables hold.
QString rangeLine(const RegistryTable &table, const RegistryTable::Entry &entry)
{
    const RegistryRange range = table.range(entry);
    QString line = range.rangeText() + u' ' + range.operatorText();
    const QString place = range.placeText();
    if (!place.isEmpty())
        line += u", "_s + place;
    return line;
}

QString ownerLine(const RegistryTable &table, const RegistryTable::Entry &entry)
{
    const RegistryRange range = table.range(entry);
    const QString place = range.placeText();
    return place.isEmpty() ? range.operatorText() : range.operatorText() + u", "_s + place;
}

// One source as it is checked. file stays -1 until check decides it; table holds the parse made
// with that file's digit.
struct Source
{
    QString path;
    int file = -1;
    QByteArray bytes;
    QDateTime modified;
    RegistryTable table;
    RegistryFileStatus status;
};

// "40 КБ", "3,1 МБ".
QString sizeText(qint64 bytes)
{
    // The units step by 1024 and the kilobytes are truncated. 1023 gives "1023 байт", 40960 gives
    // "40 КБ", and 3250586 gives "3,1 МБ", with a decimal comma.
    if (bytes < 1024)
        return u"%1 байт"_s.arg(bytes);
    if (bytes < 1024 * 1024)
        return u"%1 КБ"_s.arg(bytes / 1024);
    return u"%1 МБ"_s.arg(QString::number(double(bytes) / (1024 * 1024), 'f', 1).replace(u'.', u','));
}

// Reads and checks one source; returns an error text or an empty string.
QString check(Source &source)
{
    const QString shown = QFileInfo(source.path).fileName();
    // Checked on the bytes in memory, since a source may come as a download rather than a file.
    if (source.bytes.size() > MaxRegistryFileSize)
        return FileProblem.toString().arg(shown, u"файл слишком большой"_s);

    // First without a digit, to see which file the codes belong to.
    {
        // Parsed without a digit so that codes of any file are kept. Each entry is counted by the
        // first digit of its ten-digit start: 9123450000 / 10^9 = 9, which is file 3, DEF-9xx.
        RegistryTable probe;
        RegistryFileStatus probeStatus;
        if (!probe.parse(source.bytes, QChar(), probeStatus))
            return FileProblem.toString().arg(shown, probeStatus.error);
        std::array<qint64, RegistryFileCount> perFile {};
        for (const RegistryTable::Entry &entry : probe.entries()) {
            const int file = RegistryFileForDigit(QChar(u'0' + int(entry.first / 1'000'000'000)));
            if (file >= 0)
                ++perFile[size_t(file)];
        }
        const auto most = std::max_element(perFile.begin(), perFile.end());
        // max_element takes the first of equal counts; -1 when no entry starts with 3, 4, 8 or 9.
        const int byCodes = *most > 0 ? int(most - perFile.begin()) : -1;
        const int byName = fileByName(source.path);
        if (byCodes < 0 && byName < 0)
            return FileProblem.toString().arg(shown, NoRangesMessage.toString());
        if (byName >= 0 && byCodes >= 0 && byName != byCodes)
            return FileProblem.toString().arg(shown,
                                              NameAndCodesDifferMessage.toString().arg(
                                                  RegistryFileName(byName), RegistryFileName(byCodes)));
        // The name decides when it says a file, and disagreement with the codes has already been
        // refused.
        source.file = byName >= 0 ? byName : byCodes;
        // Without a name, one file's codes must be more than half of all entries. 60 of 100
        // passes, since 120 > 100; 50 of 100 is refused, since 100 <= 100.
        if (byName < 0 && *most * 2 <= qint64(probe.size()))
            return FileProblem.toString().arg(shown, MixedCodesMessage.toString());
    }
    source.status.name = RegistryFileName(source.file);
    // The real parse with the chosen digit fills the status counts that the checks below read;
    // finish is needed before overlaps are counted.
    source.table.parse(source.bytes, RegistryFileDigit(source.file), source.status);
    source.table.finish();
    if (source.status.overlaps > 0)
        return FileProblem.toString().arg(
            shown,
            OverlapsMessage.toString().arg(source.status.overlaps).arg(source.status.problems.join(u"; "_s)));
    if (source.status.rows == 0)
        return FileProblem.toString().arg(shown, NoRangesMessage.toString());
    // The bad share of all rows, badRows / (rows + badRows), compared with MaxBadRowsPerMille /
    // 1000 after both sides are multiplied out, so only integers are compared.
    if (source.status.badRows * 1000 > (source.status.rows + source.status.badRows) * MaxBadRowsPerMille)
        return FileProblem.toString().arg(shown,
                                          TooManyBadRowsMessage.toString()
                                              .arg(source.status.badRows)
                                              .arg(source.status.rows + source.status.badRows)
                                              .arg(source.status.problems.join(u"; "_s)));
    // Date and size come from the source itself, not from the parse.
    source.status.modified = source.modified;
    source.status.size = source.bytes.size();
    return {};
}

// Reads a source from disk; an error text or an empty one.
QString readSource(const QString &path, RegistryDownload &source)
{
    QFile in;
    const QString shown = QFileInfo(path).fileName();
    source.path = path;
    if (!OpenRegularFileForReading(path, in))
        return FileProblem.toString().arg(shown, u"не могу открыть файл (или это не обычный файл)"_s);
    // Refused by size before readAll, so an oversized file is never loaded into memory.
    if (in.size() > MaxRegistryFileSize)
        return FileProblem.toString().arg(shown, u"файл слишком большой"_s);
    source.bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return FileProblem.toString().arg(shown, u"ошибка чтения"_s);
    source.modified = QFileInfo(path).lastModified();
    return {};
}

void appendCapped(QStringList &lines, const QString &line)
{
    // Only the quoted lines are capped at MaxReportLinesPerCode; the counts kept beside them stay
    // exact.
    if (lines.size() < MaxReportLinesPerCode)
        lines.append(line);
}

// The quoted lines of one kind of change, and how many more there are, so
// that a short list is not taken for the whole.
void quoteChanges(QStringList &lines, QStringView mark, const QStringList &quoted, int total)
{
    for (const QString &line : quoted)
        lines.append(mark.toString() + line);
    // With 3 lines quoted out of 10 added, a last line "  + и ещё 7" follows.
    if (total > quoted.size())
        lines.append(mark.toString() + MoreChangesText.toString().arg(total - quoted.size()));
}

} // namespace

QString RegistryChangeReport::text() const
{
    // The overall counts come first, then each code with its own counts and quoted lines.
    if (isEmpty())
        return u"Изменений по сравнению с прежней копией нет."_s;
    QStringList lines;
    lines.append(
        u"По сравнению с прежней копией: добавлено диапазонов %1, удалено %2, изменён оператор или территория у %3."_s
            .arg(added)
            .arg(removed)
            .arg(changed));
    for (const RegistryCodeChanges &code : codes) {
        lines.append(u"Код %1: добавлено %2, удалено %3, изменено %4"_s.arg(code.code)
                         .arg(code.added)
                         .arg(code.removed)
                         .arg(code.changed));
        quoteChanges(lines, u"  + ", code.addedLines, code.added);
        quoteChanges(lines, u"  − ", code.removedLines, code.removed);
        quoteChanges(lines, u"  ≠ ", code.changedLines, code.changed);
    }
    return lines.join(u'\n');
}

RegistryChangeReport CompareRegistryTables(const RegistryTable &before, const RegistryTable &after)
{
    RegistryChangeReport report;
    auto changesOf = [&report](std::uint64_t first) -> RegistryCodeChanges & {
        // The code is the first three digits of a ten-digit start: 9123450000 / 10^7 = 912. A new
        // group starts only when the code differs from the last group's.
        const QString code = QString::number(first / 10'000'000);
        if (report.codes.isEmpty() || report.codes.last().code != code) {
            RegistryCodeChanges changes;
            changes.code = code;
            report.codes.append(changes);
        }
        return report.codes.last();
    };
    const auto &a = before.entries();
    const auto &b = after.entries();
    size_t i = 0;
    size_t j = 0;
    // Both are sorted by start and length: one merge walk pairs equal ranges.
    while (i < a.size() || j < b.size()) {
        // Take from before when after is used up, or when before's range sorts first by start and
        // then by span.
        const bool takeA = j == b.size()
            || (i < a.size()
                && (a[i].first < b[j].first || (a[i].first == b[j].first && a[i].span < b[j].span)));
        // Equal start and span mean the same range. It counts as changed only when its operator or
        // place text differs.
        const bool same = i < a.size() && j < b.size() && a[i].first == b[j].first && a[i].span == b[j].span;
        if (same) {
            const QString old = ownerLine(before, a[i]);
            const QString now = ownerLine(after, b[j]);
            if (old != now) {
                RegistryCodeChanges &changes = changesOf(b[j].first);
                ++changes.changed;
                ++report.changed;
                appendCapped(changes.changedLines,
                             after.range(b[j]).rangeText() + u": "_s + old + u" → "_s + now);
            }
            ++i;
            ++j;
        } else if (takeA) {
            RegistryCodeChanges &changes = changesOf(a[i].first);
            ++changes.removed;
            ++report.removed;
            appendCapped(changes.removedLines, rangeLine(before, a[i]));
            ++i;
        } else {
            RegistryCodeChanges &changes = changesOf(b[j].first);
            ++changes.added;
            ++report.added;
            appendCapped(changes.addedLines, rangeLine(after, b[j]));
            ++j;
        }
    }
    // The walk visits codes in order but may come back to one (removed, then
    // added); merge such neighbours' halves.
    QList<RegistryCodeChanges> merged;
    // Only neighbouring groups with the same code are joined. Their counts are added, and their
    // quoted lines are appended under the same cap.
    for (RegistryCodeChanges &changes : report.codes) {
        if (!merged.isEmpty() && merged.last().code == changes.code) {
            RegistryCodeChanges &into = merged.last();
            into.added += changes.added;
            into.removed += changes.removed;
            into.changed += changes.changed;
            for (const QString &line : changes.addedLines)
                appendCapped(into.addedLines, line);
            for (const QString &line : changes.removedLines)
                appendCapped(into.removedLines, line);
            for (const QString &line : changes.changedLines)
                appendCapped(into.changedLines, line);
        } else {
            merged.append(std::move(changes));
        }
    }
    report.codes = std::move(merged);
    return report;
}

QString RegistryShrink::text() const
{
    QString text = u"%1: удаляется диапазонов %2 из %3, останется %4"_s.arg(name)
                       .arg(removed)
                       .arg(rangesBefore)
                       .arg(rangesAfter);
    // The sizes are shown only when the file fell below half its old size: 400 КБ instead of 1000
    // КБ qualifies.
    if (sizeAfter * 2 < sizeBefore)
        text += u"; файл %1 вместо %2"_s.arg(sizeText(sizeAfter), sizeText(sizeBefore));
    return text;
}

QString RegistryUpdate::question() const
{
    QStringList lines;
    for (const RegistryShrink &shrink : shrinks)
        lines.append(shrink.text());
    return ShrinkQuestion.toString().arg(lines.join(u'\n'));
}

QString RegistryImportResult::text() const
{
    // Cancellation is reported before any error, and the success lines come only when ok is set.
    if (cancelled)
        return CancelledNotice.toString();
    if (!ok)
        return u"Реестр не обновлён: "_s + error;
    QStringList lines;
    lines.append(u"Реестр обновлён:"_s);
    for (const RegistryFileStatus &file : files)
        lines.append(file.describe());
    lines.append(report.text());
    return lines.join(u'\n');
}

RegistryInUse RegistryInUseAt(const RegistryLocations &locations)
{
    // Captures the locations by value. Each call reads one file afresh through LoadRegistryFile,
    // which never uses the index.
    return [locations](int file) { return LoadRegistryFile(locations, file); };
}

RegistryUpdate CheckRegistryUpdate(const QList<RegistryDownload> &sources, const RegistryInUse &inUse,
                                   const std::atomic_bool *cancel)
{
    RegistryUpdate update;
    // Sets both the cancelled flag and its text, so every early return carries them.
    auto cancelled = [&] {
        if (cancel && cancel->load()) {
            update.cancelled = true;
            update.error = RegistryUpdateCancelledText.toString();
            return true;
        }
        return false;
    };
    if (sources.isEmpty()) {
        update.error = NoSourcesMessage.toString();
        return update;
    }
    std::vector<std::unique_ptr<Source>> checked;
    for (const RegistryDownload &given : sources) {
        if (cancelled())
            return update;
        auto source = std::make_unique<Source>();
        source->path = given.path;
        source->bytes = given.bytes;
        source->modified = given.modified;
        const QString error = check(*source);
        if (!error.isEmpty()) {
            update.error = error;
            return update;
        }
        // Two sources for the same registry file are refused, naming both of them.
        for (const auto &other : checked) {
            if (other->file == source->file) {
                update.error = TwoSourcesMessage.toString().arg(RegistryFileName(source->file),
                                                                QFileInfo(other->path).fileName(),
                                                                QFileInfo(given.path).fileName());
                return update;
            }
        }
        checked.push_back(std::move(source));
    }

    // The report compares with the copies in use until now; so does the guard.
    for (const auto &source : checked) {
        if (cancelled())
            return update;
        // Without inUse, or without a previous registry, the source is compared with an empty
        // finished table, so every range counts as added.
        const std::shared_ptr<const NumberRegistry> previous = inUse ? inUse(source->file) : nullptr;
        // Built and finished once, then shared by every call that has no previous table.
        static const RegistryTable NoTable = [] {
            RegistryTable table;
            table.finish();
            return table;
        }();
        const RegistryTable &before = previous ? previous->table() : NoTable;
        const RegistryChangeReport part = CompareRegistryTables(before, source->table);
        update.report.added += part.added;
        update.report.removed += part.removed;
        update.report.changed += part.changed;
        update.report.codes.append(part.codes);

        RegistryShrink shrink;
        shrink.name = RegistryFileName(source->file);
        shrink.rangesBefore = before.size();
        shrink.rangesAfter = source->table.size();
        shrink.removed = part.removed;
        shrink.sizeBefore = previous ? previous->files()[source->file].size : 0;
        shrink.sizeAfter = source->bytes.size();
        // A shrink is more than a tenth of the old ranges removed, or a file less than half its
        // old size. Of 1000 ranges, 101 removed is a shrink; 100 is not.
        if (shrink.removed * 10 > shrink.rangesBefore || shrink.sizeAfter * 2 < shrink.sizeBefore)
            update.shrinks.append(shrink);

        update.files.append(source->status);
        update.install.append({RegistryFileName(source->file), source->bytes, source->modified});
    }
    // Each file's codes were appended in turn; sorting by the code string orders them, since every
    // code has three digits.
    std::sort(update.report.codes.begin(), update.report.codes.end(),
              [](const RegistryCodeChanges &a, const RegistryCodeChanges &b) { return a.code < b.code; });
    return update;
}

RegistryUpdate CheckRegistryUpdate(const QStringList &paths, const RegistryLocations &locations,
                                   const std::atomic_bool *cancel)
{
    QList<RegistryDownload> sources;
    for (const QString &path : paths) {
        if (cancel && cancel->load()) {
            RegistryUpdate update;
            update.cancelled = true;
            update.error = RegistryUpdateCancelledText.toString();
            return update;
        }
        RegistryDownload source;
        if (const QString error = readSource(path, source); !error.isEmpty()) {
            RegistryUpdate update;
            update.error = error;
            return update;
        }
        sources.append(std::move(source));
    }
    return CheckRegistryUpdate(sources, RegistryInUseAt(locations), cancel);
}

RegistryImportResult InstallRegistryUpdate(const RegistryUpdate &update, const RegistryLocations &locations,
                                           const std::atomic_bool *cancel,
                                           const RegistryWriteThrough &writeThrough)
{
    RegistryImportResult result;
    result.error = update.error;
    result.cancelled = update.cancelled;
    // An update that is not ok comes back with its own error and cancel flag, and nothing is
    // installed.
    if (!update.ok())
        return result;
    result.error = InstallRegistryFiles(update.install, locations, cancel, writeThrough);
    if (!result.error.isEmpty()) {
        // When installing failed and the cancel flag is set, the error is replaced by the common
        // cancelled text.
        result.cancelled = cancel && cancel->load();
        if (result.cancelled)
            result.error = RegistryUpdateCancelledText.toString();
        return result;
    }
    const QDir folder(locations.userDir);
    // The checked statuses, now pointing at the user's folder and marked as user copies, as they
    // will be read from there.
    for (RegistryFileStatus status : update.files) {
        status.path = folder.filePath(status.name);
        status.userCopy = true;
        result.files.append(status);
    }
    result.report = update.report;
    result.ok = true;
    return result;
}

RegistryImportResult ImportRegistryFiles(const QStringList &sources, const RegistryLocations &locations,
                                         const std::atomic_bool *cancel, bool allowShrinking,
                                         const RegistryWriteThrough &writeThrough)
{
    const RegistryUpdate update = CheckRegistryUpdate(sources, locations, cancel);
    // A refused update installs nothing. It returns the question to ask, an error listing the
    // shrinks joined by "; ", and the change report for the window to show.
    if (update.needsConfirmation() && !allowShrinking) {
        RegistryImportResult result;
        result.refused = true;
        result.question = update.question();
        QStringList lines;
        for (const RegistryShrink &shrink : update.shrinks)
            lines.append(shrink.text());
        result.error = ShrinkRefused.toString().arg(lines.join(u"; "_s));
        result.report = update.report;
        return result;
    }
    return InstallRegistryUpdate(update, locations, cancel, writeThrough);
}
