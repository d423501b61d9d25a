// The automatic mic mixer's gain calculation: the DSP words the control side writes and the
// audio side's tick (open channels, last mic on, gains).
#include "UnitFirmware/Core/Features/AutoMicMixer.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/Blocks/BiquadFunctions.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAInputProc.h"
#include "UnitFirmware/Core/Audio/Metering/MeterTodBLookup.h"
#include "UnitFirmware/Core/Audio/Metering/MeteringDriverBase.h"
#include "VNNet/Core/DebugTrace.h"

#include <algorithm>
#include <cmath>

namespace {

// 1/√2, the Q of a second-order Butterworth filter, which has no peak at the corner.
constexpr double kSideChainQ = 0.707106781187;
constexpr double kLowestLowPass = 40.0;

// Holds a sum to a symmetric 16-bit range before narrowing, so -40000 becomes -32767 instead of
// wrapping to a positive gain. Gains count 1/256 dB, which puts the limits near ±128 dB.
SWORD Clamp16(long value)
{
    return SWORD(std::max(-32767L, std::min(32767L, value)));
}

} // namespace

// ---- DSP words written by the control side ----

void cAutoMicMixer::CalculateAMMInputGainFromLocal(UBYTE input, const sCrossThreadMembers& record) const
{
    // Mute wins over the fader, and without mMute or mFollowFader the input stays at 0 dB.
    SWORD gain = 0;
    if (record.mMute[input])
        gain = kMinus96dB;
    else if (record.mFollowFader)
        gain = record.mFader[input];
    WriteAMMInputGainFromLocal(gain, input);
}

void cAutoMicMixer::WriteAMMInputGainFromLocal(SWORD gain, UBYTE input) const
{
    if (!mInputProcessor || input >= mNumberOfInputs)
        return;
    // Below the lowest followed fader value the word is zero, so the input is fully silent and not
    // just very quiet.
    const ULONG word = gain < kLowestFollowedFader ? 0 : ULONG(COEFF_LOOKUP.GetCoeffS3d24(gain, false));
    mInputProcessor->WriteCoefficientMemory(UWORD(mChannelBase[input] + INPUT_GAIN_ADDRESS_OFFSET), word);
}

// Computes the side chain's high-pass into row 0 and its low-pass into row 1, then writes both to
// the constants memory. The order of the base addresses has to match those rows.
void cAutoMicMixer::UpdateAndCalculateSCCoeffsOnSyscall()
{
    if (!mInputProcessor)
        return;
    const double highPass = UWORDToFreq(mHPFCode.Get());
    // Keeps the low-pass corner at 40 Hz or above, whatever the stored code converts to.
    const double lowPass = std::max(kLowestLowPass, UWORDToFreq(mLPFCode.Get()));
    const double scale = 1.0;
    const double period = cBiquadFunctions::kSamplePeriod;
    const double rate = cBiquadFunctions::kSampleRate;
    const double q = kSideChainQ;
    double c[NUMBER_OF_AMM_BIQUADS][NUMBER_OF_COEFFS_PER_BIQUAD];
    cBiquadFunctions::HPF(q, highPass, scale, period, rate, c[0][0], c[0][1], c[0][2], c[0][3], c[0][4]);
    cBiquadFunctions::LPF(q, lowPass, scale, period, rate, c[1][0], c[1][1], c[1][2], c[1][3], c[1][4]);
    const UWORD bases[NUMBER_OF_AMM_BIQUADS] = {SC_HPF_BASE_ADDRESS, SC_LPF_BASE_ADDRESS};
    // The filter functions fill a row as b0, b1, b2, -a1, -a2, so it is rearranged before it goes
    // to consecutive addresses.
    for (int b = 0; b < NUMBER_OF_AMM_BIQUADS; ++b) {
        // b2, b1, b0, -a2, -a1.
        const double ordered[NUMBER_OF_COEFFS_PER_BIQUAD] = {c[b][2], c[b][1], c[b][0], c[b][4], c[b][3]};
        for (int i = 0; i < NUMBER_OF_COEFFS_PER_BIQUAD; ++i)
            mInputProcessor->WriteConstantsMemoryAsULONG(UWORD(bases[b] + i),
                                                         ULONG(cBiquadFunctions::CoefficientWord(ordered[i])));
    }
}

