// The unit's mail sender against the loopback SMTP server: batches over one connection, the
// five compared fields, the outcomes and their texts, the server's certificate checked against
// "roots.pem" (or the system's CAs), the bounded queue.
#include "UnitFirmware/Core/Email/EmailNotificationSender.h"

#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/Email/Blowfish.h"

#include "tests/SmtpClient/SmtpTestServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QHostInfo>

#include <vector>

namespace {

using vntest::Certificate;
using vntest::cRecordingEventLogger;
using vntest::cSmtpServer;
using vntest::WaitUntil;

#define ASSERT_SERVER(server) ASSERT_TRUE((server).Error().isEmpty()) << qPrintable((server).Error())

struct sResult
{
    bool passToUI;
    bool error;
    QString text;
};

cEmailConnectionProfile Profile(int port, UBYTE type, UBYTE auth, const QString& password = QStringLiteral("secret"),
                                const char* senderName = "Unit One", const char* server = "127.0.0.1")
{
    const auto block = EncipherSmtpPassword(password);
    return cEmailConnectionProfile(server, UWORD(port), "unit", block.data(), "unit@example.com", senderName, type,
                                   auth);
}

QVector<sRecipient> To(std::initializer_list<const char*> addresses)
{
    QVector<sRecipient> recipients;
    for (const char* address : addresses) {
        sRecipient recipient;
        recipient.SetAddress(address);
        recipient.SetName("Operator");
        recipients.append(recipient);
    }
    return recipients;
}

QString RootsPath()
{
    return QDir(cFileLocations::NetworkSettingsDirectory()).filePath(QStringLiteral("roots.pem"));
}

/// A sender on the test thread with the results it reported, in order.
class EmailSenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(RootsPath());
        Make();
    }
    void TearDown() override { QFile::remove(RootsPath()); }

    void Make()
    {
        mSender = std::make_unique<cEmailNotificationSender>(QString());
        mSender->SetTimeouts(30000, 30000);
        QObject::connect(mSender.get(), &cEmailNotificationSender::messageResult,
                         [this](bool passToUI, bool error, const QString& text) {
                             mResults.push_back({passToUI, error, text});
                         });
    }
    /// Lets the queued batch run (on this thread) and waits for count results.
    bool WaitForResults(size_t count)
    {
        return WaitUntil([&] { return mResults.size() >= count; }, 60000);
    }
    /// Runs what is queued to its end: a batch that reports nothing leaves nothing to wait for.
    void RunQueued() { QCoreApplication::processEvents(); }

    std::unique_ptr<cEmailNotificationSender> mSender;
    std::vector<sResult> mResults;
};

// Two requests that differ only in the sender's name go over one connection with one login (the
// server counts them), each to the first of its recipients only, for both login methods; a
// request without recipients is skipped without a result.
TEST_F(EmailSenderTest, OneLoginServesABatchAndOnlyTheFirstRecipientGetsTheMail)
{
    struct sCase
    {
        UBYTE auth;
        const char* logged;
    };
    for (const sCase& c : {sCase{0, "PLAIN unit ok"}, sCase{1, "LOGIN unit ok"}}) {
        SCOPED_TRACE(c.logged);
        cSmtpServer server(QStringLiteral("plain"));
        ASSERT_SERVER(server);
        mResults.clear();
        // One encipherment: the filler after the password differs between two, and so would
        // the compared block.
        const cEmailConnectionProfile one = Profile(server.Port(), 0, c.auth, QStringLiteral("secret"), "Unit One");
        cEmailConnectionProfile second = one;
        second.SetSenderName("Unit Two");
        second.SetLoginName("someone else");
        mSender->SendEmail(one, To({"first@example.com", "second@example.com", "third@example.com"}),
                           QStringLiteral("First"), QStringLiteral("Body one"), {}, true);
        mSender->SendEmail(one, {}, QStringLiteral("Nobody"), QStringLiteral("x"), {}, true);
        mSender->SendEmail(second, To({"second@example.com"}), QStringLiteral("Second"), QStringLiteral("Body two"), {},
                           false);
        ASSERT_TRUE(WaitForResults(2));
        RunQueued();
        ASSERT_EQ(mResults.size(), 2u);
        EXPECT_FALSE(mResults[0].error);
        EXPECT_EQ(mResults[0].text, QStringLiteral("Message sent"));
        EXPECT_TRUE(mResults[0].passToUI);
        EXPECT_FALSE(mResults[1].passToUI);
        EXPECT_EQ(server.AuthLog(), QStringList{QLatin1String(c.logged)});
        ASSERT_TRUE(WaitUntil([&] { return server.MailCount() == 2; }, 30000));
        const QJsonObject first = server.Mail(1);
        EXPECT_EQ(first.value(QStringLiteral("rcptTos")).toArray().size(), 1);
        EXPECT_EQ(first.value(QStringLiteral("rcptTos")).toArray().at(0).toString(),
                  QStringLiteral("first@example.com"));
        EXPECT_EQ(server.Mail(2).value(QStringLiteral("mailFrom")).toString(), QStringLiteral("unit@example.com"));
    }
}

