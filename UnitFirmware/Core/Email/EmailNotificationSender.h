#pragma once

#include "UnitFirmware/Core/Email/EmailConnectionProfile.h"

#include "SmtpClient/SmtpClient.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QThread>
#include <QtCore/QVector>
#include <QtNetwork/QSslCertificate>

#include <atomic>
#include <mutex>

class cEmailNotificationManager;

/// One file of a mail: path, MIME content type (empty: the kit's default), content id (inline
/// parts of HTML mails only).
struct sFileAttachment
{
    QString mPath;
    QString mContentType;
    QString mContentId;
};

/// One queued mail; starts from the default profile and empty texts.
struct sEmailRequest
{
    cEmailConnectionProfile mProfile;
    QVector<sRecipient> mRecipients;
    QString mSubject;
    QString mPlainBody;
    QString mHtmlBody;
    QVector<sFileAttachment> mAttachments;
    bool mPassToUI = false;
};

/// The unit's mail engine: any thread queues complete requests, its own thread sends them a
/// batch at a time through the SMTP client and reports each outcome by `messageResult`. Lives on
/// the sender thread, which owns it; only the queue is shared (under mQueueMutex). The server's
/// certificate is always verified, against the CA list or the system's CAs when the list is
/// empty, and must name the server as configured: the password goes to no one else.
class cEmailNotificationSender : public QObject
{
    Q_OBJECT

public:
    /// Requests waiting beyond this are refused with a report: a flood of events or test
    /// requests must not grow memory while a server is slow.
    static constexpr int kMaxQueuedRequests = 64;

    /// certificatePath: a PEM file pattern (wildcards) for the CA list; empty: "roots.pem" in the
    /// network-settings folder.
    explicit cEmailNotificationSender(const QString& certificatePath);
    ~cEmailNotificationSender() override;

    /// Any thread: queues the mail and returns at once.
    virtual void SendEmail(const cEmailConnectionProfile& profile, const QVector<sRecipient>& recipients,
                           const QString& subject, const QString& body, const QVector<sFileAttachment>& attachments,
                           bool passToUI);
    virtual void SendEmailHtml(const cEmailConnectionProfile& profile, const QVector<sRecipient>& recipients,
                               const QString& subject, const QString& html,
                               const QVector<sFileAttachment>& attachments);

    /// The text of the last kit error of the current step, empty when there was none.
    QString SmtpClientLastErrorString() const;

    /// Sender thread: client time-outs in milliseconds (tests shorten them).
    void SetTimeouts(int connectMs, int responseMs);
    const QList<QSslCertificate>& CaCertificates() const { return mCaCertificates; }

signals:
    void MessageReadySignal();
    void messageResult(bool PassToUI, bool Error, QString Result);

public slots:
    void SmtpClientError(SmtpClient::SmtpError Error);
    void SendMessages();

private:
    void Enqueue(sEmailRequest request);
    /// Clears the kit-error flag, so that a failure reports only its own error's text.
    void ClearError() { mSmtpError = false; }
    QString FailureText(const char* head, const SmtpClient& client) const;

    std::mutex mQueueMutex; // guards mQueue; innermost (after the poll lock and the manager's sender mutex)
    QVector<sEmailRequest> mQueue;
    QString mCertificatePath;
    QList<QSslCertificate> mCaCertificates;
    bool mSmtpError = false;
    int mLastSmtpError = 0;
    int mConnectTimeoutMs = 10000;
    int mResponseTimeoutMs = 30000;
};

/// The thread that owns the sender: makes it at a low priority, hands it to the manager, runs
/// the event loop in which mails go out, deletes it when told to quit. Owned by whoever started
/// it (the unit root), stopped by quit and wait.
class cEmailNotificationSenderThread : public QThread
{
    Q_OBJECT

public:
    explicit cEmailNotificationSenderThread(cEmailNotificationManager* manager);
    /// Waits for run() to end.
    ~cEmailNotificationSenderThread() override;

protected:
    void run() override;

private:
    cEmailNotificationManager* mManager;
    /// Set last by run(): QThread::wait orders the end of run() before the deletion, but through
    /// Qt's own locks, which ThreadSanitizer does not see; this flag shows it the order.
    std::atomic<bool> mRunEnded{false};
};
