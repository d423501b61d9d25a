/*
 * Mirrors the unit's security state into Qt properties and carries the user's choices and files
 * back. Incoming messages enter at EntrypointMessage, which only checks them and emits signals;
 * queued slots then change the properties on the GUI thread. Outgoing commands go through Send and
 * follow the links made by CreateAssignments, while files travel through a separate sender
 * addressed straight to the unit. However an upload ends, the result goes through EndUpload, which
 * accepts it only while mUploading is set.
 */
#include "SystemManager/ExternalControl/SSLMIDIBackend.h"

#include "SystemManager/Core/ConnectedUnit.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/QT/VNNetFileTransfer.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

namespace {

/// The local file of a url is there and holds 1 to 10000 bytes. A missing or empty file would
/// pass a size check alone and only fail once the upload runs.
bool ValidCredentialFile(const QUrl& url)
{
    const QFileInfo file(url.isLocalFile() ? url.toLocalFile() : url.toString());
    // The isFile test also turns away directories, which exist and can report a size.
    return file.isFile() && file.size() > 0 && file.size() < cSSLMIDIBackend::kMaxFileSize;
}

} // namespace

cSSLMIDIBackend::cSSLMIDIBackend(cConnectedUnit& unit, QObject* parent)
    : cQObjectCppOwned(parent)
    , cNetObject(kName, kParameters, false, false)
    , mUnitPath(unit.ConnectedUnitPath(kUnitObject))
{
    // Uses mUnitPath, so it relies on the initialiser list having filled that in.
    CreateAssignments();
    // Queued, because these signals are emitted on the Syscall thread: the arguments are copied
    // into an event and the slot runs later on this object's own thread. A direct connection would
    // change GUI properties from the wrong thread.
    connect(this, &cSSLMIDIBackend::SecurityLevelChangedSignal, this, &cSSLMIDIBackend::SecurityLevelChangedSlot,
            Qt::QueuedConnection);
    connect(this, &cSSLMIDIBackend::SSLStatusSignal, this, &cSSLMIDIBackend::SSLStatusSlot, Qt::QueuedConnection);
    connect(this, &cSSLMIDIBackend::UploadOKSignal, this, &cSSLMIDIBackend::UploadOKSlot, Qt::QueuedConnection);
    connect(this, &cSSLMIDIBackend::UploadFailedSignal, this, &cSSLMIDIBackend::UploadFailedSlot, Qt::QueuedConnection);
}

cSSLMIDIBackend::~cSSLMIDIBackend()
{
    // After UnregisterAndDeleteLater this runs a second time: DeleteSender then returns at once
    // and Unregister is simply repeated.
    cPollLockGuard lock;
    DeleteSender();
    Unregister();
}

void cSSLMIDIBackend::CreateAssignments()
{
    // Without a system builder the object is left unlinked.
    if (!gSystemBuilder)
        return;
    struct sLink
    {
        UWORD mParameter;
        bool mFromUnit;
        bool mSync;
        bool mBoth;
    };
    // Each row links the same parameter number on both sides. The status row runs from 4099 on the
    // unit to 4099 here, the cancel row from 4103 here to 4103 on the unit. Level and status are
    // lasting values and are synced; the upload results and the cancel are one-time events and are
    // not. The level row is the only one for 4098, so its both flag is what lets setSecurityLevel
    // reach the unit.
    for (const sLink& link :
         {sLink{kSecurityLevelMethod, true, true, true}, sLink{kStatusMethod, true, true, false},
          sLink{kUploadOKMethod, true, false, false}, sLink{kUploadFailedMethod, true, false, false},
          sLink{kCancelMethod, false, false, false}}) {
        const char* unit = mUnitPath.c_str();
        QueueParameterLink(link.mFromUnit ? unit : kName, link.mParameter, link.mFromUnit ? kName : unit,
                           link.mParameter, link.mSync, link.mBoth);
    }
}

void cSSLMIDIBackend::UnregisterAndDeleteLater()
{
    {
        cPollLockGuard lock;
        DeleteSender();
        Unregister();
    }
    // Deletion waits for the event loop, so a slot of this object that is still on the call stack
    // can finish first.
    deleteLater();
}

void cSSLMIDIBackend::DeleteSender()
{
    if (!mSender)
        return;
    // Disconnected first, so nothing the sender emits while it is being destroyed reaches this
    // object.
    disconnect(mSender.get(), nullptr, this, nullptr);
    mSender.reset();
}

