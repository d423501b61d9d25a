/*
 * Drives a cRegistryRouter and checks how it hands out handles, keeps names, answers registry
 * messages, runs ticks and tocks, and queues, sends and dumps messages. In the fixture tests Make
 * registers recording objects, Message builds a message, and Deliver or a poll runs it through the
 * router. Deliveries, ticks, tocks and network sends land in mLog as sSeen entries, in order,
 * while cTraceCapture holds the traces made until Stop. Many expectations name exact handles, so
 * the order of the Make calls matters: a test's first object gets 1, the next 2.
 */
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/TickDemand.h"

#include "tests/VNNet/Core/RouterTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <ostream>
#include <thread>

namespace {

using vntest::cRecordingObject;
using vntest::cTraceCapture;
using vntest::sSeen;

// ---------------------------------------------------------------------------------------------
// Handle ring

struct sRingStep
{
    char op;      // 'T' take count handles, 'R' release handle
    UWORD value;  // count or handle
    // Not looked at for 'R' steps, which carry 0 here.
    UWORD expect; // for 'T': the last handle taken
    // The text expected after "ERROR: " in the trace of this step; null demands that the step
    // traces no error.
    const char* report;
};

struct sRingCase
{
    const char* name;
    std::vector<sRingStep> steps;
};

class RegistryHandleRing : public ::testing::TestWithParam<sRingCase>
{
};

// One router lives through all steps of a case, so each step starts from the ring the earlier ones
// left. The steps call TakeHandle and ReleaseHandle directly, with no objects involved.
TEST_P(RegistryHandleRing, HandsOutAndReusesInRingOrder)
{
    cRegistryRouter router;
    int stepNumber = 0;
    for (const sRingStep& step : GetParam().steps) {
        SCOPED_TRACE(stepNumber++);
        // A fresh capture for each step ties an error to the step that caused it. One capture over
        // the whole case would let an expected error hide an unexpected one.
        cTraceCapture capture;
        UWORD last = 0;
        // A run of takes compares the last handle alone. {'T', 59995, 59999} after handle 4 stands
        // for 5 to 59999 taken one by one; a skipped handle would move the last one.
        if (step.op == 'T')
            for (UWORD i = 0; i < step.value; ++i)
                last = router.TakeHandle();
        else
            router.ReleaseHandle(step.value);
        const QString out = capture.Stop();
        if (step.op == 'T') {
            EXPECT_EQ(last, step.expect);
        }
        if (step.report)
            EXPECT_TRUE(out.contains(QString("ERROR: ") + step.report)) << out.toStdString();
        else
            EXPECT_FALSE(out.contains("ERROR")) << out.toStdString();
    }
}

// The ring holds handles 1 to 60000 and reuses them first in, first out. In
// released_handle_comes_last the released 1 waits behind 60000, so 3, 4, 5 to 59999 and 60000 come
// before it. Then 2 to 60000 are out, 59999 in all, and the next take gives 0xFFFF. Releasing 2
// puts it behind 1, so one take gives 1 and the ring is full again. A refused release changes
// nothing: after releasing 5 with none in use, the first take still gives 1.
const sRingCase kRingCases[] = {
    {"first_handles_in_order", {{'T', 1, 1, nullptr}, {'T', 1, 2, nullptr}}},
    {"released_handle_comes_last",
     {{'T', 2, 2, nullptr},
      {'R', 1, 0, nullptr},
      {'T', 1, 3, nullptr},
      {'T', 1, 4, nullptr},
      {'T', 59995, 59999, nullptr},
      {'T', 1, 60000, nullptr},
      // 59999 in use: the ring keeps one slot empty.
      {'T', 1, 0xFFFF, "Not enough handles available!"},
      {'R', 2, 0, nullptr},
      {'T', 1, 1, nullptr},
      {'T', 1, 0xFFFF, "Not enough handles available!"}}},
    {"full_after_59999", {{'T', 59999, 59999, nullptr}, {'T', 1, 0xFFFF, "Not enough handles available!"}}},
    {"release_with_none_in_use",
     {{'R', 5, 0, "There are no used handles to release!"},
      {'T', 1, 1, nullptr},
      {'R', 1, 0, nullptr},
      {'R', 1, 0, "There are no used handles to release!"},
      {'T', 1, 2, nullptr}}},
};

// GoogleTest builds the test name from this string, so the case names in a table must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, RegistryHandleRing, ::testing::ValuesIn(kRingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Registration

class RegistryFixture : public vntest::cRouterFixture
{
};

TEST_F(RegistryFixture, ObjectsTakeHandlesInOrderAndFreedOnesComeBackLast)
{
    cRecordingObject& first = Make("First");
    cRecordingObject& second = Make("Second");
    EXPECT_EQ(first.GetHandle(), 1);
    EXPECT_EQ(second.GetHandle(), 2);
    EXPECT_STREQ(first.GetName(), "First");
    EXPECT_STREQ(mRouter->GetObjectName(2), "Second");
    // Handle 1 is free from here on, yet the next two objects get 3 and 4, because a freed handle
    // goes behind the ones not used so far. A stale handle therefore does not soon name another
    // object.
    first.Unregister();
    EXPECT_EQ(Make("Third").GetHandle(), 3);
    EXPECT_EQ(Make("Fourth").GetHandle(), 4);
    // Unregistering takes the name out as well, so the lookup of "First" gives 0xFFFF, the value
    // for no handle.
    EXPECT_EQ(mRouter->GetHandle("Second"), 2);
    EXPECT_EQ(mRouter->GetHandle("First"), 0xFFFF);
}

struct sNameCase
{
    const char* name;
    std::string objectName;
    bool registers;
    // Texts that must each appear after "ERROR: " in the trace; an empty list demands that no
    // error is traced.
    std::vector<std::string> reports;
    UWORD nextHandle; // a refused name leaves a taken handle at the back of the ring
};

class RegistryNames : public RegistryFixture, public ::testing::WithParamInterface<sNameCase>
{
};

// Existing holds handle 1, so the object under test is in line for 2. The handle Next then gets
// shows whether 2 was taken at all.
TEST_P(RegistryNames, FollowLengthAndUniquenessRules)
{
    const sNameCase& c = GetParam();
    cRecordingObject& existing = Make("Existing");
    cTraceCapture capture;
    cRecordingObject& object = Make(c.objectName.c_str());
    const QString out = capture.Stop();

    for (const std::string& report : c.reports)
        EXPECT_TRUE(out.contains(QString::fromStdString("ERROR: " + report))) << report << "\n" << out.toStdString();
    if (c.reports.empty()) {
        EXPECT_FALSE(out.contains("ERROR")) << out.toStdString();
    }
    EXPECT_EQ(object.GetHandle() != 0xFFFF, c.registers);
    EXPECT_EQ(mRouter->GetHandle("Existing"), existing.GetHandle());
    if (c.registers) {
        EXPECT_EQ(mRouter->GetHandle(c.objectName.c_str()), object.GetHandle());
        // Compares the two pointers, not the text: the object and the router must give out the
        // very same string.
        EXPECT_EQ(object.GetName(), mRouter->GetObjectName(object.GetHandle()));
    } else {
        EXPECT_EQ(object.GetName(), nullptr);
    }
    EXPECT_EQ(Make("Next").GetHandle(), c.nextHandle);
}

// A name may have up to 63 characters. The length is checked before a handle is taken, so after
// the 64-character name Next still gets 2. A duplicate is noticed once 2 is taken; 2 goes to the
// back of the ring and Next gets 3, the same as after a registration that worked. The empty name
// registers like other names.
const sNameCase kNames[] = {
    {"sixty_three_characters", std::string(63, 'n'), true, {}, 3},
    {"sixty_four_characters",
     std::string(64, 'n'),
     false,
     {"ObjectName length too long: 64", "Name: \"" + std::string(64, 'n') + "\""},
     2},
    {"duplicate", "Existing", false, {"Net object name is not unique, Existing"}, 3},
    {"empty", "", true, {}, 3},
};

INSTANTIATE_TEST_SUITE_P(Table, RegistryNames, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

// Fills the registry with the 59999 objects the ring can serve, o0 with handle 1 up to o59998 with
// handle 59999, and then tries one more. The refused object must not show up in the name map, and
// the objects registered before it must stay reachable by name.
TEST_F(RegistryFixture, FullRegistryRefusesTheNextObject)
{
    std::vector<std::unique_ptr<cNetObject>> objects;
    // Objects that record nothing are enough here. The destructor unregisters, so resetting one
    // pointer in the vector gives its handle back to the router.
    struct cQuiet : cNetObject
    {
        using cNetObject::cNetObject;
        ~cQuiet() override { Unregister(); }
    };
    objects.reserve(59999);
    for (int i = 0; i < 59999; ++i)
        objects.push_back(std::make_unique<cQuiet>(("o" + std::to_string(i)).c_str(), 0, false, false));
    EXPECT_EQ(objects.back()->GetHandle(), 59999);

    cTraceCapture capture;
    cRecordingObject& refused = Make("OneTooMany");
    const QString out = capture.Stop();
    EXPECT_TRUE(out.contains("ERROR: Not enough handles available!"));
    EXPECT_TRUE(out.contains("ERROR: Registry is full"));
    EXPECT_EQ(refused.GetHandle(), 0xFFFF);
    EXPECT_EQ(mRouter->GetHandle("OneTooMany"), 0xFFFF);
    EXPECT_EQ(mRouter->GetHandle("o59998"), 59999);
    // Three quarters of 51263 buckets are 38447 names, which 59999 names exceed, so the map has to
    // take the step to 2 * 51263 + 1.
    EXPECT_EQ(mRouter->NameMapBucketCount(), 102527u); // 800, 1601, 3203, ... 51263, 102527

    objects[7].reset(); // handle 8 freed: the ring has room again, and 60000 was freed before it
    EXPECT_EQ(Make("Late").GetHandle(), 60000);
}

TEST_F(RegistryFixture, ConnectionTerminatedReachesEveryRegisteredObjectInHandleOrder)
{
    std::vector<std::string> told;
    std::vector<cRecordingObject*> objects;
    for (const char* name : {"First", "Second", "Third", "Fourth"})
        objects.push_back(&Make(name));
    objects[1]->Unregister(); // handle 2 freed: no longer told
    // Fifth gets handle 5 and not the freed 2, so it stands last in handle order too.
    objects.push_back(&Make("Fifth"));
    for (cRecordingObject* object : objects) {
        // The lambda keeps its own copy of the object pointer, because the loop variable is gone
        // by the time the router calls back. The list it writes to outlives both
        // ConnectionTerminated calls.
        object->mOnTerminated = [&told, object](UWORD connectionId, bool lostComms) {
            told.push_back(std::string(object->GetName()) + ":" + std::to_string(connectionId) + ":" +
                           (lostComms ? "lost" : "closed"));
        };
    }
    mRouter->ConnectionTerminated(7, true);
    EXPECT_EQ(told, (std::vector<std::string>{"First:7:lost", "Third:7:lost", "Fourth:7:lost", "Fifth:7:lost"}));
    told.clear();
    mRouter->ConnectionTerminated(3, false);
    EXPECT_EQ(told,
              (std::vector<std::string>{"First:3:closed", "Third:3:closed", "Fourth:3:closed", "Fifth:3:closed"}));
}

TEST_F(RegistryFixture, GetObjectNameReportsInvalidHandles)
{
    // Handles for objects run from 1 to 60000. 0 belongs to the registry itself and has no object
    // name, 60001 lies just past the end, and 0xFFFF is the value for no handle.
    for (UWORD handle : {UWORD(0), UWORD(60001), UWORD(0xFFFF)}) {
        cTraceCapture capture;
        EXPECT_EQ(mRouter->GetObjectName(handle), nullptr);
        EXPECT_TRUE(capture.Stop().contains(QString("ERROR: Invalid Handle %1").arg(handle)));
    }
}

// ---------------------------------------------------------------------------------------------
// Name map

TEST(NetObjectHashMap, HashesNamesAsSignedCharacters)
{
    struct sCase
    {
        const char* name;
        ULONG hash;
    };
    // The hash starts at 0 and, for each character, multiplies by 31 and adds the character, so
    // "ab" gives 97 * 31 + 98 = 3105. "\xE9" counts as -23, so "a\xE9" gives 3007 - 23 = 2984;
    // read as an unsigned character it would give 3240.
    const sCase cases[] = {
        {"", 0},
        {"a", 97},
        {"ab", 97 * 31 + 98},
        {"\xE9", 0xFFFFFFE9u},                     // negative as a signed character
        {"a\xE9", ULONG(97u * 31u + 0xFFFFFFE9u)}, // wraps in 32 bits
        {"abcdefg", 3088675940u},                  // overflows 32 bits on the way
    };
    for (const sCase& c : cases)
        EXPECT_EQ(cNetObjectHashMap::Hash(c.name), c.hash) << c.name;
}

TEST(NetObjectHashMap, GrowsToTwiceItsBucketsPlusOnePastThreeQuartersFull)
{
    struct sCase
    {
        int names;
        ULONG buckets;
    };
    // The counts sit on both sides of the growth steps. 800 buckets take 600 names, 1601 take 1200
    // (three quarters are 1200.75) and 3203 take 2402, so the 601st, 1201st and 2403rd name each
    // make the map grow.
    const sCase cases[] = {{600, 800}, {601, 1601}, {1200, 1601}, {1201, 3203}, {2403, 6407}};
    for (const sCase& c : cases) {
        cNetObjectHashMap map;
        std::vector<std::string> names;
        // Reserving up front keeps the strings from moving as the vector fills, so the c_str()
        // pointers given to Insert stay valid for the whole case.
        names.reserve(size_t(c.names));
        for (int i = 0; i < c.names; ++i)
            names.push_back("name" + std::to_string(i));
        // The object pointers are made-up multiples of 8, such as 8 for name0 and 16 for name1.
        // The map may store and compare them but must not follow them.
        for (int i = 0; i < c.names; ++i)
            ASSERT_TRUE(map.Insert(names[size_t(i)].c_str(), reinterpret_cast<cNetObject*>(uintptr_t(i + 1) * 8)));
        EXPECT_EQ(map.BucketCount(), c.buckets) << c.names;
        EXPECT_EQ(map.Count(), ULONG(c.names));
        // Looks up all names once the map has reached its last size, so entries inserted before a
        // growth step must have been carried over.
        for (int i = 0; i < c.names; ++i)
            ASSERT_EQ(map.Find(names[size_t(i)].c_str()), reinterpret_cast<cNetObject*>(uintptr_t(i + 1) * 8));
        // A name that is present is refused even when it comes with another pointer. Removal needs
        // the name and the object to match, so an object whose name was refused as a duplicate
        // cannot take out the entry of the object that owns the name.
        EXPECT_FALSE(map.Insert("name0", nullptr));
        EXPECT_FALSE(map.Remove("name1", nullptr)) << "only the entry of that object";
        EXPECT_TRUE(map.Remove("name1", reinterpret_cast<cNetObject*>(uintptr_t(2) * 8)));
        EXPECT_EQ(map.Find("name1"), nullptr);
    }
}

// The same growth step reached through registration. 600 objects leave the map at 800 buckets, so
// nothing besides the objects' own names takes up room in it, and the 601st makes it grow.
TEST_F(RegistryFixture, SixHundredAndOneNamesGrowTheRoutersMap)
{
    for (int i = 0; i < 600; ++i)
        Make(("n" + std::to_string(i)).c_str());
    EXPECT_EQ(mRouter->NameMapBucketCount(), 800u);
    Make("n600");
    EXPECT_EQ(mRouter->NameMapBucketCount(), 1601u);
    // The first name went in before the growth and the last one caused it; both must still be
    // found.
    EXPECT_EQ(mRouter->GetHandle("n0"), 1);
    EXPECT_EQ(mRouter->GetHandle("n600"), 601);
}

// ---------------------------------------------------------------------------------------------
// FIND

struct sFindCase
{
    const char* name;
    UWORD connectionId; // of the request; 0 comes from the local requester
    std::vector<UBYTE> payload;
    const char* expectWho; // "Requester" or "tcp"
    UWORD expectMethod;
    UWORD expectConnection;
    UWORD expectDestination; // 0xFFFF: the requester's handle
    std::vector<UBYTE> expectPayload;
    const char* report;
    // Host lookups and attempts to open a connection that the request may cost, compared with the
    // counters of mTable. 0 lookups means the router decided without asking the table.
    int lookups;
    int openAttempts;
};

// A name as FIND carries it: its characters followed by the terminating NUL, which the router
// insists on.
std::vector<UBYTE> Text(const char* text)
{
    std::vector<UBYTE> bytes(text, text + std::strlen(text) + 1);
    return bytes;
}

// GoogleTest uses PrintTo to show a parameter in its output. It finds the function through the
// parameter's type, so these overloads have to stay in the same namespace as the structs.
void PrintTo(const sFindCase& c, std::ostream* os)
{
    *os << c.name;
}
void PrintTo(const sNameCase& c, std::ostream* os)
{
    *os << c.name;
}
void PrintTo(const sRingCase& c, std::ostream* os)
{
    *os << c.name;
}

class RegistryFind : public RegistryFixture, public ::testing::WithParamInterface<sFindCase>
{
};

// Each request must leave exactly one entry in the log: either an answer to whoever asked, or a
// FIND passed on to the registry of the named host. A remote request carries source 50, a handle
// of the peer that no local object holds here.
TEST_P(RegistryFind, AnswersLocallyOrForwardsOnlyForThisProcess)
{
    const sFindCase& c = GetParam();
    cRecordingObject& requester = Make("Requester");
    requester.mOnMessage = [](cVNNetMessage&) { return true; }; // replies are recorded, not handled
    // Requester has handle 1 and the ten fillers take 2 to 11, so Target gets 12. That is the
    // {0x00, 0x0C} in the expected answers, high byte first.
    for (int i = 0; i < 10; ++i)
        Make(("Filler" + std::to_string(i)).c_str());
    ASSERT_EQ(Make("Target").GetHandle(), 12);
    // unitA has a connection already. unitB gets connection 9 when the router has one opened.
    // unitC, which some cases name, is not in the table, so the attempt to open it fails.
    mTable.AddHost("unitA", 7);
    mTable.AddHost("peer", 3);
    mTable.AddReachableHost("unitB", 9);

    const UWORD source = c.connectionId == 0 ? requester.GetHandle() : 50;
    cTraceCapture capture;
    Deliver(Message(c.connectionId, source, 0, M_REG_FIND_OBJECT, c.payload));
    const QString out = capture.Stop();

    const std::vector<sSeen> all = mLog.All();
    ASSERT_EQ(all.size(), 1u) << "one answer or one forward";
    const sSeen& seen = all[0];
    EXPECT_EQ(seen.mWho, c.expectWho);
    EXPECT_EQ(seen.mMethod, c.expectMethod);
    EXPECT_EQ(seen.mConnectionId, c.expectConnection);
    // An answer goes back to the source handle of the request and comes from the registry, handle
    // 0. A forwarded FIND goes to handle 0 of the other host and keeps the requester as its
    // source, so that host can address its answer to the requester.
    EXPECT_EQ(seen.mDestination, c.expectDestination == 0xFFFF ? source : c.expectDestination);
    EXPECT_EQ(seen.mSource, c.expectMethod == M_REG_FIND_OBJECT ? source : 0);
    EXPECT_EQ(seen.mPayload, c.expectPayload);
    if (c.report)
        EXPECT_TRUE(out.contains(QString("ERROR: ") + c.report)) << out.toStdString();
    else
        EXPECT_FALSE(out.contains("ERROR")) << out.toStdString();
    EXPECT_EQ(mTable.Lookups(), c.lookups);
    EXPECT_EQ(mTable.OpenAttempts(), c.openAttempts);
}

// The text up to the first slash names the host and is cut off on forwarding: "unitB/Some/Path"
// leaves "Some/Path" for connection 9. A path that arrives from a peer is refused before any
// lookup, so a peer cannot make this process open connections for it. The name ends at the first
// NUL, so the trailing 'x' in the last case does not keep Target from being found.
const sFindCase kFindCases[] = {
    {"local_name", 0, Text("Target"), "Requester", M_REPLY_OK, 0, 0xFFFF, {0x00, 0x0C}, nullptr, 0, 0},
    {"unknown_name", 0, Text("Nobody"), "Requester", M_REPLY_FAIL, 0, 0xFFFF, {}, nullptr, 0, 0},
    {"remote_requester_local_name", 3, Text("Target"), "tcp", M_REPLY_OK, 3, 0xFFFF, {0x00, 0x0C}, nullptr, 0, 0},
    {"host_with_connection", 0, Text("unitA/Target"), "tcp", M_REG_FIND_OBJECT, 7, 0, Text("Target"), nullptr, 1, 0},
    {"host_opened_on_demand", 0, Text("unitB/Some/Path"), "tcp", M_REG_FIND_OBJECT, 9, 0, Text("Some/Path"), nullptr, 1,
     1},
    {"host_unreachable", 0, Text("unitC/Target"), "Requester", M_REPLY_FAIL, 0, 0xFFFF, {}, nullptr, 1, 1},
    {"host_path_from_a_peer",
     3,
     Text("unitC/Target"),
     "tcp",
     M_REPLY_FAIL,
     3,
     0xFFFF,
     {},
     "Find object \"unitC/Target\" from connection 3 names another host, refused",
     0,
     0},
    {"empty_payload",
     0,
     {},
     "Requester",
     M_REPLY_FAIL,
     0,
     0xFFFF,
     {},
     "Find object request without a terminated name, length 0",
     0,
     0},
    {"unterminated_name",
     3,
     {'T', 'a', 'r'},
     "tcp",
     M_REPLY_FAIL,
     3,
     0xFFFF,
     {},
     "Find object request without a terminated name, length 3",
     0,
     0},
    {"text_before_the_nul_only",
     0,
     {'T', 'a', 'r', 'g', 'e', 't', 0, 'x'},
     "Requester",
     M_REPLY_OK,
     0,
     0xFFFF,
     {0x00, 0x0C},
     nullptr,
     0,
     0},
};

INSTANTIATE_TEST_SUITE_P(Table, RegistryFind, ::testing::ValuesIn(kFindCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistryFixture, FindWithoutConnectionTableFails)
{
    // Without a table no host can be looked up. The requester must still get a FAIL instead of no
    // answer at all.
    SetConnectionTableInterface(nullptr);
    cRecordingObject& requester = Make("Requester");
    // The recording object hands the FAIL answer to its base, which reports a method it has no use for.
    vntest::cExpectErrorTraces unknownMethod("Unknown Method: 3 .* ObjectName: \"Requester\"");
    Deliver(Message(0, requester.GetHandle(), 0, M_REG_FIND_OBJECT, Text("unit/Target")));
    const std::vector<sSeen> seen = mLog.Of("Requester");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].mMethod, M_REPLY_FAIL);
}

// ---------------------------------------------------------------------------------------------
// Ticks, tocks and dispatch

class RegistryTickFixture : public RegistryFixture
{
protected:
    // The last two arguments of Make put an object into the ticks and into the tocks. A and C are
    // in both, B only ticks, and D is in neither and serves as the receiver of messages.
    RegistryTickFixture()
        : mA(Make("A", 0, true, true))
        , mB(Make("B", 0, true, false))
        , mC(Make("C", 0, true, true))
        , mD(Make("D"))
    {
    }
    std::vector<std::string> Order()
    {
        std::vector<std::string> order;
        for (const sSeen& seen : mLog.All())
            order.push_back(seen.mWho);
        return order;
    }
    // Members are initialized in the order of their declaration, so this order gives A to D the
    // handles 1 to 4 and sets the order in which they tick. Moving one changes the expected lists.
    cRecordingObject& mA;
    cRecordingObject& mB;
    cRecordingObject& mC;
    cRecordingObject& mD;
};

// Checks one order in two ways: through an M_REG_TICK message, and by calling RegistryTick
// directly, which allows a look at the queue between the ticks and what they posted.
TEST_F(RegistryTickFixture, TickScansInOrderAndTockFollowsWhatTicksPosted)
{
    mA.mOnTick = [&] {
        cVNNetMessage note = Message(0, mA.GetHandle(), mD.GetHandle(), PARAMETER_BASE, {1});
        SyscallSendMessage(note);
    };
    mB.mOnTick = [&] {
        cVNNetMessage note = Message(0, mB.GetHandle(), mD.GetHandle(), PARAMETER_BASE, {2});
        SyscallSendMessage(note);
    };
    Deliver(Message(0, 0, 0, M_REG_TICK));
    EXPECT_EQ(Order(), (std::vector<std::string>{"tick:A", "tick:B", "tick:C", "D", "D", "tock:A", "tock:C"}));

    mLog.Clear();
    mRouter->RegistryTick();
    // The ticks have run inside RegistryTick by now. Waiting are the two notes for D and, behind
    // them, the tock, which is why both D entries come before the first tock below.
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 3u);
    mRouter->SyscallPoll();
    EXPECT_EQ(Order(), (std::vector<std::string>{"tick:A", "tick:B", "tick:C", "D", "D", "tock:A", "tock:C"}));
}

