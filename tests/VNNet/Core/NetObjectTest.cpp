/*
 * Drives networked objects through a router and checks both ends of a subscription: the source's
 * inform list says who hears of a parameter, the subscriber's delete list counts how many
 * subscriptions tie it to that source. Most tests send subscribe, unsubscribe or change messages
 * with Deliver, or call the source directly, then read the lists and the shared mLog of received
 * messages. Copies for remote connections are logged as they are sent, while local ones wait in
 * the router's queue until it is polled. Later tests cover rejected messages, leaving the registry
 * and objects built or destroyed wrongly, matching the exact error text.
 */
#include "VNNet/Core/NetObject.h"

#include "tests/VNNet/Core/RouterTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using vntest::cRecordingObject;
using vntest::cTraceCapture;
using vntest::sSeen;

// Builds the ten-byte payload of a subscribe message. Each word goes high byte first, so
// destination method 5000 (0x1388) becomes 0x13, 0x88. The two flags come last, one byte each.
std::vector<UBYTE> Subscription(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod,
                                UBYTE datagram, UBYTE sync)
{
    return {UBYTE(connectionId >> 8),
            UBYTE(connectionId),
            UBYTE(handle >> 8),
            UBYTE(handle),
            UBYTE(destinationMethod >> 8),
            UBYTE(destinationMethod),
            UBYTE(sourceMethod >> 8),
            UBYTE(sourceMethod),
            datagram,
            sync};
}

/// A source object with three parameters and two local subscribers.
class NetObjectFixture : public vntest::cRouterFixture
{
protected:
    // Make hands out references, so the fixture deletes none of these objects itself. Only the
    // source has parameters: offsets 0 to 2 from PARAMETER_BASE are valid, and offset 3 is the
    // first one past the end.
    NetObjectFixture()
        : mSource(Make("Source", 3))
        , mSubscriber(Make("Subscriber"))
        , mOther(Make("Other"))
    {
    }

    // The subscriber is named twice, as the sender of the message and inside the payload.
    // Connection 0 stands for this side in both. The source's notice has already come back to the
    // subscriber when this returns, which is why tests can check it on the next line.
    void Subscribe(cRecordingObject& subscriber, UWORD destinationMethod, UWORD sourceMethod, UBYTE sync = 0)
    {
        Deliver(Message(0, subscriber.GetHandle(), mSource.GetHandle(), M_OBJECT_ADD_TO_INFORM_LIST,
                        Subscription(0, subscriber.GetHandle(), destinationMethod, sourceMethod, 0, sync)));
    }
    void Unsubscribe(cRecordingObject& subscriber, UWORD destinationMethod, UWORD sourceMethod)
    {
        // A removal uses the leading part of the subscribe layout, so the full payload is built
        // and then trimmed to the length the class declares.
        std::vector<UBYTE> payload = Subscription(0, subscriber.GetHandle(), destinationMethod, sourceMethod, 0, 0);
        payload.resize(cNetObject::kRemoveSubscriptionLength);
        Deliver(Message(0, subscriber.GetHandle(), mSource.GetHandle(), M_OBJECT_REMOVE_FROM_INFORM_LIST, payload));
    }
    // Counts from the last mLog.Clear(), not from the last step. A test that never clears sees a
    // running total, so an unchanged number means no further message came.
    int CountSeen(const std::string& who, UWORD method)
    {
        int count = 0;
        for (const sSeen& seen : mLog.Of(who))
            count += seen.mMethod == method;
        return count;
    }

    cRecordingObject& mSource;
    cRecordingObject& mSubscriber;
    cRecordingObject& mOther;
};

