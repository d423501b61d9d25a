#pragma once

#include "UnitFirmware/Core/Hardware/SPIMasterBase.h"

#include <functional>
#include <mutex>
#include <vector>

namespace vntest {

/// An SPI master that records every transaction (settings and bytes sent) and answers reads
/// from a scripted device. Any thread.
class cRecordingSPIMaster : public cSPIMasterBase
{
public:
    struct sTransaction
    {
        sSPIConfig mConfig;
        std::vector<UBYTE> mSent; // empty for a deferred read
        ULONG mLength = 0;
        bool mDeferredRead = false;
    };

    /// Bytes the device returns for a transaction that reads; fewer leave the rest untouched.
    using tResponder = std::function<std::vector<UBYTE>(const sTransaction&)>;

    void SPITransaction(sSPIConfig& config, UBYTE* buffer, ULONG length) override;
    void SPIDeferredRead(sSPIConfig& config, UBYTE* buffer, ULONG length) override;
    bool HasDevice() const override;

    /// Sees every transaction as it is made, write-only ones included, before any answer.
    using tObserver = std::function<void(const sTransaction&)>;

    void SetResponder(tResponder responder);
    void SetObserver(tObserver observer);
    void SetHasDevice(bool hasDevice);
    std::vector<sTransaction> Transactions() const;
    /// The bytes of every transaction, in order.
    std::vector<std::vector<UBYTE>> SentFrames() const;
    void Clear();

private:
    void Answer(const sTransaction& transaction, UBYTE* buffer, ULONG length);

    mutable std::mutex mMutex;
    std::vector<sTransaction> mTransactions;
    tResponder mResponder;
    tObserver mObserver;
    bool mHasDevice = true;
};

} // namespace vntest
