#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <initializer_list>

class MimeMessage;
class QTcpSocket;

/// A blocking SMTP client over one connection: connect (plain, SSL from the start or STARTTLS),
/// log in (AUTH PLAIN or AUTH LOGIN), send mails, quit. Lives on the thread that calls it and
/// blocks only that thread, each wait bounded by its time-out. Every failing call emits
/// `smtpError` before it returns false; the server's replies are checked and bounded, a malformed
/// or endless one is a server error. Logs nothing: the password never leaves this object except
/// base64-encoded to the server.
class SmtpClient : public QObject
{
    Q_OBJECT

public:
    // A fixed underlying type: the profile's stored byte may hold any value, and casting one
    // outside the named values must stay defined so that it can be refused.
    enum AuthMethod : int
    {
        AuthPlain = 0,
        AuthLogin = 1
    };
    enum SmtpError
    {
        ConnectionTimeoutError = 0,
        ResponseTimeoutError = 1,
        SendDataTimeoutError = 2,
        AuthenticationFailedError = 3,
        ServerError = 4,
        ClientError = 5
    };
    Q_ENUM(SmtpError)
    enum ConnectionType : int
    {
        TcpConnection = 0,
        SslConnection = 1,
        TlsConnection = 2
    };

    /// Longest reply line and most lines of one reply that are taken from a server.
    static constexpr int kMaxReplyLine = 2048;
    static constexpr int kMaxReplyLines = 100;

    explicit SmtpClient(const QString& host = QStringLiteral("localhost"), int port = 25,
                        ConnectionType type = TcpConnection, QObject* parent = nullptr);
    ~SmtpClient() override;

    void setHost(const QString& host) { mHost = host; }
    const QString& getHost() const { return mHost; }
    void setPort(int port) { mPort = port; }
    int getPort() const { return mPort; }
    /// Makes a new socket for the type (a QSslSocket for SSL and TLS); a type outside 0 to 2 is
    /// refused by `connectToHost`, never taken for plain TCP.
    void setConnectionType(ConnectionType type);
    ConnectionType getConnectionType() const { return mConnectionType; }
    /// The client's socket, a QSslSocket for SSL and TLS: set CA certificates and verification here
    /// before `connectToHost`.
    QTcpSocket* getSocket() const { return mSocket; }

    void setUser(const QString& user) { mUser = user; }
    const QString& getUser() const { return mUser; }
    void setPassword(const QString& password) { mPassword = password; }
    void setAuthMethod(AuthMethod method) { mAuthMethod = method; }
    AuthMethod getAuthMethod() const { return mAuthMethod; }
    /// The name given with EHLO; the local host name by default.
    void setName(const QString& name) { mName = name; }

    /// Time-outs in milliseconds: connecting (and the TLS handshake), each reply, each write.
    void setConnectionTimeout(int ms) { mConnectionTimeout = ms; }
    void setResponseTimeout(int ms) { mResponseTimeout = ms; }
    void setSendMessageTimeout(int ms) { mSendMessageTimeout = ms; }

    /// Connects, reads the greeting and says EHLO (with STARTTLS and EHLO again for TLS).
    bool connectToHost();
    bool login();
    bool login(const QString& user, const QString& password, AuthMethod method = AuthPlain);
    /// Sends one mail. Refuses (client error, nothing sent) a sender or recipient address holding
    /// a line break, '<' or '>', a mail without recipients, and a part that cannot be read.
    bool sendMail(MimeMessage& message);
    /// QUIT and close; no error is reported.
    void quit();

    /// The server's last reply (its lines joined by "\n"), or what went wrong on the connection.
    const QString& getResponseText() const { return mResponseText; }
    int getResponseCode() const { return mResponseCode; }

signals:
    void smtpError(SmtpClient::SmtpError error);

private:
    enum class eReply
    {
        Ok,
        Timeout,
        Closed,
        Malformed
    };

    bool fail(SmtpError error, const QString& text = QString());
    bool sendCommand(const QByteArray& command);
    bool writeAll(const QByteArray& data, int timeout);
    eReply readReply();
    /// A command and its reply; true when the reply's code is one of `accepted`, else the error.
    bool command(const QByteArray& command, std::initializer_list<int> accepted, SmtpError refusal);
    bool expect(std::initializer_list<int> accepted, SmtpError refusal);
    bool ehlo();

    QString mHost;
    int mPort;
    ConnectionType mConnectionType = TcpConnection;
    QTcpSocket* mSocket = nullptr;
    QString mUser;
    QString mPassword;
    AuthMethod mAuthMethod = AuthPlain;
    QString mName;
    int mConnectionTimeout = 10000;
    int mResponseTimeout = 30000;
    int mSendMessageTimeout = 60000;
    QByteArray mBuffer;
    QString mResponseText;
    int mResponseCode = 0;
};
