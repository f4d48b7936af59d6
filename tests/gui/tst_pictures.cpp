// Every picture of the program comes from the compiled-in resources and draws
// something at its own size and on a 2x screen.
#include "gui/mainwindow/viewnodemodel.h"
#include "gui/widgets/deferredicon.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// got draws what expected draws at this size, ratio and mode, and measures
// the same.
void compareDrawing(const QIcon &got, const QIcon &expected, QSize size, qreal ratio, QIcon::Mode mode)
{
    const QPixmap want = expected.pixmap(size, ratio, mode);
    const QPixmap have = got.pixmap(size, ratio, mode);
    QCOMPARE(have.size(), want.size());
    QCOMPARE(have.devicePixelRatio(), want.devicePixelRatio());
    QCOMPARE(have.toImage(), want.toImage());
    QCOMPARE(got.actualSize(size, mode), expected.actualSize(size, mode));
}

QImage render(QSvgRenderer &renderer, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

enum class Backing { Transparent, Opaque, Either };

} // namespace

class TestPictures : public QObject
{
    Q_OBJECT

private slots:
    void loadsAndDraws_data();
    void loadsAndDraws();
    void redTelephoneIsTheBlueOneRecoloured();
    void deferredIconDrawsWhatTheIconDraws_data();
    void deferredIconDrawsWhatTheIconDraws();
    void iconDrawnAheadDrawsWhatTheIconDraws_data();
    void iconDrawnAheadDrawsWhatTheIconDraws();
    void deferredIconOfKnownSizeMeasuresWithoutReading();
};

void TestPictures::loadsAndDraws_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Backing>("backing");

    // Node, window, button and badge pictures sit on other backgrounds: corners stay clear.
    // The About background must cover its window completely.
    const struct
    {
        const char *name;
        QSize size;
        Backing backing;
    } pictures[] = {
        {"telephone-blue.svg", {16, 16}, Backing::Transparent},
        {"telephone-red.svg", {16, 16}, Backing::Transparent},
        {"window-icon.svg", {16, 16}, Backing::Transparent},
        {"ruvalo.svg", {48, 48}, Backing::Transparent},
        {"search-telephone.svg", {21, 19}, Backing::Transparent},
        {"reload.svg", {32, 32}, Backing::Transparent},
        {"edit.svg", {32, 32}, Backing::Transparent},
        {"help.svg", {16, 16}, Backing::Transparent},
        {"whose-number.svg", {16, 16}, Backing::Transparent},
        {"about.svg", {32, 32}, Backing::Transparent},
        {"exit.svg", {32, 32}, Backing::Transparent},
        {"about-background.svg", {500, 300}, Backing::Opaque},
        {"close.svg", {71, 18}, Backing::Either},
        {"close-active.svg", {71, 18}, Backing::Either},
        {"badge1.svg", {28, 30}, Backing::Transparent},
        {"badge2.svg", {32, 30}, Backing::Transparent},
        {"badge3.svg", {30, 30}, Backing::Transparent},
        {"badge4.svg", {32, 32}, Backing::Transparent},
    };
    for (const auto &p : pictures)
        QTest::newRow(p.name) << QString::fromLatin1(p.name) << p.size << p.backing;
}

void TestPictures::loadsAndDraws()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(Backing, backing);

    QSvgRenderer renderer(u":/pictures/"_s + name);
    QVERIFY2(renderer.isValid(), qPrintable(name));
    QCOMPARE(renderer.defaultSize(), size);

    for (const int scale : {1, 2}) {
        const QImage image = render(renderer, size * scale);
        const int total = image.width() * image.height();
        const int opaque = opaquePixels(image);
        // A picture that is almost empty or a solid block has lost its drawing.
        QVERIFY2(
            opaque > total / 8,
            qPrintable(u"%1 at %2x: %3 of %4 pixels drawn"_s.arg(name).arg(scale).arg(opaque).arg(total)));

        const QPoint corners[] = {
            {0, 0}, {image.width() - 1, 0}, {0, image.height() - 1}, {image.width() - 1, image.height() - 1}};
        if (backing == Backing::Opaque) {
            QCOMPARE(opaque, total);
        } else if (backing == Backing::Transparent) {
            QVERIFY(opaque < total);
            for (const QPoint &corner : corners)
                QVERIFY2(qAlpha(image.pixel(corner)) == 0,
                         qPrintable(u"%1 at %2x: corner %3,%4 is not clear"_s.arg(name)
                                        .arg(scale)
                                        .arg(corner.x())
                                        .arg(corner.y())));
        }
    }
}

void TestPictures::redTelephoneIsTheBlueOneRecoloured()
{
    QSvgRenderer blue(u":/pictures/telephone-blue.svg"_s);
    QSvgRenderer red(u":/pictures/telephone-red.svg"_s);
    const QImage blueImage = render(blue, {16, 16});
    const QImage redImage = render(red, {16, 16});
    int reddish = 0;
    int bluish = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb b = blueImage.pixel(x, y);
            const QRgb r = redImage.pixel(x, y);
            QCOMPARE(qAlpha(r), qAlpha(b));
            if (qAlpha(b) == 255 && qBlue(b) > qRed(b) + 60)
                ++bluish;
            if (qAlpha(r) == 255 && qRed(r) > qBlue(r) + 60)
                ++reddish;
        }
    }
    QVERIFY(bluish > 40);
    QCOMPARE(reddish, bluish);
}

// An icon read on first use draws exactly what the icon itself draws, in
// every mode and at every device pixel ratio, and is not read before that.
void TestPictures::deferredIconDrawsWhatTheIconDraws_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("mode");
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected, QIcon::Disabled})
            QTest::addRow("x%g mode %d", ratio, int(mode)) << ratio << int(mode);
    }
}