// ---- Audio side ----

void cAutoMicMixer::TickEvent()
{
    // 1. The settings handed over.
    {
        // The hand-over mutex is taken before the settings mutex. Code that needs both must keep
        // this order, or the two threads can deadlock.
        std::lock_guard<std::mutex> handOver(mHandOverMutex);
        if (mHandOverPending) {
            std::lock_guard<std::mutex> settings(mSettingsMutex);
            // With no input on and no gains to write, only the two flags are set and the remaining
            // changes wait in mControl for a later hand-over.
            if (mControl.mAnyOn || mControl.mGainsDirty) {
                mAudio.GetDirtyMembers(mControl);
            } else {
                mAudio.mAnyOn = false;
                mAudio.mGainsDirty = false;
            }
            mHandOverPending = false;
        }
    }
    // 2.
    if (!mAudio.mAnyOn) {
        // Sends once after the last input goes off, so its word returns to unity. Sending clears
        // mGainsDirty, and later ticks end here.
        if (mAudio.mGainsDirty)
            SendGainControlMessageToFPGAOnUSB();
        return;
    }
    // 3.
    if (mAudio.mReset) {
        // Forgets all detector state, so no hold time, open channel or best mic from before the
        // reset affects the new gains.
        mAudio.mReset = false;
        std::fill(std::begin(mHoldCounter), std::end(mHoldCounter), UBYTE(0));
        std::fill(std::begin(mLevel), std::end(mLevel), SWORD(0));
        std::fill(std::begin(mOpen), std::end(mOpen), false);
        std::fill(std::begin(mGateLevel), std::end(mGateLevel), SWORD(0));
        std::fill(std::begin(mChairCount), std::end(mChairCount), UBYTE(0));
        std::fill(std::begin(mBestMic), std::end(mBestMic), UBYTE(0));
        std::fill(std::begin(mLastOpenChannel), std::end(mLastOpenChannel), kNoLastOpenChannel);
    }
    // 4.
    if (mMeteringDriver) {
        // Fresh levels replace the old ones on each tick, which lets the calculations below change
        // mLevel and mGateLevel in place. Silence becomes kMinus96dB so that it compares like an
        // ordinary low level.
        const ULONG* meters = mMeteringDriver->GetMeterSlots();
        auto toGain = [](ULONG meter) {
            const SWORD gain = gMeterTodBLookup.GetdBFromMeter(meter >> 6);
            return gain == cMeterLevelTodBConvertLookup::kSilence ? kMinus96dB : gain;
        };
        for (UBYTE i = 0; i < mNumberOfInputs; ++i) {
            mGateLevel[i] = toGain(meters[kGateLevelMeterSlot + i]);
            mLevel[i] = toGain(meters[kLevelMeterSlot + i]);
        }
    }
    // 5.
    for (eAMMNumber k = 0; k < mAudio.mNumberOfAMMs && k < kNoAMM; ++k) {
        // mMode chooses between gain sharing and counting open mics. Only the latter needs the
        // last open channel, which must be valid before NOMCalcOnUSB falls back on it.
        if (!mAudio.mMode) {
            DGCalcOnUSB(k);
        } else {
            UpdateLastOpenChannelOnUSB(k);
            NOMCalcOnUSB(k);
        }
    }
    // 6.
    SendGainControlMessageToFPGAOnUSB();
}