void cSSLMIDIBackend::Send(UWORD method, const UBYTE* payload, UWORD length)
{
    // mOutgoing is one buffer reused by every send, so the lock covers filling it as well as
    // sending it.
    cPollLockGuard lock;
    mOutgoing.SetLength(0);
    // No receiver is named: InformOtherObjects delivers along the links of this object's
    // parameter.
    mOutgoing.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoing.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoing.SetSource(GetHandle());
    mOutgoing.SetMethod(method);
    // Lets cancelUpload pass a null payload with length 0.
    if (length > 0)
        mOutgoing.AppendDataBufferUBYTES(payload, length);
    InformOtherObjects(mOutgoing);
}

void cSSLMIDIBackend::setSecurityLevel(int level)
{
    if (level == mSecurityLevel)
        return;
    if (level < 0 || level > 2) {
        DEBUG_ERR_TRACE("Security level %d refused", level);
        return;
    }
    // Stored before the unit answers. When the unit reports the same level back,
    // SecurityLevelChangedSlot finds no difference and stays silent.
    mSecurityLevel = level;
    const UBYTE payload = UBYTE(level);
    Send(kSecurityLevelMethod, &payload, 1);
    emit securityLevelChanged();
}

float cSSLMIDIBackend::uploadProgress() const
{
    // The sender may be replaced or deleted under this lock, so the test and the call need to be
    // inside it together.
    cPollLockGuard lock;
    return mSender ? mSender->fileProgress() : 0.0f;
}

// Looks at presence and size only; the file is not opened.
bool cSSLMIDIBackend::validateCertificate(const QUrl& CertificateLocation) const
{
    return ValidCredentialFile(CertificateLocation);
}

bool cSSLMIDIBackend::validateKey(const QUrl& KeyLocation) const
{
    return ValidCredentialFile(KeyLocation);
}

void cSSLMIDIBackend::uploadCertificate(const QUrl& CertificateLocation, const QUrl& KeyLocation)
{
    // The page checks both before it offers the upload; a caller that did not is told the same.
    const bool certificateValid = validateCertificate(CertificateLocation);
    // The certificate is tested first, so when both files are bad the user hears about the
    // certificate. A refusal returns before any state changes, leaving an upload already running
    // untouched.
    if (!certificateValid || !validateKey(KeyLocation)) {
        emit uploadResultSignal(certificateValid ? QStringLiteral("Invalid Key File")
                                                 : QStringLiteral("Invalid Certificate File"));
        return;
    }
    if (!mUploading) {
        mUploading = true;
        emit uploadingChanged();
    }
    // Ties the timer to this upload. If upload 1 ends after 400 ms, EndUpload moves the counter to
    // 2, and the timer firing at 1000 ms still holds 1 and does nothing.
    const unsigned upload = ++mUploadNumber;
    QTimer::singleShot(kCancelOfferMs, this, [this, upload] {
        if (upload == mUploadNumber)
            UploadCheckTimeSlot();
    });
    {
        cPollLockGuard lock;
        // reset alone would construct the new sender while the old one still existed, both under
        // kSenderName.
        DeleteSender();
        mSender.reset(new cVNNetFileSender(kSenderName, mUnitPath.c_str(), kUploadMethod));
        // The sender reports from either thread.
        connect(mSender.get(), &cVNNetFileSenderBase::fileProgressChanged, this,
                &cSSLMIDIBackend::uploadProgressChanged, Qt::QueuedConnection);
        connect(mSender.get(), &cVNNetFileSenderBase::errorEncountered, this, &cSSLMIDIBackend::UploadErrorEncountered,
                Qt::QueuedConnection);
    }
    mSender->SendFiles({CertificateLocation.toLocalFile(), KeyLocation.toLocalFile()});
    emit uploadProgressChanged();
}

void cSSLMIDIBackend::cancelUpload()
{
    // Send takes the poll lock again, so this relies on the lock nesting within one thread.
    // mUploading stays set on purpose: if it were cleared here, EndUpload would discard the unit's
    // answer.
    cPollLockGuard lock;
    Send(kCancelMethod, nullptr, 0);
    DeleteSender();
}

void cSSLMIDIBackend::UploadCheckTimeSlot()
{
    if (!mUploading || mDisplayCancelUpload)
        return;
    mDisplayCancelUpload = true;
    emit displayCancelUploadChanged();
}

