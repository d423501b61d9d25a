/*
 * Checks a driver that shares one encoder between several assignments, each a child object with
 * its own range, value and subscribers. A message to the base selects an assignment. Ticks and
 * direct reads then take a movement from the test driver, scale it by the assignment's factor,
 * clamp it to the range and keep the result in the child. Ticks also send changed values to that
 * child's subscribers. The later tests build their own driver in the test body, because they look
 * at its construction, its destruction or a slot left without a child.
 */
#include "VNNet/Controls/MultiContinuousController.h"

#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/VNNet/Controls/ControlsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using vntest::cControlsFixture;
using vntest::cRecordingObject;
using vntest::cTestMultiDriver;
using vntest::cTraceCapture;
using vntest::tBytes;
using vntest::Word;

/// A multi-controller "Encoder" with three assignments "Encoder 0" to "Encoder 2", all enabled.
class MultiFixture : public cControlsFixture
{
protected:
    MultiFixture()
        : mMulti("Encoder", 3)
    {
        // Each child gets the base's address and its own slot number, and the unique_ptr hands its
        // ownership to the base.
        for (UBYTE i = 0; i < 3; ++i) {
            const std::string name = "Encoder " + std::to_string(i);
            mMulti.SetChild(i, std::make_unique<cMultiCCDriverChild>(&mMulti, i, name.c_str()));
            mMulti.SetEnabled(i, true);
        }
    }
    // This body runs before mMulti is destroyed. The inherited mObjects would otherwise be cleared
    // only after mMulti and its children were gone.
    ~MultiFixture() override { mObjects.clear(); }

    // Selects by message, as a linked source would. The payload is the one-byte index, and it is
    // not checked here, so a test can also select an assignment that does not exist.
    void Select(UBYTE index) { Deliver(Message(0, 50, mMulti.GetHandle(), PARAMETER_BASE, {index})); }
    // The index must be below 3, since the pointer is dereferenced without a check.
    cMultiCCDriverChild& Child(UBYTE index) { return *mMulti.GetChild(index); }

    // Tests queue encoder movements in mDeltas, and mReadIndexes records the assignment of each
    // encoder read.
    cTestMultiDriver mMulti;
};

struct sScaleCase
{
    UWORD minimum;
    UWORD maximum;
    UWORD factor;
};

class RotaryScaleFactor : public MultiFixture, public ::testing::WithParamInterface<sScaleCase>
{
};

TEST_P(RotaryScaleFactor, FollowsTheRange)
{
    const sScaleCase& c = GetParam();
    // The range is set once through the base and once on a child directly, with the level type off
    // and then on. Both must give the same factor, so neither the route nor the level type affects
    // it.
    mMulti.SetRange(1, c.minimum, c.maximum, false);
    EXPECT_EQ(Child(1).GetRotaryScaleFactor(), c.factor);
    Child(2).SetRange(c.minimum, c.maximum, true);
    EXPECT_EQ(Child(2).GetRotaryScaleFactor(), c.factor);
}

// The expected factors fit (maximum - minimum) * 3 / 256 + 0.5, truncated and held within 1 to
// 256. For 1000 to 1850 that is 850 * 3 / 256 = 9.96, plus 0.5 makes 10.46, so 10.
INSTANTIATE_TEST_SUITE_P(Cases, RotaryScaleFactor,
                         ::testing::Values(sScaleCase{0, 65535, 256},                  // the full range is capped
                                           sScaleCase{0, 100, 1}, sScaleCase{7, 7, 1}, // no range: 0 becomes 1
                                           sScaleCase{9, 3, 1},       // maximum below minimum: no range
                                           sScaleCase{0, 42, 1},      // 0.99 truncates to 0, which becomes 1
                                           sScaleCase{0, 128, 2},     // 1.5 + 0.5
                                           sScaleCase{0, 8533, 100},  // 99.996 + 0.5
                                           sScaleCase{0, 21845, 256}, // 255.99 + 0.5
                                           sScaleCase{0, 21931, 256}, // 257.0: capped
                                           sScaleCase{1000, 1850, 10}));

TEST_F(MultiFixture, ChildStartsOverTheWholeRange)
{
    EXPECT_EQ(Child(0).GetMinimum(), 0);
    EXPECT_EQ(Child(0).GetMaximum(), 65535);
    EXPECT_FALSE(Child(0).GetLevelType());
    EXPECT_EQ(Child(0).GetRotaryScaleFactor(), 256);
    EXPECT_EQ(Child(0).GetValue(), 0);
    EXPECT_FALSE(Child(0).ReadControllerTouched());
    Child(0).SetNumberOfLEDBarLEDs(15);
    EXPECT_EQ(Child(0).GetNumberOfLEDBarLEDs(), 15);
}

struct sReadCase
{
    const char* what;
    UWORD minimum;
    UWORD maximum;
    bool levelType;
    UWORD start;
    bool enabled;
    // The selected and the read assignment are separate, so that a case can read one the encoder
    // does not belong to.
    UBYTE selected;
    UBYTE read;
    SBYTE delta;
    // Differs from the stored value only for a level type at its minimum, which reads as 0.
    UWORD returned;
    UWORD value; // the read assignment's value afterwards
    bool encoderRead;
};