// Keeps the remembered channel as long as it is on. If input 5 was remembered and goes off while 2
// and 7 of this AMM are on, 2 takes over; with none on there is no last channel.
void cAutoMicMixer::UpdateLastOpenChannelOnUSB(eAMMNumber amm)
{
    auto lowestOn = [this, amm]() {
        for (UBYTE i = 0; i < mNumberOfInputs; ++i)
            if (mAudio.mOn[i] && mAudio.mAMMOfInput[i] == amm)
                return UWORD(i);
        return kNoLastOpenChannel;
    };
    UWORD& last = mLastOpenChannel[amm];
    if (last == kNoLastOpenChannel) {
        if (mAudio.mOnCount[amm] != 0)
            last = lowestOn();
    } else if (last >= kMaxInputs || !mAudio.mOn[last]) {
        last = mAudio.mOnCount[amm] == 0 ? kNoLastOpenChannel : lowestOn();
    }
}

// Opens and closes the mics of one AMM, then lowers the open ones according to their number.
// Bypass and solo are looked at only after the count, so open states and hold times keep running
// under both.
void cAutoMicMixer::NOMCalcOnUSB(eAMMNumber amm)
{
    const sCrossThreadMembers& a = mAudio;
    const int first = a.FirstSlot(UBYTE(amm));
    const int count = a.mInputsPerAMMCount[amm];
    auto listed = [&a, first](int j) { return UBYTE(a.mInputsToProcess[first + j]); };
    // 1.
    for (int j = 0; j < count; ++j) {
        const UBYTE i = listed(j);
        if (!a.mOn[i])
            continue;
        // A level of -64 dB or less can't open the gate. Otherwise mics other than the last best
        // one are marked down by kBestMicBias, so a rival must be clearly louder to take over and
        // the choice doesn't flip between similar levels.
        if (mLevel[i] <= kMinus64dB)
            mGateLevel[i] = kMinus96dB;
        else if (a.mBestMicOn[amm] && i != mBestMic[amm])
            mLevel[i] = SWORD(mLevel[i] - kBestMicBias);
    }
    // 2.
    UBYTE open = 0;
    if (a.mBestMicOn[amm]) {
        SWORD highest = kMinus96dB;
        // Chairs don't compete. If no level is above -96 dB, the previous best mic stays.
        for (int j = 0; j < count; ++j) {
            const UBYTE i = listed(j);
            if (a.mOn[i] && !a.mChair[i] && mLevel[i] > highest) {
                highest = mLevel[i];
                mBestMic[amm] = i;
            }
        }
        open = CalculateBestMicOnUSB(amm);
    } else {
        open = CalculateAdaptiveThresholdOnUSB(amm);
    }
    // 3.
    if (a.mBypass[amm])
        return;
    // 4.
    if (a.mSolo[amm] >= 0) {
        // The soloed input gets 0 dB and the other active ones -96 dB. Muted inputs need no care
        // here, since their output word is zero anyway.
        for (int j = 0; j < count; ++j) {
            const UBYTE i = listed(j);
            if (i == a.mSolo[amm])
                mAudio.mAMMGain[i] = 0;
            else if (a.mOn[i] && !a.mMute[i])
                mAudio.mAMMGain[i] = kMinus96dB;
        }
        return;
    }
    // 5.
    const SWORD chairGain = mChairCount[amm] > 0 ? a.mChairOverrideGain : SWORD(0);
    // 6.
    SWORD attenuation = 0;
    // The three settings give about 3, 4.5 or 6 dB for each doubling of open mics. Two open mics
    // at setting 0 give log10(2) * 10 / 3 * -768, truncated to -770, or -3.01 dB; four give -1541,
    // or -6.02 dB.
    if (open >= 2) {
        double factor = -768.0;
        switch (a.mAttenPerOpenMic) {
        case 0: factor = -768.0; break;
        case 1: factor = -1152.0; break;
        case 2: factor = -1536.0; break;
        default: DEBUG_ERR_TRACE("Unhandled mAttenPerOpenMic: %d", int(a.mAttenPerOpenMic)); break;
        }
        attenuation = SWORD(std::trunc(std::log10(double(open)) * 10.0 / 3.0 * factor));
    }
    // 7.
    if (open == 0 && mLastOpenChannel[amm] != kNoLastOpenChannel) {
        // With no mic open, the last one stays up to keep the room sound going. The attenuation is
        // still 0 here, and the other inputs keep the gains they already have.
        const UWORD last = mLastOpenChannel[amm];
        if (last < kMaxInputs)
            mAudio.mAMMGain[last] = a.mMute[last] ? kMinus96dB : attenuation;
        return;
    }
    for (int j = 0; j < count; ++j) {
        const UBYTE i = listed(j);
        // For active inputs mute comes first, then the closed state, then chair. A chair gets only
        // the attenuation, while other open mics are also turned down by the override gain as long
        // as a chair counts as open.
        if (!a.mOn[i]) {
            if (a.mMute[i])
                mAudio.mAMMGain[i] = kMinus96dB;
        } else if (a.mMute[i]) {
            mAudio.mAMMGain[i] = kMinus96dB;
        } else if (!mOpen[i]) {
            mAudio.mAMMGain[i] = a.mOffAttenuation;
        } else if (a.mChair[i]) {
            mAudio.mAMMGain[i] = attenuation;
        } else {
            mAudio.mAMMGain[i] = Clamp16(long(attenuation) + chairGain);
        }
    }
}

