/*
 * Tests the About window and the wait strip. For the About window they check the record total,
 * recounted at each showing, and hover feedback. They check link clicks, which are routed through
 * the shared ProgramServices URL opener, and dragging the frameless window by its picture. For the
 * wait strip they check its defaults, how it is placed, its messageShown signal and repeated
 * hiding.
 */
#include "gui/widgets/guicommon.h"
#include "gui/widgets/linklabel.h"
#include "guitest.h"

#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// Clears before adding, so a second fill replaces the list's records instead of appending; the
// second total in aboutTotalAtEveryShowing depends on that.
void fill(RecordList &list, int count)
{
    list.clear();
    for (int i = 0; i < count; ++i)
        list.add(u"Запись %1#%1"_s.arg(i));
}

// Sends the enter or leave event straight to the widget, so hover handling is triggered without a
// real pointer moving over the screen.
void hover(QWidget *widget, bool enter)
{
    if (enter) {
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(widget, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    }
}

QPoint screenCentre()
{
    return QGuiApplication::primaryScreen()->geometry().center();
}

} // namespace

class TestAboutWait : public QObject
{
    Q_OBJECT

private slots:
    // aboutLinks installs an opener that captures a local list by reference; clearing it after
    // each test keeps later tests from calling into that destroyed list.
    void cleanup() { m_services.setUrlOpener({}); }

    void aboutTotalAtEveryShowing();
    void aboutHover();
    void aboutLinks();
    void aboutDragKeepsPlace();
    void waitStrip();

private:
    // Shared by every test in this class; the URL opener is the only part the tests change.
    ProgramServices m_services;
};

void TestAboutWait::aboutTotalAtEveryShowing()
{
    DirectoryLists lists;
    fill(lists.shTown, 120);
    fill(lists.shMobile, 40);
    fill(lists.shCountry, 230);
    fill(lists.shFriends, 17); // not counted
    AboutWindow about(m_services);
    about.setRecordLists(&lists);
    about.show();
    auto *info = about.findChild<QLabel *>(u"lblInfo"_s);
    // Town, mobile and country records are summed, 120 + 40 + 230 = 390; the 17 friends are left
    // out.
    QCOMPARE(info->text(), u"Вcего записей в базе: 390"_s);
    QCOMPARE(info->text().at(1), QChar(u'c')); // Latin
    guitest::saveScreenshot(&about, u"about"_s);
    about.close();

    // Refilled while closed, the next showing must recount: 1000 + 40 + 230 = 1270.
    fill(lists.shTown, 1000);
    about.show();
    QCOMPARE(info->text(), u"Вcего записей в базе: 1270"_s);
    QVERIFY(about.isModal());
    QCOMPARE(about.size(), QSize(501, 300));
    QVERIFY(about.windowFlags() & Qt::FramelessWindowHint);
}

void TestAboutWait::aboutHover()
{
    AboutWindow about(m_services);
    about.show();
    auto *imgClose = about.findChild<QWidget *>(u"imgClose"_s);
    auto *imgCloseA = about.findChild<QWidget *>(u"imgCloseA"_s);
    auto *lblClose = about.findChild<QWidget *>(u"lblClose"_s);
    QVERIFY(imgClose->isVisible() && !imgCloseA->isVisible());
    hover(lblClose, true);
    QVERIFY(!imgClose->isVisible() && imgCloseA->isVisible());
    hover(lblClose, false);
    QVERIFY(imgClose->isVisible() && !imgCloseA->isVisible());

    for (const QString &name : {u"lblSite"_s, u"RxLabel1"_s, u"RxLabel2"_s}) {
        auto *link = about.findChild<LinkLabel *>(name);
        hover(link, true);
        QVERIFY2(link->font().underline() && link->font().bold(), qPrintable(name));
        hover(link, false);
        QVERIFY2(!link->font().underline() && link->font().bold(), qPrintable(name));
    }

    // Badges are numbered 1 to 4; each icon is hidden until its label is hovered.
    for (int badge = 1; badge <= 4; ++badge) {
        auto *icon = about.findChild<QWidget *>(u"imgBadge%1"_s.arg(badge));
        auto *label = about.findChild<QWidget *>(u"lblBadge%1"_s.arg(badge));
        QVERIFY(!icon->isVisible());
        hover(label, true);
        QVERIFY(icon->isVisible());
        hover(label, false);
        QVERIFY(!icon->isVisible());
    }

    QTest::mouseClick(lblClose, Qt::LeftButton);
    QVERIFY(!about.isVisible());
}