TEST_F(RegistryTickFixture, ObjectsLeavingDuringATickAreSkippedSafely)
{
    std::unique_ptr<cRecordingObject> late;
    // A removes B, which the scan would reach next, and adds Late at the end of the list. The
    // running scan must go on with C and still reach Late, so Late ticks in the same tick in which
    // it was created. C leaves during its own tick and so gets no tock.
    mA.mOnTick = [&] {
        mB.Unregister(); // the next on the list
        if (!late)
            late = std::make_unique<cRecordingObject>(mLog, "Late", 0, true, false);
    };
    mC.mOnTick = [&] { mC.Unregister(); }; // itself
    Deliver(Message(0, 0, 0, M_REG_TICK));
    EXPECT_EQ(Order(), (std::vector<std::string>{"tick:A", "tick:C", "tick:Late", "tock:A"}));

    // In the second tick A calls Unregister on B once more, which must change nothing, and creates
    // no further object because Late exists.
    mLog.Clear();
    Deliver(Message(0, 0, 0, M_REG_TICK));
    EXPECT_EQ(Order(), (std::vector<std::string>{"tick:A", "tick:Late", "tock:A"}));
}

/// An object of the tick scan that ticks only when it asks.
class cOnRequestObject : public cRecordingObject
{
public:
    cOnRequestObject(vntest::cSeenLog& log, const char* name)
        : cRecordingObject(log, name, 0, true, false)
    {
        // The base constructor enters the object in the tick scan. From here on it ticks once to
        // start with and after that only in response to RequestOwnTick.
        SetTicksOnRequest();
    }
};

