// The grid-selection popup model without QML: the popup's size from its pages, the report of a
// multiple selection in each mode, the calls the popup makes on its result object, and the
// change signals that must stay quiet when nothing changes.
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/GridSelectionResult.h"

#include "tests/support/TestSupport.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using nGridSelectionMode::eChangedOnly;
using nGridSelectionMode::eChangedOnlySingleParam;
using nGridSelectionMode::eMultipleSelection;
using nGridSelectionMode::eMultipleSelectionSingleParam;
using nGridSelectionMode::eSingleSelection;

// The size tables fill this by position: {8, 60, 40, 9} is 8 columns of cells 60 wide and 40 high,
// holding 9 items.
struct sPageShape
{
    int columns, itemWidth, itemHeight, items;
};

// Builds a popup model whose pages differ only in shape, for the tests of size and row count.
// Pages are children of the model and items are children of their page, so the returned pointer
// frees the whole tree.
std::unique_ptr<cGridSelectionTabsBackend> MakeTabs(eGridSelectionMode mode, const std::vector<sPageShape>& pages,
                                                    int minimumWidth = 0, int minimumHeight = 0,
                                                    QObject* result = nullptr)
{
    auto tabs = std::make_unique<cGridSelectionTabsBackend>(nullptr, 7, mode, QStringLiteral("Pick"), result, 0,
                                                            QString(), false, 0, 0, minimumWidth, minimumHeight);
    QList<cGridSelectionBackend*> grids;
    for (const sPageShape& shape : pages) {
        auto* page = new cGridSelectionBackend(tabs.get(), QStringLiteral("Page"), shape.columns, shape.itemWidth,
                                               shape.itemHeight);
        QList<cGridSelectionBackendItem*> items;
        for (int i = 0; i < shape.items; ++i)
            items.append(new cGridSelectionBackendItem(page, QString::number(i + 1), i, 0));
        page->SetItems(items);
        grids.append(page);
    }
    // Handed over after the pages are filled, so the size is right from the start. The case of
    // pages filled later is tested separately.
    tabs->SetGrids(grids);
    return tabs;
}

// One row of the size table. Width and height are the totals expected after the minimums have been
// applied, and zero as a minimum sets no lower bound.
struct sSizeCase
{
    const char* name;
    eGridSelectionMode mode;
    std::vector<sPageShape> pages;
    int minimumWidth, minimumHeight;
    int width, height;
};

// The four multiple modes are the four combinations of two independent flags: whether only changes
// are reported, and whether an item gives one parameter or two. A single selection has neither
// flag.
TEST(GridSelectionMode, DerivedFlags)
{
    struct sModeCase
    {
        eGridSelectionMode mode;
        bool single, changedOnly, singleParam;
    };
    const sModeCase cases[] = {
        {eSingleSelection, true, false, false},    {eMultipleSelectionSingleParam, false, false, true},
        {eMultipleSelection, false, false, false}, {eChangedOnlySingleParam, false, true, true},
        {eChangedOnly, false, true, false},
    };
    for (const sModeCase& c : cases) {
        // The flags need no pages and no result object. They are read as properties because that
        // is how QML gets them.
        const cGridSelectionTabsBackend tabs(nullptr, 0, c.mode, QString(), nullptr);
        EXPECT_EQ(tabs.property("isSingleSelectionMode").toBool(), c.single) << c.mode;
        EXPECT_EQ(tabs.property("isChangedOnlyMode").toBool(), c.changedOnly) << c.mode;
        EXPECT_EQ(tabs.property("isSingleParamMode").toBool(), c.singleParam) << c.mode;
    }

    // A mode no popup knows is reported and behaves as a single selection, which reports nothing
    // it was not clicked for.
    vntest::cTraceCapture capture;
    // The capture above is started before the model is built, because the report comes while it is
    // constructed. The value 7 lies outside the five modes of the table.
    const cGridSelectionTabsBackend unknown(nullptr, 0, 7, QStringLiteral("Odd"), nullptr);
    EXPECT_TRUE(unknown.isSingleSelectionMode());
    EXPECT_TRUE(capture.Stop().contains("unknown selection mode 7"));
}

