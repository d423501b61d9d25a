// The check-box grid of the recall-scope screens: trees flattened in pre-order, leaf maps, cells row
// by row, sums from the leaves beneath, visibility from open branches, and the screen's overall
// status; refusals of positions outside the axes.
#include "SystemManager/Scenes/SafesFilterGrid.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace SafesFilterGridTest {
namespace {

using tNode = cCheckBoxGridAxisNode;
using tNodes = QList<cCheckBoxGridAxisNode*>;
constexpr int kChecked = cCheckBoxGridCell::CHECKED;
constexpr int kUnchecked = cCheckBoxGridCell::UNCHECKED;
constexpr int kPartial = cCheckBoxGridCell::PARTIAL;

/// x: "All Items" with leaves 0, 1, 2; y: "All Inputs" with one closed group of leaves 0 and 1.
cSafesFilterBackend* SmallGrid(const QString& label = QStringLiteral("Small"))
{
    tNodes items{new tNode(QStringLiteral("Trim"), 0), new tNode(QStringLiteral("Two\nLines"), 1),
                 new tNode(QStringLiteral("Gate"), 2)};
    tNodes inputs{new tNode(QStringLiteral("1: A"), 0), new tNode(QStringLiteral("2: B"), 1)};
    tNodes groups{new tNode(QStringLiteral("Inputs 1-2"), inputs, false)};
    return new cSafesFilterBackend(nullptr, label, new tNode(QStringLiteral("All Items"), items, true),
                                   new tNode(QStringLiteral("All Inputs"), groups, true));
}

QStringList Labels(cQmlObjectListModelBase* model)
{
    QStringList labels;
    for (QObject* node : model->objects())
        labels << static_cast<tNode*>(node)->labelOneLine();
    return labels;
}

void Fill(cSafesFilterBackend& grid, bool state)
{
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            grid.SetLeafState(x, y, state);
}

TEST(SafesFilterGridTest, TreesFlattenInPreOrderWithLeafMapsAndCellsRowByRow)
{
    std::unique_ptr<cSafesFilterBackend> grid(SmallGrid());
    EXPECT_EQ(Labels(grid->xAxisNodes()), QStringList({"All Items", "Trim", "Two Lines", "Gate"}));
    EXPECT_EQ(Labels(grid->yAxisNodes()), QStringList({"All Inputs", "Inputs 1-2", "1: A", "2: B"}));
    EXPECT_EQ(grid->XNode(2)->label(), QStringLiteral("Two\nLines"));
    EXPECT_EQ(grid->NumberOfCells(), 16);
    EXPECT_EQ(grid->XLeafMap(), QList<int>({1, 2, 3}));
    EXPECT_EQ(grid->YLeafMap(), QList<int>({2, 3}));
    EXPECT_EQ(grid->XNode(0)->LeafPositions(), QList<int>({1, 2, 3}));
    EXPECT_EQ(grid->YNode(1)->LeafPositions(), QList<int>({2, 3}));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            ASSERT_NE(grid->CellAt(x, y), nullptr);
            EXPECT_EQ(grid->CellAt(x, y)->x(), x);
            EXPECT_EQ(grid->CellAt(x, y)->y(), y);
        }
    EXPECT_EQ(grid->rootCell(), grid->CellAt(0, 0));
    EXPECT_EQ(grid->YNode(0)->depth(), 0);
    EXPECT_EQ(grid->YNode(1)->depth(), 1);
    EXPECT_EQ(grid->YNode(3)->depth(), 2);
    EXPECT_TRUE(grid->YNode(3)->isLeaf());
    EXPECT_FALSE(grid->YNode(1)->isLeaf());
    // The closed group hides its inputs: 4 columns by 2 rows shown.
    EXPECT_EQ(grid->xAxisNodesTotalVisible(), 4);
    EXPECT_EQ(grid->yAxisNodesTotalVisible(), 2);
    EXPECT_EQ(grid->cells().size(), 8);
    EXPECT_FALSE(grid->CellAt(1, 2)->visible());
    EXPECT_TRUE(grid->CellAt(3, 1)->visible());
}

