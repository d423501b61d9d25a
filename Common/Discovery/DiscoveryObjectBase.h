#pragma once

#include "Common/Misc/VDXUnitType.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNTypes.h"

class cVNNetMessage;

/// Reads a connected unit's identity from its "Box Identification" object, one request at a
/// time, through a fixed table of states, events and actions; then carries the requests that
/// change the unit. Owned by the connect sequence; the enquiry runs on the Syscall thread (replies
/// and ticks under the dispatch lock), the setters are called from the GUI thread.
class cDiscoveryObjectBase : public cNetObject
{
public:
    static constexpr UBYTE DEFAULT_MAX_NUMBER_OF_DISCOVERY_RETRIES = 12;
    // Ticks (20 ms) between a failed search and the next one.
    static constexpr UWORD kRetryTicks = 125;
    // Ticks a request may go unanswered before it is made again: longer than the search's pause,
    // so that a slow answer is unlikely to arrive after its request has been repeated.
    static constexpr UWORD kReplyTimeoutTicks = 250;

    enum eEvent
    {
        eReplyOk = 0,
        eReplyFail = 1,
        eRetryTimer = 2
    };

    enum eState
    {
        eFindingIdentification = 0,
        eWaitingToSearchAgain = 1,
        eAwaitingUnitType = 2,
        eAwaitingUnitName = 3,
        eAwaitingNetworkSettings = 4,
        eAwaitingLPCVersion = 5,
        eAwaitingDIPSwitches = 6,
        eAwaitingExpansionModule = 7,
        eAwaitingIPAndMAC = 8,
        eAwaitingBootStatus = 9,
        eComplete = 10,
        kNumberOfStates = 11
    };

    // Requests to the identification object.
    enum : UWORD
    {
        M_UNIT_TYPE = 256,
        M_BOOT_STATUS = 257,
        M_UNIT_NAME = 259,
        M_SET_UNIT_NAME = 260,
        M_NETWORK_SETTINGS = 261,
        M_SET_NETWORK_SETTINGS = 262,
        M_LPC_VERSION = 263,
        M_SYNC_FS = 264,
        M_DIP_SWITCHES = 265,
        M_REBOOT = 266,
        M_EXPANSION_MODULE_TYPE = 267,
        M_IP_AND_MAC_ADDRESSES = 268,
    };

    // Payload sizes of the answers and of the set requests.
    static constexpr UWORD kUnitNameLength = 17;
    static constexpr UWORD kNetworkSettingsLength = 81;
    static constexpr UWORD kNetworkFieldLength = 16;
    static constexpr UWORD kLPCVersionLength = 13;
    static constexpr UWORD kDIPSwitchesShortLength = 4;
    static constexpr UWORD kDIPSwitchesLength = 6;
    static constexpr UWORD kIPAndMACLength = 34;
    static constexpr UBYTE kNoExpansionModule = 63;

    struct sTransition
    {
        SLONG mNextState;
        SLONG mAction;
    };
    static const sTransition FSM[kNumberOfStates][3];

    /// Registers, joins the tick list and sends the first search. Make it under the poll lock
    /// when the Syscall thread runs.
    cDiscoveryObjectBase(const char* name, const char* unitHostName, const char* targetObjectName,
                         UWORD numberOfParameters, UBYTE maximumAttempts);
    ~cDiscoveryObjectBase() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// The search's pause and the answer's time-out; asks for the next tick only while one runs.
    void ActionTick() override;
    /// Whether the next tick has work: a search waits to be made again, or an answer is awaited.
    bool TickIsDue() const;
    /// Called exactly once, when the enquiry ends (found flag true: success).
    virtual void InitialEnquiryComplete() { }

    void ProcessEvent(eEvent event, cVNNetMessage& message);
    void FindZRBoxIdentification();
    void CreateAssignmentsAfterStoreBootStatus() { InitialEnquiryComplete(); }

    // GUI thread; no answer is expected. False, with a report, before the identification
    // object has been found (there is nowhere to send them).
    bool SetUnitName(const char* name);
    bool SetNetworkSettings(bool dhcpEnabled, const char* ipAddress, const char* subnetMask, const char* gateway,
                            const char* dns1, const char* dns2);
    bool RequestSyncFS();
    bool RequestReboot();

