/*
 * Builds the frameless, modal "about" dialog. A fixed page the size of the picture sits inside a
 * scroll area and carries the background, the text labels, the link labels and four product
 * badges. Each hover control is a HotSpot stacked over two pictures on one rectangle, and its
 * entered and left signals swap which picture shows. The site and mail links and the badges open
 * their targets through Services. setVisible places and focuses the window, showEvent refreshes
 * the record count, the background's event filter drags the window, and resizeEvent decides which
 * scroll bars may appear.
 */
#include "gui/about/aboutwindow.h"

#include "core/directories/loaders.h"
#include "gui/widgets/guicommon.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/picturebox.h"
#include "gui/widgets/services.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// One pixel wider than BackgroundRect; the page size, the window's maximum size and the scroll bar
// thresholds all use this size, not the picture's.
constexpr QSize WindowSize(501, 300);
constexpr QRect BackgroundRect(0, 0, 500, 300);
// Shared by both close pictures and the close HotSpot, so the three lie exactly on top of one
// another.
constexpr QRect CloseRect(12, 276, 71, 18);
constexpr QColor TextColor(45, 69, 131);

const QString SiteHint = u"Посетить сайт программы в Интернет"_s;
const QString MailHint = u"Написать письмо разработчикам программы"_s;
const QString CloseHint = u"Закрыть окно \"О программе\""_s;
// What screen readers call the window; its title is the application's.
const QString AccessibleWindowName = u"О программе"_s;
const QString CloseDescription = u"Enter, пробел или Esc"_s;
// The mouse user's hint and the keyboard user's description of a badge.
const QString BadgeHintEnd = u". Щёлкните, чтобы узнать больше"_s;
const QString BadgeDescriptionEnd = u". Нажмите Enter или пробел, чтобы узнать больше"_s;
// A badge at rest: its picture, faint, so that the row can be seen at all.
constexpr qreal RestingBadgeOpacity = 0.4;

const QString AboutText1 = u"Все коды хранятся в текстовых файлах\n"
                           "рядом с программой. Их можно исправлять\n"
                           "и дополнять в любом редакторе."_s;
const QString AboutText2 = u"Коды городов России, операторов мобильной\n"
                           "связи и стран мира, телефоны знакомых."_s;
const QString AboutText3 = u"Ruvalo 2.1 распространяется бесплатно.\n"
                           "Вопросы и пожелания присылайте\n"
                           "по адресам, указанным выше."_s;

// The label rectangle is the clickable HotSpot and encloses the icon rectangle; for the first
// badge, the icon at 11,62 sized 28x30 lies inside the label at 8,59 sized 36x36.
struct Badge
{
    QRect label;
    QRect icon;
    QStringView picture;
    QStringView name; // the product, for screen readers
    QStringView about; // what the product is; the hint adds how to learn more
    // Appended to siteUrl() to make the link a badge opens.
    QStringView page; // path on the maker's site
};

// addBadges numbers these 1 to 4 in this order, and the constructor's tab chain looks up lblBadge1
// to lblBadge4 by those names, so the loop there must match the entry count.
const Badge Badges[] = {
    {{8, 59, 36, 36},
     {11, 62, 28, 30},
     u":/pictures/badge1.svg",
     u"Ruvalo Индексы",
     u"Ruvalo Индексы: почтовые индексы России",
     u"/products/postcodes/"},
    {{53, 59, 37, 36},
     {55, 62, 32, 30},
     u":/pictures/badge2.svg",
     u"Ruvalo Календарь",
     u"Ruvalo Календарь: праздники и памятные даты",
     u"/products/calendar/"},
    {{100, 59, 36, 36},
     {103, 62, 30, 30},
     u":/pictures/badge3.svg",
     u"Ruvalo Курсы",
     u"Ruvalo Курсы: курсы валют на каждый день",
     u"/products/rates/"},
    {{143, 59, 38, 36},
     {146, 61, 32, 32},
     u":/pictures/badge4.svg",
     u"Ruvalo Адреса",
     u"Ruvalo Адреса: записная книжка с адресами",
     u"/products/addresses/"},
};

// Plain text format keeps the strings from being read as markup; adjustSize fits the label to its
// text at pos. The label is returned so a caller can change it later, as is done for lblInfo.
QLabel *addText(QWidget *parent, const QString &name, const QString &text, QPoint pos, bool bold = false)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(windowFont(bold));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, TextColor);
    label->setPalette(pal);
    label->move(pos);
    label->adjustSize();
    return label;
}

// The visible text doubles as the accessible name, and the hover hint doubles as the accessible
// description.
LinkLabel *addLink(QWidget *parent, const QString &name, const QString &text, const QString &hint, QPoint pos)
{
    auto *label = new LinkLabel(text, parent);
    label->setObjectName(name);
    label->setFont(windowFont(true));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, TextColor);
    label->setPalette(pal);
    label->setToolTip(hint);
    label->setAccessibleName(text);
    label->setAccessibleDescription(hint);
    label->move(pos);
    // Room for the underlined look, so hovering never changes the size.
    label->adjustSize();
    return label;
}

} // namespace

