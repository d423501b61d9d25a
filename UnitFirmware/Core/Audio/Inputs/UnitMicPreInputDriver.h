#pragma once

#include "Common/Misc/VDXUnitType.h"
#include "UnitFirmware/Core/Audio/Inputs/InputDriverBase.h"

#include <array>
#include <memory>

class cHWGPIODriverBase;
class cNonVolatileStorageManager;
class cSPIMasterBase;

/// Where the digital part of a preamp gain is applied: the channel mapper's unit-input gain.
class cUnitInputGainSink
{
public:
    /// gain in 1/256 dB; -32767 mutes the input.
    virtual void SetUnitInputGain(UBYTE input, SWORD gain) = 0;

protected:
    ~cUnitInputGainSink() = default;
};

/// Where preamp changes are reported onward (over MIDI, for each input channel fed by the input).
class cMicPreChangeListener
{
public:
    virtual void NewMicPreGain(UWORD port, UWORD input, SWORD gain) = 0;
    virtual void NewMicPrePad(UWORD port, UWORD input, bool on) = 0;
    virtual void NewMicPrePP(UWORD port, UWORD input, bool on) = 0;

protected:
    ~cMicPreChangeListener() = default;
};

/// The unit's own mic preamps: owns one analogue input object per preamp, turns a requested
/// gain into a preamp gain step plus a digital trim, keeps pad and phantom bits and sends the
/// whole preamp state over SPI after a change. Also tells the root its board id. Owned by the
/// unit root; unit tick and Syscall thread.
class cUnitMicPreInputDriver : public cInputDriverBase
{
public:
    static constexpr int kMaxInputs = 12;
    static constexpr int kGainRows = 61;
    static constexpr SWORD kMaxGain = 15360; // 60 dB
    static constexpr SWORD kGainOff = -32767;
    static constexpr int kFrameLength = 15;

    struct sGainRow
    {
        UBYTE mCode;
        SWORD mTrim;
    };
    /// Requested gain in whole dB (0..60) to preamp code and digital trim.
    static const std::array<sGainRow, kGainRows>& GainTable();

    cUnitMicPreInputDriver(cSPIMasterBase* spiMaster, cHWGPIODriverBase* gpioDriver, nVDXUnitType::eVDXUnitType type);
    ~cUnitMicPreInputDriver() override;

    /// Makes the analogue inputs ("Unit Analogue Input, Number %02d"); either seam may be null.
    void CreateNetObjects(cNonVolatileStorageManager& storage, cMicPreChangeListener* audioCore,
                          cUnitInputGainSink* channelMapper);
    void TickEvent();

    void SetGain(UWORD input, SWORD gain) override;
    void SetPad(UWORD input, bool on) override;
    void SetPhPwr(UWORD input, bool on) override;
    void MuteInput(UWORD input) override;
    void UnMuteInput(UWORD input) override;
    void SendMIDIPad(UWORD input, bool on) override;
    void SendMIDIPhPwr(UWORD input, bool on) override;
    /// Null, and a report, for an input the board does not have.
    cAnalogueInput* GetAnalogueInput(UWORD input) const override;

    void SetRecallFilter(UWORD input, bool safe);
    nVDXUnitType::eVDXUnitType GetVDXUnitType() const;
    UBYTE BoardID() const { return mBoardID; }
    UBYTE InputCount() const { return mInputCount; }
    UBYTE GainCode(UWORD input) const { return input < kMaxInputs ? mGainCode[input] : 0; }
    SWORD Trim(UWORD input) const { return input < kMaxInputs ? mTrim[input] : 0; }
    UBYTE PadPhantomByte(int index) const { return index >= 0 && index < 3 ? mPadPhantomBits[size_t(index)] : 0; }
    /// The preamp state in the order it goes to the preamp chain.
    std::array<UBYTE, kFrameLength> Frame() const;

protected:
    cSPIMasterBase* mSPIMaster;
    cHWGPIODriverBase* mGPIODriver;
    UBYTE mBoardID = 0;

private:
    void ReadBoardID();

    bool mSettingsChanged = false;
    std::array<UBYTE, kMaxInputs> mGainCode{};
    std::array<UBYTE, 3> mPadPhantomBits{{0xAA, 0xAA, 0xAA}};
    std::array<SWORD, kMaxInputs> mTrim{};
    UBYTE mInputCount = kMaxInputs;
    cUnitInputGainSink* mChannelMapper = nullptr;
    cMicPreChangeListener* mAudioCore = nullptr;
    std::array<std::unique_ptr<cAnalogueInput>, kMaxInputs> mAnalogueInputs;
    bool mStartDone = false;
    bool mStartPending = false;
};

/// The 64-channel unit's form: also sets the ADC type of the mix FPGA.
class cOrvelUnitMicPreInputDriver : public cUnitMicPreInputDriver
{
public:
    using cUnitMicPreInputDriver::cUnitMicPreInputDriver;
    void SetADCType();
};
