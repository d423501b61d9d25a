/*
 * Queues mail requests from other threads and sends them over SMTP on one dedicated thread.
 * Enqueue stores a request under the queue mutex and emits a queued signal, which wakes
 * SendMessages in the event loop run by the sender thread. SendMessages takes the whole queue as
 * one batch and keeps one client for it, reconnecting only when the connection settings change
 * between requests. Client errors are noted synchronously in members, from which the failure texts
 * are built, and outcomes leave through messageResult. The thread object creates the sender inside
 * run, hands it to the manager, and withdraws it before deleting it.
 */
#include "UnitFirmware/Core/Email/EmailNotificationSender.h"

#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/Email/Blowfish.h"
#include "UnitFirmware/Core/Email/EmailNotificationManager.h"
#include "VNNet/Core/DebugTrace.h"

#include "SmtpClient/EmailAddress.h"
#include "SmtpClient/MimeFile.h"
#include "SmtpClient/MimeMessage.h"
#include "SmtpClient/MimeText.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>

#include <cstring>
#include <memory>
#include <vector>

namespace {

/// The five fields that decide whether an open connection serves a request: the login name and
/// the sender do not need a new one.
bool SameConnection(const cEmailConnectionProfile& a, const cEmailConnectionProfile& b)
{
    // strncmp is bounded by the field size, so a text filling its whole field is not read past the
    // end. The password block is compared in full with memcmp, zero bytes included, and without
    // being deciphered.
    return std::strncmp(a.GetSMTPServer(), b.GetSMTPServer(), cEmailConnectionProfile::kFieldSize) == 0 &&
           a.GetPort() == b.GetPort() && a.GetConnectionType() == b.GetConnectionType() &&
           a.GetAuthMethod() == b.GetAuthMethod() &&
           std::memcmp(a.GetPasswordBlock(), b.GetPasswordBlock(), cEmailConnectionProfile::kPasswordBlockSize) == 0;
}

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

cEmailNotificationSender::cEmailNotificationSender(const QString& certificatePath)
    : mCertificatePath(certificatePath)
{
    if (!certificatePath.isEmpty()) {
        mCaCertificates =
            QSslCertificate::fromPath(certificatePath, QSsl::Pem, QSslCertificate::PatternSyntax::Wildcard);
    } else {
        // If roots.pem cannot be opened the CA list stays empty, and SendMessages then leaves the
        // socket's own CA list in place.
        QFile roots(QDir(cFileLocations::NetworkSettingsDirectory()).filePath(QStringLiteral("roots.pem")));
        if (roots.open(QIODevice::ReadOnly))
            mCaCertificates = QSslCertificate::fromData(roots.readAll(), QSsl::Pem);
    }
    // The queued connection moves the work to the thread this object lives in: the emit in Enqueue
    // returns at once, and SendMessages runs when that thread's event loop reaches it. A direct
    // connection would send the mail on the caller's thread.
    connect(this, &cEmailNotificationSender::MessageReadySignal, this, &cEmailNotificationSender::SendMessages,
            Qt::QueuedConnection);
}

cEmailNotificationSender::~cEmailNotificationSender() = default;

void cEmailNotificationSender::SetTimeouts(int connectMs, int responseMs)
{
    // SendMessages copies these values into a new client for each batch, so a change applies from
    // the next batch on. They have no lock, hence the restriction to the sender thread.
    mConnectTimeoutMs = connectMs;
    mResponseTimeoutMs = responseMs;
}

void cEmailNotificationSender::Enqueue(sEmailRequest request)
{
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        // The limit counts waiting requests only. A batch that SendMessages has already swapped
        // out no longer counts, so 64 more can queue up while it is being sent.
        if (mQueue.size() < kMaxQueuedRequests) {
            // The request is moved only when there is room, so the refusal trace below can still
            // read its subject.
            mQueue.append(std::move(request));
            queued = true;
        }
    }
    if (!queued) {
        DEBUG_ERR_TRACE("E-mail queue full (%d requests): mail \"%s\" dropped", kMaxQueuedRequests,
                        qPrintable(request.mSubject));
        return;
    }
    // Emitted after the lock is released. Each accepted request posts one call: after three quick
    // requests the first call may take all three, and the other two find an empty queue and
    // return.
    emit MessageReadySignal();
}

void cEmailNotificationSender::SendEmail(const cEmailConnectionProfile& profile, const QVector<sRecipient>& recipients,
                                         const QString& subject, const QString& body,
                                         const QVector<sFileAttachment>& attachments, bool passToUI)
{
    sEmailRequest request;
    request.mProfile = profile;
    request.mRecipients = recipients;
    request.mSubject = subject;
    request.mPlainBody = body;
    request.mAttachments = attachments;
    request.mPassToUI = passToUI;
    Enqueue(std::move(request));
}

