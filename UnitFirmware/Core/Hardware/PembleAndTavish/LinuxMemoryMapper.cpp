#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"

cLinuxMemoryMapper::~cLinuxMemoryMapper() = default;

void* cLinuxMemoryMapper::MapMemory(ULONG, ULONG)
{
    // The unit's physical memory is never mapped on this machine.
    return nullptr;
}

void cLinuxMemoryMapper::UnMapMemory(void*, ULONG, ULONG) { }
