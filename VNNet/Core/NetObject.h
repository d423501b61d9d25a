#pragma once

#include "VNNet/Core/SmallNodePool.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNTypes.h"

#include <atomic>
#include <forward_list>
#include <vector>

/// One subscriber of one parameter: where a change of that parameter is sent.
struct sInformListEntry
{
    UWORD mConnectionId; // by which this object reaches the subscriber
    UWORD mHandle;
    UWORD mDestinationMethod; // the method the subscriber receives the change under
    UBYTE mDatagram;          // send as a datagram
};

/// An object that has this object on its inform lists, and on how many of them.
struct sDeleteListEntry
{
    UWORD mConnectionId;
    UWORD mHandle;
    UWORD mReferenceCount;
};

/// Base of every object that sends or receives framework messages: a unique name in the registry
/// router, a handle, numbered parameters with one inform list each, and a delete list. Owned by
/// whoever made it; used on the Syscall thread or under the dispatch lock, it has no lock of its own.
/// Every subclass destructor calls Unregister() first.
class cNetObject
{
public:
    static constexpr UWORD kMaxNumberOfParameters = 0xF000;
    // Subscription payload of methods 6 and 7 (method 7 stops after the source method).
    static constexpr UWORD kAddSubscriptionLength = 10;
    static constexpr UWORD kRemoveSubscriptionLength = 8;

    /// Registers under name (with the router in gRegistryRouter) and joins the tick / tock scans.
    /// An object on the tick scan ticks on every tick, which keeps the tick running, unless it
    /// calls SetTicksOnDemand. Made on the Syscall thread or under the poll lock (MakeNetObject);
    /// reports otherwise.
    cNetObject(const char* name, UWORD numberOfParameters, bool tick, bool tock);
    virtual ~cNetObject();
    cNetObject(const cNetObject&) = delete;
    cNetObject& operator=(const cNetObject&) = delete;

    virtual void EntrypointMessage(cVNNetMessage& message);
    virtual void ActionTick();
    virtual void ActionTock();
    /// Drops every subscriber and delete-list entry reached over connectionId.
    virtual void ConnectionTerminated(UWORD connectionId, bool lostComms);
    /// Sends the parameter's current value to a new subscriber; subclasses that allow sync-up override it.
    virtual void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod);

    /// Leaves the registry and the scans, tells the delete list's objects, frees the inform lists.
    void Unregister();
    void YourHandleIs(UWORD handle, const char* name);

    /// Sends a copy of change to every subscriber of its parameter except the one it came from.
    void InformOtherObjects(const cVNNetMessage& change);
    /// Sends a copy of change only to the subscriber it came from.
    void InformThisObject(const cVNNetMessage& change);
    /// Tells every subscriber of method that it now holds data, as a change made here.
    /// The caller holds the poll lock.
    void InformOtherObjects(UWORD method, const UBYTE* data, UWORD length);

    /// From a subscription payload; false and a report when the payload is short.
    bool AddObjectToInformList(cVNNetMessage* message);
    bool AddObjectToInformList(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod,
                               UBYTE datagram, UBYTE sync, bool notify);
    bool RemoveObjectFromInformList(cVNNetMessage* message);
    bool RemoveObjectFromInformList(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod,
                                    bool notify);

    // Keyed by the message's connection id and source.
    void AddObjectToDeleteList(cVNNetMessage* message, UWORD count);
    void DecrementDeleteListRefCount(cVNNetMessage* message, UWORD count);
    void ObjectDeleted(cVNNetMessage* message);

    /// Subscribers of parameter method (4096 + index); 0 and a report when out of range.
    UWORD GetNumberOfInformListItems(UWORD method);
    /// The subscribers of parameter method, newest first; empty when out of range.
    std::vector<sInformListEntry> GetInformList(UWORD method) const;
    /// Whether parameter method has a subscriber; false out of range.
    bool HasSubscribers(UWORD method) const;
    /// Reference count of the delete-list entry for (connectionId, handle); 0 when there is none.
    UWORD GetDeleteListRefCount(UWORD connectionId, UWORD handle) const;

    UWORD GetHandle() const { return mHandle; }
    /// The name in the registry slot; null when registration was refused.
    const char* GetName() const { return mName; }
    bool IsRegistered() const { return mRegistered; }
    /// Any thread: an object ticking on demand has work at the next tick (the tick thread wakes
    /// when it rests).
    static void RequestTick();
    /// Any thread: an object ticking on request (SetTicksOnRequest) has work at the next tick; it
    /// ticks then, and the tick thread wakes when it rests.
    void RequestOwnTick();
    /// The tick scan, Syscall thread: whether ActionTick runs at this tick. Takes the object's
    /// request: one asked for during the ActionTick that follows is for the tick after it.
    bool TakeTickDue() { return !mTicksOnRequest.load(std::memory_order_relaxed) || mTickAsked.exchange(false); }
    /// Syscall thread (where the tick scan takes requests): whether a tick this object asked for
    /// is still to come.
    bool OwnTickPending() const
    {
        return mTicksOnRequest.load(std::memory_order_relaxed) && mTickAsked.load(std::memory_order_relaxed);
    }
    /// Whether it ticks only on request (SetTicksOnRequest); never undone.
    bool TicksOnRequest() const { return mTicksOnRequest.load(std::memory_order_relaxed); }
    UWORD GetNumberOfParameters() const { return mNumberOfParameters; }

