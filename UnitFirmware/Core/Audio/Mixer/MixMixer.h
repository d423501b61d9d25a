#pragma once

#include "UnitFirmware/Core/Audio/Blocks/BlockDriver.h"
#include "UnitFirmware/Core/Audio/Mixer/CrosspointCells.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerNetObject.h"

class cFPGAMixer;
class cMixMixerDriver;
class cMixerConfigurationBase;
class cMixerDuckerInterface;
class cNonVolatileStorageManager;
class cUnitMIDIManagerInterface;
class cUnitSceneSafesOrRecallFilter;

/// "Mix Mixer": the unit's second mix matrix, every zone (row) into every mix (column): the
/// zones, then the crossover-way mixes. Keeps a cross-fading send gain, a mute and an on switch
/// per crosspoint in battery-backed cells and turns them, with the stereo rules, zone combining
/// and the ducker's depth, into one effective ("raw") gain per crosspoint, written to the FPGA
/// mixer only when it changes. Owned by its cMixMixerDriver; Syscall thread only.
class cMixMixer : public cMixerNetObject
{
public:
    static constexpr const char* kName = "Mix Mixer";
    static constexpr int kMaxChannels = 64;
    static constexpr UWORD kNumberOfParameters = 20544;
    static constexpr UWORD kStartSentinel = 47793;
    static constexpr UWORD kEndSentinel = 53681;
    static constexpr SWORD kOff = cCrosspointCells::kOff;
    static constexpr SWORD kCoefficientFloor = -26603;
    /// A stereo zone into a mono mix loses 6 dB on each side.
    static constexpr SWORD kStereoIntoMono = -1536;
    static constexpr UBYTE kTicksPerPass = cCrosspointCells::kTicksPerPass;
    static constexpr UBYTE kStatusVersion = 2;
    static constexpr int kStatusRecord = sCrosspointRecord::kSize;

    // Parameter methods; x = row * 64 + column.
    enum : UWORD
    {
        kRawGain = 0x1000,
        kSendGain = 0x2000,
        kXFadeTime = 0x3000,
        kMute = 0x4000,
        kOn = 0x5000,
        kCombining = 0x6000, // + column (< 64)
    };

    cMixMixer(cMixMixerDriver* driver, cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration,
              UBYTE mixes, cMixerDuckerInterface* ducker);
    ~cMixMixer() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// The effective gain of a crosspoint now; stores nothing.
    SWORD CalculateGain(UBYTE row, UBYTE column) const;
    SWORD CalculateZoneToZoneGain(UBYTE row, UBYTE column) const;
    SWORD CalculateXOverGains(UBYTE row, UBYTE column) const;
    void CalculateZoneXOverChannelNumberBases();
    /// Stores, writes and informs a raw gain that changed; true when it did.
    bool SetRawGain(UBYTE row, UBYTE column, SWORD gain);
    /// Every row's raw gain of one column again (the ducker's call when a depth moved).
    void CalculateZoneXpointGains(UBYTE column);
    void CalculateAllGains();

