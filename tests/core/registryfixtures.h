#pragma once

// Small registry files and folder helpers shared by the registry's tests.
#include "core/directories/cp1251.h"
#include "core/numbers/registrytrust.h"
#include "support/files.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace registryfixtures {

using namespace Qt::StringLiterals;

inline const QByteArray Header = "АВС/ DEF;От;До;Емкость;Оператор;Регион;Территория ГАР;ИНН\n";
inline const QByteArray MtsRow = "912;3000000;3999999;1000000;ПАО \"МТС\";-;Пермский край;7740000076\n";
inline const QByteArray Bom = "\xEF\xBB\xBF";

inline QByteArray windows1251(const QString &text)
{
    return encodeWindows1251(text);
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    return testsupport::writeBytes(path, bytes);
}

inline QByteArray readFile(const QString &path)
{
    return testsupport::readBytes(path);
}

// Relative path -> bytes (or link target) of everything under a folder, to
// see that nothing changed.
inline QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString name = QDir(dir).relativeFilePath(path);
        if (info.isSymLink())
            files.insert(name, "-> " + QFile::encodeName(info.symLinkTarget()));
        else if (info.isDir())
            files.insert(name + u'/', QByteArray());
        else
            files.insert(name, readFile(path));
    }
    return files;
}

// Version 1 and 2 of a small DEF file: 2 changes its operator at 912 4..,
// drops 912 5.., adds 912 6.. and 958 0..; 903 stays.
inline const QByteArray DefV1 = Bom + Header + MtsRow
    + "912;4000000;4999999;1000000;ПАО \"МТС\";-;Пермский край;7740000076\n"
      "912;5000000;5999999;1000000;ПАО \"МТС\";-;Пермский край;7740000076\n"
      "903;0000000;0999999;1000000;ПАО \"ВымпелКом\";-;Город Москва;7713076301\n";
inline const QByteArray DefV2 = Bom + Header + MtsRow
    + "912;4000000;4999999;1000000;ПАО \"МегаФон\";-;Пермский край;7812014560\n"
      "912;6000000;6999999;1000000;ПАО \"МТС\";-;Свердловская область;7740000076\n"
      "903;0000000;0999999;1000000;ПАО \"ВымпелКом\";-;Город Москва;7713076301\n"
      "958;0000000;0000099;100;ООО \"Ромашка\";-;Российская Федерация;1234567890\n";

// A file of rows ranges of 1000 numbers each from code's first number on,
// every operator named operatorName (padded to make the file bigger).
inline QByteArray generatedFile(const QByteArray &code, int rows, const QByteArray &operatorName,
                                int padding = 0)
{
    QByteArray bytes = Header;
    const QByteArray name = operatorName + QByteArray(padding, '.');
    for (int i = 0; i < rows; ++i) {
        const QByteArray from = QByteArray::number(i * 1000).rightJustified(7, '0');
        const QByteArray to = QByteArray::number(i * 1000 + 999).rightJustified(7, '0');
        bytes += code + ';' + from + ';' + to + ";1000;" + name + ";-;Пермский край;1\n";
    }
    return bytes;
}

// A registry home as the program has it: <root>/ruvalo/registry.
struct Home
{
    QTemporaryDir root;
    QTemporaryDir program;
    QTemporaryDir downloads;
    RegistryLocations locations() const
    {
        return {root.filePath(u"ruvalo/registry"_s), program.path(), root.path()};
    }
    QString user(const QString &name) const { return root.filePath(u"ruvalo/registry/"_s + name); }
    QString download(const QString &name, const QByteArray &bytes) const
    {
        const QString path = downloads.filePath(name);
        return writeFile(path, bytes) ? path : QString();
    }
};

} // namespace registryfixtures
