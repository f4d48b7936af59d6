#include "core/settings/formstorage.h"

#include "core/directories/recordline.h"
#include "core/settings/inifile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <climits>
#include <map>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView KeyFormVersion = u"FormVersion";
constexpr QStringView KeyFlags = u"Flags";
constexpr QStringView KeyShowCmd = u"ShowCmd";
constexpr QStringView KeyPixelsPerInch = u"PixelsPerInch";
constexpr QStringView KeyMinMaxPos = u"MinMaxPos";
constexpr QStringView KeyNormPos = u"NormPos";
constexpr QStringView KeyVisible = u"Visible";
constexpr QStringView KeyCount = u"Count";
constexpr QStringView KeyItemPrefix = u"Item";

// Why the settings were not saved; %1 is the file's name.
constexpr QStringView UnreadableMessage
    = u"Настройки не сохранены: файл %1 есть, но прочитать его нельзя (это папка или особый файл, "
      u"или нет прав на чтение). Чтобы не потерять его содержимое, он оставлен как есть.";
constexpr QStringView NotOwnFileMessage
    = u"Настройки не сохранены: %1 — ссылка на файл другого пользователя или не на обычный файл.";
constexpr QStringView ReadOnlyMessage
    = u"Настройки не сохранены: файл %1 или его папка доступны только для чтения.";
constexpr QStringView DiskFullMessage = u"Настройки не сохранены в файл %1: на диске нет места.";
constexpr QStringView WriteFailedMessage = u"Настройки не сохранены: ошибка записи в файл %1.";
constexpr QStringView OversizedBackupTakenMessage
    = u"Настройки не сохранены: файл %1 больше 8 МБ — это не файл настроек программы, а %1.bak, "
      u"куда его можно было бы отложить, уже есть. Перенесите или удалите один из них.";
constexpr QStringView OversizedNotMovedMessage
    = u"Настройки не сохранены: файл %1 больше 8 МБ — это не файл настроек программы, "
      u"а переименовать его в %1.bak не удалось.";
// What a save did besides.
constexpr QStringView OversizedMovedMessage
    = u"Файл %1 был больше 8 МБ — это не файл настроек программы. Он сохранён как %1.bak, "
      u"а настройки записаны в новый файл %1.";
static_assert(IniFile::MaxFileSize == 8 * 1024 * 1024, "the messages name the limit");

constexpr int FormVersion = 0;
constexpr int ShowCmdMinimized = 2;

// StoredProps, always processed in this order.
struct StoredProp
{
    QStringView component;
    bool isList; // "Items" when true, else "Text"
};
constexpr std::array<StoredProp, 7> StoredProps = {{
    {u"search", false},
    {u"search", true},
    {u"searchcountry", true},
    {u"searchcountry", false},
    {u"searchmobil", false},
    {u"searchmobil", true},
    {u"cbFindFriends", true},
}};

QString textKey(QStringView component)
{
    return component.toString() + u"_Text"_s;
}

QString listSection(QStringView component)
{
    return FormStorage::IniSection.toString() + u'.' + component.toString() + u"_Items"_s;
}

QString itemKey(int index)
{
    return KeyItemPrefix.toString() + QString::number(index);
}

QString screenSuffix(QSize size)
{
    return u"(%1x%2)"_s.arg(size.width()).arg(size.height());
}

QString fourNumbers(int a, int b, int c, int d)
{
    return u"%1,%2,%3,%4"_s.arg(a).arg(b).arg(c).arg(d);
}

// Words of a position value: separated by commas and blanks, empty words skipped.
QList<QStringView> positionWords(QStringView value)
{
    QList<QStringView> words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= value.size(); ++i) {
        const bool separator = i == value.size() || value[i] == u',' || isBlankChar(value[i]);
        if (separator) {
            if (start >= 0)
                words.append(value.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return words;
}

int wordOr(const QList<QStringView> &words, int index, int fallback)
{
    if (index >= words.size())
        return fallback;
    return parseIniInteger(words[index]).value_or(fallback);
}

// "Item" followed by an index written the way a save writes it (no sign, no
// leading zero), in any letter case; -1 for any other key.
int itemIndex(QStringView key)
{
    if (key.size() <= KeyItemPrefix.size() || !key.startsWith(KeyItemPrefix, Qt::CaseInsensitive))
        return -1;
    const QStringView digits = key.sliced(KeyItemPrefix.size());
    if (digits.size() > 1 && digits.front() == u'0')
        return -1;
    qint64 index = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
        index = index * 10 + (c.unicode() - u'0');
        if (index > INT_MAX)
            return -1;
    }
    return int(index);
}

// The history entries "Item0" to "Item<count - 1>" that the section holds, in
// index order. Only keys that are there become entries: a "Count" far beyond
// them must not fill the box with blank entries that every save writes back.
QStringList restoredItems(const IniFile &ini, const QString &section, int count)
{
    std::map<int, QString> found;
    for (const QString &key : ini.keys(section)) {
        const int index = itemIndex(key);
        if (index >= 0 && index < count && !found.count(index))
            found.emplace(index, ini.readString(section, key));
    }
    QStringList items;
    items.reserve(qsizetype(std::min<size_t>(found.size(), FormStorage::MaxRestoredItems)));
    for (const auto &entry : found) {
        if (items.size() >= FormStorage::MaxRestoredItems)
            break;
        items.append(entry.second);
    }
    return items;
}

// The suffixed key first; the plain one when that is absent or empty.
QString readPositionValue(const IniFile &ini, QStringView key, const QString &suffix)
{
    QString value = ini.readString(FormStorage::IniSection, key.toString() + suffix);
    if (value.isEmpty())
        value = ini.readString(FormStorage::IniSection, key);
    return value;
}

} // namespace

