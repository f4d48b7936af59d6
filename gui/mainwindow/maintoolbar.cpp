/*
 * Builds the main window's bottom toolbar at fixed design coordinates, without a layout.
 * addToolButton turns each ToolbarButton description into a FlatButton placed at its position, and
 * each click is passed on as one of the toolbar's signals. The status line and the site link sit
 * between the left-hand buttons and About. resizeEvent keeps About and exit at their distance from
 * the right edge and gives the labels any extra width. setStatusText and every resize call
 * fitStatusLine, which shrinks the status font until the text fits. focusChain finds the controls
 * by object name, so those names must match the ones set in the constructor.
 */
#include "gui/mainwindow/maintoolbar.h"

#include "gui/lookup/whosenumberwindow.h"
#include "gui/widgets/deferredicon.h"
#include "gui/widgets/flatbutton.h"
#include "gui/widgets/guicommon.h"
#include "gui/widgets/linklabel.h"

#include <QLabel>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int ToolbarHeight = 38;
// Client width the toolbar's right-hand buttons were placed for.
constexpr int DesignClientWidth = 373;
// The labels start 37 px to the right, past the 35 px button and a 2 px gap.
constexpr int WhoseNumberLeft = 112;
// The status line and the site link, between "Чей номер?" and About.
constexpr int LabelsLeft = WhoseNumberLeft + 37;
// The labels end 2 px short of About at x 300: LabelsLeft is 149, so the width is 300 − 2 − 149 =
// 149.
constexpr int DesignLabelsWidth = 300 - 2 - LabelsLeft;
// The status line shrinks its font this far to show a long count whole.
constexpr qreal MinStatusPointSize = 6;

const QString StatusLineName = u"Строка состояния"_s;
const QString WhoseNumberHint = u"Чей номер? (F3)\nУзнать, чей это номер и как его набрать"_s;
const QString WhoseNumberDescription = u"F3. Узнать, чей это номер и как его набрать"_s;
// The newline puts the URL on its own line in the tooltip; the accessible description replaces it
// with a space.
const QString SiteLinkHint = u"Загрузить обновления кодов с сайта\n"_s;

// A toolbar button: its hint is the tooltip; the name and description are
// what screen readers say, as the hint has no separate caption.
struct ToolbarButton
{
    QString name; // RxSpeedButton1
    QString picture;
    QSize pictureSize;
    QString hint;
    QString accessibleName;
    QString accessibleDescription;
    // The top-left corner in toolbar coordinates; the size defaults to 35×35 around a 32 px icon.
    QPoint pos;
    QSize size {35, 35};
};

QToolButton *addToolButton(QWidget *panel, const ToolbarButton &b)
{
    // The panel is the parent and so owns the button. The geometry is absolute, and the button is
    // returned so the caller can connect it.
    auto *button = new FlatButton(panel);
    button->setObjectName(b.name);
    button->setIcon(DeferredIcon(b.picture));
    button->setIconSize(b.pictureSize);
    button->setToolTip(b.hint);
    button->setAccessibleName(b.accessibleName);
    button->setAccessibleDescription(b.accessibleDescription);
    button->setGeometry(QRect(b.pos, b.size));
    return button;
}

} // namespace