class RegistryOnRequestFixture : public RegistryFixture
{
protected:
    cRecordingObject& MakeOnRequest(const char* name)
    {
        // mObjects owns the object through a pointer, so the returned reference stays good when
        // the vector grows. It ends when the entry is erased.
        mObjects.push_back(std::make_unique<cOnRequestObject>(mLog, name));
        return *mObjects.back();
    }
    /// The objects that ticked at one tick, in order.
    std::vector<std::string> Tick()
    {
        // Clearing first limits the result to what this tick caused. The log is read unfiltered,
        // so a message or a tock would appear in the result as well.
        mLog.Clear();
        Deliver(Message(0, 0, 0, M_REG_TICK));
        std::vector<std::string> ticked;
        for (const sSeen& seen : mLog.All())
            ticked.push_back(seen.mWho);
        return ticked;
    }
};

// An object asking after every step (the scene engine, once per entry a store queues) takes the
// clock's lock once per tick: while its mark stands the clock has been asked, and the tick that
// request starts serves it, even once the clock has posted it and the scan is still to come.
TEST_F(RegistryOnRequestFixture, APendingRequestAsksTheClockOnce)
{
    using tNames = std::vector<std::string>;
    cRecordingObject& r = MakeOnRequest("R");
    cTickDemand& clock = cTickDemand::Instance();
    EXPECT_EQ(Tick(), tNames{"tick:R"}) << "its first tick";
    // cTickDemand is a single shared instance. Without this call a request still standing from
    // before could make the Requested() check below pass by itself.
    clock.TickPosted(); // whatever was asked before

    r.RequestOwnTick();
    EXPECT_TRUE(clock.Requested());
    // Posting the tick clears the clock's request, while R's own mark stands until the scan
    // reaches R. The next two requests find that mark and leave the clock alone, so Requested()
    // stays false.
    clock.TickPosted(); // the tick is on its way to the scan
    r.RequestOwnTick();
    r.RequestOwnTick();
    EXPECT_FALSE(clock.Requested()) << "the tick on its way serves these";
    EXPECT_EQ(Tick(), tNames{"tick:R"});
    EXPECT_EQ(Tick(), tNames{}) << "once";

    // The scan took R's mark away when it ticked R, so this request has to reach the clock again.
    r.RequestOwnTick();
    EXPECT_TRUE(clock.Requested()) << "asked again once its tick came";
    clock.TickPosted();
    EXPECT_EQ(Tick(), tNames{"tick:R"});
}