void cEmailNotificationSender::SendEmailHtml(const cEmailConnectionProfile& profile,
                                             const QVector<sRecipient>& recipients, const QString& subject,
                                             const QString& html, const QVector<sFileAttachment>& attachments)
{
    // The mail is copied into a self-contained request, because it is sent later on another
    // thread. mPassToUI keeps its default of false here.
    sEmailRequest request;
    request.mProfile = profile;
    request.mRecipients = recipients;
    request.mSubject = subject;
    request.mHtmlBody = html;
    request.mAttachments = attachments;
    Enqueue(std::move(request));
}

void cEmailNotificationSender::SmtpClientError(SmtpClient::SmtpError Error)
{
    mSmtpError = true;
    mLastSmtpError = int(Error);
}

QString cEmailNotificationSender::SmtpClientLastErrorString() const
{
    // ClearError resets only the flag and leaves the old code in mLastSmtpError, so the flag has
    // to be checked before the code means anything.
    if (!mSmtpError)
        return QString();
    switch (mLastSmtpError) {
    case SmtpClient::ConnectionTimeoutError: return QStringLiteral("Connection timed out");
    case SmtpClient::ResponseTimeoutError: return QStringLiteral("Response timed out");
    case SmtpClient::SendDataTimeoutError: return QStringLiteral("Send data timed out");
    case SmtpClient::AuthenticationFailedError: return QStringLiteral("Authentication Failed");
    case SmtpClient::ServerError: return QStringLiteral("Server error");
    case SmtpClient::ClientError: return QStringLiteral("Client error");
    default: return QString();
    }
}

QString cEmailNotificationSender::FailureText(const char* head, const SmtpClient& client) const
{
    // A connect time-out, for example, gives "Failed to connect to host... Connection timed out",
    // then a new line with the server's last response text. An error code without a text of its
    // own adds nothing between the two.
    return QLatin1String(head) + SmtpClientLastErrorString() + QLatin1Char('\n') + client.getResponseText();
}

