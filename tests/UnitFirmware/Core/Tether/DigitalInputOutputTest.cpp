// The digital input and output pairs of an expander port over a recording port driver: first
// start, writes, current stores and their edges, and the stored values across a restart.
#include "UnitFirmware/Core/Tether/DigitalInputOutput.h"

#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Audio/Inputs/InputDriverBase.h"
#include "UnitFirmware/Core/Tether/OutputDriverBase.h"
#include "UnitFirmware/Core/Tether/TobrinDriverBase.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DigitalInputOutputTest {
namespace {

using vntest::cExpectErrorTraces;
using vntest::cFrameworkScope;
using vntest::cRecordingNetObject;
using vntest::sSeenMessage;
using tBytes = std::vector<UBYTE>;

/// Records what the pair objects apply, as "bypass pair value" and "rate pair value".
class cRecordingPortDriver : public cInputDriverBase, public cOutputDriverBase
{
public:
    void SetGain(UWORD, SWORD) override { }
    void SetPad(UWORD, bool) override { }
    void SetPhPwr(UWORD, bool) override { }
    void SendMIDIPad(UWORD, bool) override { }
    void SendMIDIPhPwr(UWORD, bool) override { }
    cAnalogueInput* GetAnalogueInput(UWORD) const override { return nullptr; }
    void SetSRCBypass(UWORD pair, bool on) override
    {
        // A bool goes through std::to_string as an int, so switching pair 5 on logs "bypass 5 1".
        mLog.push_back("bypass " + std::to_string(pair) + " " + std::to_string(on));
    }
    void SetSampleRate(UWORD pair, eDigitalOutputSampleRate rate) override
    {
        mLog.push_back("rate " + std::to_string(pair) + " " + std::to_string(int(rate)));
    }
    // The pair number is ignored: the fixture builds just one output, and the recall filter test
    // needs the driver to find it here.
    cDigitalOutput* GetDigitalOutput(UWORD) const override { return mOutput; }

    std::vector<std::string> mLog;
    // Not owned. Build() points it at the current output and Destroy() clears it before that
    // output is deleted, so the driver never holds a dangling pointer between builds.
    cDigitalOutput* mOutput = nullptr;
};

class DigitalPairs : public ::testing::Test
{
protected:
    void SetUp() override { Build(true); }
    void TearDown() override { Destroy(); }

    // With fresh true the pairs start from their defaults; with false they take up what the
    // previous build left in the same file. Call Destroy() first when objects exist: assigning the
    // new storage deletes the old one while the old pairs are still alive.
    void Build(bool fresh)
    {
        mStorage = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 4096, fresh, true);
        // The input is built before the output, and each applies its value while being
        // constructed, which fixes the log order as bypass, then rate.
        mInput = std::make_unique<cDigitalInput>(*mStorage, &mDriver, 5, "Test Digital Input, Number 06");
        mOutput = std::make_unique<cDigitalOutput>(*mStorage, &mDriver, 5, "Test Digital Output, Number 06");
        mDriver.mOutput = mOutput.get();
        // The editor subscribes to method 4096 on both pairs, so value changes they announce show
        // up in what Send() returns. The casts give the braced list a single element type.
        for (cNetObject* object : {static_cast<cNetObject*>(mInput.get()), static_cast<cNetObject*>(mOutput.get())})
            object->AddObjectToInformList(0, mEditor.GetHandle(), 4096, 4096, 0, 0, false);
    }
    // The pairs go before the storage they were built over, and the flush comes last so that it
    // covers everything they stored. A second call does nothing, which lets a test call this
    // itself before TearDown() does.
    void Destroy()
    {
        mDriver.mOutput = nullptr;
        mInput.reset();
        mOutput.reset();
        if (mStorage)
            mStorage->Flush();
        mStorage.reset();
    }
    // Returns what the editor received because of this one message, direct replies and informs
    // alike, by skipping the messages counted beforehand. Polling delivers everything queued
    // before the result is cut out.
    std::vector<sSeenMessage> Send(const cNetObject& to, UWORD method, const tBytes& payload = {})
    {
        const size_t before = mEditor.Received().size();
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetSource(mEditor.GetHandle());
        message.SetDestination(to.GetHandle());
        message.SetMethod(method);
        if (!payload.empty())
            message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
        // One local container supplies both iterators of the returned range.
        const auto all = mEditor.Received();
        return std::vector<sSeenMessage>(all.begin() + long(before), all.end());
    }

    // Members are destroyed in reverse order, so the framework scope, declared first, outlives
    // every net object below it.
    cFrameworkScope mScope;
    QTemporaryDir mDir;
    cRecordingNetObject mEditor{"SM Editor", 4};
    cRecordingPortDriver mDriver;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cDigitalInput> mInput;
    std::unique_ptr<cDigitalOutput> mOutput;
};

TEST_F(DigitalPairs, FirstStartAppliesBypassOffAndRateThreeAndARestartKeepsTheValues)
{
    EXPECT_EQ(mDriver.mLog, (std::vector<std::string>{"bypass 5 0", "rate 5 3"}));
    // A current store is a version byte, here 1, followed by the value byte: bypass off is 0.
    EXPECT_EQ(Send(*mInput, M_ALL_GET_CURRENT_STORE)[0].payload, (tBytes{1, 0}));
    EXPECT_EQ(Send(*mOutput, M_ALL_GET_CURRENT_STORE)[0].payload, (tBytes{1, 3}));
    // Both values differ from the first-start ones (0 and 3), so the restart cannot pass by
    // falling back to defaults.
    Send(*mInput, 4096, {1});
    Send(*mOutput, 4096, {1});
    Destroy();
    mDriver.mLog.clear();
    Build(false);
    // The stored values reach the driver during construction.
    EXPECT_EQ(mDriver.mLog, (std::vector<std::string>{"bypass 5 1", "rate 5 1"}));
}