// The scan passes objects ticking on request by without reading them; what it must keep: each
// asked tick comes once, in scan order, a request for an object still ahead in the scan is served
// by that scan, one for an object already passed (or for itself while it ticks) by the next, a
// request from another thread is not lost, and an object leaving with its request pending is
// forgotten (AddressSanitizer sees a use after it is gone).
TEST_F(RegistryOnRequestFixture, ObjectsTickingOnRequestTickOnceInScanOrderWhenAsked)
{
    using tNames = std::vector<std::string>;
    cRecordingObject& a = Make("A", 0, true);
    cRecordingObject& r1 = MakeOnRequest("R1");
    cRecordingObject& b = Make("B", 0, true);
    cRecordingObject& r2 = MakeOnRequest("R2");
    cRecordingObject& r3 = MakeOnRequest("R3");
    EXPECT_EQ(Tick(), (tNames{"tick:A", "tick:R1", "tick:B", "tick:R2", "tick:R3"})) << "each asks for a first tick";
    EXPECT_EQ(Tick(), (tNames{"tick:A", "tick:B"}));

    // Joining at once makes sure that both requests are complete before the next scan starts, so
    // the result does not depend on timing.
    std::thread([&] {
        r3.RequestOwnTick();
        r3.RequestOwnTick();
    }).join();
    EXPECT_EQ(Tick(), (tNames{"tick:A", "tick:B", "tick:R3"})) << "asked twice, ticks once";
    EXPECT_EQ(Tick(), (tNames{"tick:A", "tick:B"}));

    // A ticks before R2 is reached, so the same scan serves R2. B ticks when R1 has been passed,
    // so R1 waits for the next scan, which runs with both handlers removed.
    a.mOnTick = [&] { r2.RequestOwnTick(); }; // ahead of A
    b.mOnTick = [&] { r1.RequestOwnTick(); }; // passed before B
    EXPECT_EQ(Tick(), (tNames{"tick:A", "tick:B", "tick:R2"}));
    a.mOnTick = nullptr;
    b.mOnTick = nullptr;
    EXPECT_EQ(Tick(), (tNames{"tick:A", "tick:R1", "tick:B"}));
    EXPECT_EQ(Tick(), (tNames{"tick:A", "tick:B"}));

    int ownTicks = 0;
    // R2 asks again in its first and second tick but not in its third. One request from outside
    // therefore leads to three ticks, one in each of three scans, and the fourth scan passes R2
    // by. If a request made during the own tick were served at once, all three would fall into one
    // scan.
    r2.mOnTick = [&] {
        if (++ownTicks < 3)
            r2.RequestOwnTick();
    };
    r2.RequestOwnTick();
    EXPECT_EQ(Tick(), (tNames{"tick:A", "tick:B", "tick:R2"}));
    EXPECT_EQ(Tick(), (tNames{"tick:A", "tick:B", "tick:R2"})) << "asked while it ticked: the next tick";
    EXPECT_EQ(Tick(), (tNames{"tick:A", "tick:B", "tick:R2"}));
    EXPECT_EQ(Tick(), (tNames{"tick:A", "tick:B"}));

    r3.RequestOwnTick();
    // R3 has asked for a tick and is still ahead when B unregisters it, so the scan must not tick
    // it. R1 is asked for after it was passed, and its request is still pending when it is
    // destroyed below.
    b.mOnTick = [&] {
        r1.RequestOwnTick();
        r3.Unregister();
    };
    EXPECT_EQ(Tick(), (tNames{"tick:A", "tick:B"})) << "R1 passed; R3 gone with its request";
    // The handler refers to R1 and R3, so it has to go before they are destroyed; the tick after
    // that still runs B.
    b.mOnTick = nullptr;
    {
        // Both objects are destroyed with the poll lock held, R1 while still registered and R3
        // after it was unregistered. The references r1 and r3 must not be used after this block.
        cPollLockGuard lock;
        mObjects.erase(std::find_if(mObjects.begin(), mObjects.end(), [&](const auto& o) { return o.get() == &r1; }));
        mObjects.erase(std::find_if(mObjects.begin(), mObjects.end(), [&](const auto& o) { return o.get() == &r3; }));
    }
    EXPECT_EQ(Tick(), (tNames{"tick:A", "tick:B"})) << "destroyed with a request pending";
}

