#pragma once

#include "core/numbers/numberjson.h"
#include "core/numbers/numberlookup.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

// The --json answers of many numbers, each the same line NumberLookup::answer
// and NumberLookup::facts give, at a fraction of the cost: a Russian number
// written with digits and separators alone, or a local one, is answered as an
// earlier number of the same kind, code, registry range and town code was,
// with its own digits put in (NumberJsonTemplate). The first number of each,
// a number of an acquaintance and every other text get the whole answer.
// One object per thread: each keeps its own answers.
class BatchJsonAnswers
{
public:
    // What every thread's answers read alike, made once from the lookup.
    class Tables;
    static std::shared_ptr<const Tables> tablesOf(const NumberLookup &lookup);

    // Without tables every text is answered in full.
    // townCode: the code every local number is dialled with (--code), or empty.
    // forTerminal: answers are cleaned as terminalTextUtf8 cleans them.
    // exitCodeOf: the program's exit code for an answer. Templates (about a
    // kilobyte each) are forgotten at maxTemplates: the full registry has
    // hundreds of thousands of ranges.
    static constexpr std::size_t DefaultMaxTemplates = 20000;
    BatchJsonAnswers(const NumberLookup &lookup, std::shared_ptr<const Tables> tables, QString townCode,
                     bool forTerminal, int (*exitCodeOf)(const NumberAnswer &),
                     std::size_t maxTemplates = DefaultMaxTemplates);
    BatchJsonAnswers(const BatchJsonAnswers &) = delete;
    BatchJsonAnswers &operator=(const BatchJsonAnswers &) = delete;
    ~BatchJsonAnswers();

    // Appends the answer to text (trimmed) and a line end; returns its exit code.
    int append(const QString &text, QByteArray &out);

    // How many answers came from a template; for the tests.
    qint64 templated() const { return m_templated; }

private:
    struct Reading;
    // What decides an answer but the number's own digits.
    struct Key
    {
        std::uint64_t townCode = 0; // the town code's digits, its length in the low four bits
        // The registry range's texts: its digits are the answer's own, so
        // that ranges alike but for them share one.
        std::uint32_t operatorId = 0;
        std::uint32_t regionId = 0;
        std::uint32_t territoryId = 0;
        std::uint32_t innId = 0;
        bool inRange = false;
        std::uint16_t code = 0; // the first three digits of a Russian number
        std::uint8_t kind = 0;
        bool withoutPrefix = false;
        std::string foreign; // of a number abroad: its code and what its plan says
        bool operator==(const Key &other) const
        {
            return townCode == other.townCode && operatorId == other.operatorId && regionId == other.regionId
                && territoryId == other.territoryId && innId == other.innId && inRange == other.inRange
                && code == other.code && kind == other.kind && withoutPrefix == other.withoutPrefix
                && foreign == other.foreign;
        }
    };
    struct KeyHash
    {
        std::size_t operator()(const Key &key) const;
    };
    // The number's own digits: all of a full number from its country code
    // on ("79123456789"), or a local number's.
    struct Own
    {
        char digits[MaxInternationalLength + 1] = {};
        int count = 0;
        // The registry range's first and last national numbers, when in one.
        std::uint64_t rangeFirst = 0;
        std::uint64_t rangeLast = 0;
    };
    struct Template;
    struct Remembered
    {
        QByteArray line;
        int exitCode = 0;
    };

    // False when the text is to be answered in full.
    bool keyOf(const Reading &reading, Key &key, Own &own) const;
    bool russianKey(const Reading &reading, Key &key, Own &own) const;
    bool foreignKey(const QString &countryCode, bool trunkZeroDropped, const Own &own, Key &key) const;
    // The whole answer; with a key, also makes the template of the key when it can.
    int answerInFull(const QString &text, QByteArray &out, const Own *own, const Key *key);
    void makeTemplate(const Own &own, const Key &key, const NumberAnswer &answer, const NumberFacts &facts,
                      int exitCode);
    void fill(Template &answer, const QString &text, const Own &own, QByteArray &out);

    const NumberLookup &m_lookup;
    std::shared_ptr<const Tables> m_tables;
    QString m_townCode;
    bool m_forTerminal;
    int (*m_exitCodeOf)(const NumberAnswer &);
    std::size_t m_maxTemplates;
    std::unordered_map<Key, std::unique_ptr<Template>, KeyHash> m_templates;
    // The templates' pieces, each once: nodes, so that views of them stay valid.
    std::unordered_set<std::string> m_pieces;
    // Whole answers of texts that are no number (or whose answer has no
    // time in it), by the text: the same text gets the same answer.
    std::unordered_map<QString, Remembered> m_remembered;
    std::string m_range; // a registry range's JSON, made for each answer
    qint64 m_templated = 0;
};
