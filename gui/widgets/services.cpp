/*
 * Implements Services: message boxes, file choosing, link opening and the clipboard. A test hook
 * is checked before any dialog or desktop call. showMessage and askQuestion build a
 * CentredMessageBox and pass it to ask, which shows it to the watcher and then either pops a
 * queued answer or runs the box modally. openLink goes through openUrl and turns a refusal into a
 * message; openUrl asks the test opener first, then xdg-mime for local files. chooseFiles likewise
 * pops queued file lists before building NewOpenFilesDialog.
 */
#include "gui/widgets/services.h"

#include "gui/widgets/guicommon.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

#include <memory>

namespace {

// Placed once its final size is known (a message box sizes itself when shown).
class CentredMessageBox : public QMessageBox
{
public:
    CentredMessageBox(const QString &text, const QWidget *avoid, Services::MessageKind kind,
                      QMessageBox::StandardButtons buttons = QMessageBox::Ok)
        : QMessageBox(kind == Services::MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                      ApplicationTitle.toString(), text, buttons),
          m_avoid(avoid)
    {
        // Plain text, so paths and addresses in messages show as typed and are not read as rich
        // text.
        setTextFormat(Qt::PlainText);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // Placed after the base showEvent, when size() is already the box's final size.
        QMessageBox::showEvent(event);
        const QScreen *screen = screenForNewWindow(this);
        // With no screen there is nothing to centre on, and the position Qt chose stays.
        if (!screen)
            return;
        QRect frame = centredRect(size(), screen->geometry());
        // The box moves down only when the avoid strip is visible and overlaps the centred frame;
        // otherwise it stays centred.
        if (m_avoid && m_avoid->isVisible() && m_avoid->frameGeometry().intersects(frame))
            frame.moveTop(m_avoid->frameGeometry().bottom() + 1 + m_avoid->height());
        move(frame.topLeft());
    }

private:
    const QWidget *m_avoid;
};

constexpr QStringView NoBrowserMessage = u"Не удалось открыть браузер.\nОткройте этот адрес вручную:\n%1";
constexpr QStringView NoMailProgramMessage
    = u"Не найдена почтовая программа.\nНапишите письмо по адресу:\n%1";

// False only when xdg-mime is there and knows no program for the file's type;
// without xdg-mime the desktop opener is trusted as it is.
bool hasDesktopHandler(const QString &path)
{
    const QString xdgMime = QStandardPaths::findExecutable(u"xdg-mime"_s);
    // Without xdg-mime there is no way to ask, so the desktop opener gets the file.
    if (xdgMime.isEmpty())
        return true;
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess query;
    query.start(xdgMime, {u"query"_s, u"default"_s, type});
    // A query that runs past five seconds or does not exit normally is killed and waited for, then
    // taken as a yes.
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit) {
        query.kill();
        query.waitForFinished();
        return true;
    }
    // Empty output means no default program is registered for the type.
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

QMessageBox::StandardButton Services::showMessage(const QString &text, const QWidget *avoid, MessageKind kind)
{
    CentredMessageBox box(text, avoid, kind);
    return ask(box);
}

bool Services::askQuestion(const QString &text)
{
    CentredMessageBox box(text, nullptr, MessageKind::Plain, QMessageBox::Yes | QMessageBox::No);
    // Only the captions change; exec still returns the standard ids, so the result is compared
    // with Yes.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return ask(box) == QMessageBox::Yes;
}

QMessageBox::StandardButton Services::ask(QMessageBox &box)
{
    // The watcher runs first, so it can queue an answer for this very box.
    if (m_watcher)
        m_watcher(box);
    // A queued answer returns without exec, so a test never enters a modal loop; the box is still
    // fully built.
    if (!m_nextAnswers.empty()) {
        const QMessageBox::StandardButton answer = m_nextAnswers.front();
        m_nextAnswers.pop_front();
        return answer;
    }
    // For a box of standard buttons, exec's int is the button that closed it.
    return QMessageBox::StandardButton(box.exec());
}

bool Services::openUrl(const QUrl &url)
{
    // A test opener replaces both the xdg-mime check and the desktop.
    if (m_urlOpener)
        return m_urlOpener(url);
    // xdg-open is started whether or not anything handles the file, and then
    // fails where nobody sees it; asking xdg-mime first tells the two apart.
    if (url.isLocalFile() && !hasDesktopHandler(url.toLocalFile()))
        return false;
    return QDesktopServices::openUrl(url);
}

bool Services::openLink(const QUrl &url)
{
    if (openUrl(url))
        return true;
    // A mailto URL shows only its address (the path); any other URL shows its full text.
    if (url.scheme() == u"mailto")
        showMessage(NoMailProgramMessage.toString().arg(url.path()));
    else
        showMessage(NoBrowserMessage.toString().arg(url.toString()));
    return false;
}

QStringList Services::chooseFiles(QWidget *parent, const QString &title, const QString &folder,
                                  const QString &filter)
{
    // A queued list is moved out and returned even when it is empty, which reads as a cancel.
    if (!m_nextFiles.empty()) {
        QStringList files = std::move(m_nextFiles.front());
        m_nextFiles.pop_front();
        return files;
    }
    // unique_ptr deletes the dialog after exec; otherwise it would live as long as its parent.
    std::unique_ptr<QFileDialog> dialog(NewOpenFilesDialog(parent, title, folder, filter));
    return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
}

QFileDialog *NewOpenFilesDialog(QWidget *parent, const QString &title, const QString &folder,
                                const QString &filter)
{
    auto *dialog = new QFileDialog(parent, title, folder, filter);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Without a parent the primary screen sets the bound; with no screen the dialog keeps its own
    // sizes.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // Nine tenths of the free area: a free area of 640 x 400 gives 576 x 360, and the minimum
        // and the starting size are both cut to it.
        const QSize room = screen->availableGeometry().size() * 9 / 10;
        dialog->setMinimumSize(dialog->minimumSizeHint().boundedTo(room));
        dialog->resize(dialog->sizeHint().boundedTo(room));
    }
    return dialog;
}

void Services::copyText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

void Services::setNextAnswer(QMessageBox::StandardButton answer)
{
    // Answers are taken front first: setNextAnswer(Yes) then setNextAnswer(No) answers two boxes
    // in that order.
    m_nextAnswers.push_back(answer);
}

void Services::setMessageWatcher(MessageWatcher watcher)
{
    m_watcher = std::move(watcher);
}

void Services::setNextFiles(const QStringList &files)
{
    m_nextFiles.push_back(files);
}

void Services::setUrlOpener(UrlOpener opener)
{
    m_urlOpener = std::move(opener);
}
