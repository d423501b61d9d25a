#pragma once

#include "UnitFirmware/Core/IPControllers/IPControllerTypes.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/QT/DottedIPAddressCheck.h"

#include <QtCore/QString>

#include <memory>
#include <string>
#include <vector>

class QFile;
class cMixerConfigurationBase;
class cNonVolatileStorageManager;

/// The base of every remote-controller manager of the unit: one controller slot. It keeps the
/// slot's target host (a controller's name or dotted IPv4 address) in non-volatile storage,
/// connects out to it on the retry timer through the registry router (a dotted address is
/// pinged first, on a thread of its own), identifies the controller through its "IP Controller
/// Identity" object, uploads the packaged firmware when the controller's differs, reads the
/// controller's name and network settings (parameters 4096 and 4097) and then hands over to the
/// model manager's CreateAssignments. Reports changes of its link state and error flag to the
/// holder. Made under the poll lock or on the Syscall thread, then Syscall thread; ticks only
/// while a connection is due.
class cIPCtlrManagerBase : public cNetObject
{
public:
    static constexpr const char* kIdentityObjectName = "IP Controller Identity";
    static constexpr int kNameLength = 16;
    static constexpr int kHostSize = kNameLength + 1;
    static constexpr int kVersionLength = 6;
    static constexpr int kNetworkSettingsLength = 14;
    static constexpr int kChunkSize = 512;
    static constexpr UBYTE kRetryCountdown = 250;
    static constexpr UWORD kStartSentinel = 0x82D2;
    static constexpr UWORD kEndSentinel = 0x2781;
    static constexpr UWORD kNoId = 0xFFFF;

    /// Parameters of the manager.
    enum : UWORD
    {
        kUnitNameParameter = 4096,
        kNetworkSettingsParameter = 4097,
    };
    /// Methods of the controller's identity object.
    enum : UWORD
    {
        kFindUnitType = 4096,
        kFindVersion = 4097,
        kFirmwareHeader = 4098,
        kFirmwareData = 4099,
        kFindUnitName = 4100,
        kSetUnitName = 4101,
        kFindNetworkSettings = 4102,
        kSetNetworkSettings = 4103,
        kRestartUnit = 4104,
    };

    enum eEventType
    {
        EVENT_REPLY_OK = 0,
        EVENT_REPLY_FAIL = 1,
    };
    enum eState
    {
        STATE_FIND_IDENTITY = 0,
        STATE_FIND_UNIT_TYPE = 1,
        STATE_FIND_VERSION = 2,
        STATE_FIND_UNIT_NAME = 3,
        STATE_FIND_NETWORK_SETTINGS = 4,
        STATE_CONNECTED = 5,
        STATE_FIRMWARE_UPDATE = 6,
        kNumberOfStates = 7,
    };
    enum eActionType
    {
        ACTION_NONE = 0,
        ACTION_ERROR = 1,
        ACTION_UNUSED = 2,
        ACTION_STORE_ID = 3,
        ACTION_FIND_FAILED = 4,
        ACTION_UNIT_TYPE_FAILED = 5,
        ACTION_STORE_UNIT_TYPE = 6,
        ACTION_VERSION_FAILED = 7,
        ACTION_STORE_VERSION = 8,
        ACTION_UNIT_NAME_FAILED = 9,
        ACTION_STORE_UNIT_NAME = 10,
        ACTION_NETWORK_SETTINGS_FAILED = 11,
        ACTION_STORE_NETWORK_SETTINGS = 12,
        ACTION_SEND_FIRMWARE_DATA = 13,
    };
    struct sTransition
    {
        eState mNext;
        eActionType mAction;
    };
    /// The connection state machine: [state][event].
    static const sTransition FSM[kNumberOfStates][2];

    struct sNetworkSettings
    {
        bool mDHCP = false;
        ULONG mIP = 0;
        ULONG mMask = 0;
        ULONG mGateway = 0;
        bool mHTTP = false;

        bool operator==(const sNetworkSettings& other) const
        {
            return mDHCP == other.mDHCP && mIP == other.mIP && mMask == other.mMask && mGateway == other.mGateway &&
                   mHTTP == other.mHTTP;
        }
    };

    cIPCtlrManagerBase(cIPCtlrManagerHolderInterface& holder, const char* name, eIPControllerManagerType type,
                       UBYTE index, cNonVolatileStorageManager& storage, UWORD numberOfParameters,
                       const cMixerConfigurationBase& configuration);
    ~cIPCtlrManagerBase() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    /// The link is complete: the model manager links its controls to the controller.
    virtual void CreateAssignments() { }

    /// Assigns the slot's controller (at most 16 characters kept); the same text changes nothing.
    void SetTargetHostName(const char* host);
    /// Restarts the controller if connected, then resets the link.
    void Disconnect();
    /// Forbids (true) or allows connecting; forbidding also disconnects.
    void SetInhibitConnection(bool inhibit);
    /// Takes the cells again, in the constructor's order, with the same check.
    void LoadFromNonVolatileStorage(cNonVolatileStorageManager& storage);
    /// Sends the controller its restart command, only while connected.
    void RestartUnit();
    /// Resets the link: not connected, nothing known of the controller.
    void InitialiseValues();
    void SetAndInformUnitName(const char* name);
    void SetAndInformNetworkSettings(bool DHCP, ULONG IP, ULONG mask, ULONG gateway, bool HTTP);
    void SetAndInformIPConnectionState(eIPConnectionState state);
    void SetAndInformErrorState(bool error);

