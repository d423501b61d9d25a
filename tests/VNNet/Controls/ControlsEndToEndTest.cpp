/*
 * Checks that values travel from a test driver, over a link made by the system builder, to a
 * recording object, and in some cases back or on to a further subscriber. In the fixture tests the
 * test thread does the work: a test sets up drivers and links, calls Settle so that the links are
 * made, then changes a driver's state and calls Tick to have the change found and delivered. The
 * last test leaves ticking and delivery to a running framework, so it waits for results and holds
 * the poll lock while it posts, moves the fader or destroys the objects.
 */
#include "VNNet/Controls/ContinuousController.h"
#include "VNNet/Controls/LEDObject.h"
#include "VNNet/Controls/MeterNet.h"
#include "VNNet/Controls/MultiContinuousController.h"
#include "VNNet/Controls/SwitchObject.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/VNNet/Controls/ControlsTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

// Each control kind wired to a subscriber through the system builder, as the program wires them.

namespace {

using vntest::cFrameworkScope;
using vntest::cRecordingEventLogger;
using vntest::cRecordingNetObject;
using vntest::cRunningFramework;
using vntest::cTestControllerDriver;
using vntest::cTestDeltaDriver;
using vntest::cTestLEDDriver;
using vntest::cTestMeterDriver;
using vntest::cTestMultiDriver;
using vntest::cTestSwitchDriver;
using vntest::sSeenMessage;
using vntest::tBytes;
using vntest::WaitUntil;
using vntest::Word;

/// Router and system builder; the test thread delivers.
class ControlsEndToEnd : public ::testing::Test
{
protected:
    /// Delivers until the builder has made every queued link.
    void Settle()
    {
        cFrameworkScope::PollAll();
        // A failed ASSERT leaves only Settle, not the calling test, which carries on with its own
        // checks.
        ASSERT_FALSE(gSystemBuilder->IsBusy());
        ASSERT_EQ(gSystemBuilder->GetQueued(), 0);
    }
    // Polls right after posting the tick, so that a test can check the results as soon as this
    // returns.
    void Tick()
    {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
    }
    static std::vector<tBytes> Payloads(const cRecordingNetObject& object, UWORD method)
    {
        std::vector<tBytes> payloads;
        for (const sSeenMessage& seen : object.Received())
            if (seen.method == method)
                payloads.push_back(seen.payload);
        return payloads;
    }
    /// Queues a link the way the program's own wiring does.
    static void LinkCommand(const char* source, UWORD sourceParam, const char* destination, UWORD destParam, UBYTE sync)
    {
        sParameterLinkingCommand command;
        command.SetSourcePath(source);
        command.SourceParam = sourceParam;
        command.SetDestinationPath(destination);
        command.DestParam = destParam;
        command.Sync = sync;
        gSystemBuilder->AddLinkCommandToList(command, false);
    }