// The expected width is the largest of the minimum, the tab bar and the widest page, where a page
// needs columns times item width plus one item height for the check boxes in a multiple mode. The
// height is the rows of the tallest page, plus a check-box row in a multiple mode, plus 80 or 120
// for the title area, unless the minimum is larger.
TEST(GridSelectionSize, FromPagesModeAndMinimums)
{
    // Shared tab widths are whole numbers, so the bar can end below 900: 900 / 8 gives 112 and a
    // bar of 896, 900 / 13 gives 69 and a bar of 897, and 900 / 9 comes out even at 900. In
    // "content beats minimums", 40 items in 10 columns make 4 rows, and with the check boxes the
    // popup is 800 + 50 wide and 5 * 50 + 80 = 330 high.
    const sSizeCase cases[] = {
        // One page: no tab bar, 80 for the title. 9 items in 8 columns take 2 rows.
        {"single one page", eSingleSelection, {{8, 60, 40, 9}}, 0, 0, 480, 2 * 40 + 80},
        // The multiple modes add a column and a row of check boxes, each an item's height.
        {"multiple one page", eMultipleSelection, {{8, 60, 40, 9}}, 0, 0, 480 + 40, 3 * 40 + 80},
        {"changed only one page", eChangedOnly, {{8, 60, 40, 8}}, 0, 0, 480 + 40, 2 * 40 + 80},
        // Two pages: 120 for title and tab bar; the tabs alone need 2 x 120.
        {"two small pages", eSingleSelection, {{2, 50, 30, 4}, {2, 50, 30, 0}}, 0, 0, 240, 2 * 30 + 120},
        // The tallest and the widest page count, not the first.
        {"widest and tallest", eSingleSelection, {{2, 50, 30, 2}, {6, 70, 20, 30}}, 0, 0, 420, 5 * 20 + 120},
        // An empty page has no rows; in a multiple mode it still has its check-box row.
        {"empty multiple page", eMultipleSelectionSingleParam, {{3, 40, 20, 0}}, 0, 0, 140, 20 + 80},
        {"empty single page", eSingleSelection, {{3, 40, 20, 0}}, 0, 0, 120, 80},
        // Up to seven pages each tab is 120 wide; from eight they share 900.
        {"seven tabs", eSingleSelection, std::vector<sPageShape>(7, {1, 10, 10, 1}), 0, 0, 840, 130},
        {"eight tabs", eSingleSelection, std::vector<sPageShape>(8, {1, 10, 10, 1}), 0, 0, 8 * 112, 130},
        {"nine tabs", eSingleSelection, std::vector<sPageShape>(9, {1, 10, 10, 1}), 0, 0, 900, 130},
        {"thirteen tabs", eSingleSelection, std::vector<sPageShape>(13, {1, 10, 10, 1}), 0, 0, 13 * 69, 130},
        // The minimums hold unless the content needs more.
        {"minimums win", eMultipleSelection, {{2, 50, 30, 4}}, 700, 400, 700, 400},
        {"content beats minimums", eMultipleSelection, {{10, 80, 50, 40}}, 700, 300, 850, 5 * 50 + 80},
        {"no pages", eMultipleSelection, {}, 0, 0, 0, 80},
    };
    for (const sSizeCase& c : cases) {
        const auto tabs = MakeTabs(c.mode, c.pages, c.minimumWidth, c.minimumHeight);
        EXPECT_EQ(tabs->width(), c.width) << c.name;
        EXPECT_EQ(tabs->height(), c.height) << c.name;
        // Checks that the property QML binds to gives the same number as the C++ getter.
        EXPECT_EQ(tabs->property("width").toInt(), c.width) << c.name << " as QML reads it";
    }
}

