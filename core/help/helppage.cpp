#include "core/help/helppage.h"

#include <QList>
#include <QStringDecoder>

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

// Elements that never hold others.
bool isVoid(QStringView name)
{
    static const QStringView names[]
        = {u"area",  u"base", u"basefont", u"br",    u"col",    u"embed", u"hr", u"img",
           u"input", u"link", u"meta",     u"param", u"source", u"track", u"wbr"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool isTableGroup(QStringView name)
{
    return name == u"table" || name == u"thead" || name == u"tbody" || name == u"tfoot";
}

class Scan
{
public:
    HelpPageCost result;

    void text(qsizetype characters) { add(characters); }

    void open(const QString &name)
    {
        if ((name == u"p" || name == u"li") && !m_stack.isEmpty() && m_stack.last() == name) {
            popTo(m_stack.size() - 1);
        } else if (name == u"td" || name == u"th") {
            // A cell goes into the nearest row; without one the parser makes a table and a row.
            const qsizetype row = lastIndexOf([](const QString &n) { return n == u"tr"; });
            if (row >= 0) {
                popTo(row + 1);
            } else {
                push(u"table"_s);
                push(u"tr"_s);
            }
        } else if (name == u"tr") {
            const qsizetype table = lastIndexOf([](const QString &n) { return isTableGroup(n); });
            if (table >= 0)
                popTo(table + 1);
            else
                push(u"table"_s);
        }
        qint64 cost = ElementCost;
        if (name == u"td" || name == u"th")
            cost += CellCost;
        else if (name == u"img")
            cost += PictureCost;
        add(cost);
        if (!isVoid(name))
            push(name);
    }

    void close(const QString &name)
    {
        const qsizetype index = lastIndexOf([&name](const QString &n) { return n == name; });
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

    void push(const QString &name)
    {
        m_stack.append(name);
        if (name == u"table")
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
            if (m_stack.last() == u"table")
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

    QList<QString> m_stack;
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
        const QString name = html.sliced(nameStart, nameEnd - nameStart).toString().toLower();
        if (closing)
            scan.close(name);
        else
            scan.open(name);
        i = next;
    }
    return scan.result;
}
