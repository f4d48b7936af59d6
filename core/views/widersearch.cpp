/*
 * Builds each tab's wider-pass result in the same way: the query and its other names become loose
 * finders, the record lines they match are gathered as indexes in list order, and those indexes go
 * to the shared tree builders of searches.h. Operators are also found through regions, which are
 * reached by way of town.txt's names. Acquaintances are also found by telephone number, read with
 * the country code table. Countries fill their grid directly. The matching lambdas reuse buffers
 * captured by reference, so each call scans its list on one thread.
 */
#include "core/views/widersearch.h"

#include "core/directories/recordline.h"
#include "core/directories/recordlist.h"
#include "core/numbers/phonenumber.h"
#include "core/views/aliases.h"
#include "core/views/loosematch.h"
#include "core/views/searches.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The query, sought anywhere, and its other names, sought as whole words.
std::vector<LooseFinder> findersFor(const QString &query, AliasTab tab)
{
    std::vector<LooseFinder> finders;
    // The query itself goes first and stays first: the emptiness test below and
    // BuildSimilarOperators' typed finder both read front().
    finders.emplace_back(query);
    for (const QString &name : NamesAlike(tab, query))
        finders.emplace_back(name, true);
    // A query of nothing but blanks, dots and hyphens would find every record.
    if (finders.front().isEmpty())
        finders.clear();
    return finders;
}

// The text is keyed once for all the finders.
bool anyFoundIn(const std::vector<LooseFinder> &finders, QStringView text, QString &key)
{
    // key is overwritten for each text, so one caller-owned buffer serves every line without a new
    // allocation.
    looseKeyInto(text, key);
    return std::any_of(finders.cbegin(), finders.cend(),
                       [&key](const LooseFinder &finder) { return finder.foundInKey(key); });
}

// The indexes come out in list order, which is the order the tree builders take their chosen
// records in.
template<class Matches> std::vector<std::uint32_t> linesWhere(const RecordList &list, Matches matches)
{
    std::vector<std::uint32_t> lines;
    const QStringList &all = list.lines();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (matches(QStringView(all.at(i))))
            lines.push_back(std::uint32_t(i));
    }
    return lines;
}

// The regions (loose keys of town.txt's field 1) whose towns or areas are
// called as the query, or as one of its other names.
QStringList regionsOfTown(const RecordList &shTown, const QString &query)
{
    QStringList names {query};
    names += NamesAlike(AliasTab::Town, query);
    QStringList keys;
    for (const QString &name : std::as_const(names))
        keys.append(looseKey(name));
    QStringList regions;
    QString buffer;
    QStringView fields[3];
    for (const QString &line : shTown.lines()) {
        FieldViews(line, fields, 3);
        // Field 3 is tried before field 2, and the break stops at a line's first match; the
        // contains test keeps each region once, however many towns name it.
        for (int field : {3, 2}) {
            looseKeyInto(fields[field - 1], buffer);
            // A blank field keys to empty and never counts as a town name.
            if (!buffer.isEmpty() && keys.contains(buffer)) {
                const QString region = looseKey(fields[0]);
                if (!regions.contains(region))
                    regions.append(region);
                break;
            }
        }
    }
    return regions;
}

// mobile.txt joins some regions: "Москва и Московская область" holds Москва.
bool holdsRegion(const QString &groupKey, const QString &region)
{
    static const QString Joint = u" И "_s;
    // The spaces around the joint keep a region from matching only the start of a longer word; a
    // group key of the form "region И other" or "other И region" holds the region.
    return groupKey == region || groupKey.startsWith(region + Joint) || groupKey.endsWith(Joint + region);
}

// A telephone number as the wider pass compares it: every digit from the
// country code on, or the digits alone of a local number.
struct ComparableNumber
{
    QString digits;
    bool local = false;
    bool isEmpty() const { return digits.isEmpty(); }
};

ComparableNumber comparable(QStringView text, const CountryCodeTable &codes)
{
    ComparableNumber number;
    const PhoneNumber read = ReadPhoneNumber(text, codes);
    // A local number has no country code, so its bare digits are kept and marked local, to be
    // compared by their ending.
    if (read.kind == NumberKind::Local) {
        number.digits = read.digits;
        number.local = true;
        return number;
    }
    if (read.isValid()) {
        number.digits = read.fullDigits();
        return number;
    }
    // A number the reader turns down (a made-up code, an unknown country)
    // still compares by its digits up to the first letter ("доб.", "ext").
    for (QChar c : text) {
        if (c.isLetter())
            break;
        if (c >= u'0' && c <= u'9')
            number.digits.append(c);
    }
    // A rejected number that is one digit longer than NationalLength and begins with 8 or 7 gets a
    // leading 7, so its 8 and +7 writings compare equal.
    if (number.digits.size() == NationalLength + 1 && (number.digits[0] == u'8' || number.digits[0] == u'7'))
        number.digits[0] = u'7';
    // Here the local mark depends only on the count of digits.
    number.local = number.digits.size() >= MinLocalLength && number.digits.size() <= MaxLocalLength;
    return number;
}

