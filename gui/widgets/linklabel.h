#pragma once

#include <QLabel>

class QKeyEvent;
class QMouseEvent;

// What makes a click on the program's link-like controls: a left-button press
// and release both inside the control, or Space, Enter or Return.
class ClickTracker
{
public:
    void press(QMouseEvent *event);
    // True when this release completes a click inside area.
    bool release(QMouseEvent *event, const QRect &area);
    // True (and the key taken) for a click key.
    static bool takeClickKey(QKeyEvent *event);

private:
    bool m_pressed = false;
};

// A link label: bold text with the hand pointer, underlined while the
// pointer is over it, clicked() on a left-button release inside it.
// Tab reaches it (a mouse click does not take the focus), Space, Enter and
// Return click it, and assistive technology sees a link it can press.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text, QWidget *parent = nullptr);

public slots:
    void click();

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setUnderlined(bool underlined);
    ClickTracker m_clicks;
    bool m_keyboardFocus = false;
};

// A picture-less, text-less area that reports the pointer coming and going and
// clicks: the hover targets over the About window's pictures. Reached with
// Tab like a button: while it has the keyboard focus it looks hovered
// (entered() ... left()) and shows a focus frame; Space, Enter and Return
// click it.
class HotSpot : public QWidget
{
    Q_OBJECT
public:
    explicit HotSpot(QWidget *parent = nullptr);

    // Hovered by the pointer or focused from the keyboard.
    bool isHighlighted() const { return m_hovered || m_keyboardFocus; }

public slots:
    void click();

signals:
    void entered();
    void left();
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHighlight(bool hovered, bool keyboardFocus);
    ClickTracker m_clicks;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
};
