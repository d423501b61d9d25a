// The I/O grid's header popup for an output: its sample-rate choice and the note of which other
// outputs that choice also sets follow the connected unit's sample-rate answers.
#include "SystemManager/Routing/IOGridBackend.h"

#include "Common/ChannelMapper/ChannelMapperDiscovery.h"
#include "SystemManager/Core/ParamHub.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/support/FrameworkSupport.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

namespace IOGridSampleRateNoteTest {
namespace {

/// A unit whose outputs' sample-rate answers the test sets.
class cSampleRateUnit : public vntest::cStubConnectedUnit
{
public:
    // The arguments are ignored, so each output gets the same answer; a case's patch type and
    // index reach the unit's answers in no other way.
    bool OutputChannelSupportsSRC(int, int) const override { return mSupports; }
    bool OutputChannelSRCSharedPair(int, int) const override { return mPair; }
    bool OutputChannelSRCSharedPort(int, int) const override { return mPort; }
    bool mSupports = false, mPair = false, mPort = false;
};

TEST(IOGridSampleRateNote, FollowsTheUnitsSampleRateAnswers)
{
    vntest::cFrameworkScope framework{true};
    struct sCase
    {
        const char* what;
        int patchType;
        // Zero-based, while the note counts from 1: index 5 is Output 6, whose pair partner is
        // index 4, shown as "Output 5"; index 4 names "Output 6" in turn.
        int index;
        bool supports, pair, port;
        const char* note;
    };
    using D = cChannelMapperDiscovery;
    // The last case leaves pair and port true with supports false, so it proves that an output
    // without a sample-rate choice gets no note whatever the sharing answers are.
    const sCase cases[] = {
        {"odd output of a pair", D::PATCH_TYPE_TETHER_OUTPUT, 5, true, true, false, "Sample rate shared with Output 5"},
        {"even output of a pair", D::PATCH_TYPE_IO_PORT_OUTPUT, 4, true, true, false,
         "Sample rate shared with Output 6"},
        {"the whole port", D::PATCH_TYPE_IO_PORT_OUTPUT, 4, true, false, true,
         "Sample rate shared with all Outputs for this IO Port"},
        {"its own converter", D::PATCH_TYPE_TETHER_OUTPUT, 0, true, false, false, ""},
        {"no choice", D::PATCH_TYPE_TETHER_OUTPUT, 5, false, true, true, ""},
    };
    cSampleRateUnit unit;
    auto* grid = new cIOGridBackend(unit);
    for (const sCase& c : cases) {
        unit.mSupports = c.supports;
        unit.mPair = c.pair;
        unit.mPort = c.port;
        // The answers must be set before this call. It asserts because the checks below would
        // otherwise read a popup that was not prepared for this case.
        ASSERT_TRUE(grid->preparePopup(AUDIO_SOURCE_NONE, 0, c.patchType, c.index)) << c.what;
        EXPECT_EQ(grid->popupOutputSampleRateNote(), QString::fromLatin1(c.note)) << c.what;
        EXPECT_EQ(grid->popupOutputSampleRateDriver() != nullptr, c.supports) << c.what;
        // Closing ends this case's popup before the unit's answers change for the next one.
        grid->popupClosed();
    }
    grid->UnregisterAndDeleteLater();
    // No event loop runs here, so deferred deletes are delivered by hand while the unit the grid
    // was built on still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace IOGridSampleRateNoteTest
