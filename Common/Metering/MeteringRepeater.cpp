/*
 * Splits a unit's raw meter blocks into one parameter per channel, mix, band or monitor point and
 * sends each to its subscribers. EntrypointMessage hands a block to its repeat method, which
 * passes values through Smoothed, where rise, fall and peak hold are applied, or through
 * Unsmoothed; the raw block is then relayed as it came. mHighest gathers across the input and mix
 * blocks until AfterMixBlock sends and clears it. Meter informs share mOutgoingMessage, so each is
 * filled and sent before the next. The raw feed is linked and unlinked through the system builder
 * as subscribers come and go.
 */
#include "Common/Metering/MeteringRepeater.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMethods.h"

#include <algorithm>
#include <cstdio>

namespace {

// The high byte comes first. Going through UWORD keeps the bit pattern before the sign is applied:
// FF 38 is 0xFF38, which reads as -200.
inline SWORD ReadSWORD(const UBYTE* at)
{
    return SWORD(UWORD((UWORD(at[0]) << 8) | at[1]));
}

inline void PutSWORD(UBYTE* at, SWORD value)
{
    at[0] = UBYTE(UWORD(value) >> 8);
    at[1] = UBYTE(value);
}

inline SWORD ClampToSWORD(int value)
{
    return SWORD(std::clamp(value, -32768, 32767));
}

// Types 13 and 17 name the same meters as 11 and 16.
constexpr UWORD kMeterTypeBase[21] = {0,    4104, 4168, 4232, 4296, 4424, 4488, 4552, 4616, 4744, 4808,
                                      5000, 4936, 5000, 5064, 5192, 5320, 5320, 5128, 5448, 4680};

// The mix block's smoothed values 0 to 7, in block order.
constexpr UWORD kMixSmoothed[8] = {cMeteringRepeaterBase::M_MIX_POST_EXT_IN,  cMeteringRepeaterBase::M_MIX_POST_MATRIX,
                                   cMeteringRepeaterBase::M_MIX_POST_PEQ,     cMeteringRepeaterBase::M_MIX_POST_GEQ,
                                   cMeteringRepeaterBase::M_MIX_POST_COMP,    cMeteringRepeaterBase::M_MIX_POST_FADER,
                                   cMeteringRepeaterBase::M_MIX_POST_LIMITER, cMeteringRepeaterBase::M_MIX_COMP_SC};

// A repeater built before its unit's "Mixer" exists (or for a unit without one) must not hold the
// system builder's queue for ever: the link is dropped, and the post-fader meters stay off.
void MixerGainLinkFailed(sParameterLinkingCommand* command)
{
    DEBUG_NOTIF_TRACE("Metering repeater: no \"%s\" to take the input gains from; post-fader meters stay off",
                      command->mSourcePath);
}

// Silent, so that a missing mixer is reported for input 0 and not again for each further input.
void LaterMixerGainLinkFailed(sParameterLinkingCommand*) { }

} // namespace

UWORD GetMeteringParameter(int type, UBYTE index)
{
    if (type < METER_INPUT_POST_DIG_ATT || type > METER_INPUT_POST_FADER) {
        DEBUG_ERR_TRACE("Unknown MeteringPoint = %d", type);
        return 0;
    }
    // index is added unchecked and some bases are just 64 apart, so callers keep it below 64: type
    // 3 with index 5 gives 4232 + 5 = 4237, while index 64 would land on type 4's first parameter.
    return UWORD(kMeterTypeBase[type] + index);
}

cMeteringRepeaterBase::cMeteringRepeaterBase(const char* name, bool ownBallistics, const char* pathPrefix, UBYTE inputs,
                                             UBYTE mixes)
    : cNetObject(name, kNumberOfParameters, false, false)
    , mInputs(std::min<UBYTE>(inputs, 64))
    , mMixes(std::min<UBYTE>(mixes, 64))
    , mOwnBallistics(ownBallistics)
{
    // Until the mixer delivers a gain, its input's post-fader meter stays off instead of showing
    // the pre-fader level.
    std::fill(std::begin(mInputTotalGain), std::end(mInputTotalGain), kMeterOff);
    // The analyser summary is the longest inform: no new buffer on any block.
    mOutgoingMessage.SetMinCapacity(2 * kAnalyserBands + 1);

    if (!gSystemBuilder || !GetName())
        return;
    char mixer[sParameterLinkingCommand::kPathSize];
    std::snprintf(mixer, sizeof mixer, "%sMixer", pathPrefix ? pathPrefix : "");
    for (UBYTE i = 0; i < mInputs; ++i) {
        sParameterLinkingCommand command;
        command.SetSourcePath(mixer);
        command.SetDestinationPath(GetName());
        command.SourceParam = UWORD(kMixerTotalGain + i);
        command.DestParam = UWORD(M_INPUT_TOTAL_GAIN + i);
        command.Sync = 1;
        command.mLinkFailedCallback = i == 0 ? MixerGainLinkFailed : LaterMixerGainLinkFailed;
        gSystemBuilder->AddLinkCommandToList(command, false);
    }
}

