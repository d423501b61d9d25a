/*
 * Sends custom IP messages over TCP or UDP, each on a thread of its own, and disposes of the
 * sender objects afterwards. Constructing a sender copies the message and starts the thread; run
 * sends it, then reports its end to the single holder. An owner that is done with a sender gives
 * it to Release, which deletes a finished one directly and lets the holder adopt the others, to be
 * deleted by its reaper thread. The holder's mutex guards its queues and each sender's mAdopted
 * and mRunEnded, so adoption and the end of the run may come in either order.
 */
#include "Common/CustomIPMessageSender/IPMessageSender.h"

#include "VNNet/Core/DebugTrace.h"

#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace {

QString AddressText(const char* address, int size)
{
    // The search is bounded because an address may fill its array with no zero at the end; then
    // all size characters are taken.
    const void* end = std::memchr(address, 0, size_t(size));
    const int length = end ? int(static_cast<const char*>(end) - address) : size;
    return QString::fromLatin1(address, length);
}

} // namespace

// ---- Sender ----

cIPMessageSenderBase::cIPMessageSenderBase(int sendType, const char* address, UWORD port, const UBYTE* data, int length)
    : mSendType(sendType)
    , mAddress(AddressText(address, sCustomIPMessageLong::kAddressSize))
    , mPort(port)
    , mData(reinterpret_cast<const char*>(data), length)
{
}

cIPMessageSenderBase::~cIPMessageSenderBase()
{
    // Deleted by its owner or the holder only once its run has ended.
    wait();
    // The run's last step took the holder's lock: taking it here orders everything the run did
    // before this deletion also for tools that cannot see inside the thread library's wait.
    cIPMessageSenderHolder::Instance().Joined();
}

void cIPMessageSenderBase::StartSending()
{
    start(QThread::InheritPriority);
}

bool cIPMessageSenderBase::IsStringADottedIPAddress(const QString& text)
{
    if (text.count(QLatin1Char('.')) != 3)
        return false;
    QHostAddress address;
    return address.setAddress(text);
}

void cIPMessageSenderBase::run()
{
    if (IsStringADottedIPAddress(mAddress)) {
        if (mSendType == 0)
            DoTCPSend();
        else if (mSendType == 1)
            DoUDPSend();
        else
            DEBUG_ERR_TRACE("Unknown send type = %d", mSendType);
    } else {
        DEBUG_ERR_TRACE("Invalid IP address - %s", mAddress.toLatin1().constData());
    }
    // Set before RunEnded, so Release may already be deleting this object while that call is
    // running. The object remains valid for it because the destructors wait for run to return.
    mFinished.store(true, std::memory_order_release);
    cIPMessageSenderHolder::Instance().RunEnded(this);
}

void cIPMessageSenderBase::DoTCPSend()
{
    QTcpSocket socket;
    socket.connectToHost(mAddress, mPort, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    // This thread runs no event loop, so the blocking waits drive the socket. A failed connection
    // ends the send without a report.
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return;
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket.write(mData);
    socket.waitForBytesWritten(kWriteTimeoutMs);
    QThread::msleep(kLingerMs);
    socket.disconnectFromHost();
    // The disconnect may already be complete at this point, and Qt warns about waiting on an
    // unconnected socket.
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(kDisconnectTimeoutMs);
}

void cIPMessageSenderBase::DoUDPSend()
{
    QUdpSocket socket;
    socket.writeDatagram(mData, QHostAddress(mAddress), mPort);
}

cIPMessageSenderLong::cIPMessageSenderLong(const sCustomIPMessageLong& message)
    : cIPMessageSenderBase(message.mSendType, message.mAddress, message.mPort, message.mData,
                           message.mLength <= sCustomIPMessageLong::kMaxLength ? message.mLength
                                                                               : sCustomIPMessageLong::kMaxLength)
{
    // Started here rather than in the base constructor, so the thread finds every base member set
    // and the object already of its final type.
    StartSending();
}

cIPMessageSenderLong::~cIPMessageSenderLong()
{
    // Needed although the base destructor waits too: after this body the object is reduced to its
    // base type, which must not happen while run is active. The later wait then returns at once.
    wait();
}

cIPMessageSender::cIPMessageSender(const cSoftControlSetting::sCustomIPMessage& message)
    : cIPMessageSenderBase(message.mSendType, message.mAddress, message.mPort, message.mData,
                           message.mLength <= cSoftControlSetting::kStringSize ? message.mLength
                                                                               : cSoftControlSetting::kStringSize)
{
    StartSending();
}

cIPMessageSender::~cIPMessageSender()
{
    wait();
}

// ---- Holder ----

struct cIPMessageSenderHolder::sState
{
    mutable std::mutex mutex;
    // The reaper and WaitForAll wait on this one variable for different conditions, so changes are
    // announced with notify_all.
    std::condition_variable changed;
    std::set<cIPMessageSenderBase*> running; // adopted, run not ended
    std::deque<cIPMessageSenderBase*> ended; // adopted, run ended, to be deleted
    int deleting = 0;                        // taken from ended, being deleted
    bool stop = false;
    std::thread reaper;
};

cIPMessageSenderHolder& cIPMessageSenderHolder::Instance()
{
    static cIPMessageSenderHolder holder;
    return holder;
}

cIPMessageSenderHolder::cIPMessageSenderHolder()
    : mState(std::make_unique<sState>())
{
}

cIPMessageSenderHolder::~cIPMessageSenderHolder()
{
    // Comes before the stop flag, so adopted senders are finished and deleted while the reaper is
    // still serving. If nothing was ever adopted, there is no reaper to join.
    WaitForAll();
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        mState->stop = true;
    }
    mState->changed.notify_all();
    if (mState->reaper.joinable())
        mState->reaper.join();
}

