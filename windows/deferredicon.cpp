#include "windows/deferredicon.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <system_error>

namespace {

// Stands in front of the real icon and hands every request to it, made on
// the first request. Asks the real icon for pixmaps at a ratio of 1: the
// QIcon in front has already scaled the size to device pixels and sets the
// ratio of the result itself.
class DeferredIconEngine final : public QIconEngine
{
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : m_make(std::move(make)) { }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addFile(fileName, size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("deferred"); }
    QIconEngine *clone() const override
    {
        auto *copy = new DeferredIconEngine(m_make);
        copy->m_icon = m_icon;
        return copy;
    }

private:
    QIcon &icon()
    {
        if (!m_icon)
            m_icon = m_make();
        return *m_icon;
    }

    std::function<QIcon()> m_make;
    std::optional<QIcon> m_icon;
};

// The pictures QIcon(file) draws at these sizes in normal mode: the SVG's
// own size scaled to fit, drawn whole on a transparent image.
QList<QImage> drawSvg(const QString &file, const QList<QSize> &sizes)
{
    QList<QImage> images;
    QSvgRenderer renderer(file);
    for (const QSize size : sizes) {
        QSize actual = renderer.defaultSize();
        if (!actual.isNull())
            actual.scale(size, Qt::KeepAspectRatio);
        QImage image;
        if (renderer.isValid() && !actual.isEmpty()) {
            image = QImage(actual, QImage::Format_ARGB32_Premultiplied);
            image.fill(0x00000000);
            QPainter painter(&image);
            renderer.render(&painter);
        }
        images.append(image);
    }
    return images;
}

// Hands out the pictures drawn ahead, and everything else from the icon
// made on first use, like DeferredIconEngine.
class DrawnAheadEngine final : public QIconEngine
{
public:
    DrawnAheadEngine(QString file, QList<QSize> sizes, std::shared_future<QList<QImage>> drawn)
        : m_file(std::move(file)), m_sizes(std::move(sizes)), m_drawn(std::move(drawn))
    { }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const qsizetype ahead = mode == QIcon::Normal && state == QIcon::Off ? m_sizes.indexOf(size) : -1;
        if (ahead >= 0)
            return QPixmap::fromImage(m_drawn.get().at(ahead));
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return pixmap(size, mode, state);
    }
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        // The icon may draw other pictures from now on.
        m_sizes.clear();
        m_changed = true;
        icon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        m_sizes.clear();
        m_changed = true;
        icon().addFile(fileName, size, mode, state);
    }
    // An SVG file's icon lists no sizes, has no name and is null only when
    // the file cannot be read: known without reading the file again here.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return readAsIs() ? QList<QSize>() : icon().availableSizes(mode, state);
    }
    QString iconName() override { return readAsIs() ? QString() : icon().name(); }
    bool isNull() override { return !readAsIs() && icon().isNull(); }
    QString key() const override { return QStringLiteral("drawnahead"); }
    QIconEngine *clone() const override
    {
        auto *copy = new DrawnAheadEngine(m_file, m_sizes, m_drawn);
        copy->m_icon = m_icon;
        copy->m_changed = m_changed;
        return copy;
    }

private:
    QIcon &icon()
    {
        if (!m_icon)
            m_icon = QIcon(m_file);
        return *m_icon;
    }

    // Nothing was added to the icon, and the worker could read the file.
    bool readAsIs() const
    {
        if (m_changed)
            return false;
        const QList<QImage> &drawn = m_drawn.get();
        return std::none_of(drawn.begin(), drawn.end(), [](const QImage &image) { return image.isNull(); });
    }

    QString m_file;
    QList<QSize> m_sizes;
    bool m_changed = false;
    std::shared_future<QList<QImage>> m_drawn;
    std::optional<QIcon> m_icon;
};

} // namespace

QIcon IconDrawnAhead(const QString &file, const QList<QSize> &sizes)
{
    std::shared_future<QList<QImage>> drawn;
    try {
        drawn = std::async(std::launch::async, drawSvg, file, sizes).share();
    } catch (const std::system_error &) {
        // No thread to spare: the pictures are drawn when first asked for.
        drawn = std::async(std::launch::deferred, drawSvg, file, sizes).share();
    }
    return QIcon(new DrawnAheadEngine(file, sizes, std::move(drawn)));
}

QIcon DeferredIcon(std::function<QIcon()> make)
{
    return QIcon(new DeferredIconEngine(std::move(make)));
}

QIcon DeferredIcon(const QString &file)
{
    return DeferredIcon([file] { return QIcon(file); });
}
