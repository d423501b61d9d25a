/*
 * Finds, identifies and keeps up the link to one remote controller. While the link is down,
 * ActionTick counts down and looks for the target host; each reply then drives the FSM table,
 * which stores the answer and sends the next request: identity, unit type, version, unit name,
 * network settings. A controller whose version differs from the packaged one is sent the firmware
 * image chunk by chunk and then found again. InitialiseValues is the common way back to the start,
 * and since it forgets the connection, a restart request must go out before it.
 */
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerBase.h"

#include "Common/Misc/FileLocations.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/DottedIPv4Address.h"
#include "VNNet/Core/EventLogger.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <QtCore/QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace nIPCtlrManagerBase {

// Guards gPingSettings, which all managers share; both accessors copy the whole struct under the
// lock, so a reader cannot see half of a change.
std::mutex gPingMutex;
sTcpPingSettings gPingSettings;

/// One model's accepted unit-type bytes; the first carries no firmware, the second does.
struct sModel
{
    eIPControllerManagerType mType;
    int mPlainByte;
    int mFirmwareByte;
    const char* mModel;
};

// IsUnitTypeAccepted takes either byte of the row for its type, so an IPCTLR_RQC manager accepts 1
// or 3 and refuses 4. The RQB row has its larger number first: 18 is the byte without firmware and
// 17 the one with it. Each firmware byte here also needs its case in FirmwareVersionPath and
// FirmwareImagePath.
constexpr sModel kModels[] = {
    {IPCTLR_RQC, 1, 3, "RQC"},  {IPCTLR_RQD, 2, 4, "RQD"},   {IPCTLR_RQA, 5, 6, "RQA"},
    {IPCTLR_GPIO, 7, 8, "RQE"}, {IPCTLR_RQB, 18, 17, "RQB"},
};

const sModel* ModelOfFirmwareByte(int unitType)
{
    for (const sModel& model : kModels)
        if (model.mFirmwareByte == unitType)
            return &model;
    return nullptr;
}

bool IsPlainByte(int unitType)
{
    for (const sModel& model : kModels)
        if (model.mPlainByte == unitType)
            return true;
    return false;
}

/// Copies at most capacity - 1 characters of the text in data[0, length) up to its first NUL.
void CopyText(char* to, int capacity, const UBYTE* data, int length)
{
    // Clearing the whole target first supplies the terminating NUL and leaves no remains of a
    // longer earlier text. With a capacity of 4, "ABCDE" becomes "ABC"; a length of 0 gives an
    // empty text.
    std::memset(to, 0, size_t(capacity));
    const int limit = std::min(length, capacity - 1);
    for (int i = 0; i < limit && data[i]; ++i)
        to[i] = char(data[i]);
}

} // namespace nIPCtlrManagerBase

using namespace nIPCtlrManagerBase;

// Indexed by the current state and then by the event, success first and failure second, so the
// rows must stay in the order of the states. The failure entries of the find states keep the
// state: nothing is sent again from here, and while the link is still connecting the retry in
// ActionTick starts over from the identity.
const cIPCtlrManagerBase::sTransition cIPCtlrManagerBase::FSM[kNumberOfStates][2] = {
    {{STATE_FIND_UNIT_TYPE, ACTION_STORE_ID}, {STATE_FIND_IDENTITY, ACTION_FIND_FAILED}},
    {{STATE_FIND_VERSION, ACTION_STORE_UNIT_TYPE}, {STATE_FIND_UNIT_TYPE, ACTION_UNIT_TYPE_FAILED}},
    {{STATE_FIND_UNIT_NAME, ACTION_STORE_VERSION}, {STATE_FIND_VERSION, ACTION_VERSION_FAILED}},
    {{STATE_FIND_NETWORK_SETTINGS, ACTION_STORE_UNIT_NAME}, {STATE_FIND_UNIT_NAME, ACTION_UNIT_NAME_FAILED}},
    {{STATE_CONNECTED, ACTION_STORE_NETWORK_SETTINGS}, {STATE_FIND_NETWORK_SETTINGS, ACTION_NETWORK_SETTINGS_FAILED}},
    {{STATE_CONNECTED, ACTION_ERROR}, {STATE_CONNECTED, ACTION_ERROR}},
    {{STATE_FIRMWARE_UPDATE, ACTION_SEND_FIRMWARE_DATA}, {STATE_CONNECTED, ACTION_ERROR}},
};

