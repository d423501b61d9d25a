/*
 * Looks up object paths by message and remembers the resulting connection id and handle. A lookup
 * records its path and raises the pending flag, then either posts a cached pair to the object
 * itself or sends the registry router a find request. Either answer arrives at EntrypointMessage,
 * which checks its origin, lowers the flag and passes it on to FoundObject. The cache below serves
 * these lookups with an item array, a parallel hash array and a slot table of indexes, which must
 * change together.
 */
#include "VNNet/Core/SeekObject.h"

#include "VNNet/Core/ConnectionTableInterface.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/StringCopy.h"
#include "VNNet/Core/SyscallSend.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

// ---------------------------------------------------------------------------------------------
// Handle cache

unsigned long long sObjectHandleCacheHashFunction::Hash(const char* path)
{
    unsigned long long hash = 5381;
    // The casts sign-extend, so the result does not depend on whether plain char is signed: "A"
    // gives 5381 * 33 + 65 = 177638, and byte 0xE9 adds -23 modulo 2^64.
    for (const char* at = path; *at; ++at)
        hash = hash * 33 + static_cast<unsigned long long>(static_cast<long long>(static_cast<signed char>(*at)));
    return hash;
}

namespace {

/// Twice as many slots as items at most, so that a probe meets few others.
size_t SlotCount(UWORD capacity)
{
    // Capacity 200 gives 512, as 256 is still below 402; capacity 0 gives 4, enough for the one
    // item such a cache still holds. The spare slots also end Find's probe for an absent path.
    size_t count = 4;
    while (count < 2 * (size_t(capacity) + 1))
        count *= 2;
    return count;
}

/// The start of hash's probe in a table of slotCount slots (a power of two): the hash's bits mixed, as
/// paths that differ in their last characters only have hashes that differ in their low bits only.
size_t FirstSlot(unsigned long long hash, size_t slotCount)
{
    // The mask stands in for a modulo, which holds only while slotCount is a power of two.
    return size_t((hash * 0x9E3779B97F4A7C15ull) >> 32) & (slotCount - 1);
}

} // namespace

cObjectHandleCache::cObjectHandleCache(UWORD capacity)
    : mCapacity(capacity)
{
}

const char* cObjectHandleCache::StoredPath(const char* path, char (&cut)[sObjectHandleCacheItem::kPathSize])
{
    // A path of 127 characters is used in place; one of 128 is cut to 127 in the caller's buffer,
    // which must outlive the result. Adding and finding both cut this way, so a long path still
    // matches its item.
    if (::strnlen(path, sizeof cut) < sizeof cut)
        return path;
    VNStrlcpy(cut, path, sizeof cut);
    return cut;
}

size_t cObjectHandleCache::Find(const char* path, unsigned long long hash, size_t& slot) const
{
    // The table is made at the first insertion; until then slot is only a placeholder.
    if (mSlots.empty()) {
        slot = 0;
        return mItems.size();
    }
    for (slot = FirstSlot(hash, mSlots.size());; slot = (slot + 1) & (mSlots.size() - 1)) {
        const ULONG entry = mSlots[slot];
        // Items are never removed singly, so an empty slot proves that the path is not further
        // along the probe.
        if (entry == kEmptySlot)
            return mItems.size();
        const size_t index = entry - 1;
        if (mHashes[index] == hash && std::strcmp(mItems[index].mPath, path) == 0)
            return index;
    }
}

void cObjectHandleCache::AddObjectToCache(const char* path, UWORD connectionId, UWORD handle)
{
    if (!path)
        return;
    // A full cache is flushed as a whole before any insertion, even of a path it holds; a path
    // still present afterwards keeps the pair it has.
    if (!mItems.empty() && mItems.size() >= mCapacity)
        ClearObjectCache(0);
    char cut[sObjectHandleCacheItem::kPathSize];
    const char* const stored = StoredPath(path, cut);
    const unsigned long long hash = sObjectHandleCacheHashFunction::Hash(stored);
    size_t slot = 0;
    if (Find(stored, hash, slot) != mItems.size())
        return;
    // Find had no table to probe, so the slot is worked out again once there is one.
    if (mSlots.empty()) {
        mSlots.assign(SlotCount(mCapacity), kEmptySlot);
        slot = FirstSlot(hash, mSlots.size());
    }
    sObjectHandleCacheItem item;
    VNStrlcpy(item.mPath, stored, sizeof item.mPath);
    item.mConnectionId = connectionId;
    item.mHandle = handle;
    mItems.push_back(item);
    mHashes.push_back(hash);
    // The size after the push is the new index + 1: the first item is stored as 1, which keeps 0
    // free to mean empty.
    mSlots[slot] = ULONG(mItems.size());
    mNext = mItems.size();
}

