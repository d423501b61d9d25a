#pragma once

#include "VNNet/Core/ConnectionTableInterface.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNTypes.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class cVNNetMessage;

namespace vntest {

/// One message as seen by a recorder: header and payload bytes.
struct sSeenMessage
{
    UWORD connectionId;
    UWORD source;
    UWORD destination;
    UWORD method;
    std::vector<UBYTE> payload;

    /// The payload read as a NUL-terminated text (find requests).
    std::string Text() const;
};

sSeenMessage SeeMessage(const cVNNetMessage& message);

/// Appends payload to message as byte appends do (with the same report past the length limit),
/// making room once: each append grows the buffer to the exact new length, so a large payload
/// added a byte at a time would be copied over once per byte.
void AppendPayload(cVNNetMessage& message, const std::vector<UBYTE>& payload);

/// Without a Syscall thread: rounds of one tick, every queued message and the events they post,
/// which is what a few links take to be made and their first values to arrive.
void Settle(int rounds = 8);

/// With a Syscall thread dispatching: lets what is under way land, rounds times (each one more
/// hop of a message, its answer or the event it posts): waits until every message posted so far
/// has been delivered, then handles every event posted to this thread by then. A check that
/// nothing more comes goes after this, rather than after a pause. False when either did not
/// happen within timeoutMs.
bool LetPendingLand(int rounds = 3, int timeoutMs = 10000);

/// The framework for one test: InitialiseSyscall (router and, when asked, the system builder)
/// in the constructor, UninitialiseSyscall in the destructor. Nothing dispatches by itself:
/// PollAll delivers the queue on the calling thread. Destroy every networked object first.
class cFrameworkScope
{
public:
    explicit cFrameworkScope(bool withSystemBuilder = true);
    ~cFrameworkScope();
    cFrameworkScope(const cFrameworkScope&) = delete;
    cFrameworkScope& operator=(const cFrameworkScope&) = delete;

    /// Delivers queued messages (also those posted meanwhile) until the queue is empty or
    /// maxMessages were delivered; returns how many were.
    static int PollAll(int maxMessages = 1000000);
    /// Posts one M_REG_TICK to the registry (the tick driver's message).
    static void PostTick();
};

/// Without a Syscall thread: ticks and delivers until the system builder has made every queued
/// link, at most maxTicks rounds; fails the test (naming the first link still held) otherwise.
/// Call it under ASSERT_NO_FATAL_FAILURE where the test must stop there.
void DrainLinks(int maxTicks = 400);

/// Records every message SyscallSendMessage is given while it lives; with swallow set, none
/// of them is sent. One at a time (it installs itself as the send hook). Any thread.
class cSendRecorder : public cSyscallSendMessageCallback
{
public:
    explicit cSendRecorder(bool swallow = false);
    ~cSendRecorder() override;

    bool SyscallSendMessageCallback(cVNNetMessage& message) override;

    std::vector<sSeenMessage> Messages() const;
    /// Messages with this method.
    std::vector<sSeenMessage> WithMethod(UWORD method) const;
    /// Find requests for this path.
    int FindRequestsFor(const std::string& path) const;
    void Clear();

private:
    bool mSwallow;
    mutable std::mutex mMutex;
    std::vector<sSeenMessage> mMessages;
};

/// A networked object that records what it receives (every message, ticks and tocks) and
/// handles the framework methods as every object does. Reads are safe from any thread.
class cRecordingNetObject : public cNetObject
{
public:
    cRecordingNetObject(const char* name, UWORD numberOfParameters, bool tick = false, bool tock = false);
    ~cRecordingNetObject() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void ActionTock() override;
    /// Answers a sync-up with an empty change of the parameter.
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    /// Sends change of parameter method (4096 + index) carrying value to its subscribers.
    /// Takes the dispatch lock.
    void ChangeParameter(UWORD method, UWORD value);

    std::vector<sSeenMessage> Received() const;
    /// Received messages with this method.
    int CountReceived(UWORD method) const;
    int Ticks() const;
    int Tocks() const;

private:
    mutable std::mutex mMutex;
    std::vector<sSeenMessage> mReceived;
    int mTicks = 0;
    int mTocks = 0;
};

/// A connection table without sockets: named hosts on fixed connection ids, each with a registry
/// of object names. Find requests sent to a host are answered as that host's router would (at
/// once, or held until AnswerHeldFinds); every other message sent over a connection is recorded.
/// Installs itself while it lives. Any thread.
class cFakeConnectionTable : public cConnectionTableInterface
{
public:
    cFakeConnectionTable();
    ~cFakeConnectionTable() override;

    void AddHost(const std::string& host, UWORD connectionId);
    void AddRemoteObject(const std::string& host, const std::string& name, UWORD handle);
    /// False: find requests wait for AnswerHeldFinds.
    void SetAnswerFindsAtOnce(bool atOnce);
    /// Answers the held requests in the order they came; returns how many.
    int AnswerHeldFinds();
    int HeldFindCount() const;

    /// Messages other than find requests, in the order sent (datagrams too).
    std::vector<sSeenMessage> Sent() const;
    std::vector<sSeenMessage> Datagrams() const;

    bool SendNetworkMessage(const cVNNetMessage& message) override;
    bool SendNetworkDatagramMessage(const cVNNetMessage& message) override;
    UWORD GetConnectionIDFromHostName(const std::string& host) override;
    UWORD OutgoingRemoteConnection(const std::string& host) override;
    std::string GetHostNameFromConnectionID(UWORD connectionId) override;

private:
    void Answer(const sSeenMessage& request);

    mutable std::mutex mMutex;
    std::map<std::string, UWORD> mHosts;
    std::map<std::pair<UWORD, std::string>, UWORD> mRemoteObjects;
    bool mAnswerAtOnce = true;
    std::vector<sSeenMessage> mHeldFinds;
    std::vector<sSeenMessage> mSent;
    std::vector<sSeenMessage> mDatagrams;
};

} // namespace vntest