// AllocateCells runs last because it ends by requesting a tick: a host name kept in storage starts
// the countdown to the first attempt with no further call.
cIPCtlrManagerBase::cIPCtlrManagerBase(cIPCtlrManagerHolderInterface& holder, const char* name,
                                       eIPControllerManagerType type, UBYTE index, cNonVolatileStorageManager& storage,
                                       UWORD numberOfParameters, const cMixerConfigurationBase& configuration)
    : cNetObject(name, numberOfParameters, true, false)
    , mMixerConfiguration(configuration)
    , mHolder(holder)
    , mManagerType(type)
    , mIndex(index)
{
    // Idle managers (no target, inhibited, connected) cost the resting program nothing.
    SetTicksOnRequest();
    mNetworkSettings.mHTTP = true;
    AllocateCells(storage);
}

cIPCtlrManagerBase::~cIPCtlrManagerBase()
{
    // The object is withdrawn first, before the address test and the firmware image that its
    // handlers use are released.
    Unregister();
    mAddressTest.reset();
    CloseFirmwareImage();
}

void cIPCtlrManagerBase::AllocateCells(cNonVolatileStorageManager& storage)
{
    // The host name lies between two sentinels, and it is believed only when both hold their
    // expected values. If any of the three allocations fails, all three cells move to the fallback
    // memory, so they are never split between the two.
    auto* start = static_cast<UBYTE*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    auto* host = static_cast<UBYTE*>(storage.AllocateBBSRAM(kHostSize));
    auto* end = static_cast<UBYTE*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    const bool kept = start && host && end;
    if (!kept) {
        // Not kept across restarts, but never a null cell.
        mFallbackCells.assign(2 * sizeof(UWORD) + kHostSize, 0);
        // The fallback block is laid out as start sentinel, host text, end sentinel, which is why
        // its size is two words plus kHostSize.
        start = mFallbackCells.data();
        host = start + sizeof(UWORD);
        end = host + kHostSize;
    }
    mStartSentinel = reinterpret_cast<UWORD*>(start);
    mHost = host;
    mEndSentinel = reinterpret_cast<UWORD*>(end);
    if (!kept || !storage.AreSentinelsCorrect(mStartSentinel, kStartSentinel, mEndSentinel, kEndSentinel, GetName())) {
        const UWORD startValue = kStartSentinel;
        const UWORD endValue = kEndSentinel;
        // Copied as bytes, so the write does not depend on how the cell is aligned.
        std::memcpy(start, &startValue, sizeof startValue);
        std::memcpy(end, &endValue, sizeof endValue);
        // An empty host means no target: RequestTickIfDue then asks for no ticks and no connection
        // is tried until SetTargetHostName stores a name.
        mHost[0] = 0;
        mHost[kHostSize - 1] = 0;
    }
    // Whatever the cell held, the text ends inside it.
    mHost[kHostSize - 1] = 0;
    RequestTickIfDue();
}

void cIPCtlrManagerBase::LoadFromNonVolatileStorage(cNonVolatileStorageManager& storage)
{
    AllocateCells(storage);
}

// ---- Parameters ------------------------------------------------------------------------------

void cIPCtlrManagerBase::EncodeNetworkSettings(const sNetworkSettings& settings, UBYTE* bytes)
{
    // The layout is one DHCP byte, three four-byte words with the highest byte first, and one HTTP
    // byte at index 13. A mask of 0x01020304 is written as 1, 2, 3, 4 at indexes 5 to 8.
    // DecodeNetworkSettings must mirror any change here.
    bytes[0] = settings.mDHCP ? 1 : 0;
    const ULONG words[3] = {settings.mIP, settings.mMask, settings.mGateway};
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 4; ++b)
            bytes[1 + 4 * w + b] = UBYTE(words[w] >> (24 - 8 * b));
    bytes[13] = settings.mHTTP ? 1 : 0;
}

bool cIPCtlrManagerBase::DecodeNetworkSettings(const UBYTE* bytes, int length, sNetworkSettings& settings)
{
    // A short block is refused before settings is touched; bytes beyond the needed length are
    // ignored.
    if (length < kNetworkSettingsLength)
        return false;
    auto word = [bytes](int at) {
        return ULONG(bytes[at]) << 24 | ULONG(bytes[at + 1]) << 16 | ULONG(bytes[at + 2]) << 8 | ULONG(bytes[at + 3]);
    };
    settings.mDHCP = bytes[0] != 0;
    settings.mIP = word(1);
    settings.mMask = word(5);
    settings.mGateway = word(9);
    settings.mHTTP = bytes[13] != 0;
    return true;
}

