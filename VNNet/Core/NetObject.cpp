/*
 * Keeps the subscribers of a network object and tells them of changes and of the object's end.
 * Construction registers it with the router; messages reaching EntrypointMessage then edit one
 * inform list per parameter and a delete list of peers to notify when it goes. Entries in both
 * lists are charged to their connection through TakePeerEntry and must be given back with
 * ReleasePeerEntry when they leave. Unregister has to run before destruction. Sends reuse one
 * reply and one outgoing message, and ticks come either constantly or on request.
 */
#include "VNNet/Core/NetObject.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SubscriberSend.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/TickDemand.h"

cNetObject::cNetObject(const char* name, UWORD numberOfParameters, bool tick, bool tock)
    : mNumberOfParameters(numberOfParameters)
{
    if (mNumberOfParameters > kMaxNumberOfParameters)
        DEBUG_ERR_TRACE("%s - mNumberOfParameters  = 0x%X, exceeds maximum", name ? name : "(null)",
                        unsigned(mNumberOfParameters));
    // One list per parameter, found by ParameterIndex. The lists exist even if registration below
    // is skipped, so an object without a router can still hold subscribers.
    mInformLists.resize(mNumberOfParameters);

    cRegistryRouter* router = gRegistryRouter;
    if (!router) {
        DEBUG_ERR_TRACE("No registry router for %s", name ? name : "(null)");
        return;
    }
    // It is reachable from the moment it registers, before the derived constructor has run: only
    // the dispatching thread, or a thread holding the dispatch lock, may make it unseen.
    if (!router->MayRegisterOnThisThread())
        DEBUG_ERR_TRACE("Net object %s made off the Syscall thread without the poll lock (use MakeNetObject)",
                        name ? name : "(null)");
    // The router itself is the lock. Holding it over all the steps keeps the dispatching thread
    // from meeting the object registered but not yet on its scan lists.
    std::lock_guard<cRegistryRouter> dispatch(*router);
    router->RegisterNetworkObject(this, name);
    if (tick) {
        router->AddObjectToScan(this);
        mOnTickScan = true;
        // Counted with the tick clock from the start; mTicksAlways remembers the count so that
        // SetTicksOnDemand takes it back once.
        cTickDemand::Instance().AddAlwaysTicking();
        mTicksAlways = true;
    }
    if (tock)
        router->AddObjectToTockScan(this);
    mRegistered = true;
}

cNetObject::~cNetObject()
{
    // The derived destructors have already run here, so virtual calls reach only this class's
    // versions. Owners must therefore unregister while the object is still whole; this is the last
    // resort.
    if (mRegistered) {
        DEBUG_ERR_TRACE("This object (%s) should have been unregistered by now", NameText());
        // The router must never keep a pointer to a destroyed object.
        Unregister();
    }
    // Does nothing after Unregister, but an object that was never registered may still be counted
    // as always ticking.
    SetTicksOnDemand();
    // An object never registered may still hold subscribers.
    RemoveEntries([](UWORD, UWORD) { return true; });
}

// Drops the matching entries from the inform lists and the delete list, handing the router back
// one peer entry for each. The release can sit inside the predicate because remove_if calls it
// exactly once per element. A peer with three subscriptions and one delete-list entry gives back
// four.
template <typename tMatch>
void cNetObject::RemoveEntries(tMatch match)
{
    cRegistryRouter* router = gRegistryRouter;
    const auto counted = [&](const auto& entry) {
        if (!match(entry.mConnectionId, entry.mHandle))
            return false;
        if (router)
            router->ReleasePeerEntry(entry.mConnectionId);
        return true;
    };
    for (tInformList& list : mInformLists)
        list.remove_if(counted);
    mDeleteList.remove_if(counted);
}

void cNetObject::Unregister()
{
    SetTicksOnDemand();
    if (mRegistered) {
        // As at construction: the Syscall thread may be dispatching to it until it is out.
        if (gRegistryRouter && !gRegistryRouter->MayRegisterOnThisThread())
            DEBUG_ERR_TRACE("Net object %s unregistered off the Syscall thread without the poll lock", NameText());
        if (gRegistryRouter)
            gRegistryRouter->UnRegisterNetworkObject(this);
        mRegistered = false;
    }
    // The notices must go out before RemoveEntries, because the delete list is what names their
    // receivers. A second call finds it empty and sends nothing.
    for (const sDeleteListEntry& entry : mDeleteList)
        SendNotice(M_OBJECT_DELETED, entry.mConnectionId, entry.mHandle);
    RemoveEntries([](UWORD, UWORD) { return true; });
    // With no lists left, InformList returns null for every method, so a late subscription is
    // refused as out of range.
    mInformLists.clear();
    mInformLists.shrink_to_fit();
}

