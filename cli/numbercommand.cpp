#include "cli/numbercommand.h"

#include "cli/exportcommand.h"
#include "cli/registrycommand.h"
#include "cli/searchcommand.h"
#include "core/concurrency/background.h"
#include "core/directories/loaders.h"
#include "core/numbers/batchjsonanswers.h"
#include "core/numbers/numberfacts.h"
#include "core/numbers/numberjson.h"
#include "core/numbers/numberlist.h"
#include "core/numbers/numberlookup.h"
#include "core/settings/formstorage.h"
#include "core/settings/lookupsettings.h"
#include "core/text/safetext.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView OutputFailedMessage = u"ruvalo: не могу записать ответ: %1\n";
constexpr QStringView DiskFullReason = u"на диске нет места";
constexpr QStringView OutputClosedReason = u"стандартный вывод закрыт";
constexpr QStringView OutputBrokenReason = u"ошибка записи";

// Writes all of bytes; false on any failure, errno telling why.
bool writeAll(std::FILE *stream, const QByteArray &bytes)
{
    errno = 0;
    const bool written
        = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    return std::fflush(stream) == 0 && written && !std::ferror(stream);
}

QStringView failureReason(int error)
{
    return error == ENOSPC ? DiskFullReason : error == EBADF ? OutputClosedReason : OutputBrokenReason;
}

// A command that answers all at once, written out as the streams' answers are.
int writtenOutput(const CommandOutput &output, const ConsoleStreams &streams, QString &err)
{
    if (streams.out)
        streams.out(streams.forTerminal ? terminalTextUtf8(output.out.toUtf8()) : output.out.toUtf8());
    err = output.err;
    return output.exitCode;
}

// A line of standard input is read to this many bytes; no number is longer.
constexpr int MaxInputLine = 4096;
// Standard output is written in pieces of about this size.
constexpr qsizetype OutputChunk = 64 * 1024;

int exitCodeOf(const NumberAnswer &answer)
{
    return answer.isKnown()                     ? NumberKnownExit
        : answer.isNumber() || answer.unchecked ? NumberUnknownExit
                                                : NotANumberExit;
}

// Standard input is answered in blocks of this many lines by two threads
// while this one writes the answers of the block before: enough work to
// outweigh the hand-over, few enough lines that answers keep coming.
constexpr qsizetype BlockLines = 2048;
// The threads take a block's lines this many at a time, so that one whose
// lines cost more (foreign numbers) does not leave the other idle.
constexpr qsizetype PieceLines = 64;
constexpr int AnsweringThreads = 2;
// A block smaller than this is answered on this thread.
constexpr qsizetype MinSideBySideLines = 64;

// Texts to answer, as the UTF-8 bytes of each one after another: a block of
// standard input is read without a string made for each line, and its texts
// are decoded by the threads that answer them.
class TextBlock
{
public:
    TextBlock() = default;
    // Texts answered as they are given.
    explicit TextBlock(const QStringList &texts) : m_texts(texts) { }

    void append(QByteArrayView text)
    {
        m_bytes.append(text);
        m_ends.push_back(m_bytes.size());
    }
    qsizetype size() const { return m_texts.isEmpty() ? qsizetype(m_ends.size()) : m_texts.size(); }
    bool isEmpty() const { return size() == 0; }
    // A line's text, trimmed.
    QString text(qsizetype i) const
    {
        if (!m_texts.isEmpty())
            return m_texts[i];
        const qsizetype start = i > 0 ? m_ends[size_t(i - 1)] : 0;
        return QString::fromUtf8(m_bytes.constData() + start, m_ends[size_t(i)] - start).trimmed();
    }
    void clear()
    {
        m_bytes.clear();
        m_ends.clear();
    }

private:
    QStringList m_texts;
    QByteArray m_bytes;
    std::vector<qsizetype> m_ends;
};

// The directories and the registry, each read once for however many numbers:
// the registry only when a number needs it (a Russian or local one).
class BatchAnswers
{
public:
    BatchAnswers(const ProgramOptions &options, const QString &appDir, const RegistryLocations &locations,
                 const ConsoleStreams &streams)
        : m_options(options), m_locations(locations), m_streams(streams)
    {
        DirectoryLists lists;
        LoadAllDirectories(appDir, lists, m_reporter);
        m_lookup = NumberLookup(lists);
        m_lookup.setUnreadableFiles(m_reporter.unreadable);
        m_lookup.setOwnTownCode(options.ownTownCode);
        m_lookup.setClock(streams.clock);
    }
    BatchAnswers(const BatchAnswers &) = delete;
    BatchAnswers &operator=(const BatchAnswers &) = delete;
    ~BatchAnswers() { collect(); }

