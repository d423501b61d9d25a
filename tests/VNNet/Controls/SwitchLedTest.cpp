#include "VNNet/Controls/LEDObject.h"
#include "VNNet/Controls/SwitchObject.h"

#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/VNNet/Controls/ControlsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using vntest::cControlsFixture;
using vntest::cRecordingObject;
using vntest::cTestLEDDriver;
using vntest::cTestSwitchDriver;
using vntest::cTraceCapture;
using vntest::tBytes;
using vntest::Word;

// ---------------------------------------------------------------------------------------------
// Switches

/// A polled switch "Key" with subscribers A and B of its value.
class SwitchFixture : public cControlsFixture
{
protected:
    SwitchFixture()
        : mDriver("Key", true)
        , mA(Make("A"))
        , mB(Make("B"))
    {
        Subscribe(Handle(), mA, M_SWITCH_VALUE, M_SWITCH_VALUE);
        Subscribe(Handle(), mB, M_SWITCH_VALUE, M_SWITCH_VALUE);
        mLog.Clear();
    }
    ~SwitchFixture() override { mObjects.clear(); }

    UWORD Handle() const { return mDriver.GetSwitchObject()->GetHandle(); }

    cTestSwitchDriver mDriver;
    cRecordingObject& mA;
    cRecordingObject& mB;
};

struct sPollCase
{
    const char* what;
    std::vector<UBYTE> states; // the control's state at each tick
    std::vector<tBytes> sent;
};

class SwitchPolling : public SwitchFixture, public ::testing::WithParamInterface<sPollCase>
{
};

TEST_P(SwitchPolling, SendsOnlyChangesAfterTheFirstPoll)
{
    const sPollCase& c = GetParam();
    for (UBYTE state : c.states) {
        mDriver.mState = state;
        Tick();
    }
    EXPECT_EQ(Payloads("A", M_SWITCH_VALUE), c.sent);
    EXPECT_EQ(Payloads("B", M_SWITCH_VALUE), c.sent);
    EXPECT_EQ(mDriver.GetSwitchObject()->GetValue(), c.states.back());
}

INSTANTIATE_TEST_SUITE_P(Cases, SwitchPolling,
                         ::testing::Values(sPollCase{"PowerOnStateIsNotSent", {1, 1, 1}, {}},
                                           sPollCase{"EachChangeOnce", {0, 1, 1, 0, 3}, {{1}, {0}, {3}}},
                                           sPollCase{"ChangeOnSecondPoll", {5, 6}, {{6}}}),
                         [](const ::testing::TestParamInfo<sPollCase>& info) { return std::string(info.param.what); });

// A press by hand before the first poll is the user's change, not the power-on state; and a press
// the poll reports goes out even when the key reads as a subscriber last set it.
TEST_F(SwitchFixture, PressesByHandAreSentFromTheFirstPollOn)
{
    mDriver.PressByHand(1);
    Tick();
    EXPECT_EQ(Payloads("A", M_SWITCH_VALUE), std::vector<tBytes>{{1}});
    Deliver(Message(0, mA.GetHandle(), Handle(), M_SWITCH_VALUE, {2}));
    mDriver.PressByHand(1);
    mDriver.PressByHand(2);
    Tick();
    Tick();
    EXPECT_EQ(Payloads("A", M_SWITCH_VALUE), (std::vector<tBytes>{{1}, {2}}));
    EXPECT_EQ(Payloads("B", M_SWITCH_VALUE), (std::vector<tBytes>{{1}, {2}, {2}}));
}

TEST_F(SwitchFixture, ValueFromASubscriberIsWrittenEvenWhenUnchangedAndPassedOn)
{
    Tick();
    for (int i = 0; i < 2; ++i)
        Deliver(Message(0, mA.GetHandle(), Handle(), M_SWITCH_VALUE, {1}));
    EXPECT_EQ(mDriver.mWrites, (std::vector<UBYTE>{1, 1}));
    EXPECT_EQ(Payloads("B", M_SWITCH_VALUE), (std::vector<tBytes>{{1}, {1}}));
    EXPECT_TRUE(Payloads("A", M_SWITCH_VALUE).empty());
    Tick(); // reads back what was written: no echo
    EXPECT_EQ(Payloads("B", M_SWITCH_VALUE).size(), 2u);
}

