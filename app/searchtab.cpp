/*
 * Builds one directory page: a fixed 41-pixel strip with a caption, an editable combo box for the
 * query and a find button, above the item view the caller passes in, which the page makes its
 * child and stretches over the rest. The box's history is filled only through addToHistory, newest
 * entry first.
 */
#include "app/searchtab.h"

#include "windows/guicommon.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int PanelHeight = 41;
const QString FindCaption = u"Искать"_s;
} // namespace

SearchTab::SearchTab(const Names &names, QAbstractItemView *view, QWidget *parent)
    : QWidget(parent), m_view(view)
{
    setObjectName(names.page);

    auto *panel = new QWidget(this);
    panel->setObjectName(names.panel);
    panel->setFixedHeight(PanelHeight);

    QPalette navy = palette();
    navy.setColor(QPalette::WindowText, NavyColor);
    navy.setColor(QPalette::ButtonText, NavyColor);

    m_label = new QLabel(names.labelText, panel);
    m_label->setObjectName(names.label);
    m_label->setFont(windowFont(true));
    m_label->setPalette(navy);
    m_label->move(0, 4);
    m_label->adjustSize();

    m_box = new QComboBox(panel);
    m_box->setObjectName(names.box);
    m_box->setEditable(true);
    // The searches alone fill the history; Enter must not add to it on its own.
    m_box->setInsertPolicy(QComboBox::NoInsert);
    // Repeating a search adds it again at the top.
    m_box->setDuplicatesEnabled(true);
    m_box->setGeometry(0, 17, 240, 21);

    m_button = new QToolButton(panel);
    m_button->setObjectName(names.button);
    m_button->setText(FindCaption);
    m_button->setToolTip(names.buttonHint);
    m_button->setIcon(QIcon(u":/pictures/search-telephone.svg"_s));
    m_button->setIconSize(QSize(21, 19));
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setAutoRaise(true);
    m_button->setFont(windowFont(true));
    m_button->setPalette(navy);
    // The button stays out of the focus chain; the keyboard starts a search with Enter in the box
    // instead.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setGeometry(242, 15, 123, 24);

    // The page becomes the view's parent, so it is deleted with the page.
    view->setParent(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(view, 1);
}

void SearchTab::addToHistory(const QString &query)
{
    // Inserting into an empty box would make the new item current and
    // replace the typed text; keep what the user typed.
    const QString typed = m_box->currentText();
    // With an empty box and "495" typed, inserting makes the new item current and shows its text;
    // the check puts "495" back when the two differ.
    m_box->insertItem(0, query);
    if (m_box->currentText() != typed)
        m_box->setEditText(typed);
}
