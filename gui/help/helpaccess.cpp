/*
 * Splits a help topic "file::page" into a CHM archive and a page, and shows that page in one
 * shared help window. displayTopic reuses the archive the open viewer holds when it is the same
 * file and unmodified since m_archiveReadAt; otherwise it opens the file again and records a new
 * read time. The page is checked before any window is created. The viewer is created on first
 * success, wired to the two handlers, and deleted on close or at quit.
 */
#include "gui/help/helpaccess.h"

#include "core/help/chmarchive.h"
#include "gui/help/helpviewer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The fallback is its own constant, even though it names the same page.
constexpr QStringView FallbackHelpTopic = u"help/ruvalos.chm::/startup.html";
constexpr QStringView TopicSeparator = u"::";

// The same file as the one the open viewer holds, unchanged since it was read.
bool isSameFile(const ChmArchive &archive, const QFileInfo &file, const QDateTime &readAt)
{
    const QFileInfo open(archive.fileName());
    // Canonical paths let different spellings of one file match; a modification after the read
    // time counts as a different file.
    return open.canonicalFilePath() == file.canonicalFilePath() && file.lastModified() <= readAt;
}

} // namespace

HelpAccess::~HelpAccess()
{
    delete m_viewer;
}

HelpViewer *HelpAccess::viewer() const
{
    return m_viewer;
}

// What the help service does for one request: true when the topic is shown.
bool HelpAccess::displayTopic(const QString &topic)
{
    const qsizetype separator = topic.indexOf(TopicSeparator);
    const QString file = separator < 0 ? topic : topic.left(separator);
    // For "help/ruvalos.chm::/startup.html", file is "help/ruvalos.chm" and page is
    // "/startup.html"; without "::" the whole topic is the file and the page comes from the
    // archive's default.
    QString page = separator < 0 ? QString() : topic.mid(separator + TopicSeparator.size());
    if (file.isEmpty())
        return false;

    const QString base = m_baseDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : m_baseDirectory;
    const QFileInfo info(QDir(base), file);

    QPointer<HelpViewer> &viewer = m_viewer;
    std::shared_ptr<const ChmArchive> archive;
    if (viewer && viewer->archive() && isSameFile(*viewer->archive(), info, m_archiveReadAt))
        archive = viewer->archive();
    if (!archive) {
        auto opened = std::make_shared<ChmArchive>();
        // Taken before opening, so a change made while the file is being read is later newer than
        // the read time.
        const QDateTime now = QDateTime::currentDateTime();
        if (!opened->open(info.absoluteFilePath()))
            return false;
        archive = std::move(opened);
        m_archiveReadAt = now;
    }

    if (page.isEmpty())
        page = archive->defaultTopic();
    // The fragment is dropped only for the lookup; page keeps it for showPage.
    const QString pagePath = page.section(u'#', 0, 0);
    const QString fullPath = pagePath.startsWith(u'/') ? pagePath : u'/' + pagePath;
    if (pagePath.isEmpty() || !archive->contains(fullPath) || !HelpBrowser::pageText(*archive, fullPath))
        return false;

    if (!viewer) {
        viewer = new HelpViewer;
        QObject::connect(viewer->browser(), &HelpBrowser::pageRefused, viewer, [this] {
            if (m_onPageRefused)
                m_onPageRefused();
        });
        QObject::connect(viewer->browser(), &HelpBrowser::externalLinkRequested, viewer,
                         [this](const QUrl &url) {
                             if (m_onExternalLink)
                                 m_onExternalLink(url);
                             else
                                 QDesktopServices::openUrl(url);
                         });
        // Windows left open at the end go with the application, not after it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, viewer, [v = viewer.data()] { delete v; });
    }
    if (viewer->archive() != archive)
        viewer->setArchive(archive, archive->defaultTopic().isEmpty() ? page : archive->defaultTopic());
    if (!viewer->showPage(page))
        return false;
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    if (viewer->isMinimized())
        viewer->showNormal();
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return true;
}

bool HelpAccess::showTopic(const QString &topic)
{
    // The start topic is tried only when the requested one fails.
    return displayTopic(topic) || displayTopic(FallbackHelpTopic.toString());
}
