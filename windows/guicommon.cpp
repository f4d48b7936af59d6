/*
 * Shared window helpers: the window font, the program icon, modal message boxes and a replaceable
 * handler for opening addresses. Message boxes go through CentredMessageBox, which places itself
 * in showEvent once its size is known. OpenUrl and SetUrlOpener share one function-local opener,
 * and while it is empty, addresses go to QDesktopServices.
 */
#include "windows/guicommon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFont>
#include <QMessageBox>
#include <QScreen>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

const QString MailSubject = u"Вопрос RUVALO"_s;

UrlOpener &urlOpener()
{
    // Starts empty, so addresses go to the desktop until SetUrlOpener installs a function.
    static UrlOpener opener;
    return opener;
}

// Placed once its final size is known (a message box sizes itself when shown).
class CentredMessageBox : public QMessageBox
{
public:
    CentredMessageBox(const QString &text, const QWidget *avoid,
                      QMessageBox::StandardButtons buttons = QMessageBox::Ok)
        : QMessageBox(QMessageBox::NoIcon, ApplicationTitle.toString(), text, buttons), m_avoid(avoid)
    {
        // Plain text, so markup-like characters in a message are shown as typed.
        setTextFormat(Qt::PlainText);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        QWidget *active = QApplication::activeWindow();
        // The box goes on the screen of the active window. If the box itself is active, or nothing
        // is, it goes on the primary screen.
        QScreen *screen = active && active != this ? active->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->geometry().center());
        // Example: the strip's frame has bottom 99 and height 40, so the box's top goes to 99 + 1
        // + 40 = 140.
        if (m_avoid && m_avoid->isVisible() && m_avoid->frameGeometry().intersects(frame))
            frame.moveTop(m_avoid->frameGeometry().bottom() + 1 + m_avoid->height());
        move(frame.topLeft());
    }

private:
    const QWidget *m_avoid;
};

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
    static const QIcon icon(u":/pictures/window-icon.svg"_s);
    return icon;
}

void ShowMessage(const QString &text, const QWidget *avoid)
{
    CentredMessageBox box(text, avoid);
    box.exec();
}

bool AskQuestion(const QString &text)
{
    CentredMessageBox box(text, nullptr, QMessageBox::Yes | QMessageBox::No);
    // The Yes|No flags made these two buttons, so both lookups find a button.
    box.button(QMessageBox::Yes)->setText(u"Да"_s);
    box.button(QMessageBox::No)->setText(u"Нет"_s);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    // Esc maps to No, so closing with Esc returns false.
    return box.exec() == QMessageBox::Yes;
}

void OpenUrl(const QUrl &url)
{
    // An empty function is false here, which is how an empty opener restores the desktop's
    // handling.
    if (urlOpener())
        urlOpener()(url);
    else
        QDesktopServices::openUrl(url);
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    // The new opener takes the static slot, and the old one is returned so a caller can put it
    // back.
    return std::exchange(urlOpener(), std::move(opener));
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
    // QUrlQuery encodes the subject's spaces and Cyrillic letters for the address.
    query.addQueryItem(u"subject"_s, MailSubject);
    url.setQuery(query);
    return url;
}
