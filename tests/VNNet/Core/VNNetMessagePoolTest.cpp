#include "VNNet/Core/VNNetMessagePool.h"

#include "VNNet/Core/VNNetMessage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(VNNetMessagePool, ShortMessagesComeFromTheStaticPool)
{
    cVNNetMessagePool pool;
    EXPECT_EQ(pool.StaticPool().MessagesMade(), 10000u);

    cVNNetMessage* exact = pool.GetVNNetMessage(256);
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(exact->GetCapacity(), 256);
    EXPECT_EQ(exact->GetConnectionId(), 0xFFFF);
    EXPECT_EQ(pool.StaticPool().FreeCount(), 9999u);

    cVNNetMessage* longer = pool.GetVNNetMessage(257);
    ASSERT_NE(longer, nullptr);
    EXPECT_EQ(longer->GetLength(), 257);
    EXPECT_EQ(longer->GetCapacity(), 257);
    EXPECT_EQ(pool.DynamicPool().BytesOutstanding(), 257u);

    pool.ReturnVNNetMessage(longer);
    EXPECT_EQ(pool.DynamicPool().BytesOutstanding(), 0u);
    pool.ReturnVNNetMessage(exact);
    EXPECT_EQ(pool.StaticPool().FreeCount(), 10000u);
}

TEST(VNNetMessagePool, StaticPoolReusesMostRecentlyReturnedAndKeepsContents)
{
    cStaticVNNetMessPool pool(256, 4, 0, 2);
    cVNNetMessage* first = pool.GetVNNetMessage();
    cVNNetMessage* second = pool.GetVNNetMessage();
    first->SetMethod(4100);
    pool.ReturnVNNetMessage(second);
    pool.ReturnVNNetMessage(first);
    cVNNetMessage* again = pool.GetVNNetMessage();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->GetMethod(), 4100) << "the caller resets what it reuses";
    pool.ReturnVNNetMessage(again);
}

TEST(VNNetMessagePool, StaticPoolGrowsByItsIncrementWhenDry)
{
    cVNNetMessagePool pool;
    std::vector<cVNNetMessage*> taken;
    for (int i = 0; i < 10001; ++i) {
        taken.push_back(pool.GetVNNetMessage(10));
        ASSERT_NE(taken.back(), nullptr);
    }
    EXPECT_EQ(pool.StaticPool().MessagesMade(), 11000u);
    EXPECT_EQ(pool.StaticPool().FreeCount(), 999u);
    for (cVNNetMessage* message : taken)
        pool.ReturnVNNetMessage(message);
    EXPECT_EQ(pool.StaticPool().FreeCount(), 11000u);
}

TEST(VNNetMessagePool, StaticPoolSettingsAreCheckedAndMaximumHolds)
{
    {
        vntest::cTraceCapture capture;
        cStaticVNNetMessPool pool(256, 10, 25, 10);
        EXPECT_TRUE(capture.Stop().contains("ERROR: GrowthIncrement set, but not a modulo of the Max! 5"));
        EXPECT_EQ(pool.MessagesMade(), 10u);
    }
    {
        vntest::cTraceCapture capture;
        cStaticVNNetMessPool pool(256, 10, 20, 0);
        EXPECT_TRUE(capture.Stop().contains("ERROR: No GrowthIncrement set"));
    }

    cStaticVNNetMessPool pool(256, 10, 30, 10);
    std::vector<cVNNetMessage*> taken;
    for (int i = 0; i < 30; ++i)
        taken.push_back(pool.GetVNNetMessage());
    EXPECT_EQ(pool.MessagesMade(), 30u);
    vntest::cTraceCapture capture;
    EXPECT_EQ(pool.GetVNNetMessage(), nullptr);
    EXPECT_TRUE(capture.Stop().contains("ERROR: Mess Pools Full"));
    for (cVNNetMessage* message : taken)
        pool.ReturnVNNetMessage(message);
}

TEST(VNNetMessagePool, DynamicPoolCap)
{
    cDynamicVNNetMessPool pool(1000);
    cVNNetMessage* a = pool.GetVNNetMessage(999);
    ASSERT_NE(a, nullptr);
    cVNNetMessage* b = pool.GetVNNetMessage(1);
    ASSERT_NE(b, nullptr) << "999 outstanding is still under the cap";

    vntest::cTraceCapture capture;
    EXPECT_EQ(pool.GetVNNetMessage(300), nullptr);
    EXPECT_TRUE(capture.Stop().contains("ERROR: Heap Memory Cap Reached"));

    pool.ReturnVNNetMessage(a);
    pool.ReturnVNNetMessage(b);
    EXPECT_EQ(pool.BytesOutstanding(), 0u);
}

