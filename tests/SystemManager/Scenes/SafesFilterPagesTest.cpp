// The recall-scope pages headless, from the program's QML resources: one grid (a 64-input "Input
// Mixing" screen from a fixture block) and the whole screen of fifteen grids. Clicks, hover text,
// panning and the origin button go through the window as a user's mouse would. Any QML warning
// fails the test; each page leaves a screenshot.
#include "SystemManager/Scenes/SafesFilterGrid.h"
#include "SystemManager/Scenes/SafesFilterScreens.h"

#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

/// A 64-input unit of the given type, every mix a zone, inputs 1-2 a stereo pair.
class cPagesUnit : public vntest::cStubConnectedUnit
{
public:
    explicit cPagesUnit(int type)
        : mType(type)
    {
        for (int n = 0; n < 64; ++n) {
            mChannels.emplace_back(new QObject);
            mChannels.back()->setProperty("name", QStringLiteral("Ch %1").arg(n + 1));
            mChannels.back()->setProperty("isStereoRHS", n == 1);
        }
    }
    int unitNumberOfInputs() const override { return 64; }
    int unitNumberOfMixes() const override { return 64; }
    int unitNumberOfMicPres() const override { return 12; }
    int numberOfZones() const override { return 64; }
    int ConnectedUnitType() const override { return mType; }
    int FrontPanelSwitchesAndLEDs() const override { return mType == 2 ? 8 : 0; }
    bool HasTetherLink() const override { return mType == 1; }
    QObject* inputChannelBackend(int n) const override { return Channel(n); }
    QObject* zoneChannelBackend(int n) const override { return Channel(n); }
    QObject* Channel(int n) const { return n >= 0 && n < 64 ? mChannels[size_t(n)].get() : nullptr; }

    int mType;
    std::vector<std::unique_ptr<QObject>> mChannels;
};

/// The fixture block: every other input's crosspoints clear, the rest set.
cUnitSceneSafesOrRecallFilter FixtureBlock()
{
    cUnitSceneSafesOrRecallFilter block;
    for (int n = 0; n < 64; n += 2)
        for (int z = 0; z < 64; ++z)
            block.mInputFilters[n].mXPtOn[z] = false;
    block.mInputFilters[5].mMute = false;
    return block;
}

class SafesFilterPagesTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
    }

    QQuickWindow* Show(const char* page, QObject* backend)
    {
        mQml = std::make_unique<vntest::cQmlTestEngine>();
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("pageBackend"), backend);
        const QByteArray qml =
            QByteArray("import QtQuick 2.15\nimport QtQuick.Window 2.15\nimport ThemeColours 1.0\n"
                       "Window {\n  width: 1100; height: 760; visible: true; color: Theme.backgroundColour\n"
                       "  property alias page: page\n  ") +
            page + " { id: page; anchors.fill: parent; backend: pageBackend }\n}\n";
        mRoot = mQml->LoadData(qml, QUrl(QStringLiteral("qrc:/Host.qml")));
        EXPECT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        if (!mRoot)
            return nullptr;
        auto* window = qobject_cast<QQuickWindow*>(mRoot.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }
    QQuickItem* Page() const { return mRoot->property("page").value<QQuickItem*>(); }
    QQuickItem* Item(const char* name) const { return vntest::FindItem(Page(), QString::fromLatin1(name)); }
    /// The window point at the centre of item.
    static QPoint Centre(QQuickItem* item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    /// The shown cell delegate of a grid cell, or null.
    QQuickItem* CellItem(QQuickItem* root, cCheckBoxGridCell* cell) const
    {
        for (QQuickItem* item : vntest::FindItems(root, QStringLiteral("safesFilterCell")))
            if (item->property("cell").value<QObject*>() == cell)
                return item;
        return nullptr;
    }

    QObject mParent;
    std::unique_ptr<vntest::cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
};

