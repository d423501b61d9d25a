#pragma once

#include "VNNet/Core/VNTypes.h"

namespace AECHostCommunication {
/// The echo-cancellation module's host commands (what each does lies in the module's firmware).
enum eHostCommand : ULONG
{
    HOST_COMMAND_FAR_END_TRIM = 1,
    HOST_COMMAND_FAR_END_AGC = 2,
    HOST_COMMAND_3 = 3,
    HOST_COMMAND_4 = 4,
    HOST_COMMAND_COMFORT_NOISE_LEVEL = 5,
    HOST_COMMAND_ADAPTIVE_FILTER_LEVEL = 6,
    HOST_COMMAND_ADAPTIVE_FILTER_ON = 9,
    HOST_COMMAND_FAR_ONLY_DUCKER_ON = 10,
    HOST_COMMAND_ECHO_REDUCTION_ON = 18,
    HOST_COMMAND_ECHO_REDUCTION_LEVEL = 19,
    HOST_COMMAND_NOISE_REDUCTION_ON = 20,
    HOST_COMMAND_NOISE_REDUCTION_LEVEL = 21,
    HOST_COMMAND_LAST_FIXED = 26,
};
/// Four meters per channel.
enum eHostMeterType : UBYTE
{
    HOST_METER_0 = 0,
    HOST_METER_1 = 1,
    HOST_METER_2 = 2,
    HOST_METER_3 = 3,
};
} // namespace AECHostCommunication

/// What an echo-cancellation channel and "AEC Ganging" ask of the module's host, by channel (0 to
/// 11): the echo-cancellation controller implements it. Syscall thread.
class cAECChannelHost
{
public:
    static constexpr int kNumberOfChannels = 12;

    /// Queues a command for a channel (others queue nothing). With gang, commands 1 to 4 go first
    /// to every other channel of the same far-end source.
    virtual void AddCommandToQueue(UBYTE channel, AECHostCommunication::eHostCommand command, ULONG value,
                                   bool gang) = 0;
    /// Stores a channel's far-end source; one of 63 or below re-queues its AGC switch and trim for
    /// the gang.
    virtual void SetFarEndSourceChannel(UBYTE channel, UBYTE source) = 0;

protected:
    ~cAECChannelHost() = default;
};
