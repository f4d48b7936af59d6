// A help page with a picture: the picture's bytes as stored in the help file
// -> the help viewer's picture reading (raster by its first bytes, otherwise
// an SVG picture stripped of every reference outside it) -> shown on a small
// page laid out and painted by the text document. Whatever the bytes, the
// SVG handed to the renderer links to nothing but itself and PNG data, and
// nothing is read from the disk: a reference that got through to a FIFO
// would hang the run. Runs on the offscreen platform.
#include "core/help/selfcontainedsvg.h"
#include "fuzzcommon.h"
#include "gui/help/helpviewer.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QXmlStreamReader>

#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

// The page's one picture comes from the fuzzer's bytes.
class PictureDocument : public QTextDocument
{
public:
    QByteArray picture;

protected:
    QVariant loadResource(int type, const QUrl &) override
    {
        if (type != QTextDocument::ImageResource)
            return QByteArray();
        const QImage image = HelpPicture(picture, 1.0);
        if (image.isNull()) {
            QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
            blank.fill(Qt::transparent);
            return blank;
        }
        return image;
    }
};

// Made once and never destroyed: taking it down among the other static
// objects at exit would crash.
QGuiApplication *g_application = nullptr;

void ensureApplication()
{
    if (g_application)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_helppicture";
    static char *argv[] = {name, nullptr};
    g_application = new QGuiApplication(argc, argv);
}

// Every link of the rewritten picture stays inside it or holds a PNG.
bool linksStayInside(const QByteArray &svg)
{
    QXmlStreamReader reader(svg);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::ProcessingInstruction || token == QXmlStreamReader::DTD)
            return false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        for (const QXmlStreamAttribute &attribute : reader.attributes()) {
            const QStringView name = attribute.qualifiedName();
            if (!name.endsWith(u"href", Qt::CaseInsensitive))
                continue;
            const QStringView value = attribute.value();
            const bool png = value.startsWith(u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUg");
            if (!value.trimmed().startsWith(u'#') && !png)
                return false;
        }
    }
    return !reader.hasError();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureApplication();
    // The pictures of a help file are small; larger inputs only cost time.
    if (size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<QByteArray> svg = SelfContainedSvg(bytes)) {
        FUZZ_CHECK(linksStayInside(*svg));
        // Rewriting what is already self-contained changes nothing more.
        FUZZ_CHECK(SelfContainedSvg(*svg) == svg);
    }
    PictureDocument document;
    document.picture = bytes;
    document.setTextWidth(570);
    document.setHtml(u"<p>Картинка: <img src=\"picture.svg\"></p>"_s);
    const QSizeF laidOut = document.documentLayout()->documentSize();
    FUZZ_CHECK(laidOut.width() >= 0 && laidOut.height() >= 0);
    QImage page(200, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&page);
    document.drawContents(&painter);
    return 0;
}
