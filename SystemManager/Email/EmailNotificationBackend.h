#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVector>

#include <string>

class cConnectedUnit;
class cEmailConnectionProfile;

/// The editor's side of the unit's e-mail settings ("SM Email Notification Backend"): mirrors the
/// SMTP settings of the unit's "Email Notification Manager" into the properties of the page
/// "Email Configuration", applies the edited ones to the unit and asks it for test mails. Keeps
/// a second copy, the applied settings, to tell whether the page holds unapplied edits. The
/// unit's messages arrive on the Syscall thread and reach the properties only through queued
/// signals; everything else runs on the GUI thread, each send under the poll lock. Made under the
/// poll lock by the per-unit object graph, released with UnregisterAndDeleteLater. The password
/// is held only in the two copies here: it is never traced, logged or written anywhere.
class cEmailNotificationBackend : public cQObjectCppOwned, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(
        QString smtpAddressString READ smtpAddressString WRITE setSmtpAddressString NOTIFY smtpAddressStringChanged)
    Q_PROPERTY(int smtpPort READ smtpPort WRITE setSmtpPort NOTIFY smtpPortChanged)
    Q_PROPERTY(int connectionType READ connectionType WRITE setConnectionType NOTIFY connectionTypeChanged)
    Q_PROPERTY(QString loginName READ loginName WRITE setLoginName NOTIFY loginNameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString senderEmail READ senderEmail WRITE setSenderEmail NOTIFY senderEmailChanged)
    Q_PROPERTY(QString senderName READ senderName WRITE setSenderName NOTIFY senderNameChanged)
    Q_PROPERTY(int authType READ authType WRITE setAuthType NOTIFY authTypeChanged)
    Q_PROPERTY(QString receiverEmail READ receiverEmail WRITE setReceiverEmail NOTIFY receiverEmailChanged)
    Q_PROPERTY(QString receiverName READ receiverName WRITE setReceiverName NOTIFY receiverNameChanged)
    Q_PROPERTY(int loggingLevel READ loggingLevel WRITE setLoggingLevel NOTIFY loggingLevelChanged)
    Q_PROPERTY(int maxEmailAddressStringLength READ maxEmailAddressStringLength CONSTANT)
    Q_PROPERTY(int maxEmailPasswordStringLength READ maxEmailPasswordStringLength CONSTANT)
    Q_PROPERTY(QString testEmailStatus READ testEmailStatus WRITE setTestEmailStatus NOTIFY testEmailStatusChanged)

