#pragma once

#include "SmtpClient/MimePart.h"

class QFile;

/// A part over a file the caller owns, read whole when the message is written (base64).
class MimeFile : public MimePart
{
public:
    explicit MimeFile(QFile* file);

protected:
    bool body(QByteArray& content, QString& error) const override;
    QString fileName() const;

private:
    QFile* mFile;
};

/// A file attached to the message (Content-Disposition: attachment).
class MimeAttachment : public MimeFile
{
public:
    explicit MimeAttachment(QFile* file);

protected:
    QByteArray extraHeaders() const override;
};

/// A file shown inside an HTML part, which refers to it by its Content-ID.
class MimeInlineFile : public MimeFile
{
public:
    explicit MimeInlineFile(QFile* file);

protected:
    QByteArray extraHeaders() const override;
};
