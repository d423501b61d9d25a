/*
 * Keeps the editor's copy of the unit's e-mail settings in step with the unit. Page edits change
 * mEdited through the setters and stay local until applyUnitSettings copies them to mApplied and
 * sends them. In the other direction EntrypointMessage unpacks a settings message, and a queued
 * signal carries its values to a slot that fills mEdited and then mApplied. Reverting and the
 * check for unapplied edits both work from those two copies. A test mail goes out through the same
 * packing without touching mApplied, and its result comes back as the status text.
 */
#include "SystemManager/Email/EmailNotificationBackend.h"

#include "SystemManager/Core/ConnectedUnit.h"
#include "UnitFirmware/Core/Email/Blowfish.h"
#include "UnitFirmware/Core/Email/EmailConnectionProfile.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"

#include <cstring>

namespace {

/// A NUL-terminated text of the unit's message at position, through the message's bounded
/// reader: false when no NUL ends it inside the payload (the reader then gives its own "").
bool ReadText(const cVNNetMessage& message, int& position, QByteArray& text)
{
    if (position < 0 || position >= message.GetLength())
        return false;
    const char* found = message.GetDataBufferString(position);
    // A pointer other than the one asked for means the reader fell back to its own text, which
    // also tells a failure from a genuine empty string.
    if (found != reinterpret_cast<const char*>(message.GetDataBuffer()) + position)
        return false;
    text = QByteArray(found);
    // Steps in bytes over the text and its NUL: "abc" at 10 leaves position at 14.
    position += text.size() + 1;
    return true;
}

/// A receiver field as the unit keeps it: UTF-8, at most 255 bytes, never a split character.
QByteArray ReceiverText(const QString& text)
{
    // The receiver's name passes through SetAddress as well as the address, so both are cut by the
    // same rule.
    sRecipient cut;
    cut.SetAddress(text.toUtf8().constData());
    return QByteArray(cut.mAddress);
}

// Stores before it signals, so a handler that reads the property back gets the new value. An equal
// value is dropped silently, which ends a binding that writes back what it was just told.
template <typename tValue, typename tSignal>
void Assign(cEmailNotificationBackend* backend, tValue& field, const tValue& value, tSignal signal)
{
    if (field == value)
        return;
    field = value;
    emit(backend->*signal)();
}

} // namespace

// A setting added to the struct must be added here and in SetAll too, or an edit to it would not
// count as a change and would not be reverted.
bool cEmailNotificationBackend::sSettings::operator==(const sSettings& other) const
{
    return mServer == other.mServer && mPort == other.mPort && mConnectionType == other.mConnectionType &&
           mLogin == other.mLogin && mPassword == other.mPassword && mSenderEmail == other.mSenderEmail &&
           mSenderName == other.mSenderName && mAuthType == other.mAuthType && mReceiverEmail == other.mReceiverEmail &&
           mReceiverName == other.mReceiverName && mLoggingLevel == other.mLoggingLevel;
}

cEmailNotificationBackend::cEmailNotificationBackend(cConnectedUnit& unit, QObject* parent)
    : cQObjectCppOwned(parent)
    , cNetObject(kName, kParameters, false, false)
    , mUnitPath(unit.ConnectedUnitPath(kUnitObject))
{
    // Queued delivery copies the arguments, so the slot does not depend on the message buffer,
    // which belongs to the Syscall thread's call.
    connect(this, &cEmailNotificationBackend::ServerConfigChanged, this,
            &cEmailNotificationBackend::ServerConfigChangedSlot, Qt::QueuedConnection);
    connect(this, &cEmailNotificationBackend::TestEmailResult, this, &cEmailNotificationBackend::TestEmailResultSlot,
            Qt::QueuedConnection);
    // Comes after the connections, so a settings message arriving through the new links finds its
    // slot attached.
    CreateAssignments();
}

cEmailNotificationBackend::~cEmailNotificationBackend()
{
    // Unregisters here because the EntrypointMessage override and the members are already gone
    // when the base destructor runs.
    cPollLockGuard lock;
    Unregister();
}

void cEmailNotificationBackend::CreateAssignments()
{
    // Without a system builder no links are queued, and the properties still work as local values.
    if (!gSystemBuilder)
        return;
    const char* unit = mUnitPath.c_str();
    QueueParameterLink(unit, kServerConfigMethod, kName, kServerConfigMethod, true, true);
    QueueParameterLink(unit, kTestResultMethod, kName, kTestResultMethod, true, false);
    QueueParameterLink(kName, kTestMessageMethod, unit, kTestMessageMethod, false, false);
}

// Leaves the registry before the deletion is posted, so the object is not found there while it
// waits for the event loop. The inner block gives the lock back before deleteLater. The destructor
// calls Unregister a second time.
void cEmailNotificationBackend::UnregisterAndDeleteLater()
{
    {
        cPollLockGuard lock;
        Unregister();
    }
    deleteLater();
}

