// ruvalo_makeforeigndata FILE: writes the foreign plans module's data file
// from the system's libphonenumber and libgeocoding (their metadata and the
// geocoder's Russian and English tables); the build runs it.
#include "core/numbers/foreignplansdata.h"
#include "core/numbers/foreignplanslibrary.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!ForeignPlansData::write(argv[1], foreignplanslibrary::metadata(), foreignplanslibrary::places(),
                                 error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
