/*
 * Carries one scene recall to the unit it is meant for and then marks itself done. The constructor
 * starts the lookup of the target's scene manager, or leaves it to ActionTick while an address
 * test is pending, and the lookup's answer arrives in FoundObject. ActionTick counts the delay
 * down meanwhile and sends the recall once both the delay and the lookup are over.
 */
#include "UnitFirmware/Core/Scenes/EmbeddedPatchRecallWorker.h"

#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/StringCopy.h"

#include <cstdio>

cEmbeddedPatchRecallWorker::cEmbeddedPatchRecallWorker(const char* name, const char* address, eBoxType boxType,
                                                       UWORD sceneNumber, UWORD delay,
                                                       std::shared_ptr<const sEmbeddedRecallAddressTest> addressTest)
    : cSeekObject(name, 0, true, 0)
    , mBoxType(boxType)
    , mSceneNumber(sceneNumber)
    , mDelayTicks(DelayTicks(delay))
    , mAddressTest(std::move(addressTest))
{
    VNStrlcpy(mAddress, address ? address : "", sizeof mAddress);
    // Ticks only while it has work; its owner keeps the tick running for it.
    SetTicksOnRequest();
    if (!mAddressTest)
        FindPatchManager();
}

cEmbeddedPatchRecallWorker::~cEmbeddedPatchRecallWorker()
{
    Unregister();
}

UWORD cEmbeddedPatchRecallWorker::DelayTicks(UWORD delay)
{
    // A delay of 384 is 1.5 s: 384 / 256.0 * 50 gives 75 ticks. The largest, 65535, gives 12799,
    // so the result fits a UWORD.
    return UWORD(double(delay) / 256.0 * kTicksPerSecond);
}

void cEmbeddedPatchRecallWorker::FindPatchManager()
{
    char path[kPathSize];
    switch (mBoxType) {
    case FOUND_BOX:
    case IP_ADDRESS_BOX:
        std::snprintf(path, sizeof path, "%s/%s", mAddress, kSceneManagerName);
        SeekObject(path);
        return;
    case LOCAL_BOX: SeekObject(kSceneManagerName); return;
    default:
        DEBUG_ERR_TRACE("Unknown Box Type");
        mDone = true;
        return;
    }
}

void cEmbeddedPatchRecallWorker::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    mTargetConnection = connectionId;
    mTargetHandle = handle;
    // Not found: the recall goes nowhere, quietly.
    if (connectionId == 0xFFFF || handle == 0xFFFF)
        mDone = true;
}

void cEmbeddedPatchRecallWorker::ActionTick()
{
    if (mDone)
        return;
    // Asked for before the early returns below, so that a worker still waiting for its delay, test
    // or lookup gets another tick.
    RequestOwnTick();
    if (mAddressTest) {
        switch (mAddressTest->mResult) {
        case sEmbeddedRecallAddressTest::ePending: break;
        case sEmbeddedRecallAddressTest::eReached:
            mAddressTest.reset();
            FindPatchManager();
            break;
        case sEmbeddedRecallAddressTest::eUnreached:
            // As for an unknown target: nothing is sent.
            mAddressTest.reset();
            mDone = true;
            return;
        }
    }
    // The delay runs while the test or the lookup is still out, so a slow answer does not add to
    // it. With 75 ticks left, 75 ticks count down and the 76th may send.
    if (mDelayTicks > 0) {
        --mDelayTicks;
        return;
    }
    if (mAddressTest || mTargetConnection == 0xFFFF || mTargetHandle == 0xFFFF)
        return;
    mDone = true;
    if (mBoxType > IP_ADDRESS_BOX) {
        DEBUG_ERR_TRACE("Unknown Box Type");
        return;
    }
    cVNNetMessage& message = mOutgoingMessage;
    message.SetConnectionId(mTargetConnection);
    message.SetDestination(mTargetHandle);
    message.SetSource(GetHandle());
    message.SetMethod(kEmbeddedRecallMethod);
    message.SetLength(0);
    message.AppendDataBufferUWORD(mSceneNumber);
    SyscallSendMessage(message);
}
