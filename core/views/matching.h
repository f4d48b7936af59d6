#pragma once

#include <QString>
#include <QStringMatcher>
#include <QStringView>

// What the searches compare: the text upper-cased as for every match that
// ignores letter case, with Ё read as Е. People type е for ё, while the
// directories write ё; a query must find both spellings.
QString matchKey(QStringView text);
// Writes matchKey(text) into out, reusing its storage.
void matchKeyInto(QStringView text, QString &out);

// "Contains" by match keys: whether the query's key occurs in the text's key.
// Keys the text on the fly, one table look-up per character, so a search over
// a large list makes no copy of its lines. A query with a character that at
// most two characters key to (a dot, a digit, most letters) looks for those
// first, eight characters a step, and keys only the places they stand.
class MatchFinder
{
public:
    explicit MatchFinder(QStringView query);
    bool foundIn(QStringView text);
    // Whether the text's key equals the query's.
    bool equals(QStringView text);
    const QString &key() const { return m_key; }

private:
    bool slowFoundIn(QStringView text);
    bool anchoredFoundIn(QStringView text);

    QString m_key;
    // The query's position whose key the fewest characters have (-1: none
    // with at most two), and those characters.
    qsizetype m_anchor = -1;
    char16_t m_anchorUnits[2] = {};
    QStringMatcher m_matcher;
    QString m_buffer;
};
