#pragma once

#include <QHash>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ChmArchive;
class QImage;

// A picture of the help file from its bytes: PNG, JPEG, GIF or BMP by their
// first bytes, anything else as an SVG picture that is drawn only without
// references outside it (SelfContainedSvg). A null image when it is none.
QImage HelpPicture(const QByteArray &data, qreal devicePixelRatio);

// The help browser's document. QTextDocument reads a resource that the
// browser does not deliver from the disk itself ("file:///tmp/x.png",
// "/tmp/fifo", "../../x.png"), and its picture handler opens the named file
// when a resource is no picture. Here whatever the loader (the help file)
// does not hold is an empty resource instead, and a missing picture a blank
// one, so a page reaches nothing outside its help file.
class HelpDocument : public QTextDocument
{
public:
    using Loader = std::function<QVariant(int type, const QUrl &name)>;

    explicit HelpDocument(Loader loader, QObject *parent = nullptr);

    // Forgets the resources read so far, for another help file.
    void clearCache() { m_cache.clear(); }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    Loader m_loader;
    QHash<QString, QVariant> m_cache;
};

class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;

// A text browser whose pages, style sheets and pictures come from inside a
// compiled help file. Pages are addressed as "chm:/page.html"; links to the
// web or to mail go to the desktop's own programs.
class HelpBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    explicit HelpBrowser(QWidget *parent = nullptr);

    void setArchive(std::shared_ptr<const ChmArchive> archive);

    // The internal address of a page path ("/startup.html") or link target
    // ("tabs.html#towns", "ms-its:ruvalos.chm::/tray.html"), resolved against
    // the shown page; an invalid URL for external or foreign links.
    QUrl internalUrl(const QUrl &link) const;
    static QUrl pageUrl(const QString &path);

    // Pages, style sheets and pictures of the help file; nothing (an invalid
    // value) for anything else. The browser's document never looks further.
    QVariant loadResource(int type, const QUrl &name) override;

    // The text of a page of the help file, or nothing when it is missing or
    // too deeply nested or too large to be laid out quickly.
    static std::optional<QString> pageText(const ChmArchive &archive, const QString &path);

signals:
    // A link or the contents led to a page of the help file that is too
    // large or too deeply nested to be shown; the current page stays.
    void pageRefused();
    // A web or mail address the user followed; it leaves the program.
    void externalLinkRequested(const QUrl &url);

protected:
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;
    bool event(QEvent *event) override;

private:
    // Tab and Shift+Tab go from link to link by selecting it, silently: a
    // reader is told the link as the selection at the caret.
    void reportLinkSelection();

    std::shared_ptr<const ChmArchive> m_archive;
};

// The help window: contents on the left, the page on the right, and back,
// forward and start-page buttons above. It belongs to no other window.
class HelpViewer : public QWidget
{
    Q_OBJECT

public:
    explicit HelpViewer(QWidget *parent = nullptr);
    ~HelpViewer() override;

    // Takes over an open help file and shows its start page.
    void setArchive(std::shared_ptr<const ChmArchive> archive, const QString &homePage);
    std::shared_ptr<const ChmArchive> archive() const { return m_archive; }

    // Shows a page of the current help file ("/startup.html"); false when
    // the file has no such page.
    bool showPage(const QString &path);

    HelpBrowser *browser() const { return m_browser; }
    QTreeWidget *contents() const { return m_contents; }

    // The first show places the window inside the available area of the
    // screen the program works on, whatever the scale.
    void setVisible(bool visible) override;

private:
    void placeOnScreen();

    void fillContents();
    void selectContentsItem(const QUrl &url);

    std::shared_ptr<const ChmArchive> m_archive;
    QString m_homePage;
    bool m_archiveChanged = false;
    HelpBrowser *m_browser;
    QTreeWidget *m_contents;
    QToolButton *m_backButton;
    QToolButton *m_forwardButton;
    QToolButton *m_homeButton;
    QSplitter *m_splitter;
    bool m_placed = false;
};
