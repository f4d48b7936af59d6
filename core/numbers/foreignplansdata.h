#pragma once

#include "core/numbers/foreignplaces.h"
#include "core/numbers/foreignplanengine.h"

#include <memory>
#include <string>
#include <string_view>

// The data file of the foreign plans module: libphonenumber's metadata and
// the offline geocoder's Russian and English tables, which the build writes
// from the system's libphonenumber (ruvalo_makeforeigndata) so that the
// module needs neither libphonenumber nor libgeocoding (nor protobuf and
// abseil under them) at run time. The module maps it and reads it in place.
class ForeignPlansData
{
public:
    // The file mapped, or null with error saying why (missing, not of this
    // layout, cut short, damaged).
    static std::unique_ptr<ForeignPlansData> open(const std::string &path, std::string &error);
    // Writes metadata (a serialized PhoneMetadataCollection) and the tables
    // of places to path, through a temporary file beside it; false with
    // error where it cannot.
    static bool write(const std::string &path, std::string_view metadata, const ForeignPlaces &places,
                      std::string &error);

    ~ForeignPlansData();
    ForeignPlansData(const ForeignPlansData &) = delete;
    ForeignPlansData &operator=(const ForeignPlansData &) = delete;

    const ForeignPlanEngine &engine() const { return *m_engine; }
    const ForeignPlaces &places() const { return *m_places; }

private:
    ForeignPlansData() = default;

    void *m_mapping = nullptr;
    std::size_t m_size = 0;
    std::unique_ptr<ForeignPlanEngine> m_engine;
    std::unique_ptr<ForeignPlaces> m_places;
};
