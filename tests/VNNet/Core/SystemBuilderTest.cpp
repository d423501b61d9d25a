/*
 * Drives cSystemBuilder, which turns commands naming a source and a destination path into link
 * messages, and checks what it sends, counts and reports. A command joins a queue; the builder
 * asks a router for the object behind each path with M_REG_FIND_OBJECT and, with both ends known,
 * sends an add or remove message to the source object. Paths such as "unitA/X" are sought over a
 * connection played by a fake table, which can hold the requests until AnswerHeldFinds, so a test
 * can stop the builder midway and end a connection there. Local messages arrive when the test
 * dispatches them with PollAll or SyscallPollOne. The router's lock is taken before
 * ConnectionTerminated is called or an inform list is read after dispatching.
 */
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/SystemBuilderIdleReports.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

// Reaches into the builder to put it in a given state for the table of transitions.
class cSystemBuilderTestPeer
{
public:
    explicit cSystemBuilderTestPeer(cSystemBuilder& builder)
        : mBuilder(builder)
    {
    }

    // Adds a command together with the queue count and busy state that belong to it, but raises no
    // event, so the builder does not start on it. The test then sets the state itself, or raises
    // eNextLink once all its commands are in.
    void AppendQuietly(const sParameterLinkingCommand& command, bool precached)
    {
        mBuilder.Append(command, command.Bidirect != 0).mPrecached = precached;
        ++mBuilder.mQueued;
        mBuilder.EnterBusy();
    }
    void SetState(cSystemBuilder::eSystemBuilderState state) { mBuilder.mState = state; }
    ULONG Generation() const { return mBuilder.mGeneration; }
    void SetSource(UWORD connectionId, UWORD handle) { mBuilder.mSource = {connectionId, handle}; }
    // Puts the builder in the middle of a precache: the given number of requests is out, no reply
    // is counted yet, and the seek path is the first path, whose reply is due next. The list must
    // not be empty, since its front is read.
    void SetPrecache(const std::vector<std::string>& paths, ULONG sent)
    {
        mBuilder.mPrecacheList = paths;
        mBuilder.mPrecacheRequestsSent = sent;
        mBuilder.mPrecacheRepliesCounted = 0;
        mBuilder.SetSeekPath(paths.front().c_str());
    }
    // Feeds one event straight into the state machine, without a message. With eObjectFound, a and
    // b are the connection and handle of the object found; the tests pass 0xFFFF for both with
    // eNextLink, which has no object to name.
    void Raise(cSystemBuilder::eSystemBuilderEvent event, UWORD a, UWORD b) { mBuilder.ProcessEvent(event, a, b); }
    UWORD SourceConnection() const { return mBuilder.mSource.mConnectionId; }
    UWORD SourceHandle() const { return mBuilder.mSource.mHandle; }
    size_t QueueLength() const { return mBuilder.mQueue.size(); }
    size_t PathCount() const { return mBuilder.mPaths.size(); }

private:
    cSystemBuilder& mBuilder;
};

namespace SystemBuilderTest {
namespace {

using vntest::cFakeConnectionTable;
using vntest::cFrameworkScope;
using vntest::cRecordingEventLogger;
using vntest::cRecordingNetObject;
using vntest::cSendRecorder;
using vntest::sSeenMessage;

using tBuilder = cSystemBuilder;
constexpr auto eDrop = cConnectionTerminatedBehaviourDelegate::eDropTerminatedHostLinks;
constexpr auto eAbort = cConnectionTerminatedBehaviourDelegate::eAbortAllLinks;

// Fills in the two paths and the two methods; the flags and the failure callback keep the
// command's defaults, and a test sets those it needs on the returned copy.
sParameterLinkingCommand Command(const char* source, UWORD sourceParam, const char* destination, UWORD destParam)
{
    sParameterLinkingCommand command;
    command.SetSourcePath(source);
    command.SetDestinationPath(destination);
    command.SourceParam = sourceParam;
    command.DestParam = destParam;
    return command;
}

// Takes ints so that an expected payload can mix literals with expressions such as m >> 8; each
// value is converted to UBYTE on its own, which a braced list of UBYTE would refuse as narrowing.
std::vector<UBYTE> Bytes(std::initializer_list<int> values)
{
    std::vector<UBYTE> bytes;
    for (int value : values)
        bytes.push_back(UBYTE(value));
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// The transition table, cell by cell, through what each action does.

enum eEffect
{
    kNothing,       // action 0
    kActionError,   // action 1
    kSeekSource,    // action 2
    kStoreSeekDest, // action 3
    kSeekDest,      // action 4
    kLink,          // action 5
    kPrecache,      // action 6
    kCountReply,    // action 7
};

// One cell of the table: the event raised in the given state must lead to the next state and show
// the given effect.
struct sTransitionCase
{
    tBuilder::eSystemBuilderState state;
    tBuilder::eSystemBuilderEvent event;
    tBuilder::eSystemBuilderState next;
    eEffect effect;
};

// Found by GoogleTest through the argument's namespace; it makes a failure name the state and
// event instead of dumping the bytes of the struct.
void PrintTo(const sTransitionCase& c, std::ostream* os)
{
    *os << "state " << c.state << " event " << c.event;
}

class SystemBuilderTransitionTest : public ::testing::TestWithParam<sTransitionCase>
{
protected:
    // The builder under test is a local of the test body, so it is destroyed while this scope
    // still exists.
    cFrameworkScope mScope{false};
};

TEST_P(SystemBuilderTransitionTest, NextStateAndAction)
{
    const sTransitionCase& c = GetParam();
    cRecordingEventLogger log;
    tBuilder builder("Test Builder", 0, 200, eDrop, nullptr);
    cSystemBuilderTestPeer peer(builder);
    sParameterLinkingCommand head = Command("unitA/Src", PARAMETER_BASE, "Dst", PARAMETER_BASE + 1);
    peer.AppendQuietly(head, true);
    peer.SetState(c.state);
    // Every cell starts with the source known as handle 7, and the event below carries handle 9.
    // Which of the two is found afterwards tells whether the action stored the event's object or
    // kept the earlier one.
    peer.SetSource(0, 7);
    if (c.state == tBuilder::ePrecaching)
        peer.SetPrecache({"unitA/P1", "unitA/P2"}, 2);

    // Recording starts after the setup, so the messages checked below come from the single event
    // raised next.
    cSendRecorder sent(true);
    peer.Raise(c.event, 0, 9);

    EXPECT_EQ(builder.GetState(), c.next);
    const std::vector<sSeenMessage> messages = sent.Messages();
    EXPECT_EQ(log.Contains("ACTION_ERROR"), c.effect == kActionError);
    // Expects exactly one lookup, sent to object 0 on connection 0 and carrying the whole path,
    // host prefix included. A precache request need not show as a pending seek. A failed ASSERT
    // leaves only this lambda, not the test, so the checks after the call still run.
    auto expectOneFind = [&](const std::string& path) {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].method, M_REG_FIND_OBJECT);
        EXPECT_EQ(messages[0].connectionId, 0);
        EXPECT_EQ(messages[0].destination, 0);
        EXPECT_EQ(messages[0].source, builder.GetHandle());
        EXPECT_EQ(messages[0].Text(), path);
        EXPECT_TRUE(builder.IsSeekPending() || c.effect == kPrecache);
    };
    switch (c.effect) {
    // Neither of these sends anything or touches the queue; the logged ACTION_ERROR, checked
    // above, is what tells them apart.
    case kNothing:
    case kActionError:
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(peer.QueueLength(), 1u);
        break;
    // Both ask for the head's source first, and the next state checked above separates them. The
    // precache sends one request and not two because "Dst" names no host.
    case kSeekSource:
    case kPrecache: expectOneFind("unitA/Src"); break;
    case kStoreSeekDest:
        expectOneFind("Dst");
        // The event's handle 9 has replaced the 7 set before.
        EXPECT_EQ(peer.SourceConnection(), 0);
        EXPECT_EQ(peer.SourceHandle(), 9);
        break;
    case kSeekDest:
        expectOneFind("Dst");
        // The lookup is repeated for the destination only; the source found earlier must survive
        // it, or the link would go to the wrong object.
        EXPECT_EQ(peer.SourceHandle(), 7);
        break;
    case kLink:
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].method, M_OBJECT_ADD_TO_INFORM_LIST);
        EXPECT_EQ(messages[0].destination, 7);
        // The message goes to the source, handle 7, and describes the other end: handle 9 from the
        // event, then the destination's method 0x1001 and the source's own 0x1000, then the
        // datagram and sync flags, both 0.
        EXPECT_EQ(messages[0].payload, Bytes({0, 0, 0, 9, 0x10, 0x01, 0x10, 0x00, 0, 0}));
        EXPECT_EQ(peer.QueueLength(), 0u);
        EXPECT_FALSE(builder.IsBusy());
        EXPECT_EQ(builder.GetMade(), 1u);
        break;
    // One of the two outstanding replies is in, so the builder stays in precaching, sends nothing
    // new and moves its seek path on to the second path, to which the next reply belongs.
    case kCountReply:
        EXPECT_TRUE(messages.empty());
        EXPECT_STREQ(builder.GetSeekPath(), "unitA/P2");
        break;
    }
}