cMeteringRepeaterBase::~cMeteringRepeaterBase()
{
    Unregister();
}

// Queues one link per raw block from the source to this object, or its removal: the callers here
// pass remove as 0 to link and 255 to unlink.
void cMeteringRepeaterBase::CreateAssignments(const char* sourcePath, UBYTE remove, bool datagram)
{
    static constexpr UWORD kLinks[5][2] = {{4097, M_RAW_INPUT_BLOCK_1},
                                           {4098, M_RAW_INPUT_BLOCK_2},
                                           {4099, M_RAW_MIX_BLOCK},
                                           {4103, M_RAW_MONITOR_BLOCK},
                                           {4104, M_RAW_AEC_BLOCK}};
    if (!gSystemBuilder || !GetName() || !sourcePath)
        return;
    for (const auto& link : kLinks) {
        sParameterLinkingCommand command;
        command.SetSourcePath(sourcePath);
        command.SetDestinationPath(GetName());
        command.SourceParam = link[0];
        command.DestParam = link[1];
        command.Remove = remove;
        command.DataGram = datagram ? 0xFF : 0;
        // An unlinking that reaches the builder after either end went has nothing left to undo.
        if (remove)
            command.mLinkFailedCallback = [](sParameterLinkingCommand*) {};
        gSystemBuilder->AddLinkCommandToList(command, false);
    }
}

void cMeteringRepeaterBase::FeedWhileSubscribed(const char* sourcePath, bool datagram)
{
    // The old links must be undone with the source and datagram flag they were made with, so this
    // runs before both are overwritten.
    if (mFed && !mFeedSource.empty())
        CreateAssignments(mFeedSource.c_str(), 255, mFeedDatagram);
    // Marks the new source as unlinked, so InformListsChanged links it at once when a subscriber
    // is already waiting. A null source becomes empty and leaves the feed off.
    mFed = false;
    mFeedSource = sourcePath ? sourcePath : "";
    mFeedDatagram = datagram;
    InformListsChanged();
}

// Drops the bookkeeping without queueing an unlink; with the source empty, InformListsChanged
// returns at once until FeedWhileSubscribed names a new one.
void cMeteringRepeaterBase::StopFeeding()
{
    mFeedSource.clear();
    mFed = false;
}

bool cMeteringRepeaterBase::HasMeterSubscribers()
{
    // Jumps from M_RISE_RATE straight to M_AEC_METERS, so a subscriber to a rate or an input gain
    // alone does not keep the raw feed running. M_AEC_METERS itself is still tested in the same
    // pass.
    for (UWORD method = PARAMETER_BASE; method < PARAMETER_BASE + kNumberOfParameters; ++method) {
        // The ballistics settings and the input gains are no meters.
        if (method == M_RISE_RATE)
            method = M_AEC_METERS;
        if (HasSubscribers(method))
            return true;
    }
    return false;
}

void cMeteringRepeaterBase::InformListsChanged()
{
    if (mFeedSource.empty())
        return;
    const bool wanted = HasMeterSubscribers();
    // Acts on the first subscriber and after the last one leaves; a second subscriber finds wanted
    // equal to mFed, and no duplicate links are queued.
    if (wanted == mFed)
        return;
    mFed = wanted;
    CreateAssignments(mFeedSource.c_str(), wanted ? 0 : 255, mFeedDatagram);
}

// Shifts a rate by 32768 into an unsigned word, with 0 set aside for an instant fall: -100 travels
// as 32668, 100 as 32868.
UWORD cMeteringRepeaterBase::RateToWire(SWORD rate)
{
    return rate <= kInstantFall ? UWORD(0) : UWORD(int(rate) + 32768);
}

// Undoes RateToWire: 32668 gives -100, and 0 gives kInstantFall.
SWORD cMeteringRepeaterBase::WireToRate(UWORD wire)
{
    return wire == 0 ? kInstantFall : SWORD(int(wire) - 32768);
}

