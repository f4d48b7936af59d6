#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// Writes bytes as the whole file at path; false when any of it failed.
bool writeBytes(const QString &path, const QByteArray &bytes);

// The whole file at path, or nothing when it cannot be read.
QByteArray readBytes(const QString &path);

} // namespace testsupport
