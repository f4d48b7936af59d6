#include "core/help/helppage.h"

#include <QList>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 ElementCost = 40;
constexpr qint64 CellCost = 150;
constexpr qint64 PictureCost = 50;

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':' || c == u'.';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// A tag name as the browser's parser compares it: in lower case. An ASCII
// name is looked at where it stands in the page, its letter case ignored, so
// that a scan copies nothing; any other name is lowered once into a copy the
// scan keeps.
struct TagName
{
    QStringView text;
    bool ascii = true;

    bool is(QStringView lowerCaseAscii) const
    {
        return ascii && text.compare(lowerCaseAscii, Qt::CaseInsensitive) == 0;
    }
    friend bool operator==(const TagName &a, const TagName &b)
    {
        if (a.ascii != b.ascii)
            return false;
        return a.ascii ? a.text.compare(b.text, Qt::CaseInsensitive) == 0 : a.text == b.text;
    }
};

constexpr TagName TableName {u"table"};
constexpr TagName RowName {u"tr"};

// Elements that never hold others.
bool isVoid(const TagName &name)
{
    static const QStringView names[]
        = {u"area",  u"base", u"basefont", u"br",    u"col",    u"embed", u"hr", u"img",
           u"input", u"link", u"meta",     u"param", u"source", u"track", u"wbr"};
    return std::any_of(std::begin(names), std::end(names), [&name](QStringView n) { return name.is(n); });
}

bool isTableGroup(const TagName &name)
{
    return name.is(u"table") || name.is(u"thead") || name.is(u"tbody") || name.is(u"tfoot");
}

bool isCell(const TagName &name)
{
    return name.is(u"td") || name.is(u"th");
}

class Scan
{
public:
    HelpPageCost result;

    void text(qsizetype characters) { add(characters); }

    TagName name(QStringView written)
    {
        if (isAscii(written))
            return {written};
        m_lowered.append(written.toString().toLower());
        const QStringView lowered = m_lowered.constLast();
        return {lowered, isAscii(lowered)};
    }

    void open(const TagName &name)
    {
        if ((name.is(u"p") || name.is(u"li")) && !m_stack.isEmpty() && m_stack.last() == name) {
            popTo(m_stack.size() - 1);
        } else if (isCell(name)) {
            // A cell goes into the nearest row; without one the parser makes a table and a row.
            const qsizetype row = lastIndexOf([](const TagName &n) { return n == RowName; });
            if (row >= 0) {
                popTo(row + 1);
            } else {
                push(TableName);
                push(RowName);
            }
        } else if (name == RowName) {
            const qsizetype table = lastIndexOf([](const TagName &n) { return isTableGroup(n); });
            if (table >= 0)
                popTo(table + 1);
            else
                push(TableName);
        }
        qint64 cost = ElementCost;
        if (isCell(name))
            cost += CellCost;
        else if (name.is(u"img"))
            cost += PictureCost;
        add(cost);
        if (!isVoid(name))
            push(name);
    }

    void close(const TagName &name)
    {
        const qsizetype index = lastIndexOf([&name](const TagName &n) { return n == name; });
        if (index >= 0)
            popTo(index);
    }

private:
    template<class Match> qsizetype lastIndexOf(Match match) const
    {
        for (qsizetype i = m_stack.size() - 1; i >= 0; --i) {
            if (match(m_stack[i]))
                return i;
        }
        return -1;
    }

    void push(const TagName &name)
    {
        m_stack.append(name);
        if (name == TableName)
            ++m_tables;
        result.depth = std::max(result.depth, int(m_stack.size()));
        result.tableDepth = std::max(result.tableDepth, m_tables);
        if (result.depth > HelpPageLimits::MaxDepth || result.tableDepth > HelpPageLimits::MaxTableDepth)
            result.overLimit = true;
    }

    // Closes the elements from index on.
    void popTo(qsizetype index)
    {
        while (m_stack.size() > index) {
            if (m_stack.last() == TableName)
                --m_tables;
            m_stack.removeLast();
        }
    }

    void add(qint64 units)
    {
        // The table depth is bounded before it gets here, so this cannot overflow.
        result.cost += units << std::min(m_tables, HelpPageLimits::MaxTableDepth);
        if (result.cost > HelpPageLimits::MaxCost)
            result.overLimit = true;
    }

    // The scan stops at the first element past the depth limit, and one tag
    // opens at most three: the open elements fit without a heap allocation.
    QVarLengthArray<TagName, HelpPageLimits::MaxDepth + 3> m_stack;
    QList<QString> m_lowered; // the lowered copies non-ASCII names point into
    int m_tables = 0;
};

} // namespace

QString DecodeHelpText(QByteArrayView data, bool html)
{
    QStringDecoder decoder
        = html ? QStringDecoder::decoderForHtml(data) : QStringDecoder(QStringDecoder::Utf8);
    if (decoder.isValid()) {
        QString text = decoder.decode(data);
        if (!decoder.hasError())
            return text;
    }
    QStringDecoder ansi("windows-1251");
    if (ansi.isValid())
        return ansi.decode(data);
    return QString::fromLatin1(data);
}

HelpPageCost HelpPageLimits::estimate(QStringView html)
{
    Scan scan;
    const qsizetype size = html.size();
    qsizetype i = 0;
    while (i < size && !scan.result.overLimit) {
        const qsizetype tag = html.indexOf(u'<', i);
        const qsizetype textEnd = tag < 0 ? size : tag;
        scan.text(textEnd - i);
        i = textEnd;
        if (i >= size || scan.result.overLimit)
            break;
        const bool closing = i + 1 < size && html[i + 1] == u'/';
        const qsizetype nameStart = i + (closing ? 2 : 1);
        if (nameStart >= size || !isAsciiLetter(html[nameStart])) {
            // Not a tag: a plain '<'.
            scan.text(1);
            ++i;
            continue;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < size && isNameChar(html[nameEnd]))
            ++nameEnd;
        // Quotes are not looked at: a '>' inside an attribute ends the tag
        // here and the rest counts as text, which can only cost more.
        const qsizetype end = html.indexOf(u'>', nameEnd);
        const qsizetype next = end < 0 ? size : end + 1;
        scan.text(next - i);
        const TagName name = scan.name(html.sliced(nameStart, nameEnd - nameStart));
        if (closing)
            scan.close(name);
        else
            scan.open(name);
        i = next;
    }
    return scan.result;
}
