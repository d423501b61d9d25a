/*
 * Lets the monitor output listen at one tap point of a pair of inputs or zones. The manager takes
 * source, level and mute from messages, and the driver turns them into listen constants, channel
 * mapper feeds and a level word. A source change runs through a small state machine: ChangeSource
 * silences the output and asks for a tick, and ActionTick later routes the new source and restores
 * the level. Level and mute live in non-volatile cells, while the source is held in memory. The
 * driver builds and owns the manager, which calls back into it through a plain pointer.
 */
#include "UnitFirmware/Core/Audio/Blocks/MonitorManager.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "UnitFirmware/Core/Hardware/FPGAMixProc.h"
#include "UnitFirmware/Core/Hardware/FPGAMixProcManager.h"
#include "UnitFirmware/Core/Hardware/FPGAMonitorProc.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

namespace {

// The entries follow the order of kSource, kLevel and kMute, so a new parameter needs its payload
// kind at the same place.
const eParamPayload kMonitorPayloads[cMonitorManager::kNumberOfParameters] = {
    eParamPayload::eRecord, eParamPayload::eUWord, eParamPayload::eBool};

constexpr UWORD kMonitorFullSourceLength = 4;

struct sMonitorTapCode
{
    ULONG mPoint;
    ULONG mCode;
};

// AMM and FADER share code 80, so both select the same tap. GEQ_PEQ and LIMITER have no entry, so
// the lookup fails for them on an input.
constexpr sMonitorTapCode kMonitorInputTapCodes[] = {
    {nMonitor::MONITOR_PREAMP, 32},
    {nMonitor::MONITOR_TRIM, 96},
    {nMonitor::MONITOR_GATE, 352},
    {nMonitor::MONITOR_GATE_SC_FILTER, 240},
    {nMonitor::MONITOR_INSERT_RETURN_A, 368},
    {nMonitor::MONITOR_PEQ, 912},
    {nMonitor::MONITOR_COMP, 1376},
    {nMonitor::MONITOR_COMP_SC_FILTER, 1056},
    {nMonitor::MONITOR_INSERT_RETURN_B, 1392},
    {nMonitor::MONITOR_DELAY, 0},
    {nMonitor::MONITOR_AMM, 80},
    {nMonitor::MONITOR_FADER, 80},
};

// The first mix processor's points and the second's are one processor on this unit.
constexpr sMonitorTapCode kMonitorZoneTapCodes[] = {
    {nMonitor::MONITOR_INSERT_RETURN_A, 64},  {nMonitor::MONITOR_PEQ, 608},
    {nMonitor::MONITOR_GEQ_PEQ, 2128},        {nMonitor::MONITOR_COMP, 2432},
    {nMonitor::MONITOR_COMP_SC_FILTER, 2288}, {nMonitor::MONITOR_DELAY, 0},
    {nMonitor::MONITOR_FADER, 2464},          {nMonitor::MONITOR_LIMITER, 2528},
};

// The search reports success separately from the code because 0 is a valid code, the one for
// MONITOR_DELAY. On a miss, code keeps the value the caller gave it.
template <size_t tCount>
bool FindMonitorTapCode(const sMonitorTapCode (&table)[tCount], ULONG point, ULONG& code)
{
    for (const sMonitorTapCode& entry : table)
        if (entry.mPoint == point) {
            code = entry.mCode;
            return true;
        }
    return false;
}

} // namespace

bool nMonitor::InputTapCode(ULONG point, ULONG& code)
{
    return FindMonitorTapCode(kMonitorInputTapCodes, point, code);
}

bool nMonitor::ZoneTapCode(ULONG point, ULONG& code)
{
    return FindMonitorTapCode(kMonitorZoneTapCodes, point, code);
}

ULONG nMonitor::ListenUnitField(UBYTE channel)
{
    // The low three bits of the channel move to the top of the byte and the upper five to the
    // bottom. Channel 9 (0x09) rotates to 0x21 and the field becomes 0x210.
    const UBYTE rotated = UBYTE((channel << 5) | (channel >> 3));
    return ULONG(rotated) << 4;
}

// ---------------------------------------------------------------------------------------------

