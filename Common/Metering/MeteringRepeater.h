#pragma once

#include "Common/Metering/MeterType.h"
#include "VNNet/Core/NetObject.h"

#include <string>

/// A metering repeater: takes the raw meter blocks of "Metering Sources", applies display
/// ballistics (rise, fall, peak hold) to every meter and informs one parameter per meter point
/// and channel, plus the post-fader input meters, the highest meter and the analyser summary.
/// The editor's "SM Meter Repeater" is one of these; the unit's derives from it. Owned by the
/// system manager or the audio core; Syscall thread only (it reads the router's queue count
/// under the router's queue lock).
class cMeteringRepeaterBase : public cNetObject
{
public:
    static constexpr UWORD kNumberOfParameters = 1607;
    static constexpr SWORD kMeterOff = -32767;
    static constexpr SWORD kInstantRise = 32767;
    static constexpr SWORD kInstantFall = -32767;
    static constexpr SWORD kDefaultRise = 10240; // 40 dB per update
    static constexpr SWORD kDefaultFall = -384;  // -1.5 dB per update
    static constexpr UWORD kDefaultHold = 25;    // updates
    /// Above this many queued messages a block's meters are not informed.
    static constexpr ULONG kQueueGuard = 2000;
    static constexpr SWORD kPostFaderFloor = -24576; // -96 dB
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr UWORD kStatusLength = 7;
    static constexpr int kAnalyserBands = 31;
    static constexpr int kAECMeters = 48;

    enum : UWORD
    {
        M_RAW_INPUT_BLOCK_1 = 4096,
        M_RAW_INPUT_BLOCK_2 = 4097,
        M_RAW_MIX_BLOCK = 4098,
        M_RAW_MONITOR_BLOCK = 4102,
        M_RAW_AEC_BLOCK = 4103,
        M_INPUT_POST_DIG_ATT = 4104,
        M_INPUT_POST_PEQ = 4168,
        M_INPUT_POST_COMP = 4232,
        M_INPUT_POST_DELAY = 4296,
        M_INPUT_PRE_FADER = 4360,
        M_INPUT_GATE_SC = 4424,
        M_INPUT_COMP_SC = 4488,
        M_INPUT_GATE_GR = 4552,
        M_INPUT_COMP_GR = 4616,
        M_INPUT_POST_FADER = 4680,
        M_MIX_POST_EXT_IN = 4744,
        M_MIX_POST_MATRIX = 4808,
        M_MIX_POST_PEQ = 4872,
        M_MIX_POST_GEQ = 4936,
        M_MIX_POST_COMP = 5000,
        M_MIX_POST_FADER = 5064,
        M_MIX_POST_LIMITER = 5128,
        M_MIX_UNFED = 5192,
        M_MIX_COMP_SC = 5256,
        M_MIX_COMP_GR = 5320,
        M_MIX_LIMITER_GR = 5384,
        M_MONITOR_UTILITY = 5448,
        M_ANALYSER_LEFT = 5456,
        M_ANALYSER_RIGHT = 5487,
        M_ANALYSER_SUMMARY = 5580,
        M_ANALYSER_LOUDEST_BAND = 5581,
        M_SILENT_METER = 5584,
        M_ZERO_BYTE = 5585,
        M_HIGHEST_METER = 5586,
        M_RISE_RATE = 5587,
        M_FALL_RATE = 5588,
        M_PEAK_HOLD = 5589,
        M_PEAK_RESET = 5590,
        M_INPUT_TOTAL_GAIN = 5591,
        M_AEC_METERS = 5655,
    };
    /// The mixer's total main gain of input i is its parameter kMixerTotalGain + i.
    static constexpr UWORD kMixerTotalGain = 28864;

    /// One meter's display state.
    struct sMeteringData
    {
        SWORD mLevel = kMeterOff;
        SWORD mPeak = kMeterOff;
        UWORD mHoldCounter = 0;
    };

    /// Registers under name and links the mixer's total input gains (pathPrefix + "Mixer") to
    /// 5591 + i. ownBallistics: the repeater keeps its settings itself (the editor's); a derived
    /// repeater that keeps them elsewhere loads them after this constructor.
    cMeteringRepeaterBase(const char* name, bool ownBallistics, const char* pathPrefix, UBYTE inputs, UBYTE mixes);
    ~cMeteringRepeaterBase() override;

