#pragma once

#include <QAbstractButton>

class QFocusEvent;
class QLabel;

// Whether a control shows its focus mark: only when the focus came from the
// keyboard, so that the windows look as designed to the user of a mouse.
class KeyboardFocusMark
{
public:
    // Both return whether the mark is on afterwards.
    bool focusIn(const QWidget *widget, const QFocusEvent *event);
    bool focusOut(const QWidget *widget, const QFocusEvent *event);
    // A window shown again starts without the marks of its last showing.
    void clear() { m_on = false; }
    bool isOn() const { return m_on; }
    // Draws the style's focus frame over widget while it has the focus.
    void paint(QWidget *widget) const;

private:
    bool m_on = false;
};

// A link label: bold text with the hand pointer, underlined while the
// pointer is over it. A button underneath: clicked() on a left-button
// release inside it, on Space, Enter or Return; Tab reaches it (a mouse
// click does not take the focus), and assistive technology sees a link it
// can press.
class LinkLabel : public QAbstractButton
{
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text, QWidget *parent = nullptr);

    // Where the text sits, as in QLabel (left and vertically centred by default).
    Qt::Alignment alignment() const;
    void setAlignment(Qt::Alignment alignment);

    // The size of the text, as a label of the same text would have.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setUnderlined(bool underlined);
    // The text is drawn by a plain label beneath, so that a link looks
    // exactly as the program's other labels; the button takes every event.
    QLabel *m_face;
    KeyboardFocusMark m_focusMark;
};

// A picture-less, text-less button that reports the pointer coming and going:
// the hover targets over the About window's pictures. Reached with Tab: while
// it has the keyboard focus it looks hovered (entered() ... left()) and shows
// a focus frame; Space, Enter and Return click it.
class HotSpot : public QAbstractButton
{
    Q_OBJECT
public:
    explicit HotSpot(QWidget *parent = nullptr);

    // Hovered by the pointer or focused from the keyboard.
    bool isHighlighted() const { return m_hovered || m_focusMark.isOn(); }

signals:
    void entered();
    void left();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Runs change, then reports a change of the highlight.
    template<class Change> void changeHighlight(Change &&change);
    bool m_hovered = false;
    KeyboardFocusMark m_focusMark;
};