// Testing the flag pairs each AddAlwaysTicking with one RemoveAlwaysTicking; without it a repeated
// call would take away another object's count.
void cNetObject::SetTicksOnDemand()
{
    if (!mTicksAlways)
        return;
    mTicksAlways = false;
    cTickDemand::Instance().RemoveAlwaysTicking();
}

// Has no effect once SetTicksOnRequest has run: an object ticking on request stays that way.
void cNetObject::SetTicksAlways()
{
    if (mTicksAlways || mTicksOnRequest.load(std::memory_order_relaxed))
        return;
    mTicksAlways = true;
    cTickDemand::Instance().AddAlwaysTicking();
}

// Asks the clock for a tick without marking this object, so the router is not told that it wants
// one. An object that ticks on request uses RequestOwnTick instead.
void cNetObject::RequestTick()
{
    cTickDemand::Instance().Request();
}

void cNetObject::SetTicksOnRequest()
{
    SetTicksOnDemand();
    // The exchange lets only the first call switch the object over in the router, however often
    // this runs.
    if (!mTicksOnRequest.exchange(true, std::memory_order_relaxed) && mOnTickScan && gRegistryRouter)
        gRegistryRouter->SetTicksOnRequest(this);
    // Told to the router whatever the mark was: one set before, while it still ticked always,
    // was never told.
    mTickAsked.store(true);
    if (mOnTickScan && gRegistryRouter)
        gRegistryRouter->TickAsked(this);
    cTickDemand::Instance().Request();
}

void cNetObject::RequestOwnTick()
{
    // Marked before the clock is asked: the tick it starts finds the mark. The router hears of
    // it once per mark; the scan takes the mark when it reaches the object. While the mark
    // stands, the clock was asked when it was set and the tick that request starts serves this
    // one too: an object asking after every step takes the clock's lock once.
    const bool onRequest = mOnTickScan && mTicksOnRequest.load(std::memory_order_relaxed);
    // The exchange has to stand first: with the operands swapped, an object not ticking on request
    // would never get its mark set.
    if (mTickAsked.exchange(true) && onRequest)
        return;
    if (onRequest && gRegistryRouter)
        gRegistryRouter->TickAsked(this);
    cTickDemand::Instance().Request();
}

void cNetObject::YourHandleIs(UWORD handle, const char* name)
{
    mHandle = handle;
    mReplyMessage.SetSource(handle);
    mName = name;
}

// Sends a message without payload to one peer. It overwrites mReplyMessage, so a reply begun with
// AddressReplyTo must be sent before anything that may send a notice.
void cNetObject::SendNotice(UWORD method, UWORD connectionId, UWORD handle)
{
    mReplyMessage.SetLength(0);
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(method);
    SyscallSendMessage(mReplyMessage);
}

// Turns the request's sender into the receiver. Only the addressing is filled in: the payload and
// length of the previous use remain, so the caller has to set them.
void cNetObject::AddressReplyTo(const cVNNetMessage& request, UWORD method)
{
    mReplyMessage.SetConnectionId(request.GetConnectionId());
    mReplyMessage.SetDestination(request.GetSource());
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(method);
}

// Null for a method below PARAMETER_BASE or past the last parameter. The lower bound is tested
// first because the index is an unsigned word and cannot go negative.
cNetObject::tInformList* cNetObject::InformList(UWORD method)
{
    if (method < PARAMETER_BASE)
        return nullptr;
    const UWORD index = ParameterIndex(method);
    return index < mInformLists.size() ? &mInformLists[index] : nullptr;
}

