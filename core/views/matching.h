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
// a large list makes no copy of its lines.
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

    QString m_key;
    QStringMatcher m_matcher;
    QString m_buffer;
};
