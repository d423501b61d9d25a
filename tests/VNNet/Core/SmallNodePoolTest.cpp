// The node pool under the subscriber lists: lists keep their order and contents through heavy
// churn, a node given back is used again, and threads never get the same node at once.
#include "VNNet/Core/SmallNodePool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <forward_list>
#include <thread>
#include <vector>

namespace {

struct sEntry
{
    std::uint16_t mConnection;
    std::uint16_t mHandle;
    std::uint16_t mMethod;
    std::uint8_t mDatagram;
};

using tList = std::forward_list<sEntry, cSmallNodeAllocator<sEntry>>;

TEST(SmallNodePool, ListsKeepTheirEntriesThroughAddsAndRemovesAcrossManyBlocks)
{
    // Three lists interleaved over more nodes than one block holds, as the subscriber lists of
    // many objects share the pool.
    std::vector<tList> lists(3);
    constexpr int kPerList = 5000;
    for (int i = 0; i < kPerList; ++i)
        for (int l = 0; l < 3; ++l)
            lists[size_t(l)].push_front(
                {std::uint16_t(l), std::uint16_t(i), std::uint16_t(i * 3), std::uint8_t(i & 1)});
    lists[1].remove_if([](const sEntry& e) { return e.mHandle % 2 == 0; });
    lists[1].push_front({1, 9999, 7, 1});

    auto handles = [](const tList& list) {
        std::vector<int> out;
        for (const sEntry& e : list)
            out.push_back(e.mHandle);
        return out;
    };
    for (int l = 0; l < 3; ++l) {
        std::vector<int> expected;
        if (l == 1)
            expected.push_back(9999);
        for (int i = kPerList - 1; i >= 0; --i)
            if (l != 1 || i % 2)
                expected.push_back(i);
        EXPECT_EQ(handles(lists[size_t(l)]), expected) << "list " << l;
        for (const sEntry& e : lists[size_t(l)]) {
            ASSERT_EQ(e.mConnection, l);
            if (e.mHandle != 9999) {
                ASSERT_EQ(e.mMethod, std::uint16_t(e.mHandle * 3));
                ASSERT_EQ(e.mDatagram, e.mHandle & 1);
            }
        }
    }
}

#if !defined(__SANITIZE_ADDRESS__) // under AddressSanitizer each node is its own allocation
TEST(SmallNodePool, ANodeGivenBackIsTheNextTaken)
{
    void* node = cSmallNodePool::Take();
    cSmallNodePool::Give(node);
    void* again = cSmallNodePool::Take();
    EXPECT_EQ(again, node);
    cSmallNodePool::Give(again);
}
#endif

TEST(SmallNodePool, ThreadsTakingAndGivingAtOnceNeverShareANode)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    constexpr int kHeld = 500;
    std::vector<int> damaged(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &damaged] {
            std::vector<unsigned char*> held;
            for (int round = 0; round < kRounds; ++round) {
                const unsigned char mark = static_cast<unsigned char>(t * 61 + round);
                for (int i = 0; i < kHeld; ++i) {
                    auto* node = static_cast<unsigned char*>(cSmallNodePool::Take());
                    std::memset(node, mark, cSmallNodePool::kNodeSize);
                    held.push_back(node);
                }
                // Another thread holding the same node would have written its own mark.
                for (unsigned char* node : held)
                    for (std::size_t b = 0; b < cSmallNodePool::kNodeSize; ++b)
                        damaged[size_t(t)] += node[b] != mark;
                for (unsigned char* node : held)
                    cSmallNodePool::Give(node);
                held.clear();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(damaged[size_t(t)], 0) << "thread " << t;
}

} // namespace