// Serves either the change's sender or everybody else. A sender is matched by connection and
// handle together: for a change from handle 40 on connection 2, handle 40 on connection 3 counts
// as another object. A sender subscribed with two destination methods has two entries, and both
// are treated alike.
void cNetObject::SendCopy(const cVNNetMessage& change, bool onlyToSender)
{
    tInformList* list = InformList(change.GetMethod());
    if (!list || list->empty())
        return;
    // Taken before the copy: a subclass may pass mOutgoingMessage itself as the change.
    const UWORD fromConnection = change.GetConnectionId();
    const UWORD fromHandle = change.GetSource();
    mOutgoingMessage = change;
    mOutgoingMessage.SetSource(mHandle);
    for (const sInformListEntry& entry : *list) {
        const bool isSender = entry.mHandle == fromHandle && entry.mConnectionId == fromConnection;
        if (isSender == onlyToSender)
            SendToSubscriber(mOutgoingMessage, entry);
    }
}

void cNetObject::InformOtherObjects(const cVNNetMessage& change)
{
    SendCopy(change, false);
}

// Announces a change that starts in this object. As it carries no connection and this object's own
// handle, the only entry passed over as the sender is one with just those values.
void cNetObject::InformOtherObjects(UWORD method, const UBYTE* data, UWORD length)
{
    // The message is reused and the data is appended, so the old payload has to go first.
    mOutgoingMessage.SetLength(0);
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(method);
    mOutgoingMessage.AppendDataBufferUBYTES(data, length);
    InformOtherObjects(mOutgoingMessage);
}

void cNetObject::InformThisObject(const cVNNetMessage& change)
{
    SendCopy(change, true);
}

bool cNetObject::AddObjectToInformList(cVNNetMessage* message)
{
    if (message->GetLength() < kAddSubscriptionLength) {
        DEBUG_ERR_TRACE("Short add to inform list message, length %d, Object Name: \"%s\" Source: %d, ConnId: %d",
                        message->GetLength(), NameText(), message->GetSource(), message->GetConnectionId());
        return false;
    }
    // The payload holds connection, handle, destination method and source method as words at
    // offsets 0, 2, 4 and 6, then the datagram and sync bytes at 8 and 9. The subscriber is the
    // one named there, whereas the delete list goes by the message's sender.
    return AddObjectToInformList(message->GetDataBufferUWORD(0), message->GetDataBufferUWORD(2),
                                 message->GetDataBufferUWORD(4), message->GetDataBufferUWORD(6),
                                 message->GetDataBufferUBYTE(8), message->GetDataBufferUBYTE(9), true);
}

bool cNetObject::AddObjectToInformList(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod,
                                       UBYTE datagram, UBYTE sync, bool notify)
{
    tInformList* list = InformList(sourceMethod);
    if (!list) {
        DEBUG_ERR_TRACE("Add Parameter out of range Object Name: \"%s\" Parameter: %d, mNumberOfParameters: %d",
                        NameText(), sourceMethod, mNumberOfParameters);
        DEBUG_ERR_TRACE("ConnectionId: %d, Handle: %d, DestinationMethod: 0x%X, SourceMethod: 0x%X", connectionId,
                        handle, unsigned(destinationMethod), unsigned(sourceMethod));
        return false;
    }
    ULONG held = 0; // this connection's entries in the list
    for (const sInformListEntry& entry : *list) {
        if (entry.mConnectionId != connectionId)
            continue;
        // Already subscribed. The datagram choice is not compared, so adding again with another
        // one changes nothing; the old entry has to be removed first.
        if (entry.mHandle == handle && entry.mDestinationMethod == destinationMethod)
            return false;
        ++held;
    }
    // Asked before the list grows, with the number of entries this connection already has in it.
    // Once granted, the entry must be released on every path that removes it.
    if (gRegistryRouter && !gRegistryRouter->TakePeerEntry(connectionId, held))
        return false;
    list->push_front({connectionId, handle, destinationMethod, datagram});
    // Makes the subscriber count this object in its own delete list. When the subscriber
    // unregisters, it then sends M_OBJECT_DELETED back here and ObjectDeleted clears its entries.
    if (notify)
        SendNotice(M_OBJECT_ADD_TO_DELETE_LIST, connectionId, handle);
    // Runs after the entry is in the list, so an override that sends through the inform lists
    // already reaches the new subscriber.
    if (sync)
        UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
    InformListsChanged();
    return true;
}

