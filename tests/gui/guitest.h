#pragma once

// Helpers shared by the GUI tests: fixture folders, typing, modal answers.

#include "app/mainwindow/unit1.h"
#include "windows/about.h"
#include "windows/wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <map>

namespace guitest {

using namespace Qt::StringLiterals;

using Files = std::map<QString, QStringList>; // file name -> lines (UTF-8)

inline bool writeFile(const QString &path, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QString &line : lines)
        file.write(line.toUtf8() + "\r\n");
    return true;
}

inline Files standardFiles()
{
    using namespace Qt::StringLiterals;
    return {
        {u"town.txt"_s,
         {u"$ Коды городов"_s, u"Московская область#Подольский район#Подольск#4967"_s,
          u"Московская область#Подольский район#Климовск#4967"_s, u"Тверская область#Тверь#Тверь#4822"_s}},
        {u"mobile.txt"_s, {u"Билайн#903#Москва"_s, u"МТС#916#Москва"_s, u"МТС#917#Тверь"_s}},
        {u"country.txt"_s, {u"Россия#7"_s, u"Германия#49"_s, u"Австрия#43"_s}},
        {u"friends.txt"_s, {u"Друзья#Иван Петров#+7 916 123-45-67"_s, u"Работа#Анна#495 111-22-33"_s}},
    };
}

inline QString makeFolder(QTemporaryDir &dir, const Files &files)
{
    for (const auto &[name, lines] : files) {
        if (!writeFile(dir.filePath(name), lines))
            return {};
    }
    return dir.path() + u'/';
}

// Types text as a user would, one key event per character (keyClicks cannot
// send Cyrillic).
inline void typeText(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// The three windows as the program creates them.
struct Program
{
    TfrmMain frmMain;
    TfrmWait frmWait;
    TfrmAbout frmAbout;

    Program(const QString &appDir, const QStringList &arguments)
    {
        frmMain.setWaitWindow(&frmWait);
        frmMain.setAboutWindow(&frmAbout);
        frmMain.setAppDir(appDir);
        frmMain.setArguments(arguments);
    }
};

// Answers every modal window as it appears and writes down what the user saw:
// "wait:TEXT", "message:TEXT", "about". OK closes message boxes; the About
// window is closed through its close label's handler path (close()).
class ModalRecorder : public QObject
{
public:
    explicit ModalRecorder(Program &program) : m_program(program)
    {
        connect(&program.frmWait, &TfrmWait::messageShown, this,
                [this](const QString &text) { log << u"wait:"_s + text; });
        connect(&m_timer, &QTimer::timeout, this, &ModalRecorder::poll);
        m_timer.start(5);
    }

    QStringList log;
    QStringList stripTextsAtMessages; // what the strip showed ("" when hidden) at each message
    bool mainVisibleDuringAbout = false;
    QString aboutTotal;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || m_answered == modal)
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            if (!box->isVisible())
                return;
            m_answered = box;
            log << u"message:"_s + box->text();
            stripTextsAtMessages << (m_program.frmWait.isVisible() ? m_program.frmWait.message() : QString());
            if (box->windowTitle() != u"Ruvalo 2.1"_s || box->icon() != QMessageBox::NoIcon
                || box->buttons().size() != 1)
                log << u"bad message box"_s;
            box->button(QMessageBox::Ok)->click();
        } else if (modal == &m_program.frmAbout && modal->isVisible()) {
            m_answered = modal;
            log << u"about"_s;
            mainVisibleDuringAbout = m_program.frmMain.isVisible();
            if (auto *info = modal->findChild<QLabel *>(u"lblInfo"_s))
                aboutTotal = info->text();
            modal->close();
        }
    }

    Program &m_program;
    QTimer m_timer;
    QPointer<QWidget> m_answered;
};

inline void saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("RUVALO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget->grab().save(folder + u'/' + name + u".png"_s);
}

} // namespace guitest