    void answer(const QString &text) { answer(TextBlock(QStringList {text})); }
    void answer(const QStringList &texts) { answer(TextBlock(texts)); }

    // The answers of texts, after those of earlier calls. Enough texts are
    // answered on two other threads, and the call returns before they are.
    void answer(const TextBlock &texts)
    {
        // Only a full Russian number can use the registry; others skip reading it.
        for (qsizetype i = 0; i < texts.size() && !m_registryRead; ++i) {
            const NumberKind kind = m_lookup.read(texts.text(i)).kind;
            if (kind == NumberKind::Russian || kind == NumberKind::Local) {
                collect(); // the lookup changes under no thread
                m_lookup.setRegistry(LoadRegistry(m_locations));
                m_registryRead = true;
                m_json.clear(); // answers made before know no registry
            }
        }
        collect();
        // Templates pay off over many numbers; a few are answered in full,
        // without the tables made for them.
        const bool many = m_count + texts.size() >= MinSideBySideLines;
        if (m_options.json && (m_json.empty() || (many && !m_jsonTemplated))) {
            m_json.clear();
            m_jsonTemplated = many;
            const auto tables = many ? BatchJsonAnswers::tablesOf(m_lookup) : nullptr;
            for (int i = 0; i <= AnsweringThreads; ++i)
                m_json.push_back(std::make_unique<BatchJsonAnswers>(m_lookup, tables, m_options.townCode,
                                                                    m_streams.forTerminal, exitCodeOf));
        }
        const qint64 before = m_count;
        m_count += texts.size();
        if (texts.size() < MinSideBySideLines) {
            QByteArray answers;
            m_exitCode
                = std::max(m_exitCode, answerRange(texts, 0, texts.size(), before, answers, jsonOf(0)));
            ready(std::move(answers));
        } else {
            m_block = texts;
            m_blockStart = before;
            m_nextPiece = 0;
            m_pieces.resize(size_t((texts.size() + PieceLines - 1) / PieceLines));
            for (int i = 0; i < AnsweringThreads; ++i) {
                Worker &worker = m_workers[i];
                BatchJsonAnswers *json = jsonOf(i + 1);
                worker.done
                    = RunInBackground([this, &worker, json] { worker.exitCode = answerPieces(json); });
                worker.running = true;
            }
        }
        // The answers before these are written meanwhile.
        if (m_readyBytes >= OutputChunk)
            write();
    }

    // Writes every answer given so far.
    void flush()
    {
        collect();
        write();
    }

    int exitCode() const { return m_exitCode; }
    QString messages() const { return m_reporter.messages; }

private:
    // The answers of the block on the other threads, once they are done,
    // join the buffer in their order.
    void collect()
    {
        bool collected = false;
        for (Worker &worker : m_workers) {
            if (worker.running) {
                worker.done.waitForFinished();
                worker.running = false;
                m_exitCode = std::max(m_exitCode, worker.exitCode);
                collected = true;
            }
        }
        if (!collected)
            return;
        for (QByteArray &piece : m_pieces)
            ready(std::exchange(piece, QByteArray()));
    }

    // The --json answers of one thread (0: this one), or null for plain answers.
    BatchJsonAnswers *jsonOf(int thread) const
    {
        return m_json.empty() ? nullptr : m_json[size_t(thread)].get();
    }

    // Answers pieces of the block until none is left; returns their exit code.
    int answerPieces(BatchJsonAnswers *json)
    {
        int exitCode = NumberKnownExit;
        for (;;) {
            const qsizetype piece = m_nextPiece.fetch_add(1);
            const qsizetype from = piece * PieceLines;
            if (from >= m_block.size())
                return exitCode;
            const qsizetype to = std::min(from + PieceLines, m_block.size());
            exitCode = std::max(exitCode,
                                answerRange(m_block, from, to, m_blockStart, m_pieces[size_t(piece)], json));
        }
    }

    void write()
    {
        if (m_streams.out) {
            for (const QByteArray &answers : m_ready)
                m_streams.out(answers);
        }
        m_ready.clear();
        m_readyBytes = 0;
    }

    // Answers to write, in their order: each piece as it was made.
    void ready(QByteArray answers)
    {
        m_readyBytes += answers.size();
        if (!answers.isEmpty())
            m_ready.push_back(std::move(answers));
    }

