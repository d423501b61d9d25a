#pragma once

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"

class cNonVolatileStorageManager;

/// The gain and polarity of each way of a crossover zone ("XOver Levels %02d"), kept in
/// non-volatile cells and handed through links to the mixer's output gain and polarity of each
/// way's mix (and of the partner zone's way for a stereo pair). A right zone of a pair, or a zone
/// without ways, makes no links of its own. One per zone for the unit's life; its links are
/// removed and made again around every mixer-configuration and zone-pairing change. Owned by the
/// unit's object factory; Syscall thread only.
class cXOverLevelControl : public cProcessingBlock
{
public:
    enum : UWORD
    {
        kFirstGain = 0,     // + way: UWORD gain code
        kFirstPolarity = 4, // + way: UBYTE Boolean, true inverts
        kNumberOfParameters = 8
    };
    static constexpr UBYTE kWays = 4;
    static constexpr UWORD kStartSentinel = 4908;
    static constexpr UWORD kEndSentinel = 49680;
    static constexpr UWORD kUnityGain = 0x8000;
    static constexpr UBYTE kStatusVersion = 2;
    static constexpr UWORD kStatusLength = 1 + 3 * kWays;
    /// Version 1 records carry the gain only.
    static constexpr UWORD kVersion1StatusLength = 1 + 2 * kWays;
    static constexpr const char* kMixerName = "Mixer";
    // The mixer's parameters the ways feed, plus the way's mix.
    static constexpr UWORD kMixerOutputGain = 0x7100;
    static constexpr UWORD kMixerOutputPolarity = 0x7140;

    /// zone from 0. Copies the configuration, takes its cells (0 dB, not inverted, when they are
    /// not valid) and links itself.
    cXOverLevelControl(const char* name, cNonVolatileStorageManager& store,
                       const cMixerConfigurationBase& configuration, UBYTE zone);
    ~cXOverLevelControl() override;

    /// Status sets of either version (10, and 14 unless filtered); the rest as every block.
    void EntrypointMessage(cVNNetMessage& message) override;

    /// Queues the links to "Mixer" for the configuration held; with remove, their removal.
    void CreateAssignments(bool remove);
    void MixerConfigAboutToChange();
    void MixerConfigChanged(const cMixerConfigurationBase& configuration);
    void ZoneStereoChanged(const cMixerConfigurationBase& configuration);

    UWORD GetGain(UBYTE way) const { return way < kWays ? mGains[way].Get() : UWORD(0); }
    bool GetPolarity(UBYTE way) const { return way < kWays && mPolarities[way].Get() != 0; }
    UBYTE GetZone() const { return mZone; }

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
    void WriteStatus(cVNNetMessage& reply) const override;

private:
    void SetStatus(const cVNNetMessage& status);

    UBYTE mZone;
    cMixerConfiguration mConfiguration;
    cNonVolatileRecord mRecord;
    tNonVolatileCell<UWORD> mGains[kWays];
    tNonVolatileCell<UBYTE> mPolarities[kWays];
};
