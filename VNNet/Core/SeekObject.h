#pragma once

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNTypes.h"

#include <cstddef>
#include <memory>
#include <vector>

/// One resolved path: where the object named by it is reached.
struct sObjectHandleCacheItem
{
    static constexpr int kPathSize = 128;
    char mPath[kPathSize] = {};
    UWORD mConnectionId = 0xFFFF;
    UWORD mHandle = 0xFFFF;
};

/// h = 5381, then h * 33 + c over the path's bytes taken as signed characters, in 64 bits.
struct sObjectHandleCacheHashFunction
{
    static unsigned long long Hash(const char* path);
};

/// Paths already resolved to (connection id, handle), so that repeated lookups need no request.
/// A full cache is emptied as a whole before the next insertion. Owned by a seek object; used
/// under that object's own serialisation (Syscall thread or dispatch lock, or the builder mutex).
///
/// The items sit in one array in the order they were added, indexed by an open-addressed table of
/// their hashes. Its owners look the same objects up in the same order again and again (a store
/// of all a unit's objects, then its recall), so a lookup first tries the item after the one found
/// last, which costs one comparison and no hashing.
class cObjectHandleCache
{
public:
    explicit cObjectHandleCache(UWORD capacity);

    /// A path already present keeps the pair it has.
    void AddObjectToCache(const char* path, UWORD connectionId, UWORD handle);
    /// False, outputs untouched, when the path is not held.
    bool TryCacheFind(const char* path, UWORD& connectionId, UWORD& handle) const;
    /// Empties the whole cache, whatever connection its items belong to.
    void ClearObjectCache(UWORD connectionId);

    UWORD Capacity() const { return mCapacity; }
    size_t Count() const { return mItems.size(); }

private:
    static constexpr ULONG kEmptySlot = 0;

    /// The item holding path (at most kPathSize - 1 characters), or Count() when none does; slot
    /// is where the table holds it or where it would go.
    size_t Find(const char* path, unsigned long long hash, size_t& slot) const;
    /// path as stored: cut to the item's size.
    static const char* StoredPath(const char* path, char (&cut)[sObjectHandleCacheItem::kPathSize]);

    UWORD mCapacity;
    std::vector<sObjectHandleCacheItem> mItems; // in the order they were added
    std::vector<unsigned long long> mHashes;    // of mItems, index for index
    std::vector<ULONG> mSlots;                  // item index + 1, or kEmptySlot; a power of two
    mutable size_t mNext = 0;                   // the item after the one found or added last
};

/// A networked object that turns an object path ("Name" or "host/Name") into (connection id,
/// handle) asynchronously through the registry's find request; the answer reaches the subclass
/// through FoundObject. One lookup at a time. Syscall thread or under the dispatch lock.
class cSeekObject : public cNetObject
{
public:
    static constexpr int kPathSize = sObjectHandleCacheItem::kPathSize;

    cSeekObject(const char* name, int numberOfParameters, bool tick, UWORD cacheSize);
    ~cSeekObject() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// Drops the connection's subscribers as the base does, then empties the cache.
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;

    /// Called once per completed lookup with the recorded path; (0xFFFF, 0xFFFF) when not found.
    virtual void FoundObject(const char* path, UWORD connectionId, UWORD handle) = 0;
    virtual void ClearObjectCache(UWORD connectionId);
    virtual bool TryCacheFind(const char* path, UWORD& connectionId, UWORD& handle);
    virtual void AddObjectToCache(const char* path, UWORD connectionId, UWORD handle);

    /// Starts a lookup; true (and nothing queued) when one is already pending, else false. The
    /// answer always comes later as a message, never during the call.
    bool SeekObject(const char* path);
    /// As SeekObject, but a name without a host is answered from the local registry at once
    /// (through the head of the queue). Takes the dispatch lock.
    bool FindLocalSeekRemote(const char* path);
    /// A bare find request for path; no pending flag, no recorded path.
    void FindObject(const char* path);

    /// Whether message can answer a lookup of path: a router's reply from this process (an answer
    /// or a refusal) or, for "host/name", one over the connection to host. Any other reply (a late
    /// one of a subclass's own, a peer's) is no find answer.
    static bool IsRouterAnswerFor(const cVNNetMessage& message, const char* path);
    bool IsSeekPending() const { return mSeekPending; }
    /// For a subclass that gives a lookup up (its connection went away).
    void ClearSeekPending() { mSeekPending = false; }
    const char* GetSeekPath() const { return mSeekPath; }
    UWORD GetCacheSize() const { return mCacheSize; }

protected:
    /// Posts a 3-byte M_REPLY_OK carrying handle to this object, at the tail or the head of the queue.
    void PostAnswerToSelf(UWORD connectionId, UWORD handle, bool atHead);
    /// Hands a find answer (M_REPLY_OK with the handle, or M_REPLY_FAIL) to FoundObject,
    /// caching a plain answer; a short answer is reported and taken as not found.
    void DeliverFindAnswer(const cVNNetMessage& message);
    /// Sends a find request for path to the local registry router from the reply message.
    void SendFindRequest(const char* path);
    void SetSeekPath(const char* path);

    cVNNetMessage mSeekMessage;
    std::unique_ptr<cObjectHandleCache> mHandleCache;
    char mSeekPath[kPathSize] = {};
    bool mSeekPending = false;
    UWORD mCacheSize;
};
