/*
 * Builds an index of town, country and acquaintance names from the directory lists and answers
 * desktop search queries from it. The constructor folds each record's name once into an Entry.
 * search then takes one of three paths: a dialable query goes to the number lookup as a single
 * result; bare digits are matched against town and country codes; anything else is scored against
 * every folded name, sorted, stripped of repeated ids and capped. entryResult and numberResult
 * rebuild a result from a tab and line, or from the typed number, so result() can answer from an
 * id alone.
 */
#include "core/desktopsearch/desktopsearch.h"

#include "core/directories/directories.h"
#include "core/directories/loaders.h"
#include "core/directories/recordline.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The tabs (Directories' order) a word searches, and which field is the name.
constexpr int TownTab = 0;
constexpr int CountryTab = 2;
constexpr int AcquaintanceTab = 3;

constexpr QStringView TownDescription = u"Код города %1 (+7 %1) · %2";
constexpr QStringView CountryDescription = u"Код страны +%1";
constexpr QStringView AcquaintanceDescription = u"%1 · %2";
constexpr QStringView NothingKnown = u"О номере ничего не известно";
constexpr QStringView PartSeparator = u" · ";

// Field numbers as FieldView takes them: field 3 for a town's name, field 1 for a country's, and
// field 2 for an acquaintance's (any other tab).
int nameField(int tab)
{
    return tab == TownTab ? 3 : tab == CountryTab ? 1 : 2;
}

bool isDigits(QStringView text)
{
    // Empty text is not digits, so a lone "+" (stripped to nothing) falls through to the name
    // match.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// 1 for the whole name, less for its start, a word's start, anywhere; 0 for none.
double matchScore(const QString &key, const QString &query)
{
    if (key == query)
        return 1.0;
    if (key.startsWith(query))
        return 0.8;
    const qsizetype at = key.indexOf(query);
    if (at < 0)
        return 0;
    // Here at is at least 1: a match at 0 is a prefix, already scored 0.8, and search never passes
    // an empty query. Example: "ладога" in "новая ладога" follows a blank and scores 0.6; "адога"
    // follows a letter and scores 0.4.
    const QChar before = key.at(at - 1);
    return before.isLetterOrNumber() ? 0.4 : 0.6;
}

} // namespace

QString FoldForSearch(QStringView text)
{
    QString folded = text.toString().toCaseFolded().simplified();
    // Case folding has already turned "Ё" into "ё", so this one replacement covers both: "Ёлка"
    // and "елка" fold alike.
    folded.replace(u'ё', u'е');
    return folded;
}

DesktopSearch::DesktopSearch(const DirectoryLists &lists, std::shared_ptr<const NumberRegistry> registry)
    : m_lookup(lists, std::move(registry))
{
    // Entries are stored towns first, then countries, then acquaintances, each in file order; the
    // mobile tab is not indexed. A name that is the empty-field text gets no entry, and neither
    // does one that folds to nothing.
    int order = 0;
    for (int tab : {TownTab, CountryTab, AcquaintanceTab}) {
        const RecordList &list = lists.*Directories[size_t(tab)].list;
        for (const QString &line : list.lines()) {
            const QStringView name = FieldView(line, nameField(tab));
            const QString key = name == EmptyFieldText ? QString() : FoldForSearch(name);
            if (!key.isEmpty())
                m_entries.append({tab, line, key, order++});
        }
    }
}

QString DesktopSearch::diallingOf(QStringView telephone) const
{
    const PhoneNumber number = m_lookup.read(telephone);
    if (!number.isValid())
        return {};
    // With full digits the number is written in international form, "+" and those digits;
    // otherwise it is copied as read.
    const QString full = number.fullDigits();
    return full.isEmpty() ? number.digits : u'+' + full;
}

DesktopSearchResult DesktopSearch::numberResult(const QString &text) const
{
    const NumberAnswer answer = m_lookup.answer(text);
    DesktopSearchResult result;
    result.id = OpenTarget::forNumber(text).toString();
    // With nothing to display, the typed text becomes the name.
    result.name = answer.display.isEmpty() ? text : answer.display;
    // The summary: who and where, the most telling lines first, as the
    // lookup orders them; notes and dialling stay in the window.
    QStringList parts;
    for (const AnswerLine &line : answer.lines) {
        // At most three lines go into the summary; if none qualify, the description says nothing
        // is known.
        if (line.kind != AnswerLine::Kind::Note && line.kind != AnswerLine::Kind::Dialling
            && parts.size() < 3)
            parts.append(line.text);
    }
    result.description = parts.isEmpty() ? NothingKnown.toString() : parts.join(PartSeparator);
    result.dialling = diallingOf(text);
    result.relevance = 1.0;
    return result;
}

