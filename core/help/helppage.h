#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The text of a help page or style sheet as stored in the help file. Pages
// name their encoding in a meta tag; old help files in the Russian ANSI code
// page often do not, so invalid UTF-8 is read as Windows-1251.
QString DecodeHelpText(QByteArrayView data, bool html);

// What laying out a help page would cost the text browser, estimated from
// its markup without parsing it.
//
// The browser's layout time grows with the page's size and the number of its
// elements, and doubles with every table nested in a table cell (a page of 22
// nested tables takes most of a minute, a few thousand overflow the stack).
// So every character counts once, every element and table cell a fixed
// amount more, each weighted by 2 to the power of the tables around it. Tags
// are counted as the browser's parser opens and closes them (a closing tag
// ends the nearest open element of its name, a cell ends the cell before it);
// markup that the parser would ignore is counted all the same, so a page can
// only be estimated dearer than it is, never cheaper.
struct HelpPageCost
{
    qint64 cost = 0;
    int depth = 0; // deepest element nesting
    int tableDepth = 0; // deepest table nesting
    bool overLimit = false; // the scan stopped at the first limit it crossed
};

class HelpPageLimits
{
public:
    // Measured on a busy two-core machine (Qt 6.4, 570 pixels wide): one
    // unit is about a microsecond of layout. The program's own pages cost
    // about 10,000 units and nest tables one deep.
    static constexpr qint64 MaxCost = 200'000;
    static constexpr int MaxDepth = 64;
    static constexpr int MaxTableDepth = 8;

    static HelpPageCost estimate(QStringView html);
    // True when the browser can show the page in well under a second.
    static bool accepts(QStringView html) { return !estimate(html).overLimit; }
};
