#pragma once

#include "UnitFirmware/Core/Audio/Blocks/BlockDriver.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"

class cDigitalAttenuatorDriver;
class cFPGAAudioProc;
class cNonVolatileStorageManager;

namespace nDigitalAttenuatorNames {
/// "Digital Attenuator Input Channel %02d", the channel number from 1.
std::string InputChannel(int channel);
} // namespace nDigitalAttenuatorNames

/// An input channel's trim: trim, polarity, mute and the switch that lets the trim follow the
/// preamp's gain steps, kept in non-volatile cells and turned into one coefficient word by its
/// driver. Owned by its cDigitalAttenuatorDriver; Syscall thread only.
class cDigitalAttenuator : public cProcessingBlock
{
public:
    enum : UWORD
    {
        kTrim = 0,         // UWORD gain code, kept as SWORD 1/256 dB
        kPolarity = 1,     // UBYTE: inverted when not 0
        kMute = 2,         // Boolean
        kCompensation = 3, // Boolean: the trim follows the preamp's gain steps
        kNumberOfParameters = 4
    };
    /// Object command 0: a preamp gain step (SWORD, 1/256 dB, previous minus new).
    static constexpr UWORD kCompensationDeltaCommand = NON_PARAMETER_BASE + 0;
    static constexpr UWORD SENTINEL_BEGINNING = 21555;
    static constexpr UWORD SENTINEL_END = 4386;
    static constexpr UBYTE CURRENT_DIGITAL_ATTENUATOR_VERSION = 1;
    static constexpr UWORD kStatusLength = 7;
    /// The trim that compensation reaches: -24 to +24 dB.
    static constexpr SWORD kCompensationLimit = 6144;

    /// Takes its cells; with reset, or cells not found, loads the defaults, else writes the
    /// stored state's coefficient.
    cDigitalAttenuator(const char* name, cDigitalAttenuatorDriver* driver, cNonVolatileStorageManager& storage,
                       bool reset);
    ~cDigitalAttenuator() override;

    void EntrypointMessage(cVNNetMessage& message) override;

    /// Trim 0 dB, normal polarity, not muted (the compensation switch keeps its value); written
    /// and informed.
    void LoadDefaults() override;
    /// Compensation off, then the defaults.
    void Reset() override;
    /// Writes the coefficient of the current state.
    void Refresh();
    /// A trim from the MIDI manager: stored, written unless muted, informed; it neither counts
    /// as a change for scene tracking nor goes back to the channel.
    void MIDITrim(UWORD code);
    /// Informs trim, polarity, mute and compensation, in this order.
    void InformObjectsOfNewSettings();

    SWORD GetTrim() const { return mTrim.Get(); }
    SWORD GetRunningTrim() const { return mRunningTrim; }
    bool IsInverted() const { return mInverted.Get() != 0; }
    bool IsMuted() const { return mMuted.Get() != 0; }
    bool IsCompensating() const { return mCompensation.Get() != 0; }
    bool IsChangedSinceTracking() const { return mChanged; }

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool CommandMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
    void WriteStatus(cVNNetMessage& reply) const override;
    void ApplyStatus(const cVNNetMessage& status) override;

private:
    void NewPreAmpCompensationDelta(SWORD step);
    /// Writes the coefficient unless muted (a mute keeps its own word).
    void RefreshUnlessMuted();
    void ReplyWithStatus(const cVNNetMessage& request);

    cDigitalAttenuatorDriver* mDriver;
    cNonVolatileRecord mRecord;
    tNonVolatileCell<SWORD> mTrim;
    tNonVolatileCell<UBYTE> mInverted;
    tNonVolatileCell<UBYTE> mMuted;
    tNonVolatileCell<UBYTE> mCompensation;
    /// The unclamped sum that compensation adds to, so that steps past a limit are taken back
    /// first when the gain moves back.
    SWORD mRunningTrim = 0;
    bool mTracking = false;
    bool mChanged = false;
};

/// Owns a cDigitalAttenuator and writes its state as one coefficient word of an FPGA processor
/// (borrowed). Owned by the input channel; Syscall thread only.
class cDigitalAttenuatorDriver : public tBlockDriver<cDigitalAttenuator>
{
public:
    /// A trim within this much of 0 dB (0.2 dB) is written as exactly 0 dB.
    static constexpr SWORD kSnap = 51;
    /// The processor's headroom: the coefficient is looked up 12.04 dB below the trim.
    static constexpr int kHeadroom = 3082;

    cDigitalAttenuatorDriver(const char* name, cNonVolatileStorageManager& storage, cFPGAAudioProc* processor,
                             UWORD address, bool reset);

    /// A trim change of the stored trim (a write of parameter 0x1000); nothing here.
    virtual void NewAttenuation();
    virtual void MIDITrim(UWORD code);

    /// The trim as a gain code.
    UWORD GetTrim() const;
    /// Writes the coefficient of gain and polarity without storing anything.
    void ChangeDatt(SWORD gain, bool inverted);

    /// The word written for gain (off for a mute) and polarity, its low four bits clear.
    static ULONG Coefficient(SWORD gain, bool inverted);

    cDigitalAttenuator* GetAttenuator() const { return GetBlock(); }
    UWORD GetAddress() const { return mAddress; }

private:
    cFPGAAudioProc* mProcessor;
    UWORD mAddress;
};
