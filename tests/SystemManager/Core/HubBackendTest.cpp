// What a backend makes it lets go of once: the hub owner's order (the backend's own first
// objects, its hubs in the order made unless it lets one go earlier, then its other objects),
// seen by a subscriber as the hubs' deletion notices; the same hubs go when a backend is
// deleted without being released.
#include "SystemManager/Core/HubBackend.h"

#include "SystemManager/Core/ParamHub.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/SystemManager/Core/ParamHubTestSupport.h"
#include "tests/VNNet/Core/RouterTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

/// A backend with hubs "A", "B" and "C" and hooks the test fills in.
class cProbeBackend : public QObject, public cHubBackend
{
public:
    cProbeBackend()
        : cHubBackend(this)
    {
        for (const char* name : {"A", "B", "C"})
            mHubs.push_back(MakeHub(name, nullptr, 2, false, false));
    }
    cParamHub* Hub(size_t index) const { return mHubs[index]; }
    cParamHub* MakeAnother() { return MakeHub("D", nullptr, 2, false, false); }

    std::function<void(cProbeBackend&)> mBefore;
    std::function<void(cProbeBackend&)> mAfter;
    int mBeforeCalls = 0;
    int mAfterCalls = 0;
    using cHubBackend::ReleaseHub;

private:
    void ReleaseBeforeHubs() override
    {
        ++mBeforeCalls;
        if (mBefore)
            mBefore(*this);
    }
    void ReleaseOwnNetObjects() override
    {
        ++mAfterCalls;
        if (mAfter)
            mAfter(*this);
    }

    std::vector<cParamHub*> mHubs;
};

class HubBackend : public vntest::cRouterFixture
{
protected:
    HubBackend() { vntest::RegisterParamHubTypeNames(); }
    ~HubBackend() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    bool Registered(const char* name)
    {
        cPollLockGuard lock;
        return gRegistryRouter->GetHandle(name) != 0xFFFF;
    }
    /// The watcher hears of each hub's deletion, as a unit object that subscribed would.
    void Watch(cProbeBackend& backend)
    {
        mWatcher = &Make("Watcher");
        for (size_t hub = 0; hub < 3; ++hub) {
            cVNNetMessage subscribe = Message(0, mWatcher->GetHandle(), backend.Hub(hub)->GetHandle(), 0);
            backend.Hub(hub)->AddObjectToDeleteList(&subscribe, 1);
            mHandles[backend.Hub(hub)->GetHandle()] = backend.Hub(hub)->GetName();
        }
    }
    /// The hubs whose deletion the watcher heard of, in order.
    std::string Deleted()
    {
        mRouter->SyscallPoll();
        std::string order;
        for (const vntest::sSeen& seen : mLog.Of("Watcher"))
            if (seen.mMethod == M_OBJECT_DELETED)
                order += mHandles[seen.mSource];
        return order;
    }

    vntest::cRecordingObject* mWatcher = nullptr;
    std::map<UWORD, std::string> mHandles;
};

TEST_F(HubBackend, LetsGoOfEachHubOnceAroundItsOwnObjects)
{
    struct sCase
    {
        const char* what;
        size_t early; // a hub the backend lets go of before the others; 3: none
        const char* order;
    } cases[] = {
        {"in the order made", 3, "ABC"}, {"the last let go of early", 2, "CAB"}, {"the middle one early", 1, "BAC"}};
    for (const sCase& c : cases) {
        auto* backend = new cProbeBackend;
        Watch(*backend);
        std::vector<bool> before;
        std::vector<bool> after;
        backend->mBefore = [&](cProbeBackend& self) {
            for (const char* name : {"A", "B", "C"})
                before.push_back(Registered(name));
            if (c.early < 3)
                self.ReleaseHub(self.Hub(c.early));
        };
        backend->mAfter = [&](cProbeBackend&) {
            for (const char* name : {"A", "B", "C"})
                after.push_back(Registered(name));
        };
        QPointer<cParamHub> hub = backend->Hub(1);
        QPointer<cProbeBackend> alive = backend;

        backend->UnregisterAndDeleteLater();
        EXPECT_EQ(before, std::vector<bool>(3, true)) << c.what << ": its own first objects go before the hubs";
        EXPECT_EQ(after, std::vector<bool>(3, false)) << c.what << ": its other objects go after the hubs";
        EXPECT_EQ(Deleted(), c.order) << c.what;
        {
            cPollLockGuard lock;
            backend->UnregisterNetObjects();
        }
        backend->UnregisterAndDeleteLater();
        EXPECT_EQ(Deleted(), c.order) << c.what << ": nothing more the second and third time";
        EXPECT_EQ(backend->mBeforeCalls, 1) << c.what;
        EXPECT_EQ(backend->mAfterCalls, 1) << c.what;
        EXPECT_TRUE(backend->NetObjectsReleased()) << c.what;
        EXPECT_EQ(backend->MakeAnother(), nullptr) << c.what << ": nothing is made once released";
        EXPECT_FALSE(Registered("D")) << c.what;

        EXPECT_FALSE(hub.isNull()) << c.what << ": the QObjects wait for the event loop";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(hub.isNull()) << c.what;
        EXPECT_TRUE(alive.isNull()) << c.what;
        mLog.Clear();
        TearDown();
    }
}

// A backend deleted without being released still lets go of its hubs, in the order made.
TEST_F(HubBackend, ABackendDeletedUnreleasedLetsGoOfItsHubs)
{
    auto* backend = new cProbeBackend;
    Watch(*backend);
    QPointer<cParamHub> hub = backend->Hub(0);
    delete backend;
    EXPECT_EQ(Deleted(), "ABC");
    for (const char* name : {"A", "B", "C"})
        EXPECT_FALSE(Registered(name)) << name;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(hub.isNull());
}

} // namespace
