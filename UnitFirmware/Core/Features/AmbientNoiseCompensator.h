#pragma once

#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"

class cMixerConfigurationBase;
class cNonVolatileStorageManager;

/// "Ambient Noise Compensator %02d": rides a zone's output gain with the noise in the room. It
/// hears an ambient meter and the zone's own programme meter after its limiter (both from
/// "Metering Repeater"); whenever the programme has been quiet for the gap time it samples the
/// ambient level, works out a target gain and moves its gain toward it by a step per meter update,
/// within a minimum and a maximum; the gain reaches the zone through a link to "Mixer". Links exist
/// only while it is on and the configuration has its zone (not as the right zone of a pair).
/// Writes no DSP words. One per zone 1 to 64 on every size, owned by the object factory; Syscall
/// thread only.
class cAmbientNoiseCompensator : public cProcessingBlock
{
public:
    enum : UWORD
    {
        kPointType = 0,       // UBYTE meter type
        kPointIndex = 1,      // UBYTE input or zone
        kAmbientGain = 2,     // UWORD gain
        kGapThreshold = 3,    // UWORD gain
        kGapTime = 4,         // UWORD meter updates
        kMinimum = 5,         // UWORD gain code
        kMaximum = 6,         // UWORD gain code
        kRate = 7,            // UWORD gain per 50 meter updates
        kOn = 8,              // UBYTE Boolean
        kGain = 9,            // UWORD gain code, output only
        kProgrammeMeter = 10, // SWORD meter, from the repeater
        kAmbientMeter = 11,   // SWORD meter, from the repeater
        kSampling = 12,       // UBYTE Boolean, output only
        kNumberOfParameters = 13
    };
    static constexpr const char* kNameFormat = "Ambient Noise Compensator %02d";
    static constexpr const char* kMeteringRepeaterName = "Metering Repeater";
    static constexpr const char* kMixerName = "Mixer";
    static constexpr UWORD kMixerZoneGain = 0x7100;
    static constexpr UWORD kStartSentinel = 41411;
    static constexpr UWORD kEndSentinel = 45989;
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr UWORD kStatusLength = 16;
    /// The stored ambient gain and threshold lie 18 dB below what clients send.
    static constexpr int kStoredOffset = 4608;
    static constexpr SWORD kMeterFloor = -32767;
    static constexpr int kRateUpdates = 50;
    // Defaults.
    static constexpr UBYTE kDefaultPointType = 1;
    static constexpr SWORD kDefaultAmbientGain = -7168;
    static constexpr SWORD kDefaultThreshold = -17408;
    static constexpr UBYTE kDefaultGapTime = 12;
    static constexpr UWORD kDefaultMinimum = 0x5800;
    static constexpr UWORD kDefaultMaximum = 0x8500;
    static constexpr SWORD kDefaultStep = 51;

    /// zone from 0. Takes its cells (the defaults when they are not valid) and, when on and its
    /// zone is configured, links itself.
    cAmbientNoiseCompensator(const char* name, cNonVolatileStorageManager& storage, UBYTE zone,
                             const cMixerConfigurationBase& configuration);
    ~cAmbientNoiseCompensator() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Message 12: every setting to its default (off), informed; links and gain untouched.
    void LoadDefaults() override;
    /// Informs every setting in its client form.
    void InformObjectsOfNewSettings();
    /// After a mixer-configuration change, or a stereo change of its zone's pair: the ambient
    /// point checked against it, then enabled or disabled.
    void ValidateSettings();
    /// One programme-gap meter update.
    void ProgramGapMeter(SWORD level);
    /// Queues the two meter links (or their removal) and drops the meters to the floor.
    void CreateMeteringAssignments(bool remove);
    /// Queues the gain link to the zone's output gain of "Mixer" (or its removal).
    void CreateRemoveGainElementAssignments(bool remove);
    /// Whether the configuration leaves the zone out (beyond its zones, or a pair's right zone).
    bool ShouldANCBeDisabled() const;
    /// The ambient point against the configuration; an invalid one becomes "I/P Post Trim" 0 and
    /// switches the compensator off. Whether it was valid.
    bool ValdiateAmbientMeteringPoint();

    // The run-time and stored state.
    UBYTE GetZone() const { return mZone; }
    bool IsOn() const { return mOn.Get() != 0; }
    bool IsDisabled() const { return mDisabled; }
    bool IsSampling() const { return mSampling; }
    UBYTE GetCountdown() const { return mCountdown; }
    UWORD GetCurrentGain() const { return mCurrentGain; }
    SWORD GetAmbientLevel() const { return mAmbientLevel; }
    ULONG GetPointType() const { return mPointType.Get(); }
    UBYTE GetPointIndex() const { return mPointIndex.Get(); }
    SWORD GetStoredAmbientGain() const { return mAmbientGain.Get(); }
    SWORD GetStoredThreshold() const { return mThreshold.Get(); }
    UBYTE GetGapTime() const { return mGapTime.Get(); }
    UWORD GetMinimum() const { return mMinimum.Get(); }
    UWORD GetMaximum() const { return mMaximum.Get(); }
    SWORD GetStep() const { return mStep.Get(); }

    /// The step of a rate gain (1/256 dB per kRateUpdates updates): at least 1.
    static SWORD StepFromRate(SWORD rate);

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
    void WriteStatus(cVNNetMessage& reply) const override;
    void ApplyStatus(const cVNNetMessage& status) override;

private:
    void SetDefaults();
    /// The point check alone, nothing changed.
    bool IsAmbientPointValid() const;
    /// Both kinds of link, made or removed.
    void CreateRemoveAllLinks(bool remove);
    /// Informs a meter parameter of two floor levels.
    void InformMeterFloor(UWORD index);
    void SendGainControlMessage();
    /// The current gain within the minimum and the maximum (the maximum wins); not informed.
    void ClampCurrentGain();

    UBYTE mZone;
    const cMixerConfigurationBase& mConfiguration;
    cNonVolatileRecord mRecord;
    tNonVolatileCell<ULONG> mPointType;
    tNonVolatileCell<UBYTE> mPointIndex;
    tNonVolatileCell<SWORD> mAmbientGain; // R = -g - kStoredOffset
    tNonVolatileCell<SWORD> mThreshold;   // value - kStoredOffset
    tNonVolatileCell<UBYTE> mGapTime;
    tNonVolatileCell<UWORD> mMinimum;
    tNonVolatileCell<UWORD> mMaximum;
    tNonVolatileCell<SWORD> mStep;
    tNonVolatileCell<UBYTE> mOn;
    bool mDisabled = false;
    bool mSampling = false;
    UBYTE mCountdown = 0;
    UWORD mCurrentGain = 0;
    SWORD mAmbientLevel = kMeterFloor;
};