FormStorage::FormStorage(FormStorageHost *host, const QString &path) : m_host(host), m_path(path) { }

QString FormStorage::defaultPath()
{
    // There is no machine-wide Windows directory here: the bare file name
    // lives in the user's configuration directory ($XDG_CONFIG_HOME).
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/'
        + IniFileName.toString();
}

void FormStorage::RestoreSettings()
{
    m_saved = false;
    m_failureReported = false;
    IniFile ini;
    // A missing, unreadable or oversized file simply restores less.
    ini.load(m_path);
    restoreFrom(ini);
    m_restored = true;
}

void FormStorage::restoreFrom(const IniFile &ini)
{
    if (ini.readInteger(IniSection, KeyFormVersion, 0) >= 0) {
        restorePlacement(ini);
        restoreState(ini);
        restoreProperties(ini);
    }
}

void FormStorage::restorePlacement(const IniFile &ini)
{
    WindowPlacement placement = m_host->windowPlacement();
    const QString suffix = screenSuffix(m_host->primaryScreenSize());
    placement.flags = ini.readInteger(IniSection, KeyFlags, placement.flags);

    bool found = false;
    const QString minMax = readPositionValue(ini, KeyMinMaxPos, suffix);
    if (!minMax.isEmpty()) {
        const auto words = positionWords(minMax);
        placement.minPosition = QPoint(wordOr(words, 0, 0), wordOr(words, 1, 0));
        placement.maxPosition = QPoint(wordOr(words, 2, 0), wordOr(words, 3, 0));
        found = true;
    }
    const QString norm = readPositionValue(ini, KeyNormPos, suffix);
    if (!norm.isEmpty()) {
        const auto words = positionWords(norm);
        const WindowPlacement current = placement;
        placement.left = wordOr(words, 0, current.left);
        placement.top = wordOr(words, 1, current.top);
        placement.right = wordOr(words, 2, current.right);
        placement.bottom = wordOr(words, 3, current.bottom);
        found = true;
    }
    const int pixelsPerInch = m_host->screenPixelsPerInch();
    if (found && ini.readInteger(IniSection, KeyPixelsPerInch, pixelsPerInch) == pixelsPerInch
        && placement.left < placement.right)
        m_host->setWindowPlacement(placement);
}

void FormStorage::restoreState(const IniFile &ini)
{
    switch (ini.readInteger(IniSection, KeyShowCmd, 0)) {
    case 2:
    case 6:
    case 7:
        // The window itself stays normal; the application goes to the tray
        // once the event loop runs.
        m_host->setWindowState(FormStorageHost::WindowState::Normal);
        m_host->queueApplicationMinimize();
        break;
    case 3:
        m_host->setWindowState(FormStorageHost::WindowState::Maximized);
        break;
    default:
        m_host->setWindowState(FormStorageHost::WindowState::Normal);
        break;
    }
}

void FormStorage::restoreProperties(const IniFile &ini)
{
    for (const StoredProp &prop : StoredProps) {
        const QString name = prop.component.toString();
        if (!prop.isList) {
            const QString text = ini.readString(IniSection, textKey(name), m_host->comboText(name));
            m_host->setComboText(name, trimBlanks(text));
            continue;
        }
        const QString section = listSection(name);
        const int count = parseIniInteger(trimBlanks(ini.readString(section, KeyCount, u"0"_s))).value_or(0);
        if (count <= 0)
            continue;
        const QStringList items = restoredItems(ini, section, count);
        if (!items.isEmpty())
            m_host->setComboItems(name, items);
    }
}