void cIPCtlrManagerBase::InformUnitName()
{
    // The terminating NUL is sent too, so an empty name still travels as one byte.
    InformOtherObjects(kUnitNameParameter, reinterpret_cast<const UBYTE*>(mUnitName),
                       UWORD(std::strlen(mUnitName) + 1));
}

void cIPCtlrManagerBase::InformNetworkSettings()
{
    UBYTE bytes[kNetworkSettingsLength];
    EncodeNetworkSettings(mNetworkSettings, bytes);
    InformOtherObjects(kNetworkSettingsParameter, bytes, kNetworkSettingsLength);
}

void cIPCtlrManagerBase::SetAndInformUnitName(const char* name)
{
    CopyText(mUnitName, kHostSize, reinterpret_cast<const UBYTE*>(name ? name : ""), kHostSize);
    InformUnitName();
}

void cIPCtlrManagerBase::SetAndInformNetworkSettings(bool DHCP, ULONG IP, ULONG mask, ULONG gateway, bool HTTP)
{
    mNetworkSettings = {DHCP, IP, mask, gateway, HTTP};
    InformNetworkSettings();
}

void cIPCtlrManagerBase::SetAndInformIPConnectionState(eIPConnectionState state)
{
    // Returning on an unchanged state keeps the holder from being told twice. The new state is
    // stored before the holder is called, so it can read it back, and a link that has just gone
    // down gets its retry tick requested here.
    if (state == mIPConnectionState)
        return;
    mIPConnectionState = state;
    mHolder.ConnectionStateChanged(mManagerType, mIndex);
    RequestTickIfDue();
}

void cIPCtlrManagerBase::SetAndInformErrorState(bool error)
{
    if (error == mError)
        return;
    mError = error;
    mHolder.ErrorStateChanged(mManagerType, mIndex);
    RequestTickIfDue();
}

void cIPCtlrManagerBase::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    UBYTE settings[kNetworkSettingsLength];
    // A newly linked object gets the current value at once, addressed to it alone. The name and
    // the network settings are answered here because they are more than a plain number; other
    // parameters go to cNetObject.
    mReplyMessage.SetLength(0);
    if (sourceMethod == kUnitNameParameter) {
        mReplyMessage.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(mUnitName),
                                             UWORD(std::strlen(mUnitName) + 1));
    } else if (sourceMethod == kNetworkSettingsParameter) {
        EncodeNetworkSettings(mNetworkSettings, settings);
        mReplyMessage.AppendDataBufferUBYTES(settings, kNetworkSettingsLength);
    } else {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

// ---- Messages --------------------------------------------------------------------------------

void cIPCtlrManagerBase::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_REPLY_OK:
    case M_REPLY_FAIL:
        // Once connected nothing is awaited: late or stray replies are dropped.
        if (mFSMState == STATE_CONNECTED)
            return;
        // A success reply too short for the current state counts as a failure, so the store
        // actions can read their fixed bytes without checking the length again.
        if (message.GetMethod() == M_REPLY_OK && IsReplyWhole(message))
            ProcessEvent(EVENT_REPLY_OK, message);
        else
            ProcessEvent(EVENT_REPLY_FAIL, message);
        return;
    case kUnitNameParameter: {
        char name[kHostSize];
        CopyText(name, kHostSize, message.GetDataBuffer(), message.GetLength());
        if (mIPConnectionState != IP_CONNECTED) {
            SetUnitName(name); // reports
            // Not taken: every editor shows the name the controller has again.
            InformUnitName();
            return;
        }
        SetUnitName(name);
        // Sent after SetUnitName, which may have reset the link and so informed everyone of an
        // empty name; this way the last value the editors receive is the new name. The network
        // settings below follow the same order.
        InformOtherObjects(message);
        return;
    }
    case kNetworkSettingsParameter: {
        sNetworkSettings settings;
        if (!DecodeNetworkSettings(message.GetDataBuffer(), message.GetLength(), settings)) {
            DEBUG_ERR_TRACE("Network settings of %d bytes refused, %d needed, Object Name: \"%s\"",
                            int(message.GetLength()), kNetworkSettingsLength, NameText());
            InformNetworkSettings();
            return;
        }
        if (mIPConnectionState != IP_CONNECTED) {
            SetNetworkSettings(settings.mDHCP, settings.mIP, settings.mMask, settings.mGateway, settings.mHTTP);
            InformNetworkSettings();
            return;
        }
        SetNetworkSettings(settings.mDHCP, settings.mIP, settings.mMask, settings.mGateway, settings.mHTTP);
        InformOtherObjects(message);
        return;
    }
    default: cNetObject::EntrypointMessage(message); return;
    }
}