// ---- Properties ----

void cEmailNotificationBackend::setSmtpAddressString(const QString& value)
{
    Assign(this, mEdited.mServer, value, &cEmailNotificationBackend::smtpAddressStringChanged);
}

void cEmailNotificationBackend::setSmtpPort(int value)
{
    Assign(this, mEdited.mPort, value, &cEmailNotificationBackend::smtpPortChanged);
}

void cEmailNotificationBackend::setConnectionType(int value)
{
    Assign(this, mEdited.mConnectionType, value, &cEmailNotificationBackend::connectionTypeChanged);
}

void cEmailNotificationBackend::setLoginName(const QString& value)
{
    Assign(this, mEdited.mLogin, value, &cEmailNotificationBackend::loginNameChanged);
}

void cEmailNotificationBackend::setPassword(const QString& value)
{
    Assign(this, mEdited.mPassword, value, &cEmailNotificationBackend::passwordChanged);
}

void cEmailNotificationBackend::setSenderEmail(const QString& value)
{
    Assign(this, mEdited.mSenderEmail, value, &cEmailNotificationBackend::senderEmailChanged);
}

void cEmailNotificationBackend::setSenderName(const QString& value)
{
    Assign(this, mEdited.mSenderName, value, &cEmailNotificationBackend::senderNameChanged);
}

void cEmailNotificationBackend::setAuthType(int value)
{
    Assign(this, mEdited.mAuthType, value, &cEmailNotificationBackend::authTypeChanged);
}

void cEmailNotificationBackend::setReceiverEmail(const QString& value)
{
    Assign(this, mEdited.mReceiverEmail, value, &cEmailNotificationBackend::receiverEmailChanged);
}

void cEmailNotificationBackend::setReceiverName(const QString& value)
{
    Assign(this, mEdited.mReceiverName, value, &cEmailNotificationBackend::receiverNameChanged);
}

void cEmailNotificationBackend::setLoggingLevel(int value)
{
    Assign(this, mEdited.mLoggingLevel, value, &cEmailNotificationBackend::loggingLevelChanged);
}

// The status lies outside sSettings, so it neither counts as an unapplied edit nor changes on a
// revert.
void cEmailNotificationBackend::setTestEmailStatus(const QString& value)
{
    Assign(this, mTestEmailStatus, value, &cEmailNotificationBackend::testEmailStatusChanged);
}

// Works through the setters one by one, so a handler called midway sees some new and some old
// values in mEdited.
void cEmailNotificationBackend::SetAll(const sSettings& settings)
{
    setSmtpAddressString(settings.mServer);
    setSmtpPort(settings.mPort);
    setConnectionType(settings.mConnectionType);
    setLoginName(settings.mLogin);
    setPassword(settings.mPassword);
    setSenderEmail(settings.mSenderEmail);
    setSenderName(settings.mSenderName);
    setAuthType(settings.mAuthType);
    setReceiverEmail(settings.mReceiverEmail);
    setReceiverName(settings.mReceiverName);
    setLoggingLevel(settings.mLoggingLevel);
}

// ---- To the unit ----

bool cEmailNotificationBackend::settingsChanged() const
{
    // Compares values, not edit history: port 465 changed to 587 and back counts as unchanged.
    return mEdited != mApplied;
}

void cEmailNotificationBackend::revertSettings()
{
    SetAll(mApplied);
}

cEmailConnectionProfile cEmailNotificationBackend::EditedProfile() const
{
    // Every text travels as UTF-8, the encoding the unit decodes.
    const auto block = EncipherSmtpPassword(mEdited.mPassword);
    // The setters take any int, and narrowing happens here: the mask keeps the low 16 bits, so
    // 65561 would travel as 25. The UTF-8 temporaries and the block end with this call, so the
    // profile must hold its own copies.
    return cEmailConnectionProfile(mEdited.mServer.toUtf8().constData(), UWORD(mEdited.mPort & 0xFFFF),
                                   mEdited.mLogin.toUtf8().constData(), block.data(),
                                   mEdited.mSenderEmail.toUtf8().constData(), mEdited.mSenderName.toUtf8().constData(),
                                   UBYTE(mEdited.mConnectionType), UBYTE(mEdited.mAuthType));
}