void cSSLMIDIBackend::EndUpload(const QString& text)
{
    // The unit reports to every editor that watches it: an end with no upload of this editor's
    // running is another's, and not this user's to hear of.
    if (!mUploading) {
        DEBUG_TRACE("Upload result with no upload running; not shown");
        return;
    }
    ++mUploadNumber;
    // Cleared before the result is announced, so the first end wins: a later one for the same
    // upload stops at the test above.
    mUploading = false;
    emit uploadingChanged();
    if (mDisplayCancelUpload) {
        mDisplayCancelUpload = false;
        emit displayCancelUploadChanged();
    }
    emit uploadResultSignal(text);
    {
        cPollLockGuard lock;
        DeleteSender();
    }
    // uploadProgress falls back to 0 once the sender is gone, so readers are told to fetch it
    // again.
    emit uploadProgressChanged();
}

void cSSLMIDIBackend::UploadOKSlot()
{
    EndUpload(QStringLiteral("Upload successful"));
}

void cSSLMIDIBackend::UploadFailedSlot(QString reason)
{
    EndUpload(reason);
}

void cSSLMIDIBackend::UploadErrorEncountered()
{
    // A report queued by a sender already let go of (a cancel, or an upload started again) is
    // not the running upload's.
    if (sender() != nullptr && sender() != mSender.get())
        return;
    EndUpload(QStringLiteral("Upload failed"));
}

// Takes over a level from the unit without calling Send; going through setSecurityLevel would send
// it straight back.
void cSSLMIDIBackend::SecurityLevelChangedSlot(int level)
{
    if (level == mSecurityLevel)
        return;
    mSecurityLevel = level;
    emit securityLevelChanged();
}

// SSLActive is a level, not a flag. Each property signals only on a real change, so a repeated
// status causes no updates.
void cSSLMIDIBackend::SSLStatusSlot(int SSLActive, bool SSLCertificateAndKeyValid, bool SSLUploadValid)
{
    if (SSLActive != mActiveSecurityLevel) {
        mActiveSecurityLevel = SSLActive;
        emit activeSecurityLevelChanged();
    }
    if (SSLCertificateAndKeyValid != mHasActiveCredentials) {
        mHasActiveCredentials = SSLCertificateAndKeyValid;
        emit hasActiveCredentialsChanged();
    }
    if (SSLUploadValid != mHasPendingCredentials) {
        mHasPendingCredentials = SSLUploadValid;
        emit hasPendingCredentialsChanged();
    }
}

void cSSLMIDIBackend::ParseStatusMessage(const cVNNetMessage& message)
{
    // Three bytes are needed and further ones are ignored. The bytes 2, 1, 0 mean level 2 active,
    // active credentials present, none pending.
    if (message.GetLength() < 3) {
        DEBUG_ERR_TRACE("Security status of %d bytes; ignored", int(message.GetLength()));
        return;
    }
    emit SSLStatusSignal(message.GetDataBufferUBYTE(0), message.GetDataBufferUBYTE(1) != 0,
                         message.GetDataBufferUBYTE(2) != 0);
}

void cSSLMIDIBackend::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case kSecurityLevelMethod: {
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("Empty security level; ignored");
            return;
        }
        const UBYTE level = message.GetDataBufferUBYTE(0);
        // Unlike a level set locally, this one comes from a message, so it is checked before it
        // can reach the property or be passed on.
        if (level > 2) {
            DEBUG_ERR_TRACE("Security level %d; ignored", int(level));
            return;
        }
        emit SecurityLevelChangedSignal(level);
        // An accepted level is also handed on to the objects linked to this parameter.
        InformOtherObjects(message);
        return;
    }
    case kStatusMethod: ParseStatusMessage(message); return;
    case kUploadOKMethod: emit UploadOKSignal(); return;
    case kUploadFailedMethod: {
        // Latin-1 text up to its zero byte or the end of the message, whichever comes first.
        const int length = message.GetLength();
        QByteArray text;
        // The bytes 'N', 'o', 0, 'x' give "No"; without a zero byte the length ends the loop, so
        // nothing past the message is read.
        for (int i = 0; i < length; ++i) {
            const UBYTE c = message.GetDataBufferUBYTE(i);
            if (c == 0)
                break;
            text.append(char(c));
        }
        emit UploadFailedSignal(QString::fromLatin1(text));
        return;
    }
    default: cNetObject::EntrypointMessage(message); return;
    }
}
