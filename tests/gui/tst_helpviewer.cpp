#include "gui/help/helpaccess.h"
#include "gui/help/helpviewer.h"
#include "gui/shell/programservices.h"
#include "testconfig.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QUrl StartPage(u"chm:/startup.html"_s);

// Receives the addresses the browser hands to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

// What a message box showed, answered with its OK button.
struct SeenBox
{
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
};

// Answers every message box through the services while it lives, noting what
// the box would have said.
class BoxAnswerer
{
public:
    QList<SeenBox> seen;

    explicit BoxAnswerer(Services &services) : m_services(services)
    {
        services.setMessageWatcher([this](const QMessageBox &box) {
            seen.append({box.text(), box.windowTitle(), box.icon(), int(box.buttons().size())});
            m_services.setNextAnswer(QMessageBox::Ok);
        });
    }
    ~BoxAnswerer() { m_services.setMessageWatcher({}); }

private:
    Services &m_services;
};

// Clicks the first link of the shown page whose target is href.
bool clickLink(HelpBrowser *browser, const QString &href)
{
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorHref() != href)
                continue;
            QTextCursor cursor(browser->document());
            cursor.setPosition(fragment.position() + fragment.length() / 2);
            browser->setTextCursor(cursor);
            browser->ensureCursorVisible();
            const QPoint point = browser->cursorRect(cursor).center();
            QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, point);
            return true;
        }
    }
    return false;
}

// Compiles pages (name -> content) into <dir>/help/ruvalos.chm with
// startup.html as its start page; an error text, or empty on success.
QString compileHelp(const QString &dir, const QMap<QString, QByteArray> &pages)
{
    QDir root(dir);
    if (!root.mkpath(u"src"_s) || !root.mkpath(u"help"_s))
        return u"cannot make folders"_s;
    QByteArray project = "[OPTIONS]\r\nCompiled file=ruvalos.chm\r\nDefault topic=startup.html\r\n"
                         "Full-text search=No\r\n\r\n[FILES]\r\n";
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        QFile file(root.filePath(u"src/"_s + it.key()));
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return file.errorString();
        project += it.key().toUtf8() + "\r\n";
    }
    QFile hhp(root.filePath(u"src/ruvalos.hhp"_s));
    if (!hhp.open(QIODevice::WriteOnly) || hhp.write(project) != project.size())
        return hhp.errorString();
    hhp.close();
    QProcess chmcmd;
    chmcmd.setWorkingDirectory(root.filePath(u"src"_s));
    chmcmd.start(QStringLiteral(RUVALO_CHMCMD), {u"--verbosity"_s, u"0"_s, u"ruvalos.hhp"_s});
    if (!chmcmd.waitForFinished(60000) || chmcmd.exitCode() != 0)
        return u"chmcmd: "_s + QString::fromLocal8Bit(chmcmd.readAll());
    if (!QFile::rename(root.filePath(u"src/ruvalos.chm"_s), root.filePath(u"help/ruvalos.chm"_s)))
        return u"chmcmd wrote no help file"_s;
    return {};
}

QByteArray repeated(const QByteArray &unit, int times)
{
    QByteArray out;
    out.reserve(unit.size() * times);
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

QByteArray nested(const QByteArray &open, const QByteArray &close, int depth, const QByteArray &inner = "x")
{
    return "<html><body>" + repeated(open, depth) + inner + repeated(close, depth) + "</body></html>";
}

QColor headingColour(const QTextDocument *document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 1) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (!it.fragment().text().trimmed().isEmpty())
                    return it.fragment().charFormat().foreground().color();
            }
        }
    }
    return {};
}

} // namespace

class TestHelpViewer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showsStartPage();
    void followsLinksAndHistory();
    void resolvesLinks_data();
    void resolvesLinks();
    void servesStylesAndPictures();
    void sendsWebLinksToDesktop();
    void secondRequestReusesWindow();
    void fallsBackToStartPage_data();
    void fallsBackToStartPage();
    void reportsFailureOnce_data();
    void reportsFailureOnce();
    void screenshot();
    void refusesPagesItCannotLayOut_data();
    void refusesPagesItCannotLayOut();
    void linkToRefusedPageStays();
    void resourcesOnlyFromTheHelpFile_data();
    void resourcesOnlyFromTheHelpFile();
    void svgPicturesStayInside_data();
    void svgPicturesStayInside();
    void closesWithApplication();

