#include "gui/help/helpviewer.h"

#include "core/help/chmarchive.h"
#include "core/help/helppage.h"
#include "core/help/selfcontainedsvg.h"
#include "gui/widgets/accessibleroles.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Enough for the contents and a page side by side at the usual scale.
constexpr QSize PreferredSize(860, 600);
// The contents' share of the window's width: a third.
constexpr int ContentsShareDivisor = 3;

constexpr QStringView InternalScheme = u"chm";
constexpr QStringView HelpWindowTitle = u"Справка Ruvalo";
// A picture drawn bigger than this is a broken file, not a help page.
constexpr int MaxPictureSide = 4096;

QImage renderSvg(const QByteArray &data, qreal devicePixelRatio)
{
    // The renderer itself would read the files a picture names.
    const std::optional<QByteArray> svg = SelfContainedSvg(data);
    if (!svg)
        return {};
    QSvgRenderer renderer(*svg);
    if (!renderer.isValid())
        return {};
    const QSize size = renderer.defaultSize();
    if (size.isEmpty() || size.width() > MaxPictureSide || size.height() > MaxPictureSide)
        return {};
    // Drawn at the screen's pixel density so the pictures stay sharp.
    const qreal ratio = std::clamp(devicePixelRatio, 1.0, 4.0);
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// The raster format of a picture by its first bytes, or nothing.
const char *rasterFormat(const QByteArray &data)
{
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (data.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return "gif";
    if (data.startsWith("BM"))
        return "bmp";
    return nullptr;
}

bool isExternal(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"ftp";
}

QString withoutFragment(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveFragment).toString();
}

QString unescapeAttribute(QString value)
{
    value.replace(u"&quot;"_s, u"\""_s);
    value.replace(u"&lt;"_s, u"<"_s);
    value.replace(u"&gt;"_s, u">"_s);
    value.replace(u"&amp;"_s, u"&"_s);
    return value;
}

// The contents beside the page: following a link selects the page's entry
// here, which must not tell a reader that the focus moved here too.
class ContentsTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        if (hasFocus())
            QTreeWidget::currentChanged(current, previous);
        else
            QAbstractItemView::currentChanged(current, previous);
    }
};

} // namespace

HelpDocument::HelpDocument(Loader loader, QObject *parent)
    : QTextDocument(parent), m_loader(std::move(loader))
{ }

QVariant HelpDocument::loadResource(int type, const QUrl &name)
{
    const QString key = QString::number(type) + u' ' + name.toString();
    const auto cached = m_cache.constFind(key);
    if (cached != m_cache.constEnd())
        return *cached;
    QVariant resource = m_loader(type, name);
    if (!resource.isValid() && type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        resource = blank;
    } else if (!resource.isValid()) {
        resource = QByteArray();
    }
    // Pictures are asked for at every paint; the help file does not change.
    m_cache.insert(key, resource);
    return resource;
}

QImage HelpPicture(const QByteArray &data, qreal devicePixelRatio)
{
    // Chosen by the bytes, never by the name, and read by that one reader:
    // Qt's own choice by content includes its SVG reader, which would read an
    // SVG named "x.png" without the check above.
    if (const char *format = rasterFormat(data)) {
        QBuffer buffer;
        buffer.setData(data);
        QImageReader reader(&buffer, format);
        reader.setAutoDetectImageFormat(false);
        return reader.read();
    }
    return renderSvg(data, devicePixelRatio);
}

HelpBrowser::HelpBrowser(QWidget *parent) : QTextBrowser(parent)
{
    setDocument(
        new HelpDocument([this](int type, const QUrl &name) { return loadResource(type, name); }, this));
    // A caret the arrows move, so that the text can be read line by line.
    setTextInteractionFlags(textInteractionFlags() | Qt::TextSelectableByKeyboard);
    // Links are followed here, so that internal ones stay inside the help
    // file and only web and mail addresses leave the program.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) {
        if (isExternal(link)) {
            emit externalLinkRequested(link);
            return;
        }
        const QUrl url = internalUrl(link);
        if (url.isValid())
            setSource(url);
    });
}