TEST_F(SafesFilterPagesTest, GridPageShowsClicksHoversAndPans)
{
    cPagesUnit unit(1);
    cSafesFilterScreens screens(unit, &mParent);
    cSafesFilterBackend* grid = screens.CreateScreen(QStringLiteral("Input Mixing"), FixtureBlock());
    QQuickWindow* window = Show("SafesFilterGrid", grid);
    ASSERT_NE(window, nullptr);
    QQuickItem* page = Page();

    // Roots open, groups closed: the root, three items and three arrays by the root and 8 blocks.
    EXPECT_EQ(grid->xAxisNodesTotalVisible(), 7);
    EXPECT_EQ(grid->yAxisNodesTotalVisible(), 9);
    EXPECT_EQ(vntest::FindItems(page, QStringLiteral("safesFilterCell")).size(), 63);
    EXPECT_EQ(grid->rootCell()->cellStatus(), cCheckBoxGridCell::PARTIAL);

    // Opening "Inputs 1-8" by its header: 7 more rows (input 2 is input 1's partner).
    const int block = 1;
    ASSERT_EQ(grid->YNode(block)->label(), QStringLiteral("Inputs 1-8"));
    QQuickItem* cellGrid = Item("safesFilterCells");
    ASSERT_NE(cellGrid, nullptr);
    const QPointF rowHeader = cellGrid->mapToScene(QPointF(-100, block * 37 + 18));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, rowHeader.toPoint());
    EXPECT_TRUE(grid->YNode(block)->childrenVisible());
    EXPECT_EQ(grid->yAxisNodesTotalVisible(), 16);
    ASSERT_TRUE(
        vntest::WaitUntil([&] { return vntest::FindItems(page, QStringLiteral("safesFilterCell")).size() == 16 * 7; }));
    // The cells the block opened all stand in the grid's first place until a frame's polish lays
    // them out: a point taken from one before then would go to another cell.
    ASSERT_TRUE(vntest::WaitForFrame(window));

    // Clicking the "Mute" cell of input 6 (cleared in the block) checks it.
    const int input = 5;
    const int row = grid->YLeafMap()[input];
    const int muteColumn = grid->XLeafMap()[1];
    cCheckBoxGridCell* cell = grid->CellAt(muteColumn, row);
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(grid->GetLeafState(1, input));
    QQuickItem* cellItem = CellItem(page, cell);
    ASSERT_NE(cellItem, nullptr);
    QTest::mouseMove(window, Centre(cellItem));
    EXPECT_EQ(Item("safesFilterHoverText")->property("text").toString(), QStringLiteral("6: Ch 6      Mute"));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, Centre(cellItem));
    EXPECT_TRUE(grid->GetLeafState(1, input));
    EXPECT_EQ(cellItem->property("source").toUrl(), QUrl(QStringLiteral("qrc:/FilterChecked.png")));
    vntest::SaveScreenshot(window, QStringLiteral("SafesFilterGrid"));

    // A drag of more than 15 units pans without clicking; with Ctrl held, by whole cells; the
    // corner button goes back to the origin.
    const QPoint start = Centre(cellItem);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(window, start - QPoint(step * 25, step * 20));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start - QPoint(100, 80));
    EXPECT_TRUE(grid->GetLeafState(1, input)) << "a drag is no click";
    EXPECT_DOUBLE_EQ(page->property("panX").toDouble(), 100);
    EXPECT_DOUBLE_EQ(page->property("panY").toDouble(), 80);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, Centre(Item("gridZeroButton")));
    EXPECT_DOUBLE_EQ(page->property("panX").toDouble(), 0);
    EXPECT_DOUBLE_EQ(page->property("panY").toDouble(), 0);
    QTest::mousePress(window, Qt::LeftButton, Qt::ControlModifier, start);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(window, start - QPoint(step * 20, 0)); // the test's moves carry no modifiers
    QTest::mouseRelease(window, Qt::LeftButton, Qt::ControlModifier, start - QPoint(80, 0));
    EXPECT_DOUBLE_EQ(page->property("panX").toDouble(), 74) << "80 units: two whole cells";
    // Less than half a cell snaps back.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, Centre(Item("gridZeroButton")));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(window, start - QPoint(10, 0));
    QTest::mouseMove(window, start - QPoint(16, 0));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start - QPoint(16, 0));
    EXPECT_DOUBLE_EQ(page->property("panX").toDouble(), 0);
    // Never beyond the last column.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(window, start - QPoint(step * 60, 0));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start - QPoint(600, 0));
    EXPECT_DOUBLE_EQ(page->property("panX").toDouble(), 6 * 37);
}

TEST_F(SafesFilterPagesTest, WholeScreenPageSetsAllAndShowsTheChosenGrid)
{
    cPagesUnit unit(2);
    cSafesFilterScreens screens(unit, &mParent);
    QList<cSafesFilterBackend*> grids = screens.CreateAll(FixtureBlock());
    auto* combined = new cCombinedSafesFiltersBackend(&mParent, grids);
    QQuickWindow* window = Show("SafesFilterScreen", combined);
    ASSERT_NE(window, nullptr);
    QQuickItem* page = Page();

    const QList<QQuickItem*> labels = vntest::FindItems(page, QStringLiteral("screenLabel"));
    ASSERT_EQ(labels.size(), 14) << "no Tether screen on the 32-input unit";
    EXPECT_EQ(labels.first()->property("text").toString(), QStringLiteral("Input Processing"));
    EXPECT_EQ(labels.last()->property("text").toString(), QStringLiteral("Front Panel Controls"));
    EXPECT_EQ(labels[4]->x(), labels[0]->x()) << "four columns";
    EXPECT_GT(labels[4]->mapToScene(QPointF()).y(), labels[3]->mapToScene(QPointF()).y());
    EXPECT_EQ(combined->statusAll(), cCheckBoxGridCell::PARTIAL);
    vntest::SaveScreenshot(window, QStringLiteral("SafesFilterScreen"));

    // Choosing a title shows its grid below.
    QQuickItem* shown = Item("shownSafesFilterGrid");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->property("backend").value<QObject*>(), grids[0]);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, Centre(labels[4]));
    EXPECT_EQ(shown->property("backend").value<QObject*>(), grids[4]);

    // A root cell sets or clears its grid; "All Items" everything.
    const QList<QQuickItem*> roots = vntest::FindItems(page, QStringLiteral("rootCellImage"));
    ASSERT_EQ(roots.size(), 14);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, Centre(roots[1]));
    EXPECT_EQ(grids[1]->rootCell()->cellStatus(), cCheckBoxGridCell::CHECKED);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, Centre(roots[1]));
    EXPECT_EQ(grids[1]->rootCell()->cellStatus(), cCheckBoxGridCell::UNCHECKED);
    EXPECT_EQ(roots[1]->property("source").toUrl(), QUrl(QStringLiteral("qrc:/FilterUnchecked.png")));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, Centre(Item("allItemsImage")));
    EXPECT_EQ(combined->statusAll(), cCheckBoxGridCell::CHECKED);
    for (cSafesFilterBackend* grid : grids)
        EXPECT_EQ(grid->rootCell()->cellStatus(), cCheckBoxGridCell::CHECKED) << grid->label().toStdString();
    EXPECT_EQ(Item("allItemsImage")->property("source").toUrl(), QUrl(QStringLiteral("qrc:/FilterChecked.png")));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, Centre(Item("allItemsImage")));
    EXPECT_EQ(combined->statusAll(), cCheckBoxGridCell::UNCHECKED);
}

} // namespace
