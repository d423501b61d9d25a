#pragma once

#include "VNNet/Core/VNTypes.h"

class QIODevice;
class cMixerConfigurationBase;
class cVNNetMessage;

// The sections of a scene's safes and recall-filter block. Every flag is a bool in one byte; a set
// flag keeps its item out of a recall (the item is safe). Each section starts, and resets, with
// every flag set. Plain data, copied with its scene; one thread at a time.

/// One input channel.
struct sInputSceneSafeRecallFilter
{
    static constexpr int kNumberOfZones = 64;
    static constexpr int kNumberOfFlags = 204;

    sInputSceneSafeRecallFilter() { Reset(); }
    void Reset();
    /// Flag 1 (stereo image) counts only for the first input of a stereo pair.
    bool AreAnyFiltersSet(bool stereo) const;
    bool AreAllFiltersSet(bool stereo) const;

    bool mTrim;
    bool mStereoImage;
    bool mGate;
    bool mPEQ;
    bool mCompressor;
    bool mDelay;
    bool mLevel;
    bool mMute;
    bool mNameAndColour;
    bool mInserts;
    bool mDirectOutput;
    bool mGroupAssigns;
    bool mXPtLevel[kNumberOfZones]; // crosspoint to zone z + 1
    bool mXPtOn[kNumberOfZones];
    bool mXPtMute[kNumberOfZones];
};

/// One zone (mix channel).
struct sMixSceneSafeRecallFilter
{
    static constexpr int kNumberOfZones = 64;
    static constexpr int kNumberOfEchoCancellers = 32;
    static constexpr int kNumberOfFlags = 302;

    sMixSceneSafeRecallFilter() { Reset(); }
    void Reset();
    bool AreAnyFiltersSet() const;
    bool AreAllFiltersSet() const;

    bool mPriorityInputs;
    bool mInserts;
    bool mPEQ;
    bool mGEQ;
    bool mCompressor;
    bool mDelay;
    bool mLimiter;
    bool mLevel;
    bool mMute;
    bool mBalance;
    bool mNameAndColour;
    bool mSourceSelector;
    bool mGroupAssigns;
    bool mSpeakerProcessing;            // the zone's crossover ways
    bool mZoneXPtLevel[kNumberOfZones]; // zone-to-zone crosspoint to zone z + 1
    bool mZoneXPtOn[kNumberOfZones];
    bool mZoneXPtMute[kNumberOfZones];
    bool mAECSend[kNumberOfEchoCancellers]; // to echo canceller k + 1
    bool mAECOn[kNumberOfEchoCancellers];
    bool mAECMute[kNumberOfEchoCancellers];
};

/// One control group.
struct sGroupSceneSafeRecallFilter
{
    static constexpr int kNumberOfFlags = 3;

    sGroupSceneSafeRecallFilter() { Reset(); }
    void Reset();
    bool AreAnyFiltersSet() const;
    bool AreAllFiltersSet() const;

    bool mLevel;
    bool mMute;
    bool mNameAndColour;
};

/// One preamp.
struct sIOSceneSafeRecallFilter
{
    static constexpr int kNumberOfFlags = 1;

    sIOSceneSafeRecallFilter() { Reset(); }
    void Reset();
    bool AreAnyFiltersSet() const { return mPreamp; }
    bool AreAllFiltersSet() const { return mPreamp; }

    bool mPreamp;
};

/// The state of each network remote controller, by model.
struct sIPControllersSceneSafeRecallFilter
{
    static constexpr int kNumberOfFlags = 112;

    sIPControllersSceneSafeRecallFilter() { Reset(); }
    void Reset();
    bool AreAnyFiltersSet() const;
    bool AreAllFiltersSet() const;

    bool mRQC[16];
    bool mRQD[16];
    bool mRQA[64];
    bool mRQB[16];
};

/// One GPIO interface.
struct sGPIOControllerSceneSafeRecallFilter
{
    static constexpr int kNumberOfFlags = 16;

    sGPIOControllerSceneSafeRecallFilter() { Reset(); }
    void Reset();
    bool AreAnyFiltersSet() const;
    bool AreAllFiltersSet() const;

    bool mGPI[8];
    bool mGPO[8];
};

/// The channel mapper's three patch bays.
struct sChannelMapperSceneSafeRecallFilter
{
    static constexpr int kNumberOfFlags = 3;

    sChannelMapperSceneSafeRecallFilter() { Reset(); }
    void Reset();
    bool AreAnyFiltersSet() const;
    bool AreAllFiltersSet() const;

