// Writes the manual page ruvalo(1) at build time:
//   ruvalo_makemanpage VERSION OUTPUT
#include "cli/manpage.h"

#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Exactly two arguments, the version and the output path; anything else is a usage error with
    // exit code 2, apart from exit code 1 for a failed write.
    if (argc != 3) {
        std::fputs("usage: ruvalo_makemanpage VERSION OUTPUT\n", stderr);
        return 2;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "ruvalo_makemanpage: %s\n", qPrintable(out.errorString()));
        return 1;
    }
    const QByteArray page = ManPage(QString::fromLocal8Bit(argv[1])).toUtf8();
    // A short write or a failed flush both count as failure, so a partly written page ends with
    // exit code 1.
    if (out.write(page) != page.size() || !out.flush()) {
        std::fprintf(stderr, "ruvalo_makemanpage: %s\n", qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
