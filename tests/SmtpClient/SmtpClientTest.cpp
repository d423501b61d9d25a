#include "SmtpClient/EmailAddress.h"
#include "SmtpClient/MimeFile.h"
#include "SmtpClient/MimeMessage.h"
#include "SmtpClient/MimeText.h"
#include "SmtpClient/SmtpClient.h"
#include "tests/SmtpClient/SmtpTestServer.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>

#include <memory>
#include <vector>

namespace {
using vntest::Certificate;
using vntest::cSmtpServer;

/// A client with the errors it emitted, in order.
struct sClient
{
    explicit sClient(int port, SmtpClient::ConnectionType type = SmtpClient::TcpConnection)
        : client(QStringLiteral("127.0.0.1"), port, type)
    {
        QObject::connect(&client, &SmtpClient::smtpError,
                         [this](SmtpClient::SmtpError error) { errors.push_back(error); });
        client.setUser(QStringLiteral("unit"));
        client.setPassword(QStringLiteral("secret"));
        // Generous: a loaded machine is slow, and no test waits for a time-out it does not want.
        client.setConnectionTimeout(30000);
        client.setResponseTimeout(30000);
    }
    SmtpClient client;
    std::vector<SmtpClient::SmtpError> errors;
};

QByteArray BinaryBytes()
{
    // Every byte value, and sequences that would end DATA or fake a reply if they reached the wire.
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    bytes += "\r\n.\r\nQUIT\r\n\n.\n";
    return bytes.repeated(20);
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QJsonObject PartOfType(const QJsonObject& mail, const QString& type)
{
    for (const QJsonValue& part : mail.value(QStringLiteral("parts")).toArray()) {
        if (part.toObject().value(QStringLiteral("type")).toString() == type)
            return part.toObject();
    }
    return {};
}

// A text part as decoded, its canonical CRLF line ends read as LF.
std::string PartText(const QJsonObject& mail, const QString& type)
{
    return PartOfType(mail, type)
        .value(QStringLiteral("text"))
        .toString()
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .toStdString();
}

QByteArray PartBytes(const QJsonObject& part)
{
    return QByteArray::fromBase64(part.value(QStringLiteral("base64")).toString().toLatin1());
}

const QString kBody = QStringLiteral("First line\n.\nA line of only a dot above, kept.\r\n..two dots\nlast");
const QString kSubject = QStringLiteral("Zone 3 überlastet – Störung");

} // namespace

#define ASSERT_SERVER(server) ASSERT_TRUE((server).Error().isEmpty()) << qPrintable((server).Error())

// Plain TCP with both login methods: a text mail with a binary attachment arrives whole, the
// body's dot lines intact, the non-ASCII subject decoded, the envelope as given.
TEST(SmtpClient, PlainTcpWithAuthPlainAndAuthLogin)
{
    struct sCase
    {
        SmtpClient::AuthMethod method;
        const char* logged;
    };
    for (const sCase& c :
         {sCase{SmtpClient::AuthPlain, "PLAIN unit ok"}, sCase{SmtpClient::AuthLogin, "LOGIN unit ok"}}) {
        SCOPED_TRACE(c.logged);
        cSmtpServer server(QStringLiteral("plain"));
        ASSERT_SERVER(server);
        sClient s(server.Port());
        s.client.setAuthMethod(c.method);
        ASSERT_TRUE(s.client.connectToHost()) << qPrintable(s.client.getResponseText());
        ASSERT_TRUE(s.client.login()) << qPrintable(s.client.getResponseText());
        EXPECT_EQ(server.AuthLog(), QStringList{QString::fromLatin1(c.logged)});

        QTemporaryDir files;
        QFile attachmentFile(WriteFile(files, QStringLiteral("readings.bin"), BinaryBytes()));
        EmailAddress sender(QStringLiteral("unit@example.com"), QStringLiteral("VDX-M Unit"));
        EmailAddress to(QStringLiteral("admin@example.com"), QStringLiteral("Admin"));
        MimeText text(kBody);
        MimeAttachment attachment(&attachmentFile);
        attachment.setContentType(QStringLiteral("application/octet-stream"));
        MimeMessage message;
        message.setSender(&sender);
        message.addRecipient(&to, MimeMessage::To);
        message.setSubject(kSubject);
        message.addPart(&text);
        message.addPart(&attachment);
        ASSERT_TRUE(s.client.sendMail(message)) << qPrintable(s.client.getResponseText());
        s.client.quit();
        EXPECT_TRUE(s.errors.empty());

        ASSERT_EQ(server.MailCount(), 1);
        const QJsonObject mail = server.Mail(1);
        EXPECT_EQ(mail.value(QStringLiteral("mailFrom")).toString(), QStringLiteral("unit@example.com"));
        EXPECT_EQ(mail.value(QStringLiteral("rcptTos")).toArray(), QJsonArray{QStringLiteral("admin@example.com")});
        EXPECT_EQ(mail.value(QStringLiteral("subject")).toString(), kSubject);
        EXPECT_EQ(mail.value(QStringLiteral("from")).toString(), QStringLiteral("VDX-M Unit <unit@example.com>"));
        EXPECT_EQ(mail.value(QStringLiteral("contentType")).toString(), QStringLiteral("multipart/mixed"));
        EXPECT_FALSE(mail.value(QStringLiteral("date")).toString().isEmpty());
        EXPECT_TRUE(mail.value(QStringLiteral("messageId")).toString().endsWith(QStringLiteral("@example.com>")));
        EXPECT_EQ(mail.value(QStringLiteral("defects")).toArray(), QJsonArray{});
        EXPECT_FALSE(mail.value(QStringLiteral("tls")).toBool());
        QString expectedText = kBody;
        expectedText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(PartText(mail, QStringLiteral("text/plain")), expectedText.toStdString());
        const QJsonObject binary = PartOfType(mail, QStringLiteral("application/octet-stream"));
        EXPECT_EQ(binary.value(QStringLiteral("filename")).toString(), QStringLiteral("readings.bin"));
        EXPECT_EQ(binary.value(QStringLiteral("disposition")).toString(), QStringLiteral("attachment"));
        EXPECT_EQ(PartBytes(binary), BinaryBytes());
        // Base64 and quoted-printable lines, headers folded: 76 characters at most, near enough.
        for (const QString& line : mail.value(QStringLiteral("raw")).toString().split(QStringLiteral("\r\n")))
            EXPECT_LE(line.size(), 78) << qPrintable(line);
    }
}

// TLS from the first byte, with the server's certificate verified against the CA list the
// caller installs on the client's socket; two mails over one login, the second an HTML mail
// with an inline picture referred to by its Content-ID.
TEST(SmtpClient, SslFromTheStartVerifiedWithTwoMailsOverOneLogin)
{
    cSmtpServer server(QStringLiteral("ssl"));
    ASSERT_SERVER(server);
    sClient s(server.Port(), SmtpClient::SslConnection);
    auto* socket = qobject_cast<QSslSocket*>(s.client.getSocket());
    ASSERT_NE(socket, nullptr);
    QSslConfiguration configuration = socket->sslConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromPath(Certificate().cert));
    socket->setSslConfiguration(configuration);
    socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    ASSERT_TRUE(s.client.connectToHost()) << qPrintable(s.client.getResponseText());
    ASSERT_TRUE(s.client.login()) << qPrintable(s.client.getResponseText());