class MultiRead : public MultiFixture, public ::testing::WithParamInterface<sReadCase>
{
};

TEST_P(MultiRead, AppliesTheEncoderToTheSelectedAssignmentOnly)
{
    const sReadCase& c = GetParam();
    for (UBYTE i = 0; i < 3; ++i) {
        mMulti.SetRange(i, c.minimum, c.maximum, c.levelType);
        Child(i).WriteControllerValue(c.start);
    }
    mMulti.SetEnabled(c.selected, c.enabled);
    Select(c.selected);
    // One movement is queued even when it is 0, so an empty queue afterwards proves that the
    // encoder was read.
    mMulti.mDeltas = {c.delta};

    EXPECT_EQ(mMulti.ReadControllerValue(c.read), c.returned);
    EXPECT_EQ(Child(c.read).GetValue(), c.value);
    EXPECT_EQ(mMulti.mReadIndexes.size(), c.encoderRead ? 1u : 0u);
    EXPECT_EQ(mMulti.mDeltas.empty(), c.encoderRead); // a read movement is consumed
}

// ScaledStep: the factor for 0 to 1000 is 12, so 500 + 4 * 12 = 548. ClampsToTheMaximum: 990 + 127
// * 12 = 2514, held at 1000. ClampsToTheMinimum: the factor is capped at 256, so 500 - 3 * 256 =
// -268, held at 100. A disabled assignment that is selected still uses up the movement but keeps
// its value, while an unselected one leaves the movement in the queue.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiRead,
    ::testing::Values(sReadCase{"ClampsToTheMinimum", 100, 65535, false, 500, true, 0, 0, -3, 100, 100, true},
                      sReadCase{"LevelTypeMinimumReadsZero", 100, 65535, true, 500, true, 0, 0, -3, 0, 100, true},
                      sReadCase{"ScaledStep", 0, 1000, false, 500, true, 1, 1, 4, 548, 548, true}, // factor 12
                      sReadCase{"ClampsToTheMaximum", 0, 1000, false, 990, true, 1, 1, 127, 1000, 1000, true},
                      sReadCase{"NotSelectedIsNotMoved", 0, 1000, false, 500, true, 2, 0, 5, 500, 500, false},
                      sReadCase{"DisabledKeepsItsValue", 0, 1000, false, 500, false, 1, 1, 5, 500, 500, true},
                      sReadCase{"NoMovement", 0, 1000, true, 0, true, 0, 0, 0, 0, 0, true}),
    [](const ::testing::TestParamInfo<sReadCase>& info) { return std::string(info.param.what); });

TEST_F(MultiFixture, SelectedAssignmentSendsItsMovementToItsSubscribers)
{
    cRecordingObject& gain = Make("Gain");
    cRecordingObject& pan = Make("Pan");
    Subscribe(Child(0).GetController()->GetHandle(), gain, 4200, PARAMETER_BASE);
    Subscribe(Child(1).GetController()->GetHandle(), pan, 4300, PARAMETER_BASE);
    mMulti.SetRange(0, 0, 100, false);
    mMulti.SetRange(1, 0, 100, false);
    Select(1);
    // Nothing is queued yet, so this tick reads the encoder without a change and sends nothing to
    // Pan. It still accounts for the first of the three recorded reads.
    Tick(); // the first tick of both controllers
    mMulti.mDeltas = {5};
    Tick();
    mMulti.mDeltas = {-2};
    Tick();
    // The range 0 to 100 has factor 1, so the movements 5 and -2 give 5 and then 3.
    EXPECT_EQ(Payloads("Pan", 4300), (std::vector<tBytes>{Word(5), Word(3)}));
    EXPECT_TRUE(Payloads("Gain", 4200).empty());
    // Each tick read the encoder once, for the selected assignment only.
    EXPECT_EQ(mMulti.mReadIndexes, (std::vector<UBYTE>{1, 1, 1}));
}

// A turn that a read applies while the controller reads a subscriber's value back is the user's
// change all the same: the next tick sends it, to that subscriber too, and sends it once.
TEST_F(MultiFixture, ATurnReadWithASubscribersValueStillGoesOut)
{
    cRecordingObject& pan = Make("Pan");
    cRecordingObject& desk = Make("Desk");
    const UWORD assignment = Child(1).GetController()->GetHandle();
    Subscribe(assignment, pan, 4300, PARAMETER_BASE);
    Subscribe(assignment, desk, 4400, PARAMETER_BASE);
    mMulti.SetRange(1, 0, 100, false);
    Select(1);
    Tick();
    mMulti.mDeltas = {5};
    // Pan gets the 40, but Desk does not, being its sender. Reading the value back then adds the
    // queued 5 at factor 1, which makes 45.
    Deliver(Message(0, desk.GetHandle(), assignment, PARAMETER_BASE, Word(40)));
    ASSERT_EQ(Child(1).GetValue(), 45) << "the read-back applied the turn";
    EXPECT_EQ(Payloads("Pan", 4300), std::vector<tBytes>{Word(40)});
    Tick();
    Tick();
    EXPECT_EQ(Payloads("Pan", 4300), (std::vector<tBytes>{Word(40), Word(45)}));
    EXPECT_EQ(Payloads("Desk", 4400), std::vector<tBytes>{Word(45)});
}

