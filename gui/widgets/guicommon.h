#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>
#include <QUrl>

class QScreen;
class QWidget;

// The application title: caption of the main window and of every message box.
inline constexpr QStringView ApplicationTitle = u"Ruvalo 2.1";

inline constexpr QColor NavyColor {0, 0, 128};
// Background of the country grid, the wait strip and every tooltip.
inline constexpr QColor PaleBlueColor {240, 251, 255};

// The contrast ratio of two colours as WCAG counts it, from 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);
// colour, moved towards black or white as little as it takes to be read on
// background: at least 4.5:1, the least WCAG asks of ordinary text.
QColor readableOn(const QColor &colour, const QColor &background);

// Point size of the window fonts; the layout's pixel measures are made for it.
inline constexpr qreal WindowFontPointSize = 8;

// The desktop's sans font at the windows' point size.
QFont windowFont(bool bold = false);

// The program's own icon (window, taskbar, tray), read from its SVG once.
QIcon programIcon();

// The screen a new window opens on: the active window's, else the primary
// screen; nullptr when there is none.
QScreen *screenForNewWindow(const QWidget *window);
// A rectangle of `size` centred in `area`; one larger than the area keeps
// its top left corner inside it.
QRect centredRect(QSize size, const QRect &area);

// Keeps a top-level window, frame included, inside the free area of its
// screen: made smaller where it is larger (its layout scrolls instead), and
// moved in where it sticks out.
void fitOnScreen(QWidget *window);

// The maker's addresses, fixed when the program is built.
QString siteUrl();
QString supportMail();
QString developerMail();

// "mailto:" address with the subject every letter to the maker carries.
QUrl mailUrl(const QString &address);