cMonitorManagerDriver::cMonitorManagerDriver(cNonVolatileStorageManager& storage, cFPGAInputProc* inputProcessor,
                                             cFPGAMixProcManager* mixProcessors, std::nullptr_t,
                                             cFPGAMonitorProc* monitor, cChannelMapper* channelMapper, UBYTE inputs,
                                             UBYTE zones)
    : mInputProcessor(inputProcessor)
    , mMixProcessors(mixProcessors)
    , mMonitor(monitor)
    , mChannelMapper(channelMapper)
    , mInputs(inputs)
    , mZones(zones)
{
    // Gives the output a defined level before the manager exists; the manager's constructor then
    // replaces it with the stored level and mute.
    SetMonitorLevel(0, false);
    // The manager's constructor already calls MonitorSilence and SetMonitorLevel on this driver,
    // so the processor and mapper pointers must be set by now. mManager is still empty during
    // those calls.
    mManager = MakeNetObject<cMonitorManager>(this, storage);
}

cMonitorManagerDriver::~cMonitorManagerDriver()
{
    // The manager goes first: nothing reaches this driver through it any more.
    mManager.reset();
}

void cMonitorManagerDriver::SetMonitorLevel(SWORD level, bool mute)
{
    if (!mMonitor)
        return;
    // Mute wins over the level. kLevelOff and anything below it give 0 without a table lookup.
    const ULONG coefficient =
        mute || level <= cMonitorManager::kLevelOff ? 0 : ULONG(GetProgramCoeffLookup().GetCoeffS1d23(level));
    mMonitor->SetMonitorPFLUtilityCoef(kLevelBlock, kLevelOffset, coefficient);
}

void cMonitorManagerDriver::MonitorSilence()
{
    if (mChannelMapper)
        mChannelMapper->MonitorInputsFromSilence();
}

void cMonitorManagerDriver::MonitorInputChannelPoint(UBYTE left, UBYTE right, ULONG point)
{
    if (mChannelMapper)
        mChannelMapper->MonitorInputsFromInputProcListens();
    ULONG code = 0;
    if (!nMonitor::InputTapCode(point, code)) {
        DEBUG_ERR_TRACE("Invalid Monitor Select Type");
        return;
    }
    if (!mInputProcessor)
        return;
    // Listen unit 0 carries the left channel and unit 1 the right, while both get the same tap
    // code. Left 9 and right 10 at MONITOR_PEQ write the fields 0x210 and 0x410, then 912 twice.
    mInputProcessor->WriteConstantsMemoryAsULONG(cFPGAInputProc::GetListenUnitPtr(0), nMonitor::ListenUnitField(left));
    mInputProcessor->WriteConstantsMemoryAsULONG(cFPGAInputProc::GetListenUnitPtr(1), nMonitor::ListenUnitField(right));
    mInputProcessor->WriteConstantsMemoryAsULONG(cFPGAInputProc::GetListenPointPtr(0), code);
    mInputProcessor->WriteConstantsMemoryAsULONG(cFPGAInputProc::GetListenPointPtr(1), code);
}

void cMonitorManagerDriver::MonitorZoneChannelPoint(UBYTE left, UBYTE right, ULONG point)
{
    // The lookup comes before any write, so a point that zones do not have leaves the mapper feeds
    // and the listen constants as they were.
    ULONG code = 0;
    if (!nMonitor::ZoneTapCode(point, code)) {
        DEBUG_ERR_TRACE("Invalid Monitor Select Type");
        return;
    }
    if (mChannelMapper)
        mChannelMapper->MonitorInputsFromMixProcListens();
    cFPGAMixProc* mix = mMixProcessors ? mMixProcessors->GetFPGAMixProc1() : nullptr;
    if (!mix)
        return;
    mix->WriteConstantsMemoryAsULONG(mix->GetListenUnitPtr(0), nMonitor::ListenUnitField(left));
    mix->WriteConstantsMemoryAsULONG(mix->GetListenUnitPtr(1), nMonitor::ListenUnitField(right));
    mix->WriteConstantsMemoryAsULONG(mix->GetListenPointPtr(0), code);
    mix->WriteConstantsMemoryAsULONG(mix->GetListenPointPtr(1), code);
}