// A subscription is identified by its destination method as well as by subscriber and parameter.
// An exact repeat must leave no trace at either end, or a single removal would later leave a count
// behind.
TEST_F(NetObjectFixture, SubscribingTwiceAddsOnceWithOneNoticeAndOneSyncUp)
{
    Subscribe(mSubscriber, 5000, PARAMETER_BASE + 1, 1);
    Subscribe(mSubscriber, 5000, PARAMETER_BASE + 1, 1);

    EXPECT_EQ(mSource.GetNumberOfInformListItems(PARAMETER_BASE + 1), 1);
    EXPECT_EQ(CountSeen("Subscriber", M_OBJECT_ADD_TO_DELETE_LIST), 1);
    EXPECT_EQ(mSource.mSyncUps, 1);
    // The delete list is kept at the subscriber and looked up by the source's connection and
    // handle. It holds one count per source, raised by each accepted subscription.
    EXPECT_EQ(mSubscriber.GetDeleteListRefCount(0, mSource.GetHandle()), 1);

    // Another destination method is another subscription.
    Subscribe(mSubscriber, 5001, PARAMETER_BASE + 1, 0);
    EXPECT_EQ(mSource.GetNumberOfInformListItems(PARAMETER_BASE + 1), 2);
    EXPECT_EQ(mSubscriber.GetDeleteListRefCount(0, mSource.GetHandle()), 2);
    // Still 1, because the third subscription was sent with its sync flag at 0.
    EXPECT_EQ(mSource.mSyncUps, 1);
}

// The count covers the source as a whole, not one parameter: subscriptions at offsets 0 and 2 give
// 2, and each removal takes one away until it reaches 0.
TEST_F(NetObjectFixture, DeleteListCountsSubscriptionsOnSeveralParameters)
{
    Subscribe(mSubscriber, 5000, PARAMETER_BASE + 0);
    Subscribe(mSubscriber, 5001, PARAMETER_BASE + 2);
    EXPECT_EQ(mSubscriber.GetDeleteListRefCount(0, mSource.GetHandle()), 2);

    Unsubscribe(mSubscriber, 5000, PARAMETER_BASE + 0);
    EXPECT_EQ(CountSeen("Subscriber", M_OBJECT_REMOVE_FROM_DELETE_LIST), 1);
    EXPECT_EQ(mSubscriber.GetDeleteListRefCount(0, mSource.GetHandle()), 1);
    EXPECT_EQ(mSource.GetNumberOfInformListItems(PARAMETER_BASE + 0), 0);

    // Removing what is not there changes nothing and sends no notice.
    Unsubscribe(mSubscriber, 5000, PARAMETER_BASE + 0);
    // A second notice would take the count from 1 to 0 while the subscription for method 5001
    // still stands.
    EXPECT_EQ(CountSeen("Subscriber", M_OBJECT_REMOVE_FROM_DELETE_LIST), 1);

    Unsubscribe(mSubscriber, 5001, PARAMETER_BASE + 2);
    EXPECT_EQ(mSubscriber.GetDeleteListRefCount(0, mSource.GetHandle()), 0);
}

