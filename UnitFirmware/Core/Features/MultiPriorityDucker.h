#pragma once

#include "Common/Misc/VDXUnitType.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerInterfaces.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerNetObject.h"

class cMixer;
class cMixMixer;
class cMixerConfigurationBase;
class cNonVolatileStorageManager;
class cUnitSceneSafesOrRecallFilter;
class cVNNetMessage;

/// One input's ducking settings, three SWORDs in this order (also their status layout).
struct sDuckerSettings
{
    static constexpr SWORD kDefaultThreshold = -12288; // -48 dB on the meter scale
    static constexpr SWORD kDefaultDepth = -7680;      // -30 dB
    static constexpr SWORD kDefaultRelease = 256;      // 1 dB per meter update

    SWORD mThreshold;
    SWORD mDepth;
    SWORD mRelease;

    void Reset();
    /// The three SWORDs big-endian at offset, which advances by 6.
    void PackMessage(cVNNetMessage& message, int& offset) const;
    void FromMessage(const cVNNetMessage& message, int& offset);
};

/// "Multi Priority Ducker": every zone names up to two priority inputs; while a priority input's
/// post-fade meter is above its threshold, everything else routed to the zone is turned down by
/// its depth (the second priority input only by the first). Listens to the metering repeater's
/// post-fade input meters, publishes a reduction per zone and makes "Mixer" and "Mix Mixer"
/// recompute the zone's crosspoints, which ask it for the depth. Made by the audio core; Syscall
/// thread only (messages, and the mixers' calls).
class cMultiPriorityDucker : public cMixerNetObject, public cMixerDuckerInterface
{
public:
    static constexpr const char* kName = "Multi Priority Ducker";
    static constexpr UWORD kNumberOfParameters = 448;
    static constexpr UWORD kStartSentinel = 45474;
    static constexpr UWORD kEndSentinel = 4731;
    static constexpr int kMaxChannels = 64;
    static constexpr UBYTE kNone = 255;
    static constexpr UBYTE kStatusVersion = 2;
    /// The hold after a priority input falls below its threshold, in meter updates.
    static constexpr UBYTE kHoldTime = 16;
    /// The threshold travels 18 dB above the value kept.
    static constexpr SWORD kThresholdOffset = 4608;
    static constexpr int kReleaseScale = 50;

    enum : UWORD
    {
        kMeter = 256,       // command + input: the input's post-fade meter
        kThreshold = 4096,  // + input
        kDepth = 4160,      // + input
        kRelease = 4224,    // + input
        kPriority1 = 4288,  // + zone
        kPriority2 = 4352,  // + zone
        kReduction1 = 4416, // + zone, published
        kReduction2 = 4480, // + zone, published
        kParameterEnd = 4544
    };
    /// The metering repeater's post-fade input meter of input 0.
    static constexpr UWORD kRepeaterPostFadeInput = 4680;

