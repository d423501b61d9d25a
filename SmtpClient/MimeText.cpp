/*
 * Presets the headers of text parts and hands their string over as UTF-8, matching the declared
 * charset.
 */
#include "SmtpClient/MimeText.h"

MimeText::MimeText(const QString& text)
    : mText(text)
{
    mContentType = QStringLiteral("text/plain");
    mCharset = QStringLiteral("utf-8");
    mEncoding = QuotedPrintable;
}

bool MimeText::body(QByteArray& content, QString&) const
{
    content = mText.toUtf8();
    return true;
}

MimeHtml::MimeHtml(const QString& html)
    : MimeText(html)
{
    // Charset and encoding stay as MimeText set them.
    mContentType = QStringLiteral("text/html");
}