// Moves the shown level one step towards value without passing it, then updates the held peak.
// With a rise rate of 200, level -1000 and value -400 give -800, then -600, then -400. The fall
// rate is added too, so a falling meter needs a negative one: at -50, level -400 goes to -450 on
// its way to -1000.
void cMeteringRepeaterBase::RampMeter(sMeteringData& meter, SWORD value) const
{
    const int level = meter.mLevel;
    const int v = value;
    int next;
    if (level < v)
        next = mRiseRate == kInstantRise ? v : std::min(level + int(mRiseRate), v);
    else
        next = mFallRate == kInstantFall ? v : std::max(level + int(mFallRate), v);
    meter.mLevel = ClampToSWORD(next);

    // A higher value takes the peak and restarts the hold; otherwise each call counts down, and at
    // 0 the peak drops to the current value. With a hold of 3, the third call without a higher
    // value replaces the peak. With a hold of 0 no countdown starts, so the peak stays until
    // exceeded or reset.
    if (value > meter.mPeak) {
        meter.mPeak = value;
        meter.mHoldCounter = mPeakHold;
    } else if (meter.mHoldCounter != 0 && --meter.mHoldCounter == 0) {
        meter.mPeak = value;
        meter.mHoldCounter = mPeakHold;
    }
}

bool cMeteringRepeaterBase::QueueAllowsMeters() const
{
    return !gRegistryRouter || gRegistryRouter->GetNumberOfMessagesInBuffer() <= kQueueGuard;
}

bool cMeteringRepeaterBase::HasSubscribers(UWORD method)
{
    const tInformList* list = InformList(method);
    return list && !list->empty();
}

// Ramps the meter even with nobody listening, so a later subscriber joins at the right level and
// RepeatMonitorMetering can read the analyser levels. The inform holds the level and then the
// peak, two bytes each.
void cMeteringRepeaterBase::Smoothed(UWORD method, SWORD value)
{
    sMeteringData& meter = mMeters[ParameterSlot(method)];
    RampMeter(meter, value);
    if (!HasSubscribers(method))
        return;
    mOutgoingMessage.SetMethod(method);
    mOutgoingMessage.SetLength(4);
    UBYTE* out = mOutgoingMessage.GetDataBuffer();
    PutSWORD(out, meter.mLevel);
    PutSWORD(out + 2, meter.mPeak);
    InformOtherObjects(mOutgoingMessage);
}

// Used for gain reduction: no ramp, no peak and no stored state, just the value with a zero third
// byte.
void cMeteringRepeaterBase::Unsmoothed(UWORD method, SWORD value)
{
    if (!HasSubscribers(method))
        return;
    mOutgoingMessage.SetMethod(method);
    mOutgoingMessage.SetLength(3);
    UBYTE* out = mOutgoingMessage.GetDataBuffer();
    PutSWORD(out, value);
    out[2] = 0;
    InformOtherObjects(mOutgoingMessage);
}

void cMeteringRepeaterBase::RepeatMeteringInputMetering1(const cVNNetMessage& message)
{
    // 5 values per input, each input taking 12 bytes of the block's length.
    const int inputs = std::min<int>(mInputs, message.GetLength() / 12);
    const UBYTE* in = message.GetDataBuffer();
    // The count and the stride differ: a block of 48 bytes covers 4 inputs, whose values fill its
    // first 40 bytes.
    for (int i = 0; i < inputs; ++i, in += 10) {
        const SWORD values[5] = {ReadSWORD(in), ReadSWORD(in + 2), ReadSWORD(in + 4), ReadSWORD(in + 6),
                                 ReadSWORD(in + 8)};
        Smoothed(UWORD(M_INPUT_POST_DIG_ATT + i), values[0]);
        Smoothed(UWORD(M_INPUT_POST_PEQ + i), values[1]);
        Smoothed(UWORD(M_INPUT_POST_COMP + i), values[2]);
        Smoothed(UWORD(M_INPUT_POST_DELAY + i), values[3]);
        Smoothed(UWORD(M_INPUT_PRE_FADER + i), values[4]);
        // values[2], taken after the compressor, is left out of the highest meter.
        RaiseHighest(values[0]);
        RaiseHighest(values[1]);
        RaiseHighest(values[3]);
        RaiseHighest(values[4]);

        // Post-fader is computed, not measured: gain plus pre-fader level, so -600 and -1000 give
        // -1600. Off on either side means off, since adding to kMeterOff would yield a number that
        // looks like a level. Sums under kPostFaderFloor also count as off.
        const SWORD gain = mInputTotalGain[i];
        SWORD postFader = kMeterOff;
        if (gain != kMeterOff && values[4] != kMeterOff) {
            const int sum = int(gain) + int(values[4]);
            postFader = sum < kPostFaderFloor ? kMeterOff : ClampToSWORD(sum);
        }
        Smoothed(UWORD(M_INPUT_POST_FADER + i), postFader);
    }
}

