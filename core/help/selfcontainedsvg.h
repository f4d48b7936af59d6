#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// An SVG picture of the help file, rewritten so that nothing in it can reach
// outside the picture. Qt's SVG renderer opens the file an <image> names
// (absolute, relative to the working folder, or a file: URL), the style sheet
// an <?xml-stylesheet?> names, and SVG pictures inside data: URLs with their
// own references; a FIFO there blocks the program for good.
//
// The copy keeps elements, attributes, text and style sheets, and leaves out
// processing instructions, the document type, comments, every <image> except
// one holding a PNG picture in a data: URL (written again as plain base64,
// which the renderer decodes as PNG and nothing else), and every link
// attribute (href) that is not a reference inside the picture ("#id").
// Nothing (no value) when the text is no well-formed XML (a compressed SVG
// included): such a picture is not drawn at all.
std::optional<QByteArray> SelfContainedSvg(QByteArrayView svg);