    cMultiPriorityDucker(const char* name, cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration,
                         nVDXUnitType::eVDXUnitType unitType, UBYTE inputs, UBYTE zones);
    ~cMultiPriorityDucker() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    // cMixerDuckerInterface
    SWORD GetDuckerDepth(UBYTE input, UBYTE zone) const override;
    void InputStereoChanged(UBYTE pair) override;
    /// Borrowed: zone z's first mix flag keeps its priority inputs, the other section's priority
    /// flag every input's settings, out of message 14.
    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters) override;

    /// The mixers whose zone crosspoints follow the reductions (borrowed; either may be null).
    void SetMixers(cMixer* mixer, cMixMixer* mixMixer);

    /// Every settings record to its defaults and every priority to none; nothing informed.
    void Reset();
    /// Whether input (or, for the right input of a stereo pair, its left) is a zone's priority.
    bool IsInputPriority(UBYTE input) const;
    void CalculateHoldTime(UBYTE input) { mHoldTime[input] = kHoldTime; }
    /// Marks every input that is, or whose stereo left is, a priority; the highest marked index.
    void RecalculateHighestInputThatIsPriority();
    /// Links the meter of every marked input.
    void CreateAssignments();
    /// Links (or unlinks) one input's post-fade meter to this object's meter command.
    void CreateAssignments(UBYTE input, bool remove);
    void MeterValueRxed(UBYTE input, SWORD value);
    void CalculateDuckerXPointGains();

    void WriteStatus(cVNNetMessage& status) const override;
    /// False, reported, with nothing changed, for an unknown version, a short status, or message
    /// 14 before the recall filters exist.
    bool SetStatus(const cVNNetMessage& status, bool force) override;
    static int StatusLength(int inputs, int zones) { return 3 + 6 * inputs + 2 * zones; }

    // Read access for the audio core and tests.
    UBYTE GetNumberOfInputs() const { return mNumberOfInputs; }
    UBYTE GetNumberOfZones() const { return mNumberOfZones; }
    const sDuckerSettings& Settings(UBYTE input) const { return *mSettings[input]; }
    UBYTE GetPriority1(UBYTE zone) const { return mPriorities[zone][0]; }
    UBYTE GetPriority2(UBYTE zone) const { return mPriorities[zone][1]; }
    SWORD GetGainReduction(UBYTE input) const { return mReduction[input]; }
    SWORD GetPublishedReduction1(UBYTE zone) const { return mPublished[zone][0]; }
    SWORD GetPublishedReduction2(UBYTE zone) const { return mPublished[zone][1]; }
    bool IsMarked(UBYTE input) const { return mMarked[input]; }
    int GetHighestMarkedInput() const { return mHighestMarked; }
    bool IsActive() const { return mActive; }

private:
    /// The input whose settings and reduction stand for input: its stereo left for a right input.
    UBYTE Lead(UBYTE input) const;
    bool IsInputLeftOfStereo(int input) const;
    bool IsZoneLeftOfStereo(int zone) const;
    bool ValidPriority(UBYTE value) const { return value < mNumberOfInputs; }
    /// Stores a zone's priority (0 or 1) and relinks meters; value is none or an input.
    void ChangePriority(UBYTE zone, int which, UBYTE value);
    /// The zone's (and its stereo partner's) crosspoints in both mixers.
    void RecalculateZone(UBYTE zone);
    void InformSettings(UBYTE input, int field);
    void InformOtherObjectsOfNewThreshold(UBYTE input) { InformSettings(input, 0); }
    void InformOtherObjectsOfNewDepth(UBYTE input) { InformSettings(input, 1); }
    void InformOtherObjectsOfNewRelease(UBYTE input) { InformSettings(input, 2); }
    void InformOtherObjectsOfNewPriority1Input(UBYTE zone);
    void InformOtherObjectsOfNewPriority2Input(UBYTE zone);
    void InformOtherObjectsOfNewGR(UBYTE zone, int which);
    /// The parameter's value in its wire form; false outside this unit's inputs and zones.
    bool WireValue(UWORD method, UWORD& value, bool& asByte) const;

    cMixerConfigurationBase& mConfiguration;
    nVDXUnitType::eVDXUnitType mUnitType;
    UBYTE mNumberOfInputs;
    UBYTE mNumberOfZones;
    UWORD* mStartSentinel = nullptr;
    sDuckerSettings* mSettings[kMaxChannels] = {};
    UBYTE* mPriorities[kMaxChannels] = {}; // two bytes per zone
    UWORD* mEndSentinel = nullptr;

    SWORD mReduction[kMaxChannels] = {};
    UBYTE mHoldTime[kMaxChannels] = {};
    UBYTE mHoldRemaining[kMaxChannels] = {};
    bool mMarked[kMaxChannels] = {};
    int mHighestMarked = -1;
    SWORD mLeftMeter = -32767;
    SWORD mPublished[kMaxChannels][2] = {};
    bool mActive = false;
    const cUnitSceneSafesOrRecallFilter* mFilters = nullptr;
    cMixer* mMixer = nullptr;
    cMixMixer* mMixMixer = nullptr;
};