void cIPMessageSenderHolder::Release(std::unique_ptr<cIPMessageSenderBase> sender)
{
    if (!sender)
        return;
    if (sender->IsFinished()) {
        sender.reset(); // its run is at its end: the destructor's wait is short
        return;
    }
    Instance().Adopt(std::move(sender));
}

void cIPMessageSenderHolder::Adopt(std::unique_ptr<cIPMessageSenderBase> sender)
{
    if (!sender)
        return;
    cIPMessageSenderBase* raw = sender.release();
    std::lock_guard<std::mutex> lock(mState->mutex);
    raw->mAdopted = true;
    // When the run ended before adoption, RunEnded found mAdopted false and queued nothing, so the
    // sender is queued here. Otherwise it waits in running until RunEnded moves it.
    if (raw->mRunEnded)
        mState->ended.push_back(raw);
    else
        mState->running.insert(raw);
    // The reaper is created at the first adoption. Testing and starting under the mutex keeps two
    // adopting threads from each creating one.
    if (!mState->reaper.joinable())
        mState->reaper = std::thread([this] { ReaperLoop(); });
    mState->changed.notify_all();
}

void cIPMessageSenderHolder::RunEnded(cIPMessageSenderBase* sender)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    sender->mRunEnded = true;
    // The owner still holds this sender and will delete or release it; the flag just set tells a
    // later Adopt that the run is over.
    if (!sender->mAdopted)
        return;
    mState->running.erase(sender);
    mState->ended.push_back(sender);
    mState->changed.notify_all();
}

void cIPMessageSenderHolder::Joined()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
}

void cIPMessageSenderHolder::ReaperLoop()
{
    std::unique_lock<std::mutex> lock(mState->mutex);
    for (;;) {
        // The condition is tested before sleeping, so a sender queued earlier is not missed. After
        // stop, the loop goes on until ended is empty.
        mState->changed.wait(lock, [this] { return mState->stop || !mState->ended.empty(); });
        if (mState->ended.empty())
            return; // stopping, and nothing left to delete
        cIPMessageSenderBase* sender = mState->ended.front();
        mState->ended.pop_front();
        ++mState->deleting;
        // The lock must be dropped for the deletion: the sender's destructor calls Joined, which
        // takes this same mutex and would deadlock. Meanwhile the sender is in neither queue, and
        // deleting alone keeps WaitForAll from returning early.
        lock.unlock();
        delete sender; // waits for the last instructions of its run
        lock.lock();
        --mState->deleting;
        mState->changed.notify_all();
    }
}

void cIPMessageSenderHolder::WaitForAll()
{
    std::unique_lock<std::mutex> lock(mState->mutex);
    // Covers adopted senders only; one still held by its owner is not waited for.
    mState->changed.wait(lock,
                         [this] { return mState->running.empty() && mState->ended.empty() && mState->deleting == 0; });
}

int cIPMessageSenderHolder::Pending() const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    // Two running, one ended and one being deleted give 4.
    return int(mState->running.size() + mState->ended.size()) + mState->deleting;
}