    // Declared before mScope, so it is built first and destroyed last and can take reports while
    // the scope starts and ends.
    cRecordingEventLogger mLogger;
    cFrameworkScope mScope;
};

TEST_F(ControlsEndToEnd, FaderValueReachesItsLinkedParameterAndComesBack)
{
    cTestControllerDriver fader("Fader", 0, 1000);
    cRecordingNetObject gain("Gain", 1);
    // Must be set before Settle, since the sync-up takes the position of that moment. 300 arrives
    // as the bytes 0x01, 0x2C.
    fader.mPosition = 300;
    fader.ReverseLink("Gain", PARAMETER_BASE, 0, true);
    Settle();
    // The sync-up of the new subscriber carries the position, although no tick has read it yet.
    EXPECT_EQ(Payloads(gain, PARAMETER_BASE), std::vector<tBytes>{Word(300)});
    // This tick reads the same 300 that the sync-up already sent, so the count must stay at one.
    Tick();
    EXPECT_EQ(Payloads(gain, PARAMETER_BASE).size(), 1u);

    // Set directly and not through MoveByHand, so the poll returns 480 with changedByUser false;
    // the new value alone must be enough to cause a message.
    fader.mPosition = 480;
    Tick();
    EXPECT_EQ(Payloads(gain, PARAMETER_BASE).back(), Word(480));

    // Both ways: the linked parameter moves the fader, and nothing is echoed back.
    const size_t received = Payloads(gain, PARAMETER_BASE).size();
    gain.ChangeParameter(PARAMETER_BASE, 720);
    cFrameworkScope::PollAll();
    EXPECT_EQ(fader.mPosition, 720);
    Tick();
    EXPECT_EQ(Payloads(gain, PARAMETER_BASE).size(), received);
}

TEST_F(ControlsEndToEnd, EncoderDeltasReachTheirLinkedParameter)
{
    cTestDeltaDriver encoder("Encoder", 0, 100);
    cRecordingNetObject pan("Pan", 1);
    encoder.ReverseLinkDelta("Pan", PARAMETER_BASE, 0, false);
    encoder.UseSlowDeltaGeneration();
    Settle();
    // Each tick takes one entry, so three ticks use up the script. The single expected message
    // holds 5 = 2 + 3; the 4 has not been sent by then.
    encoder.mDeltas = {2, 3, 4};
    Tick();
    Tick();
    Tick();
    EXPECT_EQ(Payloads(pan, PARAMETER_BASE), std::vector<tBytes>{Word(5)});
}

TEST_F(ControlsEndToEnd, SwitchDrivesALampAndTheLampsSubscriber)
{
    cTestSwitchDriver key("Key", true);
    cTestLEDDriver lamp("Lamp");
    cRecordingNetObject panel("Panel", 1);
    key.mState = 1;
    key.ReverseLink("Lamp", PARAMETER_BASE, 0, 1, false);
    // The lamp is the key's subscriber and the panel's source at once, so the panel learns of the
    // key only through the lamp.
    LinkCommand("Lamp", PARAMETER_BASE, "Panel", PARAMETER_BASE, 1);
    Settle();
    // The key's sync-up read the key and lit the lamp.
    EXPECT_EQ(lamp.mWrites, std::vector<UBYTE>{1});
    EXPECT_EQ(Payloads(panel, PARAMETER_BASE), (std::vector<tBytes>{{1}}));

    key.mState = 0;
    Tick();
    EXPECT_EQ(lamp.mWrites, (std::vector<UBYTE>{1, 0}));
    EXPECT_EQ(Payloads(panel, PARAMETER_BASE), (std::vector<tBytes>{{1}, {0}}));
}

/// Sends measured levels as a unit does.
class cLevelSource : public cNetObject
{
public:
    cLevelSource()
        : cNetObject("Input Level", 1, false, false)
    {
    }
    ~cLevelSource() override { Unregister(); }
    // Builds the payload of M_METER_VALUE: the level in two bytes, high byte first, then the jump
    // byte, where 0 keeps the step limits in force. The message member is reused, so without
    // SetLength(0) a second level would be appended to the first.
    void Send(SWORD level)
    {
        mOutgoingMessage.SetLength(0);
        mOutgoingMessage.AppendDataBufferSWORD(level);
        mOutgoingMessage.AppendDataBufferUBYTE(0);
        mOutgoingMessage.SetConnectionId(0xFFFF);
        mOutgoingMessage.SetSource(0xFFFF);
        mOutgoingMessage.SetMethod(PARAMETER_BASE);
        InformOtherObjects(mOutgoingMessage);
    }
};

TEST_F(ControlsEndToEnd, MeterShowsLinkedLevelsAndForwardsThem)
{
    cLevelSource source;
    cTestMeterDriver meter("Input Meter", 32767, -256, false, 0);
    cRecordingNetObject copy("Meter Copy", 1);
    LinkCommand("Input Level", PARAMETER_BASE, "Input Meter", M_METER_VALUE, 0);
    LinkCommand("Input Meter", M_METER_VALUE, "Meter Copy", PARAMETER_BASE, 0);
    Settle();
    source.Send(-1000);
    source.Send(-2000);
    cFrameworkScope::PollAll();
    // The second level may lower the display by 256 at most, so -1000 is followed by -1256 and not
    // -2000. Without peak hold the peak equals the display.
    EXPECT_EQ(meter.mShown, (std::vector<std::pair<SWORD, SWORD>>{{-1000, -1000}, {-1256, -1256}}));
    // The subscriber gets the levels as received, not as displayed: -1000 is 0xFC18 and -2000 is
    // 0xF830.
    EXPECT_EQ(Payloads(copy, PARAMETER_BASE), (std::vector<tBytes>{{0xFC, 0x18, 0}, {0xF8, 0x30, 0}}));
}

TEST_F(ControlsEndToEnd, SelectedAssignmentOfAMultiControllerMovesItsParameter)
{
    cTestSwitchDriver page("Page Select", true);
    // Has to be 1 before Settle, because the synced link takes the selection from the switch at
    // that point.
    page.mState = 1;
    cTestMultiDriver encoder("Multi Encoder", 2, "Page Select");
    cRecordingNetObject gain("Gain", 1);
    cRecordingNetObject pan("Pan", 1);
    for (UBYTE i = 0; i < 2; ++i) {
        const std::string name = "Multi Encoder " + std::to_string(i);
        encoder.SetChild(i, std::make_unique<cMultiCCDriverChild>(&encoder, i, name.c_str()));
        encoder.SetEnabled(i, true);
        encoder.SetRange(i, 0, 100, false);
    }
    encoder.GetChild(0)->ReverseLink("Gain", PARAMETER_BASE, 0, false);
    encoder.GetChild(1)->ReverseLink("Pan", PARAMETER_BASE, 0, false);
    Settle();
    EXPECT_EQ(encoder.GetSelectedIndex(), 1) << "the synced link selects the page's assignment";

    Tick();
    encoder.mDeltas = {7};
    Tick();
    EXPECT_EQ(Payloads(pan, PARAMETER_BASE).back(), Word(7));
    EXPECT_EQ(Payloads(gain, PARAMETER_BASE), std::vector<tBytes>{Word(0)}); // its sync-up only
}

TEST(ControlsRunning, FaderPostedFromTheOwnersThreadReachesItsSubscriber)
{
    cRecordingEventLogger logger;
    cRunningFramework framework(true);
    auto fader = MakeNetObject<cTestControllerDriver>("Fader", 0, 100);
    auto gain = MakeNetObject<cRecordingNetObject>("Gain", 1);
    fader->ReverseLink("Gain", PARAMETER_BASE, 0, false);
    ASSERT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); }));

    // Works on its own copy of the list, so the empty check and back() see the same messages.
    // Looking only at the latest payload lets earlier ones, such as a sync-up, pass.
    auto lastReceived = [&] {
        const std::vector<sSeenMessage> received = gain->Received();
        return received.empty() ? tBytes{} : received.back().payload;
    };
    // The owner posts under the poll lock; the Syscall thread applies and passes it on.
    {
        // The inner block releases the lock before the wait below; holding it there would keep the
        // other thread from delivering.
        cPollLockGuard lock;
        fader->PostContinuousControllerValue(64);
    }
    EXPECT_TRUE(WaitUntil([&] { return lastReceived() == Word(64); }));

    // A move of the control itself is found by the ticks.
    {
        cPollLockGuard lock;
        // A plain member that the ticks read on another thread, hence the lock around the write.
        fader->mPosition = 90;
    }
    EXPECT_TRUE(WaitUntil([&] { return lastReceived() == Word(90); }));

    // Drivers go under the poll lock: a tick must never meet one half destroyed.
    cPollLockGuard lock;
    // Locals are destroyed in reverse order, so without these explicit resets the lock would be
    // released before the fader and the subscriber were gone.
    fader.reset();
    gain.reset();
}

} // namespace
