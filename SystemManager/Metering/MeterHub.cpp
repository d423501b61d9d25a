/*
 * Turns blocks of raw 16-bit meter levels into the levels and held peaks that meters on screen
 * show. The hub links four parameters of a unit to itself, and EntrypointMessage passes each of
 * these blocks to the store for its parameter. The store applies attack, decay and peak hold under
 * its mutex, then asks for a notification if something visible changed. That makes the following
 * drivers re-read their one point and signal. StoreFor maps a type and channel to a point, so its
 * offsets must match the blocks' order.
 */
#include "SystemManager/Metering/MeterHub.h"

#include "Common/Metering/MeterType.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// The store of one block

cMeterHubLookup::cMeterHubLookup(unsigned size)
    : mStore(size)
{
}

cMeterHubLookup::~cMeterHubLookup() = default;

// Attack and decay move the shown level by at most one step per message and stop at the received
// value. With the default steps, a new point at -32767 that receives -18432 shows -22527 after the
// first message (-32767 + 10240) and reaches -18432 on the second. A fall from 0 to -18432 takes
// 48 messages of -384.
void cMeterHubLookup::RampMeter(sMeteringData& data, SWORD value) const
{
    data.mLevel = value;
    // Sums in 32 bits: a shown level near the top plus the attack step must not wrap.
    const int shown = data.mShownLevel;
    if (shown < value)
        data.mShownLevel =
            mAttackStep == kInstantAttack ? value : SWORD(std::min(shown + int(mAttackStep), int(value)));
    else
        data.mShownLevel = mDecayStep == kInstantDecay ? value : SWORD(std::max(shown + int(mDecayStep), int(value)));
    // Only a value above the peak restarts the hold; an equal one lets the counter run on. A hold
    // count of 0 leaves the counter at 0, so the peak then never falls.
    if (data.mPeak < value) {
        data.mPeak = value;
        data.mHoldCounter = mHoldCount;
    } else if (data.mHoldCounter != 0 && --data.mHoldCounter == 0) {
        // With a count of 25, the 25th message without a higher value ends the hold, and the peak
        // drops at once to that message's value instead of ramping.
        data.mPeak = value;
        data.mHoldCounter = mHoldCount;
    }
}

void cMeterHubLookup::ProcessMetering(const cVNNetMessage& message, int count)
{
    // The smallest of three limits keeps both the payload and the store from being overrun, and
    // the halving drops an odd last byte: 15 bytes hold 7 points.
    const int points = std::min({count, int(mStore.size()), int(message.GetLength() / 2)});
    const UBYTE* payload = message.GetDataBuffer();
    bool changed = false;
    {
        // The lock ends before AskToBeShown, because drivers answer a notification by calling
        // Point, which takes this same non-recursive mutex.
        std::lock_guard<std::mutex> lock(mMutex);
        for (int i = 0; i < points; ++i) {
            // The bytes are joined as unsigned and then reread as signed, so 0xFF 0x00 becomes
            // -256, which is -1 dB.
            const SWORD received = SWORD(UWORD(payload[2 * i] << 8 | payload[2 * i + 1]));
            sMeteringData& data = mStore[size_t(i)];
            const sMeteringData before = data;
            RampMeter(data, std::max(received, kFloor));
            // The hold counter cycles under a steady value; only what a driver reads counts.
            changed = changed || before.mLevel != data.mLevel || before.mShownLevel != data.mShownLevel ||
                      before.mPeak != data.mPeak;
        }
    }
    // One ask per batch, and none while the block changed nothing a driver reads.
    if (changed)
        AskToBeShown();
}

sMeteringData cMeterHubLookup::Point(unsigned index) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return index < mStore.size() ? mStore[index] : sMeteringData();
}

void cMeterHubLookup::ShowReceivedValues()
{
    emit meteringProcessed();
}

// ---------------------------------------------------------------------------------------------
// The driver of one point

cMeterHubDriver::cMeterHubDriver(cMeterHubLookup& store, unsigned index, SWORD bottom, SWORD top, bool signal,
                                 bool alwaysSignal)
    : QObject(&store)
    , mStore(store)
    , mIndex(index)
    , mBottom(bottom)
    , mTop(top)
    , mRange(SWORD(top - bottom))
    , mSignal(signal)
    , mAlwaysSignal(alwaysSignal)
    , mCached(signal)
{
    if (mSignal || mAlwaysSignal)
        Follow();
}

void cMeterHubDriver::Follow()
{
    if (mFollowing)
        return;
    mFollowing = true;
    connect(&mStore, &cMeterHubLookup::meteringProcessed, this, &cMeterHubDriver::MeteringProcessed);
}

void cMeterHubDriver::MeteringProcessed()
{
    // One copy gives a shown level and peak from the same message. A change in mLevel alone leaves
    // the pair equal and signals only with mAlwaysSignal.
    const sMeteringData point = mStore.Point(mIndex);
    const std::pair<GAIN, GAIN> pair{point.mShownLevel, point.mPeak};
    if (pair != mPair) {
        mPair = pair;
        emit StateChanged();
    } else if (mAlwaysSignal) {
        emit StateChanged();
    }
}

GAIN cMeterHubDriver::rawGainValue() const
{
    return mStore.Point(mIndex).mLevel;
}

std::pair<GAIN, GAIN> cMeterHubDriver::GainPeak() const
{
    if (mCached)
        return mPair;
    const sMeteringData point = mStore.Point(mIndex);
    return {point.mShownLevel, point.mPeak};
}

std::pair<float, float> cMeterHubDriver::FloatGainPeak() const
{
    const std::pair<GAIN, GAIN> pair = GainPeak();
    return {GetFloatForGAIN(pair.first), GetFloatForGAIN(pair.second)};
}

