#pragma once

#include "core/directories/cp1251.h"
#include "core/settings/inifile.h"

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
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
