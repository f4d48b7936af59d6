#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>

class QFileDialog;
class QWidget;

// What the windows ask of the program around them: its messages, the
// desktop's URL opener, file choosing, the clipboard and the help. The program entry makes one and hands
// it to the windows; nothing of it is global, so tests give their answers
// through the hooks below instead of watching the screen for dialogs.
class Services
{
public:
    enum class MessageKind { Plain, Error };

    Services() = default;
    Services(const Services &) = delete;
    Services &operator=(const Services &) = delete;
    virtual ~Services() = default;

    // The program's own messages: the text, one OK button, the application
    // title, centred on the screen, no icon (an error box: the error icon).
    // Modal; returns the button that closed it. A box that would hide the
    // visible strip `avoid` (the wait strip, which stays on top) is put just
    // below it instead.
    QMessageBox::StandardButton showMessage(const QString &text, const QWidget *avoid = nullptr,
                                            MessageKind kind = MessageKind::Plain);

    // A question in the same style with the buttons "Да" (the default) and
    // "Нет"; Esc answers "Нет". Modal; true for "Да". Tests answer it with
    // setNextAnswer(QMessageBox::Yes or No).
    bool askQuestion(const QString &text);

    // Hands an address (file, web page, mail message) to the desktop. False
    // when nothing took it: no opener, or, for a local file, no program
    // registered for its type; the caller decides whether that is worth a word.
    bool openUrl(const QUrl &url);
    // A web page or mail address the user asked for: openUrl, and when
    // nothing took it, a message that says so and shows the address.
    bool openLink(const QUrl &url);

    // The dialog for choosing existing files (NewOpenFilesDialog), over
    // parent, opened in folder; empty when the user cancels. Tests answer it
    // with setNextFiles.
    QStringList chooseFiles(QWidget *parent, const QString &title, const QString &folder,
                            const QString &filter);

    // Puts text on the clipboard.
    void copyText(const QString &text);

    // Shows a help topic "file::/page"; tells the user when it cannot.
    virtual void showHelpTopic(const QString &topic) = 0;

    // For tests: the next message box is not shown but closed at once with
    // `answer`. Answers queue up, one per box.
    void setNextAnswer(QMessageBox::StandardButton answer);
    // For tests: sees every message box, fully built, just before it is shown
    // or answered; it may call setNextAnswer for that very box.
    using MessageWatcher = std::function<void(const QMessageBox &box)>;
    void setMessageWatcher(MessageWatcher watcher);
    // For tests: receives the addresses instead of the desktop and answers
    // whether they were taken; an empty function gives them to the desktop again.
    using UrlOpener = std::function<bool(const QUrl &url)>;
    void setUrlOpener(UrlOpener opener);
    // For tests: the next file dialog is not shown; it answers files (an
    // empty list is a cancel). Answers queue up, one per dialog.
    void setNextFiles(const QStringList &files);

private:
    // Shows the box, or answers it from the queue, after the watcher saw it.
    QMessageBox::StandardButton ask(QMessageBox &box);

    std::deque<QMessageBox::StandardButton> m_nextAnswers;
    std::deque<QStringList> m_nextFiles;
    MessageWatcher m_watcher;
    UrlOpener m_urlOpener;
};

// The dialog of chooseFiles: Qt's own, so that it speaks the program's
// Russian whatever the desktop, sized to fit parent's screen (its own size
// hint is too large for 640 x 400, a 1280 x 800 screen at 200 %).
QFileDialog *NewOpenFilesDialog(QWidget *parent, const QString &title, const QString &folder,
                                const QString &filter);