bool HelpBrowser::event(QEvent *event)
{
    // Tab reaches the links through focusNextPrevChild, the other keys
    // through keyPressEvent: both come by here.
    if (event->type() != QEvent::KeyPress)
        return QTextBrowser::event(event);
    const QTextCursor before = textCursor();
    const bool done = QTextBrowser::event(event);
    if (textCursor() != before)
        reportLinkSelection();
    return done;
}

void HelpBrowser::reportLinkSelection()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    QTextCursor firstLetter(document());
    firstLetter.setPosition(cursor.selectionStart() + 1);
    if (!firstLetter.charFormat().isAnchor())
        return;
    QAccessibleTextCursorEvent caret(this, cursor.position());
    QAccessible::updateAccessibility(&caret);
    QAccessibleTextSelectionEvent selection(this, cursor.selectionStart(), cursor.selectionEnd());
    selection.setCursorPosition(cursor.position());
    QAccessible::updateAccessibility(&selection);
}

void HelpBrowser::setArchive(std::shared_ptr<const ChmArchive> archive)
{
    m_archive = std::move(archive);
    static_cast<HelpDocument *>(document())->clearCache();
}

std::optional<QString> HelpBrowser::pageText(const ChmArchive &archive, const QString &path)
{
    const std::optional<QByteArray> data = archive.read(path);
    if (!data)
        return std::nullopt;
    QString text = DecodeHelpText(*data, true);
    // Checked before the browser sees it: a page it cannot lay out quickly
    // would freeze the program, or overflow the stack.
    if (!HelpPageLimits::accepts(text))
        return std::nullopt;
    return text;
}

QUrl HelpBrowser::pageUrl(const QString &path)
{
    QString text = path;
    if (!text.startsWith(u'/'))
        text.prepend(u'/');
    return QUrl(InternalScheme.toString() + u':' + text);
}

QUrl HelpBrowser::internalUrl(const QUrl &link) const
{
    const QString scheme = link.scheme().toLower();
    if (scheme == InternalScheme)
        return link;
    if (scheme == u"ms-its" || scheme == u"mk" || scheme == u"its") {
        // "ms-its:file.chm::/page.html" and "mk:@MSITStore:file.chm::/page.html":
        // only pages of the open file are served.
        const QString text = link.toString();
        const qsizetype separator = text.indexOf(u"::");
        if (separator < 0)
            return {};
        return pageUrl(text.mid(separator + 2));
    }
    if (!link.isRelative())
        return {};
    const QUrl base = source().isValid() && source().scheme() == InternalScheme ? source() : pageUrl(u"/"_s);
    return base.resolved(link);
}

QVariant HelpBrowser::loadResource(int type, const QUrl &name)
{
    const QUrl url = internalUrl(name);
    if (!url.isValid() || !m_archive)
        return {};
    if (type == QTextDocument::HtmlResource) {
        const std::optional<QString> page = pageText(*m_archive, url.path());
        return page ? QVariant(*page) : QVariant();
    }
    const std::optional<QByteArray> data = m_archive->read(url.path());
    if (!data)
        return {};
    switch (type) {
    case QTextDocument::StyleSheetResource:
        return DecodeHelpText(*data, false);
    case QTextDocument::ImageResource: {
        const QImage image = HelpPicture(*data, devicePixelRatioF());
        if (image.isNull())
            return {};
        return image;
    }
    default:
        return *data;
    }
}

void HelpBrowser::doSetSource(const QUrl &name, QTextDocument::ResourceType type)
{
    if (isExternal(name)) {
        emit externalLinkRequested(name);
        return;
    }
    const QUrl url = name.isEmpty() ? name : internalUrl(name);
    if (!name.isEmpty() && !url.isValid())
        return;
    // A page that cannot be shown leaves the current one in place.
    const bool page = type == QTextDocument::HtmlResource || type == QTextDocument::UnknownResource;
    if (page && m_archive && url.isValid() && m_archive->contains(url.path())
        && !pageText(*m_archive, url.path())) {
        emit pageRefused();
        return;
    }
    QTextBrowser::doSetSource(url, type);
}

