#pragma once

// The plain-data interface of libruvalo_foreignplans.so (foreignplansmodule.cpp),
// the module that answers foreign numbers from its data file (libphonenumber's
// metadata and geocoding tables, written by the build). foreignnumber.cpp loads
// it on the first foreign number; plain C types, so that a module of another
// build is refused by its version rather than misread.

// Raised whenever a type or a function below changes.
#define RUVALO_FOREIGNPLANS_ABI 2

enum RuvaloForeignLength {
    RuvaloForeignLengthFits = 0,
    RuvaloForeignLengthTooShort = 1,
    RuvaloForeignLengthTooLong = 2,
    RuvaloForeignLengthWrong = 3,
};

enum RuvaloForeignType {
    RuvaloForeignTypeUnknown = 0,
    RuvaloForeignTypeFixedLine = 1,
    RuvaloForeignTypeMobile = 2,
    RuvaloForeignTypeFixedLineOrMobile = 3,
    RuvaloForeignTypeTollFree = 4,
    RuvaloForeignTypePremiumRate = 5,
    RuvaloForeignTypeSharedCost = 6,
    RuvaloForeignTypeVoip = 7,
    RuvaloForeignTypePersonalNumber = 8,
    RuvaloForeignTypePager = 9,
    RuvaloForeignTypeUan = 10,
    RuvaloForeignTypeVoicemail = 11,
};

// Texts are UTF-8, NUL-terminated, cut at a character boundary when longer.
struct RuvaloForeignFacts
{
    int planKnown; // libphonenumber has the plan of the country code
    int valid; // the plan has such a number
    int length; // RuvaloForeignLength, when the plan is known
    int type; // RuvaloForeignType, when valid
    char region[8]; // "DE", when valid
    char written[128]; // "49 30 1234567", when the plan is known
    char place[512]; // the geocoder's place in Russian or English, when valid
};

extern "C" {
// RUVALO_FOREIGNPLANS_ABI of the module's build.
typedef int (*RuvaloForeignPlansAbi)();
// Maps the data file at path, before any number: null when it is in use,
// else why not (the text lives until the next call). Until it succeeds no
// plan is known. The first data file opened stays.
typedef const char *(*RuvaloOpenForeignPlansData)(const char *path);
// fullDigits: the digits after '+' (anything but ASCII digits is of no
// plan known); facts is filled in whole.
typedef void (*RuvaloDescribeForeignNumber)(const char *fullDigits, RuvaloForeignFacts *facts);
// The country code's digits in fullDigits, or 0 when no plan has it.
typedef int (*RuvaloForeignCountryCodeLength)(const char *fullDigits);
// 1 when the country of that calling code dials a trunk 0 inside it.
typedef int (*RuvaloUsesTrunkZero)(int callingCode);
}

// The entry points' names, as dlsym finds them.
#define RUVALO_FOREIGNPLANS_ABI_SYMBOL "ruvalo_foreignplans_abi"
#define RUVALO_OPEN_FOREIGNPLANS_DATA_SYMBOL "ruvalo_open_foreignplans_data"
#define RUVALO_DESCRIBE_FOREIGN_NUMBER_SYMBOL "ruvalo_describe_foreign_number"
#define RUVALO_FOREIGN_COUNTRY_CODE_LENGTH_SYMBOL "ruvalo_foreign_country_code_length"
#define RUVALO_USES_TRUNK_ZERO_SYMBOL "ruvalo_uses_trunk_zero"
