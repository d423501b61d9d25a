#include "VNNet/QT/ConnectionBaseQt.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <algorithm>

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
    ULONG length = 0;
    std::unique_ptr<UBYTE[]> frame = nWireFrame::NewNetFrame(message, length);
    if (!frame)
        return false; // reported by the framing
    return QueueFrame(std::move(frame), length);
}

bool cConnectionBaseQt::AddMessageToTransmitQueue(const UBYTE* data, UWORD length)
{
    ULONG frameLength = 0;
    std::unique_ptr<UBYTE[]> frame = nWireFrame::NewUtilFrame(data, length, frameLength);
    return QueueFrame(std::move(frame), frameLength);
}

std::unique_ptr<UBYTE[]> cConnectionBaseQt::PackageMessage(const cVNNetMessage& message, ULONG& frameLength)
{
    return nWireFrame::NewNetFrame(message, frameLength);
}

std::unique_ptr<UBYTE[]> cConnectionBaseQt::PackageMessage(const UBYTE* data, UWORD length, ULONG& frameLength)
{
    return nWireFrame::NewUtilFrame(data, length, frameLength);
}

bool cConnectionBaseQt::QueueFrame(std::unique_ptr<UBYTE[]> frame, ULONG length)
{
    bool onlyFrame = false;
    bool full = false;
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        // A peer that stops reading must not make the process hold without limit what it owes.
        full = length > kMaxQueuedBytes - std::min(mQueuedBytes, kMaxQueuedBytes);
        if (!full) {
            mQueuedBytes += length;
            mQueue.push_back({std::move(frame), length});
            onlyFrame = mQueue.size() == 1;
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
    if (mQueue.empty())
        return false;
    item = std::move(mQueue.front());
    mQueue.pop_front();
    mQueuedBytes -= item.mLength;
    return true;
}

ULONG cConnectionBaseQt::GetTransmitQueueLength()
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return ULONG(mQueue.size());
}

ULONG cConnectionBaseQt::GetTransmitQueueBytes()
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return mQueuedBytes;
}

ULONG cConnectionBaseQt::DropQueuedFrames()
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    const ULONG count = ULONG(mQueue.size());
    mQueue.clear();
    mQueuedBytes = 0;
    return count;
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