    /// Queues the five links from the raw blocks of sourcePath ("Metering Sources" on a unit) to
    /// this repeater; remove 255 takes them away again; datagram: delivered as datagrams.
    void CreateAssignments(const char* sourcePath, UBYTE remove, bool datagram);
    /// The links of CreateAssignments from sourcePath, made only while some meter of this
    /// repeater has a subscriber (the ballistics settings and the input gains do not count):
    /// queued when the first comes, removed when the last goes, so that the unit sends no blocks
    /// that nobody shows. Under the poll lock or on the Syscall thread.
    void FeedWhileSubscribed(const char* sourcePath, bool datagram);
    /// Forgets the feed without queuing its removal, for an owner about to delete the repeater:
    /// its leaving the registry takes the links with it, while a removal queued now would reach
    /// the builder only after the repeater is gone. Under the poll lock.
    void StopFeeding();
    /// Whether the links of FeedWhileSubscribed are queued or made now.
    bool IsFed() const { return mFed; }
    /// Whether a meter (or a raw block) has a subscriber.
    bool HasMeterSubscribers();

    void EntrypointMessage(cVNNetMessage& message) override;
    void InformListsChanged() override;
    /// Answers 5587, 5588 and 5589; other parameters get the base's answer.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    virtual void RepeatMeteringInputMetering1(const cVNNetMessage& message);
    virtual void RepeatMeteringInputMetering2(const cVNNetMessage& message);
    virtual void RepeatMeteringMixMetering(const cVNNetMessage& message);

    /// The three default settings, then a peak reset.
    virtual void LoadDefaults();
    /// Every held peak to off.
    void MeterDisplayPeakReset();

    /// One update of a meter with the current ballistics.
    void RampMeter(sMeteringData& meter, SWORD value) const;

    SWORD GetRiseRate() const { return mRiseRate; }
    SWORD GetFallRate() const { return mFallRate; }
    UWORD GetPeakHold() const { return mPeakHold; }
    UBYTE GetNumberOfInputs() const { return mInputs; }
    UBYTE GetNumberOfMixes() const { return mMixes; }
    bool OwnsBallistics() const { return mOwnBallistics; }
    /// The display state behind parameter method (for inspection).
    const sMeteringData& GetMeter(UWORD method) const
    {
        return mMeters[method >= 4096 && method < 4096 + kNumberOfParameters ? ParameterSlot(method) : 0];
    }
    SWORD GetInputTotalGain(UBYTE input) const { return mInputTotalGain[input < 64 ? input : 0]; }

    /// Rate on the wire: UWORD = rate + 32768, 0 for off (-32767).
    static UWORD RateToWire(SWORD rate);
    static SWORD WireToRate(UWORD wire);

protected:
    /// Sets the three settings (no inform); the unit's repeater also stores them.
    virtual void SetBallistics(SWORD rise, SWORD fall, UWORD hold);
    void InformBallistics();

private:
    static UWORD ParameterSlot(UWORD method) { return UWORD(method - 4096); }
    /// Whether the router's queue is short enough for a block's meters.
    bool QueueAllowsMeters() const;
    bool HasSubscribers(UWORD method);
    /// Smooths value into method's meter and informs it (level and peak).
    void Smoothed(UWORD method, SWORD value);
    /// Informs value as received (and a 0 byte).
    void Unsmoothed(UWORD method, SWORD value);
    void RaiseHighest(SWORD value)
    {
        if (value > mHighest)
            mHighest = value;
    }
    void InformRate(UWORD method, UWORD wire);
    void RepeatMonitorMetering(const cVNNetMessage& message);
    void RepeatAECMetering(const cVNNetMessage& message);
    void AfterMixBlock();
    void SetStatus(const cVNNetMessage& message);
    void SendStatus(const cVNNetMessage& request);
    bool ParameterWrite(cVNNetMessage& message);

    UBYTE mInputs;
    UBYTE mMixes;
    bool mOwnBallistics;
    SWORD mRiseRate = kDefaultRise;
    SWORD mFallRate = kDefaultFall;
    UWORD mPeakHold = kDefaultHold;
    SWORD mHighest = kMeterOff;
    SWORD mInputTotalGain[64];
    std::string mFeedSource; // empty: not fed while subscribed
    bool mFeedDatagram = false;
    bool mFed = false;
    sMeteringData mMeters[kNumberOfParameters];
};
