/*
 * Two clickable widgets that record a left-button press and emit clicked() only when that button
 * is released inside their rectangle. LinkLabel also underlines itself while hovered, and HotSpot
 * reports hover through entered() and left().
 */
#include "windows/linklabel.h"

#include <QMouseEvent>

LinkLabel::LinkLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    // setUnderlined also makes the font bold, so the label is bold from construction.
    setUnderlined(false);
}

void LinkLabel::setUnderlined(bool underlined)
{
    // Starts from the current font so its family and size are kept.
    QFont f = font();
    f.setBold(true);
    f.setUnderline(underlined);
    setFont(f);
}

void LinkLabel::enterEvent(QEnterEvent *event)
{
    setUnderlined(true);
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent *event)
{
    setUnderlined(false);
    QLabel::leaveEvent(event);
}

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    // A press of any other button clears the flag, so a later left release does not count.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the widget, after dragging off it, gives no click.
    const bool click
        = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared on every release, so each click needs a fresh press.
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}

HotSpot::HotSpot(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void HotSpot::enterEvent(QEnterEvent *event)
{
    emit entered();
    QWidget::enterEvent(event);
}

void HotSpot::leaveEvent(QEvent *event)
{
    emit left();
    QWidget::leaveEvent(event);
}

void HotSpot::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void HotSpot::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click
        = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}
