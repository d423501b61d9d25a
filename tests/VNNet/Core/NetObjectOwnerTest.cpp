// Releasing a QObject that owns networked objects: they leave the registry at once, the QObjects
// go later with the event loop.
#include "VNNet/Core/NetObjectOwner.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"

#include "tests/VNNet/Core/RouterTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using vntest::cRecordingObject;
using vntest::cSeenLog;

/// A hub-like part: a QObject child of its backend, itself networked and an owner.
class cPart : public QObject, public cRecordingObject, public cNetObjectOwner
{
public:
    cPart(cSeenLog& log, QObject* parent)
        : QObject(parent)
        , cRecordingObject(log, "Backend Part")
        , cNetObjectOwner(this)
    {
    }
    ~cPart() override
    {
        cPollLockGuard lock;
        Unregister();
    }
    void UnregisterNetObjects() override { Unregister(); }
};

/// A backend as the editor makes them: a networked object of its own and an owned part.
class cBackend : public QObject, public cNetObjectOwner
{
public:
    explicit cBackend(cSeenLog& log)
        : cNetObjectOwner(this)
        , mOwn(log, "Backend")
        , mPart(new cPart(log, this))
    {
    }
    ~cBackend() override
    {
        cPollLockGuard lock;
        mOwn.Unregister();
    }
    void UnregisterNetObjects() override
    {
        ++mReleases;
        mOwn.Unregister();
        mPart->UnregisterNetObjects();
    }

    cRecordingObject mOwn;
    cPart* mPart;
    int mReleases = 0;
};

/// A networked QObject that releases itself its own way, as some backends do, without the mixin.
class cSelfReleasing : public QObject, public cRecordingObject
{
public:
    explicit cSelfReleasing(cSeenLog& log)
        : cRecordingObject(log, "Self Releasing")
    {
    }
    ~cSelfReleasing() override
    {
        cPollLockGuard lock;
        Unregister();
    }
    void UnregisterAndDeleteLater()
    {
        {
            cPollLockGuard lock;
            Unregister();
        }
        deleteLater();
    }
};

class NetObjectOwnerTest : public vntest::cRouterFixture
{
protected:
    static void DeleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    static void Post(UWORD handle)
    {
        cVNNetMessage message = Message(0, 0xFFFF, handle, 300);
        SyscallSendMessage(message);
    }
};

TEST_F(NetObjectOwnerTest, MessagesQueuedBeforeTheReleaseReachNoneAndTheObjectsGoLater)
{
    vntest::cRecordingEventLogger logger;
    auto* backend = new cBackend(mLog);
    QPointer<cBackend> backendAlive(backend);
    QPointer<cPart> partAlive(backend->mPart);
    Post(backend->mOwn.GetHandle());
    Post(backend->mPart->GetHandle());

    backend->UnregisterAndDeleteLater();
    backend->UnregisterAndDeleteLater(); // a second call is harmless
    EXPECT_EQ(mRouter->GetHandle("Backend"), cRegistryRouter::kInvalidHandle);
    EXPECT_EQ(mRouter->GetHandle("Backend Part"), cRegistryRouter::kInvalidHandle);
    // Still there for queued signals until the event loop runs the deferred delete.
    ASSERT_FALSE(backendAlive.isNull());
    EXPECT_FALSE(backend->mOwn.IsRegistered());
    EXPECT_FALSE(backend->mPart->IsRegistered());

    mRouter->SyscallPoll();
    EXPECT_TRUE(mLog.All().empty()) << "a message reached a released object";

    DeleteDeferred();
    EXPECT_TRUE(backendAlive.isNull());
    EXPECT_TRUE(partAlive.isNull());
    EXPECT_FALSE(logger.Contains("should have been unregistered"));
}

TEST_F(NetObjectOwnerTest, NothingIsDeliveredOnceTheReleaseReturnsWhileAnotherThreadDispatches)
{
    auto* backend = new cBackend(mLog);
    const UWORD handle = backend->mOwn.GetHandle();
    std::atomic<bool> running{true};
    std::atomic<int> posted{0};
    std::thread dispatcher([&] {
        while (running.load())
            mRouter->SyscallPoll();
    });
    std::thread poster([&] {
        while (running.load()) {
            Post(handle);
            posted.fetch_add(1);
        }
    });
    ASSERT_TRUE(vntest::WaitUntil([&] { return !mLog.Of("Backend").empty(); }));

    backend->UnregisterAndDeleteLater();
    const size_t atRelease = mLog.Of("Backend").size();
    // The poster and the dispatcher go on for a while: the handle stays free.
    const int postedAtRelease = posted.load();
    ASSERT_TRUE(vntest::WaitUntil([&] { return posted.load() > postedAtRelease + 1000; }));
    running.store(false);
    poster.join();
    dispatcher.join();
    mRouter->SyscallPoll();
    EXPECT_EQ(mLog.Of("Backend").size(), atRelease);
    EXPECT_EQ(backend->mReleases, 1);
    DeleteDeferred();
}

// Held by the handle, an owner is released whenever the handle lets go of it: it leaves the
// registry at once and goes later; one handed on with release() is not released.
TEST_F(NetObjectOwnerTest, TheHandleReleasesTheOwnerItLetsGoOf)
{
    struct sWay
    {
        const char* mLabel;
        void (*mLetGo)(tNetOwnerPtr<cBackend>& held);
    };
    const sWay ways[] = {
        {"reset", [](tNetOwnerPtr<cBackend>& held) { held.reset(); }},
        {"assigned null", [](tNetOwnerPtr<cBackend>& held) { held = nullptr; }},
        {"moved over", [](tNetOwnerPtr<cBackend>& held) { held = tNetOwnerPtr<cBackend>(); }},
        {"its end", [](tNetOwnerPtr<cBackend>& held) { tNetOwnerPtr<cBackend> ending = std::move(held); }},
    };
    for (const sWay& way : ways) {
        tNetOwnerPtr<cBackend> held(new cBackend(mLog));
        QPointer<cBackend> alive(held.get());
        way.mLetGo(held);
        EXPECT_EQ(held, nullptr) << way.mLabel;
        EXPECT_EQ(mRouter->GetHandle("Backend"), cRegistryRouter::kInvalidHandle) << way.mLabel;
        EXPECT_EQ(mRouter->GetHandle("Backend Part"), cRegistryRouter::kInvalidHandle) << way.mLabel;
        EXPECT_FALSE(alive.isNull()) << way.mLabel << ": deleted at once";
        DeleteDeferred();
        EXPECT_TRUE(alive.isNull()) << way.mLabel;
    }

    tNetOwnerPtr<cBackend> handedOn(new cBackend(mLog));
    std::unique_ptr<cBackend> taken(handedOn.release());
    EXPECT_NE(mRouter->GetHandle("Backend"), cRegistryRouter::kInvalidHandle);
    EXPECT_EQ(taken->mReleases, 0);
    {
        cPollLockGuard lock;
        taken.reset();
    }

    tNetOwnerPtr<cSelfReleasing> own(new cSelfReleasing(mLog));
    QPointer<cSelfReleasing> ownAlive(own.get());
    own.reset();
    EXPECT_EQ(mRouter->GetHandle("Self Releasing"), cRegistryRouter::kInvalidHandle);
    EXPECT_FALSE(ownAlive.isNull());
    DeleteDeferred();
    EXPECT_TRUE(ownAlive.isNull());
}

} // namespace
