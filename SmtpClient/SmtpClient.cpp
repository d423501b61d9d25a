/*
 * Speaks SMTP over one socket and blocks the calling thread until each step succeeds, fails or
 * times out. The order is connectToHost, login where the server wants it, sendMail, then quit.
 * Commands leave through writeAll; replies gather in mBuffer, where readReply parses them and
 * expect compares the code with the accepted ones. A failed step goes through fail, which emits
 * smtpError and returns false, so chained steps stop at the first failure. Slots on that signal
 * run before the failed call returns if connected directly.
 */
#include "SmtpClient/SmtpClient.h"

#include "SmtpClient/EmailAddress.h"
#include "SmtpClient/MimeEncoding.h"
#include "SmtpClient/MimeMessage.h"

#include <QtCore/QDeadlineTimer>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpSocket>

namespace {

// Enough for every reply a server may send at once; a flood waits in the kernel, not here.
constexpr qint64 kSocketReadBuffer = 64 * 1024;
// writeAll drains one chunk before it queues the next, which bounds the data waiting in the
// socket.
constexpr int kWriteChunk = 64 * 1024;

// A reply excerpt fit to show: printable ASCII only, short.
QString printable(const QByteArray& bytes)
{
    QString text;
    for (char c : bytes.left(80))
        text += (c >= 0x20 && c < 0x7F) ? QLatin1Char(c) : QLatin1Char('?');
    return text;
}

QString ehloName()
{
    // The host name as the EHLO argument when it is a plain name, else the literal loopback.
    const QString name = QHostInfo::localHostName();
    bool plain = !name.isEmpty();
    for (QChar c : name)
        plain = plain && c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-'));
    return plain ? name : QStringLiteral("[127.0.0.1]");
}

} // namespace

SmtpClient::SmtpClient(const QString& host, int port, ConnectionType type, QObject* parent)
    : QObject(parent)
    , mHost(host)
    , mPort(port)
    , mName(ehloName())
{
    setConnectionType(type);
}

SmtpClient::~SmtpClient()
{
    // Closes at once, without QUIT; the socket is a child of this object and is deleted with it.
    if (mSocket != nullptr)
        mSocket->abort();
}

// Replaces the socket, so an open connection and unread input are lost and connectToHost has to
// follow.
void SmtpClient::setConnectionType(ConnectionType type)
{
    mConnectionType = type;
    if (mSocket != nullptr) {
        mSocket->abort();
        delete mSocket;
    }
    // STARTTLS begins in clear text and is encrypted later on the same socket, so TlsConnection
    // needs a QSslSocket from the start too.
    if (type == SslConnection || type == TlsConnection)
        mSocket = new QSslSocket(this);
    else
        mSocket = new QTcpSocket(this);
    mSocket->setReadBufferSize(kSocketReadBuffer);
    mBuffer.clear();
}

bool SmtpClient::fail(SmtpError error, const QString& text)
{
    // A null text keeps the message that readReply has just stored.
    if (!text.isNull())
        mResponseText = text;
    emit smtpError(error);
    return false;
}

bool SmtpClient::writeAll(const QByteArray& data, int timeout)
{
    // One deadline covers all the data, not each chunk, so a large mail needs a timeout to match.
    const QDeadlineTimer deadline(timeout);
    for (int at = 0; at < data.size(); at += kWriteChunk) {
        const QByteArray chunk = data.mid(at, kWriteChunk);
        if (mSocket->write(chunk) != chunk.size())
            return false;
        // waitForBytesWritten may return after part of the chunk has gone, hence the loop.
        while (mSocket->bytesToWrite() > 0) {
            if (deadline.hasExpired() || !mSocket->waitForBytesWritten(int(deadline.remainingTime())))
                return false;
        }
    }
    return true;
}

bool SmtpClient::sendCommand(const QByteArray& command)
{
    if (mSocket->state() != QAbstractSocket::ConnectedState)
        return fail(ServerError, QStringLiteral("Not connected to the server"));
    if (!writeAll(command + "\r\n", mSendMessageTimeout))
        return fail(SendDataTimeoutError, mSocket->errorString());
    return true;
}

