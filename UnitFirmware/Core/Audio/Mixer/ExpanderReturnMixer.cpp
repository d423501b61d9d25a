/*
 * Combines each crosspoint's stored gain, mute and on flag with its mix's combined flag into one
 * raw gain, and passes changes to the FPGA mixer and subscribers. Messages, recalls, zone events
 * and fade passes first change the cells or flags, then go through Recalculate, which compares the
 * result with mRawGain. A recall that starts a fade sets mRamping and requests a tick, and
 * ActionTick keeps requesting ticks until a pass moves nothing. In a stereo pair the left mix
 * leads and the right one copies it.
 */
#include "UnitFirmware/Core/Audio/Mixer/ExpanderReturnMixer.h"

#include "AES-Standards/Convert.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Hardware/FPGAMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/MixMixer.h"
#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"

#include <algorithm>

namespace {

constexpr SWORD kReturnOff = cExpanderReturnMixer::kOff;

UWORD ReturnX(int expanderReturn, int mix)
{
    // The stride is 64 whatever the unit's mix count, so numbers stay the same across units.
    // Return 2, mix 5 gives 133, and its gain method is 0x1885.
    return UWORD(expanderReturn * cExpanderReturnMixer::kMaxMixes + mix);
}

} // namespace

// ---- The driver ----

cExpanderReturnMixerDriver::cExpanderReturnMixerDriver(cNonVolatileStorageManager& storage, cFPGAMixer* engine,
                                                       cMixerConfigurationBase& configuration, UBYTE mixes)
    : mEngine(engine)
{
    // The mixer's constructor already writes gains through this driver, so mEngine has to be set
    // before this call.
    MakeBlock(this, storage, configuration, mixes);
}

cExpanderReturnMixerDriver::~cExpanderReturnMixerDriver() = default;

void cExpanderReturnMixerDriver::SetMatrixGain(UBYTE expanderReturn, UBYTE mix, SWORD gain)
{
    // The same coefficient rule as the zone sends.
    if (mEngine)
        mEngine->SetExpanderReturnMixCoefficient(expanderReturn, mix, cMixMixerDriver::Coefficient(gain));
}

void cExpanderReturnMixerDriver::ZoneStereoChanged(UBYTE pair)
{
    if (cExpanderReturnMixer* mixer = GetExpanderReturnMixer())
        mixer->ZoneStereoChanged(pair);
}

void cExpanderReturnMixerDriver::MixerConfigurationChanged()
{
    if (cExpanderReturnMixer* mixer = GetExpanderReturnMixer())
        mixer->CalculateAllGains();
}

// Until filters arrive this way, SetStatus refuses every recall.
void cExpanderReturnMixerDriver::SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters)
{
    if (cExpanderReturnMixer* mixer = GetExpanderReturnMixer())
        mixer->SetRecallFilters(filters);
}

void cExpanderReturnMixerDriver::ZoneIsCombined(bool combined, UBYTE zone)
{
    if (cExpanderReturnMixer* mixer = GetExpanderReturnMixer())
        mixer->ZoneIsCombined(combined, zone);
}

// ---- Construction ----

cExpanderReturnMixer::cExpanderReturnMixer(cExpanderReturnMixerDriver* driver, cNonVolatileStorageManager& storage,
                                           cMixerConfigurationBase& configuration, UBYTE mixes)
    : cMixerNetObject(kName, kNumberOfParameters, true, false)
    , mDriver(driver)
    , mConfiguration(configuration)
    , mNumberOfMixes(std::min<UBYTE>(mixes, kMaxMixes))
{
    mCells.Allocate(storage, kReturns, mNumberOfMixes, kStartSentinel, kEndSentinel, kName);
    // Ticks only while a fade runs.
    SetTicksOnDemand();
    // With the cache at off, the calculation below writes and informs only crosspoints whose
    // effective gain is something else.
    for (auto& row : mRawGain)
        std::fill(std::begin(row), std::end(row), kReturnOff);
    CalculateAllGains();
}

