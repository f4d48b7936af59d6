// The settings file: bytes -> values restored into a fake main window, and
// the round trip restore, save, restore, which must give the same values.
// Also the file format alone: what the writer writes reads back to itself.
#include "core/directories/recordline.h"
#include "core/settings/formstorage.h"
#include "core/settings/inifile.h"
#include "fuzzcommon.h"

#include <QMap>

#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

const QStringList BoxNames = {u"search"_s, u"searchmobil"_s, u"searchcountry"_s, u"cbFindFriends"_s};

// The main window as the store sees it, at its design placement.
class FakeForm : public FormStorageHost
{
public:
    FakeForm()
    {
        placement.left = 321;
        placement.top = 218;
        placement.right = 321 + 381;
        placement.bottom = 218 + 332;
        for (const QString &name : BoxNames) {
            texts.insert(name, QString());
            items.insert(name, QStringList());
        }
    }

    WindowPlacement windowPlacement() const override { return placement; }
    void setWindowPlacement(const WindowPlacement &p) override { placement = p; }
    void setWindowState(WindowState s) override { state = s; }
    bool isApplicationMinimized() const override { return false; }
    void queueApplicationMinimize() override { ++minimizeQueued; }
    QSize primaryScreenSize() const override { return {1024, 768}; }
    int screenPixelsPerInch() const override { return 96; }
    QString comboText(const QString &name) const override { return texts.value(name); }
    void setComboText(const QString &name, const QString &text) override
    {
        if (texts.contains(name))
            texts[name] = text;
    }
    QStringList comboItems(const QString &name) const override { return items.value(name); }
    void setComboItems(const QString &name, const QStringList &list) override
    {
        if (items.contains(name))
            items[name] = list;
    }
    void reportSaveFailure(const QString &message) override { failures.append(message); }

    WindowPlacement placement;
    WindowState state = WindowState::Normal;
    int minimizeQueued = 0;
    QMap<QString, QString> texts;
    QMap<QString, QStringList> items;
    QStringList failures;
};

void checkRestored(const FakeForm &form)
{
    for (const QString &name : BoxNames) {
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

    const QString path = fuzz::writeScratchFile(u"kvRuvalo.ini"_s, bytes);
    FakeForm first;
    FormStorage store(&first, path);
    store.RestoreSettings();
    FUZZ_CHECK(store.isRestored());
    checkRestored(first);
    FUZZ_CHECK(store.SaveSettings());
    FUZZ_CHECK(first.failures.isEmpty());

    FakeForm second;
    FormStorage reread(&second, path);
    reread.RestoreSettings();
    checkRestored(second);
    for (const QString &name : BoxNames) {
        FUZZ_CHECK(second.texts.value(name) == first.texts.value(name));
        FUZZ_CHECK(second.items.value(name) == first.items.value(name));
    }
    FUZZ_CHECK(second.placement == first.placement);
    return 0;
}
