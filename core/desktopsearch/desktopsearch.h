#pragma once

#include "core/desktopsearch/opentarget.h"
#include "core/numbers/numberlookup.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct DirectoryLists;

// One answer in a desktop's search field.
struct DesktopSearchResult
{
    QString id; // the OpenTarget it opens, written out
    QString name; // the first line: the number, town, country or person
    QString description; // the line under it
    QString dialling; // what the copy action copies ("+73422123456"); may be empty
    double relevance = 0; // 0 to 1, best first
};

inline constexpr int MaxDesktopResults = 5;

// Answers the desktops' search fields from the directory lists and the
// registry. A query that reads as a telephone number gets one result, the
// lookup's summary; a word finds towns (with their code), countries (with
// their calling code) and acquaintances (with their number) by name; bare
// digits that are no number find town and country codes. At most
// MaxDesktopResults, best first: a whole name, then a name's start, then a
// word's start, then anywhere in the name.
class DesktopSearch
{
public:
    DesktopSearch() = default;
    DesktopSearch(const DirectoryLists &lists, std::shared_ptr<const NumberRegistry> registry);

    // terms as the desktops pass them (GNOME splits the query at blanks).
    QList<DesktopSearchResult> search(const QStringList &terms) const;
    // The result an id stands for, made again from the id alone, so that
    // results outlive a reload; nullopt for an id that is none of ours.
    std::optional<DesktopSearchResult> result(const QString &id) const;

private:
    struct Entry
    {
        int tab;
        QString line;
        QString key; // the name, folded for matching
        int order; // directory order among the entries
    };

    DesktopSearchResult numberResult(const QString &text) const;
    DesktopSearchResult entryResult(int tab, const QString &line) const;
    QString diallingOf(QStringView telephone) const;

    NumberLookup m_lookup;
    QList<Entry> m_entries;
};

// Folds a name or a query for matching: case folded, "ё" as "е", blanks simplified.
QString FoldForSearch(QStringView text);
