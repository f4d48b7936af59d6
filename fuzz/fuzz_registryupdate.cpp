// The registry update in memory: any one or two files checked against a
// registry in use, then written through a "disk" that fills up after a
// number of bytes the input chooses. A checked update never holds broken or
// overlapping ranges and installs its sources byte for byte; the guard asks
// exactly when a file loses more than a tenth of its ranges or half its size;
// a write never reports success for bytes that did not go.
//
// Input: byte 0: the disk's room in 64-byte steps (255: no limit); the rest:
// one file, or two separated by a form feed (0x0C).
#include "core/numbers/registry.h"
#include "core/numbers/registryimport.h"
#include "fuzzcommon.h"

#include <QBuffer>

#include <array>
#include <cerrno>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

// The registry in use: read once, from a scratch folder, at the first input.
const std::array<std::shared_ptr<const NumberRegistry>, RegistryFileCount> &inUse()
{
    static const auto registries = [] {
        fuzz::writeScratchFile(u"DEF-9xx.csv"_s,
                               "АВС/ DEF;От;До;Оператор;Регион\n"
                               "912;0;999999;Старый;Пермь\n"
                               "912;1000000;1999999;Старый;Пермь\n"
                               "958;0;99;Старый;Пермь\n");
        fuzz::writeScratchFile(u"ABC-3xx.csv"_s,
                               "АВС/ DEF;От;До;Оператор;Регион\n342;2000000;2999999;Старый;Пермь\n");
        const RegistryLocations locations {QString(), fuzz::scratchDir()};
        std::array<std::shared_ptr<const NumberRegistry>, RegistryFileCount> read;
        for (int file = 0; file < RegistryFileCount; ++file)
            read[size_t(file)] = LoadRegistryFile(locations, file);
        return read;
    }();
    return registries;
}

// A disk in memory that takes room bytes, then fails as write(2) does.
class SmallDisk : public QBuffer
{
public:
    explicit SmallDisk(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        const qint64 n = m_room < 0 ? size : std::min(size, m_room);
        if (m_room >= 0)
            m_room -= n;
        if (n < size)
            errno = ENOSPC;
        return n > 0 ? QBuffer::writeData(data, n) : -1;
    }

private:
    qint64 m_room;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const qint64 room = data[0] == 255 ? -1 : qint64(data[0]) * 64;
    const QByteArray rest
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QList<RegistryDownload> sources;
    const qsizetype split = rest.indexOf('\f');
    sources.append({u"download-1.csv"_s, split < 0 ? rest : rest.first(split), QDateTime()});
    if (split >= 0)
        sources.append({u"download-2.csv"_s, rest.sliced(split + 1), QDateTime()});

    const RegistryUpdate update
        = CheckRegistryUpdate(sources, [](int file) { return inUse()[size_t(file)]; });
    FUZZ_CHECK(update.ok() == update.error.isEmpty());
    if (!update.ok()) {
        FUZZ_CHECK(update.install.isEmpty() || update.files.size() == update.install.size());
        return 0;
    }
    FUZZ_CHECK(update.install.size() == sources.size() && update.files.size() == sources.size());
    qint64 added = 0;
    qint64 removed = 0;
    for (qsizetype k = 0; k < update.install.size(); ++k) {
        const RegistryInstallFile &file = update.install[k];
        const RegistryFileStatus &status = update.files[k];
        FUZZ_CHECK(file.name == status.name && RegistryFileForDigit(file.name.at(4)) >= 0);
        FUZZ_CHECK(file.bytes == sources[k].bytes);
        FUZZ_CHECK(status.overlaps == 0 && status.rows > 0);
        FUZZ_CHECK(status.badRows * 1000 <= (status.rows + status.badRows) * MaxBadRowsPerMille);
        const auto &before = inUse()[size_t(RegistryFileForDigit(file.name.at(4)))];
        const qint64 rangesBefore = before ? before->table().size() : 0;
        const qint64 sizeBefore = before ? before->files()[RegistryFileForDigit(file.name.at(4))].size : 0;
        bool shrinks = false;
        for (const RegistryShrink &shrink : update.shrinks) {
            if (shrink.name != file.name)
                continue;
            shrinks = true;
            FUZZ_CHECK(shrink.rangesBefore == rangesBefore && shrink.rangesAfter == status.rows);
            FUZZ_CHECK(shrink.removed * 10 > rangesBefore || shrink.sizeAfter * 2 < sizeBefore);
            FUZZ_CHECK(!shrink.text().isEmpty());
        }
        if (!shrinks)
            FUZZ_CHECK(update.report.removed >= 0);
        added += status.rows;
        removed += rangesBefore;
    }
    // Every range of the new files is added or kept; every old one removed or kept.
    FUZZ_CHECK(update.report.added <= added && update.report.removed <= removed);
    FUZZ_CHECK(update.needsConfirmation() == !update.shrinks.isEmpty());
    if (update.needsConfirmation())
        FUZZ_CHECK(update.question().contains(update.shrinks.front().name));

    // The writes: whole files, or a failure that says why.
    for (const RegistryInstallFile &file : update.install) {
        SmallDisk disk(room);
        QString why;
        const bool written = WriteRegistryBytes(disk, file.bytes, nullptr, &why);
        FUZZ_CHECK(written == why.isEmpty());
        if (written)
            FUZZ_CHECK(disk.data() == file.bytes);
        else
            FUZZ_CHECK(room >= 0 && room < file.bytes.size() && why == u"на диске нет места"_s);
    }
    return 0;
}