TEST_F(MultiFixture, ValueFromASubscriberIsClampedIntoTheAssignmentsRange)
{
    mMulti.SetRange(2, 10, 20, false);
    Deliver(Message(0, 50, Child(2).GetController()->GetHandle(), PARAMETER_BASE, Word(99)));
    EXPECT_EQ(Child(2).GetValue(), 20);
}

TEST_F(MultiFixture, OutOfRangeIndexesChangeNothing)
{
    // Runs before the capture starts, so the two assignment errors counted below come from
    // SetEnabled and SetChild alone.
    mMulti.SetRange(3, 0, 10, true);
    cTraceCapture capture;
    mMulti.SetEnabled(7, true);
    EXPECT_FALSE(mMulti.SetChild(3, std::make_unique<cMultiCCDriverChild>(&mMulti, 3, "Encoder 3")));
    EXPECT_EQ(mMulti.ReadControllerValue(200), 0);
    // A selection without an assignment moves none of them.
    Select(9);
    mMulti.mDeltas = {5};
    // The children still hold their initial 0, so a movement applied by mistake would show as 5 *
    // 256 = 1280.
    for (UBYTE i = 0; i < 3; ++i)
        EXPECT_EQ(mMulti.ReadControllerValue(i), 0);
    // An empty payload carries no index. It is rejected, and the selection stays at 9.
    Deliver(Message(0, 50, mMulti.GetHandle(), PARAMETER_BASE, {}));
    const QString out = capture.Stop();
    EXPECT_EQ(out.count("ERROR: Assignment"), 2);
    EXPECT_TRUE(out.contains("No assignment 200 to read"));
    EXPECT_TRUE(out.contains("Short message rejected"));
    // The selection is stored even though no assignment has that index.
    EXPECT_EQ(mMulti.GetSelectedIndex(), 9);
    EXPECT_TRUE(mMulti.mReadIndexes.empty());
    EXPECT_FALSE(mMulti.GetEnabled(7));
}

TEST_F(MultiFixture, SelectionInformsNobody)
{
    cRecordingObject& watcher = Make("Watcher");
    Subscribe(mMulti.GetHandle(), watcher, 4500, PARAMETER_BASE);
    // The new index is kept in the base but not passed on, even to a subscriber of the same
    // parameter.
    Select(2);
    EXPECT_EQ(mMulti.GetSelectedIndex(), 2);
    EXPECT_TRUE(Payloads("Watcher", 4500).empty());
}

TEST_F(cControlsFixture, DestroyingTheBaseDeletesItsChildren)
{
    {
        cTestMultiDriver multi("Encoder", 2);
        for (UBYTE i = 0; i < 2; ++i) {
            const std::string name = "Encoder " + std::to_string(i);
            multi.SetChild(i, std::make_unique<cMultiCCDriverChild>(&multi, i, name.c_str()));
        }
        // Shows that the child was registered, without which the checks after the scope would
        // prove nothing. 0xFFFF is the answer for a name the router does not know.
        ASSERT_NE(mRouter->GetHandle("Encoder 1"), 0xFFFF);
    }
    EXPECT_EQ(mRouter->GetHandle("Encoder"), 0xFFFF);
    EXPECT_EQ(mRouter->GetHandle("Encoder 0"), 0xFFFF);
    EXPECT_EQ(mRouter->GetHandle("Encoder 1"), 0xFFFF);
    Tick(); // no child object is left on the tick list
}

TEST_F(cControlsFixture, MissingChildIsReportedNotRead)
{
    // Neither slot has been given a child, so index 1 is within the count of 2 but has nothing to
    // read. The result is 0 and a report.
    cTestMultiDriver multi("Sparse", 2);
    cTraceCapture capture;
    EXPECT_EQ(multi.ReadControllerValue(1), 0);
    EXPECT_TRUE(capture.Stop().contains("No assignment 1 to read"));
}

TEST_F(cControlsFixture, SelectionFollowsTheSourceThroughASyncedLink)
{
    // Must exist before the driver, whose constructor requests the link when it is given a source
    // path.
    vntest::cTestSystemBuilder builder;
    {
        cTestMultiDriver multi("Encoder", 2, "Page Select");
        // The link is copied out first, because the abort below drops the pending requests.
        const sParameterLinkingCommand link = builder.GetHead();
        EXPECT_STREQ(link.mSourcePath, "Page Select");
        EXPECT_EQ(link.SourceParam, PARAMETER_BASE);
        EXPECT_STREQ(link.mDestinationPath, "Encoder");
        EXPECT_EQ(link.DestParam, PARAMETER_BASE);
        EXPECT_EQ(link.Sync, 1);
        EXPECT_EQ(link.Remove, 0);
        EXPECT_EQ(link.Bidirect, 0);
        EXPECT_EQ(link.DataGram, 0);
        builder.AbortAllLinksAndExitbusy();
    }
}

} // namespace
