#pragma once

#include "SystemManager/Core/ParamHub.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QMetaType>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace vntest {

/// The names the drivers' properties and the hub's signals use: the test support's one
/// registration of the value types.
inline void RegisterParamHubTypeNames()
{
    RegisterValueTypeNames();
}

/// Stands in for an object on a unit: numbered parameters that store what they receive, pass it on
/// to their other subscribers, answer a new synced subscriber with the stored value, and change on
/// the unit's own initiative through Change(). Dispatch lock or Syscall thread, except the record.
class cUnitStandIn : public cNetObject
{
public:
    struct sReceived
    {
        UWORD mMethod;
        std::vector<UBYTE> mPayload;
    };

    cUnitStandIn(const char* name, UWORD parameters)
        : cNetObject(name, parameters, false, false)
        , mValues(parameters)
    {
    }
    ~cUnitStandIn() override
    {
        cPollLockGuard lock;
        Unregister();
    }

    void EntrypointMessage(cVNNetMessage& message) override
    {
        const UWORD method = message.GetMethod();
        if (method < PARAMETER_BASE || ParameterIndex(method) >= mValues.size()) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        const UBYTE* data = message.GetDataBuffer();
        std::vector<UBYTE> payload(data, data + message.GetLength());
        mValues[ParameterIndex(method)] = payload;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mReceived.push_back({method, std::move(payload)});
        }
        InformOtherObjects(message);
    }

    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        const std::vector<UBYTE>& value = mValues[ParameterIndex(sourceMethod)];
        if (value.empty())
            return;
        mReplyMessage.SetConnectionId(connectionId);
        mReplyMessage.SetDestination(handle);
        mReplyMessage.SetMethod(destinationMethod);
        mReplyMessage.SetLength(0);
        mReplyMessage.AppendDataBufferUBYTES(value.data(), UWORD(value.size()));
        SyscallSendMessage(mReplyMessage);
    }

    /// A change made on the unit: stored and sent to every subscriber. Takes the poll lock.
    void Change(UWORD method, const std::vector<UBYTE>& payload)
    {
        cPollLockGuard lock;
        mValues[ParameterIndex(method)] = payload;
        mReplyMessage.SetConnectionId(cVNNetMessage::kNoConnection);
        mReplyMessage.SetDestination(cVNNetMessage::kNoHandle);
        mReplyMessage.SetMethod(method);
        mReplyMessage.SetLength(0);
        mReplyMessage.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        InformOtherObjects(mReplyMessage);
    }

    /// The stored value of method. Takes the poll lock.
    std::vector<UBYTE> Value(UWORD method)
    {
        cPollLockGuard lock;
        return mValues[ParameterIndex(method)];
    }

    std::vector<sReceived> Received() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mReceived;
    }
    void ClearReceived()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReceived.clear();
    }

private:
    std::vector<std::vector<UBYTE>> mValues;
    mutable std::mutex mMutex;
    std::vector<sReceived> mReceived;
};

/// Counts the parameter messages every hub reports; installed while it lives.
class cCountingUpdateCallback : public cParamHubUpdateCallback
{
public:
    cCountingUpdateCallback() { cParamHub::mUpdateCallback = this; }
    ~cCountingUpdateCallback() { cParamHub::mUpdateCallback = nullptr; }
    void ParamHubUpdateCallback() override { mCount.fetch_add(1); }
    int Count() const { return mCount.load(); }

private:
    std::atomic<int> mCount{0};
};

/// Another client of the unit sends to one of this process's objects (by name), as a second editor
/// on the network would; the stand-in is made, under the poll lock, at its first use.
inline void SendAsAnotherClient(std::unique_ptr<cUnitStandIn>& client, const char* clientName, const char* object,
                                UWORD method, const std::vector<UBYTE>& payload)
{
    cPollLockGuard lock;
    if (!client)
        client = std::make_unique<cUnitStandIn>(clientName, 8);
    cVNNetMessage change;
    change.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
    change.SetConnectionId(0);
    change.SetSource(client->GetHandle());
    change.SetDestination(gRegistryRouter->GetHandle(object));
    change.SetMethod(method);
    SyscallSendMessage(change);
}

} // namespace vntest