void cMonitorManagerDriver::NewMonitorSettings(ULONG type, UBYTE left, UBYTE right, ULONG point, UBYTE)
{
    // Off is tested before the type, so it silences the monitor whatever type comes with it.
    if (point == nMonitor::MONITOR_OFF)
        MonitorSilence();
    else if (type == 1)
        MonitorZoneChannelPoint(left, right, point);
    else if (type == 0)
        MonitorInputChannelPoint(left, right, point);
    else
        DEBUG_ERR_TRACE("Unknown Channel Type");
}

// ---------------------------------------------------------------------------------------------

cMonitorManager::cMonitorManager(cMonitorManagerDriver* driver, cNonVolatileStorageManager& storage)
    : cProcessingBlock(cMonitorManagerDriver::kName, kNumberOfParameters, true, kMonitorPayloads, eNoStoreMessages,
                       nullptr, false)
    , mDriver(driver)
    , mRecord(storage, kStartSentinel, kEndSentinel)
{
    // The tick has work only while a source change waits.
    SetTicksOnRequest();
    // mSource starts as off, so the mapper feeds are made to agree with it before any message can
    // arrive.
    if (mDriver)
        mDriver->MonitorSilence();
    // The allocation order, level and then mute, decides where each cell lies in the record.
    // Swapping the two would misread records that are already stored.
    mLevel = mRecord.Allocate<SWORD>();
    mMute = mRecord.Allocate<UBYTE>();
    // Without a usable stored record the monitor starts at 0 dB and unmuted. The sentinels are
    // written last, once both cells hold values.
    if (!mRecord.Close()) {
        mLevel.Set(0);
        mMute.Set(0);
        mRecord.WriteSentinels();
    }
    WriteLevel();
}

cMonitorManager::~cMonitorManager()
{
    // Done in the destructor body, while the members that a message or tick would use still exist.
    Unregister();
}

void cMonitorManager::WriteLevel()
{
    if (mDriver)
        mDriver->SetMonitorLevel(GetLevel(), GetMute());
}

bool cMonitorManager::ChangeSource(const sSource& source)
{
    // The comparison is with the source last asked for, which may still be waiting to be routed.
    // Repeating a request therefore does not restart the countdown.
    if (source == mSource)
        return false;
    mSource = source;
    // A different source that arrives during a wait starts the count again, so only the latest one
    // is routed.
    mCountdown = kCountdown;
    mState = eCounting;
    // The output goes silent before the routing changes, so the switch itself is not heard. The
    // stored level and mute stay untouched, and WriteLevel can bring them back.
    if (mDriver)
        mDriver->SetMonitorLevel(kLevelOff, true);
    RequestOwnTick();
    return true;
}

void cMonitorManager::NewMonitorSource(UBYTE slot, ULONG point, ULONG type, UBYTE left, UBYTE right)
{
    if (slot != 0)
        return;
    sSource source;
    source.mPoint = point;
    // Type and channels are taken only for points 1 to 14.
    if (point >= 1 && point <= kLastPoint) {
        source.mType = type;
        source.mLeft = left;
        source.mRight = right;
    } else {
        // Type 2 is neither input nor zone. The channels keep their default of 1, so requests for
        // off compare equal whatever channels they were given.
        source.mType = kNoChannelType;
    }
    ChangeSource(source);
}

void cMonitorManager::ClearAllMonitorSource()
{
    // Subscribers are told at once, while the routing itself still waits for the ticks.
    if (!ChangeSource(sSource{}))
        return;
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(GetHandle());
    mOutgoingMessage.SetMethod(UWORD(PARAMETER_BASE + kSource));
    mOutgoingMessage.SetLength(1);
    mOutgoingMessage.SetDataBufferUBYTE(0, 0);
    InformOtherObjects(mOutgoingMessage);
}

