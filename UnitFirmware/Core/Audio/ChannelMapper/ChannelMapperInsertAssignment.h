#pragma once

#include "VNNet/Core/VNTypes.h"

/// Where the channel mapper tells the inserts whether their returns are patched: the insert A and
/// B blocks of the input channels and the inserts of the zones' mix channels. The audio core
/// implements it once it holds those blocks; until then the channel mapper has none and tells
/// nobody. Called on the Syscall thread.
class cChannelMapperInsertAssignment
{
public:
    /// An input channel's insert A (or B) return is patched (assigned) or not.
    virtual void AssignInputInsert(UBYTE channel, bool insertB, bool assigned) = 0;
    /// A zone's insert return is patched or not.
    virtual void AssignMixChannelInsert(UBYTE mix, bool assigned) = 0;

protected:
    ~cChannelMapperInsertAssignment() = default;
};