using S = tBuilder::eSystemBuilderState;
using E = tBuilder::eSystemBuilderEvent;
// One row for each pair of the four states and five events used here. eNextLink leads to
// eFindingSource from all four states, and an action error ends in eIdle. eObjectNotFound keeps
// the state and repeats the lookup while an end is sought, but counts as a reply while precaching.
// A change to the builder's table needs the matching row changed here.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemBuilderTransitionTest,
    ::testing::Values(sTransitionCase{S::eIdle, E::eObjectFound, S::eIdle, kActionError},
                      sTransitionCase{S::eIdle, E::eObjectNotFound, S::eIdle, kActionError},
                      sTransitionCase{S::eIdle, E::eNextLink, S::eFindingSource, kSeekSource},
                      sTransitionCase{S::eIdle, E::eRemoteCacheMiss, S::eIdle, kActionError},
                      sTransitionCase{S::eIdle, E::ePrecacheComplete, S::eIdle, kActionError},
                      sTransitionCase{S::eFindingSource, E::eObjectFound, S::eFindingDestination, kStoreSeekDest},
                      sTransitionCase{S::eFindingSource, E::eObjectNotFound, S::eFindingSource, kSeekSource},
                      sTransitionCase{S::eFindingSource, E::eNextLink, S::eFindingSource, kSeekSource},
                      sTransitionCase{S::eFindingSource, E::eRemoteCacheMiss, S::ePrecaching, kPrecache},
                      sTransitionCase{S::eFindingSource, E::ePrecacheComplete, S::eIdle, kActionError},
                      sTransitionCase{S::eFindingDestination, E::eObjectFound, S::eIdle, kLink},
                      sTransitionCase{S::eFindingDestination, E::eObjectNotFound, S::eFindingDestination, kSeekDest},
                      sTransitionCase{S::eFindingDestination, E::eNextLink, S::eFindingSource, kSeekSource},
                      sTransitionCase{S::eFindingDestination, E::eRemoteCacheMiss, S::eIdle, kActionError},
                      sTransitionCase{S::eFindingDestination, E::ePrecacheComplete, S::eIdle, kActionError},
                      sTransitionCase{S::ePrecaching, E::eObjectFound, S::ePrecaching, kCountReply},
                      sTransitionCase{S::ePrecaching, E::eObjectNotFound, S::ePrecaching, kCountReply},
                      sTransitionCase{S::ePrecaching, E::eNextLink, S::eFindingSource, kSeekSource},
                      sTransitionCase{S::ePrecaching, E::eRemoteCacheMiss, S::eIdle, kActionError},
                      sTransitionCase{S::ePrecaching, E::ePrecacheComplete, S::eIdle, kNothing}));

// ---------------------------------------------------------------------------------------------
// Links between local objects, end to end (dispatched by hand).

class SystemBuilderLinkTest : public ::testing::Test
{
protected:
    // With true the scope also supplies gSystemBuilder, on which the tests of this fixture work;
    // the tests that pass false make a builder of their own.
    cFrameworkScope mScope{true};
};

// The bidirect field is passed as the argument of AddLinkCommandToList, while the other flags are
// copied into the command.
struct sPayloadCase
{
    const char* label;
    UBYTE remove;
    bool bidirect;
    UBYTE datagram;
    UBYTE sync;
};

class SystemBuilderPayloadTest : public SystemBuilderLinkTest, public ::testing::WithParamInterface<sPayloadCase>
{
};