bool cObjectHandleCache::TryCacheFind(const char* path, UWORD& connectionId, UWORD& handle) const
{
    if (!path || mItems.empty())
        return false;
    char cut[sObjectHandleCacheItem::kPathSize];
    const char* const stored = StoredPath(path, cut);
    // The guess is checked by a full comparison, so a wrong one costs time but cannot give a wrong
    // item. After the last item was found mNext is past the end, and the hash lookup brings a
    // repeated run back to the first.
    size_t index = mNext < mItems.size() && std::strcmp(mItems[mNext].mPath, stored) == 0 ? mNext : mItems.size();
    if (index == mItems.size()) {
        size_t slot = 0;
        index = Find(stored, sObjectHandleCacheHashFunction::Hash(stored), slot);
        if (index == mItems.size())
            return false;
    }
    // This changes the cache even in a const lookup, so lookups need the owner's serialisation
    // too.
    mNext = index + 1;
    connectionId = mItems[index].mConnectionId;
    handle = mItems[index].mHandle;
    return true;
}

void cObjectHandleCache::ClearObjectCache(UWORD)
{
    mItems.clear();
    mHashes.clear();
    // The slots are emptied but keep their number, so the next insertion finds a table ready. Left
    // as they were, they would point at items that are gone.
    std::fill(mSlots.begin(), mSlots.end(), kEmptySlot);
    mNext = 0;
}

// ---------------------------------------------------------------------------------------------
// Seek object

cSeekObject::cSeekObject(const char* name, int numberOfParameters, bool tick, UWORD cacheSize)
    : cNetObject(name, UWORD(numberOfParameters), tick, false)
    , mHandleCache(cacheSize ? new cObjectHandleCache(cacheSize) : nullptr)
    , mCacheSize(cacheSize)
{
}

cSeekObject::~cSeekObject() = default;

void cSeekObject::SetSeekPath(const char* path)
{
    VNStrlcpy(mSeekPath, path ? path : "", sizeof mSeekPath);
}

void cSeekObject::ClearObjectCache(UWORD connectionId)
{
    if (mHandleCache)
        mHandleCache->ClearObjectCache(connectionId);
}

bool cSeekObject::TryCacheFind(const char* path, UWORD& connectionId, UWORD& handle)
{
    return mHandleCache && mHandleCache->TryCacheFind(path, connectionId, handle);
}

void cSeekObject::AddObjectToCache(const char* path, UWORD connectionId, UWORD handle)
{
    if (mHandleCache)
        mHandleCache->AddObjectToCache(path, connectionId, handle);
}

void cSeekObject::PostAnswerToSelf(UWORD connectionId, UWORD handle, bool atHead)
{
    mSeekMessage.SetLength(0);
    // DeliverFindAnswer reads the connection id from the message itself; only the handle travels
    // in the payload.
    mSeekMessage.SetConnectionId(connectionId);
    mSeekMessage.SetDestination(mHandle);
    // EntrypointMessage takes a reply as a find answer only when it comes from the router's
    // handle.
    mSeekMessage.SetSource(cRegistryRouter::kRouterHandle);
    mSeekMessage.SetMethod(M_REPLY_OK);
    // Three bytes, so that the answer is told apart from the router's and not cached again.
    mSeekMessage.AppendDataBufferUWORD(handle);
    mSeekMessage.AppendDataBufferUBYTE(0);
    if (!gRegistryRouter)
        return;
    // Queued directly, not sent: a cached remote pair keeps its connection id on the local queue.
    if (atHead)
        gRegistryRouter->PrependLocalMessage(mSeekMessage);
    else
        gRegistryRouter->PostLocalMessage(mSeekMessage);
}

