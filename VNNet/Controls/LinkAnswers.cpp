/*
 * Recognises the sync-up answer of a two-way link that a newer value has overtaken. A count raised
 * when the link is queued is used up when the far side subscribes, which adds an awaited entry for
 * that subscriber. Each value sent marks the entries waiting at that moment, and the first value
 * arriving from an awaited subscriber takes its entry away and reports the mark.
 */
#include "VNNet/Controls/LinkAnswers.h"

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include <algorithm>

bool cTwoWayLinksAsked::QueueLinkToOwn(const char* sourcePath, UWORD sourceParam, const char* own, UWORD ownParam,
                                       UBYTE remove, UBYTE sync, bool bidirect)
{
    // Counted before the builder can make the link: the object learns of it on the Syscall thread.
    const bool answered = bidirect && !remove && sync;
    if (answered)
        ++mCount;
    const bool queued = QueueParameterLink(sourcePath, sourceParam, own, ownParam, sync != 0, bidirect, remove != 0);
    if (!queued && answered)
        --mCount;
    return queued;
}

bool cTwoWayLinksAsked::Take()
{
    int asked = mCount.load();
    // A failed exchange reloads asked, so the test against 0 is made on the current count. On
    // success asked keeps the old count: from 1 the counter drops to 0 and the result is true.
    while (asked > 0 && !mCount.compare_exchange_weak(asked, asked - 1)) { }
    return asked > 0;
}

void cLinkAnswers::SubscriptionAdded(const cVNNetMessage& subscription, cTwoWayLinksAsked& asked)
{
    // The far side's half of the link: it subscribes to the value without a sync-up.
    const UWORD sourceMethod = subscription.GetDataBufferUWORD(6);
    const UBYTE sync = subscription.GetDataBufferUBYTE(9);
    // Take stands last because it uses up a count, which a subscription to another parameter or
    // one with a sync-up must not do.
    if (sourceMethod != mValueMethod || sync != 0 || !asked.Take())
        return;
    mAwaited.push_back({subscription.GetDataBufferUWORD(0), subscription.GetDataBufferUWORD(2), false});
}

template <typename tMatch>
void cLinkAnswers::Forget(tMatch match)
{
    mAwaited.erase(std::remove_if(mAwaited.begin(), mAwaited.end(), match), mAwaited.end());
}

bool cLinkAnswers::TakeSubscriptionChange(cNetObject& object, cVNNetMessage& message, cTwoWayLinksAsked& asked)
{
    switch (message.GetMethod()) {
    case M_OBJECT_ADD_TO_INFORM_LIST:
        if (object.AddObjectToInformList(&message))
            SubscriptionAdded(message, asked);
        // True even when the list refused the entry: the message has been dealt with and must not
        // be handled a second time.
        return true;
    case M_OBJECT_REMOVE_FROM_INFORM_LIST:
        if (object.RemoveObjectFromInformList(&message)) {
            const UWORD connectionId = message.GetDataBufferUWORD(0);
            const UWORD handle = message.GetDataBufferUWORD(2);
            Forget([&](const sAnswer& a) { return a.mConnectionId == connectionId && a.mHandle == handle; });
        }
        return true;
    default: return false;
    }
}

void cLinkAnswers::ConnectionEnded(UWORD connectionId)
{
    Forget([&](const sAnswer& a) { return a.mConnectionId == connectionId; });
}

void cLinkAnswers::ValueSent()
{
    for (sAnswer& answer : mAwaited)
        answer.mOutdated = true;
}

bool cLinkAnswers::IsOutdated(const cVNNetMessage& value)
{
    const auto answer = std::find_if(mAwaited.begin(), mAwaited.end(), [&](const sAnswer& a) {
        return a.mConnectionId == value.GetConnectionId() && a.mHandle == value.GetSource();
    });
    if (answer == mAwaited.end())
        return false;
    // Read before the erase, which invalidates the iterator. Later values from this source find no
    // entry and count as current.
    const bool outdated = answer->mOutdated;
    mAwaited.erase(answer);
    return outdated;
}