TEST(GridSelectionSize, RowsRoundUpAndFollowTheItems)
{
    struct sRowsCase
    {
        int items, columns, rows;
    };
    // A started row counts as a whole one: 17 items in 4 columns fill four rows and leave one item
    // for a fifth. The last case has no columns and must give no rows instead of dividing by zero.
    const sRowsCase cases[] = {{9, 8, 2}, {8, 8, 1}, {0, 8, 0}, {1, 1, 1}, {17, 4, 5}, {3, 0, 0}};
    for (const sRowsCase& c : cases) {
        const auto tabs = MakeTabs(eSingleSelection, {{c.columns, 10, 10, c.items}});
        EXPECT_EQ(tabs->Grids().at(0)->rows(), c.rows) << c.items << " items in " << c.columns << " columns";
    }

    // Pages filled after they were handed over still announce the new size.
    const auto tabs = MakeTabs(eSingleSelection, {{4, 10, 10, 0}});
    // The spy is attached after the empty page was handed over, so it counts just the change made
    // by SetItems below.
    QSignalSpy sizeSpy(tabs.get(), &cGridSelectionTabsBackend::sizeChanged);
    cGridSelectionBackend* page = tabs->Grids().at(0);
    page->SetItems({new cGridSelectionBackendItem(page, "a", 0, 0), new cGridSelectionBackendItem(page, "b", 1, 0)});
    // Two items set together announce the size once, not once per item. Both fit in the first of
    // the 4 columns' rows, which makes the height 10 + 80 = 90.
    EXPECT_EQ(sizeSpy.count(), 1);
    EXPECT_EQ(tabs->height(), 10 + 80);
}

/// Two pages, a top-level choice ("All", parameters 100 and 101) and three items (parameters
/// 1/11, 2/12, 3/13), item 2 selected at the start.
std::unique_ptr<cGridSelectionTabsBackend> MakeChoice(eGridSelectionMode mode, bool topLevelStart,
                                                      QObject* result = nullptr)
{
    // The type 42 and the distinct parameters let a report be traced to its source: 100 and 101
    // can only be the top-level choice, and an item's second parameter is its first plus 10.
    auto tabs = std::make_unique<cGridSelectionTabsBackend>(nullptr, 42, mode, QStringLiteral("Sources"), result, 0,
                                                            QStringLiteral("All"), topLevelStart, 100, 101);
    auto* first = new cGridSelectionBackend(nullptr, QStringLiteral("Inputs"), 4, 60, 40);
    first->SetItems({new cGridSelectionBackendItem(nullptr, "1", 1, 11, false),
                     new cGridSelectionBackendItem(nullptr, "2", 2, 12, true)});
    auto* second = new cGridSelectionBackend(nullptr, QStringLiteral("Zones"), 4, 60, 40);
    second->SetItems({new cGridSelectionBackendItem(nullptr, "3", 3, 13, false)});
    tabs->SetGrids({first, second});
    return tabs;
}

// Numbers the items through the pages in order, so with MakeChoice 0 and 1 are on the first page
// and 2 is on the second. The index is zero-based while the items' first parameters start at 1:
// index 1 is item 2. It must lie within the items there are.
cGridSelectionBackendItem* Item(const cGridSelectionTabsBackend& tabs, int index)
{
    QList<cGridSelectionBackendItem*> all;
    for (const cGridSelectionBackend* page : tabs.Grids())
        all += page->Items();
    return all.at(index);
}

// The model knows the top-level choice's start state, while its present state is passed in with
// each request. That is why the two are separate here: a changed-only mode reports the choice when
// they differ.
struct sResultCase
{
    const char* name;
    eGridSelectionMode mode;
    bool topLevelStart, topLevelNow;
    std::vector<int> toggles; // item indices, toggled in this order
    QList<int> params;
    QList<bool> states;
};

// Item 2 starts selected, which separates the two kinds of report. Turning on item 3 in mode 1
// gives 2 and 3, as both are selected. In mode 3, toggling items 1 and 2 gives 1 as true and 2 as
// false, because there the difference from the start counts.
TEST(GridSelectionResult, ReportsByMode)
{
    const sResultCase cases[] = {
        {"mode 1: selected items, one parameter each, top level first",
         eMultipleSelectionSingleParam,
         false,
         true,
         {2},
         {100, 2, 3},
         {}},
        {"mode 1: top level off is not reported", eMultipleSelectionSingleParam, true, false, {}, {2}, {}},
        {"mode 2: two parameters each", eMultipleSelection, false, false, {2}, {2, 12, 3, 13}, {}},
        {"mode 2: top level on comes first", eMultipleSelection, false, true, {1}, {100, 101}, {}},
        {"mode 3: changed items with their new states",
         eChangedOnlySingleParam,
         false,
         true,
         {0, 1},
         {100, 1, 2},
         {true, true, false}},
        {"mode 3: a toggle back is no change", eChangedOnlySingleParam, false, false, {1, 2, 1}, {3}, {true}},
        {"mode 4: two parameters, top level turned off",
         eChangedOnly,
         true,
         false,
         {1},
         {100, 101, 2, 12},
         {false, false}},
        {"mode 4: nothing changed reports nothing", eChangedOnly, true, true, {0, 0}, {}, {}},
        {"single selection has no list", eSingleSelection, false, true, {0}, {}, {}},
    };
    for (const sResultCase& c : cases) {
        const auto tabs = MakeChoice(c.mode, c.topLevelStart);
        // Each toggle inverts the present state, so an index listed twice brings the item back to
        // where it began. The list 1, 2, 1 leaves only item 3 changed.
        for (int index : c.toggles)
            Item(*tabs, index)->setSelected(!Item(*tabs, index)->selected());
        // Assembling needs no result object, and none is given here. It can therefore be tested
        // apart from the calls that carry the report.
        const sGridSelectionResult result = AssembleGridSelection(*tabs, c.topLevelNow);
        EXPECT_EQ(result.params, c.params) << c.name;
        EXPECT_EQ(result.states, c.states) << c.name;
    }
}

