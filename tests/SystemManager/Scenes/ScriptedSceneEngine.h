#pragma once

// A scene engine under the unit's name whose answers the test scripts: the Presets backend's
// tests and its page's test drive the queue with it.

#include "Common/Scenes/SceneHeader.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace scenetest {

using tBytes = std::vector<UBYTE>;

inline tBytes Word(UWORD value)
{
    return {UBYTE(value >> 8), UBYTE(value)};
}

inline tBytes operator+(tBytes a, const tBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline tBytes Text(const std::string& text)
{
    tBytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

/// "Unit Scene Manager" as the backend sees it: 500 headers, the bulk answer split into a given
/// number of messages, answers held back or refused on request, a rename that informs the
/// header change as the unit does. Syscall thread; the test reads and sets it under the poll lock.
class cScriptedSceneEngine : public cNetObject
{
public:
    cScriptedSceneEngine()
        : cNetObject("Unit Scene Manager", 14, false, false)
    {
        for (int n = 0; n < 500; ++n) {
            mHeaders[size_t(n)].mName = "Scene " + std::to_string(n);
            mHeaders[size_t(n)].mHasData = n % 2 == 0;
            mHeaders[size_t(n)].mAllFiltersSet = false;
        }
    }
    ~cScriptedSceneEngine() override { Unregister(); }

    void EntrypointMessage(cVNNetMessage& message) override
    {
        const UWORD method = message.GetMethod();
        if (method >= 256 && method < 4096 + 14)
            mRequests.push_back(
                {method, tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength())});
        switch (method) {
        case 4109:
            if (mHoldBulk) {
                mHeldBulk.push_back(message);
                return;
            }
            AnswerBulk(message);
            return;
        case 261:
            // Whole scenes are not scripted: refused, as a unit refuses a scene it cannot give.
            mReplyMessage.SetLength(0);
            AddressReplyTo(message, M_REPLY_FAIL);
            SyscallSendMessage(mReplyMessage);
            return;
        case 260: {
            cSceneHeader header;
            const UWORD n = message.GetDataBufferUWORD(0);
            if (n < 500)
                header = mHeaders[n];
            mReplyMessage.SetLength(0);
            AddressReplyTo(message, M_REPLY_OK);
            header.CreateVNNetMessage(mReplyMessage);
            SyscallSendMessage(mReplyMessage);
            return;
        }
        case 268:
        case 269:
        case 258:
        case 259: {
            const UWORD n = message.GetDataBufferUWORD(0);
            const bool refuse = mRefuse;
            if (!refuse && method == 268 && n < 500)
                mHeaders[n].mName = message.GetDataBufferString(2);
            mReplyMessage.SetLength(0);
            AddressReplyTo(message, refuse ? M_REPLY_FAIL : M_REPLY_OK);
            if (mStrayPayload)
                mReplyMessage.AppendDataBufferUBYTE(1);
            if (mHoldCommands) {
                mHeldReplies.push_back(mReplyMessage);
                return;
            }
            SyscallSendMessage(mReplyMessage);
            if (!refuse && method == 268)
                InformHeaderChanged(n);
            return;
        }
        case 262: { // one record of a stored scene: scene, counted name
            const UWORD n = message.GetDataBufferUWORD(0);
            const UBYTE count = message.GetDataBufferUBYTE(2);
            const std::string name(reinterpret_cast<const char*>(message.GetDataBuffer()) + 3,
                                   std::min<size_t>(count, message.GetLength() > 3 ? message.GetLength() - 3u : 0u));
            const auto record = mRecords.find({n, name});
            Answer(message, record != mRecords.end(), record != mRecords.end() ? record->second : tBytes());
            return;
        }
        case 271: {
            const auto filter = mFilters.find(message.GetDataBufferUWORD(0));
            Answer(message, filter != mFilters.end(), filter != mFilters.end() ? filter->second : tBytes());
            return;
        }
        case 256:
        case 257: Answer(message, !mRefuse, tBytes()); return;
        case 272: // not answered
            return;
        case 4097: mPowerUp = message.GetDataBufferUWORD(0); return;
        case 4096: // recall, undo and lock are recorded only: the unit answers none of them
        case 273:
        case 270: return;
        default: cNetObject::EntrypointMessage(message); return;
        }
    }

    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        mReplyMessage.SetLength(0);
        mReplyMessage.SetConnectionId(connectionId);
        mReplyMessage.SetDestination(handle);
        mReplyMessage.SetSource(mHandle);
        mReplyMessage.SetMethod(destinationMethod);
        if (sourceMethod == 4097)
            mReplyMessage.AppendDataBufferUWORD(mPowerUp);
        else if (sourceMethod == 4101)
            mReplyMessage.AppendDataBufferUWORD(0xFFFF);
        else if (sourceMethod == 4108)
            mReplyMessage.AppendDataBufferUBYTE(0);
        else
            return;
        SyscallSendMessage(mReplyMessage);
    }

    void Answer(const cVNNetMessage& request, bool ok, const tBytes& payload)
    {
        cVNNetMessage reply;
        reply.SetConnectionId(request.GetConnectionId());
        reply.SetDestination(request.GetSource());
        reply.SetSource(mHandle);
        reply.SetMethod(ok ? M_REPLY_OK : M_REPLY_FAIL);
        if (ok && !payload.empty())
            reply.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(reply);
    }

    void AnswerBulk(const cVNNetMessage& request)
    {
        const int perPiece = (500 + mBulkPieces - 1) / mBulkPieces;
        for (int first = 0; first < 500; first += perPiece) {
            cVNNetMessage reply;
            reply.SetConnectionId(request.GetConnectionId());
            reply.SetDestination(request.GetSource());
            reply.SetSource(mHandle);
            reply.SetMethod(M_REPLY_OK);
            for (int n = first; n < std::min(500, first + perPiece); ++n)
                mHeaders[size_t(n)].AppendBulkVNNetMessage(reply);
            SyscallSendMessage(reply);
        }
    }

    void ReleaseHeld()
    {
        for (const cVNNetMessage& request : mHeldBulk)
            AnswerBulk(request);
        mHeldBulk.clear();
        for (cVNNetMessage& reply : mHeldReplies)
            SyscallSendMessage(reply);
        mHeldReplies.clear();
    }

    /// Tells the subscribers of 4100 that scene n changed.
    void InformHeaderChanged(UWORD n)
    {
        cVNNetMessage change;
        change.SetConnectionId(0xFFFF);
        change.SetSource(0xFFFF);
        change.SetDestination(0xFFFF);
        change.SetMethod(4100);
        change.AppendDataBufferUWORD(n);
        InformOtherObjects(change);
    }
    void Inform(UWORD method, const tBytes& payload)
    {
        cVNNetMessage change;
        change.SetConnectionId(0xFFFF);
        change.SetSource(0xFFFF);
        change.SetDestination(0xFFFF);
        change.SetMethod(method);
        change.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        InformOtherObjects(change);
    }

    /// The payloads received under method, in order.
    std::vector<tBytes> Requests(UWORD method) const
    {
        std::vector<tBytes> payloads;
        for (const auto& request : mRequests)
            if (request.first == method)
                payloads.push_back(request.second);
        return payloads;
    }

    std::array<cSceneHeader, 500> mHeaders;
    std::vector<std::pair<UWORD, tBytes>> mRequests;
    /// Stored records by (scene, object name), answered to 262 as they are (FAIL when missing).
    std::map<std::pair<int, std::string>, tBytes> mRecords;
    /// Recall scopes by scene, answered to 271 (FAIL when missing).
    std::map<int, tBytes> mFilters;
    int mBulkPieces = 1;
    bool mHoldBulk = false;
    bool mHoldCommands = false;
    bool mRefuse = false;
    bool mStrayPayload = false;
    UWORD mPowerUp = 0xFFFF;
    std::vector<cVNNetMessage> mHeldBulk;
    std::vector<cVNNetMessage> mHeldReplies;
};

/// A unit object that records what it gets and answers nothing ("Scene Custom MIDI", "Custom IP
/// Send", "Playback Manager" as the scene backend writes them). Syscall thread; read under the
/// poll lock.
class cRecordingUnitObject : public cNetObject
{
public:
    explicit cRecordingUnitObject(const char* name)
        : cNetObject(name, 8, false, false)
    {
    }
    ~cRecordingUnitObject() override { Unregister(); }

    void EntrypointMessage(cVNNetMessage& message) override
    {
        if (message.GetMethod() >= 256) {
            mReceived.push_back(
                {message.GetMethod(), tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength())});
            return;
        }
        cNetObject::EntrypointMessage(message);
    }

    std::vector<std::pair<UWORD, tBytes>> mReceived;
};

/// Spins the event loop until none of owner's own timers runs: a timer that collates changes into
/// one later signal (the scene names') has fired. False when one still runs after timeoutMs.
inline bool WaitForTimers(const QObject& owner, int timeoutMs = 5000)
{
    return vntest::WaitUntil(
        [&] {
            const QList<QTimer*> timers = owner.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
            return std::none_of(timers.begin(), timers.end(), [](const QTimer* timer) { return timer->isActive(); });
        },
        timeoutMs);
}

} // namespace scenetest
