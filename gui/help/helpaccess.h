#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class HelpViewer;

// The start page of the program's help, as the help button asks for it.
inline constexpr QStringView StartHelpTopic = u"help/ruvalos.chm::/startup.html";
// What the user is told when neither the topic nor the start page can be shown,
// or a link leads to a page that cannot be shown.
inline constexpr QStringView HelpFailureMessage = u"Не мого отобразить соответствующий раздел справки.";

// The program's help window and the topics it shows. A request while the
// window is open shows that same window at the new page.
class HelpAccess
{
public:
    HelpAccess() = default;
    HelpAccess(const HelpAccess &) = delete;
    HelpAccess &operator=(const HelpAccess &) = delete;
    ~HelpAccess();

    // Shows a help topic "file::/page"; a relative file is looked up in the
    // base directory. If the topic cannot be shown, tries the start topic
    // once. False when neither could be shown: the caller tells the user.
    bool showTopic(const QString &topic);

    // The open help window, or nullptr.
    HelpViewer *viewer() const;

    // The folder against which relative help files are looked up; empty
    // means the executable's folder.
    void setBaseDirectory(const QString &directory) { m_baseDirectory = directory; }

    // Called when a link or the contents lead to a page of the help file
    // that cannot be shown; the window keeps its page.
    void setRefusedPageHandler(std::function<void()> handler) { m_onPageRefused = std::move(handler); }
    // Called with a web or mail address followed in the help; without a
    // handler the desktop is asked to open it.
    void setExternalLinkHandler(std::function<void(const QUrl &)> handler)
    {
        m_onExternalLink = std::move(handler);
    }

private:
    bool displayTopic(const QString &topic);

    QPointer<HelpViewer> m_viewer;
    QString m_baseDirectory;
    QDateTime m_archiveReadAt;
    std::function<void()> m_onPageRefused;
    std::function<void(const QUrl &)> m_onExternalLink;
};
