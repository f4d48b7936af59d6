#pragma once

#include "core/directories/cp1251.h"
#include "core/settings/inifile.h"
#include "support/files.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// Settings-file fixtures are written readably in the tests and stored as the
// program stores them: Windows-1251 with CR LF.
inline QByteArray iniBytes(const QString &text)
{
    QString crlf = text;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return encodeWindows1251(crlf);
}

inline QByteArray readAll(const QString &path)
{
    return testsupport::readBytes(path);
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    return testsupport::writeBytes(path, bytes);
}