protected:
    /// The name for diagnostics, also when there is none.
    const char* NameText() const { return mName ? mName : "(null)"; }
    /// Sends an empty-payload notice from the reply message.
    void SendNotice(UWORD method, UWORD connectionId, UWORD handle);
    /// Addresses the reply message to the sender of request, from this object, under method;
    /// its length and payload are the caller's.
    void AddressReplyTo(const cVNNetMessage& request, UWORD method);

    using tInformList = std::forward_list<sInformListEntry, cSmallNodeAllocator<sInformListEntry>>;
    /// The list of parameter method, or null when out of range or freed.
    tInformList* InformList(UWORD method);
    void SendCopy(const cVNNetMessage& change, bool onlyToSender);
    /// For an object on the tick scan whose ActionTick has work only now and then: the tick no
    /// longer runs for it, and it calls RequestTick whenever work is due at the next tick.
    void SetTicksOnDemand();
    /// For an object on the tick scan whose ActionTick has work only after something happened to
    /// it, and that many of exist: the scan passes it by, and the tick no longer runs for it,
    /// except at a tick after it called RequestOwnTick. Asks for one tick at once, so that an
    /// object that takes its first reading at its first tick still does.
    void SetTicksOnRequest();
    /// For an object on the tick scan made to tick on demand: it ticks at every tick again.
    void SetTicksAlways();
    /// After a subscriber came or went (also all of a connection's or a deleted object's);
    /// Syscall thread or dispatch lock.
    virtual void InformListsChanged() { }

    const char* mName = nullptr;
    std::forward_list<sDeleteListEntry, cSmallNodeAllocator<sDeleteListEntry>> mDeleteList;
    bool mRegistered = false;
    UWORD mNumberOfParameters;
    std::vector<tInformList> mInformLists;
    /// Reused for every change sent; free for the subclass's own sends.
    cVNNetMessage mOutgoingMessage;
    UWORD mHandle = 0xFFFF;
    /// Source is mHandle; for notices, replies and sync-up answers.
    cVNNetMessage mReplyMessage;

private:
    /// Removes the entries of the inform lists and the delete list whose connection id and handle
    /// match, releasing each one counted for a peer's connection.
    template <typename tMatch>
    void RemoveEntries(tMatch match);

    bool mTicksAlways = false; // counted in the tick demand
    bool mOnTickScan = false;
    std::atomic<bool> mTicksOnRequest{false};
    std::atomic<bool> mTickAsked{false};
};