TEST_F(NetObjectFixture, ChangesGoNewestFirstAndNeverBackToTheirSender)
{
    const UWORD parameter = PARAMETER_BASE + 0;
    mTable.AddHost("unit", 3);
    // Four subscribers in a known order: remote 17, remote 18, the local one, then remote 19. The
    // fifth argument is the datagram flag, so 19 is reached over "udp" and the other remote ones
    // over "tcp".
    ASSERT_TRUE(mSource.AddObjectToInformList(3, 17, 5000, parameter, 0, 0, false));
    ASSERT_TRUE(mSource.AddObjectToInformList(3, 18, 5001, parameter, 0, 0, false));
    ASSERT_TRUE(mSource.AddObjectToInformList(0, mSubscriber.GetHandle(), 5002, parameter, 0, 0, false));
    ASSERT_TRUE(mSource.AddObjectToInformList(3, 19, 5003, parameter, 1, 0, false));

    // Sent as if by subscriber 17 on connection 3, so that entry has to be skipped and three
    // copies remain.
    const cVNNetMessage fromPeer = Message(3, 17, mSource.GetHandle(), parameter, {0x12, 0x34});
    mSource.InformOtherObjects(fromPeer);
    mRouter->SyscallPoll();
    std::vector<sSeen> seen = mLog.All();
    ASSERT_EQ(seen.size(), 3u);
    // Walking the list newest first gives 19, the local subscriber, 18. The log shows the local
    // one last because its copy is queued until SyscallPoll, while the remote copies are recorded
    // as they are sent.
    EXPECT_EQ(seen[0].mWho, "udp");
    EXPECT_EQ(seen[0].mDestination, 19);
    EXPECT_EQ(seen[0].mMethod, 5003);
    EXPECT_EQ(seen[1].mWho, "tcp");
    EXPECT_EQ(seen[1].mDestination, 18);
    EXPECT_EQ(seen[2].mWho, "Subscriber");
    EXPECT_EQ(seen[2].mMethod, 5002);
    for (const sSeen& copy : seen) {
        // Each copy names the source as its sender, not the peer that made the change, and carries
        // the payload unchanged. Only the method differs, being the one that subscriber asked for.
        EXPECT_EQ(copy.mSource, mSource.GetHandle());
        EXPECT_EQ(copy.mPayload, (std::vector<UBYTE>{0x12, 0x34}));
    }

    // A change the object makes itself reaches every subscriber.
    mLog.Clear();
    // With 0xFFFF as connection and sender the message matches no subscriber, so none is skipped
    // and all four get a copy.
    mSource.InformOtherObjects(Message(0xFFFF, 0xFFFF, 0xFFFF, parameter, {1, 2}));
    mRouter->SyscallPoll();
    EXPECT_EQ(mLog.All().size(), 4u);

    // The answer to one subscriber goes to that one only, even when built in the object's own message.
    mLog.Clear();
    // The message passed in is the very buffer the object sends from. The connection, handle and
    // parameter of the one to answer must be read before that buffer is overwritten, or the answer
    // would go astray.
    mSource.mOutgoingMessage = fromPeer;
    mSource.InformThisObject(mSource.mOutgoingMessage);
    seen = mLog.All();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].mDestination, 17);
    EXPECT_EQ(seen[0].mMethod, 5000);

    // Not a parameter, or one without subscribers: nothing is sent.
    mLog.Clear();
    mSource.InformOtherObjects(Message(0xFFFF, 0xFFFF, 0xFFFF, PARAMETER_BASE + 1, {1}));
    mSource.InformOtherObjects(Message(0xFFFF, 0xFFFF, 0xFFFF, PARAMETER_BASE + 3, {1}));
    mSource.InformOtherObjects(Message(0xFFFF, 0xFFFF, 0xFFFF, 300, {1}));
    mRouter->SyscallPoll();
    EXPECT_TRUE(mLog.All().empty());
}

// Entries belong to a pair of connection and handle. Handle 42 on connection 0 loses its entries
// on both parameters, while the same number on connection 5 and handle 43 on connection 0 stay,
// newest first.
TEST_F(NetObjectFixture, ObjectDeletedRemovesOnlyThatConnectionsHandle)
{
    mSource.AddObjectToInformList(0, 42, 5000, PARAMETER_BASE + 0, 0, 0, false);
    mSource.AddObjectToInformList(0, 42, 5001, PARAMETER_BASE + 1, 0, 0, false);
    mSource.AddObjectToInformList(5, 42, 5000, PARAMETER_BASE + 0, 0, 0, false);
    mSource.AddObjectToInformList(0, 43, 5000, PARAMETER_BASE + 0, 0, 0, false);
    // AddObjectToDeleteList takes the holder's connection and handle from the sender fields of
    // this message. The count of 2 must drop to 0 in one go, since a deleted object takes all its
    // subscriptions with it.
    cVNNetMessage holder = Message(0, 42, mSource.GetHandle(), M_OBJECT_ADD_TO_DELETE_LIST);
    mSource.AddObjectToDeleteList(&holder, 2);

    Deliver(Message(0, 42, mSource.GetHandle(), M_OBJECT_DELETED));

    const std::vector<sInformListEntry> first = mSource.GetInformList(PARAMETER_BASE + 0);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].mHandle, 43);
    EXPECT_EQ(first[1].mConnectionId, 5);
    EXPECT_EQ(first[1].mHandle, 42);
    EXPECT_TRUE(mSource.GetInformList(PARAMETER_BASE + 1).empty());
    EXPECT_EQ(mSource.GetDeleteListRefCount(0, 42), 0);
}

