#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

/// One MIME part of a message: its headers and its encoded body. Owned by the caller, which keeps
/// it alive while a MimeMessage refers to it; written on the sending thread.
class MimePart
{
public:
    enum Encoding
    {
        _7Bit,
        _8Bit,
        Base64,
        QuotedPrintable
    };

    MimePart();
    virtual ~MimePart();
    MimePart(const MimePart&) = delete;
    MimePart& operator=(const MimePart&) = delete;

    void setContent(const QByteArray& content) { mContent = content; }
    const QByteArray& getContent() const { return mContent; }
    void setContentType(const QString& type) { mContentType = type; }
    const QString& getContentType() const { return mContentType; }
    void setCharset(const QString& charset) { mCharset = charset; }
    /// The part's Content-ID, written between '<' and '>' (those and line breaks are dropped).
    void setContentId(const QString& id) { mContentId = id; }
    const QString& getContentId() const { return mContentId; }
    void setContentName(const QString& name) { mContentName = name; }
    void setEncoding(Encoding encoding) { mEncoding = encoding; }
    Encoding getEncoding() const { return mEncoding; }

    /// Appends the part, headers and body, with CRLF line ends; false with `error` (nothing
    /// appended) when its content cannot be had, such as a file that cannot be read.
    virtual bool write(QByteArray& out, QString& error) const;

protected:
    /// The headers after Content-Type and Content-Transfer-Encoding (Content-ID, disposition).
    virtual QByteArray extraHeaders() const;
    /// The body before encoding; the files read theirs here.
    virtual bool body(QByteArray& content, QString& error) const;
    QByteArray encodeBody(const QByteArray& content) const;

    QByteArray mContent;
    QString mContentType = QStringLiteral("application/octet-stream");
    QString mCharset;
    QString mContentId;
    QString mContentName;
    Encoding mEncoding = Base64;
};

/// A multipart body (mixed, related or alternative) over parts the caller owns.
class MimeMultiPart : public MimePart
{
public:
    enum MultiPartType
    {
        Mixed,
        Related,
        Alternative
    };

    explicit MimeMultiPart(MultiPartType type = Mixed);

    void setMimeType(MultiPartType type);
    void addPart(MimePart* part) { mParts.append(part); }
    const QList<MimePart*>& getParts() const { return mParts; }

    bool write(QByteArray& out, QString& error) const override;

private:
    QList<MimePart*> mParts;
    QByteArray mBoundary;
};
