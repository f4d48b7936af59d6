/*
 * Writes an OpenTarget as one line and reads it back: "number:" plus the text, or "entry:" plus
 * the tab, a colon and the record line. The output of toString parses back to the same target.
 */
#include "core/desktopsearch/opentarget.h"

#include "core/directories/directories.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView NumberPrefix = u"number:";
constexpr QStringView EntryPrefix = u"entry:";

bool isOneLine(QStringView text)
{
    // Empty text, text longer than MaxOpenTargetSize, and text holding a CR or LF are never a
    // target.
    return !text.isEmpty() && text.size() <= MaxOpenTargetSize && !text.contains(u'\n')
        && !text.contains(u'\r');
}

} // namespace

OpenTarget OpenTarget::forNumber(const QString &text)
{
    OpenTarget target;
    target.kind = Kind::Number;
    target.number = text;
    return target;
}

OpenTarget OpenTarget::forEntry(int tab, const QString &line)
{
    OpenTarget target;
    target.kind = Kind::Entry;
    target.tab = tab;
    target.line = line;
    return target;
}

OpenTarget OpenTarget::parse(QStringView text)
{
    if (!isOneLine(text))
        return {};
    if (text.startsWith(NumberPrefix))
        return forNumber(text.sliced(NumberPrefix.size()).toString());
    if (text.startsWith(EntryPrefix)) {
        const QStringView rest = text.sliced(EntryPrefix.size());
        const qsizetype colon = rest.indexOf(u':');
        bool ok = false;
        // The colon must follow exactly one character, so only a single-digit tab parses.
        // "entry:3:x" gives tab 3 and line "x"; an empty line after the colon is refused.
        const int tab = colon == 1 ? rest.first(1).toInt(&ok) : -1;
        if (ok && tab >= 0 && tab < DirectoryCount && colon + 1 < rest.size())
            return forEntry(tab, rest.sliced(colon + 1).toString());
    }
    return {};
}

QString OpenTarget::toString() const
{
    switch (kind) {
    case Kind::Number:
        return NumberPrefix.toString() + number;
    case Kind::Entry:
        return EntryPrefix.toString() + QString::number(tab) + u':' + line;
    case Kind::None:
        break;
    }
    // None writes as an empty string, which parse reads back as None.
    return {};
}