    bool mInputPatchbay;  // input-channel sources
    bool mInsertPatchbay; // insert returns and expander-module inputs
    bool mOutputPatchbay; // outputs
};

/// The unit's other settings.
struct sOtherSceneSafeRecallFilter
{
    static constexpr int kNumberOfFlags = 38;

    sOtherSceneSafeRecallFilter() { Reset(); }
    void Reset();
    bool AreAnyFiltersSet() const;
    bool AreAllFiltersSet() const;

    bool mIOPortSetup;
    bool mOutputPolarity;
    bool mAMM;
    bool mPriorityInputSettings;
    bool mReserved; // carried and counted, shown nowhere
    bool mFrontPanelBrightness;
    bool mRoomCombinerSettings;
    bool mRoomCombineDividers;
    bool mUnitGPI[2];
    bool mUnitGPO[2];
    bool mLevelSensingSwitch[10];
    bool mFrontPanelButtonSwitch[8];
    bool mFrontPanelButtonLED[8];
};

/// The ambient-noise compensator of each zone.
struct sANCSceneSafeRecallFilter
{
    static constexpr int kNumberOfFlags = 64;

    sANCSceneSafeRecallFilter() { Reset(); }
    void Reset();
    bool AreAnyFiltersSet() const;
    bool AreAllFiltersSet() const;

    bool mANC[64];
};

/// The expansion module: the first 12 flags are the echo-canceller channels, the rest carried.
struct sExpanderControlSceneSafeRecallFilter
{
    static constexpr int kNumberOfEchoCancellerChannels = 12;
    static constexpr int kNumberOfFlags = 64;

    sExpanderControlSceneSafeRecallFilter() { Reset(); }
    void Reset();
    bool AreAnyFiltersSet() const;
    bool AreAllFiltersSet() const;

    bool mFlags[kNumberOfFlags];
};

/// A scene's safes and recall-filter block: 33,157 flags, one per item a recall can change, laid
/// out as one flat array of bytes. Its network form is the flags in serial order; its stream form
/// adds a version byte before and the sentinel 0xBA after. Readers check lengths first and leave
/// the block as it was when the data is short. Plain value, copied with its scene; one thread at a
/// time.
class cUnitSceneSafesOrRecallFilter
{
public:
    static constexpr int kNumberOfInputs = 64;
    static constexpr int kNumberOfMixes = 64;
    static constexpr int kNumberOfGroups = 32;
    static constexpr int kNumberOfUnitMicPres = 12;
    static constexpr int kNumberOfTetherPreamps = 128;
    static constexpr int kNumberOfPortBPreamps = 128;
    static constexpr int kNumberOfGPIOControllers = 8;
    static constexpr int kNumberOfFlags = 33157;
    static constexpr UBYTE kStreamVersion = 5;
    static constexpr UBYTE kStreamSentinel = 0xBA;

    /// Every flag set: recalls nothing.
    cUnitSceneSafesOrRecallFilter() { Reset(); }
    void Reset();

    /// Over the flags that count for the configuration: the first input or zone of a stereo pair
    /// stands for both, zones beyond the configuration's do not count, the other sections count
    /// whole. Pairs beyond the configuration's tables are mono.
    bool AreAnyFiltersSet(const cMixerConfigurationBase& configuration) const;
    bool AreAllFiltersSet(const cMixerConfigurationBase& configuration) const;

    static UWORD GetMessageLength() { return kNumberOfFlags; }
    /// Writes the network form at position and advances it. False, reported, with nothing
    /// written, when the message's length does not cover it.
    bool AddSceneSafesOrRecallFilterToVNNetMessage(cVNNetMessage& message, int& position) const;
    /// Reads the network form at position and advances it. False, reported, with the block and
    /// position unchanged, when the message ends too early.
    bool GetSceneSafesOrRecallFilterFromVNNetMessage(const cVNNetMessage& message, int& position);