// Reads one reply of one or more lines. "250-SIZE" announces another line, while "250 OK" or a
// bare "250" is the last. Bytes after the reply stay in mBuffer for the next call. mResponseText
// is set on every outcome, mResponseCode only on Ok.
SmtpClient::eReply SmtpClient::readReply()
{
    // The deadline spans the whole reply, so a server that sends a byte at a time cannot stretch
    // the wait.
    const QDeadlineTimer deadline(mResponseTimeout);
    QStringList lines;
    int code = 0;
    for (;;) {
        const int end = mBuffer.indexOf('\n');
        if (end < 0) {
            // The read below fills the buffer to at most kMaxReplyLine + 1 bytes, and that one
            // extra byte without a line break is what trips this test.
            if (mBuffer.size() > kMaxReplyLine) {
                mResponseText =
                    QStringLiteral("Malformed reply from server: line longer than %1 bytes").arg(kMaxReplyLine);
                return eReply::Malformed;
            }
            if (deadline.hasExpired()) {
                mResponseText = QStringLiteral("No complete reply from server within %1 ms").arg(mResponseTimeout);
                return eReply::Timeout;
            }
            // bytesAvailable is asked again at the end because data may have arrived while the
            // wait failed or the server closed; such data is still read.
            if (mSocket->bytesAvailable() == 0 &&
                (mSocket->state() != QAbstractSocket::ConnectedState ||
                 !mSocket->waitForReadyRead(int(deadline.remainingTime()))) &&
                mSocket->bytesAvailable() == 0) {
                const bool closed = mSocket->state() != QAbstractSocket::ConnectedState;
                mResponseText = closed ? QStringLiteral("Connection closed by server")
                                       : QStringLiteral("No reply from server within %1 ms").arg(mResponseTimeout);
                return closed ? eReply::Closed : eReply::Timeout;
            }
            // Never more than one line's worth beyond what is held.
            mBuffer += mSocket->read(kMaxReplyLine + 1 - mBuffer.size());
            continue;
        }
        QByteArray line = mBuffer.left(end);
        mBuffer.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        bool digits = line.size() >= 3;
        for (int i = 0; digits && i < 3; ++i)
            digits = line[i] >= '0' && line[i] <= '9';
        // Only a line that holds a code has a fourth place to look at.
        const bool separator = digits && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
        const int lineCode = digits ? line.left(3).toInt() : 0;
        // code is 0 until a first line has been accepted; after that each line must repeat it, so
        // "250-a" followed by "550 b" is malformed.
        if (!digits || !separator || lineCode < 200 || lineCode > 599 || (code != 0 && lineCode != code)) {
            mResponseText = QStringLiteral("Malformed reply from server: ") + printable(line);
            return eReply::Malformed;
        }
        code = lineCode;
        lines.append(QString::fromUtf8(line));
        if (line.size() == 3 || line[3] == ' ')
            break;
        // Tested after the check for a last line, so a reply of exactly kMaxReplyLines lines still
        // passes.
        if (lines.size() >= kMaxReplyLines) {
            mResponseText = QStringLiteral("Malformed reply from server: more than %1 lines").arg(kMaxReplyLines);
            return eReply::Malformed;
        }
    }
    mResponseCode = code;
    mResponseText = lines.join(QLatin1Char('\n'));
    return eReply::Ok;
}

bool SmtpClient::expect(std::initializer_list<int> accepted, SmtpError refusal)
{
    // Cleared first, so that a timeout or malformed reply leaves 0 and not the code of an earlier
    // command.
    mResponseCode = 0;
    switch (readReply()) {
    case eReply::Timeout: return fail(ResponseTimeoutError);
    case eReply::Closed:
    case eReply::Malformed: return fail(ServerError);
    case eReply::Ok: break;
    }
    for (int code : accepted) {
        if (code == mResponseCode)
            return true;
    }
    // The reply was well formed but its code was not wanted: the caller's error is reported, and
    // mResponseText keeps the server's own words.
    return fail(refusal);
}

bool SmtpClient::command(const QByteArray& line, std::initializer_list<int> accepted, SmtpError refusal)
{
    return sendCommand(line) && expect(accepted, refusal);
}

bool SmtpClient::ehlo()
{
    return command("EHLO " + mName.toUtf8(), {250}, ServerError);
}

bool SmtpClient::connectToHost()
{
    // Bytes left from an earlier connection would otherwise be read as the new server's greeting.
    mBuffer.clear();
    mResponseText.clear();
    mResponseCode = 0;
    if (mConnectionType != TcpConnection && mConnectionType != SslConnection && mConnectionType != TlsConnection)
        return fail(ClientError, QStringLiteral("Unknown connection type %1").arg(int(mConnectionType)));
    if (mSocket->state() != QAbstractSocket::UnconnectedState)
        mSocket->abort();

    // Null for a plain QTcpSocket; it is used only for the two types that setConnectionType gives
    // a QSslSocket.
    auto* ssl = qobject_cast<QSslSocket*>(mSocket);
    if (mConnectionType == SslConnection)
        ssl->connectToHostEncrypted(mHost, quint16(mPort));
    else
        mSocket->connectToHost(mHost, quint16(mPort));
    if (!mSocket->waitForConnected(mConnectionTimeout))
        return fail(ConnectionTimeoutError, mSocket->errorString());
    // The handshake gets a full timeout of its own, so an SSL connection may wait twice
    // mConnectionTimeout before any reply is read.
    if (mConnectionType == SslConnection && !ssl->waitForEncrypted(mConnectionTimeout))
        return fail(ConnectionTimeoutError, mSocket->errorString());

    // The server speaks first, with 220; sending EHLO before reading that would put every later
    // reply one step behind.
    if (!expect({220}, ServerError) || !ehlo())
        return false;
    if (mConnectionType == TlsConnection) {
        if (!command("STARTTLS", {220}, ServerError))
            return false;
        // Whatever came before the handshake is not to be trusted (RFC 3207).
        mBuffer.clear();
        ssl->startClientEncryption();
        if (!ssl->waitForEncrypted(mConnectionTimeout))
            return fail(ConnectionTimeoutError, mSocket->errorString());
        // The session starts afresh after the handshake, and what the server offers may differ, so
        // EHLO is sent again.
        if (!ehlo())
            return false;
    }
    return true;
}