cExpanderReturnMixer::~cExpanderReturnMixer()
{
    Unregister();
}

// ---- Gains ----

bool cExpanderReturnMixer::PairStereo(int mix) const
{
    // Both mixes of a pair give the same index: mixes 4 and 5 are pair 2.
    return mConfiguration.IsZoneStereoPair(mix / 2);
}

SWORD cExpanderReturnMixer::CalculateGain(UBYTE expanderReturn, UBYTE mix) const
{
    // These conditions leave the stored gain alone, so it comes back once they clear.
    if (mCells.IsMuted(expanderReturn, mix) || !mCells.IsOn(expanderReturn, mix) || mCombined[mix])
        return kReturnOff;
    const SWORD gain = mCells.Gain(expanderReturn, mix).mCurrentGain;
    // Both off values become one, so that moving between them does not count as a change in
    // SetRawGain.
    return gain == -32768 ? kReturnOff : gain;
}

bool cExpanderReturnMixer::SetRawGain(UBYTE expanderReturn, UBYTE mix, SWORD gain)
{
    if (mRawGain[expanderReturn][mix] == gain)
        return false;
    mRawGain[expanderReturn][mix] = gain;
    if (mDriver)
        mDriver->SetMatrixGain(expanderReturn, mix, gain);
    InformGain(UWORD(kRawGain + ReturnX(expanderReturn, mix)), gain);
    return true;
}

void cExpanderReturnMixer::Recalculate(UBYTE expanderReturn, UBYTE mix)
{
    SetRawGain(expanderReturn, mix, CalculateGain(expanderReturn, mix));
}

void cExpanderReturnMixer::CalculateAllGains()
{
    for (UBYTE r = 0; r < kReturns; ++r)
        for (UBYTE z = 0; z < mNumberOfMixes; ++z)
            Recalculate(r, z);
}

void cExpanderReturnMixer::ZoneIsCombined(bool combined, UBYTE zone)
{
    if (zone >= mNumberOfMixes) {
        DEBUG_ERR_TRACE("Expander Return Mixer combining of zone %d refused: the unit has %d mixes", int(zone),
                        int(mNumberOfMixes));
        return;
    }
    // This flag is not in the battery-backed cells, so it is false after construction until a
    // caller sets it.
    mCombined[zone] = combined;
    for (UBYTE r = 0; r < kReturns; ++r)
        Recalculate(r, zone);
}

void cExpanderReturnMixer::ZoneStereoChanged(UBYTE pair)
{
    // Pair 3 is mixes 6 and 7. The configuration must already hold the new state here: on joining,
    // the right mix takes the left's cells, and on splitting both keep what they have.
    const int left = 2 * pair, right = left + 1;
    if (right < mNumberOfMixes && mConfiguration.IsZoneStereoPair(pair))
        for (int r = 0; r < kReturns; ++r)
            mCells.Copy(r, left, r, right);
    CalculateAllGains();
}

// ---- Messages ----