// A first request equal to the default profile on the five fields reuses the "open" connection
// that never was: the send fails with the kit's error and the last response.
TEST_F(EmailSenderTest, TheDefaultProfileIsSentWithoutConnectingAndFails)
{
    mSender->SendEmail(cEmailConnectionProfile(), To({"first@example.com"}), QStringLiteral("S"), QStringLiteral("B"),
                       {}, false);
    ASSERT_TRUE(WaitForResults(1));
    EXPECT_TRUE(mResults[0].error);
    EXPECT_FALSE(mResults[0].passToUI);
    EXPECT_TRUE(mResults[0].text.startsWith(QStringLiteral("Failed to Send... ") +
                                            mSender->SmtpClientLastErrorString() + QLatin1Char('\n')))
        << qPrintable(mResults[0].text);
    EXPECT_FALSE(mSender->SmtpClientLastErrorString().isEmpty());
}

// A name that does not resolve stops the batch: one result, shown to the user whatever the
// request said, and none for the requests behind it.
TEST_F(EmailSenderTest, AnUnresolvableServerGivesOneResultForTheBatch)
{
    cRecordingEventLogger log;
    for (int i = 0; i < 3; ++i)
        mSender->SendEmail(Profile(25, 0, 0, QStringLiteral("secret"), "Unit", "no-such-host.invalid"),
                           To({"first@example.com"}), QStringLiteral("S"), QStringLiteral("B"), {}, false);
    ASSERT_TRUE(WaitForResults(1));
    RunQueued();
    ASSERT_EQ(mResults.size(), 1u);
    EXPECT_TRUE(mResults[0].passToUI);
    EXPECT_TRUE(mResults[0].error);
    EXPECT_TRUE(mResults[0].text.startsWith(QStringLiteral("Failed to resolve host... ")))
        << qPrintable(mResults[0].text);
    EXPECT_GT(mResults[0].text.size(), QStringLiteral("Failed to resolve host... ").size());
    EXPECT_TRUE(log.Contains(QStringLiteral("Failed to resolve host!")));
}

