/*
 * Records SPI transactions and lets two test callbacks take part in them. SPITransaction stores
 * the transaction, shows it to the observer and then, if it reads at once, has Answer fill the
 * buffer from the responder. Callbacks are copied under the mutex and run outside it, so they may
 * call this object's methods.
 */
#include "tests/support/unit/RecordingSPIMaster.h"

#include <algorithm>

namespace vntest {

void cRecordingSPIMaster::Answer(const sTransaction& transaction, UBYTE* buffer, ULONG length)
{
    tResponder responder;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        responder = mResponder;
    }
    // Without a responder the buffer keeps what the caller put in it.
    if (!responder || buffer == nullptr)
        return;
    const std::vector<UBYTE> reply = responder(transaction);
    // Limited by both sizes: a reply of 5 bytes to a length of 3 is cut to 3, and one of 2 leaves
    // the third byte as it was.
    std::copy_n(reply.begin(), std::min<std::size_t>(reply.size(), length), buffer);
}

void cRecordingSPIMaster::SPITransaction(sSPIConfig& config, UBYTE* buffer, ULONG length)
{
    sTransaction transaction;
    transaction.mConfig = config;
    transaction.mLength = length;
    // Taken before Answer runs, because the reply overwrites the same buffer.
    if (buffer != nullptr)
        transaction.mSent.assign(buffer, buffer + length);
    tObserver observer;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTransactions.push_back(transaction);
        observer = mObserver;
    }
    if (observer)
        observer(transaction);
    // A deferred read gets its bytes later, through SPIDeferredRead.
    if (!config.mWriteOnly && !config.mDeferredRead)
        Answer(transaction, buffer, length);
}

// Goes to the responder but not to the observer; mSent stays empty.
void cRecordingSPIMaster::SPIDeferredRead(sSPIConfig& config, UBYTE* buffer, ULONG length)
{
    sTransaction transaction;
    transaction.mConfig = config;
    transaction.mLength = length;
    transaction.mDeferredRead = true;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTransactions.push_back(transaction);
    }
    Answer(transaction, buffer, length);
}

bool cRecordingSPIMaster::HasDevice() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mHasDevice;
}

void cRecordingSPIMaster::SetResponder(tResponder responder)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mResponder = std::move(responder);
}

void cRecordingSPIMaster::SetObserver(tObserver observer)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mObserver = std::move(observer);
}

void cRecordingSPIMaster::SetHasDevice(bool hasDevice)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mHasDevice = hasDevice;
}

std::vector<cRecordingSPIMaster::sTransaction> cRecordingSPIMaster::Transactions() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTransactions;
}

// Deferred reads appear as empty frames, so indexes match those of Transactions().
std::vector<std::vector<UBYTE>> cRecordingSPIMaster::SentFrames() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::vector<UBYTE>> frames;
    for (const sTransaction& transaction : mTransactions)
        frames.push_back(transaction.mSent);
    return frames;
}

void cRecordingSPIMaster::Clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTransactions.clear();
}

} // namespace vntest