private:
    HelpViewer *showStart();

    ProgramServices m_services;
};

void TestHelpViewer::init()
{
    m_services.help().setBaseDirectory(QStringLiteral(RUVALO_STAGE_DIR));
}

void TestHelpViewer::cleanup()
{
    if (HelpViewer *viewer = m_services.help().viewer())
        viewer->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!m_services.help().viewer());
}

HelpViewer *TestHelpViewer::showStart()
{
    m_services.showHelpTopic(StartHelpTopic.toString());
    HelpViewer *viewer = m_services.help().viewer();
    if (viewer)
        (void)QTest::qWaitForWindowExposed(viewer);
    return viewer;
}

void TestHelpViewer::showsStartPage()
{
    HelpViewer *viewer = showStart();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    QVERIFY(!viewer->parentWidget());
    QCOMPARE(viewer->windowTitle(), u"Справка Ruvalo"_s);
    QCOMPARE(viewer->browser()->source(), StartPage);
    QCOMPARE(viewer->browser()->documentTitle(), u"Справка Ruvalo"_s);
    const QString text = viewer->browser()->toPlainText();
    QVERIFY2(text.contains(u"Что где лежит"_s), qPrintable(text.left(300)));
    QVERIFY(text.contains(u"Операторы мобильной связи"_s));

    // Contents from the help file's table of contents, the shown page selected.
    QTreeWidget *contents = viewer->contents();
    QCOMPARE(contents->topLevelItemCount(), 1);
    QCOMPARE(contents->topLevelItem(0)->text(0), u"Справка Ruvalo"_s);
    QVERIFY(contents->topLevelItem(0)->childCount() >= 6);
    QVERIFY(contents->currentItem());
    QCOMPARE(contents->currentItem()->text(0), u"Справка Ruvalo"_s);
    // Closing the help must not keep the program running.
    QVERIFY(!viewer->testAttribute(Qt::WA_QuitOnClose));
}

void TestHelpViewer::followsLinksAndHistory()
{
    HelpViewer *viewer = showStart();
    QVERIFY(viewer);
    HelpBrowser *browser = viewer->browser();
    auto *back = viewer->findChild<QToolButton *>(u"helpBack"_s);
    auto *forward = viewer->findChild<QToolButton *>(u"helpForward"_s);
    auto *home = viewer->findChild<QToolButton *>(u"helpHome"_s);
    QVERIFY(back && forward && home);
    QVERIFY(!back->isEnabled());

    QVERIFY(clickLink(browser, u"search.html"_s));
    QTRY_COMPARE(browser->source(), QUrl(u"chm:/search.html"_s));
    QVERIFY(browser->toPlainText().contains(u"Поиск и история запросов"_s));
    QCOMPARE(viewer->contents()->currentItem()->text(0), u"Поиск и история запросов"_s);

    // A link into the middle of another page.
    QVERIFY(clickLink(browser, u"start.html#settings"_s));
    QTRY_COMPARE(browser->source(), QUrl(u"chm:/start.html#settings"_s));
    QVERIFY(browser->toPlainText().contains(u"kvRuvalo.ini"_s));

    QVERIFY(back->isEnabled());
    back->click();
    QCOMPARE(browser->source(), QUrl(u"chm:/search.html"_s));
    QVERIFY(forward->isEnabled());
    forward->click();
    QCOMPARE(browser->source(), QUrl(u"chm:/start.html#settings"_s));
    home->click();
    QCOMPARE(browser->source(), StartPage);

    // Choosing an entry of the contents opens its page.
    QTreeWidgetItem *tray
        = viewer->contents()
              ->findItems(u"Значок в области уведомлений"_s, Qt::MatchExactly | Qt::MatchRecursive)
              .value(0);
    QVERIFY(tray);
    viewer->contents()->setCurrentItem(tray);
    QCOMPARE(browser->source(), QUrl(u"chm:/tray.html"_s));
    QVERIFY(browser->toPlainText().contains(u"Восстановить"_s));
}