// Everything on connection 5 goes, whatever its handle or parameter, from both lists. Handles 42
// and 77 also exist on connection 0 to show that a matching number alone is not enough.
TEST_F(NetObjectFixture, ConnectionTerminatedDropsThatConnectionsEntries)
{
    mSource.AddObjectToInformList(5, 42, 5000, PARAMETER_BASE + 0, 0, 0, false);
    mSource.AddObjectToInformList(5, 43, 5000, PARAMETER_BASE + 2, 0, 0, false);
    mSource.AddObjectToInformList(0, 42, 5000, PARAMETER_BASE + 0, 0, 0, false);
    cVNNetMessage remote = Message(5, 77, mSource.GetHandle(), M_OBJECT_ADD_TO_DELETE_LIST);
    cVNNetMessage local = Message(0, 77, mSource.GetHandle(), M_OBJECT_ADD_TO_DELETE_LIST);
    mSource.AddObjectToDeleteList(&remote, 1);
    mSource.AddObjectToDeleteList(&local, 1);

    mRouter->ConnectionTerminated(5, true);

    const std::vector<sInformListEntry> kept = mSource.GetInformList(PARAMETER_BASE + 0);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].mConnectionId, 0);
    EXPECT_TRUE(mSource.GetInformList(PARAMETER_BASE + 2).empty());
    EXPECT_EQ(mSource.GetDeleteListRefCount(5, 77), 0);
    EXPECT_EQ(mSource.GetDeleteListRefCount(0, 77), 1);
}

// One message the source does not carry out, with the error text it must report and whether the
// sender gets a fail reply.
struct sFrameworkMethodCase
{
    const char* name;
    UWORD method;
    // May hold %1 and %2 for the subscriber's and the source's handle, which are not known until
    // the fixture has built both objects.
    const char* report;
    bool repliesFail;
};

// GoogleTest finds this through the argument's namespace and prints the case name in place of the
// raw bytes of the struct.
void PrintTo(const sFrameworkMethodCase& c, std::ostream* os)
{
    *os << c.name;
}

class NetObjectFrameworkMethods : public NetObjectFixture, public ::testing::WithParamInterface<sFrameworkMethodCase>
{
};

TEST_P(NetObjectFrameworkMethods, AreAnsweredOrReported)
{
    const sFrameworkMethodCase& c = GetParam();
    cTraceCapture capture;
    Deliver(Message(0, mSubscriber.GetHandle(), mSource.GetHandle(), c.method, {1, 2}));
    const QString out = capture.Stop();
    QString expected = QString::fromLatin1(c.report);
    // Texts without place markers skip arg(), since Qt prints a warning of its own when there is
    // nothing to replace.
    if (expected.contains("%1"))
        expected = expected.arg(mSubscriber.GetHandle()).arg(mSource.GetHandle());
    EXPECT_TRUE(out.contains("ERROR: " + expected)) << out.toStdString();
    const std::vector<sSeen> answers = mLog.Of("Subscriber");
    if (!c.repliesFail) {
        EXPECT_TRUE(answers.empty());
        return;
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].mMethod, M_REPLY_FAIL);
    EXPECT_EQ(answers[0].mSource, mSource.GetHandle());
    EXPECT_TRUE(answers[0].mPayload.empty());
}

// Two outcomes: methods reported as NYI also answer with M_REPLY_FAIL, while methods reported as
// unknown leave the sender without an answer. The texts are compared as substrings, so their
// spacing has to match exactly.
const sFrameworkMethodCase kFrameworkMethods[] = {
    {"absolute_update", M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE,
     "NYI - M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE for Source on 15", true},
    {"relative_update", M_ALL_RELATIVE_UPDATE_CURRENT_STORE,
     "NYI - M_ALL_RELATIVE_UPDATE_CURRENT_STORE for Source on 19", true},
    {"set_current_store", M_ALL_SET_CURRENT_STORE,
     "Unknown Method: 10  Source: %1, ConnId: 0 ObjectName: \"Source\", mHandle = %2", false},
    {"router_method", M_REG_TICK, "Unknown Method: 1  Source: %1, ConnId: 0 ObjectName: \"Source\", mHandle = %2",
     false},
};

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, NetObjectFrameworkMethods, ::testing::ValuesIn(kFrameworkMethods),
                         [](const auto& info) { return std::string(info.param.name); });

struct sBadSubscriptionCase
{
    const char* name;
    UWORD method;
    std::vector<UBYTE> payload;
    // Each entry is looked for separately with its own "ERROR: " prefix, because one bad message
    // can give several report lines.
    std::vector<const char*> reports;
};

void PrintTo(const sBadSubscriptionCase& c, std::ostream* os)
{
    *os << c.name;
}

class NetObjectBadSubscriptions : public NetObjectFixture, public ::testing::WithParamInterface<sBadSubscriptionCase>
{
};