bool cIPCtlrManagerBase::IsReplyWhole(const cVNNetMessage& message) const
{
    int needed = 0;
    const char* what = "";
    switch (mFSMState) {
    case STATE_FIND_IDENTITY:
        needed = 2;
        what = "identity handle";
        break;
    case STATE_FIND_UNIT_TYPE:
        needed = 1;
        what = "unit type";
        break;
    case STATE_FIND_NETWORK_SETTINGS:
        needed = kNetworkSettingsLength;
        what = "network settings";
        break;
    // The version and the unit name may have any length, even none, because CopyText bounds them.
    default: return true;
    }
    if (message.GetLength() >= needed)
        return true;
    DEBUG_ERR_TRACE("Controller reply without its %s (%d bytes, %d needed) taken as failed, Object Name: \"%s\"", what,
                    int(message.GetLength()), needed, NameText());
    return false;
}

void cIPCtlrManagerBase::ProcessEvent(eEventType event, cVNNetMessage& message)
{
    const eState state = mFSMState;
    if (state < 0 || state >= kNumberOfStates || (event != EVENT_REPLY_OK && event != EVENT_REPLY_FAIL))
        return;
    const sTransition& entry = FSM[state][event];
    // The next state is set before the action runs, because some actions replace it: StoreVersion
    // may switch to STATE_FIRMWARE_UPDATE and InitialiseValues goes back to STATE_FIND_IDENTITY.
    // The copy in state still tells the action where the event arrived.
    mFSMState = entry.mNext;
    switch (entry.mAction) {
    case ACTION_NONE:
    case ACTION_UNUSED:
    case ACTION_UNIT_TYPE_FAILED:
    case ACTION_VERSION_FAILED:
    case ACTION_UNIT_NAME_FAILED:
    case ACTION_NETWORK_SETTINGS_FAILED: break;
    case ACTION_ERROR:
        DEBUG_ERR_TRACE("ACTION_ERROR");
        if (state == STATE_FIRMWARE_UPDATE) {
            // The controller refused the image: end the upload and read its version again.
            CloseFirmwareImage();
            InitialiseValues();
        }
        break;
    case ACTION_STORE_ID:
        StoreId(message);
        SendToController(kFindUnitType);
        break;
    case ACTION_FIND_FAILED: SetAndInformIPConnectionState(IP_NOT_CONNECTED); break;
    case ACTION_STORE_UNIT_TYPE:
        StoreUnitType(message);
        // A refused unit type ends the dialogue here. The link stays unconnected with the error
        // flag set, so ticks stop once the countdown has run out, until InitialiseValues clears
        // the flag.
        if (!mError)
            SendToController(kFindVersion);
        break;
    case ACTION_STORE_VERSION: StoreVersion(message); break;
    case ACTION_STORE_UNIT_NAME:
        StoreUnitName(message);
        SendToController(kFindNetworkSettings);
        break;
    case ACTION_STORE_NETWORK_SETTINGS:
        StoreNetworkSettings(message);
        // Runs as the last step, when the identity, type, version, name and network settings have
        // all been stored.
        CreateAssignments();
        break;
    case ACTION_SEND_FIRMWARE_DATA: SendFirmwareData(); break;
    default: DEBUG_ERR_TRACE("Unhandled eActionType - , %d", int(entry.mAction)); break;
    }
}

