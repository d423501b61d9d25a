#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/NetObjectOwner.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <string>

class cConnectedUnit;
class cVNNetFileSender;

/// The editor's side of the unit's external-control security ("SM SSLMIDI Backend"): mirrors the
/// security level and the TLS status of the unit's "Box Identification", sends the chosen level,
/// uploads a certificate and its key with a file sender and reports how the upload ended. The
/// unit's messages arrive on the Syscall thread and reach the properties only through queued
/// signals; everything else runs on the GUI thread, with every send and every creation or
/// deletion of the file sender under the poll lock. Made under the poll lock by the per-unit
/// object graph, released with UnregisterAndDeleteLater. No file content is ever traced.
class cSSLMIDIBackend : public cQObjectCppOwned, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(int securityLevel READ securityLevel WRITE setSecurityLevel NOTIFY securityLevelChanged)
    Q_PROPERTY(int activeSecurityLevel READ activeSecurityLevel NOTIFY activeSecurityLevelChanged)
    Q_PROPERTY(bool hasActiveCredentials READ hasActiveCredentials NOTIFY hasActiveCredentialsChanged)
    Q_PROPERTY(bool hasPendingCredentials READ hasPendingCredentials NOTIFY hasPendingCredentialsChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY uploadingChanged)
    Q_PROPERTY(bool displayCancelUpload READ displayCancelUpload NOTIFY displayCancelUploadChanged)
    Q_PROPERTY(float uploadProgress READ uploadProgress NOTIFY uploadProgressChanged)

public:
    static constexpr const char* kName = "SM SSLMIDI Backend";
    static constexpr const char* kSenderName = "SM SSLMIDI File Sender";
    static constexpr const char* kUnitObject = "Box Identification";
    static constexpr UWORD kParameters = 8;
    static constexpr UWORD kSecurityLevelMethod = 4098;
    static constexpr UWORD kStatusMethod = 4099;
    static constexpr UWORD kUploadOKMethod = 4100;
    static constexpr UWORD kUploadFailedMethod = 4101;
    static constexpr UWORD kUploadMethod = 4102;
    static constexpr UWORD kCancelMethod = 4103;
    /// A certificate or key file must be shorter than this.
    static constexpr qint64 kMaxFileSize = 10001;
    /// After this long an upload offers to be cancelled.
    static constexpr int kCancelOfferMs = 1000;

    /// Poll lock held by the caller.
    explicit cSSLMIDIBackend(cConnectedUnit& unit, QObject* parent = nullptr);
    ~cSSLMIDIBackend() override;

    int securityLevel() const { return mSecurityLevel; }
    /// Sends a changed level to the unit (under the poll lock); the same level sends nothing.
    void setSecurityLevel(int level);
    int activeSecurityLevel() const { return mActiveSecurityLevel; }
    bool hasActiveCredentials() const { return mHasActiveCredentials; }
    bool hasPendingCredentials() const { return mHasPendingCredentials; }
    bool uploading() const { return mUploading; }
    bool displayCancelUpload() const { return mDisplayCancelUpload; }
    /// The sender's progress of its file, 0 to 1; 0 without a sender.
    float uploadProgress() const;

    /// True for a local file of 1 to 10000 bytes.
    Q_INVOKABLE bool validateCertificate(const QUrl& CertificateLocation) const;
    Q_INVOKABLE bool validateKey(const QUrl& KeyLocation) const;
    /// Sends the certificate, then the key, to the unit. Files that fail their check end the
    /// upload at once with "Invalid Certificate File" or "Invalid Key File".
    Q_INVOKABLE void uploadCertificate(const QUrl& CertificateLocation, const QUrl& KeyLocation);
    /// Tells the unit to drop the upload and drops the sender; the unit's answer ends it.
    Q_INVOKABLE void cancelUpload();

    /// Syscall thread.
    void EntrypointMessage(cVNNetMessage& message) override;
    /// Leaves the registry (poll lock taken), with the sender, and goes with the event loop.
    void UnregisterAndDeleteLater();

    cVNNetFileSender* FileSender() const { return mSender.get(); }

signals:
    void uploadResultSignal(QString uploadResultMessage);
    void securityLevelChanged();
    void activeSecurityLevelChanged();
    void hasActiveCredentialsChanged();
    void hasPendingCredentialsChanged();
    void uploadingChanged();
    void displayCancelUploadChanged();
    void uploadProgressChanged();

    // From the Syscall thread to the GUI thread, queued.
    void SecurityLevelChangedSignal(int level);
    void SSLStatusSignal(int SSLActive, bool SSLCertificateAndKeyValid, bool SSLUploadValid);
    void UploadOKSignal();
    void UploadFailedSignal(QString reason);

private slots:
    void SecurityLevelChangedSlot(int level);
    void SSLStatusSlot(int SSLActive, bool SSLCertificateAndKeyValid, bool SSLUploadValid);
    void UploadOKSlot();
    void UploadFailedSlot(QString reason);
    void UploadErrorEncountered();
    void UploadCheckTimeSlot();

private:
    void CreateAssignments();
    void ParseStatusMessage(const cVNNetMessage& message);
    /// One of the three ends of an upload, with its text for the user.
    void EndUpload(const QString& text);
    /// Poll lock held.
    void DeleteSender();
    void Send(UWORD method, const UBYTE* payload, UWORD length);

    std::string mUnitPath;
    cVNNetMessage mOutgoing;
    tNetOwnerPtr<cVNNetFileSender> mSender;
    int mSecurityLevel = 0;
    int mActiveSecurityLevel = 0;
    bool mHasActiveCredentials = false;
    bool mHasPendingCredentials = false;
    bool mUploading = false;
    bool mDisplayCancelUpload = false;
    // Counts the uploads started: a cancel offer timed for an earlier one is not this one's.
    unsigned mUploadNumber = 0;
};
