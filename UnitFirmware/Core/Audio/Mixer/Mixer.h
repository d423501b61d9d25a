#pragma once

#include "UnitFirmware/Core/Audio/Mixer/GainXFade.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerNetObject.h"

#include <cstddef>

class cMixerCoefficientWriter;
class cMixerConfigurationBase;
class cMixerDuckerInterface;
class cNonVolatileStorageManager;
class cUnitMIDIManagerInterface;
class cUnitSceneSafesOrRecallFilter;

/// "Mixer": the unit's main mix matrix. Keeps every crosspoint, input, zone and group gain with
/// its mute, on flag, cross-fade time and group assigns in battery-backed cells; computes the
/// gain each crosspoint and each zone output really gets and writes only what changed; runs
/// scene fades on its ticks, answers scene store and recall and serves the MIDI manager. Owned
/// by its cMixerDriver; Syscall thread only (messages, ticks and the audio core's calls).
class cMixer : public cMixerNetObject
{
public:
    static constexpr int kMaxChannels = 64;
    static constexpr int kGroups = 32;
    static constexpr UWORD kNumberOfParameters = 33505;
    static constexpr UWORD kStartSentinel = 49084;
    static constexpr UWORD kEndSentinel = 49328;
    static constexpr SWORD kOff = -32767;
    /// Below this a gain writes a zero coefficient (about -103.9 dB).
    static constexpr SWORD kCoefficientFloor = -26603;
    /// Each side of a stereo input into a mono zone loses 6 dB.
    static constexpr SWORD kStereoIntoMono = -1536;
    static constexpr UBYTE kTicksPerPass = 4;
    static constexpr UBYTE kStatusVersion = 2;

    // Parameter methods; x = input * 64 + zone.
    enum : UWORD
    {
        kAppliedGain = 0x1000,
        kMatrixGain = 0x2000,
        kMatrixXFade = 0x3000,
        kMatrixMute = 0x4000,
        kMatrixOn = 0x5000,
        kTotalMatrixGain = 0x6000,
        kInputGain = 0x7000,
        kInputXFade = 0x7040,
        kInputMute = 0x7080,
        kTotalInputGain = 0x70C0,
        kOutputGain = 0x7100,
        kOutputPolarity = 0x7140,
        kOutputXFade = 0x7180,
        kOutputMute = 0x71C0,
        kTotalOutputGain = 0x7200,
        kOutputBalance = 0x7240,
        kGroupGain = 0x7280,
        kGroupXFade = 0x72A0,
        kGroupMute = 0x72C0,
        kInputGroupAssign = 0x72E0,
        kOutputGroupAssign = 0x7AE0,
        kMatrixGroupAssign = 0x82E0,
        kMatrixAssignSummary = 0x92E0
    };

    /// One input's cell, 2730 bytes.
    struct sInputAttributes
    {
        sGainXFade mGain;
        UBYTE mMute;
        UBYTE mSpare;
        sGainXFade mXpointGain[kMaxChannels];
        UBYTE mXpointMute[kMaxChannels];
        UBYTE mXpointOn[kMaxChannels];
        UBYTE mXpointGroupAssign[kMaxChannels][kGroups];
        UBYTE mGroupAssign[kGroups];

        /// Input and crosspoint gains off, crosspoint flags and both kinds of assigns cleared;
        /// the input mute stays.
        void Reset();
    };
    /// One zone's (mix's) cell, 48 bytes.
    struct sOutputAttributes
    {
        sGainXFade mGain;
        UBYTE mMute;
        UBYTE mPolarity;
        UBYTE mGroupAssign[kGroups];
        SWORD mLeftBalanceGain;
        SWORD mRightBalanceGain;
        UBYTE mBalance;
        UBYTE mSpare;

        void Reset();
    };

    cMixer(cMixerCoefficientWriter* driver, cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration,
           UBYTE inputs, UBYTE mixes, cMixerDuckerInterface* ducker);
    ~cMixer() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    // Gains the mixer computes (1/256 dB, off = -32767); they store and inform on a change.
    SWORD CalculateTotalInputMainGain(UBYTE input);
    SWORD CalculateTotalMatrixMainGain(UBYTE input, UBYTE zone);
    SWORD CalculateTotalOutputMainGain(UBYTE zone);
    /// The gain crosspoint (input, zone) should have now; stores nothing.
    SWORD CalculateGain(UBYTE input, UBYTE zone) const;
    /// Stores and writes the applied gain; true when it changed.
    bool SetRawGain(UBYTE input, UBYTE zone, SWORD gain);
    void SetRawGainAndInform(UBYTE input, UBYTE zone, SWORD gain);
    void CalculateAndSetGains(UBYTE input, UBYTE zone);
    void CalculateZoneXpointGains(UBYTE zone);
    /// Recomputes and writes zone's output coefficient.
    void SetMixGain(UBYTE zone);
    /// Every total and applied gain, then every zone output (after a group change).
    void RecalculateAll();