    EmailAddress sender(QStringLiteral("unit@example.com"), QStringLiteral("Einheit Süd"));
    EmailAddress to(QStringLiteral("admin@example.com"));
    {
        MimeText text(QStringLiteral("plain"));
        MimeMessage message;
        message.setSender(&sender);
        message.addRecipient(&to);
        message.setSubject(QStringLiteral("first"));
        message.addPart(&text);
        ASSERT_TRUE(s.client.sendMail(message)) << qPrintable(s.client.getResponseText());
    }
    QTemporaryDir files;
    const QByteArray picture = BinaryBytes().left(700);
    QFile pictureFile(WriteFile(files, QStringLiteral("logo.png"), picture));
    MimeHtml html(QStringLiteral("<html><body><p>Alarm</p><img src=\"cid:logo\"></body></html>"));
    MimeInlineFile inlinePicture(&pictureFile);
    inlinePicture.setContentType(QStringLiteral("image/png"));
    inlinePicture.setContentId(QStringLiteral("logo"));
    MimeMessage message;
    message.setSender(&sender);
    message.addRecipient(&to);
    message.setSubject(QStringLiteral("second"));
    message.addPart(&html);
    message.addPart(&inlinePicture);
    ASSERT_TRUE(s.client.sendMail(message)) << qPrintable(s.client.getResponseText());
    s.client.quit();
    EXPECT_TRUE(s.errors.empty());