UBYTE cAutoMicMixer::CalculateBestMicOnUSB(eAMMNumber amm)
{
    // Only the best mic opens on its gate, down to -72 dB.
    return CountOpenOnUSB(amm, [this, amm](UBYTE i) { return i == mBestMic[amm] && mGateLevel[i] > kMinus72dB; });
}

UBYTE cAutoMicMixer::CalculateAdaptiveThresholdOnUSB(eAMMNumber amm)
{
    // Any mic opens whose gate is above -10 dB.
    return CountOpenOnUSB(amm, [this](UBYTE i) { return mGateLevel[i] > kMinus10dB; });
}

// Updates the open state of each listed input. Off or muted closes at once, without hold. A chair
// opens on its own threshold, other mics on gateOpens, and each opening reloads the hold counter.
// With a hold of 3, a mic whose gate shuts stays open for two more ticks and closes in the third.
template <class tGateOpens>
UBYTE cAutoMicMixer::CountOpenOnUSB(eAMMNumber amm, tGateOpens&& gateOpens)
{
    const sCrossThreadMembers& a = mAudio;
    const int first = a.FirstSlot(UBYTE(amm));
    mChairCount[amm] = 0;
    int open = 0;
    for (int j = 0; j < a.mInputsPerAMMCount[amm]; ++j) {
        const UBYTE i = UBYTE(a.mInputsToProcess[first + j]);
        if (!a.mOn[i] || a.mMute[i]) {
            mOpen[i] = false;
        } else if (a.mChair[i] && mLevel[i] > a.mChairThreshold) {
            mOpen[i] = true;
            ++open;
            mHoldCounter[i] = CHAIR_HOLD_TIME;
            ++mChairCount[amm];
        } else if (!a.mChair[i] && gateOpens(i)) {
            mOpen[i] = true;
            ++open;
            mHoldCounter[i] = UBYTE(a.mHoldTime & 0xFF);
        } else if (mOpen[i]) {
            if (mHoldCounter[i] > 0)
                --mHoldCounter[i];
            if (mHoldCounter[i] == 0) {
                // The mic whose hold ran out becomes the one NOMCalcOnUSB keeps up when no other
                // is open.
                mLastOpenChannel[amm] = i;
                mOpen[i] = false;
                if (open > 0)
                    --open;
                if (a.mChair[i] && mChairCount[amm] > 0)
                    --mChairCount[amm];
            } else {
                ++open;
                if (a.mChair[i])
                    ++mChairCount[amm];
            }
        }
    }
    return UBYTE(std::min(open, 255));
}

