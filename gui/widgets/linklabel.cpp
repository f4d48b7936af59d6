/*
 * Builds two buttons that Tab can reach but that do not look like buttons. LinkLabel draws its
 * text through a child QLabel that ignores the mouse, and HotSpot draws nothing but a focus frame.
 * Each keeps a KeyboardFocusMark, which is fed by its focus-in and focus-out events, cleared on
 * hide, and decides whether paint draws the style's focus frame. Both press on Enter or Return as
 * well as Space. Both call installAccessibleFactory when built, so a screen reader gets a
 * PressableAccessible that presses at once. HotSpot routes each hover and focus change through
 * changeHighlight, which emits entered() or left() only when the combined highlight flips.
 */
#include "gui/widgets/linklabel.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionFocusRect>

using namespace Qt::StringLiterals;

namespace {

// Screen readers should hear "link" for a link label, and both kinds are
// pressed at once: Qt's own button interface presses after a delay
// (animateClick).
class PressableAccessible : public QAccessibleWidget
{
public:
    PressableAccessible(QAbstractButton *button, QAccessible::Role role) : QAccessibleWidget(button, role) { }

    QString text(QAccessible::Text t) const override
    {
        // When the accessible name is empty it falls back to the button's text, so a LinkLabel is
        // announced by the words it shows.
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = button()->text();
        return text;
    }