// Sums: none before LeafInitCompleted; after it, any change recomputes every sum and announces
// the root cell; a mixed set is partly checked; clicking a sum checks or clears all beneath.
TEST(SafesFilterGridTest, SumsFollowTheLeavesOnceInitialised)
{
    std::unique_ptr<cSafesFilterBackend> grid(SmallGrid());
    QSignalSpy root(grid.get(), &cSafesFilterBackend::rootCellStatusChanged);
    Fill(*grid, true);
    EXPECT_EQ(grid->CellAt(1, 2)->cellStatus(), kChecked);
    EXPECT_EQ(grid->rootCell()->cellStatus(), kUnchecked) << "no sums before initialisation";
    EXPECT_EQ(grid->CellAt(0, 2)->cellStatus(), kUnchecked);
    EXPECT_EQ(root.count(), 0);
    grid->LeafInitCompleted();
    EXPECT_EQ(root.count(), 1);
    EXPECT_EQ(grid->rootCell()->cellStatus(), kChecked);

    QSignalSpy rowSum(grid->CellAt(0, 3), &cCheckBoxGridCell::cellStatusChanged);
    QSignalSpy untouched(grid->CellAt(1, 0), &cCheckBoxGridCell::cellStatusChanged);
    grid->SetLeafState(1, 1, false); // cell (2, 3)
    EXPECT_EQ(root.count(), 2);
    EXPECT_FALSE(grid->GetLeafState(1, 1));
    EXPECT_TRUE(grid->GetLeafState(0, 1));
    struct sCase
    {
        int x, y, status;
    };
    for (const sCase& c : {sCase{0, 0, kPartial}, sCase{0, 3, kPartial}, sCase{0, 1, kPartial}, sCase{2, 0, kPartial},
                           sCase{2, 1, kPartial}, sCase{1, 0, kChecked}, sCase{0, 2, kChecked}, sCase{2, 3, kUnchecked},
                           sCase{3, 1, kChecked}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(grid->CellAt(c.x, c.y)->cellStatus(), c.status);
    }
    EXPECT_EQ(rowSum.count(), 1);
    EXPECT_EQ(untouched.count(), 0) << "change signals only on change";

    grid->rootCell()->clicked(); // partly checked: checks everything
    for (int x = 1; x < 4; ++x)
        for (int y = 2; y < 4; ++y)
            EXPECT_EQ(grid->CellAt(x, y)->cellStatus(), kChecked);
    EXPECT_EQ(grid->rootCell()->cellStatus(), kChecked);
    grid->CellAt(0, 2)->clicked(); // a checked row sum clears its row
    EXPECT_FALSE(grid->GetLeafState(0, 0));
    EXPECT_FALSE(grid->GetLeafState(2, 0));
    EXPECT_TRUE(grid->GetLeafState(2, 1));
    EXPECT_EQ(grid->CellAt(0, 1)->cellStatus(), kPartial);
    grid->CellAt(0, 2)->clicked();
    EXPECT_EQ(grid->rootCell()->cellStatus(), kChecked);
    grid->setStatusAt(0, 0, false);
    EXPECT_EQ(grid->rootCell()->cellStatus(), kUnchecked);
}

// Opening a group shows its children and a full row or column of cells per child; a leaf's
// click does nothing, toggleOpen on a leaf flips only its flag.
TEST(SafesFilterGridTest, OpeningBranchesShowsRowsAndColumns)
{
    std::unique_ptr<cSafesFilterBackend> grid(SmallGrid());
    QSignalSpy cells(grid.get(), &cSafesFilterBackend::cellsChanged);
    tNode* group = grid->YNode(1);
    QSignalSpy open(group, &tNode::childrenVisibleChanged);
    group->clicked();
    EXPECT_TRUE(group->childrenVisible());
    EXPECT_EQ(open.count(), 1);
    EXPECT_TRUE(grid->YNode(2)->visible());
    EXPECT_EQ(grid->yAxisNodesTotalVisible(), 4);
    EXPECT_EQ(grid->cells().size(), 16);
    EXPECT_EQ(cells.count(), 1);
    EXPECT_EQ(grid->cells().at(8), grid->CellAt(0, 2)) << "visible cells row by row";
    grid->toggleOpenY(1);
    EXPECT_EQ(grid->yAxisNodesTotalVisible(), 2);
    EXPECT_EQ(grid->cells().size(), 8);
    // The root closes: only the root column stays.
    grid->toggleOpenX(0);
    EXPECT_EQ(grid->xAxisNodesTotalVisible(), 1);
    EXPECT_EQ(grid->cells().size(), 2);
    grid->toggleOpenX(0);

    tNode* leaf = grid->XNode(2);
    QSignalSpy leafFlag(leaf, &tNode::childrenVisibleChanged);
    leaf->clicked();
    EXPECT_EQ(leafFlag.count(), 0);
    EXPECT_FALSE(leaf->childrenVisible());
    grid->toggleOpenX(2);
    EXPECT_EQ(leafFlag.count(), 1);
    EXPECT_TRUE(leaf->childrenVisible());
    EXPECT_EQ(grid->xAxisNodesTotalVisible(), 4);
}

// Positions and leaf indices outside the axes change nothing; the reads and the user's calls
// report them. A group made without children stands for no row and enters no leaf map.
TEST(SafesFilterGridTest, OutsideTheAxesNothingChanges)
{
    std::unique_ptr<cSafesFilterBackend> grid(SmallGrid());
    Fill(*grid, true);
    grid->LeafInitCompleted();
    QSignalSpy root(grid.get(), &cSafesFilterBackend::rootCellStatusChanged);
    {
        vntest::cExpectErrorTraces reports(".*Safes filter \"Small\": no (cell|column|row).*", 6);
        grid->setStatusAt(4, 0, false);
        grid->setStatusAt(0, -1, false);
        grid->toggleOpenX(4);
        grid->toggleOpenX(-1);
        grid->toggleOpenY(4);
        grid->toggleOpenY(-1);
        EXPECT_EQ(reports.Seen(), 6);
    }
    EXPECT_EQ(root.count(), 0);
    EXPECT_EQ(grid->rootCell()->cellStatus(), kChecked);
    EXPECT_EQ(grid->yAxisNodesTotalVisible(), 2);
    grid->SetLeafState(3, 0, false);
    grid->SetLeafState(0, 2, false);
    grid->SetLeafState(-1, 0, false);
    EXPECT_EQ(root.count(), 0);
    {
        vntest::cExpectErrorTraces reports(".*GetLeafState error, XLeafIndex 3\\(3\\) YLeafIndex 0\\(2\\).*", 1);
        EXPECT_FALSE(grid->GetLeafState(3, 0));
    }
    {
        vntest::cExpectErrorTraces reports(".*GetLeafState error, XLeafIndex 0\\(3\\) YLeafIndex 2\\(2\\).*", 1);
        EXPECT_FALSE(grid->GetLeafState(0, 2));
    }

    // Leaf indices 0 and 5 with a gap: 1 to 4 map to -1 and read false without a report; an empty
    // group is a leaf of index -1 that no map holds.
    tNodes none;
    tNodes columns{new tNode(QStringLiteral("A"), 0), new tNode(QStringLiteral("Empty"), none, false),
                   new tNode(QStringLiteral("B"), 5)};
    cSafesFilterBackend gaps(nullptr, QStringLiteral("Gaps"), new tNode(QStringLiteral("All"), columns, true),
                             new tNode(QStringLiteral("Row"), 0));
    EXPECT_EQ(gaps.XLeafMap(), QList<int>({1, -1, -1, -1, -1, 3}));
    EXPECT_TRUE(gaps.XNode(2)->isLeaf());
    EXPECT_TRUE(gaps.XNode(2)->LeafPositions().isEmpty());
    gaps.SetLeafState(0, 0, true);
    gaps.SetLeafState(5, 0, true);
    gaps.SetLeafState(2, 0, true);
    gaps.LeafInitCompleted();
    EXPECT_FALSE(gaps.GetLeafState(2, 0));
    EXPECT_TRUE(gaps.GetLeafState(5, 0));
    EXPECT_EQ(gaps.rootCell()->cellStatus(), kChecked);
    EXPECT_EQ(gaps.CellAt(2, 0)->cellStatus(), kUnchecked) << "the empty group's cell is never written";
    gaps.rootCell()->clicked();
    EXPECT_FALSE(gaps.GetLeafState(0, 0));
    EXPECT_EQ(gaps.CellAt(2, 0)->cellStatus(), kUnchecked);
}

// The screen's status over its grids, the click that sets them all, and the deferred deletion of
// the grids with their trees and cells.
TEST(SafesFilterGridTest, CombinedStatusAndOwnership)
{
    QPointer<cSafesFilterBackend> first(SmallGrid(QStringLiteral("First")));
    QPointer<cSafesFilterBackend> second(SmallGrid(QStringLiteral("Second")));
    Fill(*first, true);
    first->LeafInitCompleted();
    second->LeafInitCompleted();
    QPointer<QObject> cell = second->CellAt(3, 3);
    QPointer<QObject> node = second->YNode(3);
    QList<cSafesFilterBackend*> grids{first, second};
    auto* combined = new cCombinedSafesFiltersBackend(nullptr, grids);
    QSignalSpy status(combined, &cCombinedSafesFiltersBackend::statusAllChanged);
    EXPECT_EQ(combined->statusAll(), kPartial);
    combined->statusAllClick();
    EXPECT_EQ(combined->statusAll(), kChecked);
    EXPECT_TRUE(second->GetLeafState(2, 1));
    EXPECT_EQ(status.count(), 2);
    combined->statusAllClick();
    EXPECT_EQ(combined->statusAll(), kUnchecked);
    EXPECT_FALSE(first->GetLeafState(0, 0));
    first->setStatusAt(1, 0, true);
    EXPECT_EQ(combined->statusAll(), kPartial) << "a partly checked root";
    first->setStatusAt(0, 0, true);
    EXPECT_EQ(combined->statusAll(), kPartial) << "one checked, one unchecked";

    QList<cSafesFilterBackend*> none;
    cCombinedSafesFiltersBackend empty(nullptr, none);
    EXPECT_EQ(empty.statusAll(), kChecked);

    delete combined;
    EXPECT_TRUE(first) << "deleted later, not at once";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(cell);
    EXPECT_FALSE(node);
}

} // namespace

} // namespace SafesFilterGridTest