TEST_P(NetObjectBadSubscriptions, AreReportedAndIgnored)
{
    const sBadSubscriptionCase& c = GetParam();
    // A valid entry on the last parameter serves as a witness. The removal case names this same
    // subscriber and method one parameter too far, so an index clamped to the end would delete it.
    mSource.AddObjectToInformList(0, 9, 5000, PARAMETER_BASE + 2, 0, 0, false);
    cTraceCapture capture;
    Deliver(Message(0, mSubscriber.GetHandle(), mSource.GetHandle(), c.method, c.payload));
    const QString out = capture.Stop();
    for (const char* report : c.reports)
        EXPECT_TRUE(out.contains(QString("ERROR: ") + report)) << report << "\n" << out.toStdString();
    for (UWORD parameter = 0; parameter < 3; ++parameter)
        EXPECT_EQ(mSource.GetNumberOfInformListItems(PARAMETER_BASE + parameter), parameter == 2 ? 1 : 0);
    // Unlike the methods reported as NYI above, a bad subscription gets no fail reply either.
    EXPECT_EQ(mLog.Of("Subscriber").size(), 0u) << "no delete-list notice";
}

// The range cases sit just outside the limits: PARAMETER_BASE is 4096, so 4095 is one below it and
// 4099 (0x1003) is the first past three parameters. The short add has nine of its ten bytes,
// lacking only the sync flag. Add reports print methods in hex, remove reports in decimal.
const sBadSubscriptionCase kBadSubscriptions[] = {
    {"add_below_parameters",
     M_OBJECT_ADD_TO_INFORM_LIST,
     Subscription(0, 2, 0x1388, 4095, 0, 0),
     {"Add Parameter out of range Object Name: \"Source\" Parameter: 4095, mNumberOfParameters: 3",
      "ConnectionId: 0, Handle: 2, DestinationMethod: 0x1388, SourceMethod: 0xFFF"}},
    {"add_past_parameters",
     M_OBJECT_ADD_TO_INFORM_LIST,
     Subscription(0, 2, 0x1388, PARAMETER_BASE + 3, 0, 1),
     {"Add Parameter out of range Object Name: \"Source\" Parameter: 4099, mNumberOfParameters: 3",
      "ConnectionId: 0, Handle: 2, DestinationMethod: 0x1388, SourceMethod: 0x1003"}},
    {"remove_past_parameters",
     M_OBJECT_REMOVE_FROM_INFORM_LIST,
     Subscription(0, 9, 5000, PARAMETER_BASE + 3, 0, 0),
     {"Remove Parameter out of range Object Name: \"Source\" Parameter: 4099 Adjusted: 3, mNumberOfParameters: 3",
      "ConnectionId: 0, Handle: 9, Method: 5000"}},
    {"add_short_payload",
     M_OBJECT_ADD_TO_INFORM_LIST,
     {0, 0, 0, 2, 0x13, 0x88, 0x10, 0x00, 0},
     {"Short add to inform list message, length 9"}},
    {"remove_short_payload",
     M_OBJECT_REMOVE_FROM_INFORM_LIST,
     {0, 0, 0, 9, 0x13, 0x88, 0x10},
     {"Short remove from inform list message, length 7"}},
    {"add_empty_payload", M_OBJECT_ADD_TO_INFORM_LIST, {}, {"Short add to inform list message, length 0"}},
};