bool SmtpClient::login(const QString& user, const QString& password, AuthMethod method)
{
    // The values stay in the members, where login() without arguments finds them on a later call.
    mUser = user;
    mPassword = password;
    mAuthMethod = method;
    return login();
}

bool SmtpClient::login()
{
    const QByteArray user = mUser.toUtf8();
    const QByteArray password = mPassword.toUtf8();
    switch (mAuthMethod) {
    case AuthPlain:
        // One string carries an empty authorization identity, the user and the password, each of
        // the last two after a NUL byte: user "a" with password "b" gives "AGEAYg==". The NULs are
        // built as QByteArray(1, '\0') because a "\0" literal would count as empty.
        return command("AUTH PLAIN " + (QByteArray(1, '\0') + user + QByteArray(1, '\0') + password).toBase64(), {235},
                       AuthenticationFailedError);
    case AuthLogin:
        // The server asks for the user and then the password with 334 and confirms with 235; a
        // refusal at any step keeps the rest from being sent.
        return command("AUTH LOGIN", {334}, AuthenticationFailedError) &&
               command(user.toBase64(), {334}, AuthenticationFailedError) &&
               command(password.toBase64(), {235}, AuthenticationFailedError);
    }
    return fail(ClientError, QStringLiteral("Unknown authentication method %1").arg(int(mAuthMethod)));
}

bool SmtpClient::sendMail(MimeMessage& message)
{
    const QList<const EmailAddress*> recipients = message.getAllRecipients();
    if (recipients.isEmpty())
        return fail(ClientError, QStringLiteral("A mail without recipients is not sent"));
    // An empty sender is let through and gives "MAIL FROM:<>", the null return path; an empty
    // recipient is refused below.
    const QString sender = message.getSender() ? message.getSender()->getAddress() : QString();
    if (!EmailAddress::isSafeAddress(sender))
        return fail(ClientError, QStringLiteral("Sender address refused: it holds a line break, '<' or '>'"));
    for (const EmailAddress* recipient : recipients) {
        if (recipient->getAddress().isEmpty() || !EmailAddress::isSafeAddress(recipient->getAddress()))
            return fail(ClientError,
                        QStringLiteral("Recipient address refused: empty, or holds a line break, '<' or '>'"));
    }
    // The whole content first: a part that cannot be read stops the mail before any command.
    QByteArray content;
    QString error;
    if (!message.write(content, error))
        return fail(ClientError, error);

    if (!command("MAIL FROM:<" + sender.toUtf8() + ">", {250}, ServerError))
        return false;
    // One refused recipient stops the mail for all of them, before any content goes out. 251 also
    // counts as accepted: the server will forward.
    for (const EmailAddress* recipient : recipients) {
        if (!command("RCPT TO:<" + recipient->getAddress().toUtf8() + ">", {250, 251}, ServerError))
            return false;
    }
    if (!command("DATA", {354}, ServerError))
        return false;
    // dotStuffed leaves the content ending in CRLF, so this dot stands alone on its line and ends
    // the DATA phase.
    if (!writeAll(nMimeEncoding::dotStuffed(content) + ".\r\n", mSendMessageTimeout))
        return fail(SendDataTimeoutError, mSocket->errorString());
    // Only this 250 says that the server has taken the mail; the earlier replies accepted just the
    // envelope.
    return expect({250}, ServerError);
}

void SmtpClient::quit()
{
    // The outcome of QUIT is ignored and no smtpError is emitted, as the connection is given up
    // either way.
    if (mSocket->state() == QAbstractSocket::ConnectedState) {
        if (writeAll("QUIT\r\n", mSendMessageTimeout))
            readReply();
        mSocket->disconnectFromHost();
        if (mSocket->state() != QAbstractSocket::UnconnectedState)
            mSocket->waitForDisconnected(mConnectionTimeout);
    }
    // Forces the socket closed if the server did not finish in time, so the object is ready for
    // another connectToHost.
    mSocket->abort();
    mBuffer.clear();
}
