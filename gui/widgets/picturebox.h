#pragma once

#include <QIcon>
#include <QWidget>

// Shows a picture stretched over the widget. Pictures are SVG resources, so
// they are drawn sharp at any screen scale; a missing picture shows nothing.
// The picture is read on the first paint: a window built at start-up but
// seldom shown (the About window) costs no SVG parsing until it is.
class PictureBox : public QWidget
{
    Q_OBJECT
public:
    explicit PictureBox(const QString &picture, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_path;
    QIcon m_picture;
};
