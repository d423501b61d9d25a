#pragma once

#include "UnitFirmware/Core/Audio/Metering/MeteringDriverBase.h"
#include "UnitFirmware/Core/Features/AECChannelHost.h"
#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"
#include "VNNet/Core/PollLock.h"

#include <array>
#include <deque>
#include <memory>
#include <mutex>

class cAECGangingNetObject;
class cAECNetObject;
class cNonVolatileStorageManager;

/// The echo-cancellation module's host: owns the twelve "AEC Channel %d" objects and "AEC
/// Ganging", keeps their commands in two queues (channels 0 to 5 and 6 to 11) and, each hardware
/// tick, sends up to two commands of one half in a 50-byte SPI frame and reads back that half's
/// meters. The queues are filled on the Syscall thread and emptied on the tick, under one mutex;
/// the SPI exchange runs outside it. The meter block is written whole word by word by the tick and
/// read by the metering driver without a lock. Owned by the audio core.
class cAECController final : public cAECMeterDataSource, public cAECChannelHost
{
public:
    static constexpr int kChannelsPerHalf = 6;
    static constexpr int kMetersPerChannel = 4;
    static constexpr int kMetersPerHalf = kChannelsPerHalf * kMetersPerChannel;
    static constexpr UBYTE kFrameLength = 50;
    static constexpr size_t MAX_COMMAND_QUEUE_SIZE = 256;
    static constexpr UWORD kClockKHz = 2000;
    static constexpr UBYTE kFirstUnsharedSource = 64;
    static constexpr UBYTE kHighestGangSource = 63;
    static constexpr ULONG kQueuedCommandMask = 0x7C3F999; // over commands 0 to 26: 1 = never queued
    static constexpr const char* kGangingName = "AEC Ganging";
    static constexpr const char* kChannelMapperName = "Channel Mapper";

    struct sCommand
    {
        ULONG mCommand;
        UBYTE mChannel;
        ULONG mValue;
    };

    cAECController(cSPIMasterBase* spi, cNonVolatileStorageManager& storage, const char* nameFormat);
    ~cAECController();
    cAECController(const cAECController&) = delete;
    cAECController& operator=(const cAECController&) = delete;

    /// Queues a command for a channel (0 to 11; others queue nothing). With gang, commands 1 to 4
    /// go first to every other channel of the same far-end source.
    void AddCommandToQueue(UBYTE channel, AECHostCommunication::eHostCommand command, ULONG value, bool gang) override;
    /// One SPI exchange: the current half's frame, its meters, then the other half.
    void TickEvent();
    ULONG GetMeter(UBYTE channel, AECHostCommunication::eHostMeterType type) const;
    const ULONG* GetMeterDataPointer() const { return mMeters.data(); }
    const ULONG* GetAECMeterData() const override { return mMeters.data(); }
    void SetRecallFilter(UBYTE channel, bool filter);
    /// Stores a channel's far-end source; one of 63 or below re-queues its AGC switch and trim for
    /// the gang.
    void SetFarEndSourceChannel(UBYTE channel, UBYTE source) override;
    /// Every channel queues all its commands.
    void PushBatteryBackedSettings();

    static bool IsQueuedCommand(ULONG command);
    UBYTE GetFarEndSource(UBYTE channel) const { return channel < kNumberOfChannels ? mFarEndSource[channel] : 0; }
    cAECNetObject* GetChannel(int channel) const;
    cAECGangingNetObject* GetGangingObject() const { return mGanging.get(); }
    UBYTE GetCurrentHalf() const { return mCurrentHalf; }
    /// Copies of the waiting commands of a half (0: channels 0 to 5, 1: 6 to 11).
    std::deque<sCommand> QueueContents(int half) const;

private:
    cSPIMasterBase* mSPI;
    cSPIMasterBase::sSPIConfig mConfig;
    UBYTE mCurrentHalf = 0;
    std::array<UBYTE, kFrameLength> mFrame = {};
    std::array<ULONG, kNumberOfChannels* kMetersPerChannel> mMeters = {};
    mutable std::mutex mQueueMutex; // std::mutex: ThreadSanitizer follows it
    std::deque<sCommand> mQueues[2];
    std::array<UBYTE, kNumberOfChannels> mFarEndSource = {};
    tNetObjectPtr<cAECGangingNetObject> mGanging;
    std::array<tNetObjectPtr<cAECNetObject>, kNumberOfChannels> mChannels;
};