    // Setters by index; see the class comment of each rule in Mixer.cpp. False when ignored.
    bool SetMatrixGain(UBYTE input, UBYTE zone, UWORD gain);
    bool SetMatrixMute(UBYTE input, UBYTE zone, bool mute);
    bool SetInputGain(UBYTE input, UWORD gain);
    bool SetInputMute(UBYTE input, bool mute);
    bool SetOutputGain(UBYTE zone, UWORD gain);
    bool SetOutputPolarity(UBYTE zone, bool inverted);
    bool SetOutputMute(UBYTE zone, bool mute);
    bool SetOutputBalance(UBYTE zone, UBYTE position);
    bool SetGroupGain(UBYTE group, UWORD gain);
    bool SetGroupMute(UBYTE group, bool mute);
    bool SetInputGroupAssign(UBYTE group, UBYTE input, bool assigned);
    bool SetOutputGroupAssign(UBYTE group, UBYTE zone, bool assigned);

    bool IsInputChannelMutedByGroup(UBYTE input) const;
    bool IsMatrixChannelMutedByGroup(UBYTE input, UBYTE zone) const;
    bool IsOutputChannelMutedByGroup(UBYTE zone) const;
    /// The 32 group flags of crosspoint x as a mask, bit g = group g.
    ULONG GetMatrixAssignBitwiseInt(int x) const;
    /// The run of crosspoints from x with x's mask (1 to 255); the mask goes to out, low byte first.
    UBYTE GetMatrixAssignRun(int x, UBYTE* out) const;

    // From the audio core, the room combiner and the scene engine.
    void InputStereoChanged(UBYTE pair);
    void ZoneStereoChanged(UBYTE pair);
    void ZoneIsCombined(bool combined, UBYTE zone);
    /// Borrowed; must outlive the mixer or be replaced.
    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters);

    // Scene status (method 11 answers, 10 and 14 recall).
    /// False, reported, with nothing changed, for no filters, an unknown version or a short status.
    bool SetStatus(const cVNNetMessage& status, bool setAll) override;
    /// Bytes of a version-2 status for these counts.
    static int StatusLength(int inputs, int mixes);
    void WriteStatus(cVNNetMessage& status) const override;

    // MIDI access.
    void SetUnitMIDIManager(cUnitMIDIManagerInterface* manager);
    void SyncMIDIStashes();
    void MIDISetInputMainGain(UBYTE input, UWORD gain);
    void MIDISetInputMainMute(UBYTE input, bool mute);
    void MIDISetOutputMainGain(UBYTE zone, UWORD gain);
    void MIDISetOutputMainMute(UBYTE zone, bool mute);
    void MIDISetGroupGain(UBYTE group, UWORD gain);
    void MIDISetGroupMute(UBYTE group, bool mute);
    void MIDISetInputSendGain(UBYTE input, UBYTE zone, UWORD gain);
    void MIDISetInputSendMute(UBYTE input, UBYTE zone, bool mute);
    void MIDIGetInputGain(UBYTE input);
    void MIDIGetInputMute(UBYTE input);
    void MIDIGetOutputGain(UBYTE zone);
    void MIDIGetOutputMute(UBYTE zone);
    void MIDIGetGroupGain(UBYTE group);
    void MIDIGetGroupMute(UBYTE group);
    void MIDIGetInputSendGain(UBYTE input, UBYTE zone);
    void MIDIGetInputSendMute(UBYTE input, UBYTE zone);

    // Read access for the driver, the ducker and tests.
    UBYTE GetNumberOfInputs() const { return mNumberOfInputs; }
    UBYTE GetNumberOfMixes() const { return mNumberOfMixes; }
    const sInputAttributes& Input(UBYTE input) const { return *mInputs[input]; }
    const sOutputAttributes& Output(UBYTE zone) const { return *mOutputs[zone]; }
    const sGainXFade& Group(UBYTE group) const { return *mGroupGains[group]; }
    bool IsGroupMuted(UBYTE group) const { return *mGroupMutes[group] != 0; }
    SWORD GetAppliedGain(UBYTE input, UBYTE zone) const { return mAppliedGain[input][zone]; }
    SWORD GetTotalInputGain(UBYTE input) const { return mTotalInputGain[input]; }
    SWORD GetTotalMatrixGain(UBYTE input, UBYTE zone) const { return mTotalMatrixGain[input][zone]; }
    SWORD GetTotalOutputGain(UBYTE zone) const { return mTotalOutputGain[zone]; }
    bool IsCrossFadeActive() const { return mCrossFadeActive; }
    bool IsZoneCombined(UBYTE zone) const { return zone < kMaxChannels && mCombined[zone]; }