    // Sets out to the answers of texts[from, to), after before answers;
    // returns their exit code. Runs on any thread: reads nothing but the
    // lookup and the options, which stay as they are meanwhile, and writes
    // nothing but json, the thread's own --json answers (null for plain ones).
    int answerRange(const TextBlock &texts, qsizetype from, qsizetype to, qint64 before, QByteArray &out,
                    BatchJsonAnswers *json) const
    {
        int exitCode = NumberKnownExit;
        // Room for most answers without growing: growing copies them again.
        constexpr qsizetype TypicalAnswerBytes = 1024;
        out.reserve((to - from) * TypicalAnswerBytes);
        for (qsizetype i = from; i < to; ++i) {
            const QString text = texts.text(i);
            if (json) {
                // Cleaned as they are made, where they are made.
                exitCode = std::max(exitCode, json->append(text, out));
                continue;
            }
            const NumberAnswer answer = m_lookup.answer(text, m_options.townCode);
            exitCode = std::max(exitCode, exitCodeOf(answer));
            // Several answers are set apart by an empty line.
            if (before + i > 0)
                out += '\n';
            out += answer.text(m_options.allPlaces).toUtf8();
            out += '\n';
        }
        // Cleaned here, on the thread that made them, rather than where
        // they are written, which would then be all one thread's work.
        if (m_streams.forTerminal && !json)
            out = terminalTextUtf8(out);
        return exitCode;
    }

    struct Worker
    {
        QFuture<void> done;
        bool running = false;
        int exitCode = NumberKnownExit;
    };

    const ProgramOptions &m_options;
    RegistryLocations m_locations;
    const ConsoleStreams &m_streams;
    ConsoleLoadReporter m_reporter;
    NumberLookup m_lookup;
    bool m_registryRead = false;
    // --json: each thread's answers, this one's first.
    std::vector<std::unique_ptr<BatchJsonAnswers>> m_json;
    bool m_jsonTemplated = false; // m_json answers from templates
    std::vector<QByteArray> m_ready;
    qsizetype m_readyBytes = 0;
    // The block being answered on the other threads: its lines, how many
    // answers came before it, the next piece to take and each piece's answers.
    TextBlock m_block;
    qint64 m_blockStart = 0;
    std::atomic<qsizetype> m_nextPiece = 0;
    std::vector<QByteArray> m_pieces;
    Worker m_workers[AnsweringThreads];
    qint64 m_count = 0;
    int m_exitCode = NumberKnownExit;
};

void answerStandardInput(const ConsoleStreams &streams, BatchAnswers &answers)
{
    if (!streams.readLine)
        return;
    QByteArray line;
    TextBlock block;
    while (streams.readLine(line)) {
        // Blank lines are no texts; ASCII blanks are seen in the bytes, others decoded.
        QByteArrayView text = QByteArrayView(line).trimmed();
        if (text.isEmpty())
            continue;
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; });
        if (!ascii && QString::fromUtf8(text).trimmed().isEmpty())
            continue;
        block.append(text);
        if (block.size() == BlockLines) {
            answers.answer(block);
            block.clear();
        }
    }
    if (!block.isEmpty())
        answers.answer(block);
}

// Lines of a stdio stream; the rest of an over-long line is skipped, so that
// a binary file cannot exhaust memory and still gives one answer a line.
bool readStdioLine(std::FILE *file, QByteArray &line)
{
    char buffer[MaxInputLine];
    if (!std::fgets(buffer, sizeof buffer, file))
        return false;
    // Into the line's own storage: no allocation for each line.
    const size_t length = std::strlen(buffer);
    line.resize(qsizetype(length));
    std::memcpy(line.data(), buffer, length);
    if (!line.endsWith('\n')) {
        int c = 0;
        while ((c = std::fgetc(file)) != EOF && c != '\n') { }
    }
    return true;
}

} // namespace

void ConsoleLoadReporter::showMessage(const QString &message)
{
    messages += u"ruvalo: "_s + message + u'\n';
    const struct
    {
        QStringView message;
        QStringView file;
    } failures[] = {
        {TownsFailureMessage, TownFileName},
        {MobileFailureMessage, MobileFileName},
        {CountriesFailureMessage, CountryFileName},
        {FriendsFailureMessage, FriendsFileName},
    };
    for (const auto &failure : failures) {
        if (message == failure.message)
            unreadable.append(failure.file.toString());
    }
}