void TestHelpViewer::resolvesLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QUrl>("expected");

    QTest::newRow("relative") << u"tabs.html"_s << QUrl(u"chm:/tabs.html"_s);
    QTest::newRow("relative with anchor") << u"tabs.html#towns"_s << QUrl(u"chm:/tabs.html#towns"_s);
    QTest::newRow("anchor only") << u"#top"_s << QUrl(u"chm:/startup.html#top"_s);
    QTest::newRow("parent folder") << u"../format.html"_s << QUrl(u"chm:/format.html"_s);
    QTest::newRow("ms-its") << u"ms-its:help/ruvalos.chm::/tray.html"_s << QUrl(u"chm:/tray.html"_s);
    QTest::newRow("MSITStore") << u"mk:@MSITStore:ruvalos.chm::/start.html#switch"_s
                               << QUrl(u"chm:/start.html#switch"_s);
    QTest::newRow("ms-its without page") << u"ms-its:ruvalos.chm"_s << QUrl();
    QTest::newRow("web") << u"https://example.org/"_s << QUrl();
    QTest::newRow("mail") << u"mailto:support@example.org"_s << QUrl();
    QTest::newRow("local file") << u"file:///etc/passwd"_s << QUrl();
}

void TestHelpViewer::resolvesLinks()
{
    QFETCH(QString, link);
    QFETCH(QUrl, expected);
    HelpViewer *viewer = showStart();
    QVERIFY(viewer);
    QCOMPARE(viewer->browser()->internalUrl(QUrl(link)), expected);
}

void TestHelpViewer::servesStylesAndPictures()
{
    HelpViewer *viewer = showStart();
    QVERIFY(viewer);
    HelpBrowser *browser = viewer->browser();

    const QVariant css = browser->loadResource(QTextDocument::StyleSheetResource, QUrl(u"ruvalo.css"_s));
    QVERIFY(css.toString().contains(u"color: #000080"_s));
    const QImage picture
        = browser->loadResource(QTextDocument::ImageResource, QUrl(u"phone.svg"_s)).value<QImage>();
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.deviceIndependentSize(), QSizeF(48, 48));
    // The picture is drawn, not blank: its middle holds the blue body.
    QVERIFY(qAlpha(picture.pixel(picture.width() / 2, picture.height() * 3 / 4)) > 0);
    QVERIFY(!browser->loadResource(QTextDocument::ImageResource, QUrl(u"nothing.png"_s)).isValid());
    QVERIFY(!browser->loadResource(QTextDocument::ImageResource, QUrl(u"ruvalo.css"_s)).isValid());

    // The style sheet reached the page: headings are navy.
    QCOMPARE(headingColour(browser->document()), QColor(0x00, 0x00, 0x80));
}

void TestHelpViewer::sendsWebLinksToDesktop()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(u"https"_s, &catcher, "open");
    QDesktopServices::setUrlHandler(u"mailto"_s, &catcher, "open");
    HelpViewer *viewer = showStart();
    QVERIFY(viewer);
    HelpBrowser *browser = viewer->browser();

    emit browser->anchorClicked(QUrl(u"https://example.org/support/"_s));
    emit browser->anchorClicked(QUrl(u"mailto:support@example.org"_s));
    QDesktopServices::unsetUrlHandler(u"https"_s);
    QDesktopServices::unsetUrlHandler(u"mailto"_s);

    QCOMPARE(catcher.urls,
             QList<QUrl>({QUrl(u"https://example.org/support/"_s), QUrl(u"mailto:support@example.org"_s)}));
    QCOMPARE(browser->source(), StartPage);
}