private:
    bool IsInputRight(int input) const;
    bool IsZoneRight(int zone) const;
    bool IsInputLeftOfStereo(int input) const;
    bool IsZoneLeftOfStereo(int zone) const;
    bool ValidInput(int input) const { return input >= 0 && input < mNumberOfInputs; }
    bool ValidZone(int zone) const { return zone >= 0 && zone < mNumberOfMixes; }
    /// The crosspoint and its stereo partners, as the crosspoint rule sets them; returns the count.
    int MatrixTargets(UBYTE input, UBYTE zone, UBYTE (*targets)[2]) const;
    void ApplyInput(UBYTE input);
    void LoadResetValues();
    /// After a group mute changed: the muted groups as a mask, bit g = group g.
    void RefreshMutedGroups();

    // A scene status recalled, step by step (MixerStatus.cpp): zones with their crosspoints,
    // inputs, groups, then the stereo partners.
    struct sRecall;
    void RecallGain(sRecall& recall, sGainXFade& record, const UBYTE* at, bool allowed, UWORD method);
    void RecallTime(sRecall& recall, sGainXFade& record, const UBYTE* at, bool allowed, UWORD method);
    void RecallFlag(sRecall& recall, UBYTE& stored, UBYTE value, bool allowed, UWORD method);
    void RecallZone(sRecall& recall, int zone);
    void RecallCrosspoint(sRecall& recall, int input, int zone, const UBYTE* at);
    void RecallInputs(sRecall& recall);
    void RecallGroups(sRecall& recall);
    void CopyToStereoPartners(sRecall& recall);

    void HandleParameter(cVNNetMessage& message);
    void InformFlag(UWORD method, bool flag);
    void InformMatrixGroupAssign(int x);
    void SendValue(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod);
    bool WriteValue(cVNNetMessage& message, UWORD method) const;

    cMixerCoefficientWriter* mDriver;
    cMixerConfigurationBase& mConfiguration;
    UBYTE mNumberOfInputs;
    UBYTE mNumberOfMixes;
    SWORD mAppliedGain[kMaxChannels][kMaxChannels];
    UWORD* mStartSentinel = nullptr;
    sInputAttributes* mInputs[kMaxChannels] = {};
    sOutputAttributes* mOutputs[kMaxChannels] = {};
    sGainXFade* mGroupGains[kGroups] = {};
    UBYTE* mGroupMutes[kGroups] = {};
    ULONG mMutedGroups = 0; // mirrors the group mute cells
    UWORD* mEndSentinel = nullptr;
    SWORD mTotalInputGain[kMaxChannels];
    SWORD mTotalMatrixGain[kMaxChannels][kMaxChannels];
    SWORD mTotalOutputGain[kMaxChannels];
    bool mCrossFadeActive = false;
    UBYTE mCrossFadeTicks = kTicksPerPass;
    cUnitMIDIManagerInterface* mMIDIManager = nullptr;
    const cUnitSceneSafesOrRecallFilter* mRecallFilters = nullptr;
    cMixerDuckerInterface* mDucker;
    bool mCombined[kMaxChannels] = {};
};

static_assert(sizeof(cMixer::sInputAttributes) == 2730, "the stored layout of one input");
static_assert(sizeof(cMixer::sOutputAttributes) == 48, "the stored layout of one zone");
static_assert(offsetof(cMixer::sInputAttributes, mXpointGain) == 10 &&
                  offsetof(cMixer::sInputAttributes, mXpointGroupAssign) == 650 &&
                  offsetof(cMixer::sInputAttributes, mGroupAssign) == 2698,
              "the stored layout of one input");
static_assert(offsetof(cMixer::sOutputAttributes, mLeftBalanceGain) == 42 &&
                  offsetof(cMixer::sOutputAttributes, mBalance) == 46,
              "the stored layout of one zone");