// Source "Fader" parameter 2 (method 0x1002) to destination "Meter" under method 0x1005.
TEST_P(SystemBuilderPayloadTest, LinkMessagesByteForByte)
{
    const sPayloadCase& c = GetParam();
    cRecordingNetObject fader("Fader", 4);
    cRecordingNetObject meter("Meter", 8);
    const int f = fader.GetHandle();
    const int m = meter.GetHandle();
    if (c.remove) {
        // Made first, so that there is something to take away.
        gSystemBuilder->AddLinkCommandToList(Command("Fader", 0x1002, "Meter", 0x1005), c.bidirect);
        cFrameworkScope::PollAll();
    }

    // Made after the first link is in place, so a removal case does not count the messages that
    // set it up.
    cSendRecorder sent;
    sParameterLinkingCommand command = Command("Fader", 0x1002, "Meter", 0x1005);
    command.Remove = c.remove;
    command.DataGram = c.datagram;
    command.Sync = c.sync;
    command.Bidirect = !c.bidirect; // the argument decides, not the copy
    gSystemBuilder->AddLinkCommandToList(command, c.bidirect);
    cFrameworkScope::PollAll();

    const UWORD method = c.remove ? M_OBJECT_REMOVE_FROM_INFORM_LIST : M_OBJECT_ADD_TO_INFORM_LIST;
    const std::vector<sSeenMessage> links = sent.WithMethod(method);
    ASSERT_EQ(links.size(), c.bidirect ? 2u : 1u);
    EXPECT_EQ(links[0].connectionId, 0);
    EXPECT_EQ(links[0].destination, f);
    EXPECT_EQ(links[0].source, gSystemBuilder->GetHandle());
    // Numbers go high byte first: a meter with handle 0x0103 would give 1, 3 after the two leading
    // zeros. Its method 0x1005 comes before the fader's 0x1002. A removal sends both flags as 0
    // even if the command sets them, which the RemoveBoth case tries.
    EXPECT_EQ(links[0].payload, Bytes({0, 0, m >> 8, m & 0xFF, 0x10, 0x05, 0x10, 0x02, c.remove ? 0 : c.datagram,
                                       c.remove ? 0 : c.sync}));
    if (c.bidirect) {
        // The way back is a second message, sent to the meter, with handles and methods swapped.
        // It keeps the datagram flag but never asks for a sync: MakeBoth ends its first payload in
        // 1, 1 and its second in 1, 0.
        EXPECT_EQ(links[1].destination, m);
        EXPECT_EQ(links[1].payload,
                  Bytes({0, 0, f >> 8, f & 0xFF, 0x10, 0x02, 0x10, 0x05, c.remove ? 0 : c.datagram, 0}));
    }
    for (const sSeenMessage& message : sent.Messages())
        EXPECT_EQ(message.connectionId, 0) << "local objects need no network traffic";

    std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
    const UWORD expected = c.remove ? 0 : 1;
    // The subscription is kept by the source, so the fader has the entry; the meter has one of its
    // own only if the link runs both ways.
    EXPECT_EQ(fader.GetNumberOfInformListItems(0x1002), expected);
    EXPECT_EQ(meter.GetNumberOfInformListItems(0x1005), c.bidirect ? expected : 0);
    if (!c.remove) {
        const std::vector<sInformListEntry> entries = fader.GetInformList(0x1002);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].mHandle, m);
        EXPECT_EQ(entries[0].mDestinationMethod, 0x1005);
        EXPECT_EQ(entries[0].mDatagram, c.datagram);
        // The destination keeps a record of its source as well: one reference to the fader on
        // connection 0, and still one when the link runs both ways.
        EXPECT_EQ(meter.GetDeleteListRefCount(0, UWORD(f)), 1);
        EXPECT_EQ(meter.CountReceived(0x1005), c.sync ? 1 : 0) << "sync-up answers the new subscriber once";
    }
    EXPECT_EQ(gSystemBuilder->GetQueued(), 0);
    EXPECT_FALSE(gSystemBuilder->IsBusy());
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemBuilderPayloadTest,
                         ::testing::Values(sPayloadCase{"Make", 0, false, 0, 0},
                                           sPayloadCase{"MakeDatagramSync", 0, false, 1, 1},
                                           sPayloadCase{"MakeBoth", 0, true, 1, 1},
                                           sPayloadCase{"Remove", 1, false, 0, 0},
                                           sPayloadCase{"RemoveBoth", 1, true, 1, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SystemBuilderLinkTest, ChangesFlowOverAMadeLinkAndCountersAddUp)
{
    cRecordingNetObject fader("Fader", 4);
    std::vector<std::unique_ptr<cRecordingNetObject>> meters;
    for (int i = 0; i < 5; ++i) {
        meters.push_back(std::make_unique<cRecordingNetObject>(("Meter " + std::to_string(i)).c_str(), 1));
        gSystemBuilder->AddLinkCommandToList(Command("Fader", 0x1000, meters.back()->GetName(), 0x1000), false);
    }
    // Nothing has been dispatched yet, so all five commands are still queued, the one being worked
    // on included.
    EXPECT_EQ(gSystemBuilder->GetQueued(), 5);
    EXPECT_TRUE(gSystemBuilder->IsBusy());
    cFrameworkScope::PollAll();
    // Requested and made are running totals while queued is what is left, so five finished
    // commands give 5, 5 and 0.
    EXPECT_EQ(gSystemBuilder->GetRequested(), 5u);
    EXPECT_EQ(gSystemBuilder->GetMade(), 5u);
    EXPECT_EQ(gSystemBuilder->GetQueued(), 0);
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    EXPECT_EQ(gSystemBuilder->GetState(), cSystemBuilder::eIdle);

    fader.ChangeParameter(0x1000, 0x8600);
    cFrameworkScope::PollAll();
    for (const auto& meter : meters) {
        const std::vector<sSeenMessage> received = meter->Received();
        // No command asked for a sync, so the change itself must be the one message each meter has
        // received under this method.
        ASSERT_EQ(meter->CountReceived(0x1000), 1) << meter->GetName();
        EXPECT_EQ(received.back().payload, Bytes({0x86, 0x00}));
        EXPECT_EQ(received.back().source, fader.GetHandle());
    }
}

TEST_F(SystemBuilderLinkTest, MissingObjectIsSoughtOncePerTickAndLinkedWhenItAppears)
{
    cRecordingEventLogger log;
    cRecordingNetObject fader("Fader", 1);
    cSendRecorder sent;
    gSystemBuilder->AddLinkCommandToList(Command("Fader", 0x1000, "Late Meter", 0x1000), false);

    // Without ticks the missing object is not asked for again and again: the queue runs dry.
    EXPECT_LT(cFrameworkScope::PollAll(), 20);
    EXPECT_EQ(sent.FindRequestsFor("Late Meter"), 1);
    // Each tick allows one more lookup, so after the third tick the total is 1 + 3 = 4. The bound
    // on PollAll would catch a builder that asks again as soon as it hears that the object is
    // missing.
    for (int tick = 1; tick <= 5; ++tick) {
        cFrameworkScope::PostTick();
        EXPECT_LT(cFrameworkScope::PollAll(), 20);
        EXPECT_EQ(sent.FindRequestsFor("Late Meter"), 1 + tick) << "one more lookup per tick";
    }
    // A missing destination keeps the builder in eFindingDestination, so only that end is asked
    // for again.
    EXPECT_EQ(sent.FindRequestsFor("Fader"), 1) << "the source stays resolved";
    const auto reports = log.Reports();
    // Six lookups have failed by now, the first and one for each of the five ticks, yet the report
    // may appear just once, or a missing object would fill the log.
    int cantFind = 0;
    for (const auto& report : reports)
        cantFind += report.text.contains("Can't find = \"Late Meter\"") ? 1 : 0;
    EXPECT_EQ(cantFind, 1) << "reported once per command";
    EXPECT_TRUE(log.Contains("mSourcePath = \"Fader\", mDestinationPath = \"Late Meter\""));
    // 4096 is method 0x1000 printed in decimal.
    EXPECT_TRUE(log.Contains("SourceParam: 4096,  DestParam: 4096,  Remove: False,  Sync: False,  Bidirect: False,  "
                             "DataGram: False,"));
    EXPECT_TRUE(gSystemBuilder->IsBusy());

    cRecordingNetObject meter("Late Meter", 1);
    // A lookup is repeated only with a tick, so one is posted to let the builder find the new
    // object.
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
    std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
    EXPECT_EQ(fader.GetNumberOfInformListItems(0x1000), 1);
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    EXPECT_EQ(gSystemBuilder->GetMade(), 1u);
}

// A command whose object is missing normally waits for ticks. Two kinds do not: a removal, which
// has nothing to take away, and a command with a failure callback, which hands the decision to its
// caller. No tick is posted here, so both must give way within one PollAll.
TEST_F(SystemBuilderLinkTest, RemoveOrCallbackEndsAMissingObjectsCommand)
{
    cRecordingEventLogger log;
    cRecordingNetObject fader("Fader", 1);
    sParameterLinkingCommand removal = Command("Fader", 0x1000, "Gone", 0x1000);
    removal.Remove = 1;
    std::vector<std::string> failed;
    sParameterLinkingCommand withCallback = Command("Missing", 0x1000, "Fader", 0x1000);
    // The callback receives the failed command, so one handler can serve several commands and tell
    // them apart by their paths.
    withCallback.mLinkFailedCallback = [&failed](sParameterLinkingCommand* command) {
        failed.push_back(command->mSourcePath);
    };
    cRecordingNetObject other("Other", 1);
    gSystemBuilder->AddLinkCommandToList(removal, false);
    gSystemBuilder->AddLinkCommandToList(withCallback, false);
    gSystemBuilder->AddLinkCommandToList(Command("Fader", 0x1000, "Other", 0x1000), false);
    cFrameworkScope::PollAll();

    EXPECT_EQ(failed, std::vector<std::string>{"Missing"});
    EXPECT_TRUE(log.Contains("Can't find = \"Gone\"")) << "a removal is reported, then dropped";
    EXPECT_FALSE(log.Contains("Can't find = \"Missing\"")) << "the callback takes the place of the report";
    // Made counts the commands that are finished with, not the links sent: the dropped removal,
    // the failed command and the one real link give 3.
    EXPECT_EQ(gSystemBuilder->GetMade(), 3u);
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
    EXPECT_EQ(fader.GetNumberOfInformListItems(0x1000), 1) << "the command behind them still goes on";
}

// A link to an object that went before the link was made (a stereo pair made mono again right
// after it turned stereo), withdrawn by a removal queued behind it: sought for ever, it held every
// later command and the builder stayed busy. A removal of another parameter withdraws nothing.
TEST_F(SystemBuilderLinkTest, MissingObjectsLinkWithdrawnBehindItIsDroppedAndTheRestGoOn)
{
    cRecordingEventLogger log;
    cRecordingNetObject fader("Fader", 2);
    cRecordingNetObject other("Other", 1);
    sParameterLinkingCommand removal = Command("Gone", 0x1000, "Fader", 0x1000);
    removal.Remove = 1;
    gSystemBuilder->AddLinkCommandToList(Command("Gone", 0x1000, "Fader", 0x1000), true);
    gSystemBuilder->AddLinkCommandToList(Command("Fader", 0x1000, "Other", 0x1000), false);
    // It names the same ends and parameters as the first command and has the same direction flag,
    // so it withdraws that link. No tick is posted: the first failed lookup must be enough to drop
    // the command and reach the one behind it.
    gSystemBuilder->AddLinkCommandToList(removal, true);
    cFrameworkScope::PollAll();
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    EXPECT_EQ(gSystemBuilder->GetQueued(), 0);
    EXPECT_TRUE(log.Contains("Can't find = \"Gone\"")) << "still reported";
    {
        std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
        EXPECT_EQ(fader.GetNumberOfInformListItems(0x1000), 1) << "the command between them is made";
    }

    // Differs from the link only in the destination parameter, 0x1001 instead of 0x1000. That
    // alone must keep it from withdrawing the link, which therefore holds the head of the queue
    // through the three ticks below.
    sParameterLinkingCommand otherRemoval = Command("Gone", 0x1000, "Fader", 0x1001);
    otherRemoval.Remove = 1;
    gSystemBuilder->AddLinkCommandToList(Command("Gone", 0x1000, "Fader", 0x1000), true);
    gSystemBuilder->AddLinkCommandToList(otherRemoval, true);
    for (int tick = 0; tick < 3; ++tick) {
        cFrameworkScope::PostTick();
        cFrameworkScope::PollAll();
    }
    EXPECT_TRUE(gSystemBuilder->IsBusy()) << "still sought: its own link was not withdrawn";
    cRecordingNetObject late("Gone", 1);
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
    // The unrelated removal behind it has run as well, since the builder is no longer busy, and
    // has left this entry alone.
    EXPECT_EQ(late.GetNumberOfInformListItems(0x1000), 1) << "made once the object is there";
}

// A failure callback that aborts everything and queues a fresh command: the fresh command takes
// the freed place at the head and must not be dropped as though it were the failed one.
TEST_F(SystemBuilderLinkTest, CommandQueuedByAnAbortingCallbackIsStillMade)
{
    cRecordingNetObject fader("Fader", 1);
    cRecordingNetObject other("Other", 1);
    int callbacks = 0;
    sParameterLinkingCommand failing = Command("Missing", 0x1000, "Fader", 0x1000);
    // Runs while the builder is still dealing with the failed command, so the queue is emptied and
    // refilled underneath it. After the call the head can be a different command from the one that
    // failed.
    failing.mLinkFailedCallback = [&callbacks](sParameterLinkingCommand*) {
        ++callbacks;
        gSystemBuilder->AbortAllLinksAndExitbusy();
        gSystemBuilder->AddLinkCommandToList(Command("Fader", 0x1000, "Other", 0x1000), false);
    };
    gSystemBuilder->AddLinkCommandToList(failing, false);
    cFrameworkScope::PollAll();

    // The abort inside the callback does not call it a second time for the same command.
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(gSystemBuilder->GetMade(), 1u) << "the queued command, not the aborted one";
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
    EXPECT_EQ(fader.GetNumberOfInformListItems(0x1000), 1);
}

// A connection queues tens of thousands of links among a few hundred objects: each path is kept
// once, every command still reads back as queued, and the table starts afresh with a new queue.
TEST_F(SystemBuilderLinkTest, QueuedCommandsShareTheirPathsAndReadBackWhole)
{
    // Nothing is dispatched in this test, so no lookup is answered and the queue stays as it was
    // filled.
    cSystemBuilderTestPeer peer(*gSystemBuilder);
    for (int i = 0; i < 300; ++i) {
        sParameterLinkingCommand command =
            Command("Unbuilt Source", UWORD(0x1000 + i), ("Unbuilt Meter " + std::to_string(i % 3)).c_str(), 0x1000);
        command.DataGram = UBYTE(i % 2);
        gSystemBuilder->AddLinkCommandToList(command, i % 2 == 0);
    }
    EXPECT_EQ(peer.QueueLength(), 300u);
    // One source and three destinations, as i % 3 gives 0, 1 or 2: four paths for 300 commands,
    // where separate copies would make 600.
    EXPECT_EQ(peer.PathCount(), 4u);
    // Command 0 is read back: i = 0 gives source parameter 0x1000, datagram 0 and meter 0, and the
    // argument i % 2 == 0 is true, so Bidirect reads 1.
    const sParameterLinkingCommand head = gSystemBuilder->GetHead();
    EXPECT_STREQ(head.mSourcePath, "Unbuilt Source");
    EXPECT_STREQ(head.mDestinationPath, "Unbuilt Meter 0");
    EXPECT_EQ(head.SourceParam, 0x1000);
    EXPECT_EQ(head.DataGram, 0);
    EXPECT_EQ(head.Bidirect, 1);

    gSystemBuilder->AbortAllLinksAndExitbusy();
    gSystemBuilder->AddLinkCommandToList(Command("Other Source", 0x1001, "Other Meter", 0x1002), false);
    EXPECT_EQ(peer.PathCount(), 2u) << "the paths of the aborted commands went with them";
    EXPECT_STREQ(gSystemBuilder->GetHead().mDestinationPath, "Other Meter");
    gSystemBuilder->AbortAllLinksAndExitbusy();
}

// The stray reply comes from object 0 on connection 0, the router a local lookup would ask, so
// only the lack of a lookup marks it as stray. Passed on as eObjectFound it would log ACTION_ERROR
// in eIdle; the clean log shows that it is dropped before the state machine.
TEST_F(SystemBuilderLinkTest, StrayReplyWhileIdleIsIgnoredAndAbortLetsTheNextCommandStart)
{
    cRecordingEventLogger log;
    cVNNetMessage stray;
    stray.SetConnectionId(0);
    stray.SetDestination(gSystemBuilder->GetHandle());
    stray.SetSource(0);
    stray.SetMethod(M_REPLY_OK);
    stray.AppendDataBufferUWORD(3);
    gRegistryRouter->PostLocalMessage(stray);
    cFrameworkScope::PollAll();
    EXPECT_EQ(gSystemBuilder->GetState(), cSystemBuilder::eIdle);
    EXPECT_FALSE(log.Contains("ACTION_ERROR"));

    gSystemBuilder->AddLinkCommandToList(Command("A", 0x1000, "B", 0x1000), false);
    gSystemBuilder->AddLinkCommandToList(Command("C", 0x1000, "D", 0x1000), false);
    gSystemBuilder->AbortAllLinksAndExitbusy();
    EXPECT_EQ(gSystemBuilder->GetQueued(), 0);
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    // With an empty queue GetHead still returns a command, one with empty paths.
    EXPECT_STREQ(gSystemBuilder->GetHead().mSourcePath, "");

    cSendRecorder sent;
    gSystemBuilder->AddLinkCommandToList(Command("E", 0x1000, "F", 0x1000), false);
    // The lookup has gone out without any PollAll, so it was sent from within
    // AddLinkCommandToList. An abort that left the builder looking busy would keep it from
    // starting here.
    EXPECT_EQ(sent.FindRequestsFor("E"), 1) << "starts at once";
    EXPECT_STREQ(gSystemBuilder->GetHead().mSourcePath, "E");
    EXPECT_EQ(gSystemBuilder->GetState(), cSystemBuilder::eFindingSource);
}

// ---------------------------------------------------------------------------------------------
// Remote paths: precaching and lost connections.

class SystemBuilderRemoteTest : public SystemBuilderLinkTest
{
protected:
    // Lookups are held and not answered at once, so each test decides when the remote side replies
    // and can look at the builder while it waits.
    SystemBuilderRemoteTest()
    {
        mTable.AddHost("unitA", 3);
        mTable.SetAnswerFindsAtOnce(false);
    }
    // Three digits with leading zeros, so 7 with prefix "P" gives "P007", and the paths sort in
    // the order of their numbers up to 999.
    static std::string Path(const char* prefix, int i)
    {
        char path[32];
        std::snprintf(path, sizeof path, "%s%03d", prefix, i);
        return path;
    }
    /// The link requests sent over the connections.
    std::vector<sSeenMessage> LinksSent() const
    {
        std::vector<sSeenMessage> links;
        for (const sSeenMessage& message : mTable.Sent())
            if (message.method == M_OBJECT_ADD_TO_INFORM_LIST)
                links.push_back(message);
        return links;
    }

    // Built after the scope in the base class and destroyed before it, so the framework exists for
    // the whole life of the table.
    cFakeConnectionTable mTable;
};

TEST_F(SystemBuilderRemoteTest, RemotePathsAreRequestedInBatches)
{
    cRecordingNetObject local("Local Strip", 1);
    // 250 commands naming 300 distinct remote paths: 50 with both ends remote, 200 with one.
    for (int i = 0; i < 300; ++i)
        mTable.AddRemoteObject("unitA", Path("P", i), UWORD(100 + i));
    // Commands 0 to 49 pair P000 to P049 with P250 to P299, and the rest link P050 to P249 to the
    // local object. That names each of the 300 remote paths exactly once.
    for (int i = 0; i < 250; ++i) {
        const std::string source = "unitA/" + Path("P", i);
        const std::string destination = i < 50 ? "unitA/" + Path("P", 250 + i) : std::string("Local Strip");
        gSystemBuilder->AddLinkCommandToList(Command(source.c_str(), 0x1000, destination.c_str(), 0x1000), false);
    }
    std::vector<int> batches;
    // Each round dispatches, notes how many lookups are waiting, then answers them. The limit of
    // 20 ends the test with a failure instead of a hang if the builder never finishes.
    for (int round = 0; round < 20 && gSystemBuilder->IsBusy(); ++round) {
        cFrameworkScope::PollAll();
        batches.push_back(mTable.HeldFindCount());
        mTable.AnswerHeldFinds();
    }
    cFrameworkScope::PollAll();

    // The first command alone, the next 200 paths together, then the rest.
    ASSERT_GE(batches.size(), 3u);
    // The first command started as soon as it was queued, before the others were there, so its
    // batch holds only its own two paths, P000 and P250. If the second batch has exactly 200, the
    // third has 300 - 2 - 200 = 98.
    EXPECT_EQ(batches[0], 2);
    EXPECT_GE(batches[1], 200);
    EXPECT_EQ(batches[2], 300 - 2 - batches[1]);
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    EXPECT_EQ(gSystemBuilder->GetMade(), 250u);
    const std::vector<sSeenMessage> links = LinksSent();
    EXPECT_EQ(links.size(), 250u);
    // Every source is remote, so each link leaves over connection 3 to one of the unit's objects,
    // whose handles start at 100.
    for (const sSeenMessage& link : links) {
        EXPECT_EQ(link.connectionId, 3);
        EXPECT_GE(link.destination, 100);
    }
}

// A lookup is answered only by the router asked; before, a reply from another connection or
// object while the builder looked named the object it linked.
TEST_F(SystemBuilderRemoteTest, RepliesFromAnyoneButTheRouterAskedAreNoAnswer)
{
    mTable.AddHost("unitB", 4);
    cRecordingNetObject local("Local Strip", 1);
    mTable.AddRemoteObject("unitA", "Fader", 100);
    gSystemBuilder->AddLinkCommandToList(Command("unitA/Fader", 0x1000, "Local Strip", 0x1000), false);
    cFrameworkScope::PollAll();
    ASSERT_EQ(mTable.HeldFindCount(), 1);
    // Each reply is wrong in another way: the router of a different unit, an ordinary object on
    // the right connection, and a local object. All carry handle 55, so a link to 55 instead of
    // 100 would show that one had been taken.
    for (const auto& [connectionId, source] : {std::pair<UWORD, UWORD>{4, 0}, {3, 9}, {0, 9}}) {
        cVNNetMessage forged;
        forged.SetConnectionId(connectionId);
        forged.SetDestination(gSystemBuilder->GetHandle());
        forged.SetSource(source);
        forged.SetMethod(M_REPLY_OK);
        forged.AppendDataBufferUWORD(55);
        gRegistryRouter->PostLocalMessage(forged);
    }
    cFrameworkScope::PollAll();
    EXPECT_EQ(gSystemBuilder->GetMade(), 0u);
    EXPECT_TRUE(gSystemBuilder->IsBusy());

    // The real request is still held after the three replies, and its answer must still be
    // accepted.
    ASSERT_EQ(mTable.AnswerHeldFinds(), 1);
    cFrameworkScope::PollAll();
    EXPECT_EQ(gSystemBuilder->GetMade(), 1u);
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    const std::vector<sSeenMessage> links = LinksSent();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].connectionId, 3);
    EXPECT_EQ(links[0].destination, 100);
}

