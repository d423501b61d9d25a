#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

class EmailAddress;
class MimePart;

/// One mail: sender, recipients, subject and parts, all owned by the caller and only referred to
/// here. With automatic MIME content the body is the single part itself, multipart/related when
/// an inline file is among the parts (an HTML part with its pictures), else multipart/mixed.
class MimeMessage
{
public:
    enum RecipientType
    {
        To,
        Cc,
        Bcc
    };

    explicit MimeMessage(bool createAutoMimeContent = true);
    ~MimeMessage();
    MimeMessage(const MimeMessage&) = delete;
    MimeMessage& operator=(const MimeMessage&) = delete;

    void setSender(EmailAddress* sender) { mSender = sender; }
    void addRecipient(EmailAddress* recipient, RecipientType type = To);
    void setSubject(const QString& subject) { mSubject = subject; }
    void addPart(MimePart* part) { mParts.append(part); }

    const EmailAddress* getSender() const { return mSender; }
    QList<const EmailAddress*> getRecipients(RecipientType type) const;
    /// Every recipient of the envelope: To, Cc and Bcc.
    QList<const EmailAddress*> getAllRecipients() const;
    const QString& getSubject() const { return mSubject; }
    const QList<MimePart*>& getParts() const { return mParts; }

    /// The whole message, headers and body, CRLF line ends, not yet dot-stuffed; false with
    /// `error` when a part cannot be written (a file that cannot be read).
    bool write(QByteArray& out, QString& error) const;

private:
    bool mAutoMimeContent;
    EmailAddress* mSender = nullptr;
    QList<EmailAddress*> mTo, mCc, mBcc;
    QString mSubject;
    QList<MimePart*> mParts;
};