int RunConsoleCommand(const ProgramOptions &options, const QString &appDir,
                      const RegistryLocations &locations, const ConsoleStreams &streams, QString &err)
{
    switch (options.mode) {
    case ProgramMode::Help:
        if (streams.out)
            streams.out(UsageText().toUtf8());
        return 0;
    case ProgramMode::ExportVCard:
        return writtenOutput(RunExportVCard(options, appDir), streams, err);
    case ProgramMode::Error:
    case ProgramMode::Window:
    case ProgramMode::SearchProvider: // main() runs it, never as a console command
        err = options.error + UsageText();
        return ArgumentErrorExit;
    case ProgramMode::UpdateRegistry:
        return writtenOutput(RunRegistryUpdate(options, locations), streams, err);
    case ProgramMode::Search:
        return writtenOutput(RunSearchCommand(options, appDir), streams, err);
    case ProgramMode::Number:
        break;
    }

    BatchAnswers answers(options, appDir, locations, streams);
    if (options.number == StandardInputNumber) {
        answerStandardInput(streams, answers);
    } else {
        // Pasted text with several numbers gets an answer for each; one
        // number, or none, is answered as written (with its error).
        const QStringList numbers = FindNumbersInText(options.number);
        if (numbers.size() > 1) {
            answers.answer(numbers);
        } else {
            answers.answer(options.number);
        }
    }
    answers.flush();
    err = answers.messages();
    return answers.exitCode();
}

CommandOutput RunConsoleCommand(const ProgramOptions &options, const QString &appDir,
                                const RegistryLocations &locations, const QByteArray &input,
                                const NumberLookup::Clock &clock)
{
    const QList<QByteArray> lines = input.split('\n');
    qsizetype next = 0;
    QByteArray out;
    ConsoleStreams streams;
    streams.readLine = [&lines, &next](QByteArray &line) {
        if (next >= lines.size())
            return false;
        line = lines.at(next++);
        return true;
    };
    streams.out = [&out](const QByteArray &bytes) { out += bytes; };
    streams.clock = clock;
    CommandOutput result;
    result.exitCode = RunConsoleCommand(options, appDir, locations, streams, result.err);
    result.out = QString::fromUtf8(out);
    return result;
}

CommandOutput RunConsoleCommand(const QStringList &arguments, const QString &appDir,
                                const RegistryLocations &locations, const QByteArray &input,
                                const NumberLookup::Clock &clock)
{
    return RunConsoleCommand(ParseProgramOptions(arguments), appDir, locations, input, clock);
}

int RunConsoleCommandFromMain(const ProgramOptions &options, int argc, char **argv)
{
#ifdef Q_OS_UNIX
    // A closed standard output would hand its number to the next file opened
    // (a directory file): the answer would go there, or nowhere. /dev/null
    // keeps the place, and the answer is reported as not written.
    const bool outClosed = ::fcntl(STDOUT_FILENO, F_GETFD) < 0 && errno == EBADF;
    if (outClosed && ::open("/dev/null", O_WRONLY | O_CLOEXEC) != STDOUT_FILENO)
        return OutputFailedExit;
#else
    const bool outClosed = false;
#endif
    QCoreApplication app(argc, argv);
    const QString appDir = QCoreApplication::applicationDirPath() + u'/';
    if (options.mode == ProgramMode::ExportVCard && !outClosed)
        return WriteCommandOutput(RunExportVCard(options, appDir), stdout, stderr);

    ProgramOptions withSettings = options;
    if (options.mode == ProgramMode::Number)
        withSettings.ownTownCode = ReadOwnTownCode(FormStorage::defaultPath());

    bool outFailed = false;
    int outErrno = 0;
    ConsoleStreams streams;
    streams.readLine = [](QByteArray &line) { return readStdioLine(stdin, line); };
    streams.forTerminal = true;
    streams.out = [&outFailed, &outErrno](const QByteArray &bytes) {
        if (outFailed)
            return;
        if (!writeAll(stdout, bytes)) {
            outFailed = true;
            outErrno = errno;
        }
    };
    QString err;
    int exitCode = RunConsoleCommand(withSettings, appDir, RegistryLocations::standard(appDir), streams, err);
    QString errText = terminalText(err);
    if (outClosed || outFailed) {
        errText
            += OutputFailedMessage.toString().arg(outClosed ? OutputClosedReason : failureReason(outErrno));
        exitCode = OutputFailedExit;
    }
    writeAll(stderr, errText.toUtf8());
    return exitCode;
}

int WriteCommandOutput(const CommandOutput &output, std::FILE *out, std::FILE *err)
{
    int exitCode = output.exitCode;
    QString errText = terminalText(output.err);
    if (!writeAll(out, (output.data ? output.out : terminalText(output.out)).toUtf8())) {
        errText += OutputFailedMessage.toString().arg(failureReason(errno));
        exitCode = OutputFailedExit;
    }
    writeAll(err, errText.toUtf8());
    return exitCode;
}