void cIPCtlrManagerBase::SendToController(UWORD method, const UBYTE* data, UWORD length)
{
    // The one outgoing message is reused, so its old data is dropped first. The connection and
    // handle come from StoreId, so this reaches the controller only after the identity reply and
    // before InitialiseValues forgets them.
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.SetConnectionId(mConnectionId);
    mOutgoingMessage.SetDestination(mIdentityHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    if (length)
        mOutgoingMessage.AppendDataBufferUBYTES(data, length);
    SyscallSendMessage(mOutgoingMessage);
}

void cIPCtlrManagerBase::StoreId(const cVNNetMessage& message)
{
    // The connection on which the find was answered becomes the link for all later requests, and
    // ConnectionTerminated recognises a loss by it.
    mConnectionId = message.GetConnectionId();
    mIdentityHandle = message.GetDataBufferUWORD(0);
}

void cIPCtlrManagerBase::StoreUnitType(const cVNNetMessage& message)
{
    mUnitType = message.GetDataBufferUBYTE(0);
    if (!IsUnitTypeAccepted(mManagerType, mUnitType))
        SetAndInformErrorState(true);
    if (mError) {
        const QString text =
            QStringLiteral("Invalid IP Controller: MT: %1, UT: %2").arg(int(mManagerType)).arg(mUnitType);
        if (cEventLogger* logger = cEventLogger::InstanceOrNull())
            logger->EventLoggerReportExplicitErrorEvent(text.toUtf8().constData());
    }
}

void cIPCtlrManagerBase::StoreVersion(const cVNNetMessage& message)
{
    // Decides between connecting and uploading. Unit types without firmware connect at once; for
    // the others the packaged version is compared with the reported one, and a missing version
    // file or image also leads to a plain connection.
    CopyText(mVersion, kVersionLength + 1, message.GetDataBuffer(), message.GetLength());
    // A controller whose version begins with V9.99 keeps its firmware whatever the packaged
    // version is.
    const bool wanted = std::strncmp(mVersion, "V9.99", 5) != 0;
    if (IsPlainByte(mUnitType)) {
        ContinueWithoutUpdate();
        return;
    }
    const QString versionPath = FirmwareVersionPath(mUnitType);
    if (versionPath.isEmpty()) {
        DEBUG_ERR_TRACE("Invalid unit type for checking firmware version");
        return;
    }
    if (!wanted) {
        ContinueWithoutUpdate();
        return;
    }
    QFile versionFile(versionPath);
    if (!versionFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        DEBUG_ERR_TRACE("Could not open Firmware Version file %s. Update will not complete.",
                        versionPath.toUtf8().constData());
        ContinueWithoutUpdate();
        return;
    }
    QByteArray bytes = versionFile.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString packaged = QString::fromLatin1(bytes).simplified();
    // Surrounding white space in the file and the case of letters do not count: a file holding
    // "V1.10" and a line end matches "v1.10". The test is for equality and not for newer, so a
    // packaged version that is older is uploaded as well.
    if (packaged.compare(QString::fromLatin1(mVersion), Qt::CaseInsensitive) == 0) {
        ContinueWithoutUpdate();
        return;
    }
    char event[128];
    std::snprintf(event, sizeof event, "Updating IP Controller Firmware to - %s", packaged.toLatin1().constData());
    if (cEventLogger* logger = cEventLogger::InstanceOrNull())
        logger->EventLoggerReportEvent(event);
    OpenFirmwareBinaryFile();
    if (!mImage) {
        // Without an image the controller keeps what it runs: it connects as it is.
        ContinueWithoutUpdate();
        return;
    }
    // IP_UPDATING does not count as link down, so no reconnect attempt interrupts the upload.
    SetAndInformIPConnectionState(IP_UPDATING);
    SendFirmwareHeader();
    // Replaces the STATE_FIND_UNIT_NAME that ProcessEvent has already set, so the reply to the
    // header leads to the first chunk and is not read as a unit name.
    mFSMState = STATE_FIRMWARE_UPDATE;
}

void cIPCtlrManagerBase::ContinueWithoutUpdate()
{
    // The link counts as IP_CONNECTED from here on, although the name and network settings are
    // still to be read; the FSM reaches STATE_CONNECTED only after those replies.
    SetAndInformIPConnectionState(IP_CONNECTED);
    SendToController(kFindUnitName);
}

void cIPCtlrManagerBase::StoreUnitName(const cVNNetMessage& message)
{
    CopyText(mUnitName, kHostSize, message.GetDataBuffer(), message.GetLength());
    InformUnitName();
}

void cIPCtlrManagerBase::StoreNetworkSettings(const cVNNetMessage& message)
{
    sNetworkSettings settings;
    DecodeNetworkSettings(message.GetDataBuffer(), message.GetLength(), settings); // length checked before
    SetAndInformNetworkSettings(settings.mDHCP, settings.mIP, settings.mMask, settings.mGateway, settings.mHTTP);
}

// ---- Firmware --------------------------------------------------------------------------------

bool cIPCtlrManagerBase::IsUnitTypeAccepted(eIPControllerManagerType type, int unitType)
{
    for (const sModel& model : kModels)
        if (model.mType == type)
            return unitType == model.mPlainByte || unitType == model.mFirmwareByte;
    return false;
}

QString cIPCtlrManagerBase::FirmwareVersionPath(int unitType)
{
    switch (unitType) {
    case 3: return cFileLocations::RQCFirmwareVersionPath();
    case 4: return cFileLocations::RQDFirmwareVersionPath();
    case 6: return cFileLocations::RQAFirmwareVersionPath();
    case 8: return cFileLocations::RQEFirmwareVersionPath();
    case 17: return cFileLocations::RQBFirmwareVersionPath();
    default: return QString();
    }
}

QString cIPCtlrManagerBase::FirmwareImagePath(int unitType)
{
    switch (unitType) {
    case 3: return cFileLocations::RQCFirmwarePath();
    case 4: return cFileLocations::RQDFirmwarePath();
    case 6: return cFileLocations::RQAFirmwarePath();
    case 8: return cFileLocations::RQEFirmwarePath();
    case 17: return cFileLocations::RQBFirmwarePath();
    default: return QString();
    }
}

void cIPCtlrManagerBase::OpenFirmwareBinaryFile()
{
    CloseFirmwareImage();
    const QString path = FirmwareImagePath(mUnitType);
    if (path.isEmpty())
        DEBUG_ERR_TRACE("Invalid mUnitType = %d", mUnitType);
    auto image = std::make_unique<QFile>(path);
    if (path.isEmpty() || !image->open(QIODevice::ReadOnly)) {
        DEBUG_ERR_TRACE("Could not open Firmware Binary file. Connection will not be completed.");
        return;
    }
    mImage = std::move(image);
}

void cIPCtlrManagerBase::SendFirmwareHeader()
{
    mImageSize = ULONG(mImage->size());
    // The header carries the plain sum of all image bytes, then the size, each as four bytes with
    // the highest first; a size of 0x00012345 is sent as 00 01 23 45. The sum keeps only its low
    // 32 bits on the wire.
    ULONG sum = 0;
    char buffer[4096];
    mImage->seek(0);
    for (qint64 got; (got = mImage->read(buffer, sizeof buffer)) > 0;)
        for (qint64 i = 0; i < got; ++i)
            sum += UBYTE(buffer[i]);
    // Back to the first byte, since SendFirmwareData takes the file position as its progress.
    mImage->seek(0);
    UBYTE header[8];
    for (int b = 0; b < 4; ++b) {
        header[b] = UBYTE(sum >> (24 - 8 * b));
        header[4 + b] = UBYTE(mImageSize >> (24 - 8 * b));
    }
    SendToController(kFirmwareHeader, header, sizeof header);
}

void cIPCtlrManagerBase::SendFirmwareData()
{
    if (!mImage) {
        InitialiseValues();
        return;
    }
    // One chunk goes out per success reply, so the controller sets the pace. An image of two full
    // chunks and 10 bytes needs the header reply and two more to send everything; the reply after
    // the last 10 bytes finds nothing remaining and ends the upload.
    const qint64 position = mImage->pos();
    const qint64 remaining = qint64(mImageSize) - position;
    if (remaining <= 0) {
        // The last chunk was taken: reconnect, so that the controller's new version is read.
        CloseFirmwareImage();
        InitialiseValues();
        return;
    }
    UBYTE chunk[kChunkSize];
    const qint64 wanted = std::min<qint64>(remaining, kChunkSize);
    if (mImage->read(reinterpret_cast<char*>(chunk), wanted) != wanted) {
        DEBUG_ERR_TRACE("Could not read the firmware image at %lld, upload abandoned, Object Name: \"%s\"",
                        static_cast<long long>(position), NameText());
        CloseFirmwareImage();
        InitialiseValues();
        return;
    }
    SendToController(kFirmwareData, chunk, UWORD(wanted));
}

void cIPCtlrManagerBase::CloseFirmwareImage()
{
    mImage.reset();
    mImageSize = 0;
}

// ---- The link --------------------------------------------------------------------------------

void cIPCtlrManagerBase::RestartUnit()
{
    if (mIPConnectionState == IP_CONNECTED)
        SendToController(kRestartUnit);
}

void cIPCtlrManagerBase::InitialiseValues()
{
    // Forgets everything learnt from the controller but keeps the target host, so the search
    // begins again after a full countdown. Listeners are told of the blank name and settings as
    // well.
    SetAndInformIPConnectionState(IP_NOT_CONNECTED);
    mCountdown = kRetryCountdown;
    mConnectionId = kNoId;
    mIdentityHandle = kNoId;
    SetAndInformErrorState(false);
    mFSMState = STATE_FIND_IDENTITY;
    CloseFirmwareImage();
    std::memset(mUnitName, 0, sizeof mUnitName);
    InformUnitName();
    std::memset(mVersion, 0, sizeof mVersion);
    SetAndInformNetworkSettings(false, 0, 0, 0, false);
    mUnitType = 0;
    RequestTickIfDue();
}

void cIPCtlrManagerBase::StoreHost(const char* host)
{
    std::memset(mHost, 0, kHostSize);
    // At most kNameLength characters are kept, the same number that SetTargetHostName compares, so
    // a longer name given again is still recognised as unchanged.
    CopyText(reinterpret_cast<char*>(mHost), kHostSize, reinterpret_cast<const UBYTE*>(host), kNameLength);
}

void cIPCtlrManagerBase::SetTargetHostName(const char* host)
{
    if (!host)
        host = "";
    if (std::strncmp(host, GetTargetHostName(), kNameLength) == 0)
        return;
    StoreHost(host);
    // The restart request must precede InitialiseValues: RestartUnit sends only while the state is
    // IP_CONNECTED, and it needs the connection and handle that the reset discards.
    RestartUnit();
    InitialiseValues();
}

void cIPCtlrManagerBase::Disconnect()
{
    RestartUnit();
    InitialiseValues();
}

void cIPCtlrManagerBase::SetInhibitConnection(bool inhibit)
{
    // Set before the reset so that the tick requests inside InitialiseValues are already refused.
    // On release, the request at the end resumes the countdown.
    mInhibit = inhibit;
    if (inhibit) {
        RestartUnit();
        InitialiseValues();
    }
    RequestTickIfDue();
}

void cIPCtlrManagerBase::SetUnitName(const char* name)
{
    if (mIPConnectionState != IP_CONNECTED) {
        DEBUG_ERR_TRACE("SetUnitName when not connected");
        return;
    }
    CopyText(mUnitName, kHostSize, reinterpret_cast<const UBYTE*>(name), kHostSize);
    SendToController(kSetUnitName, reinterpret_cast<const UBYTE*>(mUnitName), UWORD(std::strlen(mUnitName) + 1));
    // With an address as target, the new name does not change where the controller is found, so it
    // is only restarted and searched for again. With a host name as target, the new name becomes
    // the target.
    if (IsStringADottedIPAddress(GetTargetHostName())) {
        RestartUnit();
        InitialiseValues();
        return;
    }
    char newTarget[kHostSize];
    // A copy is passed because the reset inside SetTargetHostName clears mUnitName. For the same
    // reason mUnitName can be empty when the holder is told of the change, the new name then being
    // in the target host.
    std::memcpy(newTarget, mUnitName, sizeof newTarget);
    SetTargetHostName(newTarget);
    mHolder.UnitNameChanged(mManagerType, mIndex);
}

void cIPCtlrManagerBase::SetNetworkSettings(bool DHCP, ULONG IP, ULONG mask, ULONG gateway, bool HTTP)
{
    if (mIPConnectionState != IP_CONNECTED) {
        DEBUG_ERR_TRACE("SetNetworkSettings when not connected");
        return;
    }
    mNetworkSettings = {DHCP, IP, mask, gateway, HTTP};
    UBYTE bytes[kNetworkSettingsLength];
    EncodeNetworkSettings(mNetworkSettings, bytes);
    SendToController(kSetNetworkSettings, bytes, kNetworkSettingsLength);
    // A controller found by its host name keeps that target and is restarted here. One found by
    // address is followed to its new address, and SetTargetHostName does the restart; if the
    // address is the same it returns early and no restart is sent.
    if (!IsStringADottedIPAddress(GetTargetHostName())) {
        RestartUnit();
        InitialiseValues();
        return;
    }
    char dotted[kHostSize];
    std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", unsigned(IP >> 24), unsigned((IP >> 16) & 0xFF),
                  unsigned((IP >> 8) & 0xFF), unsigned(IP & 0xFF));
    SetTargetHostName(dotted);
}

