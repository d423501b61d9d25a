#pragma once

#include "VNNet/Core/VNTypes.h"

#include <atomic>
#include <vector>

class cVNNetMessage;

/// The two-way links with a sync-up a driver asked for whose far side has not subscribed to the
/// driver's object yet. Counted on the linking thread before the builder can make the link, taken
/// on the Syscall thread when the far side subscribes. A link the builder drops leaves its count
/// to the next.
class cTwoWayLinksAsked
{
public:
    /// Queues the link from sourcePath to the driver's own object, counting it first when it is a
    /// two-way link with a sync-up; false, uncounted, when the builder refused it.
    bool QueueLinkToOwn(const char* sourcePath, UWORD sourceParam, const char* own, UWORD ownParam, UBYTE remove,
                        UBYTE sync, bool bidirect);
    /// One asked link whose far side subscribes now; false when there is none.
    bool Take();

private:
    std::atomic<int> mCount{0};
};

/// Keeps a control from showing the answer of a two-way link that its own value has outdated.
///
/// The system builder makes a two-way link by asking the source to inform the control with a
/// sync-up, whose answer is the source's value, and only then subscribing the source to the
/// control without one. Both sides deliver in order, so a value the control sends after that
/// subscription reaches the source after the question: the source answered before it took the
/// value and ends at it, and its answer would show the control at a value it no longer holds.
/// Syscall thread, from the control's object.
class cLinkAnswers
{
public:
    /// valueMethod: the object's value parameter, the one two-way links subscribe to.
    explicit cLinkAnswers(UWORD valueMethod) : mValueMethod(valueMethod) {}

    /// After a subscription was added to the object: its answer is awaited when it is the far
    /// side of a link the driver asked for.
    void SubscriptionAdded(const cVNNetMessage& subscription, cTwoWayLinksAsked& asked);
    /// After a subscription was removed, and when a connection ended: its answers are not awaited.
    void SubscriptionRemoved(const cVNNetMessage& removal);
    void ConnectionEnded(UWORD connectionId);
    /// A value of the object went to its subscribers.
    void ValueSent();
    /// Whether value is an awaited answer that a value sent since has outdated; the answer is no
    /// longer awaited either way.
    bool IsOutdated(const cVNNetMessage& value);

private:
    struct sAnswer
    {
        UWORD mConnectionId;
        UWORD mHandle;
        bool mOutdated; // a value of the object went to the far side after the question
    };
    template <typename tMatch> void Forget(tMatch match);

    UWORD mValueMethod;
    std::vector<sAnswer> mAwaited;
};