    // Readers: read after InitialEnquiryComplete.
    SLONG GetState() const { return mState; }
    bool IsBoxIdentificationFound() const { return mBoxIdentificationFound; }
    UWORD GetUnitConnectionId() const { return mUnitConnectionId; }
    UWORD GetIdentificationHandle() const { return mIdentificationHandle; }
    UBYTE GetAttemptCount() const { return mAttemptCount; }
    UBYTE GetFirmwareMajor() const { return mFirmwareMajor; }
    UBYTE GetFirmwareMinor() const { return mFirmwareMinor; }
    UBYTE GetFirmwareThirdDigit() const { return mFirmwareThirdDigit; }
    char GetFirmwareLetter() const { return mFirmwareLetter; }
    bool HasFirmwareLetter() const { return mHasLetter; }
    const char* GetUnitTypeText() const { return mUnitTypeText; }
    nVDXUnitType::eVDXUnitType GetUnitType() const { return mUnitType; }
    const char* GetVersionText() const { return mVersionText; }
    const char* GetUnitName() const { return mUnitName; }
    const char* GetHostPrefix() const { return mHostPrefix; }
    SLONG GetBootStatus() const { return mBootStatus; }
    bool IsDHCPEnabled() const { return mDHCPEnabled; }
    const char* GetIPAddress() const { return mIPAddress; }
    const char* GetSubnetMask() const { return mSubnetMask; }
    const char* GetGateway() const { return mGateway; }
    const char* GetDNS1() const { return mDNS1; }
    const char* GetDNS2() const { return mDNS2; }
    const char* GetLPCVersion() const { return mLPCVersion; }
    /// Switch 1 to 6; false outside.
    bool GetDIPSwitch(int number) const { return number >= 1 && number <= 6 ? mDIPSwitches[number - 1] : false; }
    SLONG GetExpansionModuleType() const { return mExpansionModuleType; }
    UBYTE GetNumberOfInputs() const { return mNumberOfInputs; }
    UBYTE GetNumberOfMixes() const { return mNumberOfMixes; }
    UBYTE GetNumberOfLocalOutputs() const { return mNumberOfLocalOutputs; }
    UBYTE GetNumberOfMicPres() const { return mNumberOfMicPres; }
    UBYTE GetNumberOfPlaybackSlots() const { return mNumberOfPlaybackSlots; }
    const char* GetActualIPAddress() const { return mActualIPAddress; }
    const char* GetMACAddress() const { return mMACAddress; }

protected:
    /// One tick of the search's pause or of the answer's time-out.
    void CountDown();
    void StoreZRBoxId(cVNNetMessage& message);
    void StoreUnitType(cVNNetMessage& message);
    void StoreUnitName(cVNNetMessage& message);
    void StoreNetworkSettings(cVNNetMessage& message);
    void StoreLPCVersion(cVNNetMessage& message);
    void StoreDIPSwitchSettings(cVNNetMessage& message);
    void StoreExpansionModuleType(cVNNetMessage& message);
    void StoreIPAndMACAddresses(cVNNetMessage& message);
    void StoreBootStatus(cVNNetMessage& message);

    void FindUnitType() { SendRequest(M_UNIT_TYPE); }
    void FindUnitName() { SendRequest(M_UNIT_NAME); }
    void FindNetworkSettings() { SendRequest(M_NETWORK_SETTINGS); }
    void FindLPCVersion() { SendRequest(M_LPC_VERSION); }
    void FindDIPSwitchSettings() { SendRequest(M_DIP_SWITCHES); }
    void FindExpansionModuleType();
    /// False when the firmware has no such request and the step goes on without one.
    bool FindIPAndMACAddresses();
    void FindBootStatus() { SendRequest(M_BOOT_STATUS); }

private:
    /// Sends method from the own message to the identification object and starts the reply
    /// limit. A request made again in the same state counts as another attempt; past the
    /// maximum attempts the enquiry gives up.
    void SendRequest(UWORD method);
    /// A request sent under the current state, again (silence or a failed answer).
    void RepeatRequest();
    /// Ends the enquiry without success; the owner sees the found flag false.
    void GiveUp();
    void Complete();
    /// Whether a reply OK in the current state carries the whole of its layout.
    bool AnswerFitsLayout(const cVNNetMessage& message) const;
    /// Whether a reply comes from whom the enquiry asked: a search is answered by this process's
    /// router or the unit's, a request by the identification object found. Once complete, any.
    bool FromWhomItAsked(const cVNNetMessage& message) const;
    /// Sends a temporary message (the setters): false when nothing has been found yet.
    bool SendToIdentification(UWORD method, const UBYTE* payload, UWORD length, const char* what);

    UBYTE mMaximumAttempts;
    UWORD mRetryCountdown = kRetryTicks;
    UBYTE mAttemptCount = 1;
    UWORD mUnitConnectionId = 0xFFFF;
    UWORD mIdentificationHandle = 0xFFFF;
    UBYTE mFirmwareMajor = 0;
    UBYTE mFirmwareMinor = 0;
    UBYTE mFirmwareThirdDigit = 0;
    char mFirmwareLetter = ' ';
    bool mHasLetter = false;
    char mUnitTypeText[65] = {};
    nVDXUnitType::eVDXUnitType mUnitType = nVDXUnitType::NUMBER_OF_VDX_UNIT_TYPES;
    char mVersionText[64] = {};
    bool mBoxIdentificationFound = false;
    char mUnitName[17] = {};
    char mHostPrefix[18] = {};
    char mTargetObjectName[64] = {};
    SLONG mBootStatus = 6;
    bool mDHCPEnabled = false;
    char mIPAddress[16] = {};
    char mSubnetMask[16] = {};
    char mGateway[16] = {};
    char mDNS1[16] = {};
    char mDNS2[16] = {};
    char mLPCVersion[13] = {};
    bool mDIPSwitches[6] = {};
    SLONG mExpansionModuleType = kNoExpansionModule;
    UBYTE mNumberOfInputs = 0;
    UBYTE mNumberOfMixes = 0;
    UBYTE mNumberOfLocalOutputs = 0;
    UBYTE mNumberOfMicPres = 0;
    UBYTE mNumberOfPlaybackSlots = 0;
    char mActualIPAddress[16] = {};
    char mMACAddress[18] = {};
    SLONG mState = eFindingIdentification;

    // Silence guard: ticks left for the outstanding request (0: none awaited), and how many
    // times the request of mRequestState has been made.
    UWORD mReplyCountdown = 0;
    SLONG mRequestState = -1;
    UBYTE mRequestAttempts = 0;
    bool mCompleteCalled = false;
};