/// A result object that records every call the popup makes and answers with set texts.
class cRecordingResult : public QObject
{
    Q_OBJECT

public:
    // Questions, reports and refreshes are stored in one list, so that their order among each
    // other can be checked too.
    struct sCall
    {
        QString call;
        int gridType = -1;
        QList<int> params;
        QList<bool> states;
        // Tells whether the model still accepted item refreshes at the moment of the call. A
        // report should find them stopped, a question should find them running.
        bool updatesActiveDuringCall = true;
    };

    // The texts are answers only. Whether the model asks at all is set on the model by each test,
    // which allows the case where an answer is ready but no question comes.
    QString confirmText;
    QString validateText;
    std::vector<sCall> calls;
    // Not owned. It must point to a living model or be null whenever a call arrives, since Record
    // reads through it. With null, a call is recorded as if updates were active.
    cGridSelectionTabsBackend* tabs = nullptr;

    Q_INVOKABLE void gridItemChosen(int gridType, int param1, int param2)
    {
        Record("gridItemChosen", gridType, {param1, param2}, {});
    }
    Q_INVOKABLE void gridItemsChosen(int gridType, QList<int> params)
    {
        Record("gridItemsChosen", gridType, params, {});
    }
    Q_INVOKABLE void gridItemsChanged(int gridType, QList<int> params, QList<bool> states)
    {
        Record("gridItemsChanged", gridType, params, states);
    }
    // Questions are recorded like reports, so a test can also show that one was not asked.
    Q_INVOKABLE QString shouldConfirmGridItemChosen(int gridType, int param1, int param2)
    {
        Record("shouldConfirmGridItemChosen", gridType, {param1, param2}, {});
        return confirmText;
    }
    Q_INVOKABLE QString shouldConfirmGridItemsChosen(int gridType, QList<int> params)
    {
        Record("shouldConfirmGridItemsChosen", gridType, params, {});
        return confirmText;
    }
    Q_INVOKABLE QString shouldConfirmGridItemsChanged(int gridType, QList<int> params, QList<bool> states)
    {
        Record("shouldConfirmGridItemsChanged", gridType, params, states);
        return confirmText;
    }
    Q_INVOKABLE QString validateGridItemsChosen(int gridType, QList<int> params)
    {
        Record("validateGridItemsChosen", gridType, params, {});
        return validateText;
    }
    Q_INVOKABLE QString validateGridItemsChanged(int gridType, QList<int> params, QList<bool> states)
    {
        Record("validateGridItemsChanged", gridType, params, states);
        return validateText;
    }
    // Stores the item's first parameter, which tells the order of the refreshes, or -1 for an
    // object of another type. The new text carries the same number, so it shows that the right
    // item was changed.
    Q_INVOKABLE void updateGridItem(QObject* item, int gridType)
    {
        auto* gridItem = qobject_cast<cGridSelectionBackendItem*>(item);
        Record("updateGridItem", gridType, {gridItem ? gridItem->param1() : -1}, {});
        if (gridItem)
            gridItem->setText(QStringLiteral("refreshed %1").arg(gridItem->param1()));
    }

private:
    // The update state is sampled here, during the call. Reading it after the call returned would
    // not show whether the updates were stopped before the report or after it.
    void Record(const char* call, int gridType, const QList<int>& params, const QList<bool>& states)
    {
        calls.push_back({QString::fromLatin1(call), gridType, params, states, tabs ? tabs->itemUpdatesActive() : true});
    }
};