AboutWindow::AboutWindow(Services &services, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_services(services), m_page(new QWidget),
      m_background(new PictureBox(u":/pictures/about-background.svg"_s, m_page)),
      m_imgClose(new PictureBox(u":/pictures/close.svg"_s, m_page)),
      m_imgCloseA(new PictureBox(u":/pictures/close-active.svg"_s, m_page))
{
    setObjectName(u"frmAbout"_s);
    setWindowTitle(ApplicationTitle.toString());
    setAccessibleName(AccessibleWindowName);
    setModal(true);
    setFont(windowFont());
    // What the background picture does not cover stays white, like the picture's edge.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The picture keeps its size; a screen too small for it (large scales)
    // gets a smaller window that scrolls.
    m_page->setObjectName(u"aboutPage"_s);
    // Fixed to WindowSize so the picture never scales; the scroll area takes ownership of the page
    // through setWidget below.
    m_page->setFixedSize(WindowSize);
    m_scroll = new QScrollArea(this);
    auto *scroll = m_scroll;
    scroll->setObjectName(u"aboutScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(m_page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    setMaximumSize(WindowSize);
    resize(WindowSize);

    m_background->setObjectName(u"Image1"_s);
    m_background->setGeometry(BackgroundRect);
    m_background->installEventFilter(this);

    m_imgClose->setObjectName(u"imgClose"_s);
    m_imgClose->setGeometry(CloseRect);
    m_imgCloseA->setObjectName(u"imgCloseA"_s);
    m_imgCloseA->setGeometry(CloseRect);
    // The active close picture starts hidden; lblCloseMouseEnter and lblCloseMouseLeave swap it
    // with imgClose.
    m_imgCloseA->hide();

    m_lblClose = new HotSpot(m_page);
    auto *lblClose = m_lblClose;
    lblClose->setObjectName(u"lblClose"_s);
    lblClose->setGeometry(CloseRect);
    lblClose->setToolTip(CloseHint);
    lblClose->setAccessibleName(CloseHint);
    lblClose->setAccessibleDescription(CloseDescription);
    connect(lblClose, &HotSpot::clicked, this, &AboutWindow::lblCloseClick);
    connect(lblClose, &HotSpot::entered, this, &AboutWindow::lblCloseMouseEnter);
    connect(lblClose, &HotSpot::left, this, &AboutWindow::lblCloseMouseLeave);

    addText(m_page, u"Label2"_s, AboutText2, {14, 111});
    addText(m_page, u"Label3"_s, AboutText3, {12, 231});

    auto *lblSite = addLink(m_page, u"lblSite"_s, siteUrl(), SiteHint, {12, 141});
    connect(lblSite, &LinkLabel::clicked, this, &AboutWindow::lblSiteClick);
    auto *supportLink = addLink(m_page, u"RxLabel1"_s, supportMail(), MailHint, {12, 155});
    connect(supportLink, &LinkLabel::clicked, this, &AboutWindow::mailSupport);

    addBadges();

    // The placeholder text only sets the label's starting size: FormShow replaces it on every
    // showing. The fixed width keeps the label from depending on how long the count is.
    m_lblInfo = addText(m_page, u"lblInfo"_s, u"В базе ХХХХХ записей"_s, {14, 94}, true);
    m_lblInfo->setFixedWidth(197);

    addText(m_page, u"Label1"_s, AboutText1, {14, 174});

    auto *developerLink = addLink(m_page, u"RxLabel2"_s, developerMail(), MailHint, {12, 213});
    connect(developerLink, &LinkLabel::clicked, this, &AboutWindow::mailDeveloper);

    // Tab walks the window from top to bottom: badges, links, close.
    QWidget *previous = nullptr;
    // Chains lblBadge1 through lblBadge4 by their object names, so the badge names set in
    // addBadges must stay in this form.
    for (int number = 1; number <= 4; ++number) {
        QWidget *badge = findChild<HotSpot *>(u"lblBadge%1"_s.arg(number));
        if (previous)
            setTabOrder(previous, badge);
        previous = badge;
    }
    // Continues the chain from the last badge, so Tab runs badges, site, support mail, developer
    // mail, close.
    for (QWidget *next : {static_cast<QWidget *>(lblSite), static_cast<QWidget *>(supportLink),
                          static_cast<QWidget *>(developerLink), static_cast<QWidget *>(lblClose)}) {
        setTabOrder(previous, next);
        previous = next;
    }
}

// For each badge, a faint resting picture and a full picture share the icon rectangle, with the
// full one hidden. The HotSpot's entered signal shows the full picture and hides the resting one;
// left does the reverse. The opacity effect is parented to, and owned by, the resting picture. The
// page address is built once and captured by value for the click handler.
void AboutWindow::addBadges()
{
    int number = 1;
    for (const Badge &badge : Badges) {
        auto *resting = new PictureBox(badge.picture.toString(), m_page);
        resting->setObjectName(u"imgBadgeRest%1"_s.arg(number));
        resting->setGeometry(badge.icon);
        auto *faint = new QGraphicsOpacityEffect(resting);
        faint->setOpacity(RestingBadgeOpacity);
        resting->setGraphicsEffect(faint);
        auto *icon = new PictureBox(badge.picture.toString(), m_page);
        icon->setObjectName(u"imgBadge%1"_s.arg(number));
        icon->setGeometry(badge.icon);
        icon->hide();
        auto *label = new HotSpot(m_page);
        label->setObjectName(u"lblBadge%1"_s.arg(number));
        label->setGeometry(badge.label);
        label->setToolTip(badge.about.toString() + BadgeHintEnd);
        label->setAccessibleName(badge.name.toString());
        label->setAccessibleDescription(badge.about.toString() + BadgeDescriptionEnd);
        connect(label, &HotSpot::entered, icon, &QWidget::show);
        connect(label, &HotSpot::entered, resting, &QWidget::hide);
        connect(label, &HotSpot::left, icon, &QWidget::hide);
        connect(label, &HotSpot::left, resting, &QWidget::show);
        const QString page = siteUrl() + badge.page.toString();
        connect(label, &HotSpot::clicked, this, [this, page] { m_services.openLink(QUrl(page)); });
        ++number;
    }
}

// m_placed makes the sizing and centring happen only on the first showing. For example, a screen
// whose available area is 400x280 gets a 400x280 window, and resizeEvent then turns on both scroll
// bars. The window is centred on the screen's full geometry, not its available area. Focus goes to
// the close control before QDialog::setVisible runs.
void AboutWindow::setVisible(bool visible)
{
    // Centred the first time; afterwards it opens where the user left it.
    if (visible && !m_placed) {
        m_placed = true;
        if (const QScreen *screen = screenForNewWindow(this)) {
            resize(WindowSize.boundedTo(screen->availableGeometry().size()));
            move(centredRect(size(), screen->geometry()).topLeft());
        }
    }
    // Each showing starts on the close control, unmarked: Enter, Space or
    // Esc close the window, Tab walks its links.
    if (visible)
        m_lblClose->setFocus(Qt::OtherFocusReason);
    QDialog::setVisible(visible);
}

// Refreshes the record count on every showing, so changes to the lists since the last showing
// appear.
void AboutWindow::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

// For example, a width of 400 (below 501) lets the horizontal bar appear as needed, while a height
// of 300 (not below 300) keeps the vertical bar off.
void AboutWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Bars only where the window is smaller than the picture: one bar would
    // otherwise take room that calls for the other.
    m_scroll->setHorizontalScrollBarPolicy(width() < WindowSize.width() ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(height() < WindowSize.height() ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
}

// Adds towns, mobile codes and countries; acquaintances are not counted. Without m_lists the total
// stays 0, so the label shows the prefix followed by 0.
void AboutWindow::FormShow()
{
    qsizetype total = 0;
    if (m_lists)
        total = qsizetype(m_lists->shTown.count()) + m_lists->shMobile.count() + m_lists->shCountry.count();
    m_lblInfo->setText(RecordTotalPrefix.toString() + QString::number(total));
}

// Installed only on m_background. A press records the drag point and is consumed, whatever the
// button. On Wayland a left press also hands the move to the compositor. Every other event and
// widget goes to QDialog.
bool AboutWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_background) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            startDrag(mouse->position().toPoint());
            // On Wayland a window cannot place itself; the compositor moves it.
            if (mouse->button() == Qt::LeftButton && QGuiApplication::platformName().startsWith(u"wayland"_s)
                && windowHandle())
                windowHandle()->startSystemMove();
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            drag(static_cast<QMouseEvent *>(event)->position().toPoint());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AboutWindow::startDrag(const QPoint &pos)
{
    m_dragPoint = pos;
}

// Moves the window by how far the cursor has gone from the press point, and the picture moves with
// the window, so the grabbed point stays under the cursor. A press at (100,50) and a move event at
// (110,53) shift the window by (10,3).
void AboutWindow::drag(const QPoint &pos)
{
    // The button state is asked of the system, not taken from the event.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        return;
    move(x() + pos.x() - m_dragPoint.x(), y() + pos.y() - m_dragPoint.y());
}

void AboutWindow::lblCloseClick()
{
    close();
}

void AboutWindow::lblCloseMouseEnter()
{
    m_imgCloseA->show();
    m_imgClose->hide();
}

void AboutWindow::lblCloseMouseLeave()
{
    m_imgClose->show();
    m_imgCloseA->hide();
}

void AboutWindow::lblSiteClick()
{
    m_services.openLink(QUrl(siteUrl()));
}

// Opens a mail link to the same address the support label shows.
void AboutWindow::mailSupport()
{
    m_services.openLink(mailUrl(supportMail()));
}

void AboutWindow::mailDeveloper()
{
    m_services.openLink(mailUrl(developerMail()));
}
