// The Assign screens' grid against the offline unit of each size run in this process: a click and
// a shift-line in the input-to-zone screen, a cell's 0 dB and -Inf, a click in the zone-to-zone
// screen and a box of crosspoints put into two control groups reach the unit's "Mixer" and "Mix
// Mixer", and the cells follow.
#include "tests/SystemManager/App/ConnectionSupport.h"

#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Routing/AssignGridBackend.h"
#include "SystemManager/Routing/IOGridItems.h"
#include "UnitFirmware/Core/Audio/Mixer/MixMixer.h"
#include "UnitFirmware/Core/Audio/Mixer/Mixer.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using vntest::cConnectionFixture;
using vntest::WaitUntil;

struct sAssignRun
{
    const char* mLabel;
    void (cSystemManager::*mRun)();
    int mInputs;
};

void PrintTo(const sAssignRun& run, std::ostream* os)
{
    *os << run.mLabel;
}

class AssignGridOffline : public ::testing::Test,
                          public cConnectionFixture,
                          public ::testing::WithParamInterface<sAssignRun>
{
protected:
    cAssignGridBackend* Grid() const { return qobject_cast<cAssignGridBackend*>(mManager->assignGrid()); }
    int Left(int row) const { return qobject_cast<cIOGridLeftAxisItemBackend*>(Grid()->leftAxis()->get(row))->index(); }
    int Top(int column) const
    {
        return qobject_cast<cIOGridTopAxisItemBackend*>(Grid()->topAxis()->get(column))->index();
    }
};

TEST_P(AssignGridOffline, ClicksAndABoxReachTheUnitAndTheCellsFollow)
{
    ASSERT_NO_FATAL_FAILURE(RunOfflineAndConnect(GetParam().mRun));
    cAssignGridBackend* grid = Grid();
    ASSERT_NE(grid, nullptr);
    cZRBox* root = mManager->OfflineUnitRoot();
    ASSERT_NE(root, nullptr);
    cMixer* mixer = root->AudioCore()->GetMixer();
    cMixMixer* mixMixer = root->AudioCore()->GetMixMixer();
    ASSERT_NE(mixMixer, nullptr);

    grid->setShowing(true);
    grid->setForInputToZone();
    ASSERT_GE(grid->Rows(), 2);
    ASSERT_GE(grid->Columns(), 2);
    EXPECT_EQ(grid->Columns(), grid->topAxis()->count());
    EXPECT_LE(grid->Rows(), GetParam().mInputs);

    // Input to zone: the click switches the crosspoint on the unit; the cell follows.
    {
        const int input = Left(1);
        const int zone = Top(1);
        const bool before = grid->valueAt(1, 1);
        EXPECT_FALSE(grid->clicked(1, 1));
        EXPECT_TRUE(WaitUntil([&] {
            cPollLockGuard lock;
            return (mixer->Input(UBYTE(input)).mXpointOn[zone] != 0) != before;
        })) << "input "
            << input << " zone " << zone;
        EXPECT_TRUE(WaitUntil([&] { return grid->valueAt(1, 1) != before; }));
    }

    // As a user would: inputs 1 to 8 into zone 1 with a shift-line, then one of them to -Inf
    // through its cell (the crosspoint's fader reaches the cell on the refresh after it came on).
    {
        QVector<int> rows;
        QVector<int> columns;
        for (int row = 0; row < std::min(8, grid->Rows()); ++row) {
            rows << row;
            columns << 0;
        }
        if (grid->getLineColour(rows, columns) == 0)
            grid->shiftLineClick(rows, columns); // all on already: off first
        EXPECT_EQ(grid->shiftLineClick(rows, columns), nullptr);
        for (int row : rows) {
            const int input = Left(row);
            const int zone = Top(0);
            EXPECT_TRUE(WaitUntil([&] {
                cPollLockGuard lock;
                return mixer->Input(UBYTE(input)).mXpointOn[zone] != 0;
            })) << "input "
                << input;
            EXPECT_TRUE(grid->valueAt(row, 0));
        }
        ASSERT_TRUE(WaitUntil([&] { return grid->CellAt(0, 0) && grid->CellAt(0, 0)->faderDriver() != nullptr; }));
        grid->set0dB(0, 0);
        const int input = Left(0);
        const int zone = Top(0);
        EXPECT_TRUE(WaitUntil([&] {
            cPollLockGuard lock;
            return mixer->Input(UBYTE(input)).mXpointGain[zone].mTargetGain == 0;
        }));
        grid->setMInfdB(0, 0);
        EXPECT_TRUE(WaitUntil([&] {
            cPollLockGuard lock;
            return mixer->Input(UBYTE(input)).mXpointGain[zone].mTargetGain == sGainXFade::kGainOff;
        }));
    }

    // Zone to zone.
    grid->setForZoneToZone();
    {
        const int from = Left(0);
        const int to = Top(1);
        const bool before = grid->valueAt(0, 1);
        EXPECT_FALSE(grid->clicked(0, 1));
        EXPECT_TRUE(WaitUntil([&] {
            cPollLockGuard lock;
            return mixMixer->IsOn(UBYTE(from), UBYTE(to)) != before;
        })) << "from "
            << from << " to " << to;
        EXPECT_TRUE(WaitUntil([&] { return grid->valueAt(0, 1) != before; }));
    }

    // A box of crosspoints in the combined view into groups 2 and 3 (numbers 1 and 2).
    grid->setForCrosspointGroup();
    std::unique_ptr<cGridSelectionTabsBackend> editor(grid->shiftBoxClick(0, 0, 2, 2));
    ASSERT_NE(editor, nullptr);
    grid->gridItemsChosen(editor->gridType(), {1, 2});
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            const int x = 64 * Left(row) + Top(column);
            EXPECT_TRUE(WaitUntil([&] {
                cPollLockGuard lock;
                return mixer->GetMatrixAssignBitwiseInt(x) == 0x6u;
            })) << "crosspoint "
                << x;
            EXPECT_TRUE(grid->valueAt(row, column));
            EXPECT_TRUE(grid->textAt(row, column).isEmpty()) << "two groups show no number";
        }

    DisconnectFromUnit(*mManager);
    EXPECT_EQ(mManager->assignGrid(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AssignGridOffline,
                         ::testing::Values(sAssignRun{"VDXL", &cSystemManager::runOfflineOrvel, 64},
                                           sAssignRun{"VDXM", &cSystemManager::runOfflinePemble, 32},
                                           sAssignRun{"VDXT", &cSystemManager::runOfflineTavish, 16}),
                         [](const ::testing::TestParamInfo<sAssignRun>& info) {
                             return std::string(info.param.mLabel);
                         });

} // namespace
