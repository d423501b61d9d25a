/*
 * Supplies the content of a caller's QFile as the body of a MIME part, and adds the disposition
 * header that tells attachments from inline files. MimePart::write drives it, calling body for the
 * bytes and then extraHeaders.
 */
#include "SmtpClient/MimeFile.h"

#include "SmtpClient/MimeEncoding.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

MimeFile::MimeFile(QFile* file)
    : mFile(file)
{
    // This is only the default for the Content-Type name; the disposition takes its filename from
    // the file, so setContentName does not change that one.
    mContentName = fileName();
}

QString MimeFile::fileName() const
{
    return mFile ? QFileInfo(mFile->fileName()).fileName() : QString();
}

bool MimeFile::body(QByteArray& content, QString& error) const
{
    if (mFile == nullptr) {
        error = QStringLiteral("No file for a part");
        return false;
    }
    // A file that was already open is read from its start and left open; one opened here is closed
    // again.
    const bool wasOpen = mFile->isOpen();
    if (!wasOpen && !mFile->open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot read %1: %2").arg(fileName(), mFile->errorString());
        return false;
    }
    if (wasOpen)
        mFile->seek(0);
    content = mFile->readAll();
    // readAll returns bytes only, so a failed read shows just in the error state, which is taken
    // before close can reset it.
    const bool failed = mFile->error() != QFileDevice::NoError;
    if (!wasOpen)
        mFile->close();
    if (failed) {
        error = QStringLiteral("Cannot read %1: %2").arg(fileName(), mFile->errorString());
        return false;
    }
    return true;
}

MimeAttachment::MimeAttachment(QFile* file)
    : MimeFile(file)
{
}

QByteArray MimeAttachment::extraHeaders() const
{
    return MimeFile::extraHeaders() + "Content-Disposition: attachment; " +
           nMimeEncoding::encodeParameter("filename", fileName()) + "\r\n";
}

MimeInlineFile::MimeInlineFile(QFile* file)
    : MimeFile(file)
{
}

QByteArray MimeInlineFile::extraHeaders() const
{
    return MimeFile::extraHeaders() + "Content-Disposition: inline; " +
           nMimeEncoding::encodeParameter("filename", fileName()) + "\r\n";
}
