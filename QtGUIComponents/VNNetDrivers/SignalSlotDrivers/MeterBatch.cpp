#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/MeterBatch.h"

#include <QtCore/QBasicTimer>
#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QThread>
#include <QtCore/QTimerEvent>

#include <algorithm>

/// Arms the batch's timer on the application's thread when the batch's event reaches it, and shows
/// the waiting meters when the timer fires. The event is a plain one that only Qt reads and frees,
/// not a queued functor of ours: ThreadSanitizer cannot see Qt's own event-queue lock, and would
/// take memory made on the Syscall thread and touched by our code on the GUI thread for a race.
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
    void customEvent(QEvent*) override
    {
        // A running timer already shows whatever asked.
        if (!mTimer.isActive())
            mTimer.start(cMeterBatch::kIntervalMs, this);
    }
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != mTimer.timerId()) {
            QObject::timerEvent(event);
            return;
        }
        if (!cMeterBatch::Instance().ShowWaitingOnTime())
            mTimer.stop();
    }

private:
    QBasicTimer mTimer;
};

cMeterBatchClient::cMeterBatchClient()
{
    cMeterBatch::Instance().MakeReceiverOnApplicationThread();
}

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
    // Never destroyed: a meter may still ask to be shown from the Syscall thread while the process
    // runs its exit handlers.
    static cMeterBatch* const batch = new cMeterBatch;
    return *batch;
}

void cMeterBatch::Add(cMeterBatchClient* client)
{
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mWaiting.push_back(client);
        post = !mArmed;
        mArmed = true;
    }
    if (!post)
        return;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        // Nothing to show meters on yet; they wait, and the next ask posts again.
        std::lock_guard<std::mutex> lock(mMutex);
        mArmed = false;
        return;
    }
    ++mPostedBatches;
    QCoreApplication::postEvent(Receiver(application), new QEvent(cMeterBatchReceiver::ShowType()));
}

void cMeterBatch::MakeReceiverOnApplicationThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (mReceiver.load() || !application || QThread::currentThread() != application->thread())
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mReceiver.load())
        mReceiver.store(new cMeterBatchReceiver);
}

QObject* cMeterBatch::Receiver(QCoreApplication* application)
{
    if (QObject* receiver = mReceiver.load())
        return receiver;
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mReceiver.load()) {
        auto* made = new cMeterBatchReceiver;
        made->moveToThread(application->thread());
        mReceiver.store(made);
    }
    return mReceiver.load();
}

void cMeterBatch::Forget(cMeterBatchClient* client)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mWaiting.erase(std::remove(mWaiting.begin(), mWaiting.end(), client), mWaiting.end());
    mShowing.erase(std::remove(mShowing.begin(), mShowing.end(), client), mShowing.end());
}

bool cMeterBatch::IsArmed()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mArmed;
}

void cMeterBatch::ShowWaiting()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mShowing.insert(mShowing.end(), mWaiting.begin(), mWaiting.end());
        mWaiting.clear();
        // An event still posted or a timer still running then finds nothing, which is harmless.
        mArmed = false;
    }
    ShowTaken();
}

bool cMeterBatch::ShowWaitingOnTime()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mWaiting.empty()) {
            // Quiet for a whole interval: the timer stops, and the next ask posts again.
            mArmed = false;
            return false;
        }
        mShowing.insert(mShowing.end(), mWaiting.begin(), mWaiting.end());
        mWaiting.clear();
    }
    ShowTaken();
    return true;
}

void cMeterBatch::ShowTaken()
{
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