// A value written before the first poll is the state the object knows: a control reading
// otherwise at that poll was changed by its user since (a control that cannot tell says so only
// by its state). Taken for the power-on state, the change was lost: the subscribers kept the
// written value while the control showed another.
struct sWriteThenPollCase
{
    const char* what;
    UBYTE stateAtFirstPoll; // 2 was written
    std::vector<tBytes> sentToWriter;
};

class SwitchWrittenBeforeFirstPoll : public SwitchFixture, public ::testing::WithParamInterface<sWriteThenPollCase>
{
};

TEST_P(SwitchWrittenBeforeFirstPoll, SendsOnlyAChangeMadeSince)
{
    const sWriteThenPollCase& c = GetParam();
    Deliver(Message(0, mA.GetHandle(), Handle(), M_SWITCH_VALUE, {2}));
    mDriver.mState = c.stateAtFirstPoll;
    Tick();
    Tick();
    EXPECT_EQ(Payloads("A", M_SWITCH_VALUE), c.sentToWriter);
    std::vector<tBytes> toOther{{2}};
    toOther.insert(toOther.end(), c.sentToWriter.begin(), c.sentToWriter.end());
    EXPECT_EQ(Payloads("B", M_SWITCH_VALUE), toOther);
    EXPECT_EQ(mDriver.GetSwitchObject()->GetValue(), c.stateAtFirstPoll);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwitchWrittenBeforeFirstPoll,
                         ::testing::Values(sWriteThenPollCase{"TheWrittenValueIsNotEchoed", 2, {}},
                                           sWriteThenPollCase{"AChangeSinceGoesOutOnce", 0, {{0}}}),
                         [](const ::testing::TestParamInfo<sWriteThenPollCase>& info) {
                             return std::string(info.param.what);
                         });

TEST_F(SwitchFixture, DeltaGoesToTheDriverOnly)
{
    Subscribe(Handle(), mB, M_SWITCH_DELTA, M_SWITCH_DELTA);
    Deliver(Message(0, mA.GetHandle(), Handle(), M_SWITCH_DELTA, Word(UWORD(SWORD(-3)))));
    EXPECT_EQ(mDriver.mDeltas, std::vector<SWORD>{-3});
    EXPECT_TRUE(mDriver.mWrites.empty());
    EXPECT_TRUE(Payloads("B", M_SWITCH_DELTA).empty());
}

TEST_F(SwitchFixture, SyncUpBeforeTheFirstPollReadsTheControl)
{
    mDriver.mState = 4;
    cRecordingObject& late = Make("Late");
    Subscribe(Handle(), late, 5000, M_SWITCH_VALUE, 1);
    EXPECT_EQ(Payloads("Late", 5000), std::vector<tBytes>{{4}});
    EXPECT_EQ(mDriver.mReads, 1);
    // The sync-up was the first poll: the next one sends only a change.
    Tick();
    EXPECT_TRUE(Payloads("Late", 5000).size() == 1u);
    mDriver.mState = 0;
    Tick();
    EXPECT_EQ(Payloads("Late", 5000), (std::vector<tBytes>{{4}, {0}}));
}

TEST_F(SwitchFixture, ShortMessagesAreReportedAndRejected)
{
    cTraceCapture capture;
    Deliver(Message(0, mA.GetHandle(), Handle(), M_SWITCH_VALUE, {}));
    Deliver(Message(0, mA.GetHandle(), Handle(), M_SWITCH_DELTA, {0xFF}));
    EXPECT_EQ(capture.Stop().count("ERROR: Short message rejected"), 2);
    EXPECT_TRUE(mDriver.mWrites.empty());
    EXPECT_TRUE(mDriver.mDeltas.empty());
    EXPECT_TRUE(Payloads("B", M_SWITCH_VALUE).empty());
}

