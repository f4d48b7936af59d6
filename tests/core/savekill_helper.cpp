// Saves the settings file over and over, alternating between two contents,
// until it is killed. Prints "saved" after each complete save.
#include "savekillfixture.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const IniFile variants[2] = {saveKillVariant(0), saveKillVariant(1)};
    for (long i = 0;; ++i) {
        if (!variants[i % 2].save(path))
            return 1;
        std::puts("saved");
        std::fflush(stdout);
    }
}