void TestPictures::deferredIconDrawsWhatTheIconDraws()
{
    QFETCH(qreal, ratio);
    QFETCH(int, mode);
    const auto iconMode = QIcon::Mode(mode);
    // A node picture: one file normally, the other while selected.
    const auto make = [] {
        QIcon icon;
        icon.addFile(u":/pictures/telephone-blue.svg"_s, QSize(16, 16), QIcon::Normal);
        icon.addFile(u":/pictures/telephone-red.svg"_s, QSize(16, 16), QIcon::Selected);
        return icon;
    };
    int made = 0;
    const QIcon deferred = DeferredIcon([&] {
        ++made;
        return make();
    });
    const QIcon copy = deferred; // copies share the one reading
    QCOMPARE(made, 0);

    const QIcon direct = make();
    for (const QSize size : {QSize(16, 16), QSize(21, 19), QSize(32, 32)}) {
        compareDrawing(copy, direct, size, ratio, iconMode);
        if (QTest::currentTestFailed())
            return;

        // Drawn straight into a surface of that ratio, as a view draws it.
        const auto painted = [&](const QIcon &icon) {
            QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            icon.paint(&painter, QRect(QPoint(0, 0), size), Qt::AlignCenter, iconMode);
            return image;
        };
        QCOMPARE(painted(deferred), painted(direct));
    }
    QCOMPARE(made, 1);
    QVERIFY(!deferred.isNull());
    QVERIFY(DeferredIcon([] { return QIcon(); }).isNull());
}

// An icon drawn ahead on a thread gives QIcon(file)'s pictures: the ones
// drawn ahead, the others, in every mode, at every ratio, also for a picture
// that is not square.
void TestPictures::iconDrawnAheadDrawsWhatTheIconDraws_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qreal>("ratio");
    for (const char *name : {"window-icon.svg", "search-telephone.svg", "about-background.svg"}) {
        for (const qreal ratio : {1.0, 1.5, 2.0})
            QTest::addRow("%s x%g", name, ratio) << u":/pictures/"_s + QString::fromLatin1(name) << ratio;
    }
}

void TestPictures::iconDrawnAheadDrawsWhatTheIconDraws()
{
    QFETCH(QString, file);
    QFETCH(qreal, ratio);
    const QList<QSize> ahead = {QSize(16, 16), QSize(32, 32), QSize(64, 64), QSize(128, 128)};
    const QIcon drawnAhead = IconDrawnAhead(file, ahead);
    const QIcon copy = drawnAhead;
    const QIcon direct(file);
    QCOMPARE(drawnAhead.availableSizes(), direct.availableSizes());
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected, QIcon::Disabled}) {
        for (const QSize size :
             {QSize(16, 16), QSize(32, 32), QSize(64, 64), QSize(128, 128), QSize(22, 22), QSize(48, 20)}) {
            compareDrawing(copy, direct, size, ratio, mode);
            if (QTest::currentTestFailed())
                return;
        }
    }
    QCOMPARE(drawnAhead.isNull(), direct.isNull());
    QCOMPARE(drawnAhead.name(), direct.name());

    // A file that cannot be read, and pictures added later, as QIcon has them.
    const QString missing = u":/pictures/no-such-picture.svg"_s;
    QCOMPARE(IconDrawnAhead(missing, ahead).isNull(), QIcon(missing).isNull());
    QIcon added = IconDrawnAhead(file, ahead);
    QIcon addedDirect(file);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    added.addPixmap(red, QIcon::Normal);
    addedDirect.addPixmap(red, QIcon::Normal);
    QCOMPARE(added.availableSizes(), addedDirect.availableSizes());
    QCOMPARE(added.pixmap(QSize(16, 16), ratio).toImage(),
             addedDirect.pixmap(QSize(16, 16), ratio).toImage());
}

// Told its SVG pictures' size, a deferred icon measures as the icon it stands
// for without making it: at sizes of every shape, in every mode; the node
// pictures are told theirs by the tree views' images.
void TestPictures::deferredIconOfKnownSizeMeasuresWithoutReading()
{
    const QList<QSize> sizes = {QSize(16, 16), QSize(21, 19), QSize(32, 32), QSize(48, 20), QSize(7, 30),
                                QSize(1, 1),   QSize(0, 0),   QSize(16, 0),  QSize(-1, -1)};
    const auto compareSizes = [&](const QIcon &got, const QIcon &expected, const char *what) {
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected, QIcon::Disabled}) {
            for (const QSize size : sizes)
                QVERIFY2(got.actualSize(size, mode) == expected.actualSize(size, mode),
                         qPrintable(u"%1 at %2x%3"_s.arg(QString::fromLatin1(what))
                                        .arg(size.width())
                                        .arg(size.height())));
        }
    };

    for (const char *name : {"window-icon.svg", "search-telephone.svg", "about-background.svg"}) {
        const QString file = u":/pictures/"_s + QString::fromLatin1(name);
        int made = 0;
        const QIcon deferred = DeferredIcon(
            [&] {
                ++made;
                return QIcon(file);
            },
            QSvgRenderer(file).defaultSize());
        compareSizes(deferred, QIcon(file), name);
        QCOMPARE(made, 0);
    }

    const NodeImages images;
    for (int image = 0; image < 2; ++image) {
        for (int selected = 0; selected < 2; ++selected) {
            QIcon direct;
            direct.addFile(images.file(image), QSize(16, 16), QIcon::Normal);
            direct.addFile(images.file(image), QSize(16, 16), QIcon::Active);
            direct.addFile(images.file(selected), QSize(16, 16), QIcon::Selected);
            compareSizes(images.icon(image, selected), direct, "node picture");
        }
        QCOMPARE(QSvgRenderer(images.file(image)).defaultSize(), NodeImages::PictureSize);
    }
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
