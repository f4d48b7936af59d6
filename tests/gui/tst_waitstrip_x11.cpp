#include "gui/widgets/guicommon.h"
#include "gui/widgets/waitstrip.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// What the X server shows at the middle of the strip, read back from the
// screen without running the event loop, as during a load.
QColor screenColourAtStrip(const WaitStrip &strip)
{
    const QRect area = strip.frameGeometry();
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .toImage();
    if (shot.isNull())
        return {};
    // Left of the text, inside the pale background.
    return shot.pixelColor(8, shot.height() / 2);
}

} // namespace

class TestWaitStripX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    }

    // The loads show the strip, hide it and show it again at once; the second
    // showing must be on screen before the next load blocks the thread.
    void paintedOnEveryShowing_data()
    {
        QTest::addColumn<int>("showings");
        QTest::newRow("first") << 1;
        QTest::newRow("after a hide") << 2;
        QTest::newRow("third") << 3;
    }

    void paintedOnEveryShowing()
    {
        QFETCH(int, showings);
        WaitStrip strip;
        for (int showing = 1; showing <= showings; ++showing) {
            if (showing > 1) {
                strip.HideWait();
                QThread::msleep(20);
            }
            strip.ShowWait(u"Загрузка %1"_s.arg(showing));
        }
        // The thread is "busy" from here on: no events are processed.
        QThread::msleep(100);
        QCOMPARE(screenColourAtStrip(strip), PaleBlueColor);
        strip.HideWait();
    }
};

QTEST_MAIN(TestWaitStripX11)
#include "tst_waitstrip_x11.moc"
