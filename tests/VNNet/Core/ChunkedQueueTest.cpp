#include "VNNet/Core/ChunkedQueue.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t kBlock = 8;

/// Counts the live elements, so that a slot destroyed twice or never shows.
struct sCounted
{
    static int sLive;
    int mValue = 0;
    std::string mText; // owns heap memory: a slot never destroyed leaks under AddressSanitizer

    explicit sCounted(int value)
        : mValue(value)
        , mText(40, char('a' + value % 26))
    {
        ++sLive;
    }
    sCounted(sCounted&& other) noexcept
        : mValue(other.mValue)
        , mText(std::move(other.mText))
    {
        ++sLive;
    }
    sCounted(const sCounted&) = delete;
    ~sCounted() { --sLive; }
};
int sCounted::sLive = 0;

struct sScriptCase
{
    const char* label;
    const char* script; // "+n" pushes n values, "-n" pops n, "c" clears
};

class ChunkedQueueScriptTest : public ::testing::TestWithParam<sScriptCase>
{
};

// The queue against a std::deque doing the same: same order, same length, every element reachable
// by index, and no more blocks than the elements need (plus the one in use and a spare).
TEST_P(ChunkedQueueScriptTest, KeepsOrderAndFreesEverySlot)
{
    ASSERT_EQ(sCounted::sLive, 0);
    {
        cChunkedQueue<sCounted, kBlock> queue;
        std::deque<int> model;
        int next = 0;
        std::istringstream steps(GetParam().script);
        std::string step;
        while (steps >> step) {
            if (step == "c") {
                queue.clear();
                model.clear();
            } else {
                const int count = std::stoi(step.substr(1));
                for (int i = 0; i < count; ++i) {
                    if (step[0] == '+') {
                        EXPECT_EQ(queue.push_back(sCounted(next)).mValue, next);
                        model.push_back(next++);
                        continue;
                    }
                    queue.pop_front(); // popping an empty queue does nothing
                    if (!model.empty())
                        model.pop_front();
                }
            }
            ASSERT_EQ(queue.size(), model.size()) << "after " << step;
            ASSERT_EQ(queue.empty(), model.empty());
            for (std::size_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(queue.at(i).mValue, model[i]) << "index " << i << " after " << step;
            if (!model.empty()) {
                EXPECT_EQ(queue.front().mValue, model.front());
            }
            EXPECT_LE(queue.ChunkCount(), (model.size() + kBlock - 1) / kBlock + 2) << "after " << step;
            EXPECT_EQ(sCounted::sLive, int(model.size()));
        }
    }
    EXPECT_EQ(sCounted::sLive, 0) << "the queue's destructor destroys what it still holds";
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ChunkedQueueScriptTest,
    ::testing::Values(sScriptCase{"WithinOneBlock", "+3 -1 +2 -4"}, sScriptCase{"AcrossBlocks", "+20 -9 +30 -33 +5"},
                      sScriptCase{"ExactBlockEdges", "+8 -8 +16 -8 -8 +8"}, sScriptCase{"PopWhenEmpty", "-2 +1 -3 +9"},
                      sScriptCase{"ClearThenReuse", "+25 -3 c +11 -11 +2"}, sScriptCase{"LeftFullAtEnd", "+100 -1"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ChunkedQueueTest, HeadStaysPutWhilePushedBehindAndDrainedQueueAllocatesNoMore)
{
    cChunkedQueue<sCounted, kBlock> queue;
    sCounted& head = queue.push_back(sCounted(7));
    const std::string text = head.mText;
    for (int i = 0; i < int(5 * kBlock); ++i)
        queue.push_back(sCounted(i));
    // Read through the old reference: under AddressSanitizer a moved head would be a fault.
    EXPECT_EQ(&queue.front(), &head);
    EXPECT_EQ(head.mValue, 7);
    EXPECT_EQ(head.mText, text);

    queue.clear();
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < int(kBlock) + 3; ++i)
            queue.push_back(sCounted(i));
        while (!queue.empty())
            queue.pop_front();
        EXPECT_LE(queue.ChunkCount(), 2u) << "a queue that fills and drains keeps reusing its blocks";
    }
}

} // namespace
