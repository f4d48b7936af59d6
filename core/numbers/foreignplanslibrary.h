#pragma once

#include "core/numbers/foreignplansabi.h"

#include <memory>
#include <string>
#include <string_view>

class ForeignPlaces;
class ForeignPlanEngine;
class ForeignPlansData;

// What the module's answers are made from and held against, from the
// libphonenumber and libgeocoding of the system: their data, and the same
// answers asked of PhoneNumberUtil and the offline geocoder call by call
// (tens of microseconds a number, and all the metadata read on the first).
// The build writes the data into the module's data file with it; the
// engine's tests, fuzzer and benchmark hold the two side by side.
namespace foreignplanslibrary {

// libphonenumber's serialized metadata collection (PhoneMetadataCollection).
std::string_view metadata();
// An engine over that metadata; one a process.
const ForeignPlanEngine &engine();
// The geocoder's tables in libgeocoding; one a process.
const ForeignPlaces &places();
// The module's data file written from those into a temporary file and
// mapped (the file itself removed at once); null with error where it cannot.
std::unique_ptr<ForeignPlansData> writtenData(std::string &error);

// fullDigits: what follows '+'; facts is filled in whole.
void describe(const char *fullDigits, RuvaloForeignFacts &facts);
int countryCodeLength(const char *fullDigits);
bool usesTrunkZero(int callingCode);

} // namespace foreignplanslibrary