    void ZoneIsCombined(bool combined, UBYTE zone, UBYTE with);
    void ZoneStereoChanged(UBYTE pair);
    void MixerConfigurationChanged();
    /// Borrowed; must outlive the mixer or be replaced.
    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters) { mRecallFilters = &filters; }

    void WriteStatus(cVNNetMessage& status) const override;
    /// False, reported, with nothing changed, for no filters, an unknown version or a short status.
    bool SetStatus(const cVNNetMessage& status, bool applyAll) override;
    static int StatusLength(int mixes) { return 2 + mixes * mixes * kStatusRecord; }

    // MIDI access; none until a manager is set.
    void SetUnitMIDIManager(cUnitMIDIManagerInterface* manager);
    void SyncMIDIStashes();
    void MIDISetZoneSendGain(UBYTE row, UBYTE column, UWORD gain);
    void MIDIGetZoneSendGain(UBYTE row, UBYTE column);
    void MIDISetZoneSendMute(UBYTE row, UBYTE column, bool mute);
    void MIDIGetZoneSendMute(UBYTE row, UBYTE column);

    // Read access for the driver and tests.
    UBYTE GetNumberOfMixes() const { return mNumberOfMixes; }
    const sGainXFade& SendGain(UBYTE row, UBYTE column) const { return mCells.Gain(row, column); }
    bool IsMuted(UBYTE row, UBYTE column) const { return mCells.IsMuted(row, column); }
    bool IsOn(UBYTE row, UBYTE column) const { return mCells.IsOn(row, column); }
    SWORD GetRawGain(UBYTE row, UBYTE column) const { return mRawGain[row][column]; }
    bool IsRamping() const { return mRamping; }
    bool IsZoneCombined(UBYTE zone) const { return zone < kMaxChannels && mCombined[zone]; }
    UBYTE GetXOverBase(UBYTE zone) const { return zone < kMaxChannels ? mXOverBase[zone] : 0; }

private:
    bool PairStereo(int channel) const;
    /// Whether a method's row and column exist on this unit; reported when not.
    bool Addresses(UWORD method, UBYTE& row, UBYTE& column) const;
    /// The crosspoint and the partners a change at it reaches; returns the count.
    int Targets(UBYTE row, UBYTE column, UBYTE (*targets)[2]) const;
    void Recalculate(UBYTE row, UBYTE column);
    /// Moves a crosspoint of a stereo pair's right row or column to the left one; false for one
    /// beyond this unit's mixes.
    bool ToLeftOfPairs(UBYTE& row, UBYTE& column) const;
    void InformCombining(UBYTE zone);
    bool WriteValue(cVNNetMessage& message, UWORD method) const;
    /// Stores a send gain (current and target) or mute at the crosspoint and its partners.
    void StoreGain(UBYTE row, UBYTE column, SWORD gain);
    void StoreMute(UBYTE row, UBYTE column, bool mute);

    cMixMixerDriver* mDriver;
    cMixerConfigurationBase& mConfiguration;
    UBYTE mNumberOfMixes;
    cMixerDuckerInterface* mDucker;
    const cUnitSceneSafesOrRecallFilter* mRecallFilters = nullptr;
    cUnitMIDIManagerInterface* mMIDIManager = nullptr;
    cCrosspointCells mCells;
    SWORD mRawGain[kMaxChannels][kMaxChannels];
    bool mCombined[kMaxChannels] = {};
    UBYTE mCombinedWith[kMaxChannels] = {};
    UBYTE mXOverBase[kMaxChannels] = {};
    bool mRamping = false;
};

/// Makes and owns "Mix Mixer" and writes its coefficients through the FPGA mixer (borrowed, may
/// be absent). Owned by the audio core; made under the poll lock or on the Syscall thread.
class cMixMixerDriver : public tBlockDriver<cMixMixer>
{
public:
    cMixMixerDriver(cNonVolatileStorageManager& storage, cFPGAMixer* engine, cMixerConfigurationBase& configuration,
                    UBYTE mixes, cMixerDuckerInterface* ducker);
    ~cMixMixerDriver() override;

    /// The coefficient word of gain: 0 below the floor, else the S4.27 coefficient shifted right by 4.
    static ULONG Coefficient(int gain);
    /// Writes one crosspoint's coefficient of gain.
    void SetMatrixGain(UBYTE row, UBYTE column, SWORD gain);

    void ZoneStereoChanged(UBYTE pair);
    void MixerConfigurationChanged();
    void SetRecallFilters(const cUnitSceneSafesOrRecallFilter& filters);
    void ZoneIsCombined(bool combined, UBYTE zone, UBYTE with);

    cMixMixer* GetMixMixer() const { return GetBlock(); }

private:
    cFPGAMixer* mEngine;
};