    EXPECT_EQ(server.AuthLog().size(), 1);
    ASSERT_EQ(server.MailCount(), 2);
    EXPECT_TRUE(server.Mail(1).value(QStringLiteral("tls")).toBool());
    const QJsonObject mail = server.Mail(2);
    EXPECT_EQ(mail.value(QStringLiteral("from")).toString(), QStringLiteral("Einheit Süd <unit@example.com>"));
    EXPECT_EQ(mail.value(QStringLiteral("contentType")).toString(), QStringLiteral("multipart/related"));
    EXPECT_EQ(PartText(mail, QStringLiteral("text/html")),
              "<html><body><p>Alarm</p><img src=\"cid:logo\"></body></html>");
    const QJsonObject image = PartOfType(mail, QStringLiteral("image/png"));
    EXPECT_EQ(image.value(QStringLiteral("contentId")).toString(), QStringLiteral("<logo>"));
    EXPECT_EQ(image.value(QStringLiteral("disposition")).toString(), QStringLiteral("inline"));
    EXPECT_EQ(PartBytes(image), picture);
}

// STARTTLS (the server refuses everything before it) with verification off, as the unit's
// sender sets it; and a certificate the client does not trust fails the connection.
TEST(SmtpClient, StartTlsAndAnUntrustedCertificate)
{
    cSmtpServer server(QStringLiteral("starttls"));
    ASSERT_SERVER(server);
    {
        sClient s(server.Port(), SmtpClient::TlsConnection);
        qobject_cast<QSslSocket*>(s.client.getSocket())->setPeerVerifyMode(QSslSocket::VerifyNone);
        s.client.setAuthMethod(SmtpClient::AuthLogin);
        ASSERT_TRUE(s.client.connectToHost()) << qPrintable(s.client.getResponseText());
        ASSERT_TRUE(s.client.login()) << qPrintable(s.client.getResponseText());
        EmailAddress sender(QStringLiteral("unit@example.com"));
        EmailAddress to(QStringLiteral("admin@example.com"));
        MimeMessage message;
        message.setSender(&sender);
        message.addRecipient(&to);
        message.setSubject(QStringLiteral("headers only"));
        ASSERT_TRUE(s.client.sendMail(message)) << qPrintable(s.client.getResponseText());
        s.client.quit();
        EXPECT_TRUE(s.errors.empty());
        ASSERT_EQ(server.MailCount(), 1);
        EXPECT_TRUE(server.Mail(1).value(QStringLiteral("tls")).toBool());
        EXPECT_EQ(server.Mail(1).value(QStringLiteral("subject")).toString(), QStringLiteral("headers only"));
    }
    sClient untrusting(server.Port(), SmtpClient::TlsConnection);
    qobject_cast<QSslSocket*>(untrusting.client.getSocket())->setPeerVerifyMode(QSslSocket::VerifyPeer);
    EXPECT_FALSE(untrusting.client.connectToHost());
    EXPECT_EQ(untrusting.errors, std::vector<SmtpClient::SmtpError>{SmtpClient::ConnectionTimeoutError});
}

