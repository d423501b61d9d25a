#pragma once

#include "VNNet/Core/VNTypes.h"

#include <atomic>
#include <vector>

class cNetObject;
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
    explicit cLinkAnswers(UWORD valueMethod)
        : mValueMethod(valueMethod)
    {
    }

    /// A subscription added to or removed from object, taken as the object's base would take it:
    /// an added one that is the far side of a link its driver asked for has its answer awaited, a
    /// removed one no longer. False, and nothing done, for any other message.
    bool TakeSubscriptionChange(cNetObject& object, cVNNetMessage& message, cTwoWayLinksAsked& asked);
    /// A connection ended: its answers are not awaited.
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
    void SubscriptionAdded(const cVNNetMessage& subscription, cTwoWayLinksAsked& asked);
    template <typename tMatch>
    void Forget(tMatch match);

    UWORD mValueMethod;
    std::vector<sAnswer> mAwaited;
};