TEST_F(SystemBuilderRemoteTest, LostHostDropsItsCommandsAtTheHeadAndTheLocalOneGoesOn)
{
    cRecordingNetObject fader("Fader", 1);
    cRecordingNetObject meter("Meter", 1);
    int callbacks = 0;
    sParameterLinkingCommand first = Command("unitA/X", 0x1000, "Meter", 0x1000);
    first.mLinkFailedCallback = [&callbacks](sParameterLinkingCommand*) { ++callbacks; };
    gSystemBuilder->AddLinkCommandToList(first, false);
    gSystemBuilder->AddLinkCommandToList(Command("Meter", 0x1000, "unitA/Y", 0x1000), false);
    // The first command that does not name the lost host. The two ahead of it name the host as
    // source or as destination, and both kinds must go.
    gSystemBuilder->AddLinkCommandToList(Command("Fader", 0x1000, "Meter", 0x1000), false);
    gSystemBuilder->AddLinkCommandToList(Command("unitA/Z", 0x1000, "Meter", 0x1000), false);
    cFrameworkScope::PollAll();
    ASSERT_EQ(gSystemBuilder->GetState(), cSystemBuilder::ePrecaching);
    ASSERT_GT(mTable.HeldFindCount(), 0);

    {
        std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
        gRegistryRouter->ConnectionTerminated(3, true);
    }
    // Only the first command has a callback; the second is dropped without one, and both count as
    // made.
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(gSystemBuilder->GetMade(), 2u);
    EXPECT_STREQ(gSystemBuilder->GetHead().mSourcePath, "Fader");
    // The local link is made, then the builder moves on to unitA/Z. Its lookup gets no answer
    // here, so that command stays at the head.
    cFrameworkScope::PollAll();
    {
        std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
        EXPECT_EQ(fader.GetNumberOfInformListItems(0x1000), 1);
    }
    EXPECT_EQ(gSystemBuilder->GetMade(), 3u);
    EXPECT_STREQ(gSystemBuilder->GetHead().mSourcePath, "unitA/Z") << "behind a local command: not dropped";
}