    eIPConnectionState GetIPConnectionState() const { return mIPConnectionState; }
    bool GetErrorState() const { return mError; }
    const char* GetTargetHostName() const { return reinterpret_cast<const char*>(mHost); }
    eIPControllerManagerType GetManagerType() const { return mManagerType; }
    UBYTE GetIndex() const { return mIndex; }
    const char* GetUnitName() const { return mUnitName; }
    const char* GetVersion() const { return mVersion; }
    int GetUnitType() const { return mUnitType; }
    const sNetworkSettings& GetNetworkSettings() const { return mNetworkSettings; }
    eState GetFSMState() const { return mFSMState; }
    bool IsConnectionInhibited() const { return mInhibit; }
    UWORD GetConnectionId() const { return mConnectionId; }
    UWORD GetIdentityHandle() const { return mIdentityHandle; }
    bool IsFirmwareImageOpen() const { return mImage != nullptr; }
    /// Whether a reachability test of the target has its result, to be read at the next attempt.
    bool IsAddressTestFinished() const
    {
        return mAddressTest && mAddressTest->GetState() != cTestDottedIPAddress::eRunning;
    }

    /// Exactly three dots and a valid IPv4 address.
    static bool IsStringADottedIPAddress(const char* host);
    /// Whether the model of type accepts the controller's unit-type byte.
    static bool IsUnitTypeAccepted(eIPControllerManagerType type, int unitType);
    /// The packaged version file and image of a unit-type byte that carries firmware; empty otherwise.
    static QString FirmwareVersionPath(int unitType);
    static QString FirmwareImagePath(int unitType);
    /// Where the reachability test of a dotted target knocks and how long it waits; process-wide,
    /// set before any manager tests an address (tests aim it at their own peer).
    static void SetPingSettings(const sTcpPingSettings& settings);
    static sTcpPingSettings PingSettings();

    /// The 14 bytes of parameter 4097 and back (false when fewer than 14 bytes).
    static void EncodeNetworkSettings(const sNetworkSettings& settings, UBYTE* bytes);
    static bool DecodeNetworkSettings(const UBYTE* bytes, int length, sNetworkSettings& settings);

protected:
    /// A write of parameter 4096 / 4097: passed on to the controller only while connected.
    void SetUnitName(const char* name);
    void SetNetworkSettings(bool DHCP, ULONG IP, ULONG mask, ULONG gateway, bool HTTP);
    void ProcessEvent(eEventType event, cVNNetMessage& message);

    const cMixerConfigurationBase& mMixerConfiguration;
    cIPCtlrManagerHolderInterface& mHolder;

private:
    void AllocateCells(cNonVolatileStorageManager& storage);
    void AttemptToConnectToUnit();
    void ConnectToUnit();
    /// Asks for a tick when the retry step has work at it.
    void RequestTickIfDue();
    void SendToController(UWORD method, const UBYTE* data = nullptr, UWORD length = 0);
    void StoreId(const cVNNetMessage& message);
    void StoreUnitType(const cVNNetMessage& message);
    void StoreVersion(const cVNNetMessage& message);
    void StoreUnitName(const cVNNetMessage& message);
    void StoreNetworkSettings(const cVNNetMessage& message);
    /// No update: connected, then the name is asked for.
    void ContinueWithoutUpdate();
    void OpenFirmwareBinaryFile();
    void SendFirmwareHeader();
    void SendFirmwareData();
    void CloseFirmwareImage();
    /// Whether a controller reply carries what the state needs; reported when not.
    bool IsReplyWhole(const cVNNetMessage& message) const;
    /// Tells every subscriber of 4096 / 4097 the stored value.
    void InformUnitName();
    void InformNetworkSettings();
    void StoreHost(const char* host);

    eIPControllerManagerType mManagerType;
    UBYTE mIndex;
    UWORD* mStartSentinel = nullptr;
    UBYTE* mHost = nullptr; // 17 bytes, NUL at byte 16
    UWORD* mEndSentinel = nullptr;
    std::vector<UBYTE> mFallbackCells; // when the storage holds no cell for us
    eIPConnectionState mIPConnectionState = IP_NOT_CONNECTED;
    UBYTE mCountdown = kRetryCountdown;
    UWORD mConnectionId = kNoId;
    UWORD mIdentityHandle = kNoId;
    char mVersion[kVersionLength + 1] = {};
    char mUnitName[kHostSize] = {};
    bool mError = false;
    sNetworkSettings mNetworkSettings;
    int mUnitType = 0;
    std::unique_ptr<cTestDottedIPAddress> mAddressTest;
    std::unique_ptr<QFile> mImage;
    ULONG mImageSize = 0;
    eState mFSMState = STATE_FIND_IDENTITY;
    bool mInhibit = true;
};