// A tick posts the tock behind its own posts only when an object tocks: without one the tick
// costs no delivery; one that joins later gets its tocks from the next tick on.
TEST_F(RegistryFixture, ATickPostsATockOnlyWhenAnObjectTocks)
{
    cRecordingObject& ticked = Make("Ticked", 0, true);
    // The tick itself runs inside RegistryTick and not through the queue, so the log has its entry
    // although no message was ever queued.
    mRouter->RegistryTick();
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 0u);
    ASSERT_EQ(mLog.Of("tick:Ticked").size(), 1u);

    Make("Tocked", 0, false, true);
    ticked.mOnTick = [&] {
        cVNNetMessage note = Message(0, 0, ticked.GetHandle(), PARAMETER_BASE, {1});
        SyscallSendMessage(note);
    };
    mLog.Clear();
    mRouter->RegistryTick();
    // The note and, behind it, the tock. The router posts the tock after the scan, so whatever the
    // ticks posted is delivered first.
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 2u);
    mRouter->SyscallPoll();
    std::vector<std::string> order;
    for (const sSeen& seen : mLog.All())
        order.push_back(seen.mWho);
    EXPECT_EQ(order, (std::vector<std::string>{"tick:Ticked", "Ticked", "tock:Tocked"}));
}

TEST_F(RegistryTickFixture, QueueKeepsOrderPrependsFirstAndDropsMessagesForGoneObjects)
{
    for (UBYTE i = 1; i <= 3; ++i)
        mRouter->PostLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {i}));
    mRouter->PostLocalMessage(Message(0, 0, mB.GetHandle(), PARAMETER_BASE, {9}));
    mRouter->PrependLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {0}));
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 5u);
    // B leaves while its message is queued. The queue holds 0 in front, then 1, 2 and 3 for D and
    // 9 for B; the 9 must vanish at delivery and the other four arrive in order.
    mB.Unregister();

    cTraceCapture capture;
    mRouter->SyscallPoll();
    EXPECT_EQ(capture.Stop(), QString()) << "dropped without a report";
    const std::vector<sSeen> seen = mLog.All();
    ASSERT_EQ(seen.size(), 4u);
    for (UBYTE i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].mWho, "D");
        EXPECT_EQ(seen[i].mPayload, std::vector<UBYTE>{i});
    }
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 0u);
}

TEST_F(RegistryTickFixture, HandlersPrependAheadOfQueuedMessagesAndPostBehindThem)
{
    bool first = true;
    mD.mOnMessage = [&](cVNNetMessage& message) {
        // The handler acts on the first message alone. Doing so for each message would queue three
        // more per delivery, and the poll would not come to an end.
        if (first) {
            first = false;
            // While 1 is being handled, 2 and 3 wait. 't' goes behind 3, 'p' goes ahead of 2, and
            // 'q' then goes ahead of 'p', so two prepends arrive in reverse order.
            mRouter->PostLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {'t'}));
            mRouter->PrependLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {'p'}));
            mRouter->PrependLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {'q'}));
        }
        return message.GetLength() != 0;
    };
    for (UBYTE i = 1; i <= 3; ++i)
        mRouter->PostLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {i}));
    mRouter->SyscallPoll();
    std::vector<UBYTE> order;
    for (const sSeen& seen : mLog.Of("D"))
        order.push_back(seen.mPayload.at(0));
    EXPECT_EQ(order, (std::vector<UBYTE>{1, 'q', 'p', 2, 3, 't'}));
}

// A handler's post reuses a message delivered before and, while nothing waits in the queue, goes
// straight behind the batch being delivered without the queue lock. What another thread queued
// during the delivery must still go first, and a prepend still goes before the batch's rest.
struct sHandlerPostCase
{
    const char* mName;
    // Whether a thread other than the polling one posts 'o' before the handler adds its own 'h'.
    bool mOtherThreadPostsFirst;
    bool mHandlerPrepends;
    std::vector<UBYTE> mOrder;
};

void PrintTo(const sHandlerPostCase& post, std::ostream* os)
{
    *os << post.mName;
}

class HandlerPosts : public RegistryTickFixture, public ::testing::WithParamInterface<sHandlerPostCase>
{
};

TEST_P(HandlerPosts, KeepQueueOrder)
{
    const sHandlerPostCase& post = GetParam();
    mD.mOnMessage = [&](cVNNetMessage& message) {
        if (message.GetDataBufferUBYTE(0) != 2)
            return true;
        if (post.mOtherThreadPostsFirst) {
            // The thread is joined at once, so 'o' is in the queue before 'h'. The join would hang
            // if the router held a lock during delivery that a post from another thread needs.
            std::thread other(
                [this] { mRouter->PostLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {'o'})); });
            other.join();
        }
        const cVNNetMessage mine = Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {'h'});
        if (post.mHandlerPrepends)
            mRouter->PrependLocalMessage(mine);
        else
            mRouter->PostLocalMessage(mine);
        return true;
    };
    for (UBYTE i = 1; i <= 3; ++i)
        mRouter->PostLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {i}));
    mRouter->SyscallPoll();
    std::vector<UBYTE> order;
    for (const sSeen& seen : mLog.Of("D"))
        order.push_back(seen.mPayload.at(0));
    EXPECT_EQ(order, post.mOrder);
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 0u);
}

// Each case queues 1, 2 and 3 and acts while 2 is handled, with 3 still waiting. A posted 'h' goes
// to the end, behind an 'o' that came in before it. A prepended 'h' goes straight before 3 and
// leaves 'o' last.
INSTANTIATE_TEST_SUITE_P(
    Table, HandlerPosts,
    ::testing::Values(sHandlerPostCase{"NothingQueuedMeanwhile", false, false, {1, 2, 3, 'h'}},
                      sHandlerPostCase{"AnotherThreadQueuedMeanwhile", true, false, {1, 2, 3, 'o', 'h'}},
                      sHandlerPostCase{"PrependAfterAnotherThreadQueued", true, true, {1, 2, 'h', 3, 'o'}}),
    [](const ::testing::TestParamInfo<sHandlerPostCase>& info) { return info.param.mName; });

TEST_F(RegistryTickFixture, APostFromAHandlerThatStoppedThePollStaysQueuedInItsPlace)
{
    // The handler's post goes straight to the stopped poll's batch: it must stay counted, behind
    // the batch's rest and ahead of what is posted after it, until polling runs again.
    mD.mOnMessage = [&](cVNNetMessage& message) {
        if (message.GetDataBufferUBYTE(0) == 2) {
            mRouter->SetSyscallPollCanRun(false);
            mRouter->PostLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {'h'}));
        }
        return true;
    };
    for (UBYTE i = 1; i <= 4; ++i)
        mRouter->PostLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {i}));
    mRouter->SyscallPoll();
    std::thread other([this] { mRouter->PostLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {'o'})); });
    other.join();
    // Waiting are 3 and 4, which the stopped poll did not deliver, then 'h', and then 'o', which
    // the other thread posted after the poll had returned.
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 4u);
    mRouter->SetSyscallPollCanRun(true);
    mRouter->SyscallPoll();
    std::vector<UBYTE> order;
    for (const sSeen& seen : mLog.Of("D"))
        order.push_back(seen.mPayload.at(0));
    EXPECT_EQ(order, (std::vector<UBYTE>{1, 2, 3, 4, 'h', 'o'}));
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 0u);
}