void TestHelpViewer::secondRequestReusesWindow()
{
    HelpViewer *viewer = showStart();
    QVERIFY(viewer);
    viewer->showMinimized();
    m_services.showHelpTopic(u"help/ruvalos.chm::/tray.html"_s);
    QCOMPARE(m_services.help().viewer(), viewer);
    QVERIFY(viewer->isVisible());
    QVERIFY(!viewer->isMinimized());
    QCOMPARE(viewer->browser()->source(), QUrl(u"chm:/tray.html"_s));
    int viewers = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        viewers += qobject_cast<HelpViewer *>(w) && w->isVisible() ? 1 : 0;
    QCOMPARE(viewers, 1);
}

void TestHelpViewer::fallsBackToStartPage_data()
{
    QTest::addColumn<QString>("topic");
    QTest::newRow("missing page") << u"help/ruvalos.chm::/missing.html"_s;
    QTest::newRow("missing file") << u"help/nothing.chm::/startup.html"_s;
    QTest::newRow("no page") << u"help/ruvalos.chm::"_s;
    QTest::newRow("empty") << QString();
}

void TestHelpViewer::fallsBackToStartPage()
{
    QFETCH(QString, topic);
    BoxAnswerer answerer(m_services);
    m_services.showHelpTopic(topic);
    QVERIFY(answerer.seen.isEmpty());
    HelpViewer *viewer = m_services.help().viewer();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->browser()->source(), StartPage);
}

void TestHelpViewer::reportsFailureOnce_data()
{
    QTest::addColumn<QByteArray>("helpFile"); // written as help/ruvalos.chm, or none when null
    QTest::newRow("no help folder") << QByteArray();
    QTest::newRow("not a help file") << QByteArray("<html><body>Справка</body></html>");
    QFile built(QStringLiteral(RUVALO_STAGE_DIR "/help/ruvalos.chm"));
    QVERIFY(built.open(QIODevice::ReadOnly));
    QTest::newRow("truncated help file") << built.readAll().left(3000);
}

void TestHelpViewer::reportsFailureOnce()
{
    QFETCH(QByteArray, helpFile);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!helpFile.isNull()) {
        QVERIFY(QDir(dir.path()).mkdir(u"help"_s));
        QFile file(dir.filePath(u"help/ruvalos.chm"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(helpFile);
    }
    m_services.help().setBaseDirectory(dir.path());

    BoxAnswerer answerer(m_services);
    m_services.showHelpTopic(StartHelpTopic.toString());
    QCOMPARE(answerer.seen.size(), 1);
    const SeenBox box = answerer.seen.constFirst();
    QCOMPARE(box.text, u"Не мого отобразить соответствующий раздел справки."_s);
    QCOMPARE(box.title, u"Ruvalo 2.1"_s);
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttonCount, 1);
    QVERIFY(!m_services.help().viewer());
}

void TestHelpViewer::screenshot()
{
    HelpViewer *viewer = showStart();
    QVERIFY(viewer);
    viewer->resize(860, 600);
    QCoreApplication::processEvents();
    const QString path = QDir::temp().filePath(u"ruvalo-help.png"_s);
    QVERIFY(viewer->grab().save(path));
    m_services.showHelpTopic(u"help/ruvalos.chm::/dialing.html"_s);
    QCoreApplication::processEvents();
    QVERIFY(viewer->grab().save(QDir::temp().filePath(u"ruvalo-help-dialing.png"_s)));
}

void TestHelpViewer::refusesPagesItCannotLayOut_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("shown");

    const QByteArray cellOpen = "<table><tr><td>";
    const QByteArray cellClose = "</td></tr></table>";
    // Layout time doubles with each level: 22 froze the program for most of
    // a minute, 3000 overflowed the stack.
    QTest::newRow("22 nested tables") << nested(cellOpen, cellClose, 22) << false;
    QTest::newRow("3000 nested tables") << nested(cellOpen, cellClose, 3000) << false;
    QTest::newRow("9 nested tables") << nested(cellOpen, cellClose, 9) << false;
    QTest::newRow("8 nested tables") << nested(cellOpen, cellClose, 8) << true;
    QTest::newRow("unclosed cells in one table")
        << QByteArray("<table><tr>" + repeated("<td>a", 200) + "</table>") << true;
    QTest::newRow("3000 nested lists") << nested("<ul><li>", "</li></ul>", 3000) << false;
    QTest::newRow("unclosed headings") << nested("<h1>", "", 5000) << false;
    QTest::newRow("long text in six nested tables")
        << nested(cellOpen, cellClose, 6, QByteArray(20000, 'x')) << false;
    QTest::newRow("100 KB of lines") << nested("", "", 0, repeated("x<br>", 20000)) << false;
    QTest::newRow("ten thousand cells")
        << QByteArray("<table>" + repeated("<tr><td>a</td><td>b</td></tr>", 5000) + "</table>") << false;
    QTest::newRow("many unclosed paragraphs")
        << nested("", "", 0, repeated("<p>Строка справки", 600)) << true;
}

