/*
 * Tests the message boxes ProgramServices shows, from inside the test's own event loop. A
 * zero-delay timer fires once showMessage's modal box is running, reads what the user sees from
 * the active modal widget and clicks OK, which is what lets showMessage return. Answers queued
 * with setNextAnswer are returned without any box waiting, one per call, and a watcher set on the
 * services sees every box either way.
 */
#include "gui/shell/programservices.h"
#include "gui/widgets/guicommon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestServices : public QObject
{
    Q_OBJECT

private slots:
    void shownBox_data();
    void shownBox();
    void nextAnswersAreUsedOncePerBox();
};

void TestServices::shownBox_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("icon");
    // The kind and the icon travel as ints; each row pairs a message kind with the QMessageBox
    // icon its box must carry.
    QTest::newRow("plain") << int(Services::MessageKind::Plain) << int(QMessageBox::NoIcon);
    QTest::newRow("error") << int(Services::MessageKind::Error) << int(QMessageBox::Critical);
}

// The box the user sees: title, icon, one OK button, the text as it is,
// centred on the screen.
void TestServices::shownBox()
{
    QFETCH(int, kind);
    QFETCH(int, icon);
    ProgramServices services;
    QString title;
    QString text;
    int seenIcon = -1;
    int buttons = 0;
    QPoint pos;
    QPoint expected;
    // Runs only after showMessage has entered the box's modal loop, so the active modal widget is
    // the box itself.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        seenIcon = box->icon();
        buttons = int(box->buttons().size());
        pos = box->pos();
        // The expected corner is centred on the primary screen's whole geometry, not its available
        // area.
        expected = centredRect(box->size(), QGuiApplication::primaryScreen()->geometry()).topLeft();
        box->button(QMessageBox::Ok)->click();
    });
    // Markup-like text checks that the text is passed to the box as given.
    const auto answer = services.showMessage(u"<b>Не могу</b>"_s, nullptr, Services::MessageKind(kind));
    QCOMPARE(answer, QMessageBox::Ok);
    QCOMPARE(title, u"Ruvalo 2.1"_s);
    QCOMPARE(text, u"<b>Не могу</b>"_s);
    QCOMPARE(seenIcon, icon);
    QCOMPARE(buttons, 1);
    QCOMPARE(pos, expected);
}

void TestServices::nextAnswersAreUsedOncePerBox()
{
    ProgramServices services;
    QStringList watched;
    // Every box reaches the watcher, whether it was answered from the queue or clicked, so the
    // list ends with all three texts in order.
    services.setMessageWatcher([&](const QMessageBox &box) { watched << box.text(); });
    // Answers queue in order: each showMessage takes the oldest, so the next two calls return Ok,
    // then Cancel.
    services.setNextAnswer(QMessageBox::Ok);
    services.setNextAnswer(QMessageBox::Cancel);
    QCOMPARE(services.showMessage(u"один"_s), QMessageBox::Ok);
    QCOMPARE(services.showMessage(u"два"_s), QMessageBox::Cancel);
    // The queue is empty: the third box is shown and needs a click.
    bool shown = false;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        shown = box != nullptr;
        if (box)
            box->button(QMessageBox::Ok)->click();
    });
    QCOMPARE(services.showMessage(u"три"_s), QMessageBox::Ok);
    QVERIFY(shown);
    QCOMPARE(watched, (QStringList {u"один"_s, u"два"_s, u"три"_s}));
}

QTEST_MAIN(TestServices)
#include "tst_services.moc"