TEST_F(RegistryTickFixture, StoppingInsideADeliveryLeavesTheRestQueuedInOrder)
{
    mD.mOnMessage = [&](cVNNetMessage& message) {
        // The stop takes effect when the current delivery returns, so 2 itself still counts as
        // delivered.
        if (message.GetDataBufferUBYTE(0) == 2)
            mRouter->SetSyscallPollCanRun(false);
        return true;
    };
    for (UBYTE i = 1; i <= 5; ++i)
        mRouter->PostLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {i}));
    mRouter->SyscallPoll();
    EXPECT_EQ(mLog.All().size(), 2u);
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 3u);
    // 3, 4 and 5 belong to a poll that had begun, yet a prepend must still go ahead of them. The
    // next poll therefore continues with 0 and then 3.
    mRouter->PrependLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {0}));
    mRouter->SetSyscallPollCanRun(true);
    mRouter->SyscallPoll();
    std::vector<UBYTE> order;
    for (const sSeen& seen : mLog.Of("D"))
        order.push_back(seen.mPayload.at(0));
    EXPECT_EQ(order, (std::vector<UBYTE>{1, 2, 0, 3, 4, 5}));
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 0u);
}

TEST_F(RegistryTickFixture, StoppedPollingLeavesTheQueueAndOnePollDeliversOne)
{
    mRouter->PostLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {1}));
    mRouter->PostLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {2}));
    mRouter->SetSyscallPollCanRun(false);
    mRouter->SyscallPoll();
    // False tells the caller that nothing was delivered, here because polling is stopped although
    // two messages wait.
    EXPECT_FALSE(mRouter->SyscallPollOne());
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 2u);
    mRouter->SetSyscallPollCanRun(true);
    EXPECT_TRUE(mRouter->SyscallPollOne());
    EXPECT_EQ(mLog.All().size(), 1u);
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 1u);

    // Delivered at once on this thread, ahead of the queue.
    cVNNetMessage now = Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {7});
    // The read position is moved on purpose. The router has to rewind the message before it hands
    // it over, or a handler would skip what the sender had read.
    now.SetReadPosition(1);
    mD.mOnMessage = [](cVNNetMessage& message) {
        EXPECT_EQ(message.GetReadPosition(), 0);
        return true;
    };
    // SendLocalMessage goes past the queue: 2 still waits there, while 7 has arrived by the time
    // the call returns.
    mRouter->SendLocalMessage(now);
    EXPECT_EQ(mLog.All().back().mPayload, std::vector<UBYTE>{7});
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 1u);
}

// The queue running down to its last message and empty, and filling again behind it, in every
// pattern a dispatcher meets: one at a time, the last one taken while more arrive, a burst after
// a drain. Each step checks what arrived, in order, and the count left.
TEST_F(RegistryTickFixture, QueueThatRunsDryAndRefillsKeepsOrderAndCount)
{
    struct sStep
    {
        int mPost;     // messages posted first, numbered on from the last
        int mPollOne;  // then single polls
        bool mPollAll; // then a whole poll
        size_t mLeft;  // queued after the step
    };
    const sStep kSteps[] = {
        {1, 1, false, 0}, // the only message taken
        {1, 0, false, 1}, // one behind a queue that ran dry
        {2, 1, false, 2}, // the oldest taken, two left
        {0, 1, false, 1}, //
        {1, 1, false, 1}, // the last but one taken while another arrives
        {0, 2, false, 0}, // one more poll than messages
        {3, 0, true, 0},  // a burst after a drain
        {0, 0, true, 0},  // nothing to do
        {5, 2, false, 3}, {2, 0, true, 0},
    };
    // Gives each message its number as its one payload byte. The messages must arrive as 0, 1, 2
    // and so on, whatever mix of posts and polls moved them.
    UBYTE next = 0;
    std::vector<UBYTE> expected;
    for (const sStep& step : kSteps) {
        SCOPED_TRACE(testing::Message() << "step with " << step.mPost << " posts, " << step.mPollOne
                                        << " single polls");
        for (int i = 0; i < step.mPost; ++i)
            mRouter->PostLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {next++}));
        for (int i = 0; i < step.mPollOne; ++i)
            mRouter->SyscallPollOne();
        if (step.mPollAll)
            mRouter->SyscallPoll();
        // The log is not cleared between the steps, so arrived and expected cover all steps so
        // far. After {5, 2, false, 3}, 13 messages have been posted and 3 are left, so expected
        // holds 0 to 9.
        while (expected.size() < size_t(next) - step.mLeft)
            expected.push_back(UBYTE(expected.size()));
        std::vector<UBYTE> arrived;
        for (const sSeen& seen : mLog.Of("D"))
            arrived.push_back(seen.mPayload.at(0));
        EXPECT_EQ(arrived, expected);
        EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), step.mLeft);
    }
}

// Posts fill the queue block by block (a few hundred messages each) and are written in place when
// short, carried by a pooled copy when long. Rounds of posts, a prepend and single polls, compared
// message by message with a plain double-ended queue: order, header, every payload byte and the
// count, over many blocks, across their edges and with lengths on both sides of the in-place limit.
TEST_F(RegistryTickFixture, QueueOverManyBlocksMatchesAPlainQueueMessageByMessage)
{
    struct sExpected
    {
        UWORD mMethod;
        std::vector<UBYTE> mPayload;
    };
    const size_t kLengths[] = {0, 1, 2, 30, 31, 32, 33, 255, 256, 257, 700};
    const int kPosts[] = {1, 255, 1, 256, 257, 0, 513, 40, 300, 2};
    // Rounds 5, 7 and 9, counted from 0, poll more often than there are messages: round 5 polls
    // 300 times with 262 waiting. Polling an empty queue is thus part of the run and must return
    // false each time.
    const int kPolls[] = {0, 1, 255, 2, 256, 300, 100, 513, 3, 600};
    std::deque<sExpected> model;
    int serial = 0;
    // Length and content follow from the serial number. The lengths repeat every 11 messages and
    // the first byte every 256, so the two together repeat only after 2816. Among the 1635
    // messages made here no two with a payload are alike, and a swap or an overwrite shows.
    auto make = [&](UWORD method) {
        const size_t length = kLengths[size_t(serial) % std::size(kLengths)];
        std::vector<UBYTE> payload(length);
        for (size_t at = 0; at < length; ++at)
            payload[at] = UBYTE(serial * 13 + int(at) * 5);
        ++serial;
        return sExpected{method, payload};
    };
    std::vector<sExpected> order; // what the plain queue handed out, in turn
    for (size_t round = 0; round < std::size(kPosts); ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        for (int i = 0; i < kPosts[round]; ++i) {
            model.push_back(make(PARAMETER_BASE));
            mRouter->PostLocalMessage(Message(0, 0, mD.GetHandle(), model.back().mMethod, model.back().mPayload));
        }
        // The prepended message has a different method from the posted ones, so a wrong order next
        // to it shows in the header even when a payload is empty.
        model.push_front(make(PARAMETER_BASE + 1));
        mRouter->PrependLocalMessage(Message(0, 0, mD.GetHandle(), model.front().mMethod, model.front().mPayload));
        ASSERT_EQ(mRouter->GetNumberOfMessagesInBuffer(), model.size());
        for (int i = 0; i < kPolls[round]; ++i) {
            const bool delivered = mRouter->SyscallPollOne();
            // The poll must report a delivery exactly when the plain queue still has a message.
            // Comparing this at each poll pins a failure to its round instead of leaving it to the
            // final comparison.
            ASSERT_EQ(delivered, !model.empty());
            if (delivered) {
                order.push_back(model.front());
                model.pop_front();
            }
            ASSERT_EQ(mRouter->GetNumberOfMessagesInBuffer(), model.size());
        }
    }
    mRouter->SyscallPoll();
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 0u);
    // With the present tables the last round already empties the plain queue. This adds whatever
    // changed post or poll counts would leave for the final poll to deliver.
    order.insert(order.end(), model.begin(), model.end());
    ASSERT_EQ(order.size(), size_t(serial));
    const std::vector<sSeen> seen = mLog.Of("D");
    ASSERT_EQ(seen.size(), order.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        ASSERT_EQ(seen[i].mMethod, order[i].mMethod) << "message " << i;
        ASSERT_EQ(seen[i].mPayload, order[i].mPayload) << "message " << i;
    }
}

