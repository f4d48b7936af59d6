// A help page: bytes as stored in the help file -> text -> the layout check
// -> laid out by the help viewer's document, as the viewer would show it.
// Only pages the check accepts are laid out. The help file holds nothing
// besides the page, so every resource the page names is served as the viewer
// serves what its file lacks: a style sheet empty, a picture blank, nothing
// read from the disk. Runs on the offscreen platform.
#include "core/help/helppage.h"
#include "fuzzcommon.h"
#include "gui/help/helpviewer.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdint>

namespace {

// The help browser's pane at the window's first size.
constexpr qreal PageWidth = 570;

// What the help file holds besides the page: nothing.
QVariant nothingElse(int, const QUrl &)
{
    return {};
}

// Pictures are asked for when they are drawn; the layout asks only for those
// without a size of their own. Each is asked for here as drawing the page
// would, and must come back as a picture: anything else would send Qt's
// picture handler to the disk.
void askForEveryPicture(HelpDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QUrl name(format.toImageFormat().name());
            FUZZ_CHECK(document.resource(QTextDocument::ImageResource, name).typeId() == QMetaType::QImage);
        }
    }
}

} // namespace

// The application is made once, before the first input, and never destroyed:
// taking it down among the other static objects at exit would crash.
// Its own arguments: Qt would take libFuzzer's flags for its own.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_helppage";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *application = new QGuiApplication(argc, argv);
    Q_UNUSED(application);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // As a style sheet of the help file; the page's text is the one below.
    DecodeHelpText(bytes, false);
    const QString text = DecodeHelpText(bytes, true);
    const HelpPageCost cost = HelpPageLimits::estimate(text);
    // Every character costs at least one unit, so a page over the cost bound
    // is refused however it is written.
    FUZZ_CHECK(cost.overLimit || cost.cost >= text.size());
    FUZZ_CHECK(cost.overLimit == !HelpPageLimits::accepts(text));
    FUZZ_CHECK(cost.overLimit
               || (cost.depth <= HelpPageLimits::MaxDepth && cost.tableDepth <= HelpPageLimits::MaxTableDepth
                   && cost.cost <= HelpPageLimits::MaxCost));
    if (cost.overLimit)
        return 0;
    // A document of its own for every input, so that nothing one page left
    // reaches the next (one kept for all inputs was slower besides).
    HelpDocument document(nothingElse);
    document.setTextWidth(PageWidth);
    document.setHtml(text);
    const QSizeF laidOut = document.documentLayout()->documentSize();
    FUZZ_CHECK(laidOut.width() >= 0 && laidOut.height() >= 0);
    askForEveryPicture(document);
    return 0;
}
