#include "gui/widgets/deferredicon.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <algorithm>
#include <future>
#include <optional>
#include <system_error>

namespace {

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

// An SVG file's pictures at some sizes, being drawn on a worker thread.
struct DrawnAhead
{
    QList<QSize> sizes;
    std::shared_future<QList<QImage>> images;
};

// Stands in front of the real icon and hands every request to it, made on
// the first request; pictures drawn ahead are handed out without it. Asks
// the real icon for pixmaps at a ratio of 1: the QIcon in front has already
// scaled the size to device pixels and sets the ratio of the result itself.
class DeferredIconEngine final : public QIconEngine
{
public:
    explicit DeferredIconEngine(std::function<QIcon()> make, std::optional<DrawnAhead> ahead = {},
                                std::optional<QSize> shape = {})
        : m_make(std::move(make)), m_ahead(std::move(ahead)), m_shape(shape)
    { }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // An SVG picture is scaled to fit, whole; nothing is drawn at an empty size.
        if (m_shape) {
            const QSize fitted = m_shape->scaled(size, Qt::KeepAspectRatio);
            return fitted.isEmpty() ? QSize() : fitted;
        }
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const qsizetype drawn
            = m_ahead && mode == QIcon::Normal && state == QIcon::Off ? m_ahead->sizes.indexOf(size) : -1;
        if (drawn >= 0)
            return QPixmap::fromImage(m_ahead->images.get().at(drawn));
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return pixmap(size, mode, state);
    }
    // The icon may draw other pictures from now on.
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        m_ahead.reset();
        icon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        m_ahead.reset();
        icon().addFile(fileName, size, mode, state);
    }
    // An SVG file's icon lists no sizes, has no name and is null only when
    // the file cannot be read: known from the pictures drawn ahead, without
    // reading the file again here.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return svgReadAhead() ? QList<QSize>() : icon().availableSizes(mode, state);
    }
    QString iconName() override { return svgReadAhead() ? QString() : icon().name(); }
    bool isNull() override { return !svgReadAhead() && icon().isNull(); }
    QString key() const override { return QStringLiteral("deferred"); }
    QIconEngine *clone() const override
    {
        auto *copy = new DeferredIconEngine(m_make, m_ahead, m_shape);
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

    // Pictures are drawn ahead, and the worker could read the file.
    bool svgReadAhead() const
    {
        if (!m_ahead)
            return false;
        const QList<QImage> &drawn = m_ahead->images.get();
        return std::none_of(drawn.begin(), drawn.end(), [](const QImage &image) { return image.isNull(); });
    }

    std::function<QIcon()> m_make;
    std::optional<DrawnAhead> m_ahead;
    std::optional<QSize> m_shape;
    std::optional<QIcon> m_icon;
};

} // namespace

QIcon IconDrawnAhead(const QString &file, const QList<QSize> &sizes)
{
    DrawnAhead ahead {sizes, {}};
    try {
        ahead.images = std::async(std::launch::async, drawSvg, file, sizes).share();
    } catch (const std::system_error &) {
        // No thread to spare: the pictures are drawn when first asked for.
        ahead.images = std::async(std::launch::deferred, drawSvg, file, sizes).share();
    }
    return QIcon(new DeferredIconEngine([file] { return QIcon(file); }, std::move(ahead)));
}

QIcon DeferredIcon(std::function<QIcon()> make)
{
    return QIcon(new DeferredIconEngine(std::move(make)));
}

QIcon DeferredIcon(std::function<QIcon()> make, QSize svgSize)
{
    return QIcon(new DeferredIconEngine(std::move(make), std::nullopt, svgSize));
}

QIcon DeferredIcon(const QString &file)
{
    return DeferredIcon([file] { return QIcon(file); });
}
