#pragma once

#include "VNNet/Core/VNTypes.h"

#include <functional>
#include <mutex>

/// How a long transfer (a document sent in many messages) keeps pace with the link that carries
/// it: it sends while fewer than kHighWater bytes wait in the link's transmit queue, then waits to
/// be woken once fewer than kLowWater do. So a few MiB wait at most, far under a link's cap (which
/// stays for a peer that reads nothing), and the sender is woken once per kHighWater - kLowWater
/// bytes the peer takes, not per message.
namespace nTransmitPacing {

constexpr ULONG kHighWater = 4UL * 1024 * 1024;
constexpr ULONG kLowWater = 1UL * 1024 * 1024;

} // namespace nTransmitPacing

enum class eTransmitRoom
{
    Room,   // send now
    Wait,   // the waiter is woken when there is room, or when the link ends
    NoLink, // no live link holds the connection: nothing sent to it arrives any more
};

/// The wake of a sender waiting for room in a link's transmit queue. Made by the sender and shared
/// with the links it waits on, which call Wake once their queue has drained under the low-water
/// mark or they end: on the link's thread, no lock of the link held. The sender cancels it before
/// what the wake touches goes. Any thread.
class cTransmitRoomWaiter
{
public:
    explicit cTransmitRoomWaiter(std::function<void()> wake)
        : mWake(std::move(wake))
    {
    }

    /// Calls the wake, unless cancelled. Keep the wake short: a link's thread runs it.
    void Wake()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mWake)
            mWake();
    }
    /// Once it returns the wake is not running, and never runs again.
    void Cancel()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mWake = nullptr;
    }

private:
    std::mutex mMutex; // held while the wake runs; innermost but for what the wake takes
    std::function<void()> mWake;
};
