#include "core/help/selfcontainedsvg.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView XlinkNamespace = u"http://www.w3.org/1999/xlink";
constexpr QStringView XlinkDeclaration = u"xmlns:xlink";
constexpr QStringView ImageLink = u"xlink:href";
constexpr QStringView PngDataPrefix = u"data:image/png;base64,";

// A PNG's first sixteen bytes are always these: the signature, then the
// length and type of its first chunk, IHDR. No other picture reader of Qt
// claims data that starts so, the SVG reader included.
constexpr QByteArrayView PngStart("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

QStringView localName(QStringView qualifiedName)
{
    const qsizetype colon = qualifiedName.lastIndexOf(u':');
    return colon < 0 ? qualifiedName : qualifiedName.sliced(colon + 1);
}

// Any name that ends in "href" counts: what no renderer reads today is
// dropped all the same rather than kept on a guess.
bool isLink(QStringView qualifiedName)
{
    return localName(qualifiedName).endsWith(u"href", Qt::CaseInsensitive);
}

// The PNG picture of an <image>'s link, decoded the renderer's way (what
// follows the last "base64,"), or nothing.
std::optional<QByteArray> pngOfImage(const QXmlStreamAttributes &attributes)
{
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (!isLink(attribute.qualifiedName()))
            continue;
        const QStringView value = attribute.value().trimmed();
        const qsizetype start = value.lastIndexOf(u"base64,");
        if (!value.startsWith(u"data:", Qt::CaseInsensitive) || start < 0)
            return std::nullopt;
        const QByteArray png = QByteArray::fromBase64(value.sliced(start + 7).toLatin1());
        if (!png.startsWith(PngStart))
            return std::nullopt;
        return png;
    }
    return std::nullopt;
}

void writeAttributes(QXmlStreamWriter &writer, const QXmlStreamAttributes &attributes)
{
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (isLink(attribute.qualifiedName()) && !attribute.value().trimmed().startsWith(u'#'))
            continue;
        writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
    }
}

} // namespace

std::optional<QByteArray> SelfContainedSvg(QByteArrayView svg)
{
    QXmlStreamReader reader(QByteArray::fromRawData(svg.data(), svg.size()));
    // Names are copied as written: the renderer looks attributes up by their
    // written names ("xlink:href"), so the prefixes must stay.
    reader.setNamespaceProcessing(false);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QXmlStreamAttributes attributes = reader.attributes();
            if (localName(reader.qualifiedName()) == u"image") {
                const std::optional<QByteArray> png = pngOfImage(attributes);
                if (!png) {
                    reader.skipCurrentElement();
                    break;
                }
                writer.writeStartElement(reader.qualifiedName().toString());
                for (const QXmlStreamAttribute &attribute : attributes) {
                    if (!isLink(attribute.qualifiedName()))
                        writer.writeAttribute(attribute.qualifiedName().toString(),
                                              attribute.value().toString());
                }
                writer.writeAttribute(ImageLink.toString(),
                                      PngDataPrefix.toString() + QString::fromLatin1(png->toBase64()));
                // Whatever the <image> holds is no picture of its own.
                reader.skipCurrentElement();
                writer.writeEndElement();
                break;
            }
            writer.writeStartElement(reader.qualifiedName().toString());
            // The pictures' links are written with this prefix, whatever
            // the picture declared.
            if (depth == 0)
                writer.writeAttribute(XlinkDeclaration.toString(), XlinkNamespace.toString());
            QXmlStreamAttributes kept;
            for (const QXmlStreamAttribute &attribute : attributes) {
                if (depth != 0 || attribute.qualifiedName() != XlinkDeclaration)
                    kept.append(attribute);
            }
            writeAttributes(writer, kept);
            ++depth;
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (depth > 0)
                writer.writeCharacters(reader.text().toString());
            break;
        default:
            // The document type, entity references left unresolved,
            // processing instructions and comments stay out.
            break;
        }
    }
    if (reader.hasError() || depth != 0 || out.isEmpty())
        return std::nullopt;
    return out;
}