DesktopSearchResult DesktopSearch::entryResult(int tab, const QString &line) const
{
    DesktopSearchResult result;
    result.id = OpenTarget::forEntry(tab, line).toString();
    QStringView fields[4];
    FieldViews(line, fields, 4);
    switch (tab) {
    case TownTab:
        result.name = fields[2].trimmed().toString();
        result.description = TownDescription.toString().arg(fields[3].trimmed(), fields[0].trimmed());
        // Example: a code field "342" dials as "+7342".
        result.dialling = u"+7"_s + fields[3].trimmed().toString();
        break;
    case CountryTab:
        result.name = fields[0].trimmed().toString();
        result.description = CountryDescription.toString().arg(fields[1].trimmed());
        result.dialling = u'+' + fields[1].trimmed().toString();
        break;
    default: {
        result.name = fields[1].trimmed().toString();
        const QString telephone = fields[2].trimmed().toString();
        result.description = AcquaintanceDescription.toString().arg(telephone, fields[0].trimmed());
        // Only the first telephone is dialled. It is written in international form when the lookup
        // reads it, and as written otherwise; with no telephone the dialling is empty.
        const QStringList telephones = SplitTelephones(telephone);
        result.dialling = telephones.isEmpty() ? QString() : diallingOf(telephones.first());
        if (result.dialling.isEmpty() && !telephones.isEmpty())
            result.dialling = telephones.first();
        break;
    }
    }
    return result;
}

QList<DesktopSearchResult> DesktopSearch::search(const QStringList &terms) const
{
    const QString text = terms.join(u' ').trimmed();
    if (text.isEmpty())
        return {};
    // A query is sent to the number lookup only when it both looks like a number and reads as a
    // valid one.
    if (LooksLikePhoneNumber(text) && m_lookup.read(text).isValid())
        return {numberResult(text)};

    const QString query = FoldForSearch(text);
    struct Hit
    {
        double score;
        const Entry *entry;
    };
    std::vector<Hit> hits;
    QString code = query;
    if (code.startsWith(u'+'))
        code.remove(0, 1);
    if (isDigits(code)) {
        // Bare digits that are no number: a town's or a country's code.
        for (const Entry &entry : m_entries) {
            if (entry.tab == AcquaintanceTab)
                continue;
            const QStringView field = FieldView(entry.line, entry.tab == TownTab ? 4 : 2).trimmed();
            // Only an exact code match counts. A country outranks a town with the same code, 0.9
            // against 0.8.
            if (field == code)
                hits.push_back({entry.tab == CountryTab ? 0.9 : 0.8, &entry});
        }
    } else {
        for (const Entry &entry : m_entries) {
            if (const double score = matchScore(entry.key, query); score > 0)
                hits.push_back({score, &entry});
        }
    }
    // The sort is stable, so among equal scores the constructor's order holds: towns, then
    // countries, then acquaintances.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.score > b.score; });
    QList<DesktopSearchResult> results;
    for (const Hit &hit : hits) {
        // The cap counts kept results, so a skipped duplicate does not use up a place.
        if (results.size() >= MaxDesktopResults)
            break;
        DesktopSearchResult result = entryResult(hit.entry->tab, hit.entry->line);
        // Towns of one name in several areas each stay; a line twice does not.
        const bool seen = std::any_of(results.cbegin(), results.cend(),
                                      [&result](const DesktopSearchResult &r) { return r.id == result.id; });
        if (seen)
            continue;
        result.relevance = hit.score;
        results.append(std::move(result));
    }
    return results;
}

std::optional<DesktopSearchResult> DesktopSearch::result(const QString &id) const
{
    const OpenTarget target = OpenTarget::parse(id);
    switch (target.kind) {
    case OpenTarget::Kind::Number:
        return numberResult(target.number);
    case OpenTarget::Kind::Entry:
        // Only the three indexed tabs rebuild a result, although parse also accepts the mobile
        // tab.
        if (target.tab == TownTab || target.tab == CountryTab || target.tab == AcquaintanceTab)
            return entryResult(target.tab, target.line);
        break;
    case OpenTarget::Kind::None:
        break;
    }
    return std::nullopt;
}
