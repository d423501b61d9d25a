#pragma once

#include "UnitFirmware/Core/Audio/Blocks/BlockDriver.h"
#include "UnitFirmware/Core/Audio/Blocks/BlockIntermediate.h"
#include "UnitFirmware/Core/System/NonVolatileRecord.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"
#include "UnitFirmware/Core/Audio/Blocks/TickApply.h"

#include <string>

class cFPGAAudioProc;
class cInsertDriver;
class cNonVolatileStorageManager;

/// The names of the insert objects; numbers as shown to users, from 1.
namespace nInsertNames {
/// "Insert, %s" with the mix channel's name
std::string MixInsert(const char* mixName);
/// "Insert 1, Input Channel %02d" (insert A) or "Insert 2, Input Channel %02d" (insert B)
std::string InputInsert(int channel, bool insertB);
/// "Insert, Zone Channel %02d - Intermediate"
std::string ZoneIntermediate(int zone);
/// "Insert 1, Input Channel %02d - Intermediate" or "Insert 2, ..."
std::string InputIntermediate(int channel, bool insertB);
} // namespace nInsertNames

/// The level an insert's send and return work at.
enum eInsertLevelMode : UBYTE
{
    INSERT_LEVEL_DIGITAL = 0,
    INSERT_LEVEL_ANALOGUE = 1,
    INSERT_LEVEL_MINUS_10_DBV = 2,
    NUMBER_OF_INSERT_LEVELS = 3
};

/// An insert point: whether its return is patched (set only by the channel mapper through the
/// driver), bypass and operating level, the last two kept in non-volatile cells. A change mutes
/// the return and the dry path on the next tick and writes the final words on the fourth. Serves
/// the scene engine's change tracking (18 starts it, 15 answers only when something changed).
/// Owned by its cInsertDriver; Syscall thread only.
class cInsertNetObject : public cProcessingBlock
{
public:
    enum : UWORD
    {
        kAssigned = 0, // Boolean, RAM: refused from clients
        kBypass = 1,   // Boolean, kept
        kLevel = 2,    // UBYTE eInsertLevelMode, kept in a 4-byte cell
        kNumberOfParameters = 3
    };
    enum eApplyState : UBYTE
    {
        eIdle = 0,
        ePending = 1,
        eApply = 2
    };
    static constexpr UWORD kStartSentinel = 17553;
    static constexpr UWORD kEndSentinel = 8997;
    static constexpr UBYTE kStatusVersion = 2;
    static constexpr UWORD kStatusLength = 3;
    static constexpr UBYTE kMuteTicks = 3;
    static constexpr SWORD kMuteLevel = -16384;

    /// Takes its cells; resets them when they are not valid or reset is set. Then the insert is
    /// pending, so that its first ticks write its state.
    cInsertNetObject(const char* name, cInsertDriver* driver, cNonVolatileStorageManager& store, bool reset);
    ~cInsertNetObject() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;

    /// Bypass off and level 0, informed, unless already so.
    void Reset() override;
    /// The channel mapper's assignment; informs 0x1000 when it changed and marks the insert when
    /// either flag did.
    void Assign(bool assigned, bool second);

    bool GetAssigned() const { return mAssigned; }
    bool GetBypass() const { return mBypass.Get() != 0; }
    UBYTE GetLevel() const { return UBYTE(mLevel.Get()); }
    eApplyState GetApplyState() const { return mApplyState; }
    bool GetChangedSinceTracking() const { return mChangedSinceTracking; }
    bool GetTracking() const { return mTracking; }

protected:
    bool ParameterMessage(const cVNNetMessage& message) override;
    bool ParameterValue(UWORD index, UWORD& value) const override;

private:
    /// One tick of the apply state.
    void Step();
    void Mark();
    void SetStatus(const cVNNetMessage& status);
    /// Message 15: the status if tracking is off or something changed, else M_REPLY_FAIL.
    void UpdateCurrentStore(const cVNNetMessage& request);
    void SendStatus(const cVNNetMessage& request);

    cInsertDriver* mDriver;
    cNonVolatileRecord mRecord;
    tNonVolatileCell<UBYTE> mBypass;
    tNonVolatileCell<ULONG> mLevel;
    bool mAssigned = false;
    bool mSecondAssigned = false;
    eApplyState mApplyState = ePending;
    UBYTE mCountdown = kMuteTicks;
    bool mTracking = false;
    bool mChangedSinceTracking = false;
};

/// Owns a cInsertNetObject and writes its send, return and dry gains to the processor
/// (borrowed; without one nothing is written). Owned by a mix or input channel; Syscall thread.
class cInsertDriver : public tBlockDriver<cInsertNetObject>
{
public:
    static constexpr ULONG kUnity = 0x10000000;

    cInsertDriver(const char* name, cNonVolatileStorageManager& store, cFPGAAudioProc* processor, UWORD sendAddress,
                  UWORD returnAddress, UWORD dryAddress, bool reset);

    /// The channel mapper says whether the return is patched. second: while set the level is
    /// taken as 0 (no caller sets it).
    void AssignInsert(bool assigned, bool second);
    /// The final words: active (assigned and not bypassed) takes the return through at the
    /// level's gain and closes the dry path; inactive opens the dry path.
    void SetBypassAndLevel(bool assigned, bool bypass, UBYTE level);
    /// The gain's lookup word to the return and the dry addresses.
    void MuteReturn(SWORD gain);

    /// The words of a level; false for a level outside the table.
    static bool ReturnWord(UBYTE level, ULONG& word);
    static bool SendWord(UBYTE level, ULONG& word);

    bool HasProcessor() const { return mProcessor != nullptr; }
    cInsertNetObject* GetInsert() const { return GetBlock(); }
    UWORD GetSendAddress() const { return mSendAddress; }
    UWORD GetReturnAddress() const { return mReturnAddress; }
    UWORD GetDryAddress() const { return mDryAddress; }

private:
    cFPGAAudioProc* mProcessor;
    UWORD mSendAddress;
    UWORD mReturnAddress;
    UWORD mDryAddress;
};

/// The insert's intermediate: copies of assigned, bypass (false) and level (0). The first insert
/// and the intermediate follow each other on all three; a stereo partner follows bypass and
/// level only, as each insert's assignment comes from its own patch. Owned by the object
/// factory; Syscall thread only.
class cInsertIntermediate : public cBlockIntermediate
{
public:
    /// src2 null or empty for a mono channel.
    cInsertIntermediate(const char* name, const char* src, const char* src2);

    /// Queues the links (or, with remove, their removal).
    void CreateAssignments(const char* src, const char* src2, bool remove = false);
};