void cMeteringRepeaterBase::RepeatMeteringInputMetering2(const cVNNetMessage& message)
{
    // Eight bytes per input: two side chains, which are smoothed and join the highest meter, then
    // two gain reductions, which do neither.
    const int inputs = std::min<int>(mInputs, message.GetLength() / 8);
    const UBYTE* in = message.GetDataBuffer();
    for (int i = 0; i < inputs; ++i, in += 8) {
        const SWORD gateSideChain = ReadSWORD(in);
        const SWORD compSideChain = ReadSWORD(in + 2);
        Smoothed(UWORD(M_INPUT_GATE_SC + i), gateSideChain);
        Smoothed(UWORD(M_INPUT_COMP_SC + i), compSideChain);
        Unsmoothed(UWORD(M_INPUT_GATE_GR + i), ReadSWORD(in + 4));
        Unsmoothed(UWORD(M_INPUT_COMP_GR + i), ReadSWORD(in + 6));
        RaiseHighest(gateSideChain);
        RaiseHighest(compSideChain);
    }
}

void cMeteringRepeaterBase::RepeatMeteringMixMetering(const cVNNetMessage& message)
{
    // Twenty bytes per mix: eight smoothed words, then the compressor's gain reduction at 16 and
    // the limiter's at 18. The division drops a partial last mix.
    const int mixes = std::min<int>(mMixes, message.GetLength() / 20);
    const UBYTE* in = message.GetDataBuffer();
    for (int m = 0; m < mixes; ++m, in += 20) {
        for (int k = 0; k < 8; ++k) {
            const SWORD value = ReadSWORD(in + 2 * k);
            Smoothed(UWORD(kMixSmoothed[k] + m), value);
            // Word 7 is the compressor side chain and stays out of the highest meter.
            if (k < 7)
                RaiseHighest(value);
        }
        Unsmoothed(UWORD(M_MIX_COMP_GR + m), ReadSWORD(in + 16));
        Unsmoothed(UWORD(M_MIX_LIMITER_GR + m), ReadSWORD(in + 18));
    }
}

void cMeteringRepeaterBase::AfterMixBlock()
{
    if (HasSubscribers(M_SILENT_METER)) {
        mOutgoingMessage.SetMethod(M_SILENT_METER);
        mOutgoingMessage.SetLength(4);
        PutSWORD(mOutgoingMessage.GetDataBuffer(), kMeterOff);
        PutSWORD(mOutgoingMessage.GetDataBuffer() + 2, kMeterOff);
        InformOtherObjects(mOutgoingMessage);
    }
    if (HasSubscribers(M_ZERO_BYTE)) {
        mOutgoingMessage.SetMethod(M_ZERO_BYTE);
        mOutgoingMessage.SetLength(1);
        mOutgoingMessage.GetDataBuffer()[0] = 0;
        InformOtherObjects(mOutgoingMessage);
    }
    // Takes and clears the maximum first, so the next round of blocks starts from off. This meter
    // ramps like the others, and its peak hold counts mix blocks.
    const SWORD highest = mHighest;
    mHighest = kMeterOff;
    Smoothed(M_HIGHEST_METER, highest);
}

