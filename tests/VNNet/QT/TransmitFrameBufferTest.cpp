// The transmit queue's frame buffer: frames written back to back into one buffer that is reused,
// compacted and grown while frames wait. Every pass must hand out whole frames, in the order they
// were queued, with the bytes they were written with, however appends and partial takes interleave.
#include "VNNet/QT/ConnectionBaseQt.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

/// A frame of length bytes whose every byte names it, so a frame cut, moved or overwritten shows.
std::vector<UBYTE> Frame(ULONG serial, ULONG length)
{
    std::vector<UBYTE> bytes(length);
    for (ULONG i = 0; i < length; ++i)
        bytes[i] = UBYTE(serial * 7 + i);
    return bytes;
}

struct sBufferCase
{
    const char* name;
    std::vector<ULONG> lengths; // appended in turn, cycling
    ULONG takeBytes;            // a pass takes frames while fewer than this are taken
    ULONG takeFrames;
    int appendsPerTake;
};

class TransmitFrameBuffer : public ::testing::TestWithParam<sBufferCase>
{
};

TEST_P(TransmitFrameBuffer, HandsOutWholeFramesInOrderThroughGrowthAndReuse)
{
    const sBufferCase& c = GetParam();
    cTransmitFrameBuffer buffer;
    std::deque<std::vector<UBYTE>> expected; // what the buffer must hold, in order
    ULONG serial = 0;
    ULONG handedOut = 0;
    auto take = [&] {
        const sTransmitSpan span = buffer.Peek(c.takeBytes, c.takeFrames);
        if (expected.empty()) {
            EXPECT_EQ(span.mFrames, 0u);
            return;
        }
        ASSERT_GE(span.mFrames, 1u) << "a pass takes at least one frame";
        ASSERT_LE(span.mFrames, c.takeFrames);
        ULONG offset = 0;
        for (ULONG f = 0; f < span.mFrames; ++f) {
            ASSERT_FALSE(expected.empty());
            const std::vector<UBYTE>& frame = expected.front();
            // Only the last frame taken may pass the byte budget.
            if (f + 1 < span.mFrames) {
                EXPECT_LT(offset + frame.size(), c.takeBytes);
            }
            ASSERT_LE(offset + frame.size(), span.mLength);
            ASSERT_EQ(std::vector<UBYTE>(span.mBytes + offset, span.mBytes + offset + frame.size()), frame)
                << "frame " << handedOut << " damaged or out of order";
            offset += ULONG(frame.size());
            expected.pop_front();
            ++handedOut;
        }
        EXPECT_EQ(offset, span.mLength) << "a span is exactly its whole frames";
        buffer.Pop(span);
    };
    for (int round = 0; round < 400; ++round) {
        for (int a = 0; a < c.appendsPerTake; ++a) {
            const ULONG length = c.lengths[serial % c.lengths.size()];
            const std::vector<UBYTE> frame = Frame(serial++, length);
            std::copy(frame.begin(), frame.end(), buffer.Append(length));
            expected.push_back(frame);
        }
        take();
        ULONG bytes = 0;
        for (const auto& frame : expected)
            bytes += ULONG(frame.size());
        ASSERT_EQ(buffer.FrameCount(), expected.size());
        ASSERT_EQ(buffer.Bytes(), bytes);
    }
    while (!expected.empty())
        take();
    EXPECT_EQ(buffer.FrameCount(), 0u);
    EXPECT_EQ(buffer.Bytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransmitFrameBuffer,
                         ::testing::Values(
                             // Drained at once: the buffer is reused from its start.
                             sBufferCase{"DrainedEveryPass", {28, 13, 268}, ~ULONG(0), ~ULONG(0), 5},
                             // Taken more slowly than filled, a few bytes at a time: the waiting frames move to the
                             // front and the buffer grows past its first size with frames still in it.
                             sBufferCase{"SlowTakesGrowAndCompact", {28, 1000, 7, 4000}, 3000, ~ULONG(0), 3},
                             // One frame per pass, as a datagram channel takes them.
                             sBufferCase{"OneFramePerPass", {12, 9000, 4}, ~ULONG(0), 1, 2},
                             // A budget smaller than any frame still hands out one whole frame.
                             sBufferCase{"BudgetBelowOneFrame", {300, 5000}, 1, ~ULONG(0), 1}),
                         [](const ::testing::TestParamInfo<sBufferCase>& info) { return info.param.name; });

TEST(TransmitFrameBufferClear, DropsEveryFrameAndStartsAfresh)
{
    cTransmitFrameBuffer buffer;
    for (ULONG i = 0; i < 100; ++i) {
        const std::vector<UBYTE> frame = Frame(i, 2000);
        std::copy(frame.begin(), frame.end(), buffer.Append(2000));
    }
    buffer.Clear();
    EXPECT_EQ(buffer.FrameCount(), 0u);
    EXPECT_EQ(buffer.Bytes(), 0u);
    EXPECT_EQ(buffer.Peek(~ULONG(0), ~ULONG(0)).mFrames, 0u);
    const std::vector<UBYTE> frame = Frame(5, 40);
    std::copy(frame.begin(), frame.end(), buffer.Append(40));
    const sTransmitSpan span = buffer.Peek(~ULONG(0), ~ULONG(0));
    ASSERT_EQ(span.mFrames, 1u);
    EXPECT_EQ(std::vector<UBYTE>(span.mBytes, span.mBytes + span.mLength), frame);
}

} // namespace