void cEmailNotificationSender::SendMessages()
{
    // 1.
    QVector<sEmailRequest> batch;
    {
        // The swap holds the mutex only for a moment, so callers can go on queueing during the
        // slow network work below.
        std::lock_guard<std::mutex> lock(mQueueMutex);
        batch.swap(mQueue);
    }
    if (batch.isEmpty())
        return;
    // 2.
    SmtpClient client(QStringLiteral("localhost"), 25, SmtpClient::TcpConnection);
    client.setConnectionTimeout(mConnectTimeoutMs);
    client.setResponseTimeout(mResponseTimeoutMs);
    // A direct connection runs the slot inside the failing client call. The error is therefore
    // already recorded when FailureText reads it right after that call; a queued one would arrive
    // too late.
    connect(&client, &SmtpClient::smtpError, this, &cEmailNotificationSender::SmtpClientError, Qt::DirectConnection);
    cEmailConnectionProfile current;
    ClearError();
    // 3.
    for (const sEmailRequest& request : qAsConst(batch)) {
        const cEmailConnectionProfile& profile = request.mProfile;
        // With mails A, A, B, where A and B name different servers and A differs from the default
        // profile in current, the first connects and logs in, the second reuses that session, and
        // the third resolves, connects and logs in again.
        if (!SameConnection(profile, current)) {
            current = profile;
            const QString server = Utf8(profile.GetSMTPServer());
            // This lookup blocks the sender thread until it finishes. A lookup without an error
            // can still return no address, so both cases are checked before first() is used.
            const QHostInfo info = QHostInfo::fromName(server);
            if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
                DEBUG_DIAGNOSTIC_TRACE("Failed to resolve host!");
                const QString reason =
                    info.error() != QHostInfo::NoError ? info.errorString() : QStringLiteral("No address found");
                emit messageResult(true, true, QStringLiteral("Failed to resolve host... ") + reason);
                return;
            }
            client.setHost(info.addresses().first().toString());
            client.setPort(profile.GetPort());
            client.setConnectionType(SmtpClient::ConnectionType(profile.GetConnectionType()));
            const QString password = DecipherSmtpPassword(profile.GetPasswordBlock());
            if (client.getConnectionType() == SmtpClient::SslConnection ||
                client.getConnectionType() == SmtpClient::TlsConnection) {
                // The TLS settings must be on the socket before connectToHost, because the
                // handshake uses the configuration in force when it starts. The cast yields null
                // for a socket that is not a QSslSocket.
                if (auto* socket = qobject_cast<QSslSocket*>(client.getSocket())) {
                    // sslConfiguration returns a copy, so the changes take effect only through
                    // setSslConfiguration.
                    QSslConfiguration configuration = socket->sslConfiguration();
                    // An empty list keeps the system's CAs.
                    if (!mCaCertificates.isEmpty())
                        configuration.setCaCertificates(mCaCertificates);
                    // With VerifyPeer, a certificate that fails verification ends the handshake,
                    // before login is reached.
                    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
                    socket->setSslConfiguration(configuration);
                    // The client connects to the resolved address: the certificate must name the
                    // server as configured.
                    socket->setPeerVerifyName(server);
                }
            }
            client.setUser(Utf8(profile.GetLoginName()));
            client.setPassword(password);
            client.setAuthMethod(SmtpClient::AuthMethod(profile.GetAuthMethod()));
            ClearError();
            if (!client.connectToHost()) {
                DEBUG_DIAGNOSTIC_TRACE("Failed to connect to host!");
                emit messageResult(request.mPassToUI, true, FailureText("Failed to connect to host... ", client));
                return;
            }
            // Cleared again so that an error noted while connecting cannot show up in the login
            // failure text.
            ClearError();
            if (!client.login()) {
                DEBUG_DIAGNOSTIC_TRACE("Failed to login!");
                emit messageResult(request.mPassToUI, true, FailureText("Login Failed... ", client));
                return;
            }
        }
        // 4.
        if (request.mRecipients.isEmpty())
            continue;
        // 5. The parts and files live until the end of this request.
        EmailAddress sender(Utf8(profile.GetSenderAddress()), Utf8(profile.GetSenderName()));
        // first() needs a non-empty list, which the check above ensures. A request without
        // recipients still goes through connection and login, but sends nothing.
        const sRecipient& first = request.mRecipients.first();
        EmailAddress to(Utf8(first.mAddress), Utf8(first.mName));
        MimeMessage message(true);
        message.setSender(&sender);
        message.addRecipient(&to, MimeMessage::To);
        message.setSubject(request.mSubject);
        // Locals are destroyed in reverse order, so declaring files before parts makes the parts
        // go first, while the files they were given pointers to still exist.
        std::vector<std::unique_ptr<QFile>> files;
        std::vector<std::unique_ptr<MimePart>> parts;
        // HTML wins when both bodies are set; the plain text is then not sent.
        const bool html = !request.mHtmlBody.isEmpty();
        if (html) {
            parts.push_back(std::make_unique<MimeHtml>(request.mHtmlBody));
        } else if (!request.mPlainBody.isEmpty()) {
            parts.push_back(std::make_unique<MimeText>(request.mPlainBody));
        }
        // Attachments are added only after a text part. With both bodies empty the list is not
        // looked at and the message goes out without parts.
        if (!parts.empty()) {
            for (const sFileAttachment& attachment : request.mAttachments) {
                if (attachment.mPath.isEmpty())
                    continue;
                // Each QFile sits on the heap, so the raw pointer given to its part stays valid
                // when the vector grows and moves its elements.
                files.push_back(std::make_unique<QFile>(attachment.mPath));
                std::unique_ptr<MimePart> part;
                if (html)
                    part = std::make_unique<MimeInlineFile>(files.back().get());
                else
                    part = std::make_unique<MimeAttachment>(files.back().get());
                if (!attachment.mContentType.isEmpty())
                    part->setContentType(attachment.mContentType);
                // The id lets the HTML refer to the part: an image with the source "cid:logo"
                // shows the part whose content id is "logo".
                if (html && !attachment.mContentId.isEmpty())
                    part->setContentId(attachment.mContentId);
                parts.push_back(std::move(part));
            }
        }
        for (const auto& part : parts)
            message.addPart(part.get());
        // 6.
        ClearError();
        if (!client.sendMail(message)) {
            qDebug("Failed to send mail!");
            emit messageResult(request.mPassToUI, true, FailureText("Failed to Send... ", client));
            return;
        }
        emit messageResult(request.mPassToUI, false, QStringLiteral("Message sent"));
    }
    // Reached only when no request of the batch failed; after a failure the client simply goes out
    // of scope.
    client.quit();
}

cEmailNotificationSenderThread::cEmailNotificationSenderThread(cEmailNotificationManager* manager)
    : QThread(nullptr)
    , mManager(manager)
{
}

cEmailNotificationSenderThread::~cEmailNotificationSenderThread()
{
    // Waiting does not stop the event loop: quit() has to be called first, or this blocks for as
    // long as exec() runs. For a thread that was never started it returns at once.
    wait();
    (void)mRunEnded.load(std::memory_order_acquire);
}

void cEmailNotificationSenderThread::run()
{
    // setPriority works only on a running thread, so it is called here and not in the constructor.
    setPriority(QThread::LowestPriority);
    // Created inside run so that the sender belongs to this thread and its queued slots run here;
    // the thread object itself belongs to the thread that made it. The empty path selects the
    // roots.pem branch.
    auto* sender = new cEmailNotificationSender(QString());
    if (mManager)
        mManager->SetEmailNotificationSender(sender);
    exec();
    // The manager's pointer is cleared before the delete, so that it is not left pointing at a
    // destroyed sender.
    if (mManager)
        mManager->SetEmailNotificationSender(nullptr);
    // The event loop has ended, so no slot is running. Requests still queued are discarded with
    // the sender.
    delete sender;
    mRunEnded.store(true, std::memory_order_release);
}
