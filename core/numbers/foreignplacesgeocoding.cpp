// ForeignPlaces over the tables compiled into libgeocoding, chosen as the
// geocoder chooses its files for a language with no script and no country.
#include "core/numbers/foreignplaces.h"
#include "core/numbers/foreignplanslibrary.h"

#include <algorithm>
#include <cstring>
#include <string>

// Exported by libgeocoding.so (phonenumbers/geocoding/geocoding_data.h is not
// installed); the layout of its records.
namespace i18n::phonenumbers {
struct CountryLanguages
{
    // Sorted in strcmp order, which lets hasLanguage binary-search it.
    const char **available_languages; // sorted
    const int available_languages_size;
};
struct PrefixDescriptions
{
    const std::int32_t *prefixes;
    const int prefixes_size;
    const char **descriptions;
    const std::int32_t *possible_lengths;
    const int possible_lengths_size;
};
// These run in parallel with get_country_languages: index i of one belongs to index i of the
// other.
const int *get_country_calling_codes();
int get_country_calling_codes_size();
const CountryLanguages *get_country_languages(int index);
// Names such as "49_en", sorted; a name's index is also its index for get_prefix_descriptions.
const char **get_prefix_language_code_pairs();
int get_prefix_language_code_pairs_size();
const PrefixDescriptions *get_prefix_descriptions(int index);
} // namespace i18n::phonenumbers

namespace geo = i18n::phonenumbers;

namespace {

constexpr const char *Russian = "ru";
constexpr const char *English = "en";

bool cStringLess(const char *a, const char *b)
{
    return std::strcmp(a, b) < 0;
}

bool hasLanguage(const geo::CountryLanguages &languages, const char *language)
{
    const char **begin = languages.available_languages;
    // A negative size is read as an empty list.
    const char **end = begin + std::max(languages.available_languages_size, 0);
    const char **found = std::lower_bound(begin, end, language, cStringLess);
    return found != end && std::strcmp(*found, language) == 0;
}

// The table of the file "<code>_<language>", when the code has that language
// and the file is there.
bool findTable(int code, const geo::CountryLanguages &languages, const char *language,
               ForeignPlaces::Table &table)
{
    if (!hasLanguage(languages, language))
        return false;
    // The file name is the code and the language joined by '_', as in "49_ru".
    const std::string file = std::to_string(code) + '_' + language;
    const char **begin = geo::get_prefix_language_code_pairs();
    const char **end = begin + std::max(geo::get_prefix_language_code_pairs_size(), 0);
    // The binary search relies on the pairs being sorted in strcmp order, and the entry found must
    // equal the name exactly, not merely sort after it.
    const char **found = std::lower_bound(begin, end, file.c_str(), cStringLess);
    if (found == end || file != *found)
        return false;
    const geo::PrefixDescriptions &descriptions = *geo::get_prefix_descriptions(int(found - begin));
    // The table points into libgeocoding's arrays and copies nothing; texts is set, so the offset
    // fields stay null.
    table.prefixes = descriptions.prefixes;
    table.texts = descriptions.descriptions;
    table.size = descriptions.prefixes_size;
    table.lengths = descriptions.possible_lengths;
    table.lengthCount = descriptions.possible_lengths_size;
    return true;
}

} // namespace

const ForeignPlaces &foreignplanslibrary::places()
{
    // Built on the first call; concurrent first calls wait for this one initialization, and every
    // later call returns the same object.
    static const ForeignPlaces places([] {
        std::map<int, ForeignPlaces::CodeTables> tables;
        const int *codes = geo::get_country_calling_codes();
        const int count = geo::get_country_calling_codes_size();
        for (int i = 0; i < count; ++i) {
            const geo::CountryLanguages &languages = *geo::get_country_languages(i);
            ForeignPlaces::CodeTables code;
            code.hasRussian = findTable(codes[i], languages, Russian, code.russian);
            code.hasEnglish = findTable(codes[i], languages, English, code.english);
            // A code with neither a Russian nor an English file is left out of the map.
            if (code.hasRussian || code.hasEnglish)
                tables.emplace(codes[i], code);
        }
        return tables;
    }());
    return places;
}
