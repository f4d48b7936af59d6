// The settings file: bytes -> values restored into a fake main window, and
// the round trip restore, save, restore, which must give the same values, all
// in memory. Also the file format alone: what the writer writes reads back to
// itself.
#include "core/directories/recordline.h"
#include "core/settings/formstorage.h"
#include "core/settings/inifile.h"
#include "fuzzcommon.h"
#include "support/fakeform.h"

#include <cstdint>

using namespace Qt::StringLiterals;

using testsupport::FakeForm;

namespace {

void checkRestored(const FakeForm &form)
{
    for (const QString &name : testsupport::storedBoxNames()) {
        const QString text = form.texts.value(name);
        FUZZ_CHECK(text.size() <= IniFile::MaxValueLength);
        FUZZ_CHECK(text == trimBlanks(text));
        const QStringList items = form.items.value(name);
        FUZZ_CHECK(items.size() <= FormStorage::MaxRestoredItems);
        for (const QString &item : items)
            FUZZ_CHECK(item.size() <= IniFile::MaxValueLength);
    }
    // The contacts box's typed text is never restored.
    FUZZ_CHECK(form.texts.value(u"cbFindFriends"_s).isEmpty());
    FUZZ_CHECK(form.placement.left < form.placement.right);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // The format: a written file is a fixed point of reading and writing.
    IniFile ini;
    ini.parse(bytes);
    const QByteArray written = ini.toBytes();
    IniFile again;
    again.parse(written);
    FUZZ_CHECK(again.toBytes() == written);

    // Restore, save and restore again, on the file in memory as the store
    // reads and writes it.
    FakeForm first;
    FormStorage store(&first, QString());
    store.restoreFrom(ini);
    checkRestored(first);
    IniFile saved = ini;
    store.storeInto(saved, false);

    FakeForm second;
    FormStorage reread(&second, QString());
    IniFile savedAgain;
    savedAgain.parse(saved.toBytes());
    reread.restoreFrom(savedAgain);
    checkRestored(second);
    for (const QString &name : testsupport::storedBoxNames()) {
        FUZZ_CHECK(second.texts.value(name) == first.texts.value(name));
        FUZZ_CHECK(second.items.value(name) == first.items.value(name));
    }
    FUZZ_CHECK(second.placement == first.placement);
    return 0;
}
