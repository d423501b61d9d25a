#pragma once

#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace vntest {

/// A memory mapper whose "physical" blocks are zeroed heap buffers, so the memory-mapped drivers
/// can be run and their registers read back. Pages of 4 KiB; each mapping is its own buffer of
/// exactly the page offset plus the length asked for (so AddressSanitizer sees any access past
/// it), freed when unmapped. Nothing sets busy bits: the hardware never answers by itself.
/// The bookkeeping is guarded; the memory itself is not (like the hardware's).
class cHeapMemoryMapper : public cLinuxMemoryMapper
{
public:
    static constexpr ULONG kPageSize = 0x1000;

    struct sMapRecord
    {
        ULONG mPhysicalAddress;
        ULONG mLength;
    };

    cHeapMemoryMapper();
    ~cHeapMemoryMapper() override;

    /// Null for a length of 0, as the system's mapping call gives.
    void* MapMemory(ULONG physicalAddress, ULONG length) override;
    void UnMapMemory(void* mapping, ULONG physicalAddress, ULONG length) override;

    /// Where physicalAddress lies in a live mapping; null when none covers size bytes of it.
    UBYTE* Find(ULONG physicalAddress, std::size_t size = 1) const;
    template <typename T>
    T Read(ULONG physicalAddress) const
    {
        T value{};
        if (const UBYTE* place = Find(physicalAddress, sizeof(T)))
            std::memcpy(&value, place, sizeof(T));
        return value;
    }
    template <typename T>
    bool Write(ULONG physicalAddress, T value)
    {
        UBYTE* place = Find(physicalAddress, sizeof(T));
        if (place != nullptr)
            std::memcpy(place, &value, sizeof(T));
        return place != nullptr;
    }

    std::vector<sMapRecord> Maps() const;
    std::vector<sMapRecord> Unmaps() const;
    /// Mappings not yet unmapped.
    std::size_t LiveMappings() const;
    /// Unmap calls whose pointer, address or length matched no live mapping.
    int BadUnmaps() const;

private:
    struct sMapping
    {
        ULONG mPhysicalAddress;
        ULONG mLength;
        std::unique_ptr<UBYTE[]> mMemory; // from the page start
    };

    mutable std::mutex mMutex;
    std::vector<sMapping> mMappings;
    std::vector<sMapRecord> mMaps;
    std::vector<sMapRecord> mUnmaps;
    int mBadUnmaps = 0;
};

} // namespace vntest
