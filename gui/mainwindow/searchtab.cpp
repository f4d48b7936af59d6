#include "gui/mainwindow/searchtab.h"

#include "gui/mainwindow/viewnodemodel.h"
#include "gui/widgets/announcer.h"
#include "gui/widgets/deferredicon.h"
#include "gui/widgets/guicommon.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
constexpr int PanelHeight = 41;
const QString FindCaption = u"Искать"_s;
const QString BoxDescription = u"Enter — начать поиск, пустой запрос — показать все записи, "
                               "Alt+Стрелка вниз — прежние запросы, Esc — свернуть программу"_s;
const QString SimilarCaptionName = u"lblSimilar"_s;
const QString SimilarDescription
    = u"Поиск не нашёл запрос в точности; ниже записи с похожим названием или номером"_s;
const QString HistoryName = u"Прежние запросы"_s;
// What a screen reader hears after a search, the focus staying in the box.
const QString FoundAnnouncement = u"Найдено записей: %1"_s;
const QString NothingFoundAnnouncement = u"Ничего не найдено"_s;
const QString SimilarAnnouncement = u"Точных совпадений нет. Похожих записей: %1"_s;

// The label's text as a name: "Поиск по коду или городу:" names the box
// "Поиск по коду или городу".
QString nameOfLabel(const QString &text)
{
    QString name = text.trimmed();
    if (name.endsWith(u':'))
        name.chop(1);
    return name;
}

// The four find buttons share one picture: every QIcon made from the file
// parses the SVG again, and each would render its own copy.
QIcon findButtonIcon()
{
    static const QIcon icon = DeferredIcon(u":/pictures/search-telephone.svg"_s);
    return icon;
}

} // namespace

SearchTab::SearchTab(const Directory &directory, const NodeImages *images, QWidget *parent)
    : QWidget(parent), m_directory(directory), m_images(images)
{
    setObjectName(directory.pageName.toString());
}