/// A result object with none of the calls.
class cMuteResult : public QObject
{
    Q_OBJECT
};

// The recording object is a member and the models are locals of the tests, so it outlives each
// model that calls it.
class GridSelectionCalls : public ::testing::Test
{
protected:
    // Also points the recorder at the new model. With two models in one test, the recorder follows
    // the one made last, and the caller alone keeps them alive.
    std::unique_ptr<cGridSelectionTabsBackend> Make(eGridSelectionMode mode, bool topLevelStart = false)
    {
        auto tabs = MakeChoice(mode, topLevelStart, &mResult);
        mResult.tabs = tabs.get();
        return tabs;
    }
    // Names only, for comparing the sequence of calls. The parameters are checked on
    // mResult.calls.
    QStringList Calls() const
    {
        QStringList names;
        for (const auto& call : mResult.calls)
            names << call.call;
        return names;
    }

    cRecordingResult mResult;
};

TEST_F(GridSelectionCalls, ApplyingReportsTheSelectionOnceWithUpdatesStopped)
{
    struct sApplyCase
    {
        eGridSelectionMode mode;
        const char* call;
        QList<int> params;
        QList<bool> states;
    };
    // Item 1 is turned on, item 2 was on from the start, and the top-level choice goes from off to
    // on. The chosen reports therefore list 100, 1 and 2, while the changed reports leave out item
    // 2 because it is as it was.
    const sApplyCase cases[] = {
        {eMultipleSelectionSingleParam, "gridItemsChosen", {100, 1, 2}, {}},
        {eMultipleSelection, "gridItemsChosen", {100, 101, 1, 11, 2, 12}, {}},
        {eChangedOnlySingleParam, "gridItemsChanged", {100, 1}, {true, true}},
        {eChangedOnly, "gridItemsChanged", {100, 101, 1, 11}, {true, true}},
    };
    for (const sApplyCase& c : cases) {
        // One recorder serves the whole table, so calls of the previous mode must go before the
        // next is counted.
        mResult.calls.clear();
        const auto tabs = Make(c.mode);
        Item(*tabs, 0)->setSelected(true);
        // The argument is the present state of the top-level choice, and the result says whether a
        // report was made.
        EXPECT_TRUE(tabs->applySelection(true)) << c.call;
        ASSERT_EQ(mResult.calls.size(), 1u) << c.call;
        const auto& call = mResult.calls.front();
        EXPECT_EQ(call.call, QString::fromLatin1(c.call));
        EXPECT_EQ(call.gridType, 42);
        EXPECT_EQ(call.params, c.params) << c.call;
        EXPECT_EQ(call.states, c.states) << c.call;
        EXPECT_FALSE(call.updatesActiveDuringCall) << "refreshes caused by the change itself are ignored";
        // The model dies at the end of this pass, so the recorder lets go of it first.
        mResult.tabs = nullptr;
    }
}

TEST_F(GridSelectionCalls, SingleSelectionConfirmsOnlyWhenAskedThenReportsTheItem)
{
    const auto tabs = Make(eSingleSelection);
    // An empty text means that nothing has to be confirmed. Here it comes from the model itself,
    // without a call.
    EXPECT_TRUE(tabs->confirmationForItem(3, 13).isEmpty());
    EXPECT_TRUE(mResult.calls.empty()) << "no confirmation is asked unless the builder wants one";

    tabs->SetMayNeedConfirm(true);
    mResult.confirmText = QStringLiteral("Replace the source?");
    EXPECT_EQ(tabs->confirmationForItem(3, 13), mResult.confirmText);
    // Choosing does not ask again. The question and the choice are separate steps that the popup
    // takes in this order, so the recorder sees one call for each.
    EXPECT_TRUE(tabs->chooseItem(3, 13));
    ASSERT_EQ(Calls(), (QStringList{"shouldConfirmGridItemChosen", "gridItemChosen"}));
    EXPECT_EQ(mResult.calls[0].params, (QList<int>{3, 13}));
    EXPECT_EQ(mResult.calls[1].gridType, 42);
    EXPECT_EQ(mResult.calls[1].params, (QList<int>{3, 13}));
    EXPECT_FALSE(mResult.calls[1].updatesActiveDuringCall);
    // Asking a single selection for a list returns false and leaves a trace, but it must not reach
    // the result object: the count below stays at 2.
    vntest::cTraceCapture capture;
    EXPECT_FALSE(tabs->applySelection(false)) << "a single selection has no list to apply";
    EXPECT_TRUE(capture.Stop().contains("no selection to apply"));
    EXPECT_EQ(mResult.calls.size(), 2u);
}