public:
    static constexpr const char* kName = "SM Email Notification Backend";
    static constexpr const char* kUnitObject = "Email Notification Manager";
    static constexpr UWORD kParameters = 3;
    static constexpr UWORD kServerConfigMethod = 4096;
    static constexpr UWORD kTestMessageMethod = 4097;
    static constexpr UWORD kTestResultMethod = 4098;
    static constexpr int kMaxStringLength = 127;
    static constexpr int kDefaultPort = 465;
    static constexpr int kDefaultConnectionType = 1;

    /// The eleven settings, as edited and as last applied or received.
    struct sSettings
    {
        QString mServer;
        int mPort = kDefaultPort;
        int mConnectionType = kDefaultConnectionType;
        QString mLogin;
        QString mPassword;
        QString mSenderEmail;
        QString mSenderName;
        int mAuthType = 0;
        QString mReceiverEmail;
        QString mReceiverName;
        int mLoggingLevel = 0;
        bool operator==(const sSettings& other) const;
        bool operator!=(const sSettings& other) const { return !(*this == other); }
    };

    /// Poll lock held by the caller; parent: the system manager.
    explicit cEmailNotificationBackend(cConnectedUnit& unit, QObject* parent = nullptr);
    ~cEmailNotificationBackend() override;

    QString smtpAddressString() const { return mEdited.mServer; }
    void setSmtpAddressString(const QString& value);
    int smtpPort() const { return mEdited.mPort; }
    void setSmtpPort(int value);
    int connectionType() const { return mEdited.mConnectionType; }
    void setConnectionType(int value);
    QString loginName() const { return mEdited.mLogin; }
    void setLoginName(const QString& value);
    QString password() const { return mEdited.mPassword; }
    void setPassword(const QString& value);
    QString senderEmail() const { return mEdited.mSenderEmail; }
    void setSenderEmail(const QString& value);
    QString senderName() const { return mEdited.mSenderName; }
    void setSenderName(const QString& value);
    int authType() const { return mEdited.mAuthType; }
    void setAuthType(int value);
    QString receiverEmail() const { return mEdited.mReceiverEmail; }
    void setReceiverEmail(const QString& value);
    QString receiverName() const { return mEdited.mReceiverName; }
    void setReceiverName(const QString& value);
    int loggingLevel() const { return mEdited.mLoggingLevel; }
    void setLoggingLevel(int value);
    int maxEmailAddressStringLength() const { return kMaxStringLength; }
    int maxEmailPasswordStringLength() const { return kMaxStringLength; }
    QString testEmailStatus() const { return mTestEmailStatus; }
    void setTestEmailStatus(const QString& value);

    /// Sends the edited settings to the unit and takes them as the applied ones.
    Q_INVOKABLE void applyUnitSettings();
    /// Every setting back to its applied value.
    Q_INVOKABLE void revertSettings();
    /// Asks the unit for a test mail with the edited settings; the applied ones stay.
    Q_INVOKABLE void sendTestEmail();
    /// Whether any of the eleven settings differs from its applied value.
    Q_INVOKABLE bool settingsChanged() const;

    const sSettings& AppliedSettings() const { return mApplied; }

    /// Syscall thread: unpacks and hands over, nothing else.
    void EntrypointMessage(cVNNetMessage& message) override;
    /// Leaves the registry (poll lock taken) and goes with the event loop.
    void UnregisterAndDeleteLater();

signals:
    void smtpAddressStringChanged();
    void smtpPortChanged();
    void connectionTypeChanged();
    void loginNameChanged();
    void passwordChanged();
    void senderEmailChanged();
    void senderNameChanged();
    void authTypeChanged();
    void receiverEmailChanged();
    void receiverNameChanged();
    void loggingLevelChanged();
    void testEmailStatusChanged();

    // From the Syscall thread to the GUI thread, queued.
    void ServerConfigChanged(QString server, QVector<UBYTE> passwordBlock, UWORD port, UBYTE connectionType,
                             QString login, QString senderEmail, QString senderName, UBYTE authType, UBYTE loggingLevel,
                             QString receiverEmail, QString receiverName);
    void TestEmailResult(QString result);

private slots:
    void ServerConfigChangedSlot(QString server, QVector<UBYTE> passwordBlock, UWORD port, UBYTE connectionType,
                                 QString login, QString senderEmail, QString senderName, UBYTE authType,
                                 UBYTE loggingLevel, QString receiverEmail, QString receiverName);
    void TestEmailResultSlot(QString result);

private:
    void CreateAssignments();
    /// Gives every setting its value from settings, announcing each that changes.
    void SetAll(const sSettings& settings);
    void TakeCopyOfSettings() { mApplied = mEdited; }
    /// The profile of the edited settings, with a fresh block of the edited password.
    cEmailConnectionProfile EditedProfile() const;
    /// Sends the profile with password, then (with the level when withLevel) the receiver's
    /// address and name, each NUL-terminated, to the subscribers of method.
    void Send(UWORD method, bool withLevel);
    /// 4096 from the unit: false, reported, when it is short or malformed.
    bool UnpackServerConfig(const cVNNetMessage& message);

    std::string mUnitPath;
    cVNNetMessage mOutgoing;
    sSettings mEdited;
    sSettings mApplied;
    QString mTestEmailStatus;
};