bool FormStorage::SaveSettings()
{
    return save(false);
}

void FormStorage::saveAtDestruction()
{
    if (m_restored && !m_saved)
        save(true);
}

void FormStorage::reportFailure(bool destroying, const QString &message)
{
    // The try at destruction belongs to the same close: the user has been
    // told once already and is not asked to answer the same box again.
    if (destroying && m_failureReported)
        return;
    m_failureReported = true;
    m_host->reportSaveFailure(message.arg(IniFileName));
}

bool FormStorage::setOversizedAside(bool destroying)
{
    const QString backup = m_path + BackupSuffix.toString();
    // An earlier backup is the user's to keep: it is never replaced.
    if (QFileInfo(backup).exists() || QFileInfo(backup).isSymLink()) {
        reportFailure(destroying, OversizedBackupTakenMessage.toString());
        return false;
    }
    if (!QFile::rename(m_path, backup)) {
        reportFailure(destroying, OversizedNotMovedMessage.toString());
        return false;
    }
    m_host->reportSaveNotice(OversizedMovedMessage.toString().arg(IniFileName));
    return true;
}

bool FormStorage::save(bool destroying)
{
    if (!m_restored)
        return true;

    // Other sections and unknown keys of the old file are kept. A file that
    // exists but cannot be read is not replaced by one that would lose them.
    // A file larger than the read limit was read only in part; writing it
    // back would cut it there.
    IniFile ini;
    const IniFile::LoadResult loaded = ini.load(m_path);
    if (loaded == IniFile::LoadResult::Unreadable) {
        reportFailure(destroying, UnreadableMessage.toString());
        return false;
    }
    // It is kept whole beside, and the settings start a new file.
    if (loaded == IniFile::LoadResult::Truncated) {
        if (!setOversizedAside(destroying))
            return false;
        ini = IniFile();
    }

    storeInto(ini, destroying);

    // The configuration directory may not exist yet on a fresh account.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    IniFile::SaveError error = IniFile::SaveError::None;
    if (!ini.save(m_path, nullptr, &error)) {
        switch (error) {
        case IniFile::SaveError::NotOwnFile:
            reportFailure(destroying, NotOwnFileMessage.toString());
            break;
        case IniFile::SaveError::ReadOnly:
            reportFailure(destroying, ReadOnlyMessage.toString());
            break;
        case IniFile::SaveError::DiskFull:
            reportFailure(destroying, DiskFullMessage.toString());
            break;
        case IniFile::SaveError::None:
        case IniFile::SaveError::Other:
            reportFailure(destroying, WriteFailedMessage.toString());
            break;
        }
        return false;
    }
    m_saved = true;
    m_failureReported = false;
    return true;
}

void FormStorage::storeInto(IniFile &ini, bool destroying) const
{
    ini.writeInteger(IniSection, KeyFormVersion, FormVersion);

    const WindowPlacement placement = m_host->windowPlacement();
    const int showCmd = m_host->isApplicationMinimized() ? ShowCmdMinimized : placement.showCmd;
    const QString suffix = screenSuffix(m_host->primaryScreenSize());
    const QString minMax = fourNumbers(placement.minPosition.x(), placement.minPosition.y(),
                                       placement.maxPosition.x(), placement.maxPosition.y());
    const QString norm = fourNumbers(placement.left, placement.top, placement.right, placement.bottom);
    ini.writeInteger(IniSection, KeyFlags, placement.flags);
    ini.writeInteger(IniSection, KeyShowCmd, showCmd);
    ini.writeInteger(IniSection, KeyPixelsPerInch, m_host->screenPixelsPerInch());
    ini.writeString(IniSection, KeyMinMaxPos.toString() + suffix, minMax);
    ini.writeString(IniSection, KeyMinMaxPos, minMax);
    ini.writeString(IniSection, KeyNormPos.toString() + suffix, norm);
    ini.writeString(IniSection, KeyNormPos, norm);
    ini.writeInteger(IniSection, KeyVisible, destroying ? 1 : 0);

    for (const StoredProp &prop : StoredProps) {
        const QString name = prop.component.toString();
        if (!prop.isList) {
            ini.writeString(IniSection, textKey(name), trimBlanks(m_host->comboText(name)));
            continue;
        }
        const QString section = listSection(name);
        ini.eraseSection(section);
        const QStringList items = m_host->comboItems(name);
        if (items.isEmpty())
            continue;
        ini.writeInteger(section, KeyCount, int(std::min<qsizetype>(items.size(), INT_MAX)));
        for (int i = 0; i < items.size(); ++i)
            ini.writeString(section, itemKey(i), items[i]);
    }
}