void cMeteringRepeaterBase::RepeatMonitorMetering(const cVNNetMessage& message)
{
    constexpr int kUtility = 8;
    // The block is taken whole or not at all, because the three loops below walk one pointer
    // through utility, left and right words without further checks.
    if (message.GetLength() < 2 * (kUtility + 2 * kAnalyserBands)) {
        DEBUG_ERR_TRACE("%s: monitor meter block of %u bytes is too short", NameText(), unsigned(message.GetLength()));
        return;
    }
    const UBYTE* in = message.GetDataBuffer();
    for (int u = 0; u < kUtility; ++u, in += 2)
        Smoothed(UWORD(M_MONITOR_UTILITY + u), ReadSWORD(in));
    for (int b = 0; b < kAnalyserBands; ++b, in += 2)
        Smoothed(UWORD(M_ANALYSER_LEFT + b), ReadSWORD(in));
    for (int b = 0; b < kAnalyserBands; ++b, in += 2)
        Smoothed(UWORD(M_ANALYSER_RIGHT + b), ReadSWORD(in));

    // Per band the louder side (left on a tie); the loudest band is the first of the loudest.
    SWORD summary[kAnalyserBands];
    SWORD loudestLevel = kMeterOff;
    UBYTE loudest = 0;
    for (int b = 0; b < kAnalyserBands; ++b) {
        // Reads the ramped levels that Smoothed has just stored, not the raw words, so the summary
        // agrees with the single-band meters.
        const SWORD left = mMeters[ParameterSlot(UWORD(M_ANALYSER_LEFT + b))].mLevel;
        const SWORD right = mMeters[ParameterSlot(UWORD(M_ANALYSER_RIGHT + b))].mLevel;
        summary[b] = right > left ? right : left;
        if (summary[b] > loudestLevel) {
            loudestLevel = summary[b];
            loudest = UBYTE(b);
        }
    }
    if (HasSubscribers(M_ANALYSER_LOUDEST_BAND)) {
        mOutgoingMessage.SetMethod(M_ANALYSER_LOUDEST_BAND);
        mOutgoingMessage.SetLength(1);
        mOutgoingMessage.GetDataBuffer()[0] = loudest;
        InformOtherObjects(mOutgoingMessage);
    }
    if (HasSubscribers(M_ANALYSER_SUMMARY)) {
        mOutgoingMessage.SetMethod(M_ANALYSER_SUMMARY);
        mOutgoingMessage.SetLength(2 * kAnalyserBands + 1);
        UBYTE* out = mOutgoingMessage.GetDataBuffer();
        for (int b = 0; b < kAnalyserBands; ++b)
            PutSWORD(out + 2 * b, summary[b]);
        out[2 * kAnalyserBands] = loudest;
        InformOtherObjects(mOutgoingMessage);
    }
}

void cMeteringRepeaterBase::RepeatAECMetering(const cVNNetMessage& message)
{
    if (message.GetLength() < 2 * kAECMeters) {
        DEBUG_ERR_TRACE("%s: echo-canceller meter block of %u bytes is too short", NameText(),
                        unsigned(message.GetLength()));
        return;
    }
    const UBYTE* in = message.GetDataBuffer();
    for (int k = 0; k < kAECMeters; ++k, in += 2)
        Smoothed(UWORD(M_AEC_METERS + k), ReadSWORD(in));
}

// Leaves the levels and hold counters alone; the next value above kMeterOff becomes the peak and
// restarts its hold.
void cMeteringRepeaterBase::MeterDisplayPeakReset()
{
    for (sMeteringData& meter : mMeters)
        meter.mPeak = kMeterOff;
}

void cMeteringRepeaterBase::SetBallistics(SWORD rise, SWORD fall, UWORD hold)
{
    mRiseRate = rise;
    mFallRate = fall;
    mPeakHold = hold;
}

void cMeteringRepeaterBase::LoadDefaults()
{
    SetBallistics(kDefaultRise, kDefaultFall, kDefaultHold);
    MeterDisplayPeakReset();
}

void cMeteringRepeaterBase::InformRate(UWORD method, UWORD wire)
{
    mOutgoingMessage.SetMethod(method);
    mOutgoingMessage.SetLength(2);
    mOutgoingMessage.SetDataBufferUWORD(wire, 0);
    InformOtherObjects(mOutgoingMessage);
}

void cMeteringRepeaterBase::InformBallistics()
{
    InformRate(M_RISE_RATE, RateToWire(mRiseRate));
    InformRate(M_FALL_RATE, RateToWire(mFallRate));
    InformRate(M_PEAK_HOLD, mPeakHold);
}

void cMeteringRepeaterBase::SetStatus(const cVNNetMessage& message)
{
    // The version is checked before the length, so a record of another format is reported as such.
    // Either failure leaves the ballistics and peaks unchanged.
    if (message.GetLength() < 1 || message.GetDataBufferUBYTE(0) != kStatusVersion) {
        DEBUG_ERR_TRACE("Surface Metering Repeater - Mismatch version numbers");
        return;
    }
    if (message.GetLength() < kStatusLength) {
        DEBUG_ERR_TRACE("%s: status of %u bytes is too short", NameText(), unsigned(message.GetLength()));
        return;
    }
    SetBallistics(WireToRate(message.GetDataBufferUWORD(1)), WireToRate(message.GetDataBufferUWORD(3)),
                  message.GetDataBufferUWORD(5));
    MeterDisplayPeakReset();
    InformBallistics();
}