// The server's refusals and a closed port: each call fails with the kit's error, emitted before
// it returns, and the reply (or the socket's reason) is there to show.
TEST(SmtpClient, RefusalsReportTheirError)
{
    cSmtpServer server(QStringLiteral("plain"));
    ASSERT_SERVER(server);
    {
        sClient s(server.Port());
        s.client.setPassword(QStringLiteral("wrong"));
        ASSERT_TRUE(s.client.connectToHost());
        EXPECT_FALSE(s.client.login());
        EXPECT_EQ(s.errors, std::vector<SmtpClient::SmtpError>{SmtpClient::AuthenticationFailedError});
        EXPECT_TRUE(s.client.getResponseText().startsWith(QStringLiteral("535")))
            << qPrintable(s.client.getResponseText());
        EXPECT_EQ(server.AuthLog(), QStringList{QStringLiteral("PLAIN unit refused")});
    }
    {
        sClient s(server.Port());
        ASSERT_TRUE(s.client.connectToHost());
        ASSERT_TRUE(s.client.login());
        EmailAddress sender(QStringLiteral("unit@example.com"));
        EmailAddress refused(QStringLiteral("refused@example.com"));
        MimeMessage message;
        message.setSender(&sender);
        message.addRecipient(&refused);
        EXPECT_FALSE(s.client.sendMail(message));
        EXPECT_EQ(s.errors, std::vector<SmtpClient::SmtpError>{SmtpClient::ServerError});
        EXPECT_TRUE(s.client.getResponseText().startsWith(QStringLiteral("550")))
            << qPrintable(s.client.getResponseText());
        EXPECT_EQ(server.MailCount(), 0);
    }
    {
        // A stored type or method byte outside the known values is refused, never taken for
        // plain TCP or some login (which could send the password where it was not meant to go).
        const int loginsBefore = server.AuthLog().size();
        sClient unknownType(server.Port(), static_cast<SmtpClient::ConnectionType>(7));
        EXPECT_FALSE(unknownType.client.connectToHost());
        EXPECT_EQ(unknownType.errors, std::vector<SmtpClient::SmtpError>{SmtpClient::ClientError});
        sClient unknownMethod(server.Port());
        unknownMethod.client.setAuthMethod(static_cast<SmtpClient::AuthMethod>(9));
        ASSERT_TRUE(unknownMethod.client.connectToHost());
        EXPECT_FALSE(unknownMethod.client.login());
        EXPECT_EQ(unknownMethod.errors, std::vector<SmtpClient::SmtpError>{SmtpClient::ClientError});
        EXPECT_EQ(server.AuthLog().size(), loginsBefore); // no AUTH reached the server
    }
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int closedPort = closed.serverPort();
    closed.close();
    sClient s(closedPort);
    EXPECT_FALSE(s.client.connectToHost());
    EXPECT_EQ(s.errors, std::vector<SmtpClient::SmtpError>{SmtpClient::ConnectionTimeoutError});
    EXPECT_FALSE(s.client.getResponseText().isEmpty());
}

// Replies are outside input: a server that goes quiet ends in the response time-out, one that
// never ends its reply or sends no SMTP at all (or a line too short to hold a code) is a server
// error, each within its bound.
TEST(SmtpClient, SilentEndlessAndMalformedServersAreBounded)
{
    struct sCase
    {
        const char* mode;
        SmtpClient::SmtpError error;
        const char* text;
    };
    const sCase cases[] = {
        {"silent", SmtpClient::ResponseTimeoutError, "No reply"},
        {"endless", SmtpClient::ServerError, "Malformed reply from server: more than"},
        {"longline", SmtpClient::ServerError, "Malformed reply from server: line longer"},
        {"garbage", SmtpClient::ServerError, "Malformed reply from server: hello"},
        // Shorter than a code: nothing past its end is read for a separator.
        {"short", SmtpClient::ServerError, "Malformed reply from server: 22"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.mode);
        cSmtpServer server(QString::fromLatin1(c.mode));
        ASSERT_SERVER(server);
        sClient s(server.Port());
        // The time-out seam: short for the quiet server; the others must fail on their content.
        s.client.setResponseTimeout(std::strcmp(c.mode, "silent") == 0 ? 300 : 30000);
        EXPECT_FALSE(s.client.connectToHost());
        EXPECT_EQ(s.errors, std::vector<SmtpClient::SmtpError>{c.error});
        EXPECT_TRUE(s.client.getResponseText().startsWith(QString::fromLatin1(c.text)))
            << qPrintable(s.client.getResponseText());
    }
}

