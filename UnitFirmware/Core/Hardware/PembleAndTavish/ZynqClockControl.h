#pragma once

#include "UnitFirmware/Core/Hardware/PembleAndTavish/PWMControl.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/PlaybackClockControlInterface.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNTypes.h"

#include <memory>
#include <string>

class cLinuxMemoryMapper;
class cZynqStatusMonitor;

/// The 32/16-channel units' clock-control register block: fans, screen brightness, PLL status,
/// Port B sync, the FPGA build stamp and the playback registers. Owns "PWM Control"; the playback
/// engine that drives the playback registers is the unit root's. Owned by the unit root; made
/// under the poll lock, then unit tick and Syscall thread. Without a mapping every setter only
/// stores its value and every getter reads 0.
class cZynqClockControl : public cPlaybackClockControlInterface, public cFanSpeedControl
{
public:
    static constexpr ULONG kRegisterBase = 0x80280000;
    // Byte offsets of the 32-bit registers.
    static constexpr ULONG kFan1 = 0x00;
    static constexpr ULONG kFan2 = 0x08;
    static constexpr ULONG kScreenBrightness = 0x10;
    static constexpr ULONG kPLLStatus = 0x18;
    static constexpr ULONG kBuildStamp = 0x40;
    static constexpr ULONG kSyncFromPortB = 0x48;
    static constexpr ULONG kAudioPBRatio = 0x50;
    static constexpr ULONG kStartWord1 = 0x58;
    static constexpr ULONG kStartWord2 = 0x60;
    static constexpr ULONG kAudioPBMute = 0x68;
    static constexpr ULONG kAudioPBEnable = 0x70;
    static constexpr ULONG kAudioPBOffset = 0x78;
    static constexpr UBYTE kInitialFanSpeed = 128;

    cZynqClockControl(cZynqStatusMonitor* statusMonitor, cLinuxMemoryMapper& mapper);
    /// "PWM Control" goes, then the screen goes dark and the block is unmapped.
    ~cZynqClockControl() override;
    cZynqClockControl(const cZynqClockControl&) = delete;
    cZynqClockControl& operator=(const cZynqClockControl&) = delete;

    void SetScreenBrightness(UBYTE brightness);
    void SetFan1Speed(UBYTE speed) override;
    void SetFan2Speed(UBYTE speed) override;
    void SetSyncFromPortB(bool on);
    UBYTE GetPLLStatus() const;
    void SetAudioPBRatio(ULONG ratio) override;
    void SetAudioPBMute(bool mute) override;
    void SetAudioPBEnable(bool enable) override;
    ULONG GetAudioPBOffset() const;

    UBYTE GetScreenBrightness() const { return mScreenBrightness; }
    UBYTE GetFan1Speed() const override { return mFan1Speed; }
    UBYTE GetFan2Speed() const override { return mFan2Speed; }
    /// "FPGA-Build dd/MM/yyyy - hh:mm", empty without a mapping.
    const std::string& GetFPGABuild() const { return mFPGABuild; }
    cPWMControl* GetPWMControl() const { return mPWMControl.get(); }
    bool IsMapped() const { return mRegisters != nullptr; }

    /// The build stamp's fields as text, without validation.
    static std::string FormatBuildStamp(ULONG stamp);

private:
    void Write(ULONG offset, ULONG value);

    cLinuxMemoryMapper& mMapper;
    void* mMapping = nullptr;
    ULONG mMappedLength = 0;
    volatile ULONG* mRegisters = nullptr;
    std::string mFPGABuild;
    UBYTE mScreenBrightness = 0;
    UBYTE mFan1Speed = kInitialFanSpeed;
    UBYTE mFan2Speed = kInitialFanSpeed;
    tNetObjectPtr<cPWMControl> mPWMControl;
};