HelpViewer::HelpViewer(QWidget *parent)
    : QWidget(parent, Qt::Window), m_browser(new HelpBrowser(this)), m_contents(new ContentsTree(this)),
      m_backButton(new QToolButton(this)), m_forwardButton(new QToolButton(this)),
      m_homeButton(new QToolButton(this))
{
    setObjectName(u"helpViewer"_s);
    setWindowTitle(HelpWindowTitle.toString());
    // An open help window must not keep the program alive after the main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAccessibleWindowRole(this, QAccessible::Window);
    resize(PreferredSize);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    m_browser->setObjectName(u"helpBrowser"_s);
    m_browser->setAccessibleName(u"Текст справки"_s);
    m_browser->setAccessibleDescription(
        u"Tab — следующая ссылка, Enter — перейти по ней, Alt+Стрелка влево — назад"_s);
    // Words stay whole: a table wider than the pane scrolls sideways.
    m_browser->setWordWrapMode(QTextOption::WordWrap);
    m_contents->setObjectName(u"helpContents"_s);
    m_contents->setAccessibleName(u"Содержание справки"_s);
    m_contents->setHeaderHidden(true);
    m_contents->setRootIsDecorated(true);
    m_contents->setUniformRowHeights(true);

    const struct
    {
        QToolButton *button;
        QStyle::StandardPixmap icon;
        QString text;
        QString name;
    } buttons[] = {
        {m_backButton, QStyle::SP_ArrowBack, u"Назад"_s, u"helpBack"_s},
        {m_forwardButton, QStyle::SP_ArrowForward, u"Вперёд"_s, u"helpForward"_s},
        {m_homeButton, QStyle::SP_DirHomeIcon, u"В начало"_s, u"helpHome"_s},
    };
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(4, 4, 4, 0);
    for (const auto &b : buttons) {
        b.button->setObjectName(b.name);
        b.button->setIcon(style()->standardIcon(b.icon));
        b.button->setText(b.text);
        b.button->setToolTip(b.text);
        b.button->setAccessibleName(b.text);
        b.button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b.button->setAutoRaise(true);
        toolbar->addWidget(b.button);
    }
    toolbar->addStretch();
    m_backButton->setEnabled(false);
    m_forwardButton->setEnabled(false);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    auto *splitter = m_splitter;
    splitter->addWidget(m_contents);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({PreferredSize.width() / ContentsShareDivisor,
                        PreferredSize.width() - PreferredSize.width() / ContentsShareDivisor});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(toolbar);
    layout->addWidget(splitter, 1);

    connect(m_backButton, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forwardButton, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_homeButton, &QToolButton::clicked, this, [this] { showPage(m_homePage); });
    connect(m_browser, &QTextBrowser::backwardAvailable, m_backButton, &QWidget::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forwardButton, &QWidget::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpViewer::selectContentsItem);
    connect(m_contents, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item && item->data(0, Qt::UserRole).isValid())
            m_browser->setSource(item->data(0, Qt::UserRole).toUrl());
    });
}

HelpViewer::~HelpViewer() = default;

void HelpViewer::setVisible(bool visible)
{
    if (visible && !m_placed) {
        m_placed = true;
        placeOnScreen();
    }
    QWidget::setVisible(visible);
}

void HelpViewer::placeOnScreen()
{
    const QWidget *active = QApplication::activeWindow();
    QScreen *screen = active ? active->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame is not known before the window is mapped: leave it a margin.
    const QRect area = screen->availableGeometry();
    const QSize room(area.width() * 9 / 10, area.height() * 9 / 10);
    QRect frame(QPoint(), PreferredSize.boundedTo(room).expandedTo(minimumSizeHint().boundedTo(room)));
    resize(frame.size());
    frame.moveCenter(area.center());
    move(frame.topLeft());
    // The page keeps most of a narrow window; the contents are only titles.
    const int contentsWidth = frame.width() / ContentsShareDivisor;
    m_splitter->setSizes({contentsWidth, frame.width() - contentsWidth});
}