void cIPCtlrManagerBase::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    cNetObject::ConnectionTerminated(connectionId, lostComms);
    if (connectionId == mConnectionId) {
        CloseFirmwareImage();
        InitialiseValues();
        return;
    }
    // While the identity is still being sought no connection is stored, so the lost one is matched
    // by the name of its host instead.
    if (mIPConnectionState == IP_CONNECTING && mFSMState == STATE_FIND_IDENTITY) {
        const std::string host = NetworkGetHostNameFromConnId(connectionId);
        if (!host.empty() && host == GetTargetHostName())
            InitialiseValues();
    }
}

// ---- Retry -----------------------------------------------------------------------------------

void cIPCtlrManagerBase::RequestTickIfDue()
{
    const bool linkDown = mIPConnectionState == IP_NOT_CONNECTED || mIPConnectionState == IP_CONNECTING;
    // With the countdown out and the error flag set nothing happens until a reset.
    if (linkDown && mHost && mHost[0] && !mInhibit && (mCountdown != 0 || !mError))
        RequestOwnTick();
}

void cIPCtlrManagerBase::ActionTick()
{
    const bool linkDown = mIPConnectionState == IP_NOT_CONNECTED || mIPConnectionState == IP_CONNECTING;
    // The conditions are tested again because they may have changed since the tick was requested.
    if (!linkDown || !mHost[0] || mInhibit)
        return;
    // A countdown of 2 takes two ticks to reach 0, and the third tick makes the attempt. The
    // countdown is then set anew, so an attempt that gets no answer is repeated.
    if (mCountdown != 0) {
        --mCountdown;
        RequestTickIfDue();
        return;
    }
    if (mError)
        return;
    SetAndInformIPConnectionState(IP_CONNECTING);
    AttemptToConnectToUnit();
    mCountdown = kRetryCountdown;
    RequestTickIfDue();
}