TEST_F(GridSelectionCalls, ValidationAndConfirmationCarryTheReportOfTheirMode)
{
    // The top-level choice starts on and is passed as off below, so it counts as changed and leads
    // the report with the state false.
    const auto tabs = Make(eChangedOnly, true);
    // Neither question is switched on yet, so both answers are empty and nothing is called.
    EXPECT_TRUE(tabs->validationForSelection(false).isEmpty());
    EXPECT_TRUE(tabs->confirmationForSelection(false).isEmpty());
    EXPECT_TRUE(mResult.calls.empty());

    tabs->SetHasValidation(true);
    tabs->SetMayNeedConfirm(true);
    mResult.validateText = QStringLiteral("Too many");
    mResult.confirmText = QStringLiteral("Sure?");
    // Item 3 goes on. Together with the top-level choice that makes 100, 101, 3, 13 with the
    // states false and true. Item 2 is unchanged and left out.
    Item(*tabs, 2)->setSelected(true);
    EXPECT_EQ(tabs->validationForSelection(false), mResult.validateText);
    EXPECT_EQ(tabs->confirmationForSelection(false), mResult.confirmText);
    ASSERT_EQ(Calls(), (QStringList{"validateGridItemsChanged", "shouldConfirmGridItemsChanged"}));
    for (const auto& call : mResult.calls) {
        EXPECT_EQ(call.params, (QList<int>{100, 101, 3, 13}));
        EXPECT_EQ(call.states, (QList<bool>{false, true}));
        EXPECT_TRUE(call.updatesActiveDuringCall) << "asking changes nothing yet";
    }

    mResult.calls.clear();
    // A second model in a mode that reports the selection as it stands must ask the two questions
    // named after chosen items instead. The answers do not matter here, only which calls are made.
    const auto chosen = Make(eMultipleSelectionSingleParam);
    chosen->SetHasValidation(true);
    chosen->SetMayNeedConfirm(true);
    chosen->validationForSelection(false);
    chosen->confirmationForSelection(false);
    ASSERT_EQ(Calls(), (QStringList{"validateGridItemsChosen", "shouldConfirmGridItemsChosen"}));
    // The top-level choice is off and so absent. Item 2, selected from the start, gives its first
    // parameter alone.
    EXPECT_EQ(mResult.calls[0].params, (QList<int>{2}));
}

TEST_F(GridSelectionCalls, RefreshAsksForEveryItemOnlyWhileUpdatesAreActive)
{
    const auto tabs = Make(eMultipleSelection);
    // Watches the item on the second page, to show that a refresh gets past the first page and
    // announces its change once.
    QSignalSpy textSpy(Item(*tabs, 2), &cGridSelectionBackendItem::textChanged);
    tabs->refreshItems();
    ASSERT_EQ(mResult.calls.size(), 3u);
    // First parameters run from 1 to 3 across the two pages, so call i must carry i + 1.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mResult.calls[size_t(i)].call, QStringLiteral("updateGridItem"));
        EXPECT_EQ(mResult.calls[size_t(i)].gridType, 42);
        EXPECT_EQ(mResult.calls[size_t(i)].params, (QList<int>{i + 1})) << "page by page, in item order";
    }
    EXPECT_EQ(Item(*tabs, 2)->text(), QStringLiteral("refreshed 3"));
    EXPECT_EQ(textSpy.count(), 1);

    mResult.calls.clear();
    // The same request as before now makes no call, which is the state a report leaves the model
    // in.
    tabs->setItemUpdatesActive(false);
    tabs->refreshItems();
    EXPECT_TRUE(mResult.calls.empty());
}

