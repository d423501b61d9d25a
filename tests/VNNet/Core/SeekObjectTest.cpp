/*
 * Checks the bounded string copies, the cache that maps object paths to a connection id and
 * handle, and the seek object that looks paths up through the registry router. The copy and cache
 * tests call the code directly, mostly from tables of cases. The seek tests start a lookup, let
 * the router deliver queued messages by polling, then read what a recording subclass was told.
 * Nothing is reported to the seeker during the call itself, so a poll has to come between a lookup
 * and the checks on its result. Forged, stray and damaged replies are posted into the same queue
 * to show which messages may end a lookup.
 */
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/StringCopy.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using vntest::cFakeConnectionTable;
using vntest::cFrameworkScope;
using vntest::cRecordingEventLogger;
using vntest::cRecordingNetObject;
using vntest::cSendRecorder;

// ---------------------------------------------------------------------------------------------
// Bounded copies

struct sCopyCase
{
    const char* start; // what the buffer holds before (strlcat)
    const char* source;
    // The size handed to the function under test, which may be smaller than the 16 bytes the
    // test's buffer really has.
    size_t size;
    const char* expected;
    // The length the whole result would have had, without terminator; a value of size or more
    // therefore means the text was cut.
    size_t returned;
};

TEST(StringCopyTest, CopyCutsTerminatesAndReturnsSourceLength)
{
    // Size 6 is the smallest that holds "hello" with its terminator. Size 5 leaves room for four
    // characters, and size 1 for the terminator alone, yet both still return 5.
    const sCopyCase cases[] = {
        {"", "hello", 16, "hello", 5}, {"", "hello", 6, "hello", 5}, {"", "hello", 5, "hell", 5},
        {"", "hello", 1, "", 5},       {"", "", 4, "", 0},
    };
    for (const sCopyCase& c : cases) {
        char buffer[16];
        // Filled with non-zero bytes so that a missing terminator shows: the comparison would run
        // on into the 'x' characters.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(VNStrlcpy(buffer, c.source, c.size), c.returned) << c.source << " size " << c.size;
        EXPECT_STREQ(buffer, c.expected) << c.source << " size " << c.size;
    }
    // With size 0 there is no room even for a terminator, so the buffer must stay as it was while
    // the source length, 2, is still returned.
    char untouched[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(VNStrlcpy(untouched, "zz", 0), 2u);
    EXPECT_EQ(untouched[0], 'a');
}

TEST(StringCopyTest, AppendFillsWhatFitsAndReturnsWantedLength)
{
    // "unit" and "/Name" want 4 + 5 = 9 characters. Size 8 keeps seven of them, "unit/Na", and
    // size 5 is already used up by "unit" and its terminator, so nothing is added.
    const sCopyCase cases[] = {
        {"unit", "/Name", 16, "unit/Name", 9},
        {"unit", "/Name", 8, "unit/Na", 9},
        {"unit", "/Name", 5, "unit", 9},
        {"", "abc", 4, "abc", 3},
    };
    for (const sCopyCase& c : cases) {
        char buffer[16] = {};
        std::strcpy(buffer, c.start);
        EXPECT_EQ(VNStrlcat(buffer, c.source, c.size), c.returned) << c.start << c.source << " size " << c.size;
        EXPECT_STREQ(buffer, c.expected);
    }
    // No terminator inside size: nothing appended, the length tried is size + source.
    char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(VNStrlcat(full, "xy", 4), 6u);
    // The length is given explicitly because the array has no terminator to stop at.
    EXPECT_EQ(std::string(full, 4), "abcd");
}

// ---------------------------------------------------------------------------------------------
// Handle cache

TEST(ObjectHandleCacheTest, HashTakesBytesAsSignedCharacters)
{
    // An empty path leaves the start value 5381. Each character then multiplies by 33 and is
    // added, so "a" gives 177573 + 97 = 177670.
    EXPECT_EQ(sObjectHandleCacheHashFunction::Hash(""), 5381ull);
    // Below, the signed byte gives 177573 - 23 = 177550; read as unsigned it would add 233 and
    // give 177806.
    EXPECT_EQ(sObjectHandleCacheHashFunction::Hash("a"), 5381ull * 33 + 97);
    // 0xE9 is -23 as a signed character.
    EXPECT_EQ(sObjectHandleCacheHashFunction::Hash("\xE9"), 5381ull * 33 - 23);
}

// Serves both as an insertion and as an entry expected afterwards.
struct sCacheAdd
{
    const char* path;
    UWORD connectionId;
    UWORD handle;
};

struct sCacheCase
{
    const char* label;
    UWORD capacity;
    std::vector<sCacheAdd> adds;
    std::vector<sCacheAdd> held; // what the cache holds afterwards, and nothing else
};

TEST(ObjectHandleCacheTest, KnownPathKeepsItsPairAndAFullCacheIsFlushedBeforeAnyInsertion)
{
    // In the first case two of three places are taken when "A" comes again, so the cache is not
    // full and the new pair 5, 9 is ignored. In the third case both places are taken, so the flush
    // comes before the path is looked for.
    const sCacheCase cases[] = {
        {"known path keeps its pair", 3, {{"A", 0, 1}, {"B", 0, 2}, {"A", 5, 9}}, {{"A", 0, 1}, {"B", 0, 2}}},
        {"full cache emptied for a new path", 2, {{"A", 0, 1}, {"B", 0, 2}, {"C", 3, 7}}, {{"C", 3, 7}}},
        // Emptied first, so the path is new again and takes the pair it comes with.
        {"full cache emptied for a known path", 2, {{"A", 0, 1}, {"B", 0, 2}, {"A", 5, 9}}, {{"A", 5, 9}}},
        {"capacity one", 1, {{"A", 0, 1}, {"B", 4, 2}}, {{"B", 4, 2}}},
    };
    for (const sCacheCase& c : cases) {
        cObjectHandleCache cache(c.capacity);
        for (const sCacheAdd& add : c.adds)
            cache.AddObjectToCache(add.path, add.connectionId, add.handle);
        // The count together with finding each expected path below proves that nothing else is
        // held, since the paths in a held list differ from one another.
        EXPECT_EQ(cache.Count(), c.held.size()) << c.label;
        for (const sCacheAdd& held : c.held) {
            UWORD connectionId = 0;
            UWORD handle = 0;
            ASSERT_TRUE(cache.TryCacheFind(held.path, connectionId, handle)) << c.label << " " << held.path;
            EXPECT_EQ(connectionId, held.connectionId) << c.label << " " << held.path;
            EXPECT_EQ(handle, held.handle) << c.label << " " << held.path;
        }
    }

    cObjectHandleCache cache(4);
    cache.AddObjectToCache("A", 3, 1);
    cache.AddObjectToCache("B", 0, 2);
    // Values that no entry has, so that a miss writing to its outputs would be noticed.
    UWORD connectionId = 11;
    UWORD handle = 12;
    EXPECT_FALSE(cache.TryCacheFind("C", connectionId, handle));
    EXPECT_EQ(connectionId, 11) << "a miss leaves the outputs untouched";
    EXPECT_EQ(handle, 12) << "a miss leaves the outputs untouched";
    // Entry "A" belongs to connection 3 and must go too, although 0 is passed.
    cache.ClearObjectCache(0);
    EXPECT_EQ(cache.Count(), 0u) << "clearing ignores the connection id";
}

// The owners look the same objects up again and again in the order they were added, which the
// cache answers first; any other order, thousands of paths that differ only in their numbers,
// and a path longer than an item holds (found by its first 127 characters) must find the same.
TEST(ObjectHandleCacheTest, EveryHeldPathIsFoundInAnyOrder)
{
    // Five formats with 600 numbers each give 3000 paths, which stay below the capacity of 4000 so
    // that no flush removes any during the test.
    std::vector<std::string> paths;
    char name[64];
    for (const char* format : {"Gate Input Channel %02d", "Parametric EQ, Input Channel %02d", "Zone %02d",
                               "RQA Manager %02d", "host/Delay, Input Channel %02d"})
        for (int n = 1; n <= 600; ++n) {
            std::snprintf(name, sizeof name, format, n);
            paths.push_back(name);
        }
    cObjectHandleCache cache(4000);
    // The pair is derived from the index so that the lookups can work it out again: index 4 gets
    // connection 1 and handle 5. Each path has a handle of its own, so an answer taken from the
    // wrong entry is noticed.
    for (size_t k = 0; k < paths.size(); ++k)
        cache.AddObjectToCache(paths[k].c_str(), UWORD(k % 3), UWORD(k + 1));
    ASSERT_EQ(cache.Count(), paths.size());

    std::vector<size_t> order(paths.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::vector<size_t> shuffled = order;
    // A fixed seed keeps the order the same from run to run, so a failure can be repeated.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    const std::vector<size_t> backwards(order.rbegin(), order.rend());
    // The forward order comes a second time at the end, starting from whatever position the
    // shuffled pass left the cache in.
    const std::vector<size_t>* const passes[] = {&order, &backwards, &shuffled, &order};
    for (const std::vector<size_t>* lookups : passes) {
        for (size_t k : *lookups) {
            // Not 0, because 0 is a valid connection id here and an output left unwritten would
            // pass for a third of the paths.
            UWORD connectionId = 0xFFFF;
            UWORD handle = 0xFFFF;
            ASSERT_TRUE(cache.TryCacheFind(paths[k].c_str(), connectionId, handle)) << paths[k];
            EXPECT_EQ(connectionId, UWORD(k % 3)) << paths[k];
            EXPECT_EQ(handle, UWORD(k + 1)) << paths[k];
        }
    }
    UWORD connectionId = 0;
    UWORD handle = 0;
    // Near misses: "Zone 601" is one past the last number, and "Zone 0" is only the beginning of
    // held paths such as "Zone 01", so matching a prefix is not enough.
    EXPECT_FALSE(cache.TryCacheFind("Zone 601", connectionId, handle));
    EXPECT_FALSE(cache.TryCacheFind("Zone 0", connectionId, handle));

    // 155 characters, of which 127 are kept. The full path and its first 127 characters must both
    // find the entry, while 126 characters are a different path.
    const std::string longPath = "host/" + std::string(150, 'x');
    cache.AddObjectToCache(longPath.c_str(), 4, 77);
    EXPECT_TRUE(cache.TryCacheFind(longPath.c_str(), connectionId, handle));
    EXPECT_EQ(handle, 77);
    EXPECT_TRUE(cache.TryCacheFind(longPath.substr(0, 127).c_str(), connectionId, handle));
    EXPECT_FALSE(cache.TryCacheFind(longPath.substr(0, 126).c_str(), connectionId, handle));

    cache.ClearObjectCache(0);
    EXPECT_FALSE(cache.TryCacheFind(paths[0].c_str(), connectionId, handle));
    // This path had connection 1 and handle 2 before the clearing. Getting 9 back shows that the
    // old pair does not linger.
    cache.AddObjectToCache(paths[1].c_str(), 2, 9);
    EXPECT_TRUE(cache.TryCacheFind(paths[1].c_str(), connectionId, handle));
    EXPECT_EQ(handle, 9) << "a cleared cache takes paths afresh";
}

// ---------------------------------------------------------------------------------------------
// Seek object

struct sFound
{
    std::string path;
    UWORD connectionId;
    UWORD handle;
};

// Records the outcome of each lookup and counts cache writes, leaving the lookup itself to the
// base class.
class cTestSeeker : public cSeekObject
{
public:
    explicit cTestSeeker(UWORD cacheSize)
        : cSeekObject("Test Seeker", 0, false, cacheSize)
    {
    }
    // Unregisters while the derived members still exist, so that the router cannot deliver an
    // answer to a seeker whose list of results is already destroyed.
    ~cTestSeeker() override { Unregister(); }

    // Called for failures as well as successes; a failed lookup arrives with 0xFFFF as its handle.
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override
    {
        mFound.push_back({path, connectionId, handle});
    }
    // Must pass the pair on to the base class after counting it, or the cache would stay empty and
    // a repeated lookup could never be a hit.
    void AddObjectToCache(const char* path, UWORD connectionId, UWORD handle) override
    {
        ++mCacheWrites;
        cSeekObject::AddObjectToCache(path, connectionId, handle);
    }

    std::vector<sFound> mFound;
    int mCacheWrites = 0;
};

class SeekObjectTest : public ::testing::Test
{
protected:
    // As a fixture member it is built before the test body and destroyed after the body's locals,
    // so it outlives the seekers and targets made there.
    cFrameworkScope mScope{false};
};

TEST_F(SeekObjectTest, LocalLookupIsCachedAndAHitAnswersThroughTheQueue)
{
    cRecordingNetObject target("Target", 1);
    cTestSeeker seeker(10);
    cSendRecorder sent;

    // The return value tells whether the seeker was busy: false means the lookup was taken on,
    // true that an earlier one is still pending.
    EXPECT_FALSE(seeker.SeekObject("Target"));
    EXPECT_TRUE(seeker.SeekObject("Target")) << "busy: refused";
    EXPECT_EQ(sent.FindRequestsFor("Target"), 1) << "the refused lookup is not queued";
    EXPECT_TRUE(seeker.mFound.empty()) << "the answer never comes during the call";
    cFrameworkScope::PollAll();
    ASSERT_EQ(seeker.mFound.size(), 1u);
    EXPECT_EQ(seeker.mFound[0].path, "Target");
    EXPECT_EQ(seeker.mFound[0].connectionId, 0);
    EXPECT_EQ(seeker.mFound[0].handle, target.GetHandle());
    EXPECT_EQ(seeker.mCacheWrites, 1);

    sent.Clear();
    EXPECT_FALSE(seeker.SeekObject("Target"));
    EXPECT_EQ(sent.FindRequestsFor("Target"), 0) << "a hit needs no request";
    // The one queued message is the seeker's answer to itself, which reports the hit at the next
    // poll.
    EXPECT_EQ(gRegistryRouter->GetNumberOfMessagesInBuffer(), 1u);
    cFrameworkScope::PollAll();
    ASSERT_EQ(seeker.mFound.size(), 2u);
    EXPECT_EQ(seeker.mFound[1].handle, target.GetHandle());
    EXPECT_EQ(seeker.mCacheWrites, 1) << "the 3-byte self answer is not cached again";
    EXPECT_FALSE(seeker.IsSeekPending());
}

TEST_F(SeekObjectTest, UnknownNameEndsNotFoundAndStrayRepliesAreIgnored)
{
    cTestSeeker seeker(10);
    seeker.SeekObject("Nobody");
    cFrameworkScope::PollAll();
    ASSERT_EQ(seeker.mFound.size(), 1u);
    EXPECT_EQ(seeker.mFound[0].path, "Nobody");
    EXPECT_EQ(seeker.mFound[0].connectionId, 0xFFFF);
    EXPECT_EQ(seeker.mFound[0].handle, 0xFFFF);

    // Both strays have connection 0 and source 0, as an answer of the local router would, so the
    // sender gives no ground to refuse them. Only the fact that no lookup is pending does.
    for (UWORD method : {UWORD(M_REPLY_FAIL), UWORD(M_REPLY_OK)}) {
        cVNNetMessage stray;
        stray.SetConnectionId(0);
        stray.SetDestination(seeker.GetHandle());
        stray.SetSource(0);
        stray.SetMethod(method);
        stray.AppendDataBufferUWORD(4);
        gRegistryRouter->PostLocalMessage(stray);
    }
    cFrameworkScope::PollAll();
    EXPECT_EQ(seeker.mFound.size(), 1u);
    EXPECT_EQ(seeker.mCacheWrites, 0);
}

// A lookup takes its answer only from the router it asked: this process's, or for "host/name" the
// one over the connection to host. Before, any reply OK or FAIL ended it, so that a peer, or a late
// reply of a subclass's own requests, could name any object as the one sought or end it unfound.
TEST_F(SeekObjectTest, OnlyTheRouterAskedAnswersALookup)
{
    cFakeConnectionTable table;
    table.AddHost("unit1", 5);
    table.AddHost("other", 6);
    table.AddRemoteObject("unit1", "Fader", 77);
    // Holds the answer back so that the lookup is still pending when the forged replies arrive.
    table.SetAnswerFindsAtOnce(false);
    cRecordingNetObject target("Target", 1);
    cTestSeeker seeker(10);
    // Posts a reply from the given sender. A successful one names handle 99, which is not the
    // fader's 77, so a forged answer that got accepted would be visible in the result.
    const auto reply = [&](UWORD connectionId, UWORD source, UWORD method) {
        cVNNetMessage message;
        message.SetConnectionId(connectionId);
        message.SetDestination(seeker.GetHandle());
        message.SetSource(source);
        message.SetMethod(method);
        if (method == M_REPLY_OK)
            message.AppendDataBufferUWORD(99);
        gRegistryRouter->PostLocalMessage(message);
    };

    // Remote: the held find is answered over connection 5 only after the forged replies.
    seeker.SeekObject("unit1/Fader");
    // Lets the request reach the table first; the forged replies then meet a lookup that is really
    // waiting for its answer.
    cFrameworkScope::PollAll();
    ASSERT_EQ(table.HeldFindCount(), 1);
    reply(6, 0, M_REPLY_OK);    // another host's router
    reply(5, 12, M_REPLY_OK);   // an object on the unit, not its router
    reply(0, 12, M_REPLY_FAIL); // an object of this process
    cFrameworkScope::PollAll();
    EXPECT_TRUE(seeker.mFound.empty());
    EXPECT_TRUE(seeker.IsSeekPending());
    ASSERT_EQ(table.AnswerHeldFinds(), 1);
    cFrameworkScope::PollAll();
    ASSERT_EQ(seeker.mFound.size(), 1u);
    EXPECT_EQ(seeker.mFound[0].path, "unit1/Fader");
    EXPECT_EQ(seeker.mFound[0].connectionId, 5);
    EXPECT_EQ(seeker.mFound[0].handle, 77);

    // Local: a failure from an object, queued ahead of the router's answer, does not end it.
    seeker.SeekObject("Target");
    reply(0, 12, M_REPLY_FAIL);
    cFrameworkScope::PollAll();
    ASSERT_EQ(seeker.mFound.size(), 2u);
    EXPECT_EQ(seeker.mFound[1].connectionId, 0);
    EXPECT_EQ(seeker.mFound[1].handle, target.GetHandle());
    // One write for the fader's answer and one for the local target's; none of the four forged
    // replies added another.
    EXPECT_EQ(seeker.mCacheWrites, 2) << "only the routers' answers are cached";
}

TEST_F(SeekObjectTest, ShortAnswerIsReportedAsNotFound)
{
    cRecordingEventLogger log;
    cTestSeeker seeker(10);
    // A damaged answer of one byte must not be read as handle 0 (the router).
    seeker.SeekObject("Other");
    // Connection, source and method are those of a genuine answer from the local router, so only
    // the missing second byte of the handle is wrong.
    cVNNetMessage damaged;
    damaged.SetConnectionId(0);
    damaged.SetDestination(seeker.GetHandle());
    damaged.SetSource(0);
    damaged.SetMethod(M_REPLY_OK);
    damaged.AppendDataBufferUBYTE(7);
    // Goes ahead of the find request the lookup has already queued. The single poll step then
    // delivers this message alone, before the router has had a chance to answer properly.
    gRegistryRouter->AddMessageToStartOfMessageBuffer(damaged);
    gRegistryRouter->SyscallPollOne();
    ASSERT_EQ(seeker.mFound.size(), 1u);
    EXPECT_EQ(seeker.mFound[0].handle, 0xFFFF);
    EXPECT_FALSE(seeker.IsSeekPending());
    EXPECT_EQ(seeker.mCacheWrites, 0);
    EXPECT_TRUE(log.Contains("Short find answer"));
}

TEST_F(SeekObjectTest, FindLocalSeekRemoteAnswersARegisteredNameFromTheHeadOfTheQueue)
{
    cRecordingNetObject target("Local Target", 1);
    cRecordingNetObject bystander("Bystander", 1);
    cTestSeeker seeker(0);
    cSendRecorder sent;

    // Waits in the queue before the lookup starts, to show which of the two is delivered first.
    cVNNetMessage queuedFirst;
    queuedFirst.SetConnectionId(0);
    queuedFirst.SetDestination(bystander.GetHandle());
    queuedFirst.SetSource(0);
    queuedFirst.SetMethod(PARAMETER_BASE);
    gRegistryRouter->PostLocalMessage(queuedFirst);

    EXPECT_FALSE(seeker.FindLocalSeekRemote("Local Target"));
    EXPECT_TRUE(seeker.FindLocalSeekRemote("Local Target"));
    // The name was resolved without a find request, unlike with SeekObject.
    EXPECT_EQ(sent.WithMethod(M_REG_FIND_OBJECT).size(), 0u);
    // Exactly one message is delivered. It is the answer, so the bystander's message, although
    // posted earlier, is still waiting when its count is checked.
    ASSERT_TRUE(gRegistryRouter->SyscallPollOne());
    ASSERT_EQ(seeker.mFound.size(), 1u) << "the answer overtakes what was queued before it";
    EXPECT_EQ(seeker.mFound[0].handle, target.GetHandle());
    EXPECT_EQ(bystander.CountReceived(PARAMETER_BASE), 0);

    // A name nobody has goes the ordinary way.
    EXPECT_FALSE(seeker.FindLocalSeekRemote("Not Here"));
    // The first lookup ended with its answer, so the seeker is free to take this one, which does
    // send a request.
    EXPECT_EQ(sent.FindRequestsFor("Not Here"), 1);
}

TEST_F(SeekObjectTest, RemoteAnswerCarriesTheConnectionAndIsCachedUntilAConnectionEnds)
{
    cFakeConnectionTable table;
    table.AddHost("unitA", 3);
    table.AddRemoteObject("unitA", "Mixer", 0x42);
    cTestSeeker seeker(10);

    seeker.SeekObject("unitA/Mixer");
    cFrameworkScope::PollAll();
    ASSERT_EQ(seeker.mFound.size(), 1u);
    EXPECT_EQ(seeker.mFound[0].path, "unitA/Mixer");
    EXPECT_EQ(seeker.mFound[0].connectionId, 3);
    EXPECT_EQ(seeker.mFound[0].handle, 0x42);
    UWORD connectionId = 0;
    UWORD handle = 0;
    ASSERT_TRUE(seeker.TryCacheFind("unitA/Mixer", connectionId, handle));
    EXPECT_EQ(connectionId, 3);

    {
        // The test calls the seeker directly instead of through a poll, so it takes the dispatch
        // lock itself.
        std::lock_guard<cRegistryRouter> dispatch(*gRegistryRouter);
        // Connection 9 is not the one the cached path came over, which was 3, yet the entry must
        // go.
        seeker.ConnectionTerminated(9, false);
    }
    EXPECT_FALSE(seeker.TryCacheFind("unitA/Mixer", connectionId, handle)) << "any connection empties the cache";

    // A host with no connection: the local router answers fail.
    seeker.SeekObject("unitB/Mixer");
    cFrameworkScope::PollAll();
    ASSERT_EQ(seeker.mFound.size(), 2u);
    EXPECT_EQ(seeker.mFound[1].handle, 0xFFFF);
}

} // namespace