bool cIPCtlrManagerBase::IsStringADottedIPAddress(const char* host)
{
    // Exactly three dots are required before the address check is asked, so a host name or a
    // shortened address is treated as a name; null gives false.
    return host && std::count(host, host + std::strlen(host), '.') == 3 && nAddressCheck::IsDottedIPv4Address(host);
}

void cIPCtlrManagerBase::SetPingSettings(const sTcpPingSettings& settings)
{
    std::lock_guard<std::mutex> lock(gPingMutex);
    gPingSettings = settings;
}

sTcpPingSettings cIPCtlrManagerBase::PingSettings()
{
    std::lock_guard<std::mutex> lock(gPingMutex);
    return gPingSettings;
}

void cIPCtlrManagerBase::AttemptToConnectToUnit()
{
    // A host name is looked up directly. An address is tested first, without waiting: one attempt
    // starts the test, a later one reads its result, and a test still running is left for the next
    // attempt. Reaching an address therefore takes at least two attempts.
    if (!IsStringADottedIPAddress(GetTargetHostName())) {
        ConnectToUnit();
        return;
    }
    if (!mAddressTest) {
        mAddressTest =
            std::make_unique<cTestDottedIPAddress>(nullptr, std::string(GetTargetHostName()), PingSettings());
        mAddressTest->Start();
        return;
    }
    const cTestDottedIPAddress::eState state = mAddressTest->GetState();
    if (state == cTestDottedIPAddress::eRunning)
        return;
    // The finished test is dropped whatever its result, so after a failure the next attempt starts
    // a new one.
    mAddressTest.reset();
    if (state == cTestDottedIPAddress::eConnected)
        ConnectToUnit();
}

void cIPCtlrManagerBase::ConnectToUnit()
{
    // Every attempt identifies the controller afresh: an answer to the find must never meet a
    // machine still waiting in a later state from an attempt that stalled there.
    mFSMState = STATE_FIND_IDENTITY;
    char path[kHostSize + 64];
    std::snprintf(path, sizeof path, "%s/%s", GetTargetHostName(), kIdentityObjectName);
    mOutgoingMessage.SetLength(0);
    // The find goes to the registry router on connection 0, since there is no link to the
    // controller yet; its reply brings the connection and identity handle that StoreId keeps.
    mOutgoingMessage.SetConnectionId(0);
    mOutgoingMessage.SetDestination(cRegistryRouter::kRouterHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(M_REG_FIND_OBJECT);
    mOutgoingMessage.AppendDataBufferString(path);
    SyscallSendMessage(mOutgoingMessage);
}
