#pragma once

#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"

class cNonVolatileStorageManager;

/// "Global Direct Outputs": the four direct-output settings that hold for every input channel
/// at once (tap point, follow fader, mute and control groups), kept in non-volatile cells and
/// linked to each channel's direct output, which applies them. Owned by the audio core; Syscall
/// thread only.
class cDirectOutputGlobal : public cProcessingBlock
{
public:
    enum : UWORD
    {
        kSourcePoint = 0,         // UBYTE eInputChannelSourcePoint
        kFollowFader = 1,         // Boolean
        kFollowMute = 2,          // Boolean
        kFollowControlGroups = 3, // Boolean
        kNumberOfParameters = 4
    };
    static constexpr const char* kName = "Global Direct Outputs";
    static constexpr UWORD SENTINEL_BEGINNING = 38956;
    static constexpr UWORD SENTINEL_END = 47655;
    static constexpr UBYTE DIRECT_OUTPUT_GLOBAL_VERSION1 = 1;
    static constexpr UWORD kStatusLength = 6;
    /// Post gate.
    static constexpr UBYTE kDefaultSourcePoint = 2;

    /// Takes its cells (defaults when not found) and links itself to the direct outputs of the
    /// first inputs channels.
    cDirectOutputGlobal(cNonVolatileStorageManager& storage, UBYTE inputs);
    ~cDirectOutputGlobal() override;

    /// Queues the four links to each channel's direct output, current values synced.
    void CreateAssignments();

    UBYTE GetSourcePoint() const { return UBYTE(mSourcePoint.Get()); }
    bool GetFollowFader() const { return mFollowFader.Get() != 0; }
    bool GetFollowMute() const { return mFollowMute.Get() != 0; }
    bool GetFollowControlGroups() const { return mFollowControlGroups.Get() != 0; }
    UBYTE GetNumberOfInputs() const { return mInputs; }

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;
    void WriteStatus(cVNNetMessage& reply) const override;
    void ApplyStatus(const cVNNetMessage& status) override;

private:
    /// Stores value when it differs; whether it did.
    bool Store(UWORD index, UWORD value);

    UBYTE mInputs;
    cNonVolatileRecord mRecord;
    tNonVolatileCell<ULONG> mSourcePoint;
    tNonVolatileCell<UBYTE> mFollowMute;
    tNonVolatileCell<UBYTE> mFollowFader;
    tNonVolatileCell<UBYTE> mFollowControlGroups;
};