void TestAboutWait::aboutLinks()
{
    QList<QUrl> opened;
    m_services.setUrlOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    AboutWindow about(m_services);
    about.show();
    for (const QString &name : {u"lblSite"_s, u"RxLabel1"_s, u"RxLabel2"_s, u"lblBadge2"_s})
        QTest::mouseClick(about.findChild<QWidget *>(name), Qt::LeftButton);
    // One URL per click, in click order: the site link, the two mail links, then badge 2.
    QCOMPARE(opened.size(), 4);
    QCOMPARE(opened[0], QUrl(siteUrl()));
    for (int i : {1, 2}) {
        QCOMPARE(opened[i].scheme(), u"mailto"_s);
        QCOMPARE(QUrlQuery(opened[i]).queryItemValue(u"subject"_s, QUrl::FullyDecoded), u"Вопрос RUVALO"_s);
        // Sent percent-encoded, as mail programs expect of a URL.
        QVERIFY2(opened[i].toEncoded().contains("subject=%D0%92%D0%BE%D0%BF%D1%80%D0%BE%D1%81%20RUVALO"),
                 opened[i].toEncoded().constData());
    }
    QCOMPARE(opened[1].path(), supportMail());
    QCOMPARE(opened[2].path(), developerMail());
    // The badge link must be a page under the site address, not the site itself.
    QVERIFY(opened[3].toString().startsWith(siteUrl() + u'/'));
}

void TestAboutWait::aboutDragKeepsPlace()
{
    AboutWindow about(m_services);
    about.show();
    // Centred the first time.
    QCOMPARE(about.geometry().center(), screenCentre());
    auto *image1 = about.findChild<QWidget *>(u"Image1"_s);
    const QPoint start = about.pos();

    // Moving without a button held does nothing.
    QTest::mouseMove(image1, QPoint(200, 150));
    QCOMPARE(about.pos(), start);

    // Pressing at (200,150) and moving to (230,170) is a (30,20) offset, which the window must
    // follow exactly.
    QTest::mousePress(image1, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(image1, QPoint(230, 170));
    QCOMPARE(about.pos(), start + QPoint(30, 20));
    QTest::mouseRelease(image1, Qt::LeftButton, {}, QPoint(200, 150));

    const QPoint dragged = about.pos();
    // After release, moving the mouse must no longer drag the window.
    QTest::mouseMove(image1, QPoint(100, 100));
    QCOMPARE(about.pos(), dragged);

    // The next showing opens where the user left it.
    about.close();
    about.show();
    QCOMPARE(about.pos(), dragged);
}

void TestAboutWait::waitStrip()
{
    WaitStrip wait;
    QVERIFY(!wait.isVisible());
    QCOMPARE(wait.message(), u"Подождите, идет обработка"_s);
    QVERIFY(wait.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(wait.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(wait.size(), QSize(394, 19));

    // Counts messageShown emissions; one ShowWait must emit exactly once.
    QSignalSpy shown(&wait, &WaitStrip::messageShown);
    wait.ShowWait(u"Загрузка телефонов городов"_s);
    QVERIFY(wait.isVisible());
    QCOMPARE(wait.geometry().center(), screenCentre());
    QCOMPARE(shown.size(), 1);
    guitest::saveScreenshot(&wait, u"wait"_s);

    // Shown again while up: new text, same place.
    wait.move(10, 20);
    wait.ShowWait(u"Обновление деревьев"_s);
    QCOMPARE(wait.pos(), QPoint(10, 20));
    QCOMPARE(wait.message(), u"Обновление деревьев"_s);

    wait.HideWait();
    QVERIFY(!wait.isVisible());
    // A second HideWait on a hidden strip must leave it hidden.
    wait.HideWait();
    QVERIFY(!wait.isVisible());

    // Shown anew: centred again.
    wait.ShowWait(QString());
    QCOMPARE(wait.geometry().center(), screenCentre());
    QCOMPARE(wait.message(), QString());
}

QTEST_MAIN(TestAboutWait)
#include "tst_aboutwait.moc"
