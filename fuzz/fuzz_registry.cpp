// Registry files: any bytes -> ranges, counted problems and lookups, read
// from memory and from disk, and imported only when they pass the checks,
// never changing the files already in use.
#include "core/numbers/registry.h"
#include "core/numbers/registryimport.h"
#include "core/numbers/registryindex.h"
#include "fuzzcommon.h"

#include <QDir>

#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint64_t CodeFactor = 10'000'000;

void checkTable(const RegistryTable &table, const RegistryFileStatus &status, QChar digit)
{
    FUZZ_CHECK(status.rows == table.size());
    FUZZ_CHECK(status.badRows >= 0 && status.problems.size() <= MaxQuotedProblems);
    FUZZ_CHECK(status.problems.size() <= status.badRows);
    const auto &entries = table.entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const RegistryTable::Entry &e = entries[i];
        // A range never leaves its code.
        FUZZ_CHECK(e.first / CodeFactor == e.last() / CodeFactor);
        FUZZ_CHECK(e.first / CodeFactor >= 100 || digit.isNull());
        if (!digit.isNull())
            FUZZ_CHECK(e.first / (CodeFactor * 100) == std::uint64_t(digit.unicode() - u'0'));
        if (i > 0)
            FUZZ_CHECK(entries[i - 1].first <= e.first);
        if (i < 200) {
            bool found = false;
            for (qsizetype at : table.find(e.first))
                found = found || entries[size_t(at)].first <= e.first;
            FUZZ_CHECK(found);
            for (qsizetype at : table.find(e.last()))
                FUZZ_CHECK(entries[size_t(at)].first <= e.last() && entries[size_t(at)].last() >= e.last());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    RegistryTable any;
    RegistryFileStatus anyStatus;
    const bool header = any.parse(bytes, QChar(), anyStatus);
    any.finish();
    FUZZ_CHECK(header == anyStatus.error.isEmpty());
    checkTable(any, anyStatus, QChar());

    // From disk, as the program reads it: the same ranges.
    const QString dir = fuzz::scratchDir();
    const QString path = fuzz::writeScratchFile(u"DEF-9xx.csv"_s, bytes);
    RegistryTable nine;
    RegistryFileStatus nineStatus;
    FUZZ_CHECK(ReadRegistryFile(path, u'9', nine, nineStatus) == header);
    nine.finish();
    checkTable(nine, nineStatus, u'9');
    FUZZ_CHECK(nineStatus.rows + nineStatus.badRows == anyStatus.rows + anyStatus.badRows);

    // An import into a user folder that already holds a copy: installed
    // exactly as given, or the old copy stays as it was. The folder is made
    // once and put back only after an import that changed it.
    const QString user = dir + u"user"_s;
    const QByteArray old = "АВС/ DEF;От;До;Оператор;Регион\n912;0;99;Старый;Пермь\n";
    static bool userFolderMade = false;
    if (!userFolderMade) {
        QDir().mkpath(user);
        fuzz::writeScratchFile(u"user/DEF-9xx.csv"_s, old);
        userFolderMade = true;
    }
    const RegistryImportResult result = ImportRegistryFiles({path}, {user, QString()});
    QStringList names = QDir(user).entryList(QDir::Files | QDir::Hidden);
    FUZZ_CHECK(!result.text().isEmpty());
    if (result.ok) {
        FUZZ_CHECK(result.files.size() == 1);
        // No temporary file is left: the copy, the update's lock and the index of the copy.
        names.removeOne(u".update.lock"_s);
        names.removeOne(RegistryIndexName.toString());
        FUZZ_CHECK(names == QStringList {result.files[0].name});
        FUZZ_CHECK(fuzz::readScratchFile(QDir(user).filePath(result.files[0].name)) == bytes);
        QDir(user).removeRecursively();
        QDir().mkpath(user);
        fuzz::writeScratchFile(u"user/DEF-9xx.csv"_s, old);
    } else {
        FUZZ_CHECK(!result.error.isEmpty());
        FUZZ_CHECK(names == QStringList {u"DEF-9xx.csv"_s});
        FUZZ_CHECK(fuzz::readScratchFile(QDir(user).filePath(u"DEF-9xx.csv"_s)) == old);
    }
    FUZZ_CHECK(fuzz::readScratchFile(path) == bytes);
    return 0;
}