void cExpanderReturnMixer::EntrypointMessage(cVNNetMessage& message)
{
    if (TakeStoreMessage(message))
        return;
    const UWORD method = message.GetMethod();
    // Raw gains lie below kGain, so a message addressing one goes to the base class and does not
    // reach the cells.
    if (method < kGain || method >= kParameterEnd) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // The parameter ranges are 0x800 apart, so the remainder is the crosspoint number. Method
    // 0x2885 leaves 0x85, or 133, which is return 2, mix 5, and its range makes it a mute.
    const int x = (method - kGain) % 0x800;
    const UBYTE r = UBYTE(x / kMaxMixes), z = UBYTE(x % kMaxMixes);
    if (r >= kReturns || z >= mNumberOfMixes) {
        // Numbered for 64 mixes: beyond N the method would reach the next return's cells.
        DEBUG_ERR_TRACE("Expander Return Mixer method 0x%04X addresses return %d, mix %d beyond %d mixes",
                        unsigned(method), int(r), int(z), int(mNumberOfMixes));
        return;
    }
    const bool isFlag = method >= kMute;
    if (!ControlPayloadHasLength(message, isFlag ? 1 : 2, kName))
        return;
    const bool stereo = PairStereo(z);
    if (z % 2 == 1 && stereo) {
        // Set through the left zone only.
        InformOtherObjects(message);
        return;
    }
    // A left zone's message covers both mixes of the pair; the bound matters when an odd mix count
    // leaves the last one without a partner.
    const int last = stereo && z + 1 < mNumberOfMixes ? z + 1 : z;
    const UWORD word = isFlag ? 0 : message.GetDataBufferUWORD(0);
    const UBYTE flag = isFlag && message.GetDataBufferUBYTE(0) != 0 ? 1 : 0;
    for (int mix = z; mix <= last; ++mix) {
        sGainXFade& record = mCells.Gain(r, mix);
        if (method < kXFadeTime) {
            // Setting both gains ends a fade running on this crosspoint, so the next pass does not
            // move it.
            record.mCurrentGain = record.mTargetGain = UWORDToGain(word);
        } else if (method < kMute) {
            // The time does not enter the raw gain, so nothing is recalculated. A running fade
            // keeps its step, which is worked out only when a fade starts.
            record.mXFadeTime = word;
            continue;
        } else if (method < kOn) {
            mCells.Mute(r, mix) = flag;
        } else {
            mCells.On(r, mix) = flag;
        }
        Recalculate(r, UBYTE(mix));
    }
    InformOtherObjects(message);
}

void cExpanderReturnMixer::ActionTick()
{
    if (!mRamping)
        return;
    if (!mCells.PassDue()) {
        // Ticks come on demand, so a tick that runs no pass must still ask for the next or the
        // fade could stall.
        RequestTick();
        return;
    }
    // A muted crosspoint keeps fading here although its raw gain stays off. The pass that reaches
    // the last target still counts as movement, so one more pass finds nothing to do and ends the
    // ticking.
    mRamping = mCells.Ramp(kReturns, mNumberOfMixes, [this](UBYTE r, UBYTE z, const sGainXFade& record) {
        Recalculate(r, z);
        InformGain(UWORD(kGain + ReturnX(r, z)), record.mCurrentGain);
    });
    if (mRamping)
        RequestTick();
}

// ---- Informs and sync-up ----

bool cExpanderReturnMixer::WriteValue(cVNNetMessage& message, UWORD method) const
{
    if (method < kRawGain || method >= kParameterEnd)
        return false;
    const int x = (method - kRawGain) % 0x800;
    const int r = x / kMaxMixes, z = x % kMaxMixes;
    if (r >= kReturns || z >= mNumberOfMixes)
        return false;
    message.SetLength(0);
    // Ranges count from kRawGain here, so 0 is the raw gain and 1 to 4 are gain, time, mute and
    // on. Method 0x2885 gives 3, the mute.
    const int field = (method - kRawGain) / 0x800;
    if (field == 0)
        message.AppendDataBufferUWORD(GainToUWORD(mRawGain[r][z]));
    else
        mCells.AppendField(message, field, r, z);
    return true;
}

void cExpanderReturnMixer::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                           UWORD sourceMethod)
{
    // Nothing is sent, and nothing logged, for any other parameter.
    if (!WriteValue(mReplyMessage, sourceMethod))
        return;
    SendNewObjectReply(connectionId, handle, destinationMethod);
}

// ---- Status ----

void cExpanderReturnMixer::WriteStatus(cVNNetMessage& status) const
{
    // The length is set first because the bytes below go straight into the buffer. For 16 mixes it
    // is 2 + 32 x 16 x 6 = 3074.
    status.SetLength(UWORD(StatusLength(mNumberOfMixes)));
    UBYTE* out = status.GetDataBuffer();
    *out++ = kStatusVersion;
    *out++ = mNumberOfMixes;
    for (int r = 0; r < kReturns; ++r)
        for (int z = 0; z < mNumberOfMixes; ++z)
            out = mCells.WriteRecord(out, r, z);
}

