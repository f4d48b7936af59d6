#pragma once

#include <QIcon>
#include <QWidget>

// Shows a picture stretched over the widget. Pictures are SVG resources, so
// they are drawn sharp at any screen scale; a missing picture shows nothing.
class PictureBox : public QWidget
{
    Q_OBJECT
public:
    explicit PictureBox(const QString &picture, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_picture;
};
