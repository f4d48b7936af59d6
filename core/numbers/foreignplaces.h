#pragma once

#include "core/numbers/foreignplansabi.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

// The place of a valid foreign number, as libphonenumber's offline geocoder
// names it for the Russian locale (GetDescriptionForValidNumber): the
// description of the longest prefix of the number in Russian, else in
// English, else the country's name in Russian. Read from the geocoder's
// tables directly: the geocoder itself makes PhoneNumberUtil (some 7 ms and
// all the metadata) and costs several microseconds a number.
// Safe to call from several threads at once.
class ForeignPlaces
{
public:
    // One language's descriptions of a calling code's prefixes (each prefix
    // is the calling code and the first digits of the national number).
    struct Table
    {
        const std::int32_t *prefixes = nullptr; // ascending
        const char *const *texts = nullptr; // one a prefix, UTF-8
        int size = 0;
        const std::int32_t *lengths = nullptr; // the prefixes' digit counts, ascending
        int lengthCount = 0;
        // Instead of texts: where each text starts in a pool of texts that
        // ends with a NUL (an offset past it reads as no text).
        const std::uint32_t *textOffsets = nullptr;
        const char *textPool = nullptr;
        std::uint32_t textPoolSize = 0;

        const char *text(int index) const;

        // The description of the longest prefix of digits that the table
        // has, or null.
        const char *lookup(std::string_view digits) const;
    };

    // A calling code's tables: the geocoder's file for Russian and for
    // English, either of which may be missing.
    struct CodeTables
    {
        Table russian;
        Table english;
        bool hasRussian = false;
        bool hasEnglish = false;
    };

    explicit ForeignPlaces(std::map<int, CodeTables> tables);

    // countryCode and national: the number as read (national with its
    // leading zeros); region: its region ("001" for a non-geographical code).
    std::string place(int countryCode, std::string_view national, std::string_view region) const;

    // By calling code.
    const std::map<int, CodeTables> &tables() const { return m_tables; }

    // facts.place for a valid number whose other fields are filled in.
    void fillPlace(int countryCode, std::string_view national, RuvaloForeignFacts &facts) const;

    // The region's name in Russian, as ICU gives it; empty for "001" and "ZZ".
    std::string countryName(std::string_view region) const;

private:
    std::map<int, CodeTables> m_tables;
    mutable std::mutex m_namesMutex;
    mutable std::map<std::string, std::string, std::less<>> m_countryNames;
};
