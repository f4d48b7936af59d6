/*
 * Draws an SVG icon scaled over the widget, loading the path on the first paint and then clearing
 * it.
 */
#include "gui/widgets/picturebox.h"

#include <QPainter>

PictureBox::PictureBox(const QString &picture, QWidget *parent) : QWidget(parent), m_path(picture) { }

void PictureBox::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull() && !m_path.isEmpty())
        m_picture = QIcon(std::exchange(m_path, QString()));
    QPainter painter(this);
    m_picture.paint(&painter, rect());
}