void TestHelpViewer::refusesPagesItCannotLayOut()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, shown);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString error = compileHelp(dir.path(), {{u"startup.html"_s, page}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_services.help().setBaseDirectory(dir.path());

    BoxAnswerer answerer(m_services);
    m_services.showHelpTopic(StartHelpTopic.toString());
    if (shown) {
        QVERIFY(answerer.seen.isEmpty());
        QVERIFY(m_services.help().viewer());
        QCOMPARE(m_services.help().viewer()->browser()->source(), StartPage);
        return;
    }
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.constFirst().text, u"Не мого отобразить соответствующий раздел справки."_s);
    QVERIFY(!m_services.help().viewer());
}

void TestHelpViewer::linkToRefusedPageStays()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString error
        = compileHelp(dir.path(),
                      {{u"startup.html"_s, "<html><body><a href=\"deep.html\">deep</a></body></html>"},
                       {u"deep.html"_s, nested("<table><tr><td>", "</td></tr></table>", 30)}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_services.help().setBaseDirectory(dir.path());
    HelpViewer *viewer = showStart();
    QVERIFY(viewer);

    BoxAnswerer answerer(m_services);
    emit viewer->browser()->anchorClicked(QUrl(u"deep.html"_s));
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.constFirst().text, u"Не мого отобразить соответствующий раздел справки."_s);
    QCOMPARE(viewer->browser()->source(), StartPage);
    QVERIFY(viewer->browser()->toPlainText().contains(u"deep"_s));
}

void TestHelpViewer::resourcesOnlyFromTheHelpFile_data()
{
    QTest::addColumn<QString>("reference"); // %1 stands for a folder outside the help file
    QTest::newRow("file URL") << u"file://%1/outside.png"_s;
    QTest::newRow("absolute path") << u"%1/outside.png"_s;
    QTest::newRow("parent folders") << u"../../../../../../../..%1/outside.png"_s;
    // Opening a FIFO blocks until a writer comes: the test would hang.
    QTest::newRow("fifo") << u"%1/fifo"_s;
}

