#pragma once

// Read as part of the unit benchmarks that include it (they link VNNetCore and Qt5::Core).

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QTemporaryDir>

#include <memory>

namespace vnbench {

/// Points HOME and the XDG folders at a temporary folder while it lives, so that a unit's files
/// never go to the developer's own.
class cBenchHome
{
public:
    cBenchHome()
    {
        for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qputenv(variable, mHome.path().toLocal8Bit());
    }

private:
    QTemporaryDir mHome;
};

/// The unit benchmarks' baseline: parameter changes posted to an object that forwards each to one
/// subscriber, all dispatched on this thread. Made and used where the router is initialised.
class cRouterBaseline
{
public:
    cRouterBaseline()
    {
        cPollLockGuard lock;
        mForwarder = std::make_unique<cForwarder>();
        mCounter = std::make_unique<cCounter>();
        mForwarder->AddObjectToInformList(0, mCounter->GetHandle(), PARAMETER_BASE, PARAMETER_BASE, 0, 0, false);
        mChange.SetConnectionId(0);
        mChange.SetSource(0xFFFF);
        mChange.SetDestination(mForwarder->GetHandle());
        mChange.SetMethod(PARAMETER_BASE);
        mChange.AppendDataBufferUWORD(0x8600);
    }
    ~cRouterBaseline()
    {
        cPollLockGuard lock;
        mCounter.reset();
        mForwarder.reset();
    }

    /// Posts n changes, then dispatches everything.
    void PostAndDispatch(long n)
    {
        for (long k = 0; k < n; ++k)
            SyscallSendMessage(mChange);
        while (gRegistryRouter->SyscallPollOne()) { }
    }
    /// Changes that reached the subscriber.
    long Delivered() const { return mCounter->mDelivered; }

private:
    class cForwarder : public cNetObject
    {
    public:
        cForwarder()
            : cNetObject("Forwarder", 1, false, false)
        {
        }
        ~cForwarder() override { Unregister(); }
        void EntrypointMessage(cVNNetMessage& message) override
        {
            if (message.GetMethod() != PARAMETER_BASE) {
                cNetObject::EntrypointMessage(message);
                return;
            }
            InformOtherObjects(message);
        }
    };
    class cCounter : public cNetObject
    {
    public:
        cCounter()
            : cNetObject("Counter", 0, false, false)
        {
        }
        ~cCounter() override { Unregister(); }
        void EntrypointMessage(cVNNetMessage&) override { ++mDelivered; }
        long mDelivered = 0;
    };

    std::unique_ptr<cForwarder> mForwarder;
    std::unique_ptr<cCounter> mCounter;
    cVNNetMessage mChange;
};

} // namespace vnbench
