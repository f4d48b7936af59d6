/*
 * Reads and writes whole files for tests. Writing truncates, then requires every byte written and
 * flushed; reading gives an empty array when the file cannot be opened.
 */
#include "support/files.h"

#include <QFile>

namespace testsupport {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()
        && file.flush();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace testsupport
