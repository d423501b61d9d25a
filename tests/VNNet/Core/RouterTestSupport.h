#pragma once

#include "VNNet/Core/ConnectionTableInterface.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vntest {

/// A message as seen by a recorder: header and payload bytes.
struct sSeen
{
    std::string mWho; // the recording object's name, "tcp" or "udp", "tick:<name>", "tock:<name>"
    UWORD mConnectionId;
    UWORD mSource;
    UWORD mDestination;
    UWORD mMethod;
    std::vector<UBYTE> mPayload;
};

inline sSeen Seen(const std::string& who, const cVNNetMessage& message)
{
    const UBYTE* data = message.GetDataBuffer();
    return {who,
            message.GetConnectionId(),
            message.GetSource(),
            message.GetDestination(),
            message.GetMethod(),
            std::vector<UBYTE>(data, data + message.GetLength())};
}

/// Shared, ordered record of what every recorder saw. Any thread.
class cSeenLog
{
public:
    void Add(sSeen seen)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mSeen.push_back(std::move(seen));
    }
    std::vector<sSeen> All() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSeen;
    }
    std::vector<sSeen> Of(const std::string& who) const
    {
        std::vector<sSeen> of;
        for (const sSeen& seen : All())
            if (seen.mWho == who)
                of.push_back(seen);
        return of;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mSeen.clear();
    }

private:
    mutable std::mutex mMutex;
    std::vector<sSeen> mSeen;
};

/// A connection table with fixed host names that records what it is asked to send.
class cRecordingConnectionTable : public cConnectionTableInterface
{
public:
    explicit cRecordingConnectionTable(cSeenLog& log)
        : mLog(log)
    {
    }

    bool SendNetworkMessage(const cVNNetMessage& message) override { return Send("tcp", message); }
    bool SendNetworkDatagramMessage(const cVNNetMessage& message) override { return Send("udp", message); }
    UWORD GetConnectionIDFromHostName(const std::string& host) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mLookups;
        const auto known = mHosts.find(host);
        return known != mHosts.end() ? known->second : UWORD(0xFFFF);
    }
    UWORD OutgoingRemoteConnection(const std::string& host) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mOpenAttempts;
        const auto reachable = mReachable.find(host);
        if (reachable == mReachable.end())
            return 0xFFFF;
        mHosts[host] = reachable->second;
        return reachable->second;
    }
    std::string GetHostNameFromConnectionID(UWORD connectionId) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& [host, id] : mHosts)
            if (id == connectionId)
                return host;
        return {};
    }

    /// A live connection to host.
    void AddHost(const std::string& host, UWORD id)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHosts[host] = id;
    }
    /// A host with no connection yet that OutgoingRemoteConnection can reach as id.
    void AddReachableHost(const std::string& host, UWORD id)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReachable[host] = id;
    }
    int Lookups() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLookups;
    }
    int OpenAttempts() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mOpenAttempts;
    }

private:
    bool Send(const char* how, const cVNNetMessage& message)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            bool held = false;
            for (const auto& [host, id] : mHosts)
                held = held || id == message.GetConnectionId();
            if (!held)
                return false;
        }
        mLog.Add(Seen(how, message));
        return true;
    }

    cSeenLog& mLog;
    mutable std::mutex mMutex;
    std::map<std::string, UWORD> mHosts;
    std::map<std::string, UWORD> mReachable;
    int mLookups = 0;
    int mOpenAttempts = 0;
};

/// A networked object that records every message, tick and tock; an optional handler runs after
/// the record (before the base's framework handling when passBase is set).
class cRecordingObject : public cNetObject
{
public:
    cRecordingObject(cSeenLog& log, const char* name, UWORD parameters = 0, bool tick = false, bool tock = false)
        : cNetObject(name, parameters, tick, tock)
        , mLog(log)
        , mWho(name)
    {
    }
    ~cRecordingObject() override { Unregister(); }

    void EntrypointMessage(cVNNetMessage& message) override
    {
        mLog.Add(Seen(mWho, message));
        if (mOnMessage && mOnMessage(message))
            return;
        if (message.GetMethod() < NON_PARAMETER_BASE)
            cNetObject::EntrypointMessage(message);
    }
    void ActionTick() override
    {
        mLog.Add({"tick:" + mWho, 0, 0, 0, 0, {}});
        if (mOnTick)
            mOnTick();
    }
    void ActionTock() override { mLog.Add({"tock:" + mWho, 0, 0, 0, 0, {}}); }
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override
    {
        if (mOnTerminated)
            mOnTerminated(connectionId, lostComms);
        cNetObject::ConnectionTerminated(connectionId, lostComms);
    }
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        ++mSyncUps;
        if (mBaseSyncUp)
            cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
    }

    // Public for the tests: sends as the object would.
    using cNetObject::mOutgoingMessage;

    /// Returns true when it handled the message itself.
    std::function<bool(cVNNetMessage&)> mOnMessage;
    std::function<void()> mOnTick;
    std::function<void(UWORD connectionId, bool lostComms)> mOnTerminated;
    int mSyncUps = 0;
    bool mBaseSyncUp = false;

private:
    cSeenLog& mLog;
    std::string mWho;
};

/// One router in gRegistryRouter and one recording connection table for each test.
class cRouterFixture : public ::testing::Test
{
protected:
    cRouterFixture()
        : mTable(mLog)
    {
        mRouter = std::make_unique<cRegistryRouter>();
        gRegistryRouter = mRouter.get();
        SetConnectionTableInterface(&mTable);
    }
    ~cRouterFixture() override
    {
        SetConnectionTableInterface(nullptr);
        gRegistryRouter = nullptr;
    }
    // Off the dispatching thread, objects leave under the poll lock, as in the program.
    void TearDown() override
    {
        cPollLockGuard lock;
        mObjects.clear();
    }

    cRecordingObject& Make(const char* name, UWORD parameters = 0, bool tick = false, bool tock = false)
    {
        mObjects.push_back(std::make_unique<cRecordingObject>(mLog, name, parameters, tick, tock));
        return *mObjects.back();
    }

    /// A message from (connectionId, source) to destination.
    static cVNNetMessage Message(UWORD connectionId, UWORD source, UWORD destination, UWORD method,
                                 std::vector<UBYTE> payload = {})
    {
        cVNNetMessage message;
        message.SetConnectionId(connectionId);
        message.SetSource(source);
        message.SetDestination(destination);
        message.SetMethod(method);
        message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        return message;
    }

    /// Posts message locally and dispatches the queue.
    void Deliver(const cVNNetMessage& message)
    {
        mRouter->PostLocalMessage(message);
        mRouter->SyscallPoll();
    }

    cSeenLog mLog;
    cRecordingConnectionTable mTable;
    std::unique_ptr<cRegistryRouter> mRouter;
    std::vector<std::unique_ptr<cRecordingObject>> mObjects;
};

} // namespace vntest
