#include "VNNet/QT/ConnectionBaseQt.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <algorithm>
#include <cstring>

cConnectionBaseQt::cConnectionBaseQt()
{
    SetConnectionId(cVNNetMessage::kNoConnection);
    // Queued even from the link's own thread, so Transmit always runs from its event loop and a
    // producer never writes to the socket itself.
    connect(this, &cConnectionBaseQt::Send, this, &cConnectionBaseQt::Transmit, Qt::QueuedConnection);
}

cConnectionBaseQt::~cConnectionBaseQt()
{
    DropQueuedFrames();
}

bool cConnectionBaseQt::AddMessageToTransmitQueue(const cVNNetMessage& message)
{
    const ULONG length = nWireFrame::NetFrameLength(message);
    if (length == 0)
        return false; // reported by the framing
    return QueueFrame(length, [&message](UBYTE* at) { nWireFrame::WriteNetFrame(message, at); });
}

bool cConnectionBaseQt::AddMessageToTransmitQueue(const UBYTE* data, UWORD length)
{
    return QueueFrame(ULONG(length) + nWireFrame::kUtilOverhead,
                      [data, length](UBYTE* at) { nWireFrame::WriteUtilFrame(data, length, at); });
}

std::unique_ptr<UBYTE[]> cConnectionBaseQt::PackageMessage(const cVNNetMessage& message, ULONG& frameLength)
{
    return nWireFrame::NewNetFrame(message, frameLength);
}

std::unique_ptr<UBYTE[]> cConnectionBaseQt::PackageMessage(const UBYTE* data, UWORD length, ULONG& frameLength)
{
    return nWireFrame::NewUtilFrame(data, length, frameLength);
}

template <typename tWriter>
bool cConnectionBaseQt::QueueFrame(ULONG length, const tWriter& write)
{
    bool onlyFrame = false;
    bool full = false;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        // A peer that stops reading must not make the process hold without limit what it owes.
        const ULONG queued = mQueue.Bytes();
        full = length > kMaxQueuedBytes - std::min(queued, kMaxQueuedBytes);
        if (!full) {
            // Framed in place: a few dozen bytes written under the lock instead of a heap block
            // per frame.
            write(mQueue.Append(length));
            onlyFrame = mQueue.FrameCount() == 1;
        }
    }
    if (full) {
        TransmitQueueFull(length);
        return false;
    }
    // A frame that joins others needs no signal: the pass already pending, or running (which
    // holds the lock we just waited for), takes it.
    if (onlyFrame)
        emit Send();
    return true;
}

void cConnectionBaseQt::TransmitQueueFull(ULONG frameLength)
{
    DEBUG_ERR_TRACE("Transmit queue of link %d full (%lu bytes waiting): frame of %lu bytes dropped",
                    int(GetConnectionId()), static_cast<unsigned long>(GetTransmitQueueBytes()),
                    static_cast<unsigned long>(frameLength));
}

bool cConnectionBaseQt::GetNextTransmitQueueItem(sTransmitFrame& item)
{
    const sTransmitSpan span = mQueue.Peek(~ULONG(0), 1);
    if (span.mFrames == 0)
        return false;
    item.mBytes.reset(new UBYTE[span.mLength]);
    std::memcpy(item.mBytes.get(), span.mBytes, span.mLength);
    item.mLength = span.mLength;
    mQueue.Pop(span);
    CollectDueWaiters();
    return true;
}

sTransmitSpan cConnectionBaseQt::PeekTransmitFrames(ULONG maxBytes, ULONG maxFrames) const
{
    return mQueue.Peek(maxBytes, maxFrames);
}

void cConnectionBaseQt::PopTransmitFrames(const sTransmitSpan& span)
{
    mQueue.Pop(span);
    CollectDueWaiters();
}

void cConnectionBaseQt::UnlockTransmitQueue()
{
    std::vector<std::shared_ptr<cTransmitRoomWaiter>> due;
    due.swap(mDueWaiters);
    mQueueMutex.unlock();
    Wake(due);
}

void cConnectionBaseQt::CollectDueWaiters()
{
    if (mRoomWaiters.empty())
        return;
    const ULONG queued = mQueue.Bytes();
    auto keep = mRoomWaiters.begin();
    for (tRoomWaiter& waiter : mRoomWaiters) {
        if (queued < waiter.first)
            mDueWaiters.push_back(std::move(waiter.second));
        else
            *keep++ = std::move(waiter);
    }
    mRoomWaiters.erase(keep, mRoomWaiters.end());
}

void cConnectionBaseQt::Wake(const std::vector<std::shared_ptr<cTransmitRoomWaiter>>& waiters)
{
    for (const std::shared_ptr<cTransmitRoomWaiter>& waiter : waiters)
        waiter->Wake();
}

