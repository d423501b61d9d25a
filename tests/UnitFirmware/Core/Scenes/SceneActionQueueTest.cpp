// The scene engine's action queue against a deque doing the same pushes and pops: the same
// entries in the same order however pushes and pops interleave, and storage that stays bounded
// by what it holds when the queue never runs empty.
#include "UnitFirmware/Core/Scenes/SceneActionQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>

namespace SceneActionQueueTest {
namespace {

struct sEntry
{
    int mNumber = 0;
    std::string mName;
};

using tQueue = tSceneActionQueue<sEntry>;

// Each pattern: how many pushes then pops per round, and rounds; a whole store (run empty, then
// again), a steady queue that never runs empty, and random interleaving.
TEST(SceneActionQueue, KeepsTheOrderOfADequeAndStaysBounded)
{
    struct sPattern
    {
        const char* what;
        int pushes;
        int pops;
        int rounds;
        int startWith;
    };
    const sPattern patterns[] = {
        {"store of all, twice", 2000, 2000, 2, 0},
        {"one in, one out behind a hundred", 1, 1, 20000, 100},
        {"three in, three out behind a thousand", 3, 3, 5000, 1000},
        {"growing slowly", 3, 2, 3000, 0},
    };
    for (const sPattern& p : patterns) {
        SCOPED_TRACE(p.what);
        tQueue queue;
        std::deque<int> model;
        int next = 0;
        const auto push = [&] {
            queue.push_back({next, "Object " + std::to_string(next)});
            model.push_back(next++);
        };
        const auto pop = [&] {
            ASSERT_FALSE(queue.empty());
            ASSERT_EQ(queue.front().mNumber, model.front());
            ASSERT_EQ(queue.front().mName, "Object " + std::to_string(model.front()));
            queue.pop_front();
            model.pop_front();
        };
        for (int i = 0; i < p.startWith; ++i)
            push();
        for (int round = 0; round < p.rounds; ++round) {
            for (int i = 0; i < p.pushes; ++i)
                push();
            for (int i = 0; i < p.pops; ++i)
                pop();
            ASSERT_EQ(queue.size(), model.size());
            ASSERT_EQ(queue.empty(), model.empty());
            // Taken entries are dropped by the time they are half of what it holds.
            ASSERT_LE(queue.held(), std::max(2 * queue.size(), queue.size() + tQueue::kCompactAfter) + p.pops + 1)
                << "round " << round;
        }
        while (!model.empty())
            pop();
        EXPECT_TRUE(queue.empty());
        EXPECT_EQ(queue.held(), 0u) << "run empty, it holds nothing";
    }

    // Random interleaving, checked step by step.
    std::mt19937 random(7);
    tQueue queue;
    std::deque<int> model;
    for (int step = 0; step < 50000; ++step) {
        if (model.empty() || random() % 100 < 52) {
            queue.push_back({step, {}});
            model.push_back(step);
        } else {
            ASSERT_EQ(queue.front().mNumber, model.front()) << "step " << step;
            queue.pop_front();
            model.pop_front();
        }
        ASSERT_EQ(queue.size(), model.size());
    }
    EXPECT_LE(queue.held(), std::max(2 * queue.size(), queue.size() + tQueue::kCompactAfter) + 1);
}

} // namespace
} // namespace SceneActionQueueTest