// With kCountdown at 3, the first two ticks bring the count to 2 and 1, the third moves to eApply,
// and the fourth falls out of the switch and routes the source.
void cMonitorManager::ActionTick()
{
    switch (mState) {
    case eIdle: return;
    case eCounting:
        if (mCountdown <= 1)
            mState = eApply;
        else
            --mCountdown;
        // Ticks come only on request, so each waiting tick has to ask for the next one. Without
        // this the change would stop halfway with the output still silent.
        RequestOwnTick();
        return;
    case eApply: break;
    }
    if (mDriver) {
        if (mSource.mPoint == nMonitor::MONITOR_OFF)
            mDriver->MonitorSilence();
        else
            mDriver->NewMonitorSettings(mSource.mType, mSource.mLeft, mSource.mRight, mSource.mPoint, 0);
    }
    // Reads the cells now, after the routing, so a level or mute changed during the wait is the
    // one that takes effect.
    WriteLevel();
    mState = eIdle;
}

UWORD cMonitorManager::ParameterPayloadLength(UWORD index) const
{
    // Off is sent as its point byte alone, so the length given here is 1. ParameterMessage asks
    // for the full four bytes once it has seen a point that needs them.
    return index == kSource ? 1 : cProcessingBlock::ParameterPayloadLength(index);
}

bool cMonitorManager::ParameterMessage(const cVNNetMessage& message)
{
    const UWORD index = ParameterIndex(message.GetMethod());
    switch (index) {
    case kSource: {
        const ULONG point = message.GetDataBufferUBYTE(0);
        if (point >= 1 && point <= kLastPoint) {
            if (!PayloadHasLength(message, kMonitorFullSourceLength))
                return false;
            const ULONG type = message.GetDataBufferUBYTE(1);
            const UBYTE left = message.GetDataBufferUBYTE(2);
            const UBYTE right = message.GetDataBufferUBYTE(3);
            // A channel the unit does not have would be routed as some other channel's bits.
            const UBYTE channels =
                type == 1 ? (mDriver ? mDriver->GetNumberOfZones() : 0) : (mDriver ? mDriver->GetNumberOfInputs() : 0);
            // Channels count from 0, so with 64 inputs 63 is accepted and 64 refused. Without a
            // driver the limit is 0, and every input or zone channel is refused.
            if ((type == 0 || type == 1) && (left >= channels || right >= channels)) {
                DEBUG_ERR_TRACE("%s - monitor source channel %d or %d beyond the unit's %d, refused", NameText(),
                                int(left), int(right), int(channels));
                return false;
            }
            NewMonitorSource(0, point, type, left, right);
        } else {
            NewMonitorSource(0, point, 0, 1, 1);
        }
        return true;
    }
    case kLevel:
        mLevel.Set(UWORDToGain(ParameterPayload(message)));
        WriteLevel();
        return false;
    case kMute:
        mMute.Set(BoolToUBYTE(ParameterPayload(message) != 0));
        WriteLevel();
        return false;
    default: return false;
    }
}

// The source is a record and does not fit one UWORD, so it is answered by UpdateNewObject instead.
bool cMonitorManager::ParameterValue(UWORD index, UWORD& value) const
{
    switch (index) {
    case kLevel: value = GainToUWORD(GetLevel()); return true;
    case kMute: value = GetMute() ? 1 : 0; return true;
    default: return false;
    }
}

void cMonitorManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    if (sourceMethod != PARAMETER_BASE + kSource) {
        cProcessingBlock::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    // The reply has the same two forms as a source message: four bytes for points 1 to 14,
    // otherwise a single 0. During a wait it already names the new source.
    if (mSource.mPoint >= 1 && mSource.mPoint <= kLastPoint) {
        mReplyMessage.SetLength(kMonitorFullSourceLength);
        mReplyMessage.SetDataBufferUBYTE(UBYTE(mSource.mPoint), 0);
        mReplyMessage.SetDataBufferUBYTE(UBYTE(mSource.mType), 1);
        mReplyMessage.SetDataBufferUBYTE(mSource.mLeft, 2);
        mReplyMessage.SetDataBufferUBYTE(mSource.mRight, 3);
    } else {
        mReplyMessage.SetLength(1);
        mReplyMessage.SetDataBufferUBYTE(0, 0);
    }
    SyscallSendMessage(mReplyMessage);
}
