// The "Preset Crossfades" tab's backends over the three mixer hubs (no target): the selection
// grids' items and texts, picks kept across tabs, the crosspoint grids' axes, cells, clicks, lines
// and boxes, and writes that reach only the picked, shown crosspoints' drivers.
#include "SystemManager/Scenes/SceneCrossfadeBackend.h"

#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Routing/IOGridItems.h"
#include "VNNet/Core/PollLock.h"

#include "tests/SystemManager/Routing/MatrixStubUnit.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QColor>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace SceneCrossfadeBackendTest {
namespace {

using namespace nCrossfadeSelection;

/// A matrix unit that also answers the time driver of a hub's parameter.
class cCrossfadeUnit : public vntest::cMatrixStubUnit
{
public:
    using cMatrixStubUnit::cMatrixStubUnit;

    /// The time driver of a parameter method on a hub (the one the backend was given).
    cParamHubCCDriver* Time(cParamHub* hub, UWORD method) const
    {
        return hub->CCDriverForParam(method, 0, 1000, false, false);
    }
};

class SceneCrossfade : public ::testing::Test
{
protected:
    ~SceneCrossfade() override
    {
        if (mBackend)
            mBackend->UnregisterAndDeleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mUnit.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void Make(int inputs, int mixes, int zones, int returns = 0)
    {
        mUnit = std::make_unique<cCrossfadeUnit>(inputs, mixes, zones, returns);
        mUnit->Pair(false, 2);
        mUnit->Pair(true, 0);
        mBackend = new cSceneCrossfadeBackend(*mUnit, nullptr);
    }
    static QStringList Texts(cGridSelectionBackend* grid)
    {
        QStringList texts;
        for (cGridSelectionBackendItem* item : grid->Items())
            texts << (item->visible() ? item->text() : QStringLiteral("<hidden>"));
        return texts;
    }

    vntest::cFrameworkScope mFramework{true};
    std::unique_ptr<cCrossfadeUnit> mUnit;
    cSceneCrossfadeBackend* mBackend = nullptr;
};

// Item texts of each selection grid: a stereo pair's left half names both channels and the right
// half is kept but hidden; a time other than 0 follows the name in seconds with one decimal; the
// items follow the drivers' changes.
TEST_F(SceneCrossfade, SelectionGridItemsAndTimes)
{
    Make(6, 4, 4);
    mUnit->Time(mUnit->mMixer, 0x7180 + 1)->setValueUWORD(75);
    cGridSelectionBackend* inputs = mBackend->createInputGrid();
    EXPECT_EQ(mBackend->Mode(), eInput);
    EXPECT_EQ(inputs->columns(), 6);
    EXPECT_EQ(inputs->itemWidth(), 135);
    EXPECT_EQ(Texts(inputs),
              (QStringList{"1: Mic 1 ", "2: Mic 2 ", "3/4: Mic 3 ", "<hidden>", "5: Mic 5 ", "6: Mic 6 "}));
    EXPECT_EQ(inputs->Items()[2]->param1(), 2);
    EXPECT_TRUE(inputs->Items()[0]->hasBorderColour());

    // Apply to the picked pair's left half: only input 2's time changes.
    inputs->Items()[2]->setSelected(true);
    mBackend->setCrossFadeTimeForItem(100, 2);
    EXPECT_EQ(mUnit->Time(mUnit->mMixer, 0x7040 + 2)->valueUWORD(), 100);
    EXPECT_EQ(mUnit->Time(mUnit->mMixer, 0x7040 + 3)->valueUWORD(), 0);
    EXPECT_EQ(inputs->Items()[2]->text(), QStringLiteral("3/4: Mic 3 2.0s"));
    mBackend->setCrossFadeTimeForItem(100, 6);  // beyond the list
    mBackend->setCrossFadeTimeForItem(1500, 0); // kept inside 0 to 1000
    EXPECT_EQ(mUnit->Time(mUnit->mMixer, 0x7040)->valueUWORD(), 1000);

    cGridSelectionBackend* zones = mBackend->createZoneGrid();
    EXPECT_EQ(Texts(zones), (QStringList{"1/2: Zone 1 ", "<hidden>", "3: Zone 3 ", "4: Zone 4 "}));
    mUnit->Time(mUnit->mMixer, 0x7180 + 2)->setValueUWORD(75);
    EXPECT_EQ(zones->Items()[2]->text(), QStringLiteral("3: Zone 3 1.5s"));
    mUnit->Time(mUnit->mMixer, 0x7180 + 2)->setValueUWORD(0);
    EXPECT_EQ(zones->Items()[2]->text(), QStringLiteral("3: Zone 3 "));

    cGridSelectionBackend* groups = mBackend->createGroupGrid();
    EXPECT_EQ(groups->Items().size(), 32);
    mBackend->setCrossFadeTimeForItem(5, 31);
    EXPECT_EQ(mUnit->Time(mUnit->mMixer, 0x72A0 + 31)->valueUWORD(), 5);
    EXPECT_TRUE(groups->Items()[31]->text().startsWith(QStringLiteral("32: ")));
    EXPECT_TRUE(groups->Items()[31]->text().endsWith(QStringLiteral(" 0.1s")));

    // Back to the inputs: the pick made before is kept; a configuration change clears it.
    cGridSelectionBackend* again = mBackend->createInputGrid();
    EXPECT_TRUE(again->Items()[2]->selected());
    EXPECT_TRUE(again->Items()[2]->initialSelected());
    mBackend->clearAllGrids();
    EXPECT_EQ(mBackend->SelectionGrid(), nullptr);
    EXPECT_FALSE(mBackend->createInputGrid()->Items()[2]->selected());
    mBackend->clearGrids();
    mBackend->setCrossFadeTimeForItem(7, 1); // no grid: nothing
    EXPECT_EQ(mUnit->Time(mUnit->mMixer, 0x7040 + 1)->valueUWORD(), 0);
}

// The crosspoint grids: axes without right halves, the time lists made at the first grid of each
// mode on the right hub and parameter, cells shown only when picked or timed.
TEST_F(SceneCrossfade, CrosspointGridsAxesCellsAndParameters)
{
    Make(4, 4, 3, 2);
    const struct
    {
        std::function<cCrossfadeGridBackend*(cSceneCrossfadeBackend&)> make;
        int mode;
        int rows;
        int columns;
        QStringList leftLabels;
        int listSize;
        int hub; // 0 mixer, 1 mix mixer, 2 expander returns
        UWORD firstMethod;
        int entry; // a list entry (row channel × mixes + zone)
        UWORD method;
    } cases[] = {
        {[](cSceneCrossfadeBackend& b) { return b.createInputZoneGrid(); },
         eInputZone,
         3,
         2,
         {"1", "2", "3/4"},
         16,
         0,
         0x3000,
         3 * 4 + 2,
         UWORD(0x3000 + 64 * 3 + 2)},
        {[](cSceneCrossfadeBackend& b) { return b.createZoneZoneGrid(); },
         eZoneZone,
         2,
         2,
         {"1/2", "3"},
         16,
         1,
         0x3000,
         2 * 4 + 1,
         UWORD(0x3000 + 64 * 2 + 1)},
        {[](cSceneCrossfadeBackend& b) { return b.createExpanderZoneGrid(); },
         eExpanderZone,
         2,
         2,
         {"1", "2"},
         8,
         2,
         0x2000,
         1 * 4 + 3,
         UWORD(0x2000 + 64 + 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        cCrossfadeGridBackend* grid = c.make(*mBackend);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->rows(), c.rows);
        EXPECT_EQ(grid->columns(), c.columns);
        EXPECT_EQ(grid->cells().size(), c.rows * c.columns);
        EXPECT_FALSE(grid->allowControls());
        EXPECT_TRUE(grid->showText());
        QStringList labels;
        auto* left = static_cast<cQmlObjectListModel<cIOGridLeftAxisItemBackend>*>(grid->leftAxis());
        for (cIOGridLeftAxisItemBackend* item : left->toList())
            labels << item->label();
        EXPECT_EQ(labels, c.leftLabels);
        const auto& times = mBackend->Times(c.mode);
        ASSERT_EQ(times.size(), c.listSize);
        cParamHub* hub = c.hub == 0 ? mUnit->mMixer : c.hub == 1 ? mUnit->mMixMixer : mUnit->mExpanderReturns;
        EXPECT_EQ(times[0], mUnit->Time(hub, c.firstMethod));
        EXPECT_EQ(times[c.entry], mUnit->Time(hub, c.method));
        for (QObject* cell : grid->cells())
            EXPECT_FALSE(cell->property("displayed").toBool()) << "neither picked nor timed";
    }
}

// Cells: picking shows light grey with black text; a timed cell that is not picked shows its time
// light grey on black; a click toggles and never asks for a popup.
TEST_F(SceneCrossfade, CellsFollowPicksAndTimes)
{
    Make(4, 4, 4);
    cCrossfadeGridBackend* grid = mBackend->createInputZoneGrid(); // rows 1, 2, 3/4; columns 1/2, 3, 4
    cIOGridCellBackend* cell = grid->CellAt(1, 1);                 // input 1, zone 2
    EXPECT_FALSE(grid->clicked(1, 1));
    EXPECT_TRUE(cell->active());
    EXPECT_TRUE(cell->displayed());
    EXPECT_EQ(cell->colour(), QColor(0xDD, 0xDD, 0xDD));
    EXPECT_EQ(cell->textColour(), QColor(Qt::black));
    EXPECT_TRUE(grid->valueAt(1, 1));
    EXPECT_FALSE(grid->clicked(1, 1));
    EXPECT_FALSE(cell->displayed());

    mUnit->Time(mUnit->mMixer, UWORD(0x3000 + 64 * 2 + 3))->setValueUWORD(75); // input 2 (row 2), zone 3
    cIOGridCellBackend* timed = grid->CellAt(2, 2);
    EXPECT_TRUE(timed->displayed());
    EXPECT_FALSE(timed->active());
    EXPECT_EQ(grid->textAt(2, 2), QStringLiteral("1.5s"));
    EXPECT_EQ(timed->colour(), QColor(Qt::black));
    EXPECT_EQ(timed->textColour(), QColor(0xDD, 0xDD, 0xDD));
    EXPECT_FALSE(grid->clicked(7, 0)) << "outside the grid";
    EXPECT_EQ(grid->textAt(7, 0), QString());
}

// Lines and boxes: a line all picked clears, one with a gap picks all; lists of unequal length or
// cells outside the grid do nothing; selectAll then setCrossfades(50) writes every shown
// crosspoint and not the hidden right halves.
TEST_F(SceneCrossfade, LinesBoxesAndWritingPicked)
{
    Make(4, 4, 4);
    cCrossfadeGridBackend* grid = mBackend->createInputZoneGrid();
    const QVector<int> rows{0, 1, 2};
    const QVector<int> columns{0, 0, 0};
    EXPECT_EQ(grid->getLineColour(rows, columns), 1);
    grid->shiftLineClick(rows, columns);
    EXPECT_TRUE(grid->valueAt(0, 0) && grid->valueAt(1, 0) && grid->valueAt(2, 0));
    EXPECT_EQ(grid->getLineColour(rows, columns), 0);
    grid->shiftLineClick(rows, columns);
    EXPECT_FALSE(grid->valueAt(0, 0) || grid->valueAt(1, 0) || grid->valueAt(2, 0));
    grid->clicked(1, 0);
    grid->shiftLineClick(rows, columns); // one was picked: all are
    EXPECT_TRUE(grid->valueAt(0, 0) && grid->valueAt(2, 0));

    grid->shiftLineClick({0, 1}, {1});    // unequal lists
    grid->shiftLineClick({0, 9}, {1, 1}); // leaves the grid
    EXPECT_FALSE(grid->valueAt(0, 1));

    EXPECT_EQ(grid->getBoxColour(0, 1, 0, 2), 0);
    grid->shiftBoxClick(0, 1, 2, 2);
    EXPECT_TRUE(grid->valueAt(0, 1) && grid->valueAt(1, 2));
    EXPECT_EQ(grid->getBoxColour(0, 1, 2, 2), 0);
    grid->shiftBoxClick(0, 1, 2, 2);
    EXPECT_FALSE(grid->valueAt(0, 1) || grid->valueAt(1, 2));

    grid->selectAll();
    grid->setCrossfades(50);
    for (int input = 0; input < 4; ++input)
        for (int zone = 0; zone < 4; ++zone) {
            const bool shown = input != 3 && zone != 1; // input 3 and zone 1 are right halves
            EXPECT_EQ(mUnit->Time(mUnit->mMixer, UWORD(0x3000 + 64 * input + zone))->valueUWORD(), shown ? 50 : 0)
                << input << "/" << zone;
        }
    EXPECT_EQ(grid->textAt(0, 0), QStringLiteral("1.0s"));
    grid->deselectAll();
    EXPECT_FALSE(grid->valueAt(0, 0));
    EXPECT_TRUE(grid->CellAt(0, 0)->displayed()) << "still timed";

    // The picks survive a tab change; an invalid mode builds nothing, reported.
    mBackend->createZoneGrid();
    cCrossfadeGridBackend* back = mBackend->createInputZoneGrid();
    EXPECT_FALSE(back->valueAt(0, 0));
    QList<bool> selection{true};
    QList<cParamHubCCDriver*> times{nullptr};
    vntest::cExpectErrorTraces invalid("INVALID GRID MODE", 1);
    cCrossfadeGridBackend wrong(*mUnit, eInput, selection, times, nullptr);
    EXPECT_EQ(wrong.rows(), 0);
    EXPECT_TRUE(wrong.cells().isEmpty());
}

} // namespace

} // namespace SceneCrossfadeBackendTest