TEST_F(SystemBuilderRemoteTest, LostHostWhileFindingADestinationDropsItsCommandsAndEmptiesTheCaches)
{
    cRecordingNetObject fader("Fader", 1);
    cRecordingNetObject meter("Meter", 1);
    mTable.AddRemoteObject("unitA", "W", 0x51);
    int callbacks = 0;
    // "unitA/Y" does not exist: after the precache the destination is sought and the request waits.
    sParameterLinkingCommand first = Command("unitA/W", 0x1000, "unitA/Y", 0x1000);
    first.mLinkFailedCallback = [&callbacks](sParameterLinkingCommand*) { ++callbacks; };
    gSystemBuilder->AddLinkCommandToList(first, false);
    gSystemBuilder->AddLinkCommandToList(Command("Fader", 0x1000, "unitA/W", 0x1000), false);
    gSystemBuilder->AddLinkCommandToList(Command("Meter", 0x1000, "Fader", 0x1000), false);
    cFrameworkScope::PollAll();
    // The precache asks for both paths, and the missing one is answered too. The builder then
    // takes the source from what it learned and asks for the destination once more, which is the
    // single request held below.
    ASSERT_EQ(mTable.AnswerHeldFinds(), 2);
    cFrameworkScope::PollAll();
    ASSERT_EQ(gSystemBuilder->GetState(), cSystemBuilder::eFindingDestination);
    ASSERT_EQ(mTable.HeldFindCount(), 1);
    UWORD connectionId = 0;
    UWORD handle = 0;
    ASSERT_TRUE(gSystemBuilder->TryCacheFind("unitA/W", connectionId, handle));
    EXPECT_EQ(connectionId, 3);

    {
        std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
        gRegistryRouter->ConnectionTerminated(3, true);
    }
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(gSystemBuilder->GetMade(), 2u) << "both commands naming the lost host count as made";
    EXPECT_STREQ(gSystemBuilder->GetHead().mSourcePath, "Meter");
    // The entry must go with the connection: the second command also names unitA/W, and a handle
    // kept from before would be used over a connection that has ended.
    EXPECT_FALSE(gSystemBuilder->TryCacheFind("unitA/W", connectionId, handle));
    cFrameworkScope::PollAll();
    // The remaining command is purely local, so losing the host must not stop it.
    EXPECT_EQ(gSystemBuilder->GetMade(), 3u);
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    for (const sSeenMessage& message : mTable.Sent())
        EXPECT_NE(message.method, M_OBJECT_ADD_TO_INFORM_LIST) << "nothing linked over the lost connection";
    std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
    EXPECT_EQ(meter.GetNumberOfInformListItems(0x1000), 1);
}

