#include "core/settings/inifile.h"

#include "core/directories/cp1251.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool isIniBlank(QChar c)
{
    return c.unicode() <= 32;
}

QStringView trimmedView(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isIniBlank(s[begin]))
        ++begin;
    while (end > begin && isIniBlank(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

QString fold(QStringView name)
{
    return name.toString().toCaseFolded();
}

bool isQuotedPair(QStringView v)
{
    return v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front();
}

// Reading trims the value, so blanks at its ends survive only inside quotes.
bool needsQuotes(QStringView v)
{
    return isQuotedPair(v) || (!v.isEmpty() && (isIniBlank(v.front()) || isIniBlank(v.back())));
}

// A line break or NUL inside a value would end the line early and let the
// rest be read as keys of its own: such characters are written as blanks.
QString sanitizedValue(const QString &value)
{
    QString out = value;
    for (QChar &c : out) {
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            c = u' ';
    }
    return out;
}

// Not following a link: the file itself is a regular file and belongs to
// the user running the program.
bool isOwnRegularFile(const QString &path)
{
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

} // namespace

std::optional<int> parseIniInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return std::nullopt;
    quint64 value = 0;
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = 10 + (c - u'a');
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = 10 + (c - u'A');
        if (digit < 0)
            return std::nullopt;
        value = value * quint64(base) + quint64(digit);
        if (value > limit)
            return std::nullopt;
    }
    if (base == 16) {
        // Wraps like a 32-bit register: "$FFFFFFFF" is -1, "-$1" too.
        const quint32 bits = negative ? 0u - quint32(value) : quint32(value);
        return int(qint32(bits));
    }
    return negative ? int(-qint64(value)) : int(value);
}

IniFile::LoadResult IniFile::load(const QString &path)
{
    m_sections.clear();
    m_sectionIndex.clear();
    const QFileInfo info(path);
    if (!info.exists())
        return info.isSymLink() ? LoadResult::Unreadable : LoadResult::Missing;
    // Never open a FIFO or a device: the open could block forever.
    if (!info.isFile())
        return LoadResult::Unreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LoadResult::Unreadable;
    // read(n) allocates n bytes up front: ask for no more than the file holds.
    QByteArray bytes = file.read(std::min(file.size(), MaxFileSize) + 1);
    if (file.error() != QFileDevice::NoError)
        return LoadResult::Unreadable;
    LoadResult result = LoadResult::Loaded;
    if (bytes.size() > MaxFileSize) {
        // Keep only whole lines before the limit.
        bytes.truncate(MaxFileSize);
        const qsizetype lastBreak = std::max(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r'));
        bytes.truncate(lastBreak < 0 ? 0 : lastBreak);
        result = LoadResult::Truncated;
    }
    parse(bytes);
    return result;
}

bool IniFile::save(const QString &path, QString *errorString, SaveError *error) const
{
    const auto fail = [&](SaveError why, const QString &text) {
        if (errorString)
            *errorString = text;
        if (error)
            *error = why;
        return false;
    };
    // What the system said about the last failed call, taken at once.
    const auto systemError = [] {
        switch (errno) {
        case EACCES:
        case EPERM:
        case EROFS:
            return SaveError::ReadOnly;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return SaveError::DiskFull;
        default:
            return SaveError::Other;
        }
    };
    if (error)
        *error = SaveError::None;
    // The save replaces the file with a new one, and through a symbolic link
    // it would replace the link's target: that must be a plain file of the
    // user's own, or the save would take over someone else's file.
    QString target = path;
    if (QFileInfo(path).isSymLink()) {
        target = QFileInfo(path).canonicalFilePath();
        if (target.isEmpty() || !isOwnRegularFile(target))
            return fail(SaveError::NotOwnFile,
                        u"The settings file links to something that is not the user's own file"_s);
    }
    QSaveFile file(target);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const SaveError why = systemError();
        return fail(why, file.errorString());
    }
    const QByteArray bytes = toBytes();
    // Qt 6.4's commit() reports success even when the buffered data failed to
    // reach the disk (disk full) and then renames the torn file over the old
    // one, so the flush is checked here first.
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        const SaveError why = systemError();
        const QString text = file.errorString();
        file.cancelWriting();
        return fail(why, text);
    }
    errno = 0;
    if (!file.commit()) {
        const SaveError why = systemError();
        return fail(why, file.errorString());
    }
    return true;
}