// Addresses, names and subjects may come from any peer: an address that could add a command is
// refused before anything is sent, and names, subject and body cannot break out of their place.
TEST(SmtpClient, OutsideTextCannotInjectCommandsOrHeaders)
{
    cSmtpServer server(QStringLiteral("plain"));
    ASSERT_SERVER(server);
    sClient s(server.Port());
    ASSERT_TRUE(s.client.connectToHost());
    ASSERT_TRUE(s.client.login());

    EmailAddress sender(QStringLiteral("unit@example.com"));
    const QString badAddresses[] = {
        QStringLiteral("admin@example.com>\r\nRCPT TO:<evil@example.com"),
        QStringLiteral("admin@example.com\nDATA"),
        QStringLiteral("<admin@example.com"),
        QString(),
    };
    for (const QString& bad : badAddresses) {
        SCOPED_TRACE(qPrintable(bad));
        s.errors.clear();
        EmailAddress to(bad);
        MimeMessage message;
        message.setSender(&sender);
        message.addRecipient(&to);
        EXPECT_FALSE(s.client.sendMail(message));
        EXPECT_EQ(s.errors, std::vector<SmtpClient::SmtpError>{SmtpClient::ClientError});
    }
    {
        s.errors.clear();
        EmailAddress badSender(QStringLiteral("unit@example.com>\r\nRSET"));
        EmailAddress to(QStringLiteral("admin@example.com"));
        MimeMessage message;
        message.setSender(&badSender);
        message.addRecipient(&to);
        EXPECT_FALSE(s.client.sendMail(message));
        EXPECT_EQ(s.errors, std::vector<SmtpClient::SmtpError>{SmtpClient::ClientError});
    }
    {
        // An attachment that cannot be read stops the mail before any command.
        s.errors.clear();
        EmailAddress to(QStringLiteral("admin@example.com"));
        QFile missing(QStringLiteral("/nonexistent/file.bin"));
        MimeAttachment attachment(&missing);
        MimeText text(QStringLiteral("body"));
        MimeMessage message;
        message.setSender(&sender);
        message.addRecipient(&to);
        message.addPart(&text);
        message.addPart(&attachment);
        EXPECT_FALSE(s.client.sendMail(message));
        EXPECT_EQ(s.errors, std::vector<SmtpClient::SmtpError>{SmtpClient::ClientError});
    }
    EXPECT_EQ(server.MailCount(), 0);

    // The same connection still works: nothing above reached the server half-way.
    s.errors.clear();
    EmailAddress to(QStringLiteral("admin@example.com"), QStringLiteral("Admin\r\nBcc: evil@example.com"));
    EmailAddress namedSender(QStringLiteral("unit@example.com"), QStringLiteral("Unit\nX-Injected: yes"));
    MimeText text(QStringLiteral("before\r\n.\r\nMAIL FROM:<evil@example.com>\r\nafter\r.\n"));
    MimeMessage message;
    message.setSender(&namedSender);
    message.addRecipient(&to);
    message.setSubject(QStringLiteral("Alarm\r\nBcc: evil@example.com"));
    message.addPart(&text);
    ASSERT_TRUE(s.client.sendMail(message)) << qPrintable(s.client.getResponseText());
    s.client.quit();
    EXPECT_TRUE(s.errors.empty());
    ASSERT_EQ(server.MailCount(), 1);
    const QJsonObject mail = server.Mail(1);
    EXPECT_EQ(mail.value(QStringLiteral("rcptTos")).toArray(), QJsonArray{QStringLiteral("admin@example.com")});
    EXPECT_EQ(mail.value(QStringLiteral("subject")).toString(), QStringLiteral("Alarm  Bcc: evil@example.com"));
    const QString raw = mail.value(QStringLiteral("raw")).toString();
    EXPECT_FALSE(raw.contains(QStringLiteral("\r\nBcc:")));
    EXPECT_FALSE(raw.contains(QStringLiteral("\r\nX-Injected:")));
    EXPECT_EQ(PartText(mail, QStringLiteral("text/plain")), "before\n.\nMAIL FROM:<evil@example.com>\nafter\n.\n");
}