/// A table with a second connection from a host besides its route (an address check's probe, or
/// the host's own link to this process): the router reaches the host over the route, the first.
class cTwoLinkConnectionTable : public cFakeConnectionTable
{
public:
    cTwoLinkConnectionTable(std::string host, UWORD other)
        : mHost(std::move(host))
        , mOther(other)
    {
    }
    // Only the way from connection to name is changed, so both connections give the same host. The
    // way from name to connection stays with the base class and still leads to the connection
    // added with AddHost.
    std::string GetHostNameFromConnectionID(UWORD connectionId) override
    {
        return connectionId == mOther ? mHost : cFakeConnectionTable::GetHostNameFromConnectionID(connectionId);
    }

private:
    std::string mHost;
    UWORD mOther;
};

// Another connection from a unit's address ends while the builder works the links to that unit
// (a connection by address and its probe, or a reconnection and the old link's late end): the
// unit is still reached over its route, so its links are made there, none counted as made
// unsent. They used to be dropped as for a lost unit, and the unit never heard of them: the
// editor's user profiles never arrived. The route's own end still drops them.
TEST(SystemBuilderOtherLinkTest, AnotherConnectionFromTheHostEndingLeavesItsLinksToBeMade)
{
    struct sEndCase
    {
        const char* mLabel;
        cSystemBuilder::eSystemBuilderState mWhen; // the state in which the other connection ends
    };
    const sEndCase cases[] = {{"precaching", cSystemBuilder::ePrecaching},
                              {"finding a destination", cSystemBuilder::eFindingDestination}};
    for (const sEndCase& c : cases) {
        cRecordingEventLogger log; // the missing object's reports
        cFrameworkScope scope(true);
        cTwoLinkConnectionTable table("unitA", 9);
        table.AddHost("unitA", 3);
        table.SetAnswerFindsAtOnce(false);
        // The handles run from 0x40 to 0x42, so each link can be traced to its own object below.
        for (int i = 0; i < 3; ++i)
            table.AddRemoteObject("unitA", "Profile " + std::to_string(i), UWORD(0x40 + i));
        // The editor's object is made late, so that the builder waits on it in either state.
        std::unique_ptr<cRecordingNetObject> manager;
        for (int i = 0; i < 3; ++i) {
            const std::string source = "unitA/Profile " + std::to_string(i);
            sParameterLinkingCommand command = Command(source.c_str(), 0x1000, "Profile Manager", UWORD(0x1000 + i));
            command.Sync = 1;
            gSystemBuilder->AddLinkCommandToList(command, false);
        }
        cFrameworkScope::PollAll();
        ASSERT_EQ(gSystemBuilder->GetState(), cSystemBuilder::ePrecaching) << c.mLabel;
        // Does nothing for the precaching case, which is already where it should be. For the other
        // case each round answers the held lookups until the builder seeks the destination, which
        // is missing because the manager does not exist yet.
        for (int round = 0;
             round < 5 && c.mWhen == cSystemBuilder::eFindingDestination && gSystemBuilder->GetState() != c.mWhen;
             ++round) {
            table.AnswerHeldFinds();
            cFrameworkScope::PollAll();
        }
        ASSERT_EQ(gSystemBuilder->GetState(), c.mWhen) << c.mLabel;
        {
            std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
            // Ends connection 9, the one besides the route. Its host name is also unitA, so a
            // builder that compared names alone would give up the commands here.
            gRegistryRouter->ConnectionTerminated(9, false);
        }
        table.AnswerHeldFinds();
        cFrameworkScope::PollAll();
        manager = std::make_unique<cRecordingNetObject>("Profile Manager", 3);
        // The missing local object is asked for once a tick, so the links need ticks to get going
        // after the manager appears. Remote lookups are answered in the same loop, as either kind
        // may be outstanding.
        for (int tick = 0; tick < 10 && gSystemBuilder->IsBusy(); ++tick) {
            cFrameworkScope::PostTick();
            table.AnswerHeldFinds();
            cFrameworkScope::PollAll();
        }

        EXPECT_FALSE(gSystemBuilder->IsBusy()) << c.mLabel;
        std::vector<sSeenMessage> links;
        for (const sSeenMessage& message : table.Sent())
            if (message.method == M_OBJECT_ADD_TO_INFORM_LIST)
                links.push_back(message);
        ASSERT_EQ(links.size(), 3u) << c.mLabel << ": every link reaches the unit";
        // The links are made in the order of the queue, so link i goes to the object with handle
        // 0x40 + i, over the route and not over the connection that ended.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(links[size_t(i)].connectionId, 3) << c.mLabel;
            EXPECT_EQ(links[size_t(i)].destination, 0x40 + i) << c.mLabel;
        }
        EXPECT_EQ(gSystemBuilder->GetMade(), 3u) << c.mLabel;
        manager.reset();
    }

    // The route itself ends: the unit is lost, and its links are given up through their callbacks.
    cFrameworkScope scope(true);
    cTwoLinkConnectionTable table("unitA", 9);
    table.AddHost("unitA", 3);
    table.SetAnswerFindsAtOnce(false);
    cRecordingNetObject manager("Profile Manager", 1);
    int failed = 0;
    sParameterLinkingCommand command = Command("unitA/Profile 0", 0x1000, "Profile Manager", 0x1000);
    command.mLinkFailedCallback = [&failed](sParameterLinkingCommand*) { ++failed; };
    gSystemBuilder->AddLinkCommandToList(command, false);
    cFrameworkScope::PollAll();
    {
        std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
        gRegistryRouter->ConnectionTerminated(3, false);
    }
    // The command fails through its callback and the builder is idle at once, as the only lookups
    // it waited for went to the lost host.
    EXPECT_EQ(failed, 1);
    EXPECT_FALSE(gSystemBuilder->IsBusy());
}

/// A connection table that, as the real one, no longer knows a host once its connection has
/// ended: the router would then ask it to open a new connection, which is recorded (and fails).
class cForgettingConnectionTable : public cFakeConnectionTable
{
public:
    // After this call the host has no connection, its old connection has no name, and sending over
    // that connection fails. The id is needed because two of the three lookups below start from
    // it.
    void Forget(const std::string& host, UWORD connectionId)
    {
        std::lock_guard<std::mutex> lock(mForgetMutex);
        mForgotten[host] = connectionId;
    }
    std::vector<std::string> OpenAttempts() const
    {
        std::lock_guard<std::mutex> lock(mForgetMutex);
        return mOpenAttempts;
    }