void IniFile::parse(QByteArrayView bytes)
{
    m_sections.clear();
    m_sectionIndex.clear();
    m_sections.append(Section {});

    const QString text = decodeWindows1251(bytes);
    const QStringView all(text);
    qsizetype pos = 0;
    while (pos < all.size()) {
        qsizetype end = pos;
        while (end < all.size() && all[end] != u'\n' && all[end] != u'\r')
            ++end;
        const QStringView line = trimmedView(all.mid(pos, end - pos));
        // CR LF, LF and a lone CR all end a line.
        pos = end;
        if (pos < all.size() && all[pos] == u'\r')
            ++pos;
        if (pos < all.size() && all[pos] == u'\n')
            ++pos;

        if (line.isEmpty())
            continue;
        if (line.front() == u'[') {
            const qsizetype close = line.lastIndexOf(u']');
            if (close > 0) {
                Section section;
                section.name = trimmedView(line.mid(1, close - 1)).toString();
                m_sections.append(std::move(section));
                continue;
            }
        }
        Section &current = m_sections.back();
        const qsizetype eq = line.indexOf(u'=');
        Line entry;
        if (eq > 0 && !trimmedView(line.left(eq)).isEmpty()) {
            entry.key = trimmedView(line.left(eq)).toString();
            entry.value = trimmedView(line.mid(eq + 1)).toString();
            // Read a NUL the way it is written back (as a blank), so a value
            // survives a save unchanged.
            entry.value.replace(QChar(0), u' ');
            // The first of repeated keys is the one that counts.
            const QString folded = fold(entry.key);
            if (!current.keyIndex.contains(folded))
                current.keyIndex.insert(folded, current.lines.size());
        } else {
            entry.value = line.toString();
        }
        current.lines.append(std::move(entry));
    }
    rebuildSectionIndex();
}

QByteArray IniFile::toBytes() const
{
    QString out;
    bool afterSection = false;
    for (const Section &section : m_sections) {
        if (!section.name.isNull()) {
            if (afterSection)
                out += u"\r\n"_s;
            out += u'[' + section.name + u"]\r\n"_s;
            afterSection = true;
        }
        for (const Line &line : section.lines) {
            if (line.key.isEmpty())
                out += line.value;
            else
                out += line.key + u'=' + line.value;
            out += u"\r\n"_s;
        }
    }
    return encodeWindows1251(out);
}

void IniFile::rebuildSectionIndex()
{
    m_sectionIndex.clear();
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (m_sections[i].name.isNull())
            continue;
        const QString folded = fold(m_sections[i].name);
        if (!m_sectionIndex.contains(folded))
            m_sectionIndex.insert(folded, i);
    }
}

const IniFile::Section *IniFile::findSection(QStringView name) const
{
    const auto it = m_sectionIndex.constFind(fold(name));
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections[*it];
}

IniFile::Section &IniFile::sectionForWriting(QStringView name)
{
    const auto it = m_sectionIndex.constFind(fold(name));
    if (it != m_sectionIndex.constEnd())
        return m_sections[*it];
    if (m_sections.isEmpty())
        m_sections.append(Section {});
    Section section;
    section.name = name.toString();
    m_sections.append(std::move(section));
    m_sectionIndex.insert(fold(name), m_sections.size() - 1);
    return m_sections.back();
}

bool IniFile::hasSection(QStringView section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::hasKey(QStringView section, QStringView key) const
{
    const Section *s = findSection(section);
    return s && s->keyIndex.contains(fold(key));
}

QString IniFile::readString(QStringView section, QStringView key, const QString &defaultValue) const
{
    const Section *s = findSection(section);
    if (!s)
        return defaultValue;
    const auto it = s->keyIndex.constFind(fold(key));
    if (it == s->keyIndex.constEnd())
        return defaultValue;
    QStringView value = s->lines[*it].value;
    if (isQuotedPair(value))
        value = value.mid(1, value.size() - 2);
    return value.left(MaxValueLength).toString();
}

int IniFile::readInteger(QStringView section, QStringView key, int defaultValue) const
{
    if (!hasKey(section, key))
        return defaultValue;
    return parseIniInteger(readString(section, key)).value_or(defaultValue);
}

void IniFile::writeString(QStringView section, QStringView key, const QString &value)
{
    QString stored = sanitizedValue(value);
    if (needsQuotes(stored))
        stored = u'"' + stored + u'"';
    Section &s = sectionForWriting(section);
    const QString folded = fold(key);
    const auto it = s.keyIndex.constFind(folded);
    if (it != s.keyIndex.constEnd()) {
        s.lines[*it].value = stored;
        return;
    }
    s.keyIndex.insert(folded, s.lines.size());
    s.lines.append(Line {key.toString(), stored});
}

void IniFile::writeInteger(QStringView section, QStringView key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::eraseSection(QStringView section)
{
    const QString folded = fold(section);
    // One pass: a file may repeat a section hundreds of thousands of times,
    // and removing them one by one would move the rest each time.
    const qsizetype erased = m_sections.removeIf(
        [&folded](const Section &s) { return !s.name.isNull() && fold(s.name) == folded; });
    if (erased > 0)
        rebuildSectionIndex();
}

QStringList IniFile::keys(QStringView section) const
{
    QStringList out;
    if (const Section *s = findSection(section)) {
        for (const Line &line : s->lines) {
            if (!line.key.isEmpty())
                out.append(line.key);
        }
    }
    return out;
}
