/*
 * Builds the full text of a mail from addresses and parts that the caller keeps alive. write puts
 * the headers first and then the body, which is empty, the single part itself, or a temporary
 * multipart around the parts. It gathers everything in a local buffer and appends that only on
 * success, so a failing part leaves the caller's buffer as it was. Bcc addresses get no header and
 * leave the object only through the recipient getters.
 */
#include "SmtpClient/MimeMessage.h"

#include "SmtpClient/EmailAddress.h"
#include "SmtpClient/MimeEncoding.h"
#include "SmtpClient/MimeFile.h"
#include "SmtpClient/MimePart.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QUuid>

namespace {

QByteArray mailboxList(const QList<EmailAddress*>& list)
{
    QByteArray out;
    for (const EmailAddress* address : list) {
        // Each further mailbox starts a continuation line: the space after CRLF marks it as part
        // of the same header.
        if (!out.isEmpty())
            out += ",\r\n ";
        out += nMimeEncoding::encodeMailbox(address->getAddress(), address->getName());
    }
    return out;
}

// The domain part of the sender for the Message-ID, when it is a plain host name.
QByteArray messageIdDomain(const EmailAddress* sender)
{
    if (sender != nullptr) {
        const QString address = sender->getAddress();
        // Without an '@' lastIndexOf gives -1 and mid(0) returns the whole address; the contains
        // test below turns that case down.
        const QString domain = address.mid(address.lastIndexOf(QLatin1Char('@')) + 1);
        bool plain = !domain.isEmpty() && address.contains(QLatin1Char('@'));
        for (QChar c : domain)
            plain =
                plain && c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-'));
        if (plain)
            return domain.toLatin1();
    }
    return "localhost";
}

QByteArray rfc2822Date()
{
    // Day and month names in English whatever the locale, with the zone as +hhmm.
    const QDateTime now = QDateTime::currentDateTime();
    // Seconds become minutes: -12600 gives -210, written as -0330. The sign is printed separately,
    // since an offset of -30 minutes has 0 hours and would lose it.
    const int offset = now.offsetFromUtc() / 60;
    const QString zone =
        QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
    return (QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) + zone).toLatin1();
}

} // namespace

MimeMessage::MimeMessage(bool createAutoMimeContent)
    : mAutoMimeContent(createAutoMimeContent)
{
}

MimeMessage::~MimeMessage() = default;

void MimeMessage::addRecipient(EmailAddress* recipient, RecipientType type)
{
    switch (type) {
    case To: mTo.append(recipient); break;
    case Cc: mCc.append(recipient); break;
    case Bcc: mBcc.append(recipient); break;
    }
}

QList<const EmailAddress*> MimeMessage::getRecipients(RecipientType type) const
{
    const QList<EmailAddress*>& list = type == To ? mTo : type == Cc ? mCc : mBcc;
    return QList<const EmailAddress*>(list.begin(), list.end());
}

QList<const EmailAddress*> MimeMessage::getAllRecipients() const
{
    // Lists are joined as they are: an address in both To and Cc comes back twice, and sendMail
    // then names it to the server twice.
    return getRecipients(To) + getRecipients(Cc) + getRecipients(Bcc);
}

bool MimeMessage::write(QByteArray& out, QString& error) const
{
    QByteArray message;
    if (mSender != nullptr)
        message += "From: " + nMimeEncoding::encodeMailbox(mSender->getAddress(), mSender->getName()) + "\r\n";
    if (!mTo.isEmpty())
        message += "To: " + mailboxList(mTo) + "\r\n";
    if (!mCc.isEmpty())
        message += "Cc: " + mailboxList(mCc) + "\r\n";
    message += "Subject: " + nMimeEncoding::encodeHeaderText(mSubject) + "\r\n";
    message += "Date: " + rfc2822Date() + "\r\n";
    message += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@" +
               messageIdDomain(mSender) + ">\r\n";
    message += "MIME-Version: 1.0\r\n";

    // The second CRLF is the blank line that ends the headers; the body stays empty.
    if (mParts.isEmpty()) {
        message += "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    } else if (mAutoMimeContent && mParts.size() == 1) {
        // The part writes its own Content-Type and the blank line, and so completes the message's
        // header block.
        if (!mParts.front()->write(message, error))
            return false;
    } else {
        bool inlineFiles = false;
        for (const MimePart* part : mParts)
            inlineFiles = inlineFiles || dynamic_cast<const MimeInlineFile*>(part) != nullptr;
        // One inline file is enough for multipart/related. With automatic content off the result
        // is multipart/mixed, even around a single part. The object holds bare pointers, so its
        // end at the close of this block leaves the parts alone.
        MimeMultiPart content(mAutoMimeContent && inlineFiles ? MimeMultiPart::Related : MimeMultiPart::Mixed);
        for (MimePart* part : mParts)
            content.addPart(part);
        if (!content.write(message, error))
            return false;
    }
    out += message;
    return true;
}
