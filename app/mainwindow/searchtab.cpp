#include "app/mainwindow/searchtab.h"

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
const QString BoxDescription = u"Enter — начать поиск, пустой запрос — показать все записи, "
                               "Alt+Стрелка вниз — прежние запросы, Esc — свернуть программу"_s;

// The label's text as a name: "Поиск по коду или городу:" names the box
// "Поиск по коду или городу".
QString nameOfLabel(const QString &text)
{
    QString name = text.trimmed();
    if (name.endsWith(u':'))
        name.chop(1);
    return name;
}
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
    m_box->setDuplicatesEnabled(true);
    m_box->setGeometry(0, 17, 240, 21);
    // The caption stays as designed, without a mnemonic; the buddy tells
    // assistive technology which label names the box.
    m_label->setBuddy(m_box);
    const QString boxName = nameOfLabel(names.labelText);
    m_box->setAccessibleName(boxName);
    m_box->setAccessibleDescription(BoxDescription);
    // Screen readers speak the edit field inside the box when it has the focus.
    m_box->lineEdit()->setAccessibleName(boxName);
    m_box->lineEdit()->setAccessibleDescription(BoxDescription);

    m_button = new QToolButton(panel);
    m_button->setObjectName(names.button);
    m_button->setText(FindCaption);
    m_button->setToolTip(names.buttonHint);
    m_button->setAccessibleName(FindCaption);
    m_button->setAccessibleDescription(names.buttonHint);
    m_button->setIcon(QIcon(u":/pictures/search-telephone.svg"_s));
    m_button->setIconSize(QSize(21, 19));
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setAutoRaise(true);
    m_button->setFont(windowFont(true));
    m_button->setPalette(navy);
    // Not in the Tab chain: Enter in the box runs the same search.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setGeometry(242, 15, 123, 24);

    view->setParent(this);
    view->setAccessibleName(names.viewName);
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
    m_box->insertItem(0, query);
    if (m_box->currentText() != typed)
        m_box->setEditText(typed);
}
