#pragma once

#include "core/numbers/foreignplansabi.h"

#include <string>

// The same answers as ForeignPlanEngine, asked of libphonenumber's
// PhoneNumberUtil call by call (tens of microseconds a number, and all the
// metadata read on the first). The module answers with it what the engine
// does not read (anything but ASCII digits); the engine's tests hold the two
// side by side.
namespace foreignplanslibrary {

// fullDigits: what follows '+'; facts is filled in whole.
void describe(const char *fullDigits, RuvaloForeignFacts &facts);
int countryCodeLength(const char *fullDigits);
bool usesTrunkZero(int callingCode);

} // namespace foreignplanslibrary
