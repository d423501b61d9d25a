/*
 * Asks a unit for its identity through a chain of messages, then sends it changes on demand. A
 * search by path yields a connection and a handle, which address the later requests.
 * EntrypointMessage checks an answer's sender and length, ProcessEvent looks up the next state and
 * action, and the action stores the answer and sends the next request. ActionTick covers silence
 * by repeating the search or request until the attempts run out. The enquiry shares one outgoing
 * message, which also carries the made-up answers for steps that firmware 1.0 and 1.1 lack.
 */
#include "Common/Discovery/DiscoveryObjectBase.h"

#include "AES-Standards/Convert.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/StringCopy.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <cstring>
#include <string>

namespace {

/// Copies the text in the first sourceLength bytes (up to a NUL) into destination, cut to
/// destinationSize - 1 characters and always terminated; never reads past sourceLength.
void CopyBoundedText(char* destination, size_t destinationSize, const UBYTE* source, size_t sourceLength)
{
    size_t n = 0;
    // The n + 1 keeps one place for the terminator: a 16-byte destination takes at most 15
    // characters. The size must be at least 1, since the terminator is written even when nothing
    // is copied.
    while (n + 1 < destinationSize && n < sourceLength && source[n] != 0) {
        destination[n] = char(source[n]);
        ++n;
    }
    destination[n] = '\0';
}

struct sUnitSize
{
    // Compared as a prefix of the unit's type text, because the same text goes on to carry the
    // firmware version.
    const char* mTypeName;
    nVDXUnitType::eVDXUnitType mType;
    UBYTE mInputs;
    UBYTE mMixes;
    UBYTE mLocalOutputs;
    UBYTE mMicPres;
    UBYTE mPlaybackSlots;
};

// A type text that matches no row leaves the unit type at NUMBER_OF_VDX_UNIT_TYPES and the counts
// at 0.
const sUnitSize kUnitSizes[] = {
    {"VDX-L-Unit", nVDXUnitType::VDX_L_ORVEL, 64, 64, 12, 12, 3},
    {"VDX-M-Unit", nVDXUnitType::VDX_M_PEMBLE, 32, 32, 12, 12, 2},
    {"VDX-T-Unit", nVDXUnitType::VDX_T_TAVISH, 16, 16, 8, 8, 2},
};

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

// clang-format off
const cDiscoveryObjectBase::sTransition cDiscoveryObjectBase::FSM[kNumberOfStates][3] = {
    // reply OK     reply FAIL   retry timer
    {{2, 3},        {1, 0},      {0, 1}},  // 0 finding the identification object
    {{1, 1},        {1, 1},      {0, 2}},  // 1 waiting to search again
    {{3, 5},        {2, 4},      {2, 1}},  // 2 unit type
    {{4, 7},        {3, 6},      {3, 1}},  // 3 unit name
    {{5, 9},        {4, 8},      {4, 1}},  // 4 network settings
    {{6, 11},       {5, 10},     {5, 1}},  // 5 LPC version
    {{7, 13},       {6, 12},     {6, 1}},  // 6 DIP switches
    {{8, 15},       {7, 14},     {7, 1}},  // 7 expansion module type
    {{9, 17},       {8, 16},     {8, 1}},  // 8 IP and MAC addresses
    {{10, 19},      {9, 18},     {9, 1}},  // 9 boot status
    {{10, 1},       {10, 1},     {10, 1}}, // 10 complete
};
// clang-format on

cDiscoveryObjectBase::cDiscoveryObjectBase(const char* name, const char* unitHostName, const char* targetObjectName,
                                           UWORD numberOfParameters, UBYTE maximumAttempts)
    : cNetObject(name, numberOfParameters, true, false)
    , mMaximumAttempts(maximumAttempts)
{
    // At most 16 characters of the host, then the separator the router splits on.
    char host[17] = {};
    // Cutting the host first guarantees room for the slash: 16 characters, the slash and the
    // terminator fill the 18 bytes of mHostPrefix exactly. An empty host gets no slash, so the
    // search path is then the bare object name.
    VNStrlcpy(host, unitHostName ? unitHostName : "", sizeof host);
    VNStrlcpy(mHostPrefix, host, sizeof mHostPrefix);
    if (mHostPrefix[0] != '\0')
        VNStrlcat(mHostPrefix, "/", sizeof mHostPrefix);
    VNStrlcpy(mTargetObjectName, targetObjectName ? targetObjectName : "", sizeof mTargetObjectName);
    // The tick has work only while a search waits to be made again or an answer is awaited.
    SetTicksOnRequest();
    // Comes last because the search path is built from the prefix and the target name set above,
    // and because it already asks for a tick.
    FindZRBoxIdentification();
}

cDiscoveryObjectBase::~cDiscoveryObjectBase()
{
    // Done in this body, while the members used by EntrypointMessage and ActionTick still exist;
    // the base destructor runs only after they are destroyed.
    Unregister();
}

void cDiscoveryObjectBase::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    // Checked before anything else, so a stray reply neither advances the state nor uses up an
    // attempt. The time-out of the real request keeps running.
    if ((method == M_REPLY_OK || method == M_REPLY_FAIL) && !FromWhomItAsked(message)) {
        DEBUG_ERR_TRACE("Answer to the unit identity enquiry in state %d from connection %d, object %d ignored: "
                        "not whom it asked",
                        int(mState), int(message.GetConnectionId()), int(message.GetSource()));
        return;
    }
    switch (method) {
    case M_REPLY_OK:
        if (!AnswerFitsLayout(message)) {
            DEBUG_ERR_TRACE("Short answer (%d bytes) to the unit identity enquiry in state %d, rejected",
                            message.GetLength(), int(mState));
            // A short answer takes the table's failure path, so the Store methods can read their
            // fixed offsets without checking lengths themselves.
            ProcessEvent(eReplyFail, message);
            return;
        }
        ProcessEvent(eReplyOk, message);
        return;
    case M_REPLY_FAIL: ProcessEvent(eReplyFail, message); return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

bool cDiscoveryObjectBase::FromWhomItAsked(const cVNNetMessage& message) const
{
    switch (mState) {
    case eComplete: return true; // nothing changes any more
    case eFindingIdentification:
    case eWaitingToSearchAgain:
        // This must build the same path as FindZRBoxIdentification sends, or the search's own
        // answers would be ignored. No handle is known yet in these states, so the path is what
        // ties an answer to the search.
        return cSeekObject::IsRouterAnswerFor(message, (std::string(mHostPrefix) + mTargetObjectName).c_str());
    default: return message.GetConnectionId() == mUnitConnectionId && message.GetSource() == mIdentificationHandle;
    }
}

bool cDiscoveryObjectBase::AnswerFitsLayout(const cVNNetMessage& message) const
{
    const UWORD length = message.GetLength();
    switch (mState) {
    case eFindingIdentification: return length >= 2;
    // The type text has no fixed length, so a NUL somewhere within the payload is what shows that
    // it arrived whole.
    case eAwaitingUnitType: return length > 0 && std::memchr(message.GetDataBuffer(), 0, length) != nullptr;
    case eAwaitingUnitName: return length >= kUnitNameLength;
    case eAwaitingNetworkSettings: return length >= kNetworkSettingsLength;
    case eAwaitingLPCVersion: return length >= kLPCVersionLength;
    case eAwaitingDIPSwitches: return length >= kDIPSwitchesShortLength;
    case eAwaitingExpansionModule: return length >= 1;
    // Empty is accepted because it means that no addresses are known; ProcessEvent also uses it to
    // stand for the request that some firmware lacks.
    case eAwaitingIPAndMAC: return length == 0 || length >= kIPAndMACLength;
    case eAwaitingBootStatus: return length >= 1;
    default:
        // Cells that only report; nothing is read.
        return true;
    }
}

void cDiscoveryObjectBase::ActionTick()
{
    CountDown();
    if (TickIsDue())
        RequestOwnTick();
}

bool cDiscoveryObjectBase::TickIsDue() const
{
    // The waiting state needs naming on its own, since its pause runs in mRetryCountdown while
    // mReplyCountdown is 0.
    return mState == eWaitingToSearchAgain || (mState != eComplete && mReplyCountdown != 0);
}

void cDiscoveryObjectBase::CountDown()
{
    if (mState == eWaitingToSearchAgain) {
        // The constructor's search counts as attempt 1, so a maximum of 12 allows 12 searches.
        // After the last one fails, the next tick ends the enquiry without a further pause, and
        // the found flag is still false.
        if (mAttemptCount >= mMaximumAttempts) {
            mState = eComplete;
            Complete();
            return;
        }
        if (--mRetryCountdown == 0) {
            // Reloaded before the event so that the next failed search gets its full pause again:
            // 125 ticks of 20 ms, or 2.5 s.
            mRetryCountdown = kRetryTicks;
            ProcessEvent(eRetryTimer, mOutgoingMessage);
            ++mAttemptCount;
        }
        return;
    }
    // The test for 0 comes before the decrement, because an unsigned countdown would wrap to 65535
    // and start a time-out that nobody asked for.
    if (mState == eComplete || mReplyCountdown == 0 || --mReplyCountdown != 0)
        return;
    if (mState == eFindingIdentification) {
        // Silence counts as a failed search, so the search is retried like a missing object.
        DEBUG_ERR_TRACE("No answer to the search for \"%s%s\"", mHostPrefix, mTargetObjectName);
        mOutgoingMessage.SetLength(0);
        // Leads to the waiting state, so a silent search costs about 7.5 s per attempt: 250 ticks
        // of time-out and then 125 of pause.
        ProcessEvent(eReplyFail, mOutgoingMessage);
        return;
    }
    DEBUG_ERR_TRACE("No answer to the unit identity enquiry in state %d", int(mState));
    RepeatRequest();
}

// Runs one table cell, and loops only when a step has no request to send and must be answered on
// the spot. The message is read only by actions that store an answer; for the others it is a
// filler.
void cDiscoveryObjectBase::ProcessEvent(eEvent event, cVNNetMessage& firstMessage)
{
    cVNNetMessage* message = &firstMessage;
    for (;;) {
        if (mState < 0 || mState >= kNumberOfStates || event < eReplyOk || event > eRetryTimer) {
            DEBUG_ERR_TRACE("Unit identity enquiry in bad state %d, event %d", int(mState), int(event));
            return;
        }
        const sTransition& cell = FSM[mState][event];
        // Set before the action runs, because SendRequest counts attempts by the state it finds,
        // and an action may call ProcessEvent again or end the enquiry by setting eComplete.
        mState = cell.mNextState;
        // No answer is awaited in these two states. In the others the countdown is left alone, so
        // a failed answer that sends nothing still has its time-out.
        if (mState == eWaitingToSearchAgain || mState == eComplete)
            mReplyCountdown = 0;
        if (mState == eWaitingToSearchAgain)
            RequestOwnTick();

        bool goOn = false;
        switch (cell.mAction) {
        // Actions 6, 8, 10 and 18 are failed answers for the unit name, network settings, LPC
        // version and boot status. They send nothing at once; the running time-out repeats the
        // request. Failures in the other request states (actions 4, 12, 14 and 16) ask again
        // immediately.
        case 0:
        case 6:
        case 8:
        case 10:
        case 18: break;
        case 1: DEBUG_ERR_TRACE("ACTION_ERROR"); break;
        case 2: FindZRBoxIdentification(); break;
        // In this and the later storing actions the store must come first: the next request may
        // depend on what was stored, and it overwrites mOutgoingMessage, which may be the very
        // message being read.
        case 3:
            StoreZRBoxId(*message);
            FindUnitType();
            break;
        case 4: FindUnitType(); break;
        case 5:
            StoreUnitType(*message);
            FindUnitName();
            break;
        case 7:
            StoreUnitName(*message);
            FindNetworkSettings();
            break;
        case 9:
            StoreNetworkSettings(*message);
            FindLPCVersion();
            break;
        case 11:
            StoreLPCVersion(*message);
            FindDIPSwitchSettings();
            break;
        case 12: FindDIPSwitchSettings(); break;
        case 13:
            StoreDIPSwitchSettings(*message);
            FindExpansionModuleType();
            break;
        case 14: FindExpansionModuleType(); break;
        case 15:
            StoreExpansionModuleType(*message);
            goOn = !FindIPAndMACAddresses();
            break;
        case 16: goOn = !FindIPAndMACAddresses(); break;
        case 17:
            StoreIPAndMACAddresses(*message);
            FindBootStatus();
            break;
        case 19:
            StoreBootStatus(*message);
            CreateAssignmentsAfterStoreBootStatus();
            break;
        default: DEBUG_ERR_TRACE("Unhandle action in ZR identification object, %d", int(cell.mAction)); break;
        }
        if (!goOn)
            return;
        // The firmware has no IP-and-MAC request: the step goes on as if an empty answer came.
        event = eReplyOk;
        // FindIPAndMACAddresses has just emptied this message, so the next pass stores blank
        // addresses and moves on to the boot status.
        message = &mOutgoingMessage;
    }
}

// Also used for every repeated search. The path always fits: at most 17 characters of prefix and
// 63 of name, against 128 bytes.
void cDiscoveryObjectBase::FindZRBoxIdentification()
{
    char path[128] = {};
    VNStrlcpy(path, mHostPrefix, sizeof path);
    VNStrlcat(path, mTargetObjectName, sizeof path);
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.SetConnectionId(0);
    mOutgoingMessage.SetDestination(cRegistryRouter::kRouterHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(M_REG_FIND_OBJECT);
    mOutgoingMessage.AppendDataBufferString(path);
    // Armed before sending, so that it cannot overwrite what handling the answer does to the
    // countdown.
    mReplyCountdown = kReplyTimeoutTicks;
    RequestOwnTick();
    SyscallSendMessage(mOutgoingMessage);
}

void cDiscoveryObjectBase::SendRequest(UWORD method)
{
    // The same state means the same request again, whether after silence or a failed answer. With
    // a maximum of 12, a silent unit is asked 12 times, 5 s apart, and the enquiry gives up about
    // 60 s after the first request.
    if (mRequestState == mState) {
        if (mRequestAttempts >= mMaximumAttempts) {
            DEBUG_ERR_TRACE("Unit identity request %d made %d times without an answer", int(method),
                            int(mRequestAttempts));
            GiveUp();
            return;
        }
        ++mRequestAttempts;
    } else {
        mRequestState = mState;
        mRequestAttempts = 1;
    }
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.SetConnectionId(mUnitConnectionId);
    mOutgoingMessage.SetDestination(mIdentificationHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    mReplyCountdown = kReplyTimeoutTicks;
    RequestOwnTick();
    SyscallSendMessage(mOutgoingMessage);
}

void cDiscoveryObjectBase::RepeatRequest()
{
    switch (mState) {
    case eAwaitingUnitType: FindUnitType(); break;
    case eAwaitingUnitName: FindUnitName(); break;
    case eAwaitingNetworkSettings: FindNetworkSettings(); break;
    case eAwaitingLPCVersion: FindLPCVersion(); break;
    case eAwaitingDIPSwitches: FindDIPSwitchSettings(); break;
    case eAwaitingExpansionModule: FindExpansionModuleType(); break;
    case eAwaitingIPAndMAC:
        // False means that nothing was sent and mOutgoingMessage is empty, so it is passed on as
        // the answer; otherwise the enquiry would stay in this state.
        if (!FindIPAndMACAddresses())
            ProcessEvent(eReplyOk, mOutgoingMessage);
        break;
    case eAwaitingBootStatus: FindBootStatus(); break;
    default: break;
    }
}

void cDiscoveryObjectBase::GiveUp()
{
    mState = eComplete;
    mReplyCountdown = 0;
    // The handle may well be known by now, but clearing the flag reports failure to the owner and
    // also makes the setters refuse.
    mBoxIdentificationFound = false;
    Complete();
}

void cDiscoveryObjectBase::Complete()
{
    if (mCompleteCalled)
        return;
    // Set before the call, so that a nested call cannot notify the owner twice.
    mCompleteCalled = true;
    InitialEnquiryComplete();
}

void cDiscoveryObjectBase::FindExpansionModuleType()
{
    // Relies on StoreUnitType having run. A version too short to read leaves the major number at
    // 0, so the request is sent.
    if (mFirmwareMajor == 1 && mFirmwareMinor == 0) {
        // Firmware 1.0 has no such request: go on as if the unit had answered "no module".
        mOutgoingMessage.SetLength(0);
        mOutgoingMessage.AppendDataBufferUBYTE(kNoExpansionModule);
        // Runs inside the ProcessEvent call that led here. That is sound because the state is
        // already eAwaitingExpansionModule, and the outer call returns without touching anything
        // more.
        ProcessEvent(eReplyOk, mOutgoingMessage);
        return;
    }
    SendRequest(M_EXPANSION_MODULE_TYPE);
}

bool cDiscoveryObjectBase::FindIPAndMACAddresses()
{
    if (mFirmwareMajor == 1 && (mFirmwareMinor == 0 || mFirmwareMinor == 1)) {
        mOutgoingMessage.SetLength(0);
        return false;
    }
    SendRequest(M_IP_AND_MAC_ADDRESSES);
    // Also true when SendRequest gave up, which keeps the caller from going on with an enquiry
    // that has ended.
    return true;
}

// ---------------------------------------------------------------------------------------------
// Answers. Each is called only with a payload that AnswerFitsLayout accepted.

void cDiscoveryObjectBase::StoreZRBoxId(cVNNetMessage& message)
{
    // Taken from the answer, not from the search, which was sent with connection 0. Together with
    // the handle it addresses each later request and is what FromWhomItAsked compares answers
    // with.
    mUnitConnectionId = message.GetConnectionId();
    mIdentificationHandle = message.GetDataBufferUWORD(0);
    mBoxIdentificationFound = true;
}

void cDiscoveryObjectBase::StoreUnitType(cVNNetMessage& message)
{
    CopyBoundedText(mUnitTypeText, sizeof mUnitTypeText, message.GetDataBuffer(), message.GetLength());
    for (const sUnitSize& size : kUnitSizes) {
        if (std::strncmp(mUnitTypeText, size.mTypeName, std::strlen(size.mTypeName)) != 0)
            continue;
        mUnitType = size.mType;
        mNumberOfInputs = size.mInputs;
        mNumberOfMixes = size.mMixes;
        mNumberOfLocalOutputs = size.mLocalOutputs;
        mNumberOfMicPres = size.mMicPres;
        mNumberOfPlaybackSlots = size.mPlaybackSlots;
        break;
    }

    // Searched from the end because the type names themselves begin with a "V".
    const char* v = std::strrchr(mUnitTypeText, 'V');
    if (!v) {
        DEBUG_ERR_TRACE("Unit type \"%s\" holds no version", mUnitTypeText);
        return;
    }
    VNStrlcpy(mVersionText, v, sizeof mVersionText);
    // The digits sit one, three and four places after the "V"; a shorter text leaves them alone.
    if (std::strlen(v) < 5) {
        DEBUG_ERR_TRACE("Unit type \"%s\" holds no whole version", mUnitTypeText);
        return;
    }
    // A text ending in "V1.23" gives major 1, minor 2 and third digit 3; "V1.2b" gives letter b
    // instead, and the third digit stays 0. The character at v[2] is skipped unchecked.
    mFirmwareMajor = UBYTE(v[1] - '0');
    mFirmwareMinor = UBYTE(v[3] - '0');
    if (IsAsciiLetter(v[4])) {
        mFirmwareLetter = v[4];
        mHasLetter = true;
    } else {
        mFirmwareThirdDigit = UBYTE(v[4] - '0');
    }
}

void cDiscoveryObjectBase::StoreUnitName(cVNNetMessage& message)
{
    // The last of the 17 bytes is left out, so a name without a terminator is still cut at 16
    // characters.
    CopyBoundedText(mUnitName, sizeof mUnitName, message.GetDataBuffer(), kUnitNameLength - 1);
}

void cDiscoveryObjectBase::StoreNetworkSettings(cVNNetMessage& message)
{
    const UBYTE* block = message.GetDataBuffer();
    mDHCPEnabled = block[0] != 0;
    char* const fields[] = {mIPAddress, mSubnetMask, mGateway, mDNS1, mDNS2};
    for (int i = 0; i < 5; ++i) {
        // The 16th byte of each field is not part of the text.
        char* text = fields[i];
        // Byte 0 is the DHCP flag, so the five fields start at 1, 17, 33, 49 and 65 and end with
        // byte 80, the last of the 81.
        CopyBoundedText(text, kNetworkFieldLength, block + 1 + i * kNetworkFieldLength, kNetworkFieldLength - 1);
        // Fields may be padded with spaces, as SetNetworkSettings pads them; without the trim the
        // padding would become part of the address text.
        for (size_t end = std::strlen(text); end > 0 && text[end - 1] == ' '; --end)
            text[end - 1] = '\0';
    }
}

void cDiscoveryObjectBase::StoreLPCVersion(cVNNetMessage& message)
{
    CopyBoundedText(mLPCVersion, sizeof mLPCVersion, message.GetDataBuffer(), message.GetLength());
}

void cDiscoveryObjectBase::StoreDIPSwitchSettings(cVNNetMessage& message)
{
    // Only an answer of exactly 6 bytes sets all six switches. Any other accepted length sets the
    // first four, and switches 5 and 6 keep their initial false.
    const int count = message.GetLength() == kDIPSwitchesLength ? 6 : 4;
    for (int i = 0; i < count; ++i)
        mDIPSwitches[i] = UBYTEToBool(message.GetDataBufferUBYTE(i));
}

void cDiscoveryObjectBase::StoreExpansionModuleType(cVNNetMessage& message)
{
    mExpansionModuleType = message.GetDataBufferUBYTE(0);
}

void cDiscoveryObjectBase::StoreIPAndMACAddresses(cVNNetMessage& message)
{
    if (message.GetLength() == 0) {
        mActualIPAddress[0] = '\0';
        mMACAddress[0] = '\0';
        return;
    }
    // Each text is terminated inside its own field, so an unterminated address never runs on.
    CopyBoundedText(mActualIPAddress, sizeof mActualIPAddress, message.GetDataBuffer(), 16);
    // The MAC text takes 17 characters from offset 16, so 33 of the 34 bytes are read and the last
    // is ignored.
    CopyBoundedText(mMACAddress, sizeof mMACAddress, message.GetDataBuffer() + 16, 17);
}

void cDiscoveryObjectBase::StoreBootStatus(cVNNetMessage& message)
{
    mBootStatus = message.GetDataBufferUBYTE(0);
}

// ---------------------------------------------------------------------------------------------
// Setters

bool cDiscoveryObjectBase::SendToIdentification(UWORD method, const UBYTE* payload, UWORD length, const char* what)
{
    if (!mBoxIdentificationFound) {
        DEBUG_ERR_TRACE("%s: the unit's \"%s\" has not been found", what, mTargetObjectName);
        return false;
    }
    // A message of its own, because the setters run on the GUI thread while the enquiry may be
    // using mOutgoingMessage on the Syscall thread. True means only that it was sent, not that the
    // unit accepted it.
    cVNNetMessage message;
    message.SetConnectionId(mUnitConnectionId);
    message.SetDestination(mIdentificationHandle);
    message.SetSource(mHandle);
    message.SetMethod(method);
    if (length)
        message.AppendDataBufferUBYTES(payload, length);
    SyscallSendMessage(message);
    return true;
}

bool cDiscoveryObjectBase::SetUnitName(const char* name)
{
    // Goes through the sender just for its report and false result, before the stored name
    // changes, so GetUnitName does not show a name that was never sent.
    if (!mBoxIdentificationFound)
        return SendToIdentification(M_SET_UNIT_NAME, nullptr, 0, "Set unit name");
    VNStrlcpy(mUnitName, name ? name : "", sizeof mUnitName);
    UBYTE payload[kUnitNameLength] = {};
    // The stored name has at most 16 characters, so with its terminator it fits the 17 bytes;
    // zeros fill the rest.
    std::memcpy(payload, mUnitName, std::strlen(mUnitName) + 1);
    return SendToIdentification(M_SET_UNIT_NAME, payload, kUnitNameLength, "Set unit name");
}

bool cDiscoveryObjectBase::SetNetworkSettings(bool dhcpEnabled, const char* ipAddress, const char* subnetMask,
                                              const char* gateway, const char* dns1, const char* dns2)
{
    if (!mBoxIdentificationFound)
        return SendToIdentification(M_SET_NETWORK_SETTINGS, nullptr, 0, "Set network settings");
    UBYTE block[kNetworkSettingsLength];
    // The block carries no terminators: each text is at most 15 characters, so every 16-byte field
    // ends in at least one space. A 9-character address fills bytes 1 to 9 and leaves spaces in 10
    // to 16. A null text becomes a field of spaces.
    std::memset(block, ' ', sizeof block);
    block[0] = dhcpEnabled ? 1 : 0;
    mDHCPEnabled = dhcpEnabled;
    const char* const texts[] = {ipAddress, subnetMask, gateway, dns1, dns2};
    char* const fields[] = {mIPAddress, mSubnetMask, mGateway, mDNS1, mDNS2};
    for (int i = 0; i < 5; ++i) {
        VNStrlcpy(fields[i], texts[i] ? texts[i] : "", kNetworkFieldLength);
        std::memcpy(block + 1 + i * kNetworkFieldLength, fields[i], std::strlen(fields[i]));
    }
    return SendToIdentification(M_SET_NETWORK_SETTINGS, block, kNetworkSettingsLength, "Set network settings");
}

bool cDiscoveryObjectBase::RequestSyncFS()
{
    return SendToIdentification(M_SYNC_FS, nullptr, 0, "Sync file system");
}

bool cDiscoveryObjectBase::RequestReboot()
{
    return SendToIdentification(M_REBOOT, nullptr, 0, "Reboot");
}
