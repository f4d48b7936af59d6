#pragma once

#include <QLabel>

// A link label: bold text with the hand pointer, underlined while the
// pointer is over it, clicked() on a left-button release inside it.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setUnderlined(bool underlined);
    bool m_pressed = false;
};

// A picture-less, text-less area that reports the pointer coming and going and
// clicks: the hover targets over the About window's pictures.
class HotSpot : public QWidget
{
    Q_OBJECT
public:
    explicit HotSpot(QWidget *parent = nullptr);

signals:
    void entered();
    void left();
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};