    // Returns 0xFFFF, meaning no connection, for a forgotten host. Here and in the overrides below
    // that call the base class, the inner block releases the mutex first, so it is not held while
    // base code runs.
    UWORD GetConnectionIDFromHostName(const std::string& host) override
    {
        {
            std::lock_guard<std::mutex> lock(mForgetMutex);
            if (mForgotten.count(host))
                return 0xFFFF;
        }
        return cFakeConnectionTable::GetConnectionIDFromHostName(host);
    }
    // Notes the host and returns 0xFFFF, so the attempt fails and the host stays lost. The noted
    // names show whether and how often the router tried to reach it again.
    UWORD OutgoingRemoteConnection(const std::string& host) override
    {
        std::lock_guard<std::mutex> lock(mForgetMutex);
        mOpenAttempts.push_back(host);
        return 0xFFFF;
    }
    std::string GetHostNameFromConnectionID(UWORD connectionId) override
    {
        {
            std::lock_guard<std::mutex> lock(mForgetMutex);
            for (const auto& forgotten : mForgotten)
                if (forgotten.second == connectionId)
                    return std::string();
        }
        return cFakeConnectionTable::GetHostNameFromConnectionID(connectionId);
    }
    // Refuses a message for a forgotten connection before the base class sees it, so it does not
    // join the messages the base class handles.
    bool SendNetworkMessage(const cVNNetMessage& message) override
    {
        {
            std::lock_guard<std::mutex> lock(mForgetMutex);
            for (const auto& forgotten : mForgotten)
                if (forgotten.second == message.GetConnectionId())
                    return false;
        }
        return cFakeConnectionTable::SendNetworkMessage(message);
    }

private:
    // Mutable because OpenAttempts is const and still has to lock it.
    mutable std::mutex mForgetMutex;
    std::map<std::string, UWORD> mForgotten;
    std::vector<std::string> mOpenAttempts;
};

// A unit's connection ends while the builder precaches another unit's paths: the commands at the
// head that name the lost unit are dropped through their callbacks as in any other state (they
// used to stay, and to have the router open a new connection to the lost unit); the other unit's
// answers still reach their own paths; a command behind is sought in its turn.
TEST(SystemBuilderPrecacheTest, LostHostDuringAnotherHostsPrecacheDropsItsHeadCommands)
{
    cFrameworkScope scope(true);
    cForgettingConnectionTable table;
    table.AddHost("unitB", 4);
    table.AddHost("unitC", 3);
    table.SetAnswerFindsAtOnce(false);
    table.AddRemoteObject("unitB", "Q", 0x60);
    cRecordingNetObject strip("Local Strip", 1);
    // Each failure with the number of connections the router had asked for by then.
    std::vector<std::string> events;
    // The number of open attempts is read at the moment of failure, so each event tells whether
    // the command was given up before or after the router tried to reach the lost host again.
    const auto withCallback = [&events, &table](const char* source) {
        sParameterLinkingCommand command = Command(source, 0x1000, "Local Strip", 0x1000);
        command.mLinkFailedCallback = [&events, &table](sParameterLinkingCommand* failed) {
            events.push_back(std::string(failed->mSourcePath) + " opens " +
                             std::to_string(table.OpenAttempts().size()));
        };
        return command;
    };
    // All in the queue before work starts, so that one precache pass covers both hosts: its
    // sorted paths are unitB/Q, then unitC's (the lost host's batch would come second).
    cSystemBuilderTestPeer peer(*gSystemBuilder);
    peer.AppendQuietly(withCallback("unitC/P"), false);
    peer.AppendQuietly(withCallback("unitC/P2"), false);
    peer.AppendQuietly(Command("unitB/Q", 0x1000, "Local Strip", 0x1000), false);
    peer.AppendQuietly(withCallback("unitC/R"), false);
    {
        std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
        // Starts the work on the four prepared commands. The builder is idle at this point, so the
        // event leads to eFindingSource, and from there the unknown remote path leads into the
        // precache.
        peer.Raise(cSystemBuilder::eNextLink, 0xFFFF, 0xFFFF);
    }
    cFrameworkScope::PollAll();
    ASSERT_EQ(gSystemBuilder->GetState(), cSystemBuilder::ePrecaching);
    ASSERT_EQ(table.HeldFindCount(), 1) << "unitB's batch is in flight";

    {
        std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
        gRegistryRouter->ConnectionTerminated(3, false);
    }
    // From here on unitC has no connection by name, so the next request for one of its paths shows
    // up in OpenAttempts.
    table.Forget("unitC", 3);
    // Both commands ahead of unitB/Q failed in queue order with no attempt to reconnect. unitC/R
    // stands behind a command for another host and is not touched yet.
    EXPECT_EQ(events, (std::vector<std::string>{"unitC/P opens 0", "unitC/P2 opens 0"}));
    EXPECT_EQ(gSystemBuilder->GetMade(), 2u);
    EXPECT_STREQ(gSystemBuilder->GetHead().mSourcePath, "unitB/Q");
    EXPECT_EQ(gSystemBuilder->GetState(), cSystemBuilder::ePrecaching) << "unitB's batch goes on";

    // unitB's answer is taken for unitB/Q: the link goes to its object on its connection.
    ASSERT_EQ(table.AnswerHeldFinds(), 1);
    cFrameworkScope::PollAll();
    std::vector<sSeenMessage> links;
    for (const sSeenMessage& message : table.Sent())
        if (message.method == M_OBJECT_ADD_TO_INFORM_LIST)
            links.push_back(message);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].connectionId, 4);
    EXPECT_EQ(links[0].destination, 0x60);

    // The command behind it is sought in its turn, and only then is the lost host asked for.
    EXPECT_EQ(table.OpenAttempts(), std::vector<std::string>{"unitC"});
    // When its turn comes, the router's one attempt to open a connection fails, and the callback
    // ends the command instead of leaving it to wait for ticks.
    EXPECT_EQ(events, (std::vector<std::string>{"unitC/P opens 0", "unitC/P2 opens 0", "unitC/R opens 1"}));
    // The two dropped commands, the real link for unitB/Q and the later failure of unitC/R add up
    // to 4.
    EXPECT_EQ(gSystemBuilder->GetMade(), 4u);
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    EXPECT_EQ(gSystemBuilder->GetState(), cSystemBuilder::eIdle);
}

// Every command was for the lost host: the other host's batch still takes its answers, then the
// builder is idle, and a command queued meanwhile waits for the batch instead of taking them.
TEST(SystemBuilderPrecacheTest, QueueEmptiedByALostHostLetsTheOtherBatchFinishFirst)
{
    cFrameworkScope scope(true);
    cForgettingConnectionTable table;
    table.AddHost("unitB", 4);
    table.AddHost("unitC", 3);
    table.SetAnswerFindsAtOnce(false);
    table.AddRemoteObject("unitB", "Q", 0x60);
    table.AddRemoteObject("unitB", "S", 0x61);
    cRecordingNetObject strip("Local Strip", 1);
    int failed = 0;
    // One command with its ends on two hosts: losing unitC removes the only command, while the
    // lookup sent to unitB for the other end is still unanswered.
    sParameterLinkingCommand lost = Command("unitC/P", 0x1000, "unitB/Q", 0x1000);
    lost.mLinkFailedCallback = [&failed](sParameterLinkingCommand*) { ++failed; };
    gSystemBuilder->AddLinkCommandToList(lost, false);
    cFrameworkScope::PollAll();
    ASSERT_EQ(gSystemBuilder->GetState(), cSystemBuilder::ePrecaching);
    ASSERT_EQ(table.HeldFindCount(), 1) << "unitB/Q first";

    {
        std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
        gRegistryRouter->ConnectionTerminated(3, false);
    }
    table.Forget("unitC", 3);
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(gSystemBuilder->IsBusy()) << "until unitB's answer is in";
    // The queue is empty but the builder is not idle. Starting this command now would let the
    // answer still due for unitB/Q be taken for unitB/S.
    gSystemBuilder->AddLinkCommandToList(Command("unitB/S", 0x1000, "Local Strip", 0x1000), false);
    EXPECT_EQ(table.HeldFindCount(), 1) << "no request of its own before the batch has its answer";

    ASSERT_EQ(table.AnswerHeldFinds(), 1); // unitB/Q's answer: not unitB/S's
    cFrameworkScope::PollAll();
    ASSERT_EQ(table.AnswerHeldFinds(), 1); // unitB/S asked for in a pass of its own
    cFrameworkScope::PollAll();
    std::vector<sSeenMessage> links;
    for (const sSeenMessage& message : table.Sent())
        if (message.method == M_OBJECT_ADD_TO_INFORM_LIST)
            links.push_back(message);
    ASSERT_EQ(links.size(), 1u);
    // The two objects have handles 0x60 and 0x61, so a mixed-up answer would show as 0x60.
    EXPECT_EQ(links[0].destination, 0x61) << "linked to unitB/S's own object";
    EXPECT_TRUE(table.OpenAttempts().empty());
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    // The command given up with the lost host counts as made, as does the real link.
    EXPECT_EQ(gSystemBuilder->GetMade(), 2u);
}

