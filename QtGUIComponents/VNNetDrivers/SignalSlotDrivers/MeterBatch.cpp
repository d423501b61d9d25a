#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/MeterBatch.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

#include <algorithm>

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
    QMetaObject::invokeMethod(application, [] { cMeterBatch::Instance().ShowWaiting(); }, Qt::QueuedConnection);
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
