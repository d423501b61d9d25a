/*
 * Writes a MIME part as headers, a blank line and an encoded body. MimePart::write fixes that
 * order and gets what varies from the virtual body and extraHeaders, so most subclasses override
 * just those. MimeMultiPart replaces write itself and has its children append themselves between
 * boundary lines.
 */
#include "SmtpClient/MimePart.h"

#include "SmtpClient/MimeEncoding.h"

#include <QtCore/QRandomGenerator>

MimePart::MimePart() = default;

MimePart::~MimePart() = default;

bool MimePart::body(QByteArray& content, QString&) const
{
    content = mContent;
    return true;
}

QByteArray MimePart::extraHeaders() const
{
    QByteArray headers;
    QString id = nMimeEncoding::headerSafe(mContentId);
    // The brackets are added again below, and spaces may be control characters that headerSafe
    // replaced. An id with nothing left gets no header.
    id.remove(QLatin1Char('<')).remove(QLatin1Char('>')).remove(QLatin1Char(' '));
    if (!id.isEmpty())
        headers += "Content-ID: <" + id.toUtf8() + ">\r\n";
    return headers;
}

QByteArray MimePart::encodeBody(const QByteArray& content) const
{
    switch (mEncoding) {
    case Base64: return nMimeEncoding::base64Lines(content);
    // The content has to be UTF-8 here, because fromUtf8 replaces invalid bytes.
    case QuotedPrintable: return nMimeEncoding::quotedPrintable(QString::fromUtf8(content));
    case _7Bit:
    case _8Bit: break;
    }
    QByteArray text = content;
    // The boundary that may follow must begin on a line of its own.
    if (!text.endsWith('\n'))
        text += "\r\n";
    return text;
}

bool MimePart::write(QByteArray& out, QString& error) const
{
    QByteArray content;
    // The content is fetched before the first append, which is what keeps out unchanged on
    // failure.
    if (!body(content, error))
        return false;
    QByteArray type = nMimeEncoding::headerSafe(mContentType).toUtf8();
    if (!mCharset.isEmpty())
        type += "; charset=" + nMimeEncoding::headerSafe(mCharset).toUtf8();
    if (!mContentName.isEmpty())
        type += "; " + nMimeEncoding::encodeParameter("name", mContentName);
    out += "Content-Type: " + type + "\r\n";
    // Indexed by mEncoding, so the order must match the Encoding enum.
    static const char* const encodings[] = {"7bit", "8bit", "base64", "quoted-printable"};
    out += QByteArray("Content-Transfer-Encoding: ") + encodings[mEncoding] + "\r\n";
    out += extraHeaders();
    out += "\r\n";
    out += encodeBody(content);
    return true;
}

MimeMultiPart::MimeMultiPart(MultiPartType type)
{
    // Random enough never to occur in the parts: base64 and quoted-printable cannot hold "=_".
    mBoundary = "=_vn_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
                QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    setMimeType(type);
    mEncoding = _7Bit;
}

void MimeMultiPart::setMimeType(MultiPartType type)
{
    // The order must match MultiPartType.
    static const char* const types[] = {"multipart/mixed", "multipart/related", "multipart/alternative"};
    mContentType = QString::fromLatin1(types[type]);
}

bool MimeMultiPart::write(QByteArray& out, QString& error) const
{
    // Children write into a local buffer; if the second fails, the first one's text is dropped
    // with it.
    QByteArray parts;
    for (const MimePart* part : mParts) {
        parts += "--" + mBoundary + "\r\n";
        if (!part->write(parts, error))
            return false;
    }
    // The two dashes after the boundary mark the end of the last part.
    parts += "--" + mBoundary + "--\r\n";
    out += "Content-Type: " + nMimeEncoding::headerSafe(mContentType).toUtf8() + ";\r\n boundary=\"" + mBoundary +
           "\"\r\n";
    out += "\r\n";
    out += parts;
    return true;
}
