#include "cli/numbercommand.h"

#include "cli/searchcommand.h"
#include "core/directories/loaders.h"
#include "core/numbers/numberfacts.h"
#include "core/numbers/numberjson.h"
#include "core/numbers/numberlist.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// A line of standard input is read to this many bytes; no number is longer.
constexpr int MaxInputLine = 4096;
// Standard output is written in pieces of about this size.
constexpr qsizetype OutputChunk = 64 * 1024;

int exitCodeOf(const NumberAnswer &answer)
{
    return !answer.isNumber() ? NotANumberExit : answer.isKnown() ? NumberKnownExit : NumberUnknownExit;
}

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
        m_lookup.setClock(streams.clock);
    }

    void answer(const QString &text)
    {
        if (!m_registryRead) {
            const NumberKind kind = m_lookup.read(text).kind;
            if (kind == NumberKind::Russian || kind == NumberKind::Local) {
                m_lookup.setRegistry(LoadRegistry(m_locations));
                m_registryRead = true;
            }
        }
        const NumberAnswer answer = m_lookup.answer(text, m_options.townCode);
        m_exitCode = std::max(m_exitCode, exitCodeOf(answer));
        if (m_options.json) {
            NumberFacts facts = m_lookup.facts(answer);
            facts.input = text;
            AppendNumberFactsJson(facts, m_buffer);
            m_buffer += '\n';
        } else {
            // Several answers are set apart by an empty line.
            if (m_count > 0)
                m_buffer += '\n';
            m_buffer += answer.text().toUtf8();
            m_buffer += '\n';
        }
        ++m_count;
        if (m_buffer.size() >= OutputChunk)
            flush();
    }

    void flush()
    {
        if (!m_buffer.isEmpty() && m_streams.out)
            m_streams.out(m_buffer);
        m_buffer.clear();
    }

    int exitCode() const { return m_exitCode; }
    QString messages() const { return m_reporter.messages; }

private:
    const ProgramOptions &m_options;
    RegistryLocations m_locations;
    const ConsoleStreams &m_streams;
    ConsoleLoadReporter m_reporter;
    NumberLookup m_lookup;
    bool m_registryRead = false;
    QByteArray m_buffer;
    qint64 m_count = 0;
    int m_exitCode = NumberKnownExit;
};

void answerStandardInput(const ConsoleStreams &streams, BatchAnswers &answers)
{
    if (!streams.readLine)
        return;
    QByteArray line;
    while (streams.readLine(line)) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty())
            answers.answer(text);
    }
}

// Lines of a stdio stream; the rest of an over-long line is skipped, so that
// a binary file cannot exhaust memory and still gives one answer a line.
bool readStdioLine(std::FILE *file, QByteArray &line)
{
    char buffer[MaxInputLine];
    if (!std::fgets(buffer, sizeof buffer, file))
        return false;
    line = QByteArray(buffer);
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
}

int RunConsoleCommand(const ProgramOptions &options, const QString &appDir,
                      const RegistryLocations &locations, const ConsoleStreams &streams, QString &err)
{
    switch (options.mode) {
    case ProgramMode::Help:
        if (streams.out)
            streams.out(UsageText().toUtf8());
        return 0;
    case ProgramMode::Error:
    case ProgramMode::Window:
        err = options.error + UsageText();
        return ArgumentErrorExit;
    case ProgramMode::Search: {
        const CommandOutput output = RunSearchCommand(options, appDir);
        if (streams.out)
            streams.out(output.out.toUtf8());
        err = output.err;
        return output.exitCode;
    }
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
            for (const QString &number : numbers)
                answers.answer(number);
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
    QCoreApplication app(argc, argv);
    const QString appDir = QCoreApplication::applicationDirPath() + u'/';
    ConsoleStreams streams;
    streams.readLine = [](QByteArray &line) { return readStdioLine(stdin, line); };
    streams.out
        = [](const QByteArray &bytes) { std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout); };
    QString err;
    const int exitCode
        = RunConsoleCommand(options, appDir, RegistryLocations::standard(appDir), streams, err);
    std::fflush(stdout);
    const QByteArray errBytes = err.toUtf8();
    std::fwrite(errBytes.constData(), 1, size_t(errBytes.size()), stderr);
    return exitCode;
}