    // The label that draws a link's text is no separate object to a screen reader.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Always reported as focusable, since both widgets take the focus by Tab.
        s.focusable = true;
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &actionName) override
    {
        // Presses through click(), which emits clicked() at once; a disabled button ignores the
        // request.
        if (actionName == pressAction() && button()->isEnabled())
            button()->click();
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        // Lists the keys that keyPressEvent and QAbstractButton press on.
        if (actionName == pressAction())
            return {u"Space"_s, u"Return"_s};
        return {};
    }

private:
    // The factory creates this only for a LinkLabel or a HotSpot, and both are QAbstractButton, so
    // the downcast holds.
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

// Chooses by the class name Qt passes: LinkLabel gets the Link role and HotSpot the Button role;
// any other class gets nullptr and is left to the other factories.
QAccessibleInterface *pressableFactory(const QString &className, QObject *object)
{
    if (className == u"LinkLabel")
        return new PressableAccessible(static_cast<LinkLabel *>(object), QAccessible::Link);
    if (className == u"HotSpot")
        return new PressableAccessible(static_cast<HotSpot *>(object), QAccessible::Button);
    return nullptr;
}

void installAccessibleFactory()
{
    // The static's initializer runs once per process, so the factory is installed by the first
    // widget built and by none after it.
    static const bool installed = [] {
        QAccessible::installFactory(pressableFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

bool isKeyboardFocus(Qt::FocusReason reason)
{
    // Only Tab, Backtab and shortcut moves count as the keyboard; a mouse click or a plain
    // setFocus() leaves the mark off.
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

// QAbstractButton clicks on Space; the program's links also on Enter and Return.
bool isEnterKey(const QKeyEvent *event)
{
    // Auto-repeats are ignored, so holding Return down clicks once.
    return !event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
}

} // namespace

bool KeyboardFocusMark::focusIn(const QWidget *widget, const QFocusEvent *event)
{
    // Unless keepsFocusMark passes the event over, the mark follows the reason. Example: Tab sets
    // it on; deactivating and reactivating the window then leaves it on.
    if (!keepsFocusMark(widget, event))
        m_on = isKeyboardFocus(event->reason());
    return m_on;
}

bool KeyboardFocusMark::focusOut(const QWidget *widget, const QFocusEvent *event)
{
    // A real loss of focus turns the mark off; losing activation keeps it for when the window
    // comes back.
    if (!keepsFocusMark(widget, event))
        m_on = false;
    return m_on;
}

void KeyboardFocusMark::paint(QWidget *widget) const
{
    // m_on survives window deactivation, so the frame is drawn only while the widget really has
    // the focus.
    if (!m_on || !widget->hasFocus())
        return;
    QPainter painter(widget);
    QStyleOptionFocusRect option;
    option.initFrom(widget);
    // The frame is drawn against the window colour, the background the label-style widget shows.
    option.backgroundColor = widget->palette().color(QPalette::Window);
    widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, widget);
}

LinkLabel::LinkLabel(const QString &text, QWidget *parent)
    : QAbstractButton(parent), m_face(new QLabel(text, this))
{
    installAccessibleFactory();
    // Drawn as a label, not as a button: a button's roles would turn the text black.
    setForegroundRole(QPalette::WindowText);
    setBackgroundRole(QPalette::Window);
    m_face->setForegroundRole(QPalette::WindowText);
    m_face->setTextFormat(Qt::PlainText);
    // The face ignores the mouse, so presses, hover and the pointer all reach the button beneath.
    m_face->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only the button takes the focus, so Tab stops once per link.
    m_face->setFocusPolicy(Qt::NoFocus);
    // Keeps the button's own text equal to the face's; the accessible name falls back on it.
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // setUnderlined also makes the font bold; the button's font reaches the child label, which
    // sets no font of its own.
    setUnderlined(false);
}

Qt::Alignment LinkLabel::alignment() const
{
    return m_face->alignment();
}

void LinkLabel::setAlignment(Qt::Alignment alignment)
{
    m_face->setAlignment(alignment);
}

QSize LinkLabel::sizeHint() const
{
    return m_face->sizeHint();
}

void LinkLabel::resizeEvent(QResizeEvent *event)
{
    // The face always covers the whole button, so its alignment applies across the full width.
    m_face->setGeometry(rect());
    QAbstractButton::resizeEvent(event);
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
    QAbstractButton::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent *event)
{
    setUnderlined(false);
    QAbstractButton::leaveEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent *event)
{
    // Enter and Return stop here; every other key, Space included, goes to QAbstractButton.
    if (isEnterKey(event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void LinkLabel::focusInEvent(QFocusEvent *event)
{
    m_focusMark.focusIn(this, event);
    // Repaints so the focus frame appears or vanishes with the mark.
    update();
    QAbstractButton::focusInEvent(event);
}

void LinkLabel::focusOutEvent(QFocusEvent *event)
{
    m_focusMark.focusOut(this, event);
    update();
    QAbstractButton::focusOutEvent(event);
}

void LinkLabel::hideEvent(QHideEvent *event)
{
    m_focusMark.clear();
    QAbstractButton::hideEvent(event);
}

void LinkLabel::paintEvent(QPaintEvent *)
{
    // Draws only the focus frame; the child label draws the text.
    m_focusMark.paint(this);
}

HotSpot::HotSpot(QWidget *parent) : QAbstractButton(parent)
{
    installAccessibleFactory();
    setBackgroundRole(QPalette::Window);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

template<class Change> void HotSpot::changeHighlight(Change &&change)
{
    // Compares the combined highlight before and after the change. Focus arriving by Tab while the
    // pointer already hovers emits nothing, and so does the pointer leaving while the mark is on.
    const bool before = isHighlighted();
    change();
    if (isHighlighted() != before)
        emit isHighlighted() ? entered() : left();
    update();
}

void HotSpot::enterEvent(QEnterEvent *event)
{
    changeHighlight([this] { m_hovered = true; });
    QAbstractButton::enterEvent(event);
}

void HotSpot::leaveEvent(QEvent *event)
{
    changeHighlight([this] { m_hovered = false; });
    QAbstractButton::leaveEvent(event);
}

void HotSpot::keyPressEvent(QKeyEvent *event)
{
    if (isEnterKey(event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void HotSpot::focusInEvent(QFocusEvent *event)
{
    // The focus change goes through the mark, so focus given by a mouse or by window activation
    // leaves the highlight as it was.
    changeHighlight([this, event] { m_focusMark.focusIn(this, event); });
    QAbstractButton::focusInEvent(event);
}

void HotSpot::focusOutEvent(QFocusEvent *event)
{
    changeHighlight([this, event] { m_focusMark.focusOut(this, event); });
    QAbstractButton::focusOutEvent(event);
}

void HotSpot::hideEvent(QHideEvent *event)
{
    // Drops hover and mark together, so left() is emitted at most once.
    changeHighlight([this] {
        m_hovered = false;
        m_focusMark.clear();
    });
    QAbstractButton::hideEvent(event);
}

void HotSpot::paintEvent(QPaintEvent *)
{
    m_focusMark.paint(this);
}