void cSeekObject::SendFindRequest(const char* path)
{
    mReplyMessage.SetLength(0);
    mReplyMessage.SetConnectionId(0);
    mReplyMessage.SetDestination(cRegistryRouter::kRouterHandle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(M_REG_FIND_OBJECT);
    mReplyMessage.AppendDataBufferString(path);
    SyscallSendMessage(mReplyMessage);
}

bool cSeekObject::SeekObject(const char* path)
{
    if (mSeekPending)
        return true;
    // From here on the recorded copy is used, so the cache, the request and the later answer all
    // work with the same text, cut to 127 characters.
    SetSeekPath(path);
    UWORD connectionId = 0xFFFF;
    UWORD handle = 0xFFFF;
    // Raised before anything is queued, because EntrypointMessage drops a reply that finds no
    // lookup pending.
    mSeekPending = true;
    if (TryCacheFind(mSeekPath, connectionId, handle))
        PostAnswerToSelf(connectionId, handle, false);
    else
        SendFindRequest(mSeekPath);
    return false;
}

bool cSeekObject::FindLocalSeekRemote(const char* path)
{
    if (mSeekPending)
        return true;
    if (path && !std::strchr(path, '/') && gRegistryRouter) {
        // Held from the registry lookup until the answer is queued, and released before the
        // fallback below.
        std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
        const UWORD handle = gRegistryRouter->GetHandle(path);
        if (handle != cRegistryRouter::kInvalidHandle) {
            SetSeekPath(path);
            mSeekPending = true;
            PostAnswerToSelf(0, handle, true);
            return false;
        }
    }
    SeekObject(path);
    return false;
}

void cSeekObject::FindObject(const char* path)
{
    // With no lookup pending, EntrypointMessage here ignores the reply, so a subclass that wants
    // it must take it in its own override.
    SendFindRequest(path ? path : "");
}

void cSeekObject::DeliverFindAnswer(const cVNNetMessage& message)
{
    if (message.GetMethod() != M_REPLY_OK) {
        FoundObject(mSeekPath, 0xFFFF, 0xFFFF);
        return;
    }
    if (message.GetLength() < 2) {
        // A damaged answer names no object; taken as not found rather than as handle 0.
        DEBUG_ERR_TRACE("Short find answer, length %d, for \"%s\" on connection %d", message.GetLength(), mSeekPath,
                        message.GetConnectionId());
        FoundObject(mSeekPath, 0xFFFF, 0xFFFF);
        return;
    }
    const UWORD handle = message.GetDataBufferUWORD(0);
    // Two bytes mark the router's own answer, three one posted from the cache or the local
    // registry. Caching comes before FoundObject, which may start another lookup and so overwrite
    // mSeekPath.
    if (mCacheSize != 0 && message.GetLength() == 2)
        AddObjectToCache(mSeekPath, message.GetConnectionId(), handle);
    FoundObject(mSeekPath, message.GetConnectionId(), handle);
}

bool cSeekObject::IsRouterAnswerFor(const cVNNetMessage& message, const char* path)
{
    if (message.GetSource() != cRegistryRouter::kRouterHandle)
        return false;
    if (message.GetConnectionId() == 0)
        return true;
    // For "unit/Mixer" the host asked about is "unit"; a bare name has no slash and so accepts no
    // reply from another connection.
    const char* slash = path ? std::strchr(path, '/') : nullptr;
    cConnectionTableInterface* table = GetConnectionTableInterface();
    return slash && table && table->GetConnectionIDFromHostName(std::string(path, slash)) == message.GetConnectionId();
}

void cSeekObject::EntrypointMessage(cVNNetMessage& message)
{
    switch (message.GetMethod()) {
    case M_REPLY_OK:
    case M_REPLY_FAIL:
        if (!mSeekPending)
            return;
        // A reply that does not fit leaves the flag up, so the real answer can still complete the
        // lookup.
        if (!IsRouterAnswerFor(message, mSeekPath)) {
            DEBUG_DIAGNOSTIC_TRACE("Reply from connection %d, object %d to \"%s\" is no answer to its lookup of \"%s\"",
                                   int(message.GetConnectionId()), int(message.GetSource()), NameText(), mSeekPath);
            return;
        }
        // Lowered before delivery, so that FoundObject can start the next lookup at once.
        mSeekPending = false;
        DeliverFindAnswer(message);
        return;
    default: cNetObject::EntrypointMessage(message); return;
    }
}

void cSeekObject::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    cNetObject::ConnectionTerminated(connectionId, lostComms);
    // A pending lookup stays pending; a subclass that gives it up calls ClearSeekPending.
    ClearObjectCache(connectionId);
}
