#pragma once

#include "Common/ObjectParameters/SourceSelectorParameters.h"
#include "UnitFirmware/Core/Audio/Mixer/GainXFade.h"
#include "VNNet/Core/NetObject.h"

#include <vector>

class cMixerConfigurationBase;
class cNonVolatileStorageManager;
class cUnitMIDIManager;

/// "Source Select Controller %02d": a zone's list of up to 20 sources (inputs, control groups,
/// presets), one of them current. Selecting an input or group fades its level into the zone
/// through links to "Mixer" and fades the others out; selecting a preset recalls it through
/// "Unit Scene Manager". Kept in battery-backed cells; reports a selection over MIDI. Owned by
/// the audio core; made under the poll lock or on the Syscall thread, then Syscall thread.
class cSourceSelectorController : public cNetObject
{
public:
    static constexpr const char* kNameFormat = nSourceSelectorParameters::kNameFormat;
    static constexpr const char* kMixerName = "Mixer";
    static constexpr const char* kSceneManagerName = "Unit Scene Manager";
    static constexpr int kSlots = nSourceSelectorParameters::kSlots;
    static constexpr int kNameLength = nSourceSelectorParameters::kNameLength;
    static constexpr int kNameSize = kNameLength + 1;
    static constexpr UWORD kNumberOfParameters = nSourceSelectorParameters::kNumberOfParameters;
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr int kStatusLength = 486;
    static constexpr int kSourcesLength = 4 * kSlots;
    static constexpr UWORD kStartSentinel = 0xBFAD;
    static constexpr UWORD kEndSentinel = 0x4BAD;
    static constexpr UWORD kOffChannel = 0xFFFF;
    static constexpr UWORD kMixerSendGain = 0x2000;
    static constexpr UWORD kMixerGroupGain = 0x7280;
    static constexpr int kGroups = 32;
    static constexpr UBYTE kTicksPerStep = 4;

    enum : UWORD
    {
        kSources = nSourceSelectorParameters::kSources,
        kOnLevel = nSourceSelectorParameters::kOnLevel,
        kName = nSourceSelectorParameters::kName,
        kColour = nSourceSelectorParameters::kColour,
        kOnFadeTime = nSourceSelectorParameters::kOnFadeTime,
        kOffFadeTime = nSourceSelectorParameters::kOffFadeTime,
        kNumberOfSources = nSourceSelectorParameters::kNumberOfSources,
        kCurrentSource = nSourceSelectorParameters::kCurrentSource,
        kScene = nSourceSelectorParameters::kScene,
        kLevel = nSourceSelectorParameters::kLevel
    };
    enum eType : UBYTE
    {
        kInput = 0,
        kGroup = 1,
        kPreset = 2
    };

    cSourceSelectorController(const char* name, cNonVolatileStorageManager& storage, UBYTE zone,
                              const cMixerConfigurationBase& configuration);
    ~cSourceSelectorController() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// From MIDI: a source below the number of sources is selected and 4160 sent.
    void MIDISetSource(UBYTE source);
    /// Has the MIDI manager, when attached, send this selector's settings.
    void MIDIGetSourceSelectorSettings();
    /// The mixer configuration or an input or zone pair changed: sources the unit no longer has
    /// are removed and the links made again.
    void NewMixerConfiguration(const cMixerConfigurationBase& configuration);
    /// Borrowed; none until attached.
    void SetMIDIManager(cUnitMIDIManager* manager) { mMIDIManager = manager; }
    /// From the zone's scene recall filter: while safe a scene recall (method 14) is ignored.
    void SetSceneSafe(bool safe) { mSafe = safe; }
    bool IsSceneSafe() const { return mSafe; }
    /// Sends 4162 + slot with the slot's current level.
    void SendLevel(UBYTE slot);
    void StoreChannelName(UBYTE slot, const char* text);
    void StoreChannelColour(UBYTE slot, UBYTE colour);

    void WriteStatus(cVNNetMessage& status) const;

    UBYTE GetZone() const { return mZone; }
    UBYTE GetNumberOfSources() const { return mNumberOfSources; }
    UBYTE GetCurrentSource() const;
    bool IsPresent(int slot) const;
    UBYTE GetType(int slot) const;
    UWORD GetChannel(int slot) const;
    SWORD GetOnLevel(int slot) const;
    /// The slot's name (at most 16 characters).
    const char* GetName(int slot) const;
    UBYTE GetColour(int slot) const;
    UWORD GetOnFadeTime() const;
    UWORD GetOffFadeTime() const;
    const sGainXFade& GetFade(int slot) const { return mFades[slot % kSlots]; }
    bool IsFading() const { return mFading; }

private:
    void CopyConfiguration(const cMixerConfigurationBase& configuration);
    void LoadDefaults();
    void CreateAssignments(bool remove);
    void CreateAssignmentToSceneManager();
    void UpdateNumberOfSources();
    void SetSource(UBYTE source);
    void SceneRecalled(const cVNNetMessage& message);
    void SetSourceSelectSources(const cVNNetMessage& message);
    bool CheckForAndRemoveInvalidChannels();
    bool IsInvalidSource(int slot) const;
    void InformObjectsOfNewSettings(bool sources, bool names, bool colours);
    void SetStatus(const cVNNetMessage& message);
    /// Whether the message carries at least length bytes; reported when not.
    bool HasLength(const cVNNetMessage& message, int length) const;
    /// Fills message with the value of parameter method; false when it has none.
    bool WriteValue(cVNNetMessage& message, UWORD method) const;
    void Inform(UWORD method);
    void SetCurrentSource(UBYTE source);
    void SetPresent(int slot, bool present);
    void SetType(int slot, UBYTE type);
    void SetChannel(int slot, UWORD channel);
    void SetOnLevel(int slot, SWORD level);
    void SetName(int slot, const char* text, int length);
    void SetFadeTime(bool on, UWORD frames);
    /// Reads a name of at most 16 characters from length bytes (stops at the first 0).
    static void ReadName(const UBYTE* bytes, int length, char (&out)[kNameSize]);
    bool IsInputStereoRight(int input) const;

    UBYTE mZone;
    // The copy of the mixer configuration.
    UBYTE mNumberOfInputs = 0;
    bool mInputPairStereo[32] = {};
    bool mZonePairStereo[32] = {};

    // Battery-backed cells, in their stored order.
    UWORD* mStartSentinel = nullptr;
    UBYTE* mPresent = nullptr;
    UBYTE* mTypes = nullptr;
    UBYTE* mChannels = nullptr;
    UBYTE* mOnLevels = nullptr;
    UBYTE* mOnFade = nullptr;
    UBYTE* mOffFade = nullptr;
    UBYTE* mCurrent = nullptr;
    UBYTE* mNames[kSlots] = {};
    UBYTE* mColours[kSlots] = {};
    UWORD* mEndSentinel = nullptr;
    /// Stands in for cells the storage could not give (never kept).
    std::vector<UBYTE> mFallbackCells;

    UBYTE mNumberOfSources = 0;
    sGainXFade mFades[kSlots];
    bool mFading = false;
    UBYTE mCountdown = kTicksPerStep;
    bool mSafe = true;
    cUnitMIDIManager* mMIDIManager = nullptr;
};