// A handler that delivers the rest of the queue itself (a nested poll) while it still holds its
// own message: the blocks the nested poll passes must not be reused under it, so more posts made
// afterwards cannot overwrite the message it holds.
TEST_F(RegistryTickFixture, AHandlerPollingTheRestKeepsItsOwnMessageWhole)
{
    // Ten different bytes, longer than the two-byte messages posted while this one is held, so a
    // message written over it would show in heldAfter.
    const std::vector<UBYTE> own = {0xA5, 0x5A, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    std::vector<UBYTE> heldAfter;
    UWORD heldMethodAfter = 0;
    int nestedDelivered = 0;
    mA.mOnMessage = [&](cVNNetMessage& message) {
        if (message.GetMethod() != PARAMETER_BASE + 9)
            return true;
        // Each round posts 600 messages and delivers them before the next begins. A block given
        // back too early in one round could be filled again by a later one.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 600; ++i)
                mRouter->PostLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {UBYTE(i), UBYTE(round)}));
            mRouter->SyscallPoll(); // delivers them all, passing several blocks
        }
        nestedDelivered = int(mLog.Of("D").size());
        // Copied inside the handler and after the nested polls, the moment at which the held
        // message must still be whole.
        heldAfter.assign(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
        heldMethodAfter = message.GetMethod();
        return true;
    };
    // Deep in a block, so that the nested polls leave it behind.
    for (int i = 0; i < 200; ++i)
        mRouter->PostLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {UBYTE(i)}));
    mRouter->SyscallPoll();
    mRouter->PostLocalMessage(Message(0, 0, mA.GetHandle(), PARAMETER_BASE + 9, own));
    mRouter->SyscallPoll();
    // The 200 messages from before and three rounds of 600. All of them were delivered while the
    // handler of A was still running.
    EXPECT_EQ(nestedDelivered, 200 + 1800);
    EXPECT_EQ(heldAfter, own);
    EXPECT_EQ(heldMethodAfter, PARAMETER_BASE + 9);
    EXPECT_EQ(mRouter->GetNumberOfMessagesInBuffer(), 0u);
    // And the queue still works across the blocks given back once the handler returned.
    for (int i = 0; i < 700; ++i)
        mRouter->PostLocalMessage(Message(0, 0, mD.GetHandle(), PARAMETER_BASE, {UBYTE(i), 7}));
    mRouter->SyscallPoll();
    const std::vector<sSeen> seen = mLog.Of("D");
    ASSERT_EQ(seen.size(), 2700u);
    // The last 700 messages follow 200 + 1800 earlier ones in the log, so they start at index
    // 2000. Their first byte wraps at 256, and the position in the log tells the repeats apart.
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(seen[size_t(2000 + i)].mPayload, (std::vector<UBYTE>{UBYTE(i), 7})) << i;
}

TEST_F(RegistryFixture, RouterReportsMethodsItDoesNotHandle)
{
    struct sCase
    {
        UWORD method;
        const char* report;
    };
    // A reply code sent to the registry is reported like an unknown number such as 99, which the
    // trace shows as 0x63. The last two methods are accepted and must trace nothing at all, not
    // even something that is no error.
    const sCase cases[] = {
        {99, "Reg EntrypointMessage unknown method 0x63, Message->mSource = 0x5, Message->mConnectionId = 0x0"},
        {M_REPLY_OK, "Reg EntrypointMessage unknown method 0x2, Message->mSource = 0x5, Message->mConnectionId = 0x0"},
        {M_TEST_PRINT_REGISTRY, nullptr},
        {M_REG_DO_WORK, nullptr},
    };
    for (const sCase& c : cases) {
        cTraceCapture capture;
        Deliver(Message(0, 5, 0, c.method));
        const QString out = capture.Stop();
        if (c.report)
            EXPECT_TRUE(out.contains(QString("ERROR: ") + c.report)) << out.toStdString();
        else
            EXPECT_EQ(out, QString());
    }
}

// ---------------------------------------------------------------------------------------------
// Send path

class cSwallowingHook : public cSyscallSendMessageCallback
{
public:
    bool SyscallSendMessageCallback(cVNNetMessage& message) override
    {
        ++mSeen;
        // True takes the message, so it is not sent any further; false lets it go on its way.
        return message.GetMethod() == PARAMETER_BASE + 1;
    }
    int mSeen = 0;
};

TEST_F(RegistryFixture, SendFunctionsRouteByConnection)
{
    cRecordingObject& target = Make("Target");
    mTable.AddHost("unit", 5);
    struct sCase
    {
        const char* name;
        std::function<void(cVNNetMessage&)> send;
        UWORD connectionId;
        const char* expectWho; // null: dropped
    };
    // Connection 0 is this process, 5 leads to "unit", 6 does not exist and 0xFFFF stands for
    // none. With connection 0, SendNetworkMessage drops the message, where the other two functions
    // deliver it locally.
    const sCase cases[] = {
        {"local", [](cVNNetMessage& m) { SyscallSendMessage(m); }, 0, "Target"},
        {"connection", [](cVNNetMessage& m) { SyscallSendMessage(m); }, 5, "tcp"},
        {"no_such_connection", [](cVNNetMessage& m) { SyscallSendMessage(m); }, 6, nullptr},
        {"none", [](cVNNetMessage& m) { SyscallSendMessage(m); }, 0xFFFF, nullptr},
        {"datagram_local", [](cVNNetMessage& m) { SyscallSendDatagramMessage(m); }, 0, "Target"},
        {"datagram_connection", [](cVNNetMessage& m) { SyscallSendDatagramMessage(m); }, 5, "udp"},
        {"datagram_no_such_connection", [](cVNNetMessage& m) { SyscallSendDatagramMessage(m); }, 6, nullptr},
        {"network_only", [](cVNNetMessage& m) { SendNetworkMessage(m); }, 5, "tcp"},
        {"network_never_local", [](cVNNetMessage& m) { SendNetworkMessage(m); }, 0, nullptr},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.Clear();
        cVNNetMessage message = Message(c.connectionId, 1, target.GetHandle(), PARAMETER_BASE, {4, 2});
        c.send(message);
        // This comes before the poll, so a queued message that shared its content with the
        // caller's would arrive empty instead of as {4, 2}.
        message.SetLength(0); // the caller may reuse its message at once
        mRouter->SyscallPoll();
        const std::vector<sSeen> seen = mLog.All();
        if (!c.expectWho) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].mWho, c.expectWho);
        EXPECT_EQ(seen[0].mConnectionId, c.connectionId);
        EXPECT_EQ(seen[0].mPayload, (std::vector<UBYTE>{4, 2}));
    }

    // Without a connection table, messages for connections are dropped.
    SetConnectionTableInterface(nullptr);
    mLog.Clear();
    cVNNetMessage remote = Message(5, 1, 9, PARAMETER_BASE, {1});
    SyscallSendMessage(remote);
    SyscallSendDatagramMessage(remote);
    EXPECT_EQ(NetworkFindConnection("unit"), 0xFFFF);
    EXPECT_TRUE(mLog.All().empty());
    SetConnectionTableInterface(&mTable);

    // A hook sees every message first; what it takes is not sent.
    cSwallowingHook hook;
    SetSyscallSendMessageCallback(&hook);
    cVNNetMessage taken = Message(0, 1, target.GetHandle(), PARAMETER_BASE + 1);
    cVNNetMessage passed = Message(0, 1, target.GetHandle(), PARAMETER_BASE + 2);
    SyscallSendMessage(taken);
    SyscallSendMessage(passed);
    SyscallSendDatagramMessage(taken); // datagrams bypass the hook
    // The hook is a local variable, so it must be taken out before the test ends, or later sends
    // would call an object that no longer exists.
    SetSyscallSendMessageCallback(nullptr);
    mRouter->SyscallPoll();
    // One call for each SyscallSendMessage. The datagram carries the method the hook would take,
    // yet it reaches Target, behind the message the hook let pass.
    EXPECT_EQ(hook.mSeen, 2);
    const std::vector<sSeen> seen = mLog.Of("Target");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].mMethod, PARAMETER_BASE + 2);
    EXPECT_EQ(seen[1].mMethod, PARAMETER_BASE + 1);
}

TEST_F(RegistryFixture, LongMessagesAreQueuedWhole)
{
    cRecordingObject& target = Make("Target");
    std::vector<UBYTE> payload(3000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = UBYTE(i * 7);
    Deliver(Message(0, 1, target.GetHandle(), PARAMETER_BASE, payload));
    // A short message right behind the long one must arrive with its own length and bytes,
    // untouched by the 3000 bytes before it.
    Deliver(Message(0, 1, target.GetHandle(), PARAMETER_BASE, {1, 2}));
    const std::vector<sSeen> seen = mLog.Of("Target");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].mPayload, payload);
    EXPECT_EQ(seen[1].mPayload, (std::vector<UBYTE>{1, 2}));
}

