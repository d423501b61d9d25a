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
    /// On the application's thread, as the meters are made: the batch's receiver is made there too.
    cMeterBatchClient();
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

/// Carries meter values from the Syscall thread to the GUI thread, at most once every kInterval:
/// the first meter that asks to be shown after a quiet period posts one event to the application's
/// thread, which arms the batch's timer there; every meter that asks before the timer fires joins
/// that batch. While meters keep asking, the timer shows them every kInterval and nothing more is
/// posted; the first time it finds none waiting, it stops and the next ask posts again. So any
/// number of meters cost the GUI thread one wake per interval, never one per value or per burst.
/// One per process; the meters live on the application's thread.
class cMeterBatch
{
public:
    static constexpr int kIntervalMs = 20;

    static cMeterBatch& Instance();

    /// GUI thread: shows every meter waiting now, without waiting for the timer (for callers that
    /// need the values shown at once, such as tests). The next ask posts a batch again.
    void ShowWaiting();
    /// Batches posted to the GUI thread so far (one per busy period, not one per interval).
    unsigned long PostedBatches() const { return mPostedBatches.load(); }
    /// Whether a batch is posted or its timer runs; false once the batch rests.
    bool IsArmed();

private:
    friend class cMeterBatchClient;
    friend class cMeterBatchReceiver;
    void Add(cMeterBatchClient* client);
    /// The object on the application's thread that the batches are posted to: made by the first
    /// meter made on that thread, so that all its state is the GUI thread's own; made by the first
    /// batch, and handed over, only where no meter was made there.
    QObject* Receiver(QCoreApplication* application);
    void MakeReceiverOnApplicationThread();
    void Forget(cMeterBatchClient* client);
    /// GUI thread, from the timer: shows the waiting meters; false, and the next ask posts again,
    /// when none was waiting.
    bool ShowWaitingOnTime();
    void ShowTaken();

    // Guards both lists and the armed flag; never held while a meter shows its values.
    std::mutex mMutex;
    std::vector<cMeterBatchClient*> mWaiting; // asked since the last batch
    std::vector<cMeterBatchClient*> mShowing; // taken by the batch running now
    // An event is posted or the timer runs: a meter that asks now is shown by them.
    bool mArmed = false;
    std::atomic<QObject*> mReceiver{nullptr}; // never deleted: posted events may still name it
    std::atomic<unsigned long> mPostedBatches{0};
};
