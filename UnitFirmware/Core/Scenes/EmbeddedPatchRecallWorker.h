#pragma once

#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/VNTypes.h"

#include <memory>

/// The kind of unit an embedded recall goes to.
enum eBoxType
{
    LOCAL_BOX = 0,      // this unit
    FOUND_BOX = 1,      // a unit the unit finder sees by name
    IP_ADDRESS_BOX = 2, // a unit at a dotted address that answers
    UNKNOWN_BOX = 3,    // not reachable: nothing is sent
};

/// The outcome of a reachability test of a dotted address, shared by every worker naming it.
/// Written by "Embedded Scene Recall" on its tick, read by the workers on theirs (Syscall thread).
struct sEmbeddedRecallAddressTest
{
    enum eResult
    {
        ePending,
        eReached,
        eUnreached,
    };
    eResult mResult = ePending;
};

/// One embedded recall on its way: waits its delay (counted from its creation) and, once its
/// target's "Unit Scene Manager" is found, sends it the recall (4098 with the scene) and finishes.
/// A worker whose dotted address is still being tested seeks only once the test has reached it,
/// and finishes without sending when it has not. Made, ticked and deleted on the Syscall thread by
/// "Embedded Scene Recall".
class cEmbeddedPatchRecallWorker : public cSeekObject
{
public:
    static constexpr int kAddressSize = 17; // 16 characters and the NUL
    static constexpr const char* kSceneManagerName = "Unit Scene Manager";
    static constexpr UWORD kEmbeddedRecallMethod = 4098;
    static constexpr int kTicksPerSecond = 50;

    /// address: empty for this unit. Starts the lookup at once unless a test is given, in which
    /// case the lookup waits for its result.
    cEmbeddedPatchRecallWorker(const char* name, const char* address, eBoxType boxType, UWORD sceneNumber, UWORD delay,
                               std::shared_ptr<const sEmbeddedRecallAddressTest> addressTest = nullptr);
    ~cEmbeddedPatchRecallWorker() override;

    /// delay (1/256 s) in ticks of 20 ms, truncated.
    static UWORD DelayTicks(UWORD delay);

    void FindPatchManager();
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    void ActionTick() override;

    bool IsDone() const { return mDone; }
    UWORD DelayTicksLeft() const { return mDelayTicks; }
    const char* Address() const { return mAddress; }
    eBoxType BoxType() const { return mBoxType; }
    UWORD SceneNumber() const { return mSceneNumber; }

private:
    char mAddress[kAddressSize] = {};
    eBoxType mBoxType;
    UWORD mSceneNumber;
    UWORD mDelayTicks;
    bool mDone = false;
    UWORD mTargetConnection = 0xFFFF;
    UWORD mTargetHandle = 0xFFFF;
    std::shared_ptr<const sEmbeddedRecallAddressTest> mAddressTest; // null once decided or when none
};