// Gain sharing: each input gets its own level minus the total level of the AMM. Two inputs at -20
// dB (-5120) have a power sum of 0.02, or -16.99 dB, so t is 4349 and each gets -771, about -3 dB.
void cAutoMicMixer::DGCalcOnUSB(eAMMNumber amm)
{
    const sCrossThreadMembers& a = mAudio;
    const int first = a.FirstSlot(UBYTE(amm));
    const int count = a.mInputsPerAMMCount[amm];
    if (count == 0)
        return;
    // 1.
    double sum = 0.0;
    for (int j = 0; j < count; ++j) {
        const UBYTE i = UBYTE(a.mInputsToProcess[first + j]);
        if (!a.mOn[i])
            continue;
        // Added as long because level and priority together can leave the 16-bit range. If either
        // is at -96 dB or below, the input counts as -96 dB.
        long level = mLevel[i];
        if (level <= kMinus96dB || a.mPriority[i] <= kMinus96dB)
            level = kMinus96dB;
        else
            level += a.mPriority[i];
        // Stored back because the second loop needs the weighted level.
        mLevel[i] = Clamp16(level);
        const double linear = std::pow(10.0, double(mLevel[i]) / 256.0 / 20.0);
        sum += linear * linear;
    }
    // 2. Without an input on there is no total to share.
    const long t = sum > 0.0 ? long(std::trunc(-(20.0 * std::log10(std::sqrt(sum)) * 256.0))) : 0L;
    // 3. The sum is taken at full width and held to the gain range: a quiet input with a
    // negative priority among many loud ones stays quiet.
    for (int j = 0; j < count; ++j) {
        const UBYTE i = UBYTE(a.mInputsToProcess[first + j]);
        const SWORD g = Clamp16(long(mLevel[i]) + t);
        // The report receives the calculated share even when mute or bypass keeps it from being
        // applied.
        mGainSharingReport[i] = g;
        if (a.mOn[i] && !a.mMute[i] && !a.mBypass[amm])
            mAudio.mAMMGain[i] = g;
        const SWORD current = mAudio.mAMMGain[i];
        const SWORD written = mAudio.mLastWrittenGain[i];
        // Keeping the last written value makes the send step skip the input. That happens when
        // both gains are below -64 dB or the gain fell by less than kGainSharingWindow. A rise
        // above that floor goes through at once, so a starting talker isn't held back.
        if (current < kMinus64dB && written < kMinus64dB)
            mAudio.mAMMGain[i] = written;
        else if (written - kGainSharingWindow < current && current < written)
            mAudio.mAMMGain[i] = written;
        else if (a.mMute[i])
            mAudio.mAMMGain[i] = kMinus96dB;
    }
}

// Writes the output words that changed and hands the gains to the report. Inputs that are off,
// bypassed or without an AMM get unity, so they pass at full level whatever gain is stored.
void cAutoMicMixer::SendGainControlMessageToFPGAOnUSB()
{
    sCrossThreadMembers& a = mAudio;
    const bool writeAll = a.mAMMGainsDirty;
    for (UBYTE i = 0; i < mNumberOfInputs; ++i) {
        // 1.
        if (!writeAll && a.mAMMGain[i] == a.mLastWrittenGain[i] && !a.mChanged[i])
            continue;
        // 2.
        a.mLastWrittenGain[i] = a.mAMMGain[i];
        // mChanged forces a write when the word changes but the gain doesn't, as when an input is
        // unassigned and goes back to unity.
        a.mChanged[i] = false;
        // 3.
        ULONG word = kUnityWord;
        if (a.mAMMOfInput[i] < kNoAMM && !a.mBypass[a.mAMMOfInput[i]] && a.mOn[i])
            word = a.mMute[i] ? 0 : ULONG(COEFF_LOOKUP.GetCoeffS3d24(a.mAMMGain[i], false));
        // 4.
        if (mInputProcessor)
            mInputProcessor->WriteCoefficientMemory(UWORD(mChannelBase[i] + OUTPUT_GAIN_ADDRESS_OFFSET), word);
    }
    a.mAMMGainsDirty = false;
    a.mGainsDirty = false;
    {
        std::lock_guard<std::mutex> lock(mReportMutex);
        mReportChanged = true;
        // Under gain sharing the report takes the calculated shares, because mAMMGain may hold an
        // older value on purpose.
        const SWORD* gains = a.mMode ? a.mAMMGain : mGainSharingReport;
        std::copy(gains, gains + kMaxInputs, std::begin(mReportGains));
    }
    RequestOwnTick();
}