INSTANTIATE_TEST_SUITE_P(Table, NetObjectBadSubscriptions, ::testing::ValuesIn(kBadSubscriptions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetObjectFixture, UnregisterTellsTheDeleteListAndLeavesTheRegistry)
{
    mTable.AddHost("unit", 4);
    cRecordingObject& publisher = Make("Publisher", 1);
    // mSubscriber and a remote object are on publisher's inform lists.
    Deliver(Message(0, mSubscriber.GetHandle(), publisher.GetHandle(), M_OBJECT_ADD_TO_INFORM_LIST,
                    Subscription(0, mSubscriber.GetHandle(), 5000, PARAMETER_BASE, 0, 0)));
    // Puts handle 77 on connection 4 on the publisher's delete list, which decides who is told
    // when the publisher unregisters.
    Deliver(Message(4, 77, publisher.GetHandle(), M_OBJECT_ADD_TO_DELETE_LIST)); // as the peer would answer
    ASSERT_EQ(mSubscriber.GetDeleteListRefCount(0, publisher.GetHandle()), 1);

    // The subscriber goes: the publisher hears of it and drops the subscription.
    mLog.Clear();
    // Read before Unregister, so the registry can still be asked about the old number afterwards.
    const UWORD subscriberHandle = mSubscriber.GetHandle();
    mSubscriber.Unregister();
    EXPECT_EQ(mRouter->GetHandle("Subscriber"), 0xFFFF);
    EXPECT_EQ(mRouter->GetObject(subscriberHandle), nullptr);
    // The notice to a local publisher waits in the queue, so the subscription is dropped only once
    // the router is polled.
    mRouter->SyscallPoll();
    EXPECT_EQ(publisher.GetNumberOfInformListItems(PARAMETER_BASE), 0);

    // The publisher goes: the remote object on its delete list is told.
    const UWORD publisherHandle = publisher.GetHandle();
    publisher.Unregister();
    // No poll is needed here, as the notice to a remote object is sent during Unregister. It must
    // still carry the publisher's old handle, or the peer could not tell which object went.
    const std::vector<sSeen> told = mLog.Of("tcp");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].mMethod, M_OBJECT_DELETED);
    EXPECT_EQ(told[0].mConnectionId, 4);
    EXPECT_EQ(told[0].mDestination, 77);
    EXPECT_EQ(told[0].mSource, publisherHandle);
    EXPECT_TRUE(told[0].mPayload.empty());
    // Its lists are gone: changes and subscriptions now do nothing (a subscription is refused
    // with a report).
    mLog.Clear();
    publisher.InformOtherObjects(Message(0xFFFF, 0xFFFF, 0xFFFF, PARAMETER_BASE, {1}));
    cTraceCapture capture;
    // Even offset 0 is now out of range, because no parameters are left once the object has
    // unregistered.
    EXPECT_FALSE(publisher.AddObjectToInformList(0, 3, 5000, PARAMETER_BASE, 0, 0, false));
    EXPECT_TRUE(capture.Stop().contains("ERROR: Add Parameter out of range Object Name: \"Publisher\""));
    EXPECT_TRUE(mLog.All().empty());
}

// The destructor is the last chance to take the object out of the registry. It reports the
// omission and still clears both the handle and the name, or the next message or tick would call
// into freed memory.
TEST_F(NetObjectFixture, DestroyedWithoutUnregisterIsReportedAndLeavesNoDanglingHandle)
{
    auto* forgetful = new cNetObject("Forgetful", 1, true, true);
    const UWORD handle = forgetful->GetHandle();
    cTraceCapture capture;
    delete forgetful;
    EXPECT_TRUE(capture.Stop().contains("ERROR: This object (Forgetful) should have been unregistered by now"));
    EXPECT_EQ(mRouter->GetObject(handle), nullptr);
    EXPECT_EQ(mRouter->GetHandle("Forgetful"), 0xFFFF);
    // Neither a message for its handle nor a tick reaches it.
    Deliver(Message(0, 0, handle, PARAMETER_BASE, {1}));
    Deliver(Message(0, 0, 0, M_REG_TICK));
}

// Methods are 16 bits wide and parameters start at 0x1000, so 0xF000 (61440) of them can be
// addressed. 61441 is one too many: it is reported, yet the object is built and its last reachable
// parameter, 0xFFFF, still takes a subscriber.
TEST_F(NetObjectFixture, TooManyParametersIsReportedAndStillBuilt)
{
    cTraceCapture capture;
    cRecordingObject big(mLog, "Big", 61441);
    EXPECT_TRUE(capture.Stop().contains("ERROR: Big - mNumberOfParameters  = 0xF001, exceeds maximum"));
    EXPECT_EQ(big.GetNumberOfParameters(), 61441);
    EXPECT_TRUE(big.AddObjectToInformList(0, 5, 5000, 0xFFFF, 0, 0, false));
    EXPECT_EQ(big.GetNumberOfInformListItems(0xFFFF), 1);
}

