/*
 * Keeps the numbers looked up as a newest-first list of at most MaxItems distinct texts and maps
 * it to one INI section. add works on the list in memory. restore and store convert between the
 * list and an IniFile that is already loaded, and load and save wrap them around reading the whole
 * file, so a save rewrites the file with its other sections read back in.
 */
#include "core/settings/numberhistory.h"

#include "core/settings/inifile.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView KeyCount = u"Count";
constexpr QStringView KeyItemPrefix = u"Item";

QString itemKey(int index)
{
    return KeyItemPrefix.toString() + QString::number(index);
}

} // namespace

void NumberHistory::add(const QString &number)
{
    // The settings file is Windows-1251: dashes it lacks become '-', so the
    // number reads back the same.
    QString text = number.simplified();
    for (QChar &c : text) {
        if ((c >= u'\u2010' && c <= u'\u2015') || c == u'\u2212')
            c = u'-';
    }
    if (text.isEmpty())
        return;
    // Removing before prepending keeps each text once: adding "555" to ["1", "555"] gives ["555",
    // "1"].
    m_items.removeAll(text);
    m_items.prepend(text);
    if (m_items.size() > MaxItems)
        m_items.resize(MaxItems);
}

void NumberHistory::restore(const IniFile &ini)
{
    m_items.clear();
    // A damaged count of 1000 still reads at most MaxItems keys, and duplicates in the file are
    // skipped, so fewer may result.
    const int count = std::clamp(ini.readInteger(IniSection, KeyCount, 0), 0, MaxItems);
    for (int i = 0; i < count; ++i) {
        const QString text = ini.readString(IniSection, itemKey(i)).simplified();
        if (!text.isEmpty() && !m_items.contains(text))
            m_items.append(text);
    }
}

void NumberHistory::store(IniFile &ini) const
{
    // Erasing first drops ItemN keys left over from a longer list; an empty history leaves no
    // section at all.
    ini.eraseSection(IniSection);
    if (m_items.isEmpty())
        return;
    ini.writeInteger(IniSection, KeyCount, int(m_items.size()));
    for (int i = 0; i < m_items.size(); ++i)
        ini.writeString(IniSection, itemKey(i), m_items[i]);
}

void NumberHistory::load(const QString &path)
{
    IniFile ini;
    ini.load(path);
    restore(ini);
}

bool NumberHistory::save(const QString &path) const
{
    IniFile ini;
    const IniFile::LoadResult loaded = ini.load(path);
    // A file that could not be read whole would lose the rest of its settings.
    if (loaded == IniFile::LoadResult::Unreadable || loaded == IniFile::LoadResult::Truncated)
        return false;
    store(ini);
    // The folder may not exist yet on a first save.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ini.save(path);
}
