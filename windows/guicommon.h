#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// The application title: caption of the main window and of every message box.
inline constexpr QStringView ApplicationTitle = u"Ruvalo 2.1";

inline constexpr QColor NavyColor {0, 0, 128};
// Background of the country grid, the wait strip and every tooltip.
inline constexpr QColor PaleBlueColor {240, 251, 255};

// Point size of the window fonts; the layout's pixel measures are made for it.
inline constexpr qreal WindowFontPointSize = 8;

// The desktop's sans font at the windows' point size.
QFont windowFont(bool bold = false);

// The program's own icon (window, taskbar, tray), read from its SVG once.
QIcon programIcon();

// The program's own messages: the text, one OK button, no icon, the
// application title, centred on the screen. Modal; returns when closed.
// A box that would hide the visible strip `avoid` (the wait strip, which
// stays on top) is put just below it instead.
void ShowMessage(const QString &text, const QWidget *avoid = nullptr);

// A question in the same style, with the buttons "Да" (the default) and "Нет";
// Esc answers "Нет". Modal; true for "Да".
bool AskQuestion(const QString &text);

// Hands an address (file, web page, mail message) to the desktop. The result
// is ignored: a missing handler is not the program's failure.
void OpenUrl(const QUrl &url);

// Lets tests see the addresses instead of launching programs. Returns the
// previous opener; an empty function restores the desktop's.
using UrlOpener = std::function<void(const QUrl &)>;
UrlOpener SetUrlOpener(UrlOpener opener);

// The maker's addresses, fixed when the program is built.
QString siteUrl();
QString supportMail();
QString developerMail();

// "mailto:" address with the subject every letter to the maker carries.
QUrl mailUrl(const QString &address);
