/*
 * Builds loose keys on top of match keys and looks for one key inside another. looseKeyInto first
 * writes the match key into out, then compacts it in place: each run of spacing becomes one blank,
 * spacing at either end is dropped, and apostrophe forms become '. LooseFinder keys its query once
 * and hands that key to a QStringMatcher. It keys each searched text into a reused buffer, or
 * takes a text that is keyed already.
 */
#include "core/views/loosematch.h"

#include "core/views/matching.h"

namespace {

bool isApostrophe(char16_t c)
{
    return c == u'\u2019' || c == u'\u2018' || c == u'\u02BC' || c == u'\u0060' || c == u'\u00B4'
        || c == u'\u2032';
}

// Hyphens, typographic dashes and the minus sign, dots and blanks.
bool isSpacing(char16_t c)
{
    return c <= u' ' || c == u'\u00A0' || c == u'-' || c == u'.' || (c >= u'\u2010' && c <= u'\u2015')
        || c == u'\u2212';
}

} // namespace

void looseKeyInto(QStringView text, QString &out)
{
    matchKeyInto(text, out);
    qsizetype length = 0;
    bool pendingBlank = false;
    for (qsizetype i = 0, n = out.size(); i < n; ++i) {
        const char16_t c = out.at(i).unicode();
        if (isSpacing(c)) {
            // A blank is owed only after a kept character, so leading spacing vanishes; trailing
            // spacing sets the flag, but nothing follows to write it. Example: " Н.Новгород" has
            // the match key " Н.НОВГОРОД" and the loose key "Н НОВГОРОД".
            pendingBlank = length > 0;
            continue;
        }
        if (pendingBlank)
            out[length++] = u' ';
        pendingBlank = false;
        // length never passes i, so writing in place never overtakes the read.
        out[length++] = isApostrophe(c) ? u'\'' : QChar(c);
    }
    out.truncate(length);
}

QString looseKey(QStringView text)
{
    QString out;
    looseKeyInto(text, out);
    return out;
}

// m_matcher is built from m_key, which works because m_key is declared before it and is therefore
// initialized first.
LooseFinder::LooseFinder(QStringView query, bool wholeWords)
    : m_key(looseKey(query)), m_matcher(m_key), m_wholeWords(wholeWords)
{ }

bool LooseFinder::foundIn(QStringView text)
{
    looseKeyInto(text, m_buffer);
    return foundInKey(m_buffer);
}

bool LooseFinder::foundInKey(QStringView key) const
{
    // A rejected occurrence moves the search on by one, so overlapping later occurrences are still
    // tried. Example: "ПИТЕР" in "ПИТЕРКА" is found at 0, where end 5 is followed by the letter К,
    // so with wholeWords it is rejected.
    for (qsizetype at = m_matcher.indexIn(key); at >= 0; at = m_matcher.indexIn(key, at + 1)) {
        if (!m_wholeWords)
            return true;
        const qsizetype end = at + m_key.size();
        const bool wordBefore = at > 0 && key.at(at - 1).isLetterOrNumber();
        const bool wordAfter = end < key.size() && key.at(end).isLetterOrNumber();
        if (!wordBefore && !wordAfter)
            return true;
    }
    return false;
}

bool LooseFinder::equals(QStringView text)
{
    looseKeyInto(text, m_buffer);
    return m_buffer == m_key;
}
