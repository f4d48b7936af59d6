#pragma once

// Helpers shared by the GUI tests: fixture folders, typing, modal answers.

#include "cli/programoptions.h"
#include "gui/about/aboutwindow.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/searchtab.h"
#include "gui/shell/programservices.h"
#include "gui/widgets/waitstrip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <utility>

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

// The pages out of sight make their controls once the window is on screen;
// true when all of them have.
inline bool waitForAllPages(const MainWindow &window)
{
    return QTest::qWaitFor([&window] {
        for (int index = 0; window.tab(index); ++index) {
            if (!window.tab(index)->hasControls())
                return false;
        }
        return true;
    });
}

// The three windows as the program creates them.
struct Program
{
    ProgramServices services;
    MainWindow frmMain {services};
    WaitStrip frmWait;
    AboutWindow frmAbout {services};
    QList<QUrl> opened; // what the program handed to the desktop
    bool desktopOpens = true; // false: as if no program took the address

    Program(const QString &appDir, const QStringList &arguments)
    {
        services.setUrlOpener([this](const QUrl &url) {
            opened << url;
            return desktopOpens;
        });
        frmMain.setWaitWindow(&frmWait);
        frmMain.setAboutWindow(&frmAbout);
        frmMain.setAppDir(appDir);
        frmMain.setQuietStart(ParseProgramOptions(arguments).quietStart);
    }
};

// Answers every modal window as it appears and writes down what the user saw:
// "wait:TEXT", "message:TEXT", "about". Message boxes are answered OK through
// the program's services without being shown; the About window is closed
// through its close label's handler path (close()) once its modal loop runs.
class ModalRecorder : public QObject
{
public:
    explicit ModalRecorder(Program &program) : m_program(program)
    {
        connect(&program.frmWait, &WaitStrip::messageShown, this,
                [this](const QString &text) { log << u"wait:"_s + text; });
        program.services.setMessageWatcher([this](const QMessageBox &box) { answer(box); });
        program.frmAbout.installEventFilter(this);
    }
    ~ModalRecorder() override { m_program.services.setMessageWatcher({}); }

    QStringList log;
    QStringList stripTextsAtMessages; // what the strip showed ("" when hidden) at each message
    bool mainVisibleDuringAbout = false;
    QString aboutTotal;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_program.frmAbout && event->type() == QEvent::Show) {
            log << u"about"_s;
            mainVisibleDuringAbout = m_program.frmMain.isVisible();
            // The show comes before the modal loop starts: close from inside it.
            QTimer::singleShot(0, &m_program.frmAbout, [this] {
                if (auto *info = m_program.frmAbout.findChild<QLabel *>(u"lblInfo"_s))
                    aboutTotal = info->text();
                m_program.frmAbout.close();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void answer(const QMessageBox &box)
    {
        log << u"message:"_s + box.text();
        stripTextsAtMessages << (m_program.frmWait.isVisible() ? m_program.frmWait.message() : QString());
        if (box.windowTitle() != u"Ruvalo 2.1"_s || box.icon() != QMessageBox::NoIcon
            || box.buttons().size() != 1)
            log << u"bad message box"_s;
        m_program.services.setNextAnswer(QMessageBox::Ok);
    }

    Program &m_program;
};

// Runs `action` once, the first time `window` is shown, from the event loop
// that runs next: for a modal window, its own.
class WhenShown : public QObject
{
public:
    WhenShown(QWidget *window, std::function<void()> action) : m_action(std::move(action))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && m_action) {
            QTimer::singleShot(0, this, std::exchange(m_action, {}));
            watched->removeEventFilter(this);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

inline void saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("RUVALO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget->grab().save(folder + u'/' + name + u".png"_s);
}

} // namespace guitest
