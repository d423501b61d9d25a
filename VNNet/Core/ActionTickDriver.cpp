#include "VNNet/Core/ActionTickDriver.h"

#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"

#include <QtCore/QTimerEvent>

cActionTickObject::cActionTickObject(cActionTickDriver* driver)
    : QObject(driver),
      mDriver(driver),
      mTimerId(startTimer(cActionTickDriver::kTickIntervalMs, Qt::PreciseTimer))
{
}

cActionTickObject::~cActionTickObject()
{
    if (mTimerId)
        killTimer(mTimerId);
}

void cActionTickObject::timerEvent(QTimerEvent*)
{
    mDriver->timerEvent(nullptr);
}

cActionTickDriver::cActionTickDriver(cActionTickParent* parent)
    : QThread(nullptr),
      cNetObject("Action Tick Driver", 0, true, false),
      mParent(parent)
{
    mTickMessage.SetConnectionId(0);
    mTickMessage.SetDestination(cRegistryRouter::kRouterHandle);
    mTickMessage.SetSource(0xFFFF);
    mTickMessage.SetMethod(M_REG_TICK);
    moveToThread(this);
    setObjectName(QStringLiteral("ActionTickThread"));
    mStopping.store(false);
    mOutstandingTicks.store(1);
    SyscallSendMessage(mTickMessage);
}

cActionTickDriver::~cActionTickDriver()
{
    StopTicks();
    quit();
    wait();
    if (mStarted) {
        std::unique_lock<std::mutex> lock(mFinishedMutex);
        mFinishedCondition.wait(lock, [this] { return mFinished; });
    }
    Unregister();
}

void cActionTickDriver::StartTimer()
{
    if (mStarted)
        return;
    mStarted = true;
    start(InheritPriority);
    // Returns once the thread runs its loop, so that a later quit() (which writes to the
    // loop's wake-up descriptor) is ordered after the loop made it.
    std::unique_lock<std::mutex> lock(mFinishedMutex);
    mFinishedCondition.wait(lock, [this] { return mRunning; });
}

void cActionTickDriver::run()
{
    {
        cActionTickObject timer(this);
        setPriority(HighPriority);
        {
            std::lock_guard<std::mutex> lock(mFinishedMutex);
            mRunning = true;
            mFinishedCondition.notify_all();
        }
        exec();
    }
    std::lock_guard<std::mutex> lock(mFinishedMutex);
    mFinished = true;
    mFinishedCondition.notify_all();
}

void cActionTickDriver::timerEvent(QTimerEvent*)
{
    if (mStopping.load())
        return;
    if (mParent)
        mParent->ActionTickTimerExpired();
    PostSyscallTick();
}

void cActionTickDriver::PostSyscallTick()
{
    if (!SyscallGetStartTicks())
        return;
    if (SyscallGetNumberOfMessagesInBuffer() > kMaxQueuedMessages)
        return;
    if (mOutstandingTicks.load() > kMaxOutstandingTicks)
        return;
    mOutstandingTicks.fetch_add(1);
    SyscallSendMessage(mTickMessage);
}

void cActionTickDriver::TickMe()
{
    timerEvent(nullptr);
}

void cActionTickDriver::ActionTick()
{
    mOutstandingTicks.fetch_sub(1);
}