// The server's certificate is checked (it used to be accepted unseen, so the password went to
// whoever answered): a self-signed one is refused against the system's CAs, with the TLS error
// as the last response and no login attempted; once in "roots.pem" it is accepted. SSL from the
// start and STARTTLS alike.
TEST_F(EmailSenderTest, TheServerCertificateIsVerifiedAgainstRootsPem)
{
    ASSERT_TRUE(Certificate().error.isEmpty()) << qPrintable(Certificate().error);
    for (const char* mode : {"ssl", "starttls"}) {
        SCOPED_TRACE(mode);
        const UBYTE type = QLatin1String(mode) == QLatin1String("ssl") ? 1 : 2;
        QFile::remove(RootsPath());
        Make();
        mResults.clear();
        cSmtpServer server(QString::fromLatin1(mode));
        ASSERT_SERVER(server);
        {
            cRecordingEventLogger log;
            mSender->SendEmail(Profile(server.Port(), type, 0), To({"first@example.com"}), QStringLiteral("S"),
                               QStringLiteral("B"), {}, true);
            ASSERT_TRUE(WaitForResults(1));
            EXPECT_TRUE(mResults[0].error);
            EXPECT_TRUE(
                mResults[0].text.startsWith(QStringLiteral("Failed to connect to host... Connection timed out\n")))
                << qPrintable(mResults[0].text);
            EXPECT_TRUE(mResults[0].text.contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
                << qPrintable(mResults[0].text);
            EXPECT_TRUE(server.AuthLog().isEmpty());
            EXPECT_TRUE(log.Contains(QStringLiteral("Failed to connect to host!")));
        }

        QDir().mkpath(cFileLocations::NetworkSettingsDirectory());
        ASSERT_TRUE(QFile::copy(Certificate().cert, RootsPath()));
        Make();
        EXPECT_EQ(mSender->CaCertificates().size(), 1);
        mResults.clear();
        mSender->SendEmail(Profile(server.Port(), type, 1), To({"first@example.com"}), QStringLiteral("S"),
                           QStringLiteral("B"), {}, true);
        ASSERT_TRUE(WaitForResults(1));
        EXPECT_FALSE(mResults[0].error) << qPrintable(mResults[0].text);
        EXPECT_EQ(server.AuthLog(), QStringList{QStringLiteral("LOGIN unit ok")});
    }
}

// The certificate must name the server as the profile gives it, although the client connects to
// the address the name resolved to: a certificate for "localhost" only serves a server
// configured as "localhost", not one configured as 127.0.0.1.
TEST_F(EmailSenderTest, TheCertificateMustNameTheConfiguredServer)
{
    const QList<QHostAddress> addresses = QHostInfo::fromName(QStringLiteral("localhost")).addresses();
    if (addresses.isEmpty() || addresses.first() != QHostAddress(QHostAddress::LocalHost))
        GTEST_SKIP() << "localhost does not resolve to 127.0.0.1 first here";
    const vntest::sCertificate& certificate = vntest::NameOnlyCertificate();
    ASSERT_TRUE(certificate.error.isEmpty()) << qPrintable(certificate.error);
    cSmtpServer server(QStringLiteral("ssl"), &certificate);
    ASSERT_SERVER(server);
    QDir().mkpath(cFileLocations::NetworkSettingsDirectory());
    ASSERT_TRUE(QFile::copy(certificate.cert, RootsPath()));
    Make();
    {
        cRecordingEventLogger log;
        mSender->SendEmail(Profile(server.Port(), 1, 0), To({"first@example.com"}), QStringLiteral("S"),
                           QStringLiteral("B"), {}, true);
        ASSERT_TRUE(WaitForResults(1));
        EXPECT_TRUE(mResults[0].text.startsWith(QStringLiteral("Failed to connect to host... ")))
            << qPrintable(mResults[0].text);
        EXPECT_TRUE(server.AuthLog().isEmpty());
    }
    mSender->SendEmail(Profile(server.Port(), 1, 0, QStringLiteral("secret"), "Unit", "localhost"),
                       To({"first@example.com"}), QStringLiteral("S"), QStringLiteral("B"), {}, true);
    ASSERT_TRUE(WaitForResults(2));
    EXPECT_EQ(mResults[1].text, QStringLiteral("Message sent"));
}

// A failure's error text belongs to that failure only: after a refused login, a later batch
// that succeeds leaves no error text behind (the flag used to stay set for good).
TEST_F(EmailSenderTest, NoStaleErrorTextAfterAFailure)
{
    cSmtpServer server(QStringLiteral("plain"));
    ASSERT_SERVER(server);
    cRecordingEventLogger log;
    mSender->SendEmail(Profile(server.Port(), 0, 0, QStringLiteral("wrong")), To({"first@example.com"}),
                       QStringLiteral("S"), QStringLiteral("B"), {}, true);
    ASSERT_TRUE(WaitForResults(1));
    EXPECT_TRUE(mResults[0].text.startsWith(QStringLiteral("Login Failed... Authentication Failed\n")))
        << qPrintable(mResults[0].text);
    EXPECT_TRUE(log.Contains(QStringLiteral("Failed to login!")));

    mSender->SendEmail(Profile(server.Port(), 0, 0), To({"first@example.com"}), QStringLiteral("S"),
                       QStringLiteral("B"), {}, true);
    ASSERT_TRUE(WaitForResults(2));
    EXPECT_EQ(mResults[1].text, QStringLiteral("Message sent"));
    EXPECT_EQ(mSender->SmtpClientLastErrorString(), QString());

    // A refused recipient fails the send with the server's own error and reply, not the login's.
    mSender->SendEmail(Profile(server.Port(), 0, 0), To({"refused@example.com"}), QStringLiteral("S"),
                       QStringLiteral("B"), {}, true);
    ASSERT_TRUE(WaitForResults(3));
    EXPECT_TRUE(mResults[2].text.startsWith(QStringLiteral("Failed to Send... Server error\n550")))
        << qPrintable(mResults[2].text);
}

// An HTML mail's attachments become inline parts, one with an empty path is left out; a text
// mail's become attachments.
TEST_F(EmailSenderTest, HtmlAndTextMailsCarryTheirParts)
{
    cSmtpServer server(QStringLiteral("plain"));
    ASSERT_SERVER(server);
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("logo.png"));
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG-bytes");
    }
    mSender->SendEmailHtml(Profile(server.Port(), 0, 0), To({"first@example.com"}), QStringLiteral("Html"),
                           QStringLiteral("<p>Hello</p>"),
                           {sFileAttachment{QString(), QString(), QStringLiteral("x")}});
    mSender->SendEmailHtml(Profile(server.Port(), 0, 0), To({"first@example.com"}), QStringLiteral("Html2"),
                           QStringLiteral("<img src=\"cid:logo\">"),
                           {sFileAttachment{picture, QStringLiteral("image/png"), QStringLiteral("logo")}});
    mSender->SendEmail(Profile(server.Port(), 0, 0), To({"first@example.com"}), QStringLiteral("Text"),
                       QStringLiteral("See attached"), {sFileAttachment{picture, QString(), QString()}}, false);
    ASSERT_TRUE(WaitForResults(3));
    for (const sResult& result : mResults)
        EXPECT_EQ(result.text, QStringLiteral("Message sent"));
    ASSERT_TRUE(WaitUntil([&] { return server.MailCount() == 3; }, 30000));
    const auto types = [&](int n) {
        QStringList list;
        for (const QJsonValue& part : server.Mail(n).value(QStringLiteral("parts")).toArray())
            list << part.toObject().value(QStringLiteral("type")).toString() + QLatin1Char(':') +
                        part.toObject().value(QStringLiteral("disposition")).toString();
        return list;
    };
    EXPECT_EQ(types(1), QStringList{QStringLiteral("text/html:")});
    EXPECT_EQ(types(2), (QStringList{QStringLiteral("multipart/related:"), QStringLiteral("text/html:"),
                                     QStringLiteral("image/png:inline")}));
    EXPECT_EQ(types(3), (QStringList{QStringLiteral("multipart/mixed:"), QStringLiteral("text/plain:"),
                                     QStringLiteral("application/octet-stream:attachment")}));
}

// The queue is bounded: a flood of requests while nothing is sent keeps at most
// kMaxQueuedRequests and reports the rest.
TEST_F(EmailSenderTest, TheQueueRefusesRequestsBeyondItsBound)
{
    cRecordingEventLogger log;
    for (int i = 0; i <= cEmailNotificationSender::kMaxQueuedRequests; ++i)
        mSender->SendEmail(Profile(25, 0, 0, QStringLiteral("secret"), "Unit", "no-such-host.invalid"),
                           To({"first@example.com"}), QStringLiteral("S%1").arg(i), QStringLiteral("B"), {}, false);
    EXPECT_TRUE(log.Contains(QStringLiteral("E-mail queue full")));
    EXPECT_TRUE(log.Contains(QStringLiteral("\"S%1\"").arg(cEmailNotificationSender::kMaxQueuedRequests)));
    EXPECT_FALSE(log.Contains(QStringLiteral("\"S%1\"").arg(cEmailNotificationSender::kMaxQueuedRequests - 1)));
    ASSERT_TRUE(WaitForResults(1));
}

} // namespace
