#pragma once

#include <QIcon>
#include <QList>
#include <QSize>

#include <functional>

// An icon whose pictures are read only when it is first drawn or measured.
// Qt parses an SVG file as soon as a QIcon is made from it, which put a dozen
// parses before the main window's first appearance; made through here, they
// happen at its first paint instead. The icon draws exactly what make()'s
// icon draws, at every device pixel ratio.
QIcon DeferredIcon(std::function<QIcon()> make);
// The same for QIcon(file).
QIcon DeferredIcon(const QString &file);
// The same for an icon of SVG pictures of svgSize (their width and height):
// asked only for its size at some size, as a view asks before its first
// paint, it answers without making the icon.
QIcon DeferredIcon(std::function<QIcon()> make, QSize svgSize);

// An SVG file's icon whose pictures at the given sizes (normal mode, device
// pixels) are drawn on a worker thread as soon as it is made, while the
// program starts; asking for one of those waits for the worker. The window
// system asks for the window icon at 16, 32, 64 and 128 pixels when the
// window is first shown, which drew the picture four times on the way there.
// Every other picture comes from QIcon(file), made on first use. The
// pictures are exactly QIcon(file)'s.
QIcon IconDrawnAhead(const QString &file, const QList<QSize> &sizes);
