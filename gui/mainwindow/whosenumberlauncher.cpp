#include "gui/mainwindow/whosenumberlauncher.h"

#include "core/numbers/phonenumber.h"
#include "core/numbers/registrysource.h"
#include "core/views/fullviews.h"
#include "gui/lookup/whosenumberwindow.h"
#include "gui/mainwindow/searchtab.h"
#include "gui/mainwindow/viewnodemodel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QItemSelectionModel>

namespace {

// A view after a search that found nothing. The grid keeps one empty row
// on screen, so its model is asked for its rows.
bool showsNothing(const QAbstractItemView *view)
{
    if (const auto *grid = qobject_cast<const GridRowModel *>(view->model()))
        return grid->rows().empty();
    return view->model() && view->model()->rowCount() == 0;
}

} // namespace

QString UnfoundNumberQuery(SearchTab *tab)
{
    if (!tab)
        return {};
    const QString text = tab->box()->currentText().trimmed();
    return LooksLikePhoneNumber(text) && showsNothing(tab->view()) ? text : QString();
}

WhoseNumberLauncher::WhoseNumberLauncher(QWidget *owner, Services &services, const DirectoryLists &lists)
    : m_owner(owner), m_services(services), m_lists(lists)
{ }

WhoseNumberLauncher::~WhoseNumberLauncher()
{
    delete m_window;
}

void WhoseNumberLauncher::show(const QString &query, const QString &appDir, SearchTab *townTab)
{
    if (!m_window) {
        const QString folder = appDir.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : appDir;
        m_registry = std::make_unique<RegistrySource>(RegistryLocations::standard(folder));
        m_window = new WhoseNumberWindow(*m_registry, m_services, m_owner);
        // Closing it while the main window sits in the tray must not end the program.
        m_window->setAttribute(Qt::WA_QuitOnClose, false);
        m_window->setDirectoryLists(&m_lists);
    }
    offerTownCode(townTab);
    if (!query.isEmpty())
        m_window->setQuery(query);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_window->focusQuery();
}

void WhoseNumberLauncher::offerTownCode(SearchTab *townTab)
{
    if (!m_window)
        return;
    QString code;
    QString town;
    const QModelIndexList selected
        = townTab ? townTab->view()->selectionModel()->selectedIndexes() : QModelIndexList();
    // Only an entry carries a code, and only digits make one.
    const auto entry = selected.isEmpty() ? std::nullopt : SplitEntryText(selected.first().data().toString());
    bool digits = entry && !entry->detail.isEmpty();
    for (QChar c : entry ? entry->detail : QString())
        digits = digits && c >= u'0' && c <= u'9';
    if (digits) {
        code = entry->detail;
        town = entry->label;
    }
    m_window->setTownCode(code, town);
}

void WhoseNumberLauncher::directoriesChanged()
{
    if (m_window)
        m_window->directoriesChanged();
}