    // The sections' own network forms, in the order the block's form joins them.
    bool AddInputSceneSafesOrRecallFilterToVNNetMessage(cVNNetMessage& message, int& position) const;
    bool AddMixSceneSafesOrRecallFilterToVNNetMessage(cVNNetMessage& message, int& position) const;
    bool AddGroupSceneSafesOrRecallFilterToVNNetMessage(cVNNetMessage& message, int& position) const;
    bool AddUnitMicPreSceneSafesOrRecallFilterToVNNetMessage(cVNNetMessage& message, int& position) const;
    bool AddTetherIOSceneSafesOrRecallFilterToVNNetMessage(cVNNetMessage& message, int& position) const;
    bool AddPortBIOSceneSafesOrRecallFilterToVNNetMessage(cVNNetMessage& message, int& position) const;
    bool AddIPControllerSceneSafesOrRecallFilterToVNNetMessage(cVNNetMessage& message, int& position) const;
    bool AddGPIOControllerSceneSafesOrRecallFilterToVNNetMessage(cVNNetMessage& message, int& position) const;
    bool AddChannelMapperSceneSafesOrRecallFilterToVNNetMessage(cVNNetMessage& message, int& position) const;
    bool AddOtherSceneSafesOrRecallFilterToVNNetMessage(cVNNetMessage& message, int& position) const;
    bool AddANCSceneSafesOrRecallFilterToVNNetMessage(cVNNetMessage& message, int& position) const;
    bool AddExpanderModuleSceneSafesOrRecallFilterToVNNetMessage(cVNNetMessage& message, int& position) const;
    bool GetInputSceneSafesOrRecallFilterFromVNNetMessage(const cVNNetMessage& message, int& position);
    bool GetMixSceneSafesOrRecallFilterFromVNNetMessage(const cVNNetMessage& message, int& position);
    bool GetGroupSceneSafesOrRecallFilterFromVNNetMessage(const cVNNetMessage& message, int& position);
    bool GetUnitMicPreSceneSafesOrRecallFilterFromVNNetMessage(const cVNNetMessage& message, int& position);
    bool GetTetherIOSceneSafesOrRecallFilterFromVNNetMessage(const cVNNetMessage& message, int& position);
    bool GetPortBIOSceneSafesOrRecallFilterFromVNNetMessage(const cVNNetMessage& message, int& position);
    bool GetIPControllerSceneSafesOrRecallFilterFromVNNetMessage(const cVNNetMessage& message, int& position);
    bool GetGPIOControllerSceneSafesOrRecallFilterFromVNNetMessage(const cVNNetMessage& message, int& position);
    bool GetChannelMapperSceneSafesOrRecallFilterFromVNNetMessage(const cVNNetMessage& message, int& position);
    bool GetOtherSceneSafesOrRecallFilterFromVNNetMessage(const cVNNetMessage& message, int& position);
    bool GetANCSceneSafesOrRecallFilterFromVNNetMessage(const cVNNetMessage& message, int& position);
    bool GetExpanderModuleSceneSafesOrRecallFilterFromVNNetMessage(const cVNNetMessage& message, int& position);

    /// The stream form, always of the newest version. False when the device took less.
    bool WriteStream(QIODevice& device) const;
    /// Reads versions 1 to 5; flags an older version lacks are set. False, reported, for an
    /// unknown version or short data (block unchanged) and for a wrong sentinel (flags as read).
    bool ReadStream(QIODevice& device);
    /// Bytes a version's stream holds after its version byte (flags and sentinel); 0 if unknown.
    static int GetStreamReadLength(UBYTE version);

    bool operator==(const cUnitSceneSafesOrRecallFilter& other) const;
    bool operator!=(const cUnitSceneSafesOrRecallFilter& other) const { return !(*this == other); }

    sInputSceneSafeRecallFilter mInputFilters[kNumberOfInputs];
    sMixSceneSafeRecallFilter mMixFilters[kNumberOfMixes];
    sGroupSceneSafeRecallFilter mGroupFilters[kNumberOfGroups];
    sIOSceneSafeRecallFilter mUnitMicPreFilters[kNumberOfUnitMicPres];
    sIOSceneSafeRecallFilter mTetherIOFilters[kNumberOfTetherPreamps];
    sIOSceneSafeRecallFilter mPortBIOFilters[kNumberOfPortBPreamps];
    sIPControllersSceneSafeRecallFilter mIPControllersFilter;
    sGPIOControllerSceneSafeRecallFilter mGPIOControllerFilters[kNumberOfGPIOControllers];
    sChannelMapperSceneSafeRecallFilter mChannelMapperFilter;
    sOtherSceneSafeRecallFilter mOtherFilter;
    sANCSceneSafeRecallFilter mANCFilter;
    sExpanderControlSceneSafeRecallFilter mExpanderControlFilter;
};

QIODevice& operator<<(QIODevice& device, const cUnitSceneSafesOrRecallFilter& filter);
QIODevice& operator>>(QIODevice& device, cUnitSceneSafesOrRecallFilter& filter);