void TestHelpViewer::resourcesOnlyFromTheHelpFile()
{
    QFETCH(QString, reference);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QImage picture(37, 23, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(outside.filePath(u"outside.png"_s)));
    QCOMPARE(::mkfifo(QFile::encodeName(outside.filePath(u"fifo"_s)).constData(), 0600), 0);
    QFile css(outside.filePath(u"outside.css"_s));
    QVERIFY(css.open(QIODevice::WriteOnly));
    css.write("h1 { color: #ff0000 }");
    css.close();

    const QString source = reference.arg(outside.path());
    const QString styleSource = QString(source).replace(u"outside.png"_s, u"outside.css"_s);
    const QByteArray page = "<html><head><link rel=\"stylesheet\" href=\"" + styleSource.toUtf8()
        + "\"></head><body><h1>Заголовок</h1><img src=\"" + source.toUtf8() + "\"></body></html>";
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString error = compileHelp(dir.path(), {{u"startup.html"_s, page}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_services.help().setBaseDirectory(dir.path());

    HelpViewer *viewer = showStart();
    QVERIFY(viewer);
    QTextDocument *document = viewer->browser()->document();
    document->documentLayout()->documentSize();
    viewer->browser()->viewport()->grab();
    // What the page got for its picture and style sheet: nothing from the disk.
    const QVariant image = document->resource(QTextDocument::ImageResource, QUrl(source));
    QVERIFY(image.value<QImage>().size() != picture.size());
    QVERIFY(image.value<QPixmap>().size() != picture.size());
    QVERIFY(document->resource(QTextDocument::StyleSheetResource, QUrl(styleSource)).toString().isEmpty());
    QVERIFY(headingColour(document) != QColor(Qt::red));
}

void TestHelpViewer::svgPicturesStayInside_data()
{
    // In the picture's text %1 stands for a folder outside the help file,
    // which holds a red picture outside.png and a FIFO; opening the FIFO
    // blocks until a writer comes, so a fault hangs the test until its
    // timeout.
    QTest::addColumn<QString>("name"); // of the picture in the help file
    QTest::addColumn<QByteArray>("svg");
    QTest::addColumn<bool>("drawn"); // the picture's middle is red

    const auto picture = [](const QByteArray &inside, const QByteArray &before = {}) {
        return before
            + "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
              "width=\"40\" height=\"40\">"
            + inside + "</svg>";
    };
    const auto image = [&](const QByteArray &link) {
        return picture("<image x=\"0\" y=\"0\" width=\"40\" height=\"40\" xlink:href=\"" + link + "\"/>");
    };
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");

    QTest::newRow("FIFO by absolute path") << u"evil.svg"_s << image("%1/fifo") << false;
    QTest::newRow("FIFO by file URL") << u"evil.svg"_s << image("file://%1/fifo") << false;
    QTest::newRow("FIFO relative to the working folder") << u"evil.svg"_s << image("fifo") << false;
    QTest::newRow("FIFO as a style sheet")
        << u"evil.svg"_s << picture({}, "<?xml-stylesheet type=\"text/css\" href=\"%1/fifo\"?>") << false;
    QTest::newRow("FIFO inside a picture inside")
        << u"evil.svg"_s << image("data:image/svg+xml;base64," + image("%1/fifo").toBase64()) << false;
    QTest::newRow("outside picture by absolute path") << u"evil.svg"_s << image("%1/outside.png") << false;
    QTest::newRow("SVG named as a PNG") << u"evil.png"_s << image("%1/fifo") << false;
    QTest::newRow("PNG inside the picture is drawn")
        << u"good.svg"_s << image("data:image/png;base64," + png.toBase64()) << true;
}

void TestHelpViewer::svgPicturesStayInside()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, svg);
    QFETCH(bool, drawn);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(outside.filePath(u"outside.png"_s)));
    QCOMPARE(::mkfifo(QFile::encodeName(outside.filePath(u"fifo"_s)).constData(), 0600), 0);
    // Relative names would be looked for here.
    const QString workingFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(outside.path()));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(workingFolder); });

    svg.replace("%1", QFile::encodeName(outside.path()));
    const QByteArray page = "<html><body><p>Картинка:</p><img src=\"" + name.toUtf8() + "\"></body></html>";
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString error = compileHelp(dir.path(), {{u"startup.html"_s, page}, {name, svg}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_services.help().setBaseDirectory(dir.path());

    HelpViewer *viewer = showStart();
    QVERIFY(viewer);
    QTextDocument *document = viewer->browser()->document();
    document->documentLayout()->documentSize();
    viewer->browser()->viewport()->grab();
    const QImage shown = document->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
    const bool red
        = !shown.isNull() && shown.pixel(shown.width() / 2, shown.height() / 2) == QColor(Qt::red).rgb();
    QCOMPARE(red, drawn);
}

void TestHelpViewer::closesWithApplication()
{
    // Kept last: it runs and ends the application's event loop.
    QPointer<HelpViewer> viewer;
    QTimer::singleShot(0, qApp, [this, &viewer] {
        m_services.showHelpTopic(StartHelpTopic.toString());
        viewer = m_services.help().viewer();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(viewer.isNull());
}

QTEST_MAIN(TestHelpViewer)
#include "tst_helpviewer.moc"
