#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

/// The encodings a message is written in. Every result uses CRLF line ends.
namespace nMimeEncoding {

/// Base64 in lines of 76 characters, each ended by CRLF.
QByteArray base64Lines(const QByteArray& data);
/// Quoted-printable (RFC 2045) of UTF-8 text: line breaks of any kind become CRLF, lines are
/// kept within 76 characters by soft breaks.
QByteArray quotedPrintable(const QString& text);
/// A header's text with every control character (a raw line break above all) made a space.
QString headerSafe(const QString& text);
/// Unstructured header text: as it is when printable ASCII and short, else RFC 2047 encoded
/// words (UTF-8, base64), folded onto continuation lines. Line breaks never pass through.
QByteArray encodeHeaderText(const QString& text);
/// A mailbox for From/To: `name <address>`, the name quoted or as encoded words.
QByteArray encodeMailbox(const QString& address, const QString& name);
/// A file name as a MIME parameter: `name="..."` for plain ASCII, else RFC 2231 `name*=`.
QByteArray encodeParameter(const char* parameter, const QString& value);
/// Text with bare CR or LF made CRLF, and every line that starts with '.' given one more, so that
/// no content can end the DATA phase early; ends with CRLF.
QByteArray dotStuffed(const QByteArray& data);

} // namespace nMimeEncoding