float cMeterHubDriver::GetFloatForGAIN(GAIN value) const
{
    // A meter without range shows nothing rather than a value that is not finite.
    if (mRange == 0)
        return 0.0f;
    // A meter may run downwards, with bottom above top, and std::clamp needs its limits in order.
    // With bottom 0 and top -5120, the value -1280 gives -1280 / -5120 = 0.25.
    const SWORD low = std::min(mBottom, mTop);
    const SWORD high = std::max(mBottom, mTop);
    const SWORD clamped = std::clamp(value, low, high);
    return float(int(clamped) - int(mBottom)) / float(mRange);
}

void cMeterHubDriver::ForceSignalAllUpdates()
{
    Follow();
    // The cache is filled before mCached is set, since GainPeak would otherwise return an old or
    // initial mPair until the next notification.
    if (!mCached) {
        const sMeteringData point = mStore.Point(mIndex);
        mPair = {point.mShownLevel, point.mPeak};
    }
    mSignal = true;
    mAlwaysSignal = true;
    mCached = true;
}

// ---------------------------------------------------------------------------------------------
// The hub

cMeterHub::cMeterHub(const std::string& sourcePath, int inputs, int mixes)
    : cNetObject("SM MeterHub", kNumberOfParameters, false, false)
    , mSourcePath(sourcePath)
    , mInputs(std::max(inputs, 0))
    , mMixes(std::max(mixes, 0))
    , mInputStore1(new cMeterHubLookup(unsigned(mInputs * kInputPoints1)))
    , mInputStore2(new cMeterHubLookup(unsigned(mInputs * kInputPoints2)))
    , mMixStore(new cMeterHubLookup(unsigned(mMixes * kMixPoints)))
    , mMonitorStore(new cMeterHubLookup(kMonitorPoints))
{
}

cMeterHub::~cMeterHub()
{
    // Comes first because EntrypointMessage writes into the stores released below.
    Unregister();
    // Nothing feeds the stores any more; a batch or a driver may still name them until the event
    // loop comes round.
    for (cMeterHubLookup* store : {mInputStore1, mInputStore2, mMixStore, mMonitorStore})
        store->deleteLater();
}

void cMeterHub::CreateRemoveAssignments(bool remove)
{
    if (!gSystemBuilder)
        return;
    for (UWORD parameter : {M_INPUT_BLOCK_1, M_INPUT_BLOCK_2, M_MIX_BLOCK, M_MONITOR_BLOCK}) {
        sParameterLinkingCommand command;
        command.SourceParam = parameter;
        command.DestParam = parameter;
        command.SetSourcePath(mSourcePath.c_str());
        command.SetDestinationPath("SM MeterHub");
        command.DataGram = 0xFF;
        command.Sync = 0;
        command.Remove = remove ? 0xFF : 0;
        command.Bidirect = 0;
        gSystemBuilder->AddLinkCommandToList(command, false);
    }
}

void cMeterHub::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_INPUT_BLOCK_1: mInputStore1->ProcessMetering(message, mInputs * kInputPoints1); return;
    case M_INPUT_BLOCK_2: mInputStore2->ProcessMetering(message, mInputs * kInputPoints2); return;
    case M_MIX_BLOCK: mMixStore->ProcessMetering(message, mMixes * kMixPoints); return;
    case M_MONITOR_BLOCK: mMonitorStore->ProcessMetering(message, int(kMonitorPoints)); return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

// The input and mix stores lay their points out channel by channel, so the index is channel times
// points per channel plus the type's offset; the type one above METER_INPUT_POST_DIG_ATT on
// channel 2 lands at 2 * 5 + 1 = 11. index is written only when a store is returned.
cMeterHubLookup* cMeterHub::StoreFor(int type, int channel, unsigned& index) const
{
    if (channel < 0)
        return nullptr;
    cMeterHubLookup* store = nullptr;
    long at = -1;
    if (type >= METER_INPUT_POST_DIG_ATT && type <= METER_INPUT_POST_DELAY) {
        store = mInputStore1;
        at = long(channel) * kInputPoints1 + type - METER_INPUT_POST_DIG_ATT;
    } else if (type >= METER_INPUT_GATE_SC && type <= METER_INPUT_COMP_GR) {
        store = mInputStore2;
        at = long(channel) * kInputPoints2 + type - METER_INPUT_GATE_SC;
    } else if (type >= METER_MIX_POST_EXT_IN && type <= METER_MIX_POST_FADER) {
        store = mMixStore;
        at = long(channel) * kMixPoints + type - METER_MIX_POST_EXT_IN;
    } else if (type == METER_MIX_COMP_GR || type == METER_MIX_COMP_GR_2) {
        store = mMixStore;
        at = long(channel) * kMixPoints + type - 8;
    } else if (type == METER_MIX_POST_LIMITER) {
        store = mMixStore;
        at = long(channel) * kMixPoints + 6;
    } else if (type == 21) {
        store = mMixStore;
        at = long(channel) * kMixPoints + 9;
    } else if (type == 22) {
        store = mMonitorStore;
        at = channel;
    } else if (type == 23 || type == 24) {
        // Types 23 and 24 share the same points. They start at 39 in a store of 70, so channels 0
        // to 30 are accepted.
        store = mMonitorStore;
        at = long(channel) + kAnalyserB;
    }
    if (!store || at < 0 || at >= long(store->Size()))
        return nullptr;
    index = unsigned(at);
    return store;
}

cMeterHubDriver* cMeterHub::GetHubDriver(int type, int channel, SWORD bottom, SWORD top, bool signal)
{
    unsigned index = 0;
    cMeterHubLookup* store = StoreFor(type, channel, index);
    return store ? new cMeterHubDriver(*store, index, bottom, top, signal, false) : nullptr;
}
