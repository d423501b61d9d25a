#pragma once

#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"
#include "UnitFirmware/Core/Tether/TobrinDeviceManager.h"
#include "VNNet/Core/VNTypes.h"

#include <atomic>
#include <memory>
#include <mutex>

class cAudioCoreDM;
class cNonVolatileStorageManager;
class cTobrinNetObject;

/// Output sample rate of a digital output pair.
enum eDigitalOutputSampleRate : SLONG
{
    DIGITAL_OUTPUT_RATE_0 = 0,
    DIGITAL_OUTPUT_RATE_1 = 1,
    DIGITAL_OUTPUT_RATE_2 = 2,
    DIGITAL_OUTPUT_RATE_3 = 3
};

/// The common base of the unit's expander link drivers: owns the link's device manager, moves
/// its messages over SPI and keeps the preamp settings of the 128 expander inputs and the 64
/// digital pairs each way. Built by its derived driver; transfers run in the driver's tick,
/// the settings are changed from any thread under the driver's lock.
class cTobrinDriverBase
{
public:
    static constexpr int kNumberOfInputs = 128;
    static constexpr int kNumberOfPairs = 64;
    static constexpr SWORD kMaxGain = 15360; // 60 dB in 1/256 dB
    static constexpr int kNumberOfLinks = 5;
    static constexpr int kNumberOfStereoLinkPairs = 20;
    static constexpr UWORD kSPIClockKHz = 1000;

    cTobrinDriverBase(cSPIMasterBase* spiMaster, eSPIChipSelect chipSelect, const char* name, cAudioCoreDM* audioCore,
                      cNonVolatileStorageManager& storage);
    virtual ~cTobrinDriverBase();
    cTobrinDriverBase(const cTobrinDriverBase&) = delete;
    cTobrinDriverBase& operator=(const cTobrinDriverBase&) = delete;

    // What the derived drivers answer; the base gives the values below.
    virtual bool IsVorrinLinkUp(UBYTE link) const;
    virtual bool IsRedundantLinkMode();
    virtual bool SupportsDeviceNames();
    virtual bool IsHubModeAtStart();
    virtual bool IsWirepathLinkReady();
    virtual bool IsReadyForDiscovery();
    virtual bool RequestSnakeProtocolChange(eSnakeProtocol protocol);
    virtual bool GetDeviceOption1();
    virtual bool GetDeviceOption2();
    virtual void NewDeviceStatus(sDiscoveredDevice& device);
    /// The link flag of links 0 to 4; false for any other (a position byte may name one).
    virtual bool IsLinkUp(UBYTE link) const;
    virtual void UpdateDigitalGain(UWORD input) = 0;

    // Transport, used by the manager's scheduler in the tick.
    void SendTobrinMessage(const cTobrinDeviceManager::sTobrinMessage& message);
    void ReadTobrinMessage(UBYTE count);
    void CheckForNewMessage();
    /// The read that clears a fault the last poll reported; answered like a poll.
    void ReadTobrinFault();
    void ReadLocalStatus(UWORD address, UBYTE length, UBYTE* out);
    void TriggerGetLocalStatus();
    bool IsLocalStatusRequested() const { return mLocalStatusRequested.load(); }

    // Preamp and digital pair settings; out-of-range inputs and pairs are ignored.
    void SetGain(UBYTE input, SWORD gain);
    void SetPad(UBYTE input, bool on);
    void SetPhPwr(UBYTE input, bool on);
    void SetSRCBypass(UBYTE pair, bool on);
    void SetSampleRate(UBYTE pair, eDigitalOutputSampleRate rate);
    SWORD GetGain(UBYTE input) const;
    bool GetPad(UBYTE input) const;
    bool GetPhPwr(UBYTE input) const;
    UWORD GetControlWord(UBYTE input) const;
    bool GetSRCBypass(UBYTE pair) const;
    eDigitalOutputSampleRate GetSampleRate(UBYTE pair) const;

    /// The lookup of the input at the gain: the preamp setting in the low half, the residual
    /// digital gain (1/256 dB) in the high half.
    ULONG GetMicPreLookup(UBYTE input, SWORD gain) const;
    /// The packed pad and phantom-power bits of four inputs: bit 0 phantom of a, bit 1 pad of a,
    /// then b, c and d in the same way.
    UBYTE GetTobrinPPAndPad(UBYTE a, UBYTE b, UBYTE c, UBYTE d) const;
    void UpdateMicPreData(eSnakeProtocol protocol);
    void SendMicPreMessage(UBYTE input);
    sDiscoveredDevice GetDeviceDetails(UBYTE slot) const;
    /// Reports and answers false for a pair above 19 and while there is no status object.
    bool GetStereoLink(UBYTE pair) const;
    void UpdateCompleteStateSent(UBYTE slot);

    eSnakeProtocol GetSnakeProtocol() const { return mSnakeProtocol.load(); }
    cTobrinDeviceManager* GetDeviceManager() const { return mDeviceManager.get(); }
    cTobrinNetObject* GetTobrinNetObject() const { return mTobrinNetObject.get(); }
    UWORD GetTransmitAddress() const { return mTransmitAddress.load(); }
    UWORD GetReceiveAddress() const { return mReceiveAddress.load(); }

protected:
    /// The derived driver sets the protocol; the register windows and the manager's hub mode
    /// follow it (protocol 3 keeps the windows).
    void SetSnakeProtocol(eSnakeProtocol protocol);
    void SetLinkFlag(UBYTE link, bool up);
    /// The SPI register windows alone, protocol and hub mode unchanged.
    void SetMessageWindows(UWORD transmit, UWORD receive)
    {
        mTransmitAddress.store(transmit);
        mReceiveAddress.store(receive);
    }
    void ClearLocalStatusRequest() { mLocalStatusRequested.store(false); }
    /// Runs the manager's scheduler for one tick: once with true, then while it transfers.
    void TickDeviceManager();

private:
    sDiscoveredDevice DeviceHoldingInput(UBYTE input) const;
    void Transfer(UBYTE* buffer, ULONG length, bool writeOnly);

    // Lock order: mSettingsMutex first, then the manager's queue, transfer, awaiting list and
    // pool locks, its table lock innermost.
    mutable std::recursive_mutex mSettingsMutex;
    UWORD mControlWord[kNumberOfInputs] = {};
    SWORD mGain[kNumberOfInputs] = {};
    UBYTE mPhantomPower[kNumberOfInputs] = {};
    UBYTE mPad[kNumberOfInputs] = {};
    UBYTE mSRCBypass[kNumberOfPairs] = {};
    eDigitalOutputSampleRate mSampleRate[kNumberOfPairs] = {};
    std::atomic<UWORD> mTransmitAddress{0x1700};
    std::atomic<UWORD> mReceiveAddress{0x1800};
    std::unique_ptr<cTobrinDeviceManager> mDeviceManager;
    std::atomic<bool> mLocalStatusRequested{false};
    std::atomic<bool> mLinkFlags[kNumberOfLinks] = {};
    // Made in the constructor under the driver's name, deleted before the manager.
    std::unique_ptr<cTobrinNetObject> mTobrinNetObject;
    std::atomic<eSnakeProtocol> mSnakeProtocol{SNAKE_PROTOCOL_NONE};
    cSPIMasterBase* mSPIMaster; // borrowed: owned by the unit root
    eSPIChipSelect mChipSelect;
    std::mutex mSPIMutex; // one SPI transaction at a time from this driver
};