TEST_F(SwitchFixture, OtherMethodsAndSyncUpsGoToTheBase)
{
    cRecordingObject& late = Make("Late");
    cTraceCapture capture;
    Deliver(Message(0, mA.GetHandle(), Handle(), PARAMETER_BASE + 2, {1}));
    Subscribe(Handle(), late, 5001, M_SWITCH_DELTA, 1);
    const QString out = capture.Stop();
    EXPECT_TRUE(out.contains("Unknown Method: 4098")) << out.toStdString();
    EXPECT_TRUE(out.contains("UpdateNewObject needs overloading to enable sync-up")) << out.toStdString();
    EXPECT_TRUE(mDriver.mWrites.empty());
    EXPECT_TRUE(Payloads("Late", 5001).empty());
    EXPECT_TRUE(Payloads("B", PARAMETER_BASE + 2).empty());
}

TEST_F(cControlsFixture, UnscannedSwitchIsNeverPolledAndSetValueInformsNobody)
{
    cTestSwitchDriver driver("Quiet", false);
    cRecordingObject& a = Make("A");
    Subscribe(driver.GetSwitchObject()->GetHandle(), a, M_SWITCH_VALUE, M_SWITCH_VALUE);
    Tick();
    Tick();
    EXPECT_EQ(driver.mReads, 0);
    driver.GetSwitchObject()->SetValue(9);
    mRouter->SyscallPoll();
    EXPECT_EQ(driver.mWrites, std::vector<UBYTE>{9});
    EXPECT_EQ(driver.GetSwitchObject()->GetValue(), 9);
    EXPECT_TRUE(Payloads("A", M_SWITCH_VALUE).empty());
    mObjects.clear();
}

TEST_F(cControlsFixture, SwitchLinksCarryTheirFlags)
{
    vntest::cTestSystemBuilder builder;
    cTestSwitchDriver driver("Key", true);

    driver.Link("unit/Mute", 4099, 1, 1, true);
    sParameterLinkingCommand link = builder.GetHead();
    builder.AbortAllLinksAndExitbusy();
    EXPECT_STREQ(link.mSourcePath, "unit/Mute");
    EXPECT_EQ(link.SourceParam, 4099);
    EXPECT_STREQ(link.mDestinationPath, "Key");
    EXPECT_EQ(link.DestParam, M_SWITCH_VALUE);
    EXPECT_EQ(link.Remove, 1);
    EXPECT_EQ(link.Sync, 1);
    EXPECT_EQ(link.Bidirect, 1);
    EXPECT_EQ(link.DataGram, 0);

    driver.ReverseLink("Lamp", 4100, 0, 0, false);
    sParameterLinkingCommand reverse = builder.GetHead();
    builder.AbortAllLinksAndExitbusy();
    EXPECT_STREQ(reverse.mSourcePath, "Key");
    EXPECT_EQ(reverse.SourceParam, M_SWITCH_VALUE);
    EXPECT_STREQ(reverse.mDestinationPath, "Lamp");
    EXPECT_EQ(reverse.DestParam, 4100);
    EXPECT_EQ(reverse.Sync, 0);
    EXPECT_EQ(reverse.Bidirect, 0);

    cTestSwitchDriver nameless(nullptr, true);
    cTraceCapture capture;
    nameless.Link("Mute", 4096, 0, 1, false);
    EXPECT_TRUE(capture.Stop().contains("Audio object not created!"));
    EXPECT_EQ(builder.GetRequested(), 2u);
}

// A two-way link is made by asking the source for its state (a sync-up) and then subscribing the
// source to the switch. A press that a tick sent between that subscription and the source's answer
// reaches the source after it answered, so the source ends at the press: the answer would show the
// switch in the state the unit left. A link without a sync-up gets no answer, and a state from its
// source is a change.
struct sSwitchAnswerCase
{
    const char* what;
    UBYTE sync;
    bool pressedBefore; // a tick sent the user's press (on) before the source's state (off) came
    UBYTE shown;        // the switch after the source's state
};

class SwitchLinkAnswer : public cControlsFixture, public ::testing::WithParamInterface<sSwitchAnswerCase>
{
protected:
    vntest::cTestSystemBuilder mBuilder;
};

