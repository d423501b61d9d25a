#pragma once

#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"

class cLinuxMemoryMapper;

/// The link-status LEDs of the fast link: whether an option card (Port B) and an expander are
/// present, carried to the FPGA on the next unit tick. Owned by the audio core; Syscall thread
/// and unit tick.
class cMixFPGAFastTetherStatusDriverBase
{
public:
    cMixFPGAFastTetherStatusDriverBase() = default;
    virtual ~cMixFPGAFastTetherStatusDriverBase() = default;
    cMixFPGAFastTetherStatusDriverBase(const cMixFPGAFastTetherStatusDriverBase&) = delete;
    cMixFPGAFastTetherStatusDriverBase& operator=(const cMixFPGAFastTetherStatusDriverBase&) = delete;

    virtual void TickEvent() { }

    void SetPortBPresence(bool present);
    void SetExpanderPresence(bool present);
    bool IsPortBPresent() const { return mPortBPresent; }
    bool IsExpanderPresent() const { return mExpanderPresent; }
    bool IsChanged() const { return mChanged; }

protected:
    bool mPortBPresent = false;
    bool mExpanderPresent = false;
    bool mChanged = false;
};

/// The 64-channel unit's link status: an LED mask written to the mix FPGA over SPI.
class cMixFPGAFastTetherStatusDriver : public cMixFPGAFastTetherStatusDriverBase
{
public:
    explicit cMixFPGAFastTetherStatusDriver(cSPIMasterBase* spi);

    void TickEvent() override;
    /// E1 00 80 00 m, m = 1 + 4 × expander + 8 × Port B.
    void SetLEDMask();
    /// The 14-byte status read; its answer is not used.
    void ReadStatus();
    UBYTE LEDMask() const;

private:
    cSPIMasterBase* mSPI;
    cSPIMasterBase::sSPIConfig mConfig;
};

/// The 32/16-channel units' link status: one mapped register, Port B + 2 × expander. Owned by
/// the audio core; unit tick. Without a mapping nothing is written.
class cPembleMixFPGAFastTetherStatusDriver : public cMixFPGAFastTetherStatusDriverBase
{
public:
    static constexpr ULONG kRegisterBase = 0x80100000;

    explicit cPembleMixFPGAFastTetherStatusDriver(cLinuxMemoryMapper& mapper);
    ~cPembleMixFPGAFastTetherStatusDriver() override;

    void TickEvent() override;

private:
    cLinuxMemoryMapper& mMapper;
    void* mMapping = nullptr;
    ULONG mMappedLength = 0;
    volatile ULONG* mRegister = nullptr;
};
