#pragma once

#include "VNNet/Controls/ContinuousController.h"
#include "VNNet/Controls/LEDObject.h"
#include "VNNet/Controls/MeterNet.h"
#include "VNNet/Controls/MultiContinuousController.h"
#include "VNNet/Controls/SwitchObject.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/VNNet/Core/RouterTestSupport.h"
#include "tests/support/TestSupport.h"

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vntest {

using tBytes = std::vector<UBYTE>;

inline tBytes Word(UWORD value)
{
    return {UBYTE(value >> 8), UBYTE(value)};
}

inline tBytes Concat(std::initializer_list<tBytes> parts)
{
    tBytes all;
    for (const tBytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

/// A fader: its position is what was last written or set by the test. A move by hand is the
/// user's change, which the next poll reports.
class cTestControllerDriver : public cContinuousControllerDriver
{
public:
    cTestControllerDriver(const char* name, UWORD minimum, UWORD maximum, bool levelType = false)
        : cContinuousControllerDriver(name, minimum, maximum, levelType, true)
    {
    }
    bool ReadControllerTouched() override { return mTouched; }
    UWORD ReadControllerValue() override { return mPosition; }
    UWORD PollControllerValue(bool& changedByUser) override
    {
        changedByUser = mMovedByHand;
        mMovedByHand = false;
        return mPosition;
    }
    void WriteControllerValue(UWORD value) override
    {
        mPosition = value;
        mWrites.push_back(value);
        // The user's hand at this moment: on another thread, between this write and anything
        // the controller does next.
        if (mHandDuringNextWrite) {
            MoveByHand(*mHandDuringNextWrite);
            mHandDuringNextWrite.reset();
        }
    }
    void MoveByHand(UWORD position)
    {
        mPosition = position;
        mMovedByHand = true;
    }
    void WriteControllerFaderNULL(bool faderNull) override
    {
        cContinuousControllerDriver::WriteControllerFaderNULL(faderNull);
        ++mFaderNullWrites;
    }

    UWORD mPosition = 0;
    bool mTouched = false;
    bool mMovedByHand = false;
    std::optional<UWORD> mHandDuringNextWrite;
    std::vector<UWORD> mWrites;
    int mFaderNullWrites = 0;
};

/// An encoder with a fader position: deltas are read from a script, one per tick.
class cTestDeltaDriver : public cContinuousControllerWithDeltaDriver
{
public:
    cTestDeltaDriver(const char* name, UWORD minimum, UWORD maximum)
        : cContinuousControllerWithDeltaDriver(name, minimum, maximum, false, true)
    {
    }
    bool ReadControllerTouched() override { return mTouchedState; }
    UWORD ReadControllerValue() override { return mPosition; }
    void WriteControllerValue(UWORD value) override { mPosition = value; }
    SWORD ReadControllerDelta() override
    {
        if (mDeltas.empty())
            return 0;
        const SWORD delta = mDeltas.front();
        mDeltas.pop_front();
        return delta;
    }
    void WriteControllerDelta(SWORD delta) override { mWrittenDeltas.push_back(delta); }
    using cContinuousControllerWithDeltaDriver::CreateDeltaController;

    UWORD mPosition = 0;
    bool mTouchedState = false;
    std::deque<SWORD> mDeltas;
    std::vector<SWORD> mWrittenDeltas;
};

class cTestLEDDriver : public cLEDBaseDriver
{
public:
    explicit cTestLEDDriver(const char* name)
        : cLEDBaseDriver(name)
    {
    }
    void WriteLed(UBYTE state) override { mWrites.push_back(state); }
    std::vector<UBYTE> mWrites;
};

/// A key: its state is what was last written or set by the test; a press by hand is the user's
/// change, which the next poll reports.
class cTestSwitchDriver : public cSwitchBaseDriver
{
public:
    cTestSwitchDriver(const char* name, bool scan)
        : cSwitchBaseDriver(name, scan)
    {
    }
    UBYTE ReadSwitch() override
    {
        ++mReads;
        return mState;
    }
    UBYTE PollSwitch(bool& changedByUser) override
    {
        changedByUser = mPressedByHand;
        mPressedByHand = false;
        return ReadSwitch();
    }
    void PressByHand(UBYTE state)
    {
        mState = state;
        mPressedByHand = true;
    }
    void WriteSwitch(UBYTE value) override
    {
        mState = value;
        mWrites.push_back(value);
    }
    void WriteSwitchDelta(SWORD delta) override { mDeltas.push_back(delta); }
    using cSwitchBaseDriver::CreateSwitchObject;

    UBYTE mState = 0;
    bool mPressedByHand = false;
    int mReads = 0;
    std::vector<UBYTE> mWrites;
    std::vector<SWORD> mDeltas;
};

class cTestMeterDriver : public cMeterDisplayDriverBase
{
public:
    cTestMeterDriver(const char* name, SWORD attack, SWORD decay, bool peakHold, UBYTE holdCount)
        : cMeterDisplayDriverBase(name, attack, decay, peakHold, holdCount)
    {
    }
    void NewMeterValueLog(SWORD display, SWORD peak) override { mShown.emplace_back(display, peak); }
    void MeterBooleanNotification(bool value) override { mNotifications.push_back(value); }

    std::vector<std::pair<SWORD, SWORD>> mShown;
    std::vector<bool> mNotifications;
};

/// A multi-controller whose encoder movements come from a script, one per read.
class cTestMultiDriver : public cMultiContinuousControllerDriverBase
{
public:
    cTestMultiDriver(const char* name, UBYTE count, const char* sourcePath = nullptr)
        : cMultiContinuousControllerDriverBase(name, count, sourcePath)
    {
    }
    SBYTE ReadRotaryDelta(UBYTE index) override
    {
        mReadIndexes.push_back(index);
        if (mDeltas.empty())
            return 0;
        const SBYTE delta = mDeltas.front();
        mDeltas.pop_front();
        return delta;
    }
    std::deque<SBYTE> mDeltas;
    std::vector<UBYTE> mReadIndexes;
};

/// The router fixture with subscription, tick and "what did this object receive" helpers.
class cControlsFixture : public cRouterFixture
{
protected:
    /// subscriber subscribes (connection 0) to sourceMethod of the object with sourceHandle.
    void Subscribe(UWORD sourceHandle, const cNetObject& subscriber, UWORD destinationMethod, UWORD sourceMethod,
                   UBYTE sync = 0)
    {
        const UWORD handle = subscriber.GetHandle();
        Deliver(Message(0, handle, sourceHandle, M_OBJECT_ADD_TO_INFORM_LIST,
                        Concat({Word(0), Word(handle), Word(destinationMethod), Word(sourceMethod), {0, sync}})));
    }
    void Tick() { Deliver(Message(0, 0, 0, M_REG_TICK)); }
    /// Payloads of the messages with method that the recording object who received.
    std::vector<tBytes> Payloads(const std::string& who, UWORD method) const
    {
        std::vector<tBytes> payloads;
        for (const sSeen& seen : mLog.Of(who))
            if (seen.mMethod == method)
                payloads.push_back(seen.mPayload);
        return payloads;
    }

    /// Takes the reports, so that each trace is printed once.
    cRecordingEventLogger mLogger;
};

/// A system builder in gSystemBuilder while it lives: drivers queue their link commands on it, to
/// be read back.
class cTestSystemBuilder : public cSystemBuilder
{
public:
    cTestSystemBuilder()
        : cSystemBuilder("VNNet System Builder", 0, 200,
                         cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks, nullptr)
    {
        gSystemBuilder = this;
    }
    ~cTestSystemBuilder() override { gSystemBuilder = nullptr; }
};

} // namespace vntest