void SearchTab::buildControls()
{
    if (hasControls())
        return;
    const Directory &directory = m_directory;
    auto *panel = new QWidget(this);
    panel->setObjectName(directory.panelName.toString());
    panel->setFixedHeight(PanelHeight);

    QPalette navy = palette();
    navy.setColor(QPalette::WindowText, NavyColor);
    navy.setColor(QPalette::ButtonText, NavyColor);

    auto *label = new QLabel(directory.labelText.toString(), panel);
    label->setObjectName(directory.labelName.toString());
    label->setFont(windowFont(true));
    label->setPalette(navy);
    label->move(0, 4);
    label->adjustSize();

    m_box = new QComboBox(panel);
    m_box->setObjectName(directory.boxName.toString());
    m_box->setEditable(true);
    // The searches alone fill the history; Enter must not add to it on its own.
    m_box->setInsertPolicy(QComboBox::NoInsert);
    m_box->setDuplicatesEnabled(true);
    m_box->setGeometry(0, 17, 240, 21);
    // The caption stays as designed, without a mnemonic; the buddy tells
    // assistive technology which label names the box.
    label->setBuddy(m_box);
    const QString boxName = nameOfLabel(directory.labelText.toString());
    m_box->setAccessibleName(boxName);
    m_box->setAccessibleDescription(BoxDescription);
    // Screen readers speak the edit field inside the box when it has the focus.
    m_box->lineEdit()->setAccessibleName(boxName);
    m_box->lineEdit()->setAccessibleDescription(BoxDescription);

    m_button = new QToolButton(panel);
    m_button->setObjectName(directory.buttonName.toString());
    m_button->setText(FindCaption);
    m_button->setToolTip(directory.buttonHint.toString());
    m_button->setAccessibleName(FindCaption);
    m_button->setAccessibleDescription(directory.buttonHint.toString());
    m_button->setIcon(findButtonIcon());
    m_button->setIconSize(QSize(21, 19));
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setAutoRaise(true);
    m_button->setFont(windowFont(true));
    m_button->setPalette(navy);
    // Not in the Tab chain: Enter in the box runs the same search.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setGeometry(242, 15, 123, 24);
    connect(m_button, &QToolButton::clicked, this, &SearchTab::searchRequested);
    for (QAction *action : std::as_const(m_panelActions))
        addPanelButton(action);
    // A query picked from the drop-down list, by mouse or keyboard, runs as
    // Enter would. The box also activates an entry when the editing ends on a
    // text equal to it (Enter, or the focus leaving): no pick, so no search.
    m_box->view()->parentWidget()->installEventFilter(this);
    m_box->view()->setAccessibleName(HistoryName);
    connect(m_box, &QComboBox::activated, this, [this] {
        if (std::exchange(m_listOpen, false))
            emit searchRequested();
    });

    m_view = createView();
    m_view->setObjectName(directory.viewObjectName.toString());
    m_view->setAccessibleName(directory.viewName.toString());
    if (!directory.viewHint.isEmpty()) {
        m_view->setToolTip(directory.viewHint.toString());
        m_view->viewport()->setToolTip(directory.viewHint.toString());
    }

    m_box->installEventFilter(this);
    m_view->installEventFilter(this);

    // Shown above the view only while it holds the wider pass's records; a
    // visible label with its text as its name, so that screen readers say it.
    m_similarCaption = new QLabel(SimilarCaption.toString(), this);
    m_similarCaption->setObjectName(SimilarCaptionName);
    m_similarCaption->setAccessibleName(SimilarCaption.toString());
    m_similarCaption->setAccessibleDescription(SimilarDescription);
    m_similarCaption->setFont(windowFont(true));
    m_similarCaption->setPalette(navy);
    m_similarCaption->setContentsMargins(4, 2, 4, 2);
    m_similarCaption->hide();
    m_announcer = new Announcer(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(m_similarCaption);
    layout->addWidget(m_view, 1);

    m_box->addItems(std::exchange(m_pendingHistory, {}));
    m_box->setEditText(std::exchange(m_pendingText, {}));
    if (std::optional<DirectoryModel> model = std::exchange(m_pendingModel, std::nullopt))
        showModel(std::move(*model), false);
    // Made as the page comes on screen: the controls show with it, in place.
    if (isVisible()) {
        panel->show();
        m_view->show();
        layout->activate();
    }
    emit controlsBuilt();
}

QComboBox *SearchTab::box()
{
    buildControls();
    return m_box;
}

QToolButton *SearchTab::button()
{
    buildControls();
    return m_button;
}

QAbstractItemView *SearchTab::view()
{
    buildControls();
    return m_view;
}

std::array<QWidget *, 2> SearchTab::focusChain()
{
    buildControls();
    if (m_directory.boxBeforeView)
        return {m_box, m_view};
    return {m_view, m_box};
}

QString SearchTab::queryText() const
{
    return m_box ? m_box->currentText() : m_pendingText;
}

void SearchTab::setQueryText(const QString &text)
{
    if (m_box)
        m_box->setEditText(text);
    else
        m_pendingText = text;
}

QStringList SearchTab::history() const
{
    if (!m_box)
        return m_pendingHistory;
    QStringList queries;
    queries.reserve(m_box->count());
    for (int i = 0; i < m_box->count(); ++i)
        queries.append(m_box->itemText(i));
    return queries;
}

void SearchTab::setHistory(const QStringList &queries)
{
    if (!m_box) {
        m_pendingHistory = queries;
        return;
    }
    const QString typed = m_box->currentText();
    m_box->clear();
    m_box->addItems(queries);
    m_box->setEditText(typed);
}

QAbstractItemView *SearchTab::createView()
{
    if (m_directory.viewKind == Directory::ViewKind::Grid) {
        auto *grid = new CodeGridView(this);
        m_gridModel = new GridRowModel(this);
        grid->setModel(m_gridModel);
        grid->setTabKeyNavigation(false);
        return grid;
    }
    auto *tree = new CodeTreeView(this);
    m_treeModel = new ViewNodeModel(m_images, this);
    tree->setModel(m_treeModel);
    return tree;
}

bool SearchTab::showFull(const RecordList &list)
{
    std::optional<DirectoryModel> model;
    try {
        model = m_directory.buildFull(list);
    } catch (const std::exception &error) {
        // Reported to the user as the directory's build failure; the cause
        // goes to the log.
        qWarning("%s: %s", qUtf8Printable(m_directory.fileName.toString()), error.what());
    }
    return showFull(std::move(model));
}

bool SearchTab::showFull(std::optional<DirectoryModel> model)
{
    if (!hasControls()) {
        // A view that could not be built starts empty, as a made one is emptied.
        const bool built = model.has_value();
        m_pendingModel = std::move(model);
        return built;
    }
    if (!model) {
        showModel(m_directory.viewKind == Directory::ViewKind::Grid ? DirectoryModel(GridModel())
                                                                    : DirectoryModel(TreeModel()),
                  false);
        return false;
    }
    showModel(std::move(*model), false);
    return true;
}

bool SearchTab::search(const DirectoryLists &lists)
{
    std::optional<DirectorySearch> found = m_directory.search(lists, box()->currentText());
    if (!found)
        return false;
    addToHistory(found->historyText);
    const bool nothing = found->isEmpty();
    const qsizetype count = found->entryCount();
    const QString heard = nothing ? NothingFoundAnnouncement
        : found->similar          ? SimilarAnnouncement.arg(count)
                                  : FoundAnnouncement.arg(count);
    showModel(std::move(found->model), true);
    if (found->similar)
        m_similarCaption->show();
    if (nothing)
        showNothingFound(found->historyText);
    m_announcer->announce(heard);
    return true;
}

Announcer *SearchTab::announcer()
{
    buildControls();
    return m_announcer;
}

QLabel *SearchTab::similarCaption()
{
    buildControls();
    return m_similarCaption;
}

void SearchTab::showNothingFound(const QString &query)
{
    NothingFoundOffer offer;
    if (m_offerForQuery)
        offer = m_offerForQuery(query);
    nothingFound().show(std::move(offer));
}

NothingFoundNote &SearchTab::nothingFound()
{
    buildControls();
    if (auto *grid = qobject_cast<CodeGridView *>(m_view))
        return grid->nothingFound();
    return static_cast<CodeTreeView *>(m_view)->nothingFound();
}

void SearchTab::showModel(DirectoryModel model, bool expand)
{
    nothingFound().hide();
    m_similarCaption->hide();
    if (auto *tree = std::get_if<TreeModel>(&model); tree && m_treeModel) {
        m_treeModel->setTree(std::move(*tree));
        // Search results are shown with every node open.
        if (expand)
            static_cast<CodeTreeView *>(m_view)->expandAll();
    } else if (auto *rows = std::get_if<GridModel>(&model); rows && m_gridModel) {
        m_gridModel->setRows(std::move(*rows));
    }
}

void SearchTab::addToHistory(const QString &query)
{
    buildControls();
    // Inserting into an empty box would make the new item current and
    // replace the typed text; keep what the user typed.
    const QString typed = m_box->currentText();
    m_box->insertItem(0, query);
    if (m_box->currentText() != typed)
        m_box->setEditText(typed);
}

StatusLine SearchTab::statusLine(const DirectoryLists &lists) const
{
    return m_directory.statusLine(m_directory, lists);
}

void SearchTab::addPanelAction(QAction *action)
{
    m_panelActions.append(action);
    if (hasControls())
        addPanelButton(action);
}

void SearchTab::addPanelButton(QAction *action)
{
    // The search button's caption takes half its width; the rest makes room.
    constexpr int Size = 24;
    auto *button = new QToolButton(m_button->parentWidget());
    button->setDefaultAction(action);
    button->setIconSize(QSize(21, 19));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    m_button->resize(m_button->width() - Size, m_button->height());
    button->setGeometry(m_button->geometry().right() + 1, m_button->y(), Size, Size);
    button->show();
}

void SearchTab::showEvent(QShowEvent *event)
{
    buildControls();
    QWidget::showEvent(event);
}

bool SearchTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box->view()->parentWidget()) {
        // A pick is made as the list closes; later activations are none.
        if (event->type() == QEvent::Show)
            m_listOpen = true;
        else if (event->type() == QEvent::Hide)
            QTimer::singleShot(0, this, [this] { m_listOpen = false; });
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress && (watched == m_box || watched == m_view)) {
        // Only the key code counts, not Shift, Ctrl or Alt; the key then goes on to the control.
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (enter && watched == m_box)
            emit searchRequested();
        else if (key == Qt::Key_Escape && (watched == m_box || m_directory.escapeInView))
            emit minimizeRequested();
    }
    return QWidget::eventFilter(watched, event);
}
