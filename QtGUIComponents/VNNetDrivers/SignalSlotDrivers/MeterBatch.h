#pragma once

#include <atomic>
#include <mutex>
#include <vector>

class QCoreApplication;
class QObject;
class cMeterBatch;

/// A meter whose values reach the GUI thread with the batch: it stores what it receives on the
/// Syscall thread, asks to be shown, and shows everything it holds when the batch comes.
class cMeterBatchClient
{
public:
    cMeterBatchClient() = default;
    cMeterBatchClient(const cMeterBatchClient&) = delete;
    cMeterBatchClient& operator=(const cMeterBatchClient&) = delete;

protected:
    /// Leaves any batch under way. Call it once nothing can ask to be shown any more.
    ~cMeterBatchClient();
    /// Any thread: the meter holds something new; the next batch shows it.
    void AskToBeShown();
    /// GUI thread: shows all the meter received since its last showing.
    virtual void ShowReceivedValues() = 0;

private:
    friend class cMeterBatch;
    std::atomic<bool> mWaiting{false};
};

/// Carries meter values from the Syscall thread to the GUI thread: the first meter that asks to
/// be shown posts one call to the application's thread, and every meter that asks before it runs
/// joins it, so one metering tick of any number of meters is one queued call, never one per value.
/// One per process; the meters live on the application's thread.
class cMeterBatch
{
public:
    static cMeterBatch& Instance();

    /// GUI thread: shows every meter waiting now (the queued call does this).
    void ShowWaiting();
    /// Batches posted to the GUI thread so far.
    unsigned long PostedBatches() const { return mPostedBatches.load(); }

private:
    friend class cMeterBatchClient;
    void Add(cMeterBatchClient* client);
    /// The object on the application's thread that the batches are posted to.
    static QObject* Receiver(QCoreApplication* application);
    void Forget(cMeterBatchClient* client);

    // Guards both lists and the posted flag; never held while a meter shows its values.
    std::mutex mMutex;
    std::vector<cMeterBatchClient*> mWaiting; // asked since the batch was posted
    std::vector<cMeterBatchClient*> mShowing; // taken by the batch running now
    bool mPosted = false;
    std::atomic<unsigned long> mPostedBatches{0};
};