bool cNetObject::RemoveObjectFromInformList(cVNNetMessage* message)
{
    if (message->GetLength() < kRemoveSubscriptionLength) {
        DEBUG_ERR_TRACE("Short remove from inform list message, length %d, Object Name: \"%s\" Source: %d, ConnId: %d",
                        message->GetLength(), NameText(), message->GetSource(), message->GetConnectionId());
        return false;
    }
    return RemoveObjectFromInformList(message->GetDataBufferUWORD(0), message->GetDataBufferUWORD(2),
                                      message->GetDataBufferUWORD(4), message->GetDataBufferUWORD(6), true);
}

bool cNetObject::RemoveObjectFromInformList(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                            UWORD sourceMethod, bool notify)
{
    tInformList* list = InformList(sourceMethod);
    if (!list) {
        DEBUG_ERR_TRACE(
            "Remove Parameter out of range Object Name: \"%s\" Parameter: %d Adjusted: %d, mNumberOfParameters: %d",
            NameText(), sourceMethod, int(sourceMethod) - PARAMETER_BASE, mNumberOfParameters);
        DEBUG_ERR_TRACE("ConnectionId: %d, Handle: %d, Method: %d", connectionId, handle, destinationMethod);
        return false;
    }
    bool removed = false;
    // A forward list erases only the node after a given one, so before trails one step behind at.
    // The search can stop at the first match because adding refuses duplicates.
    for (auto before = list->before_begin(), at = list->begin(); at != list->end(); before = at++) {
        if (at->mConnectionId == connectionId && at->mHandle == handle && at->mDestinationMethod == destinationMethod) {
            list->erase_after(before);
            if (gRegistryRouter)
                gRegistryRouter->ReleasePeerEntry(connectionId);
            removed = true;
            break;
        }
    }
    // Sent only for a real removal; otherwise the peer's reference count would drop below the
    // subscriptions it still has here.
    if (removed && notify)
        SendNotice(M_OBJECT_REMOVE_FROM_DELETE_LIST, connectionId, handle);
    if (removed)
        InformListsChanged();
    return removed;
}

// Keeps one entry per peer, with a count of the subscriptions behind it. Three adds from one
// object give a single entry with count 3, and only the first takes a peer entry from the router.
void cNetObject::AddObjectToDeleteList(cVNNetMessage* message, UWORD count)
{
    for (sDeleteListEntry& entry : mDeleteList) {
        if (entry.mConnectionId == message->GetConnectionId() && entry.mHandle == message->GetSource()) {
            entry.mReferenceCount = UWORD(entry.mReferenceCount + count);
            return;
        }
    }
    if (gRegistryRouter && !gRegistryRouter->TakePeerEntry(message->GetConnectionId()))
        return;
    mDeleteList.push_front({message->GetConnectionId(), message->GetSource(), count});
}

void cNetObject::DecrementDeleteListRefCount(cVNNetMessage* message, UWORD count)
{
    for (auto before = mDeleteList.before_begin(), at = mDeleteList.begin(); at != mDeleteList.end(); before = at++) {
        if (at->mConnectionId == message->GetConnectionId() && at->mHandle == message->GetSource()) {
            // A count of 3 less 1 stays as 2, while 1 less 1 erases the entry. Comparing with >=
            // also keeps a larger decrement from wrapping the unsigned count.
            if (count >= at->mReferenceCount) {
                mDeleteList.erase_after(before);
                if (gRegistryRouter)
                    gRegistryRouter->ReleasePeerEntry(message->GetConnectionId());
            } else {
                at->mReferenceCount = UWORD(at->mReferenceCount - count);
            }
            return;
        }
    }
}

// The sender is the object that has gone. All its subscriptions and its delete-list entry go
// together, whatever the reference count, and no notice is sent back.
void cNetObject::ObjectDeleted(cVNNetMessage* message)
{
    const UWORD connectionId = message->GetConnectionId();
    const UWORD handle = message->GetSource();
    RemoveEntries(
        [&](UWORD connection, UWORD entryHandle) { return connection == connectionId && entryHandle == handle; });
    InformListsChanged();
}

// As ObjectDeleted, but for every object behind the connection at once.
void cNetObject::ConnectionTerminated(UWORD connectionId, bool)
{
    RemoveEntries([&](UWORD connection, UWORD) { return connection == connectionId; });
    InformListsChanged();
}