eTransmitRoom cConnectionBaseQt::WatchTransmitRoom(ULONG highWater, ULONG lowWater,
                                                   const std::shared_ptr<cTransmitRoomWaiter>& waiter)
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    if (mQueue.Bytes() < highWater)
        return eTransmitRoom::Room;
    // Under the lock that the taking of frames holds: a drain cannot slip between the look and
    // the registration unseen.
    const bool kept = std::any_of(mRoomWaiters.begin(), mRoomWaiters.end(),
                                  [&waiter](const tRoomWaiter& held) { return held.second == waiter; });
    if (!kept)
        mRoomWaiters.emplace_back(lowWater, waiter);
    return eTransmitRoom::Wait;
}

ULONG cConnectionBaseQt::GetTransmitQueueLength()
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return mQueue.FrameCount();
}

ULONG cConnectionBaseQt::GetTransmitQueueBytes()
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return mQueue.Bytes();
}

ULONG cConnectionBaseQt::DropQueuedFrames()
{
    std::vector<std::shared_ptr<cTransmitRoomWaiter>> woken;
    ULONG count = 0;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        count = mQueue.FrameCount();
        mQueue.Clear();
        // The link ends (or, in a write-failure's wake, has ended): its senders learn it now
        // rather than wait for a drain that will not come.
        for (tRoomWaiter& waiter : mRoomWaiters)
            woken.push_back(std::move(waiter.second));
        mRoomWaiters.clear();
    }
    Wake(woken);
    return count;
}

// ---------------------------------------------------------------------------------------------
// Frame buffer

namespace {

// A queue emptied with more than this reserved gives it back, so that one burst to a slow peer
// does not keep its peak for the life of the link.
constexpr size_t kKeptCapacity = 1024 * 1024;
constexpr size_t kFirstCapacity = 4096;

} // namespace

UBYTE* cTransmitFrameBuffer::Append(ULONG length)
{
    if (mCapacity - mTail < length) {
        const size_t live = mTail - mHead;
        if (mHead != 0 && mCapacity - live >= length && live <= mCapacity / 2) {
            // Enough room once the taken frames' space is reused; a cheap move while the rest is
            // at most half the buffer.
            std::memmove(mBytes.get(), mBytes.get() + mHead, live);
        } else {
            const size_t capacity = std::max({kFirstCapacity, mCapacity * 2, live + length});
            std::unique_ptr<UBYTE[]> bytes(new UBYTE[capacity]);
            if (live != 0)
                std::memcpy(bytes.get(), mBytes.get() + mHead, live);
            mBytes = std::move(bytes);
            mCapacity = capacity;
        }
        mHead = 0;
        mTail = live;
    }
    UBYTE* at = mBytes.get() + mTail;
    mTail += length;
    mLengths.push_back(length);
    return at;
}

sTransmitSpan cTransmitFrameBuffer::Peek(ULONG maxBytes, ULONG maxFrames) const
{
    sTransmitSpan span;
    span.mBytes = mBytes.get() + mHead;
    for (auto at = mLengths.begin(); at != mLengths.end() && span.mFrames < maxFrames && span.mLength < maxBytes;
         ++at) {
        span.mLength += *at;
        ++span.mFrames;
    }
    return span;
}

void cTransmitFrameBuffer::Pop(const sTransmitSpan& span)
{
    mLengths.erase(mLengths.begin(), mLengths.begin() + std::ptrdiff_t(span.mFrames));
    mHead += span.mLength;
    if (mLengths.empty()) {
        mHead = mTail = 0;
        if (mCapacity > kKeptCapacity) {
            mBytes.reset();
            mCapacity = 0;
        }
    }
}

void cTransmitFrameBuffer::Clear()
{
    mLengths.clear();
    mHead = mTail = 0;
    mBytes.reset();
    mCapacity = 0;
}

QByteArray cConnectionBaseQt::GetByeMessage()
{
    return QByteArray(reinterpret_cast<const char*>(nWireFrame::kByeFrame), int(nWireFrame::kByeFrameLength));
}

void cConnectionBaseQt::PostReceivedMessage(cVNNetMessage& message)
{
    message.SetConnectionId(GetConnectionId());
    const UWORD method = message.GetMethod();
    if (method == M_OBJECT_ADD_TO_INFORM_LIST || method == M_OBJECT_REMOVE_FROM_INFORM_LIST)
        message.SetDataBufferUWORD(GetConnectionId(), 0); // reports a payload too short to hold it
    if (gRegistryRouter)
        gRegistryRouter->PostLocalMessage(message);
}
