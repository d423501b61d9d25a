#pragma once

#include <QtCore/QSharedMemory>

/// What a claim of a shared-memory key came to.
enum class eSharedMemoryClaim
{
    Taken,         ///< this process created the key's one-byte segment and holds it
    HeldElsewhere, ///< a live process holds the key (or took it at the same moment)
    Failed,        ///< the system refused the segment for another reason (see errorString())
};

/// Claims the key set on `segment` for this process by creating its one-byte segment, which the
/// process then holds until it detaches. A segment left by a process that died (nobody attached)
/// is removed first; a live holder keeps it and `segment` is left detached. `probeMode` is the
/// mode of the attaches that look for a holder.
eSharedMemoryClaim ClaimSharedMemoryKey(QSharedMemory& segment,
                                        QSharedMemory::AccessMode probeMode = QSharedMemory::ReadWrite);