TEST_F(DigitalPairs, AWriteAppliesEvenWhenEqualAndIsForwardedUnchanged)
{
    cRecordingNetObject other("Other Editor", 4);
    mOutput->AddObjectToInformList(0, other.GetHandle(), 4096, 4096, 0, 0, false);
    mDriver.mLog.clear();
    Send(*mOutput, 4096, {3}); // equal to the stored rate
    Send(*mOutput, 4096, {7}); // outside the four rates: stored as it came
    EXPECT_EQ(mDriver.mLog, (std::vector<std::string>{"rate 5 3", "rate 5 7"}));
    // Two forwards for two writes: the one equal to the stored rate is announced as well.
    ASSERT_EQ(other.CountReceived(4096), 2);
    EXPECT_EQ(other.Received().back().payload, tBytes{7});
    EXPECT_EQ(mOutput->SampleRate(), 7);
    EXPECT_EQ(Send(*mOutput, M_ALL_GET_CURRENT_STORE)[0].payload, (tBytes{1, 7}));
    EXPECT_TRUE(mOutput->IsChangedSinceStore());
}

TEST_F(DigitalPairs, CurrentStoreEdges)
{
    struct sCase
    {
        const char* what;
        bool output;
        tBytes store;
        bool changedAfter; // changed since store after tracking was switched on
        // Messages the editor gets from the store itself. A store is not answered, so an unchanged
        // value gives 0 even where the output marks itself changed.
        size_t informs;
    };
    // An input marks itself changed only when the value differs; an output on every store.
    const sCase cases[] = {
        {"input, same value", false, {1, 0}, false, 0},
        {"input, new value", false, {1, 1}, true, 1},
        {"output, same rate", true, {1, 3}, true, 0},
        {"output, new rate", true, {1, 2}, true, 1},
    };
    for (const sCase& c : cases) {
        // Each case starts from bypass 0 and rate 3; otherwise "same value" would depend on the
        // case before it.
        Destroy();
        Build(true);
        cDigitalPairSetting& object = c.output ? static_cast<cDigitalPairSetting&>(*mOutput) : *mInput;
        Send(object, M_CURRENT_STORE_TRACKING_CHANGES, {1});
        EXPECT_FALSE(object.IsChangedSinceStore()) << c.what;
        // Nothing has changed yet, so the update request is refused with an empty reply. The same
        // request after the store succeeds only if the object counts as changed.
        auto update = Send(object, M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE);
        ASSERT_EQ(update.size(), 1u) << c.what;
        EXPECT_EQ(update[0].method, M_REPLY_FAIL) << c.what;
        EXPECT_TRUE(update[0].payload.empty()) << c.what;
        EXPECT_EQ(Send(object, M_ALL_SET_CURRENT_STORE, c.store).size(), c.informs) << c.what;
        EXPECT_EQ(object.IsChangedSinceStore(), c.changedAfter) << c.what;
        update = Send(object, M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE);
        EXPECT_EQ(update[0].method, c.changedAfter ? M_REPLY_OK : M_REPLY_FAIL) << c.what;
    }

    // A wrong version changes nothing.
    {
        cExpectErrorTraces expected(".*Mismatched version numbers.*");
        EXPECT_TRUE(Send(*mOutput, M_ALL_SET_CURRENT_STORE, {2, 1}).empty());
    }
    // The last case left the output at rate 2, and the refused store carried rate 1, so a value
    // that slipped through would show.
    EXPECT_EQ(mOutput->SampleRate(), 2);

    // Recall safe (set through the driver's filter): the if-not-safed store is ignored.
    mDriver.SetDigitalOutputRecallFilter(5, true);
    EXPECT_TRUE(mOutput->IsRecallSafe());
    // The version is right and rate 0 differs from 2, so recall safe is the only reason for the
    // store to be ignored.
    EXPECT_TRUE(Send(*mOutput, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {1, 0}).empty());
    EXPECT_EQ(mOutput->SampleRate(), 2);

    // Copy-default: rate 3 applied and told, also when unchanged.
    mDriver.mLog.clear();
    // The output is still recall safe here, yet the default is applied: the protection does not
    // cover this method.
    auto reset = Send(*mOutput, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE);
    ASSERT_EQ(reset.size(), 1u);
    // The inform carries the bare value, without the version byte of a current store.
    EXPECT_EQ(reset[0].payload, tBytes{3});
    reset = Send(*mOutput, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE);
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(mDriver.mLog, (std::vector<std::string>{"rate 5 3", "rate 5 3"}));
}

TEST_F(DigitalPairs, ShortMessagesAreReportedAndChangeNothing)
{
    mDriver.mLog.clear();
    {
        // One trace is expected from each of the two empty writes below.
        cExpectErrorTraces expected(".*Short value message.*", 2);
        Send(*mInput, 4096);
        Send(*mOutput, 4096);
    }
    {
        cExpectErrorTraces expected(".*Short current store.*");
        // The version byte is valid but the value byte is missing.
        Send(*mOutput, M_ALL_SET_CURRENT_STORE, {1});
    }
    // The log was cleared after construction, so an entry here could only come from one of the
    // short messages.
    EXPECT_TRUE(mDriver.mLog.empty());
    EXPECT_EQ(mOutput->SampleRate(), 3);
}

} // namespace
} // namespace DigitalInputOutputTest