TEST(GridSelectionCallFaults, AMissingCallOrResultObjectIsReportedNotCalled)
{
    cMuteResult mute;
    auto tabs = MakeChoice(eMultipleSelection, false, &mute);
    // Both questions must be switched on, or the model would not look for the calls and there
    // would be nothing to report.
    tabs->SetMayNeedConfirm(true);
    tabs->SetHasValidation(true);
    vntest::cTraceCapture capture;
    EXPECT_TRUE(tabs->validationForSelection(false).isEmpty()) << "an unanswered question lets the selection through";
    EXPECT_TRUE(tabs->confirmationForSelection(false).isEmpty());
    // A missing question is passed over, but a missing report means the selection was not
    // delivered, so this returns false.
    EXPECT_FALSE(tabs->applySelection(false));
    const QString trace = capture.Stop();
    EXPECT_TRUE(trace.contains("has no gridItemsChosen")) << trace.toStdString();
    EXPECT_TRUE(trace.contains("has no validateGridItemsChosen")) << trace.toStdString();

    // A result object gone while the popup is open: reported, never called.
    auto* gone = new cRecordingResult;
    auto orphan = MakeChoice(eSingleSelection, false, gone);
    delete gone;
    EXPECT_EQ(orphan->resultObject(), nullptr);
    // The first capture has been stopped, so the second trace holds just what the call on the
    // orphaned model writes.
    vntest::cTraceCapture second;
    EXPECT_FALSE(orphan->chooseItem(1, 11));
    EXPECT_TRUE(second.Stop().contains("no result object")) << "the deleted result object is not called";
}

TEST(GridSelectionSignals, UnchangedWritesStayQuiet)
{
    // Starts selected, which makes the first write in the table one that changes nothing.
    cGridSelectionBackendItem item(nullptr, QStringLiteral("In 1"), 0, 0, true);
    QSignalSpy selected(&item, &cGridSelectionBackendItem::selectedChanged);
    QSignalSpy text(&item, &cGridSelectionBackendItem::textChanged);
    QSignalSpy hovered(&item, &cGridSelectionBackendItem::hoveredInfoStringChanged);
    QSignalSpy border(&item, &cGridSelectionBackendItem::borderColourChanged);

    // The count is the running total of its spy, not the signals of this one write. The rows
    // therefore depend on their order and cannot be moved or removed without adjusting the later
    // ones.
    struct sWrite
    {
        const char* what;
        std::function<void()> write;
        QSignalSpy& spy;
        int count;
    };
    // The selected spy runs 0, 1, 2: no change, then off, then on again by way of the property,
    // which must announce itself like the setter does. The second red border keeps the total at 1.
    const sWrite writes[] = {
        {"selected unchanged", [&] { item.setSelected(true); }, selected, 0},
        {"selected changed", [&] { item.setSelected(false); }, selected, 1},
        {"selected through its property", [&] { item.setProperty("selected", true); }, selected, 2},
        {"text unchanged", [&] { item.setText(QStringLiteral("In 1")); }, text, 0},
        {"text changed", [&] { item.setText(QStringLiteral("Mic")); }, text, 1},
        {"hover unchanged", [&] { item.setHoveredInfo(QString()); }, hovered, 0},
        {"hover changed", [&] { item.setHoveredInfo(QStringLiteral("Patched to 3")); }, hovered, 1},
        {"border set", [&] { item.SetBorderColour(Qt::red); }, border, 1},
        {"border same", [&] { item.SetBorderColour(Qt::red); }, border, 1},
    };
    for (const sWrite& w : writes) {
        w.write();
        EXPECT_EQ(w.spy.count(), w.count) << w.what;
    }
    // The item has meanwhile been turned off and on again. The changed-only modes compare against
    // this start state.
    EXPECT_TRUE(item.initialSelected()) << "the start state never changes";
    EXPECT_TRUE(item.hasBorderColour());

    cGridSelectionTabsBackend tabs(nullptr, 1, eChangedOnly, QString(), nullptr);
    QSignalSpy active(&tabs, &cGridSelectionTabsBackend::itemUpdatesActiveChanged);
    // Updates are active in a new model, so setting them active is no change and sends no signal.
    // Turning them off through the property below sends the first.
    tabs.setItemUpdatesActive(true);
    EXPECT_EQ(active.count(), 0);
    tabs.setProperty("itemUpdatesActive", false);
    EXPECT_EQ(active.count(), 1);
    EXPECT_FALSE(tabs.hasTopLevelChoice());
    EXPECT_TRUE(tabs.isChangedOnlyMode());
    EXPECT_FALSE(tabs.isSingleParamMode());
}

} // namespace

#include "GridSelectionTest.moc"
