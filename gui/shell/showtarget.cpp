/*
 * Turns a written-out OpenTarget into a view of the main window: a number goes to the "whose
 * number" lookup, and an entry selects its tab in the page control pcMain, puts the entry's name
 * in that tab's query and runs the search there. Without that tab or pcMain nothing changes.
 */
#include "gui/shell/showtarget.h"

#include "core/desktopsearch/opentarget.h"
#include "core/directories/recordline.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/searchtab.h"

#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace {

// The field that names an entry, by tab: town, operator's place, country, person.
constexpr int NameFields[DirectoryCount] = {3, 2, 1, 2};

} // namespace

void ShowOpenTarget(MainWindow &window, const QString &target)
{
    const OpenTarget open = OpenTarget::parse(target);
    switch (open.kind) {
    case OpenTarget::Kind::Number:
        window.showWhoseNumber(open.number);
        return;
    case OpenTarget::Kind::Entry: {
        SearchTab *tab = window.tab(open.tab);
        auto *pages = window.findChild<QTabWidget *>(u"pcMain"_s);
        if (!tab || !pages)
            return;
        pages->setCurrentWidget(tab);
        // The name is the entry line's field at NameFields for its tab, trimmed: field 3 on the
        // first tab.
        tab->setQueryText(FieldView(open.line, NameFields[open.tab]).trimmed().toString());
        window.runSearch(open.tab);
        return;
    }
    case OpenTarget::Kind::None:
        return;
    }
}