// The pool is chosen by the length at return; the byte count must stay exact whatever
// happened to the length while the message was out.
TEST(VNNetMessagePool, ReturnFollowsLengthAndByteCountNeverUnderflows)
{
    cVNNetMessagePool pool;

    cVNNetMessage* grown = pool.GetVNNetMessage(10); // static
    UBYTE* const ownStorage = grown->GetDataBuffer();
    grown->ExtendLength(1000);
    ASSERT_NE(grown->GetDataBuffer(), ownStorage);
    // Back to the static pool with its own storage (the longer buffer freed), never charged.
    pool.ReturnVNNetMessage(grown);
    EXPECT_EQ(pool.DynamicPool().BytesOutstanding(), 0u);
    EXPECT_EQ(pool.StaticPool().FreeCount(), 10000u);
    EXPECT_EQ(grown->GetDataBuffer(), ownStorage);
    EXPECT_EQ(grown->GetCapacity(), 256);

    cVNNetMessage* shrunk = pool.GetVNNetMessage(600); // dynamic
    cVNNetMessage* other = pool.GetVNNetMessage(400);
    EXPECT_EQ(pool.DynamicPool().BytesOutstanding(), 1000u);
    shrunk->SetLength(100);
    pool.ReturnVNNetMessage(shrunk); // now short: kept by the static pool, uncharged here
    EXPECT_EQ(pool.DynamicPool().BytesOutstanding(), 400u);
    EXPECT_EQ(pool.StaticPool().FreeCount(), 10001u);

    other->ExtendLength(5000);
    pool.ReturnVNNetMessage(other);
    EXPECT_EQ(pool.DynamicPool().BytesOutstanding(), 0u);
}

// The router hands its delivered messages back in bunches: each goes where a single return
// would put it, with the byte count exact, also when nothing long was out at the start.
TEST(VNNetMessagePool, ABunchReturnsEachMessageAsASingleReturnWould)
{
    cVNNetMessagePool pool;
    cPooledVNNetMessage* shortOne = pool.GetVNNetMessage(10);
    cPooledVNNetMessage* grown = pool.GetVNNetMessage(20);
    grown->ExtendLength(700); // static, now long: back to its own storage, never charged
    std::vector<cPooledVNNetMessage*> bunch{shortOne, grown};
    pool.ReturnVNNetMessages(bunch.data(), bunch.size());
    EXPECT_EQ(pool.StaticPool().FreeCount(), 10000u);
    EXPECT_EQ(grown->GetCapacity(), 256);
    EXPECT_EQ(pool.DynamicPool().BytesOutstanding(), 0u);

    cPooledVNNetMessage* longOne = pool.GetVNNetMessage(600);
    cPooledVNNetMessage* shrunk = pool.GetVNNetMessage(900);
    cPooledVNNetMessage* again = pool.GetVNNetMessage(30);
    shrunk->SetLength(50); // now short: kept by the static pool and no longer charged
    EXPECT_EQ(pool.DynamicPool().BytesOutstanding(), 1500u);
    bunch = {again, shrunk, longOne};
    pool.ReturnVNNetMessages(bunch.data(), bunch.size());
    EXPECT_EQ(pool.DynamicPool().BytesOutstanding(), 0u);
    EXPECT_EQ(pool.StaticPool().FreeCount(), 10001u);
    cPooledVNNetMessage* reused = pool.GetVNNetMessage(10);
    EXPECT_EQ(reused, shrunk) << "the last short one returned is reused first";
    pool.ReturnVNNetMessage(reused);
}