UWORD cNetObject::GetNumberOfInformListItems(UWORD method)
{
    tInformList* list = InformList(method);
    if (!list) {
        DEBUG_ERR_TRACE("Parameter out of range Object Name: \"%s\" Parameter: %d", NameText(), method);
        return 0;
    }
    UWORD count = 0;
    for (auto at = list->begin(); at != list->end(); ++at)
        ++count;
    return count;
}

// Answers false for a method out of range without the error report that GetNumberOfInformListItems
// makes.
bool cNetObject::HasSubscribers(UWORD method) const
{
    return method >= PARAMETER_BASE && ParameterIndex(method) < mInformLists.size() &&
           !mInformLists[ParameterIndex(method)].empty();
}

// Returns a copy that later list changes do not touch, newest subscriber first because additions
// go to the front.
std::vector<sInformListEntry> cNetObject::GetInformList(UWORD method) const
{
    std::vector<sInformListEntry> entries;
    if (method >= PARAMETER_BASE && ParameterIndex(method) < mInformLists.size())
        entries.assign(mInformLists[ParameterIndex(method)].begin(), mInformLists[ParameterIndex(method)].end());
    return entries;
}

UWORD cNetObject::GetDeleteListRefCount(UWORD connectionId, UWORD handle) const
{
    for (const sDeleteListEntry& entry : mDeleteList)
        if (entry.mConnectionId == connectionId && entry.mHandle == handle)
            return entry.mReferenceCount;
    return 0;
}

// Handles the subscription messages common to net objects. An override must pass on the methods it
// does not handle itself, or subscribing to its object stops working.
void cNetObject::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_OBJECT_ADD_TO_INFORM_LIST: AddObjectToInformList(&message); break;
    case M_OBJECT_REMOVE_FROM_INFORM_LIST: RemoveObjectFromInformList(&message); break;
    case M_OBJECT_ADD_TO_DELETE_LIST: AddObjectToDeleteList(&message, 1); break;
    case M_OBJECT_REMOVE_FROM_DELETE_LIST: DecrementDeleteListRefCount(&message, 1); break;
    case M_OBJECT_DELETED: ObjectDeleted(&message); break;
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE:
        DEBUG_ERR_TRACE("NYI - M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE for %s on %d", NameText(), message.GetMethod());
        SendNotice(M_REPLY_FAIL, message.GetConnectionId(), message.GetSource());
        break;
    case M_ALL_RELATIVE_UPDATE_CURRENT_STORE:
        DEBUG_ERR_TRACE("NYI - M_ALL_RELATIVE_UPDATE_CURRENT_STORE for %s on %d", NameText(), message.GetMethod());
        SendNotice(M_REPLY_FAIL, message.GetConnectionId(), message.GetSource());
        break;
    default:
        DEBUG_ERR_TRACE("Unknown Method: %d  Source: %d, ConnId: %d ObjectName: \"%s\", mHandle = %d",
                        message.GetMethod(), message.GetSource(), message.GetConnectionId(), NameText(), mHandle);
        break;
    }
}

// Reached only when an object on the tick scan does not override it; ActionTock does the same for
// the tock scan.
void cNetObject::ActionTick()
{
    DEBUG_ERR_TRACE("Object %s, scanned with no ActionTick?", NameText());
}

void cNetObject::ActionTock()
{
    DEBUG_ERR_TRACE("Object %s, tock scanned with no ActionTock?", NameText());
}

// Called for a subscription that asked for sync. The base has no value to send, so it only
// reports; the subscription itself stands and later changes still reach the peer.
void cNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD, UWORD sourceMethod)
{
    DEBUG_ERR_TRACE("UpdateNewObject needs overloading to enable sync-up");
    DEBUG_ERR_TRACE("Object Name: \"%s\" SourceMethod: 0x%X, Destination Handle: 0x%X  ConnectionId: %d", NameText(),
                    unsigned(sourceMethod), unsigned(handle), connectionId);
    if (sourceMethod >= PARAMETER_BASE)
        DEBUG_ERR_TRACE("PARAMETER_BASE Adjusted SourceMethod: %d,", ParameterIndex(sourceMethod));
    else if (sourceMethod >= NON_PARAMETER_BASE)
        DEBUG_ERR_TRACE("NON_PARAMETER_BASE Adjusted SourceMethod: %d,", CommandNumber(sourceMethod));
}
