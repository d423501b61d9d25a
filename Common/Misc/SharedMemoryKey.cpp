#include "Common/Misc/SharedMemoryKey.h"

namespace {
/// Each round that finds a dead process's segment removes it; a handful is far more than two
/// dead processes whose keys collide with this one ever leave.
constexpr int kClaimRounds = 4;
} // namespace

eSharedMemoryClaim ClaimSharedMemoryKey(QSharedMemory& segment, QSharedMemory::AccessMode probeMode)
{
    for (int round = 0; round < kClaimRounds; ++round) {
        // Attaching and detaching removes a segment that nobody holds any more; a live holder
        // keeps it, and staying attached to it would keep it alive after its holder ends.
        if (segment.attach(probeMode))
            segment.detach();
        if (segment.attach(probeMode)) {
            segment.detach();
            return eSharedMemoryClaim::HeldElsewhere;
        }
        if (segment.create(1, QSharedMemory::ReadWrite))
            return eSharedMemoryClaim::Taken;
        if (segment.error() != QSharedMemory::AlreadyExists)
            return eSharedMemoryClaim::Failed;
        // Qt finds a segment through a key file in the temporary folder and only the low 16 bits
        // of its inode: while that file is missing (a new temporary folder, one cleaned up) the
        // attaches above cannot see a dead process's segment that create() then meets under the
        // new file's inode. The file exists now, so the next round sees that segment and clears
        // it; another process that took the key in between is found holding it.
    }
    return eSharedMemoryClaim::HeldElsewhere;
}
