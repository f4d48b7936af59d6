#pragma once

#include <QIcon>

#include <functional>

// An icon whose pictures are read only when it is first drawn or measured.
// Qt parses an SVG file as soon as a QIcon is made from it, which put a dozen
// parses before the main window's first appearance; made through here, they
// happen at its first paint instead. The icon draws exactly what make()'s
// icon draws, at every device pixel ratio.
QIcon DeferredIcon(std::function<QIcon()> make);
// The same for QIcon(file).
QIcon DeferredIcon(const QString &file);
