#include "gui/widgets/linklabel.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

using namespace Qt::StringLiterals;

namespace {

// Screen readers should hear "link" and "button", not "label" and
// "panel", and be able to press them.
class PressableAccessible : public QAccessibleWidget
{
public:
    PressableAccessible(QWidget *widget, QAccessible::Role role, std::function<void()> press)
        : QAccessibleWidget(widget, role), m_press(std::move(press))
    { }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            if (auto *label = qobject_cast<QLabel *>(widget()))
                text = label->text();
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction() && widget()->isEnabled())
            m_press();
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        if (actionName == pressAction())
            return {u"Space"_s, u"Return"_s};
        return {};
    }

private:
    std::function<void()> m_press;
};

QAccessibleInterface *pressableFactory(const QString &className, QObject *object)
{
    if (className == u"LinkLabel") {
        auto *label = static_cast<LinkLabel *>(object);
        return new PressableAccessible(label, QAccessible::Link, [label] { label->click(); });
    }
    if (className == u"HotSpot") {
        auto *spot = static_cast<HotSpot *>(object);
        return new PressableAccessible(spot, QAccessible::Button, [spot] { spot->click(); });
    }
    return nullptr;
}

void installAccessibleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(pressableFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Focus marks show only when the focus came from the keyboard, so that the
// windows look as designed to the user of a mouse.
bool isKeyboardFocus(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
        || reason == Qt::ShortcutFocusReason;
}

// A window losing or regaining activation keeps the mark where it was.
// A dialog being shown sends its focus widget a focus-in "by Tab" before
// that widget has the focus; that is no keyboard move either.
bool keepsFocusMark(const QWidget *widget, const QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
        || (event->gotFocus() && !widget->hasFocus());
}

bool isClickKey(const QKeyEvent *event)
{
    const int key = event->key();
    return !event->isAutoRepeat() && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
}

void drawFocusFrame(QWidget *widget)
{
    QPainter painter(widget);
    QStyleOptionFocusRect option;
    option.initFrom(widget);
    option.backgroundColor = widget->palette().color(QPalette::Window);
    widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, widget);
}

} // namespace

void ClickTracker::press(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

bool ClickTracker::release(QMouseEvent *event, const QRect &area)
{
    const bool click
        = m_pressed && event->button() == Qt::LeftButton && area.contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    return click;
}

bool ClickTracker::takeClickKey(QKeyEvent *event)
{
    if (!isClickKey(event))
        return false;
    event->accept();
    return true;
}

LinkLabel::LinkLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    installAccessibleFactory();
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::TabFocus);
    setUnderlined(false);
}

void LinkLabel::click()
{
    emit clicked();
}

void LinkLabel::setUnderlined(bool underlined)
{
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
    m_clicks.press(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_clicks.release(event, rect()))
        emit clicked();
}

void LinkLabel::keyPressEvent(QKeyEvent *event)
{
    if (ClickTracker::takeClickKey(event)) {
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void LinkLabel::focusInEvent(QFocusEvent *event)
{
    if (!keepsFocusMark(this, event))
        m_keyboardFocus = isKeyboardFocus(event->reason());
    update();
    QLabel::focusInEvent(event);
}

void LinkLabel::focusOutEvent(QFocusEvent *event)
{
    if (!keepsFocusMark(this, event))
        m_keyboardFocus = false;
    update();
    QLabel::focusOutEvent(event);
}

void LinkLabel::hideEvent(QHideEvent *event)
{
    // A window shown again starts without the marks of its last showing.
    m_keyboardFocus = false;
    QLabel::hideEvent(event);
}

void LinkLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (m_keyboardFocus && hasFocus())
        drawFocusFrame(this);
}

HotSpot::HotSpot(QWidget *parent) : QWidget(parent)
{
    installAccessibleFactory();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void HotSpot::click()
{
    emit clicked();
}

void HotSpot::setHighlight(bool hovered, bool keyboardFocus)
{
    const bool before = isHighlighted();
    m_hovered = hovered;
    m_keyboardFocus = keyboardFocus;
    if (isHighlighted() != before)
        emit isHighlighted() ? entered() : left();
    update();
}

void HotSpot::enterEvent(QEnterEvent *event)
{
    setHighlight(true, m_keyboardFocus);
    QWidget::enterEvent(event);
}

void HotSpot::leaveEvent(QEvent *event)
{
    setHighlight(false, m_keyboardFocus);
    QWidget::leaveEvent(event);
}

void HotSpot::mousePressEvent(QMouseEvent *event)
{
    m_clicks.press(event);
}

void HotSpot::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_clicks.release(event, rect()))
        emit clicked();
}

void HotSpot::keyPressEvent(QKeyEvent *event)
{
    if (ClickTracker::takeClickKey(event)) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HotSpot::focusInEvent(QFocusEvent *event)
{
    if (!keepsFocusMark(this, event))
        setHighlight(m_hovered, isKeyboardFocus(event->reason()));
    QWidget::focusInEvent(event);
}

void HotSpot::focusOutEvent(QFocusEvent *event)
{
    if (!keepsFocusMark(this, event))
        setHighlight(m_hovered, false);
    QWidget::focusOutEvent(event);
}

void HotSpot::hideEvent(QHideEvent *event)
{
    // A window shown again starts without the marks of its last showing.
    setHighlight(false, false);
    QWidget::hideEvent(event);
}

void HotSpot::paintEvent(QPaintEvent *)
{
    if (m_keyboardFocus && hasFocus())
        drawFocusFrame(this);
}