bool sameNumber(const ComparableNumber &typed, const ComparableNumber &written)
{
    if (typed.isEmpty() || written.isEmpty())
        return false;
    // Two full numbers, or two local ones, must be equal; a local number against a full one
    // matches when the full digits end with the local digits. For example, a typed local 3456789
    // finds a written full number ending in …3456789.
    if (typed.local == written.local)
        return typed.digits == written.digits;
    if (typed.local)
        return written.digits.endsWith(typed.digits);
    return typed.digits.endsWith(written.digits);
}

} // namespace

TreeModel BuildSimilarTowns(const RecordList &shTown, const QString &query)
{
    const std::vector<LooseFinder> finders = findersFor(query, AliasTab::Town);
    if (finders.empty())
        return {};
    QString key;
    return TownSearchTree(
        shTown, linesWhere(shTown, [&](QStringView line) { return anyFoundIn(finders, line, key); }));
}

TreeModel BuildSimilarOperators(const RecordList &shMobile, const RecordList &shTown, const QString &query)
{
    std::vector<LooseFinder> operators = findersFor(query, AliasTab::Mobile);
    if (operators.empty())
        return {};
    // Only the typed text, not the brand names, is sought in the region key and in field 3.
    LooseFinder &typed = operators.front();
    // The regions are found once, before the scan, and not for each mobile line.
    const QStringList regions = regionsOfTown(shTown, query);
    QString groupKey;
    QString key;
    QStringView fields[3];
    return TwoLevelSearchTree(shMobile, linesWhere(shMobile, [&](QStringView line) {
                                  // The region is keyed once, for the typed text and the towns.
                                  FieldViews(line, fields, 3);
                                  looseKeyInto(fields[0], groupKey);
                                  if (anyFoundIn(operators, fields[1], key) || typed.foundInKey(groupKey)
                                      || typed.foundIn(fields[2]))
                                      return true;
                                  for (const QString &town : regions) {
                                      if (holdsRegion(groupKey, town))
                                          return true;
                                  }
                                  return false;
                              }));
}

TreeModel BuildSimilarFriends(const RecordList &shFriends, const RecordList &shCountry, const QString &query)
{
    // People have no other names: the query alone.
    LooseFinder text(query);
    if (text.isEmpty())
        return {};
    // The country table is built only for a query that looks like a number; otherwise typed stays
    // empty and the number loop below never runs.
    const bool number = LooksLikePhoneNumber(query);
    const CountryCodeTable codes = number ? CountryCodeTable(shCountry) : CountryCodeTable();
    const ComparableNumber typed = number ? comparable(query, codes) : ComparableNumber();
    QStringView fields[3];
    return TwoLevelSearchTree(shFriends, linesWhere(shFriends, [&](QStringView line) {
                                  FieldViews(line, fields, 3);
                                  const QStringView telephone = fields[2];
                                  if (text.foundIn(fields[1]) || text.foundIn(telephone))
                                      return true;
                                  if (typed.isEmpty())
                                      return false;
                                  // A telephone field may hold several numbers, and each piece is
                                  // read and compared on its own.
                                  for (const QString &piece : SplitTelephones(telephone)) {
                                      if (sameNumber(typed, comparable(piece, codes)))
                                          return true;
                                  }
                                  return false;
                              }));
}

GridModel BuildSimilarCountries(const RecordList &shCountry, const QString &query)
{
    GridModel model;
    // std::all_of is also true for an empty query, so that case returns the empty grid as well.
    const bool code
        = std::all_of(query.cbegin(), query.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const std::vector<LooseFinder> finders = findersFor(query, AliasTab::Country);
    if (code || finders.empty())
        return model;
    QString key;
    QStringView fields[2];
    for (const QString &line : shCountry.lines()) {
        FieldViews(line, fields, 2);
        const QStringView name = fields[0];
        const QStringView dialling = fields[1];
        // Each field is keyed on its own through the shared buffer, and a match in either one adds
        // the row with both cells.
        if (anyFoundIn(finders, name, key) || anyFoundIn(finders, dialling, key))
            model.push_back({name.toString(), dialling.toString()});
    }
    return model;
}
