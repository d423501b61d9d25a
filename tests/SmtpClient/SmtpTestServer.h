#pragma once

// The loopback SMTP server of smtp_test_server.py for the suites that send mail: a child process
// per test, with one throwaway certificate per process. The including target defines
// VN_SMTP_TEST_SERVER (the script's path).

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace vntest {

// Debian's interpreter: it is the one that sees python3-aiosmtpd, whatever else is on the path.
inline const char* const kPython = "/usr/bin/python3";

// One throwaway certificate for the whole suite, made by openssl at test time.
struct sCertificate
{
    QTemporaryDir dir;
    QString cert;
    QString key;
    QString error;
};

/// A certificate for the names given (openssl's subjectAltName form), made once per process.
inline std::unique_ptr<sCertificate> MakeCertificate(const QString& subjectAltName)
{
    auto made = std::make_unique<sCertificate>();
    made->cert = made->dir.filePath(QStringLiteral("cert.pem"));
    made->key = made->dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), made->key,
                   QStringLiteral("-out"), made->cert, QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=") + subjectAltName});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        made->error = QStringLiteral("openssl req failed: ") + QString::fromLocal8Bit(openssl.readAll());
    return made;
}

inline const sCertificate& Certificate()
{
    static const std::unique_ptr<sCertificate> certificate =
        MakeCertificate(QStringLiteral("IP:127.0.0.1,DNS:localhost"));
    return *certificate;
}

/// One naming only "localhost", not the address it resolves to.
inline const sCertificate& NameOnlyCertificate()
{
    static const std::unique_ptr<sCertificate> certificate = MakeCertificate(QStringLiteral("DNS:localhost"));
    return *certificate;
}

/// The loopback server of smtp_test_server.py in one mode, a child process for one test.
class cSmtpServer
{
public:
    /// certificate: the one the TLS modes present (null: Certificate()).
    explicit cSmtpServer(const QString& mode, const sCertificate* certificate = nullptr)
    {
        const sCertificate& served = certificate ? *certificate : Certificate();
        QStringList arguments{QStringLiteral(VN_SMTP_TEST_SERVER), QStringLiteral("--mode"), mode,
                              QStringLiteral("--out"), mOut.path()};
        if (mode == QLatin1String("ssl") || mode == QLatin1String("starttls")) {
            if (!served.error.isEmpty()) {
                mError = served.error;
                return;
            }
            arguments << QStringLiteral("--cert") << served.cert << QStringLiteral("--key") << served.key;
        }
        mProcess.setProcessChannelMode(QProcess::SeparateChannels);
        mProcess.start(QString::fromLatin1(kPython), arguments);
        // The port line comes once the socket is bound; a server that cannot start says why.
        while (!mProcess.canReadLine()) {
            if (!mProcess.waitForReadyRead(30000)) {
                mError = QStringLiteral("SMTP test server did not start: ") + mProcess.errorString() +
                         QLatin1Char(' ') + QString::fromLocal8Bit(mProcess.readAllStandardError());
                return;
            }
        }
        mPort = mProcess.readLine().trimmed().toInt();
        if (mPort <= 0)
            mError = QStringLiteral("SMTP test server printed no port");
    }

    ~cSmtpServer()
    {
        mProcess.kill();
        mProcess.waitForFinished(10000);
    }

    const QString& Error() const { return mError; }
    int Port() const { return mPort; }

    QStringList AuthLog() const
    {
        QFile file(mOut.filePath(QStringLiteral("auth.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    int MailCount() const { return QDir(mOut.path()).entryList({QStringLiteral("mail-*.json")}, QDir::Files).size(); }

    QJsonObject Mail(int number) const
    {
        QFile file(mOut.filePath(QStringLiteral("mail-%1.json").arg(number)));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

private:
    QTemporaryDir mOut;
    QProcess mProcess;
    QString mError;
    int mPort = 0;
};

} // namespace vntest