// Writes the layout SetStatus reads, so a saved reply can be sent back as a setting.
void cMeteringRepeaterBase::SendStatus(const cVNNetMessage& request)
{
    AddressReplyTo(request, M_REPLY_OK);
    mReplyMessage.SetLength(kStatusLength);
    mReplyMessage.SetDataBufferUBYTE(kStatusVersion, 0);
    mReplyMessage.SetDataBufferUWORD(RateToWire(mRiseRate), 1);
    mReplyMessage.SetDataBufferUWORD(RateToWire(mFallRate), 3);
    mReplyMessage.SetDataBufferUWORD(mPeakHold, 5);
    SyscallSendMessage(mReplyMessage);
}

// Returns true when the write is dealt with, even if it was too short to use; false tells
// EntrypointMessage to pass it to cNetObject.
bool cMeteringRepeaterBase::ParameterWrite(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method == M_PEAK_RESET) {
        MeterDisplayPeakReset();
        InformOtherObjects(message);
        return true;
    }
    const bool inputGain = method >= M_INPUT_TOTAL_GAIN && method < M_INPUT_TOTAL_GAIN + mInputs;
    if (!inputGain && method != M_RISE_RATE && method != M_FALL_RATE && method != M_PEAK_HOLD)
        return false;
    if (message.GetLength() < 2) {
        DEBUG_ERR_TRACE("%s: parameter %u without its value", NameText(), unsigned(method));
        return true;
    }
    const UWORD wire = message.GetDataBufferUWORD(0);
    if (inputGain) {
        // Shifted like the rates, but here 0 means off: 32168 gives -600, 32768 gives 0. The gain
        // takes effect with the next input block and is not passed on.
        mInputTotalGain[method - M_INPUT_TOTAL_GAIN] = wire == 0 ? kMeterOff : SWORD(int(wire) - 32768);
        return true;
    }
    if (method == M_RISE_RATE)
        SetBallistics(WireToRate(wire), mFallRate, mPeakHold);
    else if (method == M_FALL_RATE)
        SetBallistics(mRiseRate, WireToRate(wire), mPeakHold);
    else
        SetBallistics(mRiseRate, mFallRate, wire);
    InformOtherObjects(message);
    // A new hold must not depend on old counters: after a hold of 0 they can stand at 0 and would
    // not run out. Clearing the peaks lets the next value above off restart them.
    if (method == M_PEAK_HOLD)
        MeterDisplayPeakReset();
    return true;
}

void cMeteringRepeaterBase::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    switch (method) {
    case M_RAW_INPUT_BLOCK_1:
    case M_RAW_INPUT_BLOCK_2:
    case M_RAW_MIX_BLOCK:
    case M_RAW_MONITOR_BLOCK:
    case M_RAW_AEC_BLOCK:
        // Meters never add to an overloaded queue; the raw block still goes on.
        if (QueueAllowsMeters()) {
            if (method == M_RAW_INPUT_BLOCK_1)
                RepeatMeteringInputMetering1(message);
            else if (method == M_RAW_INPUT_BLOCK_2)
                RepeatMeteringInputMetering2(message);
            else if (method == M_RAW_MIX_BLOCK)
                RepeatMeteringMixMetering(message);
            else if (method == M_RAW_MONITOR_BLOCK)
                RepeatMonitorMetering(message);
            else
                RepeatAECMetering(message);
        }
        InformOtherObjects(message);
        if (method == M_RAW_MIX_BLOCK)
            AfterMixBlock();
        return;
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); return;
    case M_ALL_GET_CURRENT_STORE: SendStatus(message); return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        LoadDefaults();
        InformBallistics();
        return;
    default:
        if (!ParameterWrite(message))
            cNetObject::EntrypointMessage(message);
        return;
    }
}

// Gives a new subscriber the current ballistics at once, in the wire form InformRate uses and
// addressed to it alone. Other parameters go to cNetObject; meter values follow with later blocks.
void cMeteringRepeaterBase::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                            UWORD sourceMethod)
{
    UWORD value;
    if (sourceMethod == M_RISE_RATE)
        value = RateToWire(mRiseRate);
    else if (sourceMethod == M_FALL_RATE)
        value = RateToWire(mFallRate);
    else if (sourceMethod == M_PEAK_HOLD)
        value = mPeakHold;
    else {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    mReplyMessage.SetLength(2);
    mReplyMessage.SetDataBufferUWORD(value, 0);
    SyscallSendMessage(mReplyMessage);
}
