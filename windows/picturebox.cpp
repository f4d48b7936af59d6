/*
 * Paints its icon stretched over the whole widget rectangle on each paint.
 */
#include "windows/picturebox.h"

#include <QPainter>

PictureBox::PictureBox(const QString &picture, QWidget *parent) : QWidget(parent), m_picture(picture) { }

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_picture.paint(&painter, rect());
}