TEST_F(SystemBuilderLinkTest, CommandQueuedIntoAnEmptyButBusyLookingBuilderStillStarts)
{
    cRecordingEventLogger log;
    cRecordingNetObject fader("Fader", 1);
    cRecordingNetObject meter("Meter", 1);
    cSystemBuilderTestPeer peer(*gSystemBuilder);
    // Leaves the queue empty but the state in the middle of a lookup that no reply will ever end,
    // so only a newly queued command can get the builder moving.
    peer.SetState(cSystemBuilder::eFindingDestination);

    gSystemBuilder->AddLinkCommandToList(Command("Fader", 0x1000, "Meter", 0x1000), false);
    EXPECT_TRUE(log.Contains("Empty linking list but not idle"));
    // The new command is started as if the builder were idle: the leftover state is overwritten
    // and the source is sought first.
    EXPECT_EQ(gSystemBuilder->GetState(), cSystemBuilder::eFindingSource);
    cFrameworkScope::PollAll();
    EXPECT_EQ(gSystemBuilder->GetMade(), 1u);
    EXPECT_FALSE(gSystemBuilder->IsBusy());
    std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
    EXPECT_EQ(fader.GetNumberOfInformListItems(0x1000), 1);
}

// The link's own message to its source waits in the queue behind the answer that let the builder
// make it. Told of the end of the work before that message was delivered, a waiting step (an
// upload sending its password over the link just queued) informed nobody: the end is reported,
// and the builder settled, only behind the link messages. Delivered one at a time here and looked
// at between two, as another thread may when the dispatcher lets it in.
TEST_F(SystemBuilderLinkTest, TheEndOfItsWorkIsReportedOnceItsLinksAreInPlace)
{
    cRecordingEventLogger log;
    cRecordingNetObject fader("Fader", 1);
    cRecordingNetObject meter("Meter", 1);
    // Adds up both objects, since the second link runs the other way and its entry is kept by the
    // meter.
    const auto subscribers = [&] {
        return fader.GetNumberOfInformListItems(0x1000) + meter.GetNumberOfInformListItems(0x1000);
    };
    std::vector<int> subscribersAtReport;
    // The listener notes how many subscriptions are in place at the moment of the report. A report
    // sent too early would note one fewer.
    const int listener = nSystemBuilderIdleReports::AddListener(*gSystemBuilder, [&] {
        EXPECT_TRUE(gSystemBuilder->IsSettled());
        subscribersAtReport.push_back(subscribers());
    });
    const struct
    {
        const char* source;
        const char* destination;
    } links[] = {{"Fader", "Meter"}, {"Meter", "Fader"}};
    for (const auto& link : links) {
        SCOPED_TRACE(link.source);
        gSystemBuilder->AddLinkCommandToList(Command(link.source, 0x1000, link.destination, 0x1000), false);
        EXPECT_FALSE(gSystemBuilder->IsSettled());
        // Read before anything is dispatched, so the link just queued is the one still missing:
        // the first round expects 1, the second 2.
        const int expected = subscribers() + 1;
        bool sawNotBusy = false;
        while (gRegistryRouter->SyscallPollOne()) {
            std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
            // Remembers whether the loop ever saw the builder without work. Not being busy is
            // allowed before the link message has arrived; being settled is not.
            sawNotBusy = sawNotBusy || !gSystemBuilder->IsBusy();
            if (gSystemBuilder->IsSettled()) {
                EXPECT_EQ(subscribers(), expected);
            }
        }
        EXPECT_TRUE(sawNotBusy);
        EXPECT_TRUE(gSystemBuilder->IsSettled());
        // Exactly one report for the round, made with the new link already in place.
        EXPECT_EQ(subscribersAtReport, std::vector<int>{expected});
        subscribersAtReport.clear();
    }

    // Its own report, from a peer, is no report; nor is one of a builder gone from its handle.
    cSystemBuilderTestPeer peer(*gSystemBuilder);
    // Each pair is wrong in one thing only: the first has the right generation but comes from
    // connection 3, the second is local but carries the next generation.
    for (const auto& [connection, generation] :
         {std::pair<UWORD, ULONG>{3, peer.Generation()}, std::pair<UWORD, ULONG>{0, peer.Generation() + 1}}) {
        cVNNetMessage forged;
        forged.SetConnectionId(connection);
        forged.SetSource(gSystemBuilder->GetHandle());
        forged.SetDestination(gSystemBuilder->GetHandle());
        forged.SetMethod(NON_PARAMETER_BASE);
        forged.AppendDataBufferULONG(generation);
        std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
        // Handed straight to the builder, without the queue, so its own check of the message is
        // what is tested.
        gSystemBuilder->EntrypointMessage(forged);
    }
    EXPECT_TRUE(subscribersAtReport.empty());
    // The listener refers to locals of this test, so it has to be removed before they go.
    nSystemBuilderIdleReports::RemoveListener(*gSystemBuilder, listener);
}

// Answers every question with the abort behaviour and notes the connections it was asked about.
class cAbortDelegate : public cConnectionTerminatedBehaviourDelegate
{
public:
    eConnectionTerminatedBehaviour GetConnectionTerminatedBehaviour(UWORD connectionId) override
    {
        asked.push_back(connectionId);
        return eAbortAllLinks;
    }
    std::vector<UWORD> asked;
};

TEST(SystemBuilderBehaviourTest, AbortBehaviourDropsEverythingWithoutCallbacks)
{
    cFrameworkScope scope(false);
    cFakeConnectionTable table;
    table.AddHost("unitA", 3);
    table.SetAnswerFindsAtOnce(false);
    // Declared before the builder, which is given its address, so it is destroyed after it.
    cAbortDelegate delegate;
    // The delegate's answer wins over the behaviour given at construction.
    cSystemBuilder builder("Builder With Delegate", 0, 200, eDrop, &delegate);
    int callbacks = 0;
    sParameterLinkingCommand command = Command("unitA/X", 0x1000, "Meter", 0x1000);
    command.mLinkFailedCallback = [&callbacks](sParameterLinkingCommand*) { ++callbacks; };
    builder.AddLinkCommandToList(command, false);
    builder.AddLinkCommandToList(Command("Fader", 0x1000, "Meter", 0x1000), false);
    cFrameworkScope::PollAll();
    {
        std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
        gRegistryRouter->ConnectionTerminated(3, false);
    }
    // Asked once, for the connection that ended.
    EXPECT_EQ(delegate.asked, std::vector<UWORD>{3});
    EXPECT_EQ(callbacks, 0);
    // The second command is purely local, and the drop behaviour would have kept it. Here it goes
    // too, and the callback of the first is not called, unlike when a lost host's commands are
    // dropped.
    EXPECT_EQ(builder.GetQueued(), 0);
    EXPECT_FALSE(builder.IsBusy());
    EXPECT_EQ(builder.GetState(), cSystemBuilder::eIdle);
}

} // namespace

} // namespace SystemBuilderTest