TEST_F(NetObjectFixture, OutOfRangeCountAndDefaultOperationsReport)
{
    struct sCase
    {
        std::function<void()> call;
        std::vector<const char*> reports;
    };
    // The cNetObject:: prefix bypasses virtual dispatch, so the base version runs even where the
    // recording object overrides it. The adjusted numbers are differences: 0x1005 less 0x1000
    // gives 5, and 300, which lies below the parameters, less 256 gives 44.
    const sCase cases[] = {
        {[&] { EXPECT_EQ(mSource.GetNumberOfInformListItems(PARAMETER_BASE + 3), 0); },
         {"Parameter out of range Object Name: \"Source\" Parameter: 4099"}},
        {[&] { mSource.cNetObject::ActionTick(); }, {"Object Source, scanned with no ActionTick?"}},
        {[&] { mSource.cNetObject::ActionTock(); }, {"Object Source, tock scanned with no ActionTock?"}},
        {[&] { mSource.cNetObject::UpdateNewObject(3, 0x2A, 5000, 0x1005); },
         {"UpdateNewObject needs overloading to enable sync-up",
          "Object Name: \"Source\" SourceMethod: 0x1005, Destination Handle: 0x2A  ConnectionId: 3",
          "PARAMETER_BASE Adjusted SourceMethod: 5,"}},
        {[&] { mSource.cNetObject::UpdateNewObject(0, 7, 5000, 300); },
         {"UpdateNewObject needs overloading to enable sync-up", "NON_PARAMETER_BASE Adjusted SourceMethod: 44,"}},
    };
    for (const sCase& c : cases) {
        // A fresh capture per case keeps one case's report from satisfying the next.
        cTraceCapture capture;
        c.call();
        const QString out = capture.Stop();
        for (const char* report : c.reports)
            EXPECT_TRUE(out.contains(QString("ERROR: ") + report)) << report << "\n" << out.toStdString();
    }
}

// A refused object has neither handle nor name, so destroying it must not remove the entry of the
// first "Source", which holds the same name.
TEST_F(NetObjectFixture, RefusedRegistrationLeavesTheRegistryUntouchedOnUnregister)
{
    cTraceCapture capture;
    auto duplicate = std::make_unique<cRecordingObject>(mLog, "Source", 1);
    EXPECT_TRUE(capture.Stop().contains("ERROR: Net object name is not unique, Source"));
    EXPECT_EQ(duplicate->GetHandle(), 0xFFFF);
    EXPECT_EQ(duplicate->GetName(), nullptr);
    duplicate.reset();
    EXPECT_EQ(mRouter->GetHandle("Source"), mSource.GetHandle());
    EXPECT_EQ(mRouter->GetObject(mSource.GetHandle()), &mSource);
}

TEST_F(NetObjectFixture, SyncUpFollowsANewSubscriptionThroughTheQueue)
{
    // A source that answers sync-up with its value, and forwards changes.
    mSource.mOnMessage = [&](cVNNetMessage& message) {
        // Only a change to this one parameter is taken over, by passing it on to the inform list.
        // Returning false for the rest leaves them to the normal handling, which the subscriptions
        // below depend on.
        if (message.GetMethod() == PARAMETER_BASE + 1) {
            mSource.InformOtherObjects(message);
            return true;
        }
        return false;
    };
    Subscribe(mSubscriber, 5000, PARAMETER_BASE + 1, 1);
    Subscribe(mOther, 6000, PARAMETER_BASE + 1, 0);
    EXPECT_EQ(mSource.mSyncUps, 1);

    // Drops the delete-list notices of the two subscriptions, so that the checks below count
    // nothing but the forwarded change.
    mLog.Clear();
    // The change makes two trips through the queue: from mOther to the source, then from the
    // source to mSubscriber as method 5000. mOther subscribes to the same parameter but is skipped
    // as the sender.
    Deliver(Message(0, mOther.GetHandle(), mSource.GetHandle(), PARAMETER_BASE + 1, {0x86, 0x00}));
    const std::vector<sSeen> atSubscriber = mLog.Of("Subscriber");
    ASSERT_EQ(atSubscriber.size(), 1u);
    EXPECT_EQ(atSubscriber[0].mMethod, 5000);
    EXPECT_EQ(atSubscriber[0].mPayload, (std::vector<UBYTE>{0x86, 0x00}));
    EXPECT_TRUE(mLog.Of("Other").empty()) << "not echoed to its sender";
}

} // namespace