TEST_P(SwitchLinkAnswer, OneOutdatedByAPressIsNotShown)
{
    const sSwitchAnswerCase& c = GetParam();
    cTestSwitchDriver driver("Key", true);
    const UWORD key = driver.GetSwitchObject()->GetHandle();
    cRecordingObject& mute = Make("Mute");
    Tick(); // the first poll, off
    driver.Link("Mute", 4099, 0, c.sync, true);
    mBuilder.AbortAllLinksAndExitbusy();
    // The builder's second half of the link: the source subscribes to the switch.
    Subscribe(key, mute, 4099, M_SWITCH_VALUE);
    if (c.pressedBefore) {
        driver.PressByHand(1);
        Tick();
        ASSERT_EQ(Payloads("Mute", 4099), std::vector<tBytes>{{1}});
    }
    const auto fromMute = [&](UBYTE state) { Deliver(Message(0, mute.GetHandle(), key, M_SWITCH_VALUE, {state})); };
    fromMute(0);
    EXPECT_EQ(driver.mState, c.shown);
    // One answer per link: the source's next state is a change, shown.
    const UBYTE next = UBYTE(c.shown ^ 1);
    fromMute(next);
    EXPECT_EQ(driver.mState, next);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwitchLinkAnswer,
                         ::testing::Values(sSwitchAnswerCase{"AfterThePress", 1, true, 1},
                                           sSwitchAnswerCase{"BeforeAnyPress", 1, false, 0},
                                           sSwitchAnswerCase{"OfALinkWithoutSyncUp", 0, true, 0}),
                         [](const ::testing::TestParamInfo<sSwitchAnswerCase>& info) {
                             return std::string(info.param.what);
                         });

// ---------------------------------------------------------------------------------------------
// LEDs

TEST_F(cControlsFixture, LEDPassesOnOnlyChangesButAlwaysWrites)
{
    cTestLEDDriver led("Lamp");
    cRecordingObject& a = Make("A");
    cRecordingObject& b = Make("B");
    const UWORD handle = led.GetLEDObject()->GetHandle();
    Subscribe(handle, a, PARAMETER_BASE, PARAMETER_BASE);
    Subscribe(handle, b, PARAMETER_BASE, PARAMETER_BASE);

    struct sStep
    {
        UBYTE state;
        bool passedOn;
    };
    const sStep steps[] = {{0, false}, {1, true}, {1, false}, {2, true}, {0, true}};
    std::vector<tBytes> expected;
    std::vector<UBYTE> written;
    for (const sStep& step : steps) {
        Deliver(Message(0, a.GetHandle(), handle, PARAMETER_BASE, {step.state}));
        if (step.passedOn)
            expected.push_back({step.state});
        written.push_back(step.state);
        EXPECT_EQ(led.GetLEDObject()->GetState(), step.state);
    }
    EXPECT_EQ(led.mWrites, written);
    EXPECT_EQ(Payloads("B", PARAMETER_BASE), expected);
    EXPECT_TRUE(Payloads("A", PARAMETER_BASE).empty());
    mObjects.clear();
}

TEST_F(cControlsFixture, LEDSyncUpShortMessageAndUnknownMethods)
{
    cTestLEDDriver led("Lamp");
    cRecordingObject& late = Make("Late");
    const UWORD handle = led.GetLEDObject()->GetHandle();
    Deliver(Message(0, 9, handle, PARAMETER_BASE, {3}));
    Subscribe(handle, late, 5000, PARAMETER_BASE, 1);
    EXPECT_EQ(Payloads("Late", 5000), std::vector<tBytes>{{3}});

    cTraceCapture capture;
    led.GetLEDObject()->UpdateNewObject(0, late.GetHandle(), 5001, PARAMETER_BASE + 1);
    Deliver(Message(0, 9, handle, PARAMETER_BASE, {}));
    const QString out = capture.Stop();
    EXPECT_TRUE(out.contains("Method undefined at this level"));
    EXPECT_TRUE(out.contains("Short message rejected"));
    EXPECT_TRUE(Payloads("Late", 5001).empty());
    EXPECT_EQ(led.mWrites, std::vector<UBYTE>{3});
    mObjects.clear();
}

TEST_F(cControlsFixture, LEDDriverDeletesItsObject)
{
    {
        cTestLEDDriver led("Lamp");
        EXPECT_NE(mRouter->GetHandle("Lamp"), 0xFFFF);
        cTestLEDDriver nameless(nullptr);
        EXPECT_EQ(nameless.GetAudioObject(), nullptr);
    }
    EXPECT_EQ(mRouter->GetHandle("Lamp"), 0xFFFF);
}

} // namespace
