#pragma once

#include "UnitFirmware/Core/Audio/Blocks/BlockDriver.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"
#include "UnitFirmware/Core/Hardware/InputChannelSourcePoint.h"

#include <string>

class cDirectOutputDriver;
class cFPGAInputProc;
class cNonVolatileStorageManager;

namespace nDirectOutputNames {
/// "Direct Output, Input Channel %02d", the channel number from 1.
std::string DirectOutput(int channel);
} // namespace nDirectOutputNames

/// An input channel's direct output: a tap of the channel at a source point chosen for all
/// channels, sent out at its own level. The level is the trim, optionally with the channel's
/// fader and mute or its total gain, which the block follows through links to "Mixer" (the left
/// channel's for a stereo pair). Silent until its first follow-mute setting arrives; every change
/// is written at once. Clients link to the block itself: there is no intermediate. Owned by its
/// cDirectOutputDriver; Syscall thread only.
class cDirectOutput : public cProcessingBlock
{
public:
    enum : UWORD
    {
        kSourcePoint = 0, // UBYTE eInputChannelSourcePoint, not kept
        kTrim = 1,        // UWORD gain code, kept as SWORD
        kFollowFader = 2, // Boolean
        kFollowMute = 3,  // Boolean; its first arrival enables the output
        kFollowAll = 4,   // Boolean: control groups as well as the channel fader and mute
        kTotalGain = 5,   // UWORD gain code from the mixer
        kNumberOfParameters = 6
    };
    // Object commands, sent by the mixer links only.
    enum : UWORD
    {
        kFaderCommand = NON_PARAMETER_BASE + 0, // UWORD gain code
        kMuteCommand = NON_PARAMETER_BASE + 1   // Boolean
    };
    static constexpr UWORD kStartSentinel = 55709;
    static constexpr UWORD kEndSentinel = 47685;
    static constexpr UBYTE kStatusVersion = 1;
    static constexpr UWORD kStatusLength = 3;
    static constexpr const char* kMixerName = "Mixer";
    // The mixer's parameters the block follows, plus the channel number.
    static constexpr UWORD kMixerInputGain = 0x7000;
    static constexpr UWORD kMixerInputMute = 0x7080;
    static constexpr UWORD kMixerTotalGain = 0x70C0;

    /// Takes its cells, links itself to "Mixer" and writes the off level.
    cDirectOutput(const char* name, cDirectOutputDriver* driver, UBYTE channel, bool stereo,
                  cNonVolatileStorageManager& store);
    ~cDirectOutput() override;

    /// Trim 0 dB, written and informed.
    void LoadDefaults() override;

    /// Writes the level word for the current settings; nothing while not enabled.
    void UpdateDriverTrim();
    /// The level the settings give (steps before the driver's snap), in 1/256 dB.
    SWORD CurrentLevel() const;
    /// Queues the three links from "Mixer"; with remove, their removal.
    void CreateAssignments(bool remove);
    /// Store and write; no inform.
    void SetTrim(SWORD trim);
    void SetSource(eInputChannelSourcePoint point);
    void UpdateDriverSource();
    /// Relinks to the new pair's left channel (or the own one) when the state changes.
    void SetStereo(bool stereo);

    SWORD GetTrim() const { return mTrim.Get(); }
    bool IsEnabled() const { return mEnabled; }
    bool IsStereo() const { return mStereo; }
    UBYTE GetSourcePoint() const { return mSourcePoint; }
    /// The mixer channel followed: the left channel of a stereo pair.
    UBYTE FollowedChannel() const { return mStereo ? UBYTE(mChannel & ~1u) : mChannel; }

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool CommandMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
    void WriteStatus(cVNNetMessage& reply) const override;
    void ApplyStatus(const cVNNetMessage& status) override;

private:
    cDirectOutputDriver* mDriver;
    UBYTE mChannel;
    bool mStereo;
    cNonVolatileRecord mRecord;
    tNonVolatileCell<SWORD> mTrim;
    UBYTE mSourcePoint = 0;
    bool mFollowFader = false;
    bool mFollowMute = false;
    bool mFollowAll = false;
    SWORD mTotalGain;
    SWORD mFaderGain;
    bool mMuted = true;
    bool mEnabled = false;
};

/// Owns a cDirectOutput and writes its level word and source point through the input processor
/// (borrowed). Owned by the input channel; Syscall thread only.
class cDirectOutputDriver : public tBlockDriver<cDirectOutput>
{
public:
    /// A level within this much of 0 dB (0.2 dB) is written as exactly 0 dB.
    static constexpr SWORD kSnap = 51;

    cDirectOutputDriver(const char* name, UBYTE channel, bool stereo, cNonVolatileStorageManager& store,
                        cFPGAInputProc* processor, UWORD levelAddress);

    void SetStereo(bool stereo);
    /// Writes the level word of gain (snapped near 0 dB) without storing it.
    void SetTrim(SWORD gain);
    void SetSource(eInputChannelSourcePoint point);

    /// gain as written: within kSnap of 0 dB becomes 0; off stays off.
    static SWORD SnappedLevel(SWORD gain);

    cDirectOutput* GetDirectOutput() const { return GetBlock(); }

private:
    cFPGAInputProc* mProcessor;
    UWORD mLevelAddress;
};