// Packs the profile and cuts the texts before taking the lock, which then covers just the filling
// and sending of the shared mOutgoing.
void cEmailNotificationBackend::Send(UWORD method, bool withLevel)
{
    const cEmailConnectionProfile profile = EditedProfile();
    const QByteArray address = ReceiverText(mEdited.mReceiverEmail);
    const QByteArray name = ReceiverText(mEdited.mReceiverName);
    cPollLockGuard lock;
    mOutgoing.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoing.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoing.SetSource(GetHandle());
    mOutgoing.SetMethod(method);
    // The 2 counts the closing NULs and the 3 adds the level byte: a 7-byte address and a 3-byte
    // name with level add 13 bytes to the profile. Sizes are those of the cut UTF-8 texts,
    // matching the copies below.
    mOutgoing.SetLength(
        UWORD(profile.GetConnectionProfileMessageSize() + address.size() + name.size() + (withLevel ? 3 : 2)));
    int position = 0;
    profile.PackConnectionProfileMessage(mOutgoing, position);
    if (withLevel)
        mOutgoing.SetDataBufferUBYTE(UBYTE(mEdited.mLoggingLevel), position++);
    // QByteArray keeps a NUL after its data, so size + 1 is valid even for an empty text, which
    // travels as a single NUL.
    std::memcpy(mOutgoing.GetDataBuffer() + position, address.constData(), std::size_t(address.size()) + 1);
    position += address.size() + 1;
    std::memcpy(mOutgoing.GetDataBuffer() + position, name.constData(), std::size_t(name.size()) + 1);
    InformOtherObjects(mOutgoing);
}

void cEmailNotificationBackend::applyUnitSettings()
{
    // Counts the settings as applied at once, without waiting for an answer from the unit.
    TakeCopyOfSettings();
    Send(kServerConfigMethod, true);
}

void cEmailNotificationBackend::sendTestEmail()
{
    // Also makes a repeated result visible: the same text twice in a row would otherwise be
    // dropped as unchanged.
    setTestEmailStatus(QStringLiteral("Sending test email..."));
    Send(kTestMessageMethod, false);
}

// ---- From the unit ----

bool cEmailNotificationBackend::UnpackServerConfig(const cVNNetMessage& message)
{
    cEmailConnectionProfile profile;
    int position = 0;
    QByteArray address, name;
    // The length check guarantees that the level byte after the profile exists. With the profile
    // ending at 60, the level is at 60 and the address starts at 61.
    bool ok = profile.UnPackConnectionProfileMessage(message, position) && position < message.GetLength();
    const int levelPosition = position;
    if (ok) {
        ++position;
        ok = ReadText(message, position, address) && ReadText(message, position, name);
    }
    if (!ok) {
        // Traces the size alone, since the payload carries the password block.
        DEBUG_ERR_TRACE("%s: damaged e-mail settings of %u bytes ignored", NameText(), unsigned(message.GetLength()));
        return false;
    }
    // The password crosses to the GUI thread still enciphered; the slot deciphers it.
    emit ServerConfigChanged(QString::fromUtf8(profile.GetSMTPServer()), profile.GetSMTPServerPasswordQVector(),
                             profile.GetPort(), profile.GetConnectionType(), QString::fromUtf8(profile.GetLoginName()),
                             QString::fromUtf8(profile.GetSenderAddress()), QString::fromUtf8(profile.GetSenderName()),
                             profile.GetAuthMethod(), message.GetDataBufferUBYTE(levelPosition),
                             QString::fromUtf8(address), QString::fromUtf8(name));
    return true;
}

void cEmailNotificationBackend::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case kServerConfigMethod: UnpackServerConfig(message); break;
    case kTestResultMethod: {
        // The text ends at its NUL or at the payload's end, whichever comes first.
        const char* data = reinterpret_cast<const char*>(message.GetDataBuffer());
        // A null buffer gives length 0 and so an empty status. Unlike the settings texts, this one
        // is accepted without a NUL.
        const int length = data ? int(strnlen(data, std::size_t(message.GetLength()))) : 0;
        emit TestEmailResult(QString::fromUtf8(data, length));
        break;
    }
    default: cNetObject::EntrypointMessage(message); break;
    }
}

void cEmailNotificationBackend::ServerConfigChangedSlot(QString server, QVector<UBYTE> passwordBlock, UWORD port,
                                                        UBYTE connectionType, QString login, QString senderEmail,
                                                        QString senderName, UBYTE authType, UBYTE loggingLevel,
                                                        QString receiverEmail, QString receiverName)
{
    sSettings settings;
    settings.mServer = server;
    settings.mPort = port;
    settings.mConnectionType = connectionType;
    settings.mLogin = login;
    // DecipherSmtpPassword gets a bare pointer with no length, so a block of another size must not
    // reach it and gives an empty password.
    settings.mPassword = passwordBlock.size() == cEmailConnectionProfile::kPasswordBlockSize
                             ? DecipherSmtpPassword(passwordBlock.constData())
                             : QString();
    settings.mSenderEmail = senderEmail;
    settings.mSenderName = senderName;
    settings.mAuthType = authType;
    settings.mLoggingLevel = loggingLevel;
    settings.mReceiverEmail = receiverEmail;
    settings.mReceiverName = receiverName;
    // Fills mEdited first, because TakeCopyOfSettings copies from it. Edits not yet applied are
    // replaced by the unit's values, and settingsChanged is false afterwards.
    SetAll(settings);
    TakeCopyOfSettings();
}

void cEmailNotificationBackend::TestEmailResultSlot(QString result)
{
    setTestEmailStatus(result);
}
