// A help page: bytes as stored in the help file -> text -> the layout check
// -> laid out by the text document, as the help viewer would show it. Only
// pages the check accepts are laid out; every resource they name is empty, as
// in the viewer. Runs on the offscreen platform.
#include "core/help/helppage.h"
#include "fuzzcommon.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>

namespace {

class PageDocument : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl &) override { return QByteArray(); }
};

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
    for (bool html : {true, false})
        DecodeHelpText(bytes, html);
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
    PageDocument document;
    document.setTextWidth(570);
    document.setHtml(text);
    const QSizeF laidOut = document.documentLayout()->documentSize();
    FUZZ_CHECK(laidOut.width() >= 0 && laidOut.height() >= 0);
    return 0;
}