void HelpViewer::setArchive(std::shared_ptr<const ChmArchive> archive, const QString &homePage)
{
    m_archive = std::move(archive);
    m_homePage = homePage;
    m_browser->setArchive(m_archive);
    // Pages of another file must not come back through the history.
    m_browser->clearHistory();
    m_archiveChanged = true;
    fillContents();
}

bool HelpViewer::showPage(const QString &path)
{
    if (!m_archive)
        return false;
    const QUrl url = HelpBrowser::pageUrl(path);
    if (!m_archive->contains(url.path()) || !HelpBrowser::pageText(*m_archive, url.path()))
        return false;
    const bool samePage = withoutFragment(url) == withoutFragment(m_browser->source());
    m_browser->setSource(url);
    // The browser keeps a page it already shows; a new file must be read again.
    if (samePage && m_archiveChanged)
        m_browser->reload();
    m_archiveChanged = false;
    return true;
}

void HelpViewer::fillContents()
{
    m_contents->clear();
    if (!m_archive)
        return;
    const QStringList entries = m_archive->entries();
    const auto hhc = std::find_if(entries.cbegin(), entries.cend(), [](const QString &name) {
        return name.endsWith(u".hhc", Qt::CaseInsensitive);
    });
    if (hhc == entries.cend())
        return;
    const std::optional<QByteArray> data = m_archive->read(*hhc);
    if (!data)
        return;
    const QString text = DecodeHelpText(*data, true);

    // The contents file is a sitemap: nested <UL> lists of <OBJECT>s whose
    // <param>s carry a name and a page.
    static const QRegularExpression tag(u"<\\s*(/?)\\s*(ul|object|param)\\b([^>]*)>"_s,
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attribute(u"(\\w+)\\s*=\\s*\"([^\"]*)\""_s);
    QList<QTreeWidgetItem *> parents;
    QTreeWidgetItem *last = nullptr;
    QString name;
    QString local;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const bool closing = !match.capturedView(1).isEmpty();
        const QString element = match.captured(2).toLower();
        if (element == u"ul") {
            if (!closing)
                parents.append(last);
            else if (!parents.isEmpty())
                parents.removeLast();
        } else if (element == u"param" && !closing) {
            QString paramName;
            QString paramValue;
            for (auto a = attribute.globalMatch(match.captured(3)); a.hasNext();) {
                const QRegularExpressionMatch m = a.next();
                if (m.captured(1).compare(u"name", Qt::CaseInsensitive) == 0)
                    paramName = unescapeAttribute(m.captured(2));
                else if (m.captured(1).compare(u"value", Qt::CaseInsensitive) == 0)
                    paramValue = unescapeAttribute(m.captured(2));
            }
            if (paramName.compare(u"Name", Qt::CaseInsensitive) == 0)
                name = paramValue;
            else if (paramName.compare(u"Local", Qt::CaseInsensitive) == 0)
                local = paramValue;
        } else if (element == u"object" && closing) {
            if (!name.isEmpty()) {
                QTreeWidgetItem *parent = parents.isEmpty() ? nullptr : parents.last();
                last = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_contents);
                last->setText(0, name);
                if (!local.isEmpty())
                    last->setData(0, Qt::UserRole, m_browser->internalUrl(HelpBrowser::pageUrl(local)));
            }
            name.clear();
            local.clear();
        }
    }
    m_contents->expandAll();
}

void HelpViewer::selectContentsItem(const QUrl &url)
{
    const QString page = withoutFragment(url);
    QTreeWidgetItem *found = nullptr;
    for (QTreeWidgetItemIterator it(m_contents); *it; ++it) {
        const QUrl itemUrl = (*it)->data(0, Qt::UserRole).toUrl();
        if (itemUrl == url) {
            found = *it;
            break;
        }
        if (!found && withoutFragment(itemUrl) == page)
            found = *it;
    }
    const QSignalBlocker blocker(m_contents);
    if (found)
        m_contents->setCurrentItem(found);
    else
        m_contents->setCurrentItem(nullptr);
}
