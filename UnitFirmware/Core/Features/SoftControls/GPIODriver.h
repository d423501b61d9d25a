#pragma once

#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"
#include "VNNet/Controls/LEDObject.h"
#include "VNNet/Controls/SwitchObject.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNTypes.h"

#include <memory>

class cGPIODriver;
class cGPIOManager;
class cHWGPIODriverBase;
class cMixerConfigurationBase;
class cNonVolatileStorageManager;

/// One general-purpose input as the switch object "GPI %02d", read every tick. A value written
/// over the network is only stored.
class cGPIOSwitchDriver : public cSwitchBaseDriver
{
public:
    cGPIOSwitchDriver(const char* name, cGPIODriver& driver, UBYTE input);
    ~cGPIOSwitchDriver() override;

    UBYTE ReadSwitch() override;
    void WriteSwitch(UBYTE value) override;
    UBYTE GetWrittenValue() const { return mValue; }

private:
    cGPIODriver& mDriver;
    const UBYTE mInput;
    UBYTE mValue = 0;
};

/// One general-purpose output as the LED object "GPO %02d".
class cGPODriver : public cLEDBaseDriver
{
public:
    cGPODriver(const char* name, cGPIODriver& driver, UBYTE output);
    ~cGPODriver() override;

    void WriteLed(UBYTE state) override;

private:
    cGPIODriver& mDriver;
    const UBYTE mOutput;
};

/// The unit's two general-purpose inputs and two outputs as "GPI 01/02" and "GPO 01/02", with the
/// "GPIO Manager" whose soft controls they drive. Subclasses reach the hardware. An input without
/// hardware behind it reads inactive. Owned by the unit root; Syscall thread and unit tick.
class cGPIODriver
{
public:
    static constexpr int kLines = 2;

    cGPIODriver();
    virtual ~cGPIODriver();
    cGPIODriver(const cGPIODriver&) = delete;
    cGPIODriver& operator=(const cGPIODriver&) = delete;

    virtual void TickEvent() { }
    /// Whether input n is active (its bit 0 in the input byte).
    virtual bool GetSwitchState(UBYTE input);
    /// Sets output n's bit; the hardware sees it at its next exchange.
    virtual void SetGPOState(UBYTE output, bool on);

    void NewMixerConfiguration();
    void SetSceneFilters(const bool* switches, const bool* leds);
    cGPIOManager* GetManager() const { return mManager.get(); }
    UBYTE GetInputByte() const { return mInputByte; }
    UBYTE GetOutputByte() const { return mOutputByte; }

protected:
    /// The four line objects, then the manager; every subclass constructor ends with it. The
    /// inputs' objects poll at every tick only when InputsChangeUnannounced; otherwise at their
    /// first tick and at a tick after SetInputByte changed their bit.
    void CreateNetObjects(cNonVolatileStorageManager& storage, const cMixerConfigurationBase& configuration);
    void DestroyNetObjects();
    /// Whether an input's state can change without SetInputByte (read from the hardware at
    /// every poll).
    virtual bool InputsChangeUnannounced() const { return false; }
    /// Stores the input byte read; an input whose bit changed is polled at the next tick.
    void SetInputByte(UBYTE byte);

    UBYTE mInputByte = 0;
    UBYTE mOutputByte = 0;

private:
    std::unique_ptr<cGPIOSwitchDriver> mInputs[kLines];
    std::unique_ptr<cGPODriver> mOutputs[kLines];
    tNetObjectPtr<cGPIOManager> mManager;
};

/// The 64-channel unit's lines: one byte exchanged with an expander over SPI (chip select 12,
/// 1000 kHz) every tick. Without a device behind the master the inputs read inactive.
class cOrvelGPIODriver : public cGPIODriver
{
public:
    static constexpr int kResetLine = 16;

    cOrvelGPIODriver(cHWGPIODriverBase* hardware, cSPIMasterBase* spi, cNonVolatileStorageManager& storage,
                     const cMixerConfigurationBase& configuration);
    ~cOrvelGPIODriver() override;

    void TickEvent() override;
    void SetGPOGetGPI();

private:
    cHWGPIODriverBase* mHardware;
    cSPIMasterBase* mSPI;
    cSPIMasterBase::sSPIConfig mConfig;
};

/// The 32- and 16-channel units' lines on the processor's GPIO: inputs 8 and 9 (low is active),
/// outputs 10 and 11. Without a mapped GPIO block the inputs read inactive.
class cExtGPIODriver : public cGPIODriver
{
public:
    cExtGPIODriver(cNonVolatileStorageManager& storage, const cMixerConfigurationBase& configuration,
                   cHWGPIODriverBase& hardware);
    ~cExtGPIODriver() override;

    bool GetSwitchState(UBYTE input) override;
    void SetGPOState(UBYTE output, bool on) override;

protected:
    /// Mapped inputs are read from the hardware at every poll; unmapped ones never change.
    bool InputsChangeUnannounced() const override;

private:
    cHWGPIODriverBase& mHardware;
};
