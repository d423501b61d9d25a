#pragma once

#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Core/PollLock.h"

#include <utility>

/// The driver of one processing block: makes the block object (its audio object), owns it, and
/// hands its owner's reset and recall filter to it. Owned by the block's channel or the object
/// factory; made and destroyed on the Syscall thread or under the poll lock, then Syscall thread.
template <typename tBlock>
class tBlockDriver : public cAudioDriver
{
public:
    /// The block goes first: it unregisters, so nothing reaches this driver through it any more.
    ~tBlockDriver() override { DestroyBlock(); }

    /// The block's reset for its owner (tBlock::Reset): its defaults, informed.
    void Reset() { mBlock->Reset(); }
    /// While set, the block ignores message 14.
    void SetRecallFilter(bool filtered) { mBlock->SetRecallFilter(filtered); }
    tBlock* GetBlock() const { return mBlock.get(); }

protected:
    tBlockDriver() = default;

    /// Makes the block with args (among them this driver, which the block keeps); the derived
    /// constructor calls it last, once every member the block writes through is set.
    template <typename... tArgs>
    void MakeBlock(tArgs&&... args)
    {
        mBlock = MakeNetObject<tBlock>(std::forward<tArgs>(args)...);
        mAudioObject = mBlock.get();
    }

private:
    // The block is owned here and only viewed by cAudioDriver: deleting or replacing it through
    // the base would leave this handle dangling.
    using cAudioDriver::DestroyAudioObject;
    using cAudioDriver::ReplaceAudioObject;

    void DestroyBlock()
    {
        mAudioObject = nullptr;
        mBlock.reset();
    }

    tNetObjectPtr<tBlock> mBlock;
};