// ---------------------------------------------------------------------------------------------
// Queue dump

TEST_F(RegistryFixture, QueueDumpAppendsOneLinePerQueuedMessage)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The dump writes Messpools.txt to the current folder, so the test works in a temporary one.
    // The old folder has to be set again afterwards, because the current folder belongs to the
    // whole process and the temporary one is removed at the end.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));

    cRecordingObject& a = Make("Alpha");
    cRecordingObject& b = Make("Beta");
    mRouter->SetSyscallPollCanRun(false);
    mRouter->PostLocalMessage(Message(0, a.GetHandle(), b.GetHandle(), PARAMETER_BASE + 4, {1, 2}));
    mRouter->PostLocalMessage(Message(3, 17, 0, M_REG_FIND_OBJECT, {'x', 0}));
    mRouter->PostLocalMessage(Message(0, 60001, 999, 300));
    mRouter->PostLocalMessage(Message(0, 0, 0, M_INVALID_MESSAGE));
    mRouter->PostLocalMessage(Message(0, b.GetHandle(), a.GetHandle(), 100));
    mRouter->PrintMesspools();
    mRouter->PrintMesspools();
    mRouter->SetSyscallPollCanRun(true);
    // Through the router's own method: the request has left the queue by then.
    mRouter->PrependLocalMessage(Message(0, 0, 0, M_TEST_PRINT_MESS_POOLS));
    // A single poll takes the prepended request and nothing else. The five messages are still
    // queued while the dump runs, so the third dump lists the same as the first two.
    mRouter->SyscallPollOne();

    QFile file("Messpools.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QDir::setCurrent(previous);

    // Adjusted is the method less its base: 4100 - 4096 = 4 for PARAMETER_BASE and 300 - 256 = 44
    // for NON_PARAMETER_BASE, while 100 stays as it is. Handle 0 is the registry, 999 is in range
    // but unused, and 60001 is out of range. Handle 17 came over connection 3, so it belongs to
    // the peer and is not looked up among the local objects.
    const QStringList body = {
        "Message - Connection ID: 0   RawMethod: 4100  Adjusted: 4  PARAMETER_BASE method   Length: 2   "
        "Source: \"Alpha\"   Destination: \"Beta\"",
        "Message - Connection ID: 3   RawMethod: 4  Adjusted: 4  Is: M_REG_FIND_OBJECT   Length: 2   "
        "Source: \"Remote Object - Handle 17\"   Destination: \"Registry\"",
        "Message - Connection ID: 0   RawMethod: 300  Adjusted: 44  NON_PARAMETER_BASE method   Length: 0   "
        "Source: \"INVALID_HANDLE\"   Destination: \"NULL Object - Handle 999\"",
        "Message - Connection ID: 0   RawMethod: 0  Adjusted: 0  Is: M_INVALID_MESSAGE   Length: 0   "
        "Source: \"Registry\"   Destination: \"Registry\"",
        "Message - Connection ID: 0   RawMethod: 100  Adjusted: 100  unspecified base method   Length: 0   "
        "Source: \"Beta\"   Destination: \"Alpha\"",
    };
    // Three dumps of five messages, each between a head line and an end line, make 21 lines. Fewer
    // would mean that a dump replaced the file instead of adding to it.
    ASSERT_EQ(lines.size(), 3 * (body.size() + 2));
    const QRegularExpression head("^-------------------Messpools Printout: \\d\\d:\\d\\d:\\d\\d \\d\\d/\\d\\d/\\d{4}$");
    const QRegularExpression tail("^----------------------------------End: \\d\\d:\\d\\d:\\d\\d \\d\\d/\\d\\d/\\d{4}$");
    for (int dump = 0; dump < 3; ++dump) {
        const int at = dump * (body.size() + 2);
        EXPECT_TRUE(head.match(lines[at]).hasMatch()) << lines[at].toStdString();
        for (int i = 0; i < body.size(); ++i)
            EXPECT_EQ(lines[at + 1 + i], body[i]);
        EXPECT_TRUE(tail.match(lines[at + 1 + body.size()]).hasMatch()) << lines[at + 1 + body.size()].toStdString();
    }
}

TEST_F(RegistryFixture, QueueDumpDuringADeliveryListsTheQueueInDeliveryOrder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));

    cRecordingObject& a = Make("Alpha");
    cRecordingObject& b = Make("Beta");
    // While the first message is delivered, its handler prepends one, posts one and dumps the queue.
    a.mOnMessage = [&](cVNNetMessage& message) {
        // Acts on 300 alone, while 301 waits. 303 goes behind 301 and 302 ahead of it, so the dump
        // must list 302, 301, 303. The 300 being handled has left the queue and must not be
        // listed.
        if (message.GetMethod() == 300) {
            mRouter->PostLocalMessage(Message(0, a.GetHandle(), b.GetHandle(), 303));
            mRouter->PrependLocalMessage(Message(0, a.GetHandle(), b.GetHandle(), 302));
            mRouter->PrintMesspools();
        }
        return true;
    };
    mRouter->PostLocalMessage(Message(0, b.GetHandle(), a.GetHandle(), 300));
    mRouter->PostLocalMessage(Message(0, a.GetHandle(), b.GetHandle(), 301));
    ASSERT_TRUE(mRouter->SyscallPollOne());

    QFile file("Messpools.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QDir::setCurrent(previous);
    // A head line, three messages and an end line, so the messages start at index 1.
    ASSERT_EQ(lines.size(), 5);
    const UWORD expected[] = {302, 301, 303};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(lines[1 + i].startsWith(QString("Message - Connection ID: 0   RawMethod: %1  ").arg(expected[i])))
            << lines[1 + i].toStdString();

    // The dump follows the order in which the rest is then delivered.
    mLog.Clear();
    mRouter->SyscallPoll();
    std::vector<UWORD> delivered;
    for (const sSeen& seen : mLog.Of("Beta"))
        delivered.push_back(seen.mMethod);
    EXPECT_EQ(delivered, (std::vector<UWORD>{302, 301, 303}));
}

// The dump writes a file where this process runs: a peer may not make it write one. Its request
// is answered as a failure, as a peer's FIND naming another host is.
TEST_F(RegistryFixture, QueueDumpOnlyForThisProcessAPeersRequestIsRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    mTable.AddHost("peer", 3);

    cTraceCapture capture;
    Deliver(Message(3, 50, 0, M_TEST_PRINT_MESS_POOLS));
    const QString out = capture.Stop();
    // Looked at between the two requests, since the second one creates the file.
    const bool writtenForPeer = QFileInfo::exists("Messpools.txt");
    Deliver(Message(0, 0, 0, M_TEST_PRINT_MESS_POOLS));
    const bool writtenForUs = QFileInfo::exists("Messpools.txt");
    QDir::setCurrent(previous);

    EXPECT_FALSE(writtenForPeer);
    EXPECT_TRUE(writtenForUs) << "this process's own request still dumps the queue";
    const std::vector<sSeen> seen = mLog.All();
    // The refusal goes back over connection 3 to the handle that asked, 50, with the registry's 0
    // as its source. The local request gets no answer, so nothing else may be in the log.
    ASSERT_EQ(seen.size(), 1u) << "one answer, to the peer";
    EXPECT_EQ(seen[0].mWho, "tcp");
    EXPECT_EQ(seen[0].mMethod, M_REPLY_FAIL);
    EXPECT_EQ(seen[0].mConnectionId, 3);
    EXPECT_EQ(seen[0].mDestination, 50);
    EXPECT_EQ(seen[0].mSource, 0);
    EXPECT_TRUE(out.contains("ERROR: Queue dump asked for by connection 3 refused")) << out.toStdString();
}

TEST_F(RegistryFixture, QueueDumpReportsAFileItCannotOpen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    ASSERT_TRUE(QDir().mkdir("Messpools.txt")); // a folder where the file should be
    cTraceCapture capture;
    // With a folder of that name in the way the file cannot be opened for writing. The router must
    // report that and return instead of failing in silence.
    mRouter->PrintMesspools();
    const QString out = capture.Stop();
    QDir::setCurrent(previous);
    EXPECT_TRUE(out.contains("ERROR: Could not open Messpools.txt for writing"));
}

} // namespace
