#include "gui/widgets/guicommon.h"

#include "gui/widgets/deferredicon.h"

#include <QApplication>
#include <QFont>
#include <QScreen>
#include <QUrlQuery>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

const QString MailSubject = u"Вопрос RUVALO"_s;

} // namespace

QFont windowFont(bool bold)
{
    QFont font = QApplication::font();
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
    return active && active != window ? active->screen() : QGuiApplication::primaryScreen();
}

QRect centredRect(QSize size, const QRect &area)
{
    QRect frame(QPoint(), size);
    frame.moveCenter(area.center());
    frame.moveTopLeft(QPoint(qMax(frame.left(), area.left()), qMax(frame.top(), area.top())));
    return frame;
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
