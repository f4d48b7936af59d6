#include "gui/widgets/waitstrip.h"

#include "gui/widgets/accessibleroles.h"
#include "gui/widgets/guicommon.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {
constexpr QSize StripSize(394, 19);
constexpr int TimerInterval = 3000;
// The strip must be on screen before a load blocks the thread; a window
// manager normally maps it within a few milliseconds.
constexpr int MapTimeoutMs = 250;
} // namespace

WaitStrip::WaitStrip(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_lblMessage(new QLabel(this)), m_timer(new QTimer(this))
{
    setObjectName(u"frmWait"_s);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(StripSize);
    // A passing notice, not a window to work in: readers speak it as it appears.
    setAccessibleWindowRole(this, QAccessible::Notification);
    setAccessibleName(InitialWaitText.toString());

    m_lblMessage->setObjectName(u"lblMessage"_s);
    m_lblMessage->setGeometry(1, 1, StripSize.width() - 2, StripSize.height() - 2);
    m_lblMessage->setAlignment(Qt::AlignCenter);
    m_lblMessage->setWordWrap(false);
    m_lblMessage->setTextFormat(Qt::PlainText);
    m_lblMessage->setAutoFillBackground(true);
    QPalette pal = m_lblMessage->palette();
    pal.setColor(QPalette::Window, PaleBlueColor);
    pal.setColor(QPalette::WindowText, NavyColor);
    m_lblMessage->setPalette(pal);
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(13);
    m_lblMessage->setFont(font);
    m_lblMessage->setCursor(Qt::WaitCursor);
    m_lblMessage->setText(InitialWaitText.toString());

    m_timer->setObjectName(u"Timer1"_s);
    m_timer->setInterval(TimerInterval);
    connect(m_timer, &QTimer::timeout, this, &WaitStrip::tick);
    m_timer->start();
}

QString WaitStrip::message() const
{
    return m_lblMessage->text();
}

void WaitStrip::ShowWait(const QString &message)
{
    // Named before it shows: a reader speaks the name it has at that moment.
    setAccessibleName(message);
    if (isHidden()) {
        centreOnActiveScreen();
        show();
    }
    m_lblMessage->setText(message);
    paintNow();
    emit messageShown(message);
}

void WaitStrip::HideWait()
{
    hide();
}

void WaitStrip::tick()
{
    if (isVisible())
        repaint();
}

void WaitStrip::paintEvent(QPaintEvent *)
{
    // The outline; the label covers the rest.
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void WaitStrip::centreOnActiveScreen()
{
    if (const QScreen *screen = screenForNewWindow(this))
        move(centredRect(size(), screen->geometry()).topLeft());
}

void WaitStrip::paintNow()
{
    // A window that was just shown only appears once the window system has
    // mapped it; wait for that, without taking user input or other sockets,
    // then paint synchronously. The window's exposed state may still be the
    // one from before the last hide, so the widget's own "mapped" flag, which
    // hiding clears, is what counts; painting an unmapped window is lost.
    QWindow *window = windowHandle();
    auto mapped = [this, window] { return testAttribute(Qt::WA_Mapped) && window->isExposed(); };
    if (window && !mapped()) {
        QDeadlineTimer deadline(MapTimeoutMs);
        while (!mapped() && !deadline.hasExpired())
            QCoreApplication::processEvents(
                QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers, 10);
    }
    repaint();
}
