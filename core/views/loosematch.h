#pragma once

#include <QString>
#include <QStringMatcher>
#include <QStringView>

// The wider pass compares looser than the searches do (views/matching.h):
// besides letter case and Ё, typographic apostrophes read as ', and blanks,
// hyphens, dashes and dots all read as one blank, so that "Санкт Петербург",
// "Ростов на Дону", "Н.Новгород" and "Кот-д’Ивуар" meet the way the
// directories write them.
QString looseKey(QStringView text);
void looseKeyInto(QStringView text, QString &out);

// "Contains" by loose keys. With wholeWords, only where no letter or digit
// stands on either side: another name of "Санкт-Петербург" is "Питер", which
// must not find "Питерка".
class LooseFinder
{
public:
    explicit LooseFinder(QStringView query, bool wholeWords = false);
    bool foundIn(QStringView text);
    // The same for a text keyed already (looseKey): several finders over one
    // text key it once.
    bool foundInKey(QStringView key) const;
    bool equals(QStringView text);
    bool isEmpty() const { return m_key.isEmpty(); }
    const QString &key() const { return m_key; }

private:
    QString m_key;
    QStringMatcher m_matcher;
    QString m_buffer;
    bool m_wholeWords;
};