bool cExpanderReturnMixer::SetStatus(const cVNNetMessage& status, bool applyAll)
{
    if (!mRecallFilters) {
        DEBUG_ERR_TRACE("No filters set!");
        return false;
    }
    int count = 0, offset = 0;
    if (!cCrosspointCells::ReadStatusHeader(status, kMaxMixes, count, offset))
        return false;
    const int length = status.GetLength();
    // The size follows the sender's mix count, not this unit's, and is checked before any cell
    // changes. A version 1 status needs 1 + 32 x 64 x 6 = 12289 bytes.
    const int expected = offset + kReturns * count * kStatusRecord;
    if (length < expected) {
        DEBUG_ERR_TRACE("Expander Return Mixer status too short (Expected %d, got %d)", expected, length);
        return false;
    }
    const UBYTE* const data = status.GetDataBuffer() + offset;
    // Surplus mixes in the status are ignored, and mixes it lacks keep their cells.
    const int common = std::min<int>(count, mNumberOfMixes);
    const int zones = mConfiguration.GetNumberOfZones();
    for (int r = 0; r < kReturns; ++r) {
        for (int z = 0; z < common;) {
            // Rows are as wide as the sender's count: with 16 mixes, return 1, mix 3 starts at (16
            // + 3) x 6 = 114.
            const UBYTE* at = data + (r * count + z) * kStatusRecord;
            const sCrosspointRecord in = sCrosspointRecord::Read(at);
            const SWORD gain = in.mGain;
            const UWORD time = in.mXFadeTime;
            const bool mute = in.mMute, on = in.mOn;
            // Mixes beyond the configured zones take nothing from their own record, even with
            // applyAll.
            const bool inConfig = z < zones;
            const bool stereo = PairStereo(z) && z + 1 < mNumberOfMixes;
            const sMixSceneSafeRecallFilter& safes = mRecallFilters->mMixFilters[z];
            auto allowed = [&](bool safe) { return inConfig && (applyAll || !safe); };
            const UWORD x = ReturnX(r, z);
            sGainXFade& record = mCells.Gain(r, z);
            // The time is not subject to the safes, and it is stored before the gain because
            // SetGain derives the fade step from it.
            if (inConfig && time != record.mXFadeTime) {
                record.mXFadeTime = time;
                Inform(UWORD(kXFadeTime + x), time, false);
            }
            // Comparing with the target lets a fade already heading for this gain run on
            // undisturbed. A jump is informed here, while a fade is informed by ActionTick as it
            // moves.
            if (gain != record.mTargetGain && allowed(safes.mAECSend[r])) {
                if (record.SetGain(gain, !applyAll))
                    mRamping = true;
                else
                    InformGain(UWORD(kGain + x), record.mCurrentGain);
            }
            if (mCells.IsMuted(r, z) != mute && allowed(safes.mAECMute[r])) {
                mCells.Mute(r, z) = mute ? 1 : 0;
                Inform(UWORD(kMute + x), mute, true);
            }
            if (mCells.IsOn(r, z) != on && allowed(safes.mAECOn[r])) {
                mCells.On(r, z) = on ? 1 : 0;
                Inform(UWORD(kOn + x), on, true);
            }
            Recalculate(UBYTE(r), UBYTE(z));
            if (stereo) {
                // The right mix follows the left's cells as they now stand, safes applied, and its
                // own record in the status is skipped.
                if (mCells.Follow(r, z, r, z + 1, !applyAll))
                    mRamping = true;
                Recalculate(UBYTE(r), UBYTE(z + 1));
            }
            z += stereo ? 2 : 1;
        }
    }
    // One request after the loops is enough, since each pass ramps all crosspoints.
    if (mRamping)
        RequestTick();
    return true;
}
