#pragma once

#include "VNNet/Core/VNTypes.h"

/// Gives the 32- and 16-channel units' drivers access to the FPGA's physical register blocks.
/// Owned by the unit root and lent to every memory-mapped driver; unit thread. This build maps
/// nothing: MapMemory returns null and every driver then skips its register accesses.
class cLinuxMemoryMapper
{
public:
    cLinuxMemoryMapper() = default;
    virtual ~cLinuxMemoryMapper();
    cLinuxMemoryMapper(const cLinuxMemoryMapper&) = delete;
    cLinuxMemoryMapper& operator=(const cLinuxMemoryMapper&) = delete;

    /// The page holding physicalAddress, mapped for length bytes; null here.
    virtual void* MapMemory(ULONG physicalAddress, ULONG length);
    virtual void UnMapMemory(void* mapping, ULONG physicalAddress, ULONG length);

    /// The length a driver maps for a one-page block.
    ULONG GetPageSize() const { return mPageSize; }
    /// Gives an address's offset within its page.
    ULONG GetPageMask() const { return mPageMask; }

    /// The place of physicalAddress in mapping (made for the block holding it); null without one.
    template <typename T>
    T* Locate(void* mapping, ULONG physicalAddress) const
    {
        if (mapping == nullptr)
            return nullptr;
        return reinterpret_cast<T*>(static_cast<UBYTE*>(mapping) + (physicalAddress & mPageMask));
    }

protected:
    /// For mappers that do map: their page size and mask.
    cLinuxMemoryMapper(ULONG pageSize, ULONG pageMask)
        : mPageSize(pageSize)
        , mPageMask(pageMask)
    {
    }

private:
    ULONG mPageSize = 0;
    ULONG mPageMask = 0;
};
