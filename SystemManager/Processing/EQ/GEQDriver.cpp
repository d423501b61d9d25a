/*
 * Carries a graphic EQ's bypass, band biquads and redraw requests from networked messages to Qt
 * signals. The networked object checks a message's length and band and then calls the driver's
 * write slots, which compare the new value with the stored one under the mutex and signal a
 * difference. A redraw request stores nothing and goes straight out as a signal. The driver makes
 * the networked object in its constructor, and Link can then queue links to it by name.
 */
#include "SystemManager/Processing/EQ/GEQDriver.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNNetMessage.h"

cGEQNetObject::cGEQNetObject(const char* name, cGEQDriver& driver, UBYTE bandCount)
    : cNetObject(name, kNumberOfParameters, false, false)
    , mDriver(driver)
    , mBandCount(bandCount)
{
}

cGEQNetObject::~cGEQNetObject()
{
    // Done while EntrypointMessage still resolves to this class; once this body ends, a message
    // would reach the base version.
    Unregister();
}

void cGEQNetObject::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case kBypassMethod:
        if (ControlPayloadHasLength(message, 1, NameText()))
            mDriver.WriteBypassed(message.GetDataBufferUBYTE(0) != 0);
        break;
    case kBandDataMethod: {
        if (!ControlPayloadHasLength(message, kBandDataLength, NameText()))
            break;
        const UBYTE band = message.GetDataBufferUBYTE(0);
        if (band >= mBandCount) {
            DEBUG_ERR_TRACE("%s: band %d of %d rejected", NameText(), band, mBandCount);
            break;
        }
        // The words follow the band byte at offsets 1, 5, 9, 13 and 17, so the last one ends at
        // byte 20 of 21.
        mDriver.WriteBandData(band, message.GetDataBufferSLONG(1), message.GetDataBufferSLONG(5),
                              message.GetDataBufferSLONG(9), message.GetDataBufferSLONG(13),
                              message.GetDataBufferSLONG(17));
        break;
    }
    case kRedrawMethod: mDriver.RequestRedraw(); break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

cGEQDriver::cGEQDriver(const char* name, UBYTE bandCount, QObject* parent)
    : cGEQDriverInterface(parent)
    , mBandCount(bandCount)
    , mBands(bandCount)
{
    cPollLockGuard lock;
    ReplaceAudioObject(new cGEQNetObject(name, *this, bandCount));
}

cGEQDriver::~cGEQDriver()
{
    // The networked object holds a reference to this driver, so it must go before the mutex and
    // the bands do.
    DestroyDriver();
}

void cGEQDriver::DestroyDriver()
{
    if (!GetAudioObject())
        return;
    cPollLockGuard lock;
    DestroyAudioObject();
}

bool cGEQDriver::Link(const char* source, UWORD bypassParameter, UWORD dataParameter, UWORD redrawParameter,
                      UBYTE remove)
{
    const char* name = AudioObjectName();
    if (!name || !source)
        return false;
    bool queued = QueueLink(source, bypassParameter, name, cGEQNetObject::kBypassMethod, remove, 1, false);
    // QueueLink stands left of the &&, so a failed link does not keep the later ones from being
    // queued; the result is true only if all three were.
    queued = QueueLink(source, dataParameter, name, cGEQNetObject::kBandDataMethod, remove, 1, false) && queued;
    return QueueLink(source, redrawParameter, name, cGEQNetObject::kRedrawMethod, remove, 1, false) && queued;
}

bool cGEQDriver::GetBypassed() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mBypassed;
}

sGEQBandData cGEQDriver::GetBandData(UBYTE BandIndex) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return BandIndex < mBands.size() ? mBands[BandIndex] : sGEQBandData();
}

void cGEQDriver::WriteBypassed(bool Bypassed)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mBypassed == Bypassed)
            return;
        mBypassed = Bypassed;
    }
    // Emitted outside the block because std::mutex is not recursive: a directly connected slot
    // that calls GetBypassed would otherwise deadlock.
    emit BypassedChanged(Bypassed);
}

void cGEQDriver::WriteBandData(UBYTE BandIndex, SLONG A0, SLONG A1, SLONG A2, SLONG B1, SLONG B2)
{
    // The band count never changes after construction.
    if (BandIndex >= mBandCount) {
        DEBUG_ERR_TRACE("GEQ band %d of %d rejected", BandIndex, mBandCount);
        return;
    }
    const sGEQBandData data{A0, A1, A2, B1, B2};
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mBands[BandIndex] == data)
            return;
        mBands[BandIndex] = data;
    }
    emit BandDataChanged(BandIndex, A0, A1, A2, B1, B2);
}

void cGEQDriver::RequestRedraw()
{
    emit RedrawRequested();
}