MainToolbar::MainToolbar(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"Panel1"_s);
    setFixedHeight(ToolbarHeight);

    auto *reload = addToolButton(this,
                                 {u"RxSpeedButton1"_s,
                                  u":/pictures/reload.svg"_s,
                                  {32, 32},
                                  u"Заново загрузить и\nвывести на экран все записи "_s,
                                  u"Заново загрузить и вывести на экран все записи"_s,
                                  {},
                                  {2, 2}});
    connect(reload, &QToolButton::clicked, this, &MainToolbar::reloadClicked);
    auto *edit
        = addToolButton(this,
                        {u"btnEdit"_s,
                         u":/pictures/edit.svg"_s,
                         {32, 32},
                         u"Редактировать список номеров \nПосле редактирования необходимо обновить записи"_s,
                         u"Редактировать список номеров"_s,
                         u"После редактирования необходимо обновить записи"_s,
                         {38, 2}});
    connect(edit, &QToolButton::clicked, this, &MainToolbar::editClicked);
    // Help and "Чей номер?" sit beside the edit button at full size, where
    // the eye looks for commands; the status line and the site link take the
    // room between them and the right-hand buttons.
    auto *help = addToolButton(this,
                               {u"RxSpeedButton2"_s,
                                u":/pictures/help.svg"_s,
                                {32, 32},
                                u"Справка по программе"_s,
                                u"Справка по программе"_s,
                                u"F1"_s,
                                {75, 2}});
    connect(help, &QToolButton::clicked, this, &MainToolbar::helpClicked);
    auto *whoseNumber = addToolButton(this,
                                      {u"btnWhoseNumber"_s,
                                       u":/pictures/whose-number.svg"_s,
                                       {32, 32},
                                       WhoseNumberHint,
                                       WhoseNumberTitle.toString(),
                                       WhoseNumberDescription,
                                       {WhoseNumberLeft, 2}});
    connect(whoseNumber, &QToolButton::clicked, this, &MainToolbar::whoseNumberClicked);

    QPalette navy = palette();
    navy.setColor(QPalette::WindowText, NavyColor);

    m_lblInfo = new QLabel(this);
    m_lblInfo->setObjectName(u"lblInfo"_s);
    m_lblInfo->setPalette(navy);
    m_lblInfo->setAlignment(Qt::AlignCenter);
    // Stacked in the 38 px bar: the status line takes y 3–17 and the site link y 20–35.
    m_lblInfo->setGeometry(LabelsLeft, 3, DesignLabelsWidth, 15);
    // Its name is the status text itself.
    m_lblInfo->setAccessibleDescription(StatusLineName);

    m_lblSite = new LinkLabel(u"Проверить обновления"_s, this);
    m_lblSite->setObjectName(u"lblSite"_s);
    m_lblSite->setPalette(navy);
    m_lblSite->setAlignment(Qt::AlignCenter);
    m_lblSite->setGeometry(LabelsLeft, 20, DesignLabelsWidth, 16);
    m_lblSite->setToolTip(SiteLinkHint + siteUrl());
    // The accessible name is the link's visible caption.
    m_lblSite->setAccessibleName(m_lblSite->text());
    m_lblSite->setAccessibleDescription(QString(SiteLinkHint).replace(u'\n', u' ') + siteUrl());
    connect(m_lblSite, &LinkLabel::clicked, this, &MainToolbar::siteClicked);

    // The tooltip keeps the program's own text; screen readers get it spelt right.
    m_btnAbout = addToolButton(this,
                               {u"btnAbout"_s,
                                u":/pictures/about.svg"_s,
                                {32, 32},
                                u"Инфорация об авторах"_s,
                                u"Информация об авторах"_s,
                                {},
                                {300, 2}});
    connect(m_btnAbout, &QToolButton::clicked, this, &MainToolbar::aboutClicked);
    m_btnClose = addToolButton(this,
                               {u"btnClose"_s,
                                u":/pictures/exit.svg"_s,
                                {32, 32},
                                u"Выход из программы"_s,
                                u"Выход из программы"_s,
                                {},
                                {336, 2}});
    connect(m_btnClose, &QToolButton::clicked, this, &MainToolbar::closeClicked);
}

QList<QWidget *> MainToolbar::focusChain() const
{
    QList<QWidget *> chain;
    // The status line is left out because it is not a stop for Tab. A name not found would put a
    // null pointer in the list.
    for (const char *name :
         {"RxSpeedButton1", "btnEdit", "RxSpeedButton2", "btnWhoseNumber", "lblSite", "btnAbout", "btnClose"})
        chain << findChild<QWidget *>(QString::fromLatin1(name));
    return chain;
}

void MainToolbar::setStatusText(const QString &text, const QString &toolTip)
{
    m_lblInfo->setText(text);
    m_lblInfo->setToolTip(toolTip);
    // A new text may need a different size, so the fit runs again.
    fitStatusLine();
}

void MainToolbar::fitStatusLine()
{
    // Starting from the toolbar's font each time lets a shorter text grow back to full size. The
    // font shrinks in 0.5 pt steps until the text fits or 6 pt is reached. For example, a 9 pt
    // font that is too wide tries 8.5, then 8, and so on. A font set in pixels reports a point
    // size of −1, so the loop never runs.
    QFont font = this->font();
    const int room = m_lblInfo->width();
    while (font.pointSizeF() > MinStatusPointSize
           && QFontMetrics(font).horizontalAdvance(m_lblInfo->text()) > room)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    m_lblInfo->setFont(font);
}

void MainToolbar::resizeEvent(QResizeEvent *event)
{
    // btnAbout and btnClose keep their distance to the right edge.
    m_btnAbout->move(width() - (DesignClientWidth - 300), 2);
    m_btnClose->move(width() - (DesignClientWidth - 336), 2);
    // The labels take whatever room a wider window gives.
    const int labelsWidth = DesignLabelsWidth + width() - DesignClientWidth;
    m_lblInfo->resize(std::max(labelsWidth, 0), m_lblInfo->height());
    m_lblSite->resize(std::max(labelsWidth, 0), m_lblSite->height());
    // The room for the status line has changed, so its font is fitted again.
    fitStatusLine();
    QWidget::resizeEvent(event);
}
