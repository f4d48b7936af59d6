/*
 * Shared helpers for the program's windows: their font and icon, where a new window opens and how
 * it is kept on its screen, the program's addresses with a mail link, and text colours adjusted to
 * stay legible. fitOnScreen counts the window frame as none until the window is mapped, so it is
 * best called again after the window shows.
 */
#include "gui/widgets/guicommon.h"

#include "gui/widgets/deferredicon.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QScreen>
#include <QUrlQuery>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString MailSubject = u"Вопрос RUVALO"_s;

} // namespace

QFont windowFont(bool bold)
{
    QFont font = QApplication::font();
    // The application's own family and style are kept; only the size and weight change.
    font.setPointSizeF(WindowFontPointSize);
    font.setBold(bold);
    return font;
}

QIcon programIcon()
{
    // Every QIcon made from an SVG file parses it; the copies share this one.
    // The window system takes these sizes when the main window first shows.
    static const QIcon icon = IconDrawnAhead(u":/pictures/window-icon.svg"_s,
                                             {QSize(16, 16), QSize(32, 32), QSize(64, 64), QSize(128, 128)});
    return icon;
}

QScreen *screenForNewWindow(const QWidget *window)
{
    QWidget *active = QApplication::activeWindow();
    // A window that is itself active, as when shown again, goes to the primary screen; any other
    // opens on the active window's screen.
    return active && active != window ? active->screen() : QGuiApplication::primaryScreen();
}

QRect centredRect(QSize size, const QRect &area)
{
    QRect frame(QPoint(), size);
    frame.moveCenter(area.center());
    // A frame larger than the area would centre to a negative corner; it is pinned to the area's
    // top-left instead.
    frame.moveTopLeft(QPoint(qMax(frame.left(), area.left()), qMax(frame.top(), area.top())));
    return frame;
}

void fitOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame is known once the window is mapped; before that it counts as none.
    const QSize frameExtra = window->frameGeometry().size() - window->size();
    // At least 1×1, so a frame wider than the area never resizes the window to nothing.
    const QSize room = (area.size() - frameExtra).expandedTo(QSize(1, 1));
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
    const QSize frame = window->size() + frameExtra;
    const QPoint at = window->frameGeometry().topLeft();
    // The upper bound never drops below the area's edge, so clamp's range stays valid; for an area
    // 0 to 1919 and a frame 1000 wide at x 1500, the window moves to x 920.
    window->move(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
                 std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
}

QString siteUrl()
{
    return QStringLiteral(RUVALO_SITE_URL);
}

QString supportMail()
{
    return QStringLiteral(RUVALO_SUPPORT_MAIL);
}

QString developerMail()
{
    return QStringLiteral(RUVALO_DEVELOPER_MAIL);
}

QUrl mailUrl(const QString &address)
{
    QUrl url;
    url.setScheme(u"mailto"_s);
    url.setPath(address);
    QUrlQuery query;
    query.addQueryItem(u"subject"_s, MailSubject);
    url.setQuery(query);
    return url;
}

namespace {
double relativeLuminance(const QColor &colour)
{
    // Relative luminance as WCAG defines it: each sRGB channel made linear, then weighted.
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}
constexpr double ReadableContrast = 4.5;
} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // From 1 to 21: black on white gives 1.05 / 0.05 = 21.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor readableOn(const QColor &colour, const QColor &background)
{
    // The colour is pulled toward black on a light background and toward white on a dark one.
    const QColor target = relativeLuminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    QColor result = colour.toRgb();
    // Each step blends a further twentieth of the way from the original colour, stopping at the
    // first that reaches 4.5:1; at step 20 the result is the target itself.
    for (int step = 1; step <= 20 && contrastRatio(result, background) < ReadableContrast; ++step) {
        const double t = step / 20.0;
        const QColor from = colour.toRgb();
        result = QColor::fromRgbF(float(from.redF() + (target.redF() - from.redF()) * t),
                                  float(from.greenF() + (target.greenF() - from.greenF()) * t),
                                  float(from.blueF() + (target.blueF() - from.blueF()) * t));
    }
    return result;
}
