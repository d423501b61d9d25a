/*
 * Gives drivers zeroed heap buffers in place of physical memory and logs the map and unmap calls.
 * MapMemory hands out the start of a buffer, Find turns a physical address back into a place in
 * one, and UnMapMemory frees it. The lists they share are guarded by mMutex.
 */
#include "tests/support/unit/HeapMemoryMapper.h"

namespace vntest {

cHeapMemoryMapper::cHeapMemoryMapper()
    : cLinuxMemoryMapper(kPageSize, kPageSize - 1)
{
}

cHeapMemoryMapper::~cHeapMemoryMapper() = default;

void* cHeapMemoryMapper::MapMemory(ULONG physicalAddress, ULONG length)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mMaps.push_back({physicalAddress, length});
    if (length == 0)
        return nullptr;
    // The buffer begins at the page boundary: 0x1234 with length 0x10 takes 0x234 + 0x10 = 0x244
    // bytes, and the address asked for lies 0x234 in.
    const std::size_t size = (physicalAddress & (kPageSize - 1)) + std::size_t(length);
    sMapping mapping{physicalAddress, length, std::unique_ptr<UBYTE[]>(new UBYTE[size]())};
    void* start = mapping.mMemory.get();
    mMappings.push_back(std::move(mapping));
    return start;
}

void cHeapMemoryMapper::UnMapMemory(void* mapping, ULONG physicalAddress, ULONG length)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mUnmaps.push_back({physicalAddress, length});
    for (auto it = mMappings.begin(); it != mMappings.end(); ++it) {
        if (it->mMemory.get() == mapping) {
            // A known pointer is freed even when its address or length is wrong; the call is just
            // counted as bad.
            if (it->mPhysicalAddress != physicalAddress || it->mLength != length)
                ++mBadUnmaps;
            mMappings.erase(it);
            return;
        }
    }
    // A null or already freed pointer ends up here.
    ++mBadUnmaps;
}

UBYTE* cHeapMemoryMapper::Find(ULONG physicalAddress, std::size_t size) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The newest mapping wins where blocks overlap.
    for (auto it = mMappings.rbegin(); it != mMappings.rend(); ++it) {
        // The first test keeps the unsigned subtraction from wrapping. In a block at 0x1234 of
        // length 0x10, 4 bytes at 0x1240 fit (0xC + 4 = 0x10) but 8 do not.
        if (physicalAddress >= it->mPhysicalAddress &&
            std::size_t(physicalAddress - it->mPhysicalAddress) + size <= it->mLength) {
            const std::size_t pageOffset = it->mPhysicalAddress & (kPageSize - 1);
            return it->mMemory.get() + pageOffset + (physicalAddress - it->mPhysicalAddress);
        }
    }
    return nullptr;
}

std::vector<cHeapMemoryMapper::sMapRecord> cHeapMemoryMapper::Maps() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mMaps;
}

std::vector<cHeapMemoryMapper::sMapRecord> cHeapMemoryMapper::Unmaps() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mUnmaps;
}

std::size_t cHeapMemoryMapper::LiveMappings() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mMappings.size();
}

int cHeapMemoryMapper::BadUnmaps() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mBadUnmaps;
}

} // namespace vntest
