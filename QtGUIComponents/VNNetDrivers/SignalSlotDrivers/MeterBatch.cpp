#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/MeterBatch.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>

#include <algorithm>

namespace {

/// Shows the waiting meters on the application's thread when the batch's event reaches it. A
/// plain event that only Qt reads and frees, not a queued functor of ours: ThreadSanitizer cannot
/// see Qt's own event-queue lock, and would take memory made on the Syscall thread and touched by
/// our code on the GUI thread for a race.
class cMeterBatchReceiver final : public QObject
{
public:
    static QEvent::Type ShowType()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

protected:
    // Only the batch's event is of a user type here; the event itself is Qt's to read and free.
    void customEvent(QEvent*) override { cMeterBatch::Instance().ShowWaiting(); }
};

} // namespace

cMeterBatchClient::~cMeterBatchClient()
{
    cMeterBatch::Instance().Forget(this);
}

void cMeterBatchClient::AskToBeShown()
{
    // Once waiting, the batch that shows it reads whatever arrived meanwhile.
    if (!mWaiting.exchange(true))
        cMeterBatch::Instance().Add(this);
}

cMeterBatch& cMeterBatch::Instance()
{
    static cMeterBatch batch;
    return batch;
}

void cMeterBatch::Add(cMeterBatchClient* client)
{
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mWaiting.push_back(client);
        post = !mPosted;
        mPosted = true;
    }
    if (!post)
        return;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return; // nothing to show meters on; they wait
    ++mPostedBatches;
    QCoreApplication::postEvent(Receiver(application), new QEvent(cMeterBatchReceiver::ShowType()));
}

QObject* cMeterBatch::Receiver(QCoreApplication* application)
{
    // Made by the first batch on whatever thread posts it, then handed to the application's thread.
    static QObject* const receiver = [application] {
        auto* made = new cMeterBatchReceiver;
        made->moveToThread(application->thread());
        return made;
    }();
    return receiver;
}

void cMeterBatch::Forget(cMeterBatchClient* client)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mWaiting.erase(std::remove(mWaiting.begin(), mWaiting.end(), client), mWaiting.end());
    mShowing.erase(std::remove(mShowing.begin(), mShowing.end(), client), mShowing.end());
}

void cMeterBatch::ShowWaiting()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mShowing.insert(mShowing.end(), mWaiting.begin(), mWaiting.end());
        mWaiting.clear();
        mPosted = false;
    }
    for (;;) {
        cMeterBatchClient* client = nullptr;
        {
            // One at a time: a meter shown may delete another one before its turn.
            std::lock_guard<std::mutex> lock(mMutex);
            if (mShowing.empty())
                return;
            client = mShowing.back();
            mShowing.pop_back();
            // Cleared before the values are read: a value that arrives after this asks again.
            client->mWaiting.store(false);
        }
        client->ShowReceivedValues();
    }
}