// Long messages returned are kept as spares and handed out again as new ones would be: the
// smallest buffer that holds the length, the header reset, the byte count exact.
TEST(VNNetMessagePool, ReturnedLongMessagesAreReusedAsNewOnes)
{
    cDynamicVNNetMessPool pool(0);
    cPooledVNNetMessage* big = pool.GetVNNetMessage(5000);
    cPooledVNNetMessage* small = pool.GetVNNetMessage(600);
    big->SetMethod(4100);
    big->SetConnectionId(3);
    big->SetDestination(7);
    big->SetSource(9);
    big->SetReadPosition(40);
    pool.ReturnVNNetMessage(big);
    pool.ReturnVNNetMessage(small);
    EXPECT_EQ(pool.SpareCount(), 2u);
    EXPECT_EQ(pool.BytesOutstanding(), 0u);

    struct sCase
    {
        UWORD length;
        cPooledVNNetMessage* expected; // null: a new message
    };
    // In order, each taken and kept out: 500 fits both and takes the smaller buffer.
    const sCase cases[] = {{500, small}, {4000, big}, {300, nullptr}};
    std::vector<cPooledVNNetMessage*> out;
    ULONG charged = 0;
    for (const sCase& c : cases) {
        cPooledVNNetMessage* message = pool.GetVNNetMessage(c.length);
        ASSERT_NE(message, nullptr);
        if (c.expected)
            EXPECT_EQ(message, c.expected) << c.length;
        else
            EXPECT_TRUE(message != big && message != small) << c.length;
        EXPECT_EQ(message->GetLength(), c.length);
        EXPECT_GE(message->GetCapacity(), c.length);
        const cVNNetMessage fresh;
        EXPECT_EQ(message->GetMethod(), fresh.GetMethod()) << c.length;
        EXPECT_EQ(message->GetConnectionId(), fresh.GetConnectionId());
        EXPECT_EQ(message->GetDestination(), fresh.GetDestination());
        EXPECT_EQ(message->GetSource(), fresh.GetSource());
        EXPECT_EQ(message->GetReadPosition(), 0);
        EXPECT_EQ(message->mQueueNext, nullptr);
        charged += c.length;
        EXPECT_EQ(pool.BytesOutstanding(), charged);
        out.push_back(message);
    }
    EXPECT_EQ(pool.SpareCount(), 0u);
    for (cPooledVNNetMessage* message : out)
        pool.ReturnVNNetMessage(message);
    EXPECT_EQ(pool.BytesOutstanding(), 0u);
    EXPECT_EQ(pool.SpareCount(), 3u);
}

// The spares are bounded in number and in bytes; what does not fit, or was not made by the
// dynamic pool (a short message grown while out), is freed at once.
TEST(VNNetMessagePool, SparesAreBoundedAndOnlyTheDynamicPoolsOwn)
{
    {
        cDynamicVNNetMessPool pool(0);
        std::vector<cPooledVNNetMessage*> out;
        for (size_t i = 0; i < cDynamicVNNetMessPool::kMaxSpares + 3; ++i)
            out.push_back(pool.GetVNNetMessage(1000));
        for (cPooledVNNetMessage* message : out)
            pool.ReturnVNNetMessage(message);
        EXPECT_EQ(pool.SpareCount(), cDynamicVNNetMessPool::kMaxSpares);
    }
    {
        cDynamicVNNetMessPool pool(0);
        const UWORD length = 60000;
        std::vector<cPooledVNNetMessage*> out;
        for (int i = 0; i < 6; ++i)
            out.push_back(pool.GetVNNetMessage(length));
        for (cPooledVNNetMessage* message : out)
            pool.ReturnVNNetMessage(message);
        EXPECT_EQ(pool.SpareCount(), size_t(cDynamicVNNetMessPool::kMaxSpareBytes / length));
    }
    {
        cVNNetMessagePool pool;
        cPooledVNNetMessage* grown = pool.GetVNNetMessage(20); // static
        grown->ExtendLength(700);
        pool.ReturnVNNetMessage(grown);
        EXPECT_EQ(pool.DynamicPool().SpareCount(), 0u) << "not the dynamic pool's to keep";
    }
}

// Each static message sits on cache lines of its own with its payload right behind its header,
// so a poster and the dispatcher never share a line between two messages.
TEST(VNNetMessagePool, StaticMessagesHaveTheirOwnLinesWithThePayloadBehindTheHeader)
{
    cStaticVNNetMessPool pool(40, 3, 0, 2);
    std::vector<cPooledVNNetMessage*> taken;
    for (int i = 0; i < 5; ++i) // across two blocks
        taken.push_back(pool.GetVNNetMessage());
    for (cPooledVNNetMessage* message : taken) {
        const auto at = reinterpret_cast<std::uintptr_t>(message);
        const auto payload = reinterpret_cast<std::uintptr_t>(message->GetDataBuffer());
        EXPECT_EQ(at % 64, 0u);
        EXPECT_EQ(payload, at + sizeof(cPooledVNNetMessage));
        EXPECT_EQ(message->GetCapacity(), 40);
        EXPECT_TRUE(message->InBlock());
        for (cPooledVNNetMessage* other : taken) {
            if (other == message)
                continue;
            const auto otherAt = reinterpret_cast<std::uintptr_t>(other);
            const std::uintptr_t distance = otherAt > at ? otherAt - at : at - otherAt;
            EXPECT_GE(distance, sizeof(cPooledVNNetMessage) + 40) << "no two messages overlap";
        }
    }
    for (cPooledVNNetMessage* message : taken)
        pool.ReturnVNNetMessage(message);
    EXPECT_EQ(pool.FreeCount(), 5u);
}

} // namespace
