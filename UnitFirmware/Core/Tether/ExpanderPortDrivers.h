#pragma once

#include "UnitFirmware/Core/Audio/Inputs/InputDriverBase.h"
#include "UnitFirmware/Core/Tether/DigitalInputOutput.h"
#include "UnitFirmware/Core/Tether/OptionCardLinkDriverInterface.h"
#include "UnitFirmware/Core/Tether/OutputDriverBase.h"
#include "UnitFirmware/Core/Tether/TobrinDriverBase.h"
#include "UnitFirmware/Core/Tether/VKDriverBase.h"

#include <array>
#include <atomic>
#include <memory>

class cAnalogueInput;
class cChannelMapper;
class cMicPreChangeListener;

/// The expander link of a link card in Port B: its link state lives in the card's driver, which
/// exists only when such a card is fitted. Owned by the audio core; tick thread and Syscall thread.
class cPortBPlusTobrinDriverBase : public cTobrinDriverBase, public cOptionCardLinkDriverInterface
{
public:
    cPortBPlusTobrinDriverBase(cSPIMasterBase* spiMaster, eSPIChipSelect chipSelect, const char* name,
                               cNonVolatileStorageManager& storage, cAudioCoreDM* audioCore, UBYTE deviceNumber,
                               cTobrinLinkCard* linkCard);

    bool IsVorrinLinkUp(UBYTE link) const override { return IsLinkUp(link); }
    bool SupportsDeviceNames() override { return true; }
    bool RequestSnakeProtocolChange(eSnakeProtocol protocol) override;
    bool IsLinkUp(UBYTE link) const override;

    /// From the link card's driver; a value outside 0-2 is reported and changes nothing.
    void SetProtocol(eSnakeProtocol protocol) override;
    void LinkDown() override;
    /// The manager's scheduler, only with a link card.
    void TickEvent();
    UBYTE GetDeviceNumber() const { return mDeviceNumber; }
    bool HasLinkCard() const { return mLinkCard != nullptr; }

private:
    UBYTE mDeviceNumber;
    cTobrinLinkCard* mLinkCard; // borrowed: owned by the Port B manager; null without a link card
};

/// What the two expander port drivers share: the 128 analogue inputs and the 64 digital pairs
/// each way of one port, their preamp and digital gain handling and the MIDI reports.
/// tLinkBase is the port's link driver base. Owned by the audio core; settings on the Syscall
/// thread, the digital gain also from the link's tick thread.
template <class tLinkBase>
class tExpanderPortDriver : public cInputDriverBase, public cOutputDriverBase, public tLinkBase
{
public:
    static constexpr int kPorts = cTobrinDriverBase::kNumberOfInputs;
    static constexpr int kPairs = cTobrinDriverBase::kNumberOfPairs;
    static constexpr SWORD kMutedGain = -32767;

    ~tExpanderPortDriver() override;

    // cInputDriverBase, then the output half.
    void SetGain(UWORD port, SWORD gain) override;
    void SetPad(UWORD port, bool on) override;
    void SetPhPwr(UWORD port, bool on) override;
    void MuteInput(UWORD port) override;
    void UnMuteInput(UWORD port) override;
    void SendMIDIPad(UWORD port, bool on) override;
    void SendMIDIPhPwr(UWORD port, bool on) override;
    void SetSRCBypass(UWORD pair, bool on) override;
    cAnalogueInput* GetAnalogueInput(UWORD port) const override;
    cDigitalInput* GetDigitalInput(UWORD pair) const override;
    void SetDigitalInputRecallFilter(UWORD pair, bool safe) override;
    void SetSampleRate(UWORD pair, eDigitalOutputSampleRate rate) override;
    void UpdateDigitalGain(UWORD port) override;
    cDigitalOutput* GetDigitalOutput(UWORD pair) const override;

    /// Every port's digital gain again (the device table changed).
    void DeviceStatusChanged();
    /// The residual gain of the port's last lookup, 1/256 dB.
    SWORD GetDigitalGain(UWORD port) const;
    UWORD SourceType() const { return mSourceType; }

protected:
    template <typename... tArgs>
    tExpanderPortDriver(cChannelMapper* channelMapper, cMicPreChangeListener* midi, UWORD sourceType,
                        tArgs&&... linkArgs);

    /// Construction steps 2 and 3: the port's objects in their fixed order, then the manager's
    /// parent. Called by the final driver's constructor, so that the objects' first settings
    /// reach its overrides.
    void CreatePortObjects(cNonVolatileStorageManager& storage, const char* analogueFormat,
                           const char* digitalInputFormat, const char* digitalOutputFormat);
    /// The port's digital gain stage in the channel mapper.
    virtual void SetGainStage(UWORD port, SWORD gain) = 0;

    cChannelMapper* mChannelMapper; // borrowed
    cMicPreChangeListener* mMIDI;   // borrowed: the audio core, which reports to the MIDI manager

private:
    UWORD mSourceType;
    std::array<std::unique_ptr<cAnalogueInput>, kPorts> mAnalogueInputs;
    std::array<std::unique_ptr<cDigitalInput>, kPairs> mDigitalInputs;
    std::array<std::unique_ptr<cDigitalOutput>, kPairs> mDigitalOutputs;
    std::atomic<SWORD> mDigitalGain[kPorts];
};

/// The 64-channel unit's own expander port ("VK Net Object"): its link control (headers, PHY,
/// protocol, the tick) is the VK driver base's, on chip select 11 with the unit's MAC.
class cVKDriver : public tExpanderPortDriver<cVKDriverBase>
{
public:
    cVKDriver(cSPIMasterBase* spiMaster, const char* name, cAudioCoreDM* audioCore, cNonVolatileStorageManager& storage,
              cChannelMapper* channelMapper, cMicPreChangeListener* midi, unsigned long long unitMac,
              const char* analogueFormat, const char* digitalInputFormat, const char* digitalOutputFormat);

    unsigned long long UnitMac() const { return mUnitMac; }

protected:
    void SetGainStage(UWORD port, SWORD gain) override;

private:
    unsigned long long mUnitMac;
};

/// The expander link of a link card in Port B ("Port B Plus Tobrin Option Card"), made on every
/// unit size; without a link card its objects only hold their settings.
class cPortBPlusTobrinDriver : public tExpanderPortDriver<cPortBPlusTobrinDriverBase>
{
public:
    cPortBPlusTobrinDriver(cSPIMasterBase* spiMaster, eSPIChipSelect chipSelect, cNonVolatileStorageManager& storage,
                           cChannelMapper* channelMapper, cAudioCoreDM* audioCore, cMicPreChangeListener* midi,
                           UBYTE deviceNumber, const char* name, const char* analogueFormat,
                           const char* digitalInputFormat, const char* digitalOutputFormat, cTobrinLinkCard* linkCard,
                           cInputSocketTypeTable* socketTypes);

    void NewDeviceStatus(sDiscoveredDevice& device) override;
    /// The socket types of the Port B channels the device's cards cover.
    void UpdatePortBSocketTypes(const sDiscoveredDevice& device);

protected:
    void SetGainStage(UWORD port, SWORD gain) override;

private:
    cInputSocketTypeTable* mSocketTypes; // borrowed; may be null
};
