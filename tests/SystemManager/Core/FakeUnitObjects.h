#pragma once

// Unit objects as the editor's backends see them, for backend tests that need no whole unit: each
// answers a sync-up with its present value and sends later values to its subscribers.

#include "Common/Tether/TobrinStatusManager.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "tests/Common/Tether/TobrinRecord.h"

#include <map>
#include <utility>
#include <vector>

namespace vntest {

/// A unit object whose parameters are plain values: as a unit object, it keeps the last value it is
/// sent of each, and it lists every parameter message it is sent.
class cFakeUnitObject : public cNetObject
{
public:
    /// With initial given, every parameter starts at it; else a sync-up of a parameter never set
    /// is answered with no payload.
    cFakeUnitObject(const char* name, UWORD parameters, std::vector<UBYTE> initial = {})
        : cNetObject(name, parameters, false, false)
    {
        if (!initial.empty())
            for (UWORD method = 4096; method < 4096 + parameters; ++method)
                mValues[method] = initial;
    }
    ~cFakeUnitObject() override { Unregister(); }

    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        cVNNetMessage reply;
        const std::vector<UBYTE>& value = mValues[sourceMethod];
        if (!value.empty())
            reply.AppendDataBufferUBYTES(value.data(), UWORD(value.size()));
        reply.SetConnectionId(connectionId);
        reply.SetDestination(handle);
        reply.SetSource(GetHandle());
        reply.SetMethod(destinationMethod);
        SyscallSendMessage(reply);
    }
    void EntrypointMessage(cVNNetMessage& message) override
    {
        if (message.GetMethod() < 4096) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        std::vector<UBYTE> payload(message.GetLength());
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = message.GetDataBufferUBYTE(int(i));
        mValues[message.GetMethod()] = payload;
        mReceived.push_back({message.GetMethod(), payload});
    }
    /// Any thread: the value is stored and sent under the poll lock, as the Syscall thread reads it.
    void Publish(UWORD method, std::vector<UBYTE> value)
    {
        cPollLockGuard lock;
        mValues[method] = value;
        cVNNetMessage change;
        change.AppendDataBufferUBYTES(value.data(), UWORD(value.size()));
        change.SetMethod(method);
        InformOtherObjects(change);
    }

    std::map<UWORD, std::vector<UBYTE>> mValues;
    std::vector<std::pair<UWORD, std::vector<UBYTE>>> mReceived;
};

/// An expander status object of the unit ("VK Net Object" for its own port, or the link card's):
/// ten device records, one per slot.
class cFakeExpanderStatus : public cNetObject
{
public:
    explicit cFakeExpanderStatus(const char* name = "VK Net Object")
        : cNetObject(name, 31, false, false)
    {
    }
    ~cFakeExpanderStatus() override { Unregister(); }

    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        const UBYTE slot = UBYTE(sourceMethod - cTobrinStatusManager::kFirstSourceParameter);
        cVNNetMessage reply;
        mRecords[slot].Write(slot, reply);
        reply.SetConnectionId(connectionId);
        reply.SetDestination(handle);
        reply.SetSource(GetHandle());
        reply.SetMethod(destinationMethod);
        SyscallSendMessage(reply);
    }
    /// Any thread, as Publish above.
    void Publish(UBYTE slot, const sTobrinRecord& record)
    {
        cPollLockGuard lock;
        mRecords[slot] = record;
        cVNNetMessage change;
        record.Write(slot, change);
        change.SetMethod(UWORD(cTobrinStatusManager::kFirstSourceParameter + slot));
        InformOtherObjects(change);
    }

    sTobrinRecord mRecords[10];
};

} // namespace vntest
