#pragma once

#include "core/collation/collationtables.h"

#include <QStringView>

#include <unicode/uversion.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

// The case-ignoring order of texts made only of plain characters, by table.
//
// A character is plain when, taken alone, it maps to one collation element
// with the common secondary weight (or to none at all), and it can take part
// in no contraction and no prefix rule within a plain text. Texts of such
// characters compare by their characters' primary weights alone, from the
// first character where they differ; ICU walks both texts from the start
// and sets up its collation iterators for every pair. Most directory lines
// are plain (Cyrillic and Latin letters, digits, blanks, usual punctuation);
// ё is not (it adds a secondary weight), nor are combining marks.
//
// The table learns each character the first time a text holds it, under a
// lock; looking up a known one takes none, so any thread may use it.
class PlainOrder
{
public:
    // nullptr where collator's settings order texts by more than primary and
    // secondary weights in the plain way (shifted punctuation, a case level,
    // numbers read as numbers, normalisation), or where its answers for a
    // few probe pairs differ from ICU's.
    static std::unique_ptr<PlainOrder> make(const icu::Collator &collator);
    ~PlainOrder();
    PlainOrder(const PlainOrder &) = delete;
    PlainOrder &operator=(const PlainOrder &) = delete;

    // Whether every character of text is plain.
    bool isPlain(QStringView text) const;

    // <0, 0, >0 like the collator's compare(), for two plain texts.
    int compare(QStringView a, QStringView b) const;

private:
    explicit PlainOrder(const icu::Collator &collator);

    enum State : std::uint8_t { Unknown, Plain, NotPlain };
    State learn(int place) const;
    bool mayBePlain(char16_t c) const;

    bool isPlainByTable(const char16_t *from, const char16_t *end) const;

    const icu::Collator &m_collator;
    // Printable ASCII and the Cyrillic alphabet without Ё and ё are all plain
    // (found when the table is made): a text of those is known plain eight
    // units a step without the table.
    bool m_alphabetsPlain = false;
    // Primary weight as the sort key holds it (after the locale's script
    // reordering), left-aligned; 0 for a character with no weight at all.
    mutable std::array<std::uint32_t, TableSlots::Count> m_primary {};
    mutable std::array<std::atomic<State>, TableSlots::Count> m_state {};
    mutable std::mutex m_learning;
    // Characters some prefix rule of the collation maps, which depend on the
    // one before them.
    std::array<bool, TableSlots::Count> m_ruled {};
};
