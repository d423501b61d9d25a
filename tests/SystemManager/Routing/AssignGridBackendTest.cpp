// The Assign screens' grid over a real assignment hub whose mixer hubs have no target: the axes
// of each mode, cells following the hub, clicks, lines and boxes, the cell controls, the
// refresh coalescing, the "Show Fader Mute" setting and mode 4's control-group popups; and the
// Assign page headless on it.
#include "SystemManager/Routing/AssignGridBackend.h"

#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Routing/AssignsHub.h"
#include "SystemManager/Routing/IOGridItems.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"

#include "QtGUIComponents/Common/ThemeColours.h"
#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"
#include "tests/SystemManager/Routing/MatrixStubUnit.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSet>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QStringList>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace AssignGridBackendTest {
namespace {

using vntest::cFrameworkScope;

/// An input or zone backend as the grid reads it.
/// A crosspoint backend as the grid reads it: its fader and mute.
class cFakeCrosspoint : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cParamHubBoolDriver* muteSwitchDriver MEMBER mMute NOTIFY additionalDriversCreated)
    Q_PROPERTY(cParamHubCCDriver* faderDriver MEMBER mFader NOTIFY additionalDriversCreated)

public:
    cParamHubBoolDriver* mMute = nullptr;
    cParamHubCCDriver* mFader = nullptr;

signals:
    void additionalDriversCreated();
};

/// A matrix unit with fake crosspoints; records the crosspoint-driver confirmations.
class cGridUnit : public vntest::cMatrixStubUnit
{
public:
    cGridUnit(int inputs, int mixes, int zonesInUse, int returns)
        : cMatrixStubUnit(inputs, mixes, zonesInUse, returns)
    {
        cPollLockGuard lock;
        mControls = new cParamHub("SM Grid Test Controls", nullptr, 4, true, true);
        mMute = mControls->BoolDriverForParam(4096, false);
        mFader = mControls->CCDriverForParam(4097, 0, 0xFFFF, false, false);
    }
    ~cGridUnit() { mControls->UnregisterAndDeleteLater(); }

    QObject* zoneInputCrossBackend(int zone, int input) const override
    {
        return zone == 0 && input == 0 ? const_cast<cFakeCrosspoint*>(&mCrosspoint) : nullptr;
    }
    void ConfirmAllZoneInputCrosspointAdditionalDrivers() override { mConfirmed << "input"; }
    void ConfirmAllZoneZoneCrosspointAdditionalDrivers() override { mConfirmed << "zone"; }
    void ConfirmAllZoneExpanderCrosspointAdditionalDrivers() override { mConfirmed << "expander"; }

    /// The crosspoint (zone 0, input 0) gets its fader and mute.
    void GiveCrosspointDrivers()
    {
        mCrosspoint.mMute = mMute;
        mCrosspoint.mFader = mFader;
        emit mCrosspoint.additionalDriversCreated();
    }

    QStringList mConfirmed;
    cParamHubBoolDriver* mMute = nullptr;
    cParamHubCCDriver* mFader = nullptr;

private:
    cParamHub* mControls = nullptr;
    cFakeCrosspoint mCrosspoint;
};

QVector<bool> Groups(std::initializer_list<int> on)
{
    QVector<bool> set(cAssignsHub::kGroups, false);
    for (int g : on)
        set[g] = true;
    return set;
}

class AssignGrid : public ::testing::Test
{
protected:
    AssignGrid()
    {
        // The settings of these tests live in their own organisation and folder.
        mOrganisation = QCoreApplication::organizationName();
        QCoreApplication::setOrganizationName(QStringLiteral("vn-assign-grid-test"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettingsDir.path());
        QSettings().clear();
    }
    ~AssignGrid() override
    {
        mGrid.reset();
        mHub.reset();
        mUnit.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cPollLockGuard lock;
        mMixer.reset();
        QCoreApplication::setOrganizationName(mOrganisation);
    }
    void Make(int inputs, int mixes, int zonesInUse, int returns = 0,
              const std::function<void(cGridUnit&)>& prepare = nullptr)
    {
        mUnit = std::make_unique<cGridUnit>(inputs, mixes, zonesInUse, returns);
        if (prepare)
            prepare(*mUnit);
        mHub.reset(new cAssignsHub(*mUnit));
        mGrid = std::make_unique<cAssignGridBackend>(nullptr, *mUnit, *mHub);
    }
    void Show(void (cAssignGridBackend::*mode)())
    {
        mGrid->setShowing(true);
        (mGrid.get()->*mode)();
    }
    QStringList LeftLabels() const
    {
        QStringList labels;
        for (int i = 0; i < mGrid->leftAxis()->count(); ++i)
            labels << qobject_cast<cIOGridLeftAxisItemBackend*>(mGrid->leftAxis()->get(i))->label();
        return labels;
    }
    QStringList TopLabels() const
    {
        QStringList labels;
        for (int i = 0; i < mGrid->topAxis()->count(); ++i)
            labels << qobject_cast<cIOGridTopAxisItemBackend*>(mGrid->topAxis()->get(i))->label();
        return labels;
    }

    QString mOrganisation;
    QTemporaryDir mSettingsDir;
    cFrameworkScope mFramework{true};
    tNetObjectPtr<vntest::cRecordingNetObject> mMixer = MakeNetObject<vntest::cRecordingNetObject>("Mixer", 33505);
    std::unique_ptr<cGridUnit> mUnit;
    std::unique_ptr<cAssignsHub, sUnregisterAndDeleteLater> mHub;
    std::unique_ptr<cAssignGridBackend> mGrid;
};

// The axes of each mode: right halves of pairs get no row or column and their left halves read
// "n/n+1"; top zone labels are the number part only; groups label empty (so 1 to 32) with their
// colour; the zone axes cover the zones in use, not the unit's mixes.
TEST_F(AssignGrid, AxesOfEachMode)
{
    Make(4, 8, 4, 2, [](cGridUnit& unit) {
        unit.Pair(false, 0);
        unit.Pair(true, 2);
    });
    struct sCase
    {
        void (cAssignGridBackend::*mode)();
        int modeNumber;
        QStringList left;
        QStringList top;
        bool allowControls;
        bool showText;
        QStringList confirmed;
    };
    QStringList groups;
    for (int g = 1; g <= 32; ++g)
        groups << QString::number(g);
    const QStringList inputs{"1/2: Mic 1", "3: Mic 3", "4: Mic 4"};
    const QStringList zonesLeft{"1: Zone 1", "2: Zone 2", "3/4: Zone 3"};
    const QStringList zonesTop{"1", "2", "3/4"};
    const sCase cases[] = {
        {&cAssignGridBackend::setForInputToGroup, 0, inputs, groups, false, false, {}},
        {&cAssignGridBackend::setForZoneToGroup, 1, zonesLeft, groups, false, false, {}},
        {&cAssignGridBackend::setForInputToZone, 2, inputs, zonesTop, true, false, {"input"}},
        {&cAssignGridBackend::setForZoneToZone, 3, zonesLeft, zonesTop, true, false, {"zone"}},
        {&cAssignGridBackend::setForCrosspointGroup, 4, inputs, zonesTop, false, true, {}},
        {&cAssignGridBackend::setForExpanderToZone, 5, {"1", "2"}, zonesTop, true, false, {"expander"}},
    };
    mGrid->setShowing(true);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.modeNumber);
        mUnit->mConfirmed.clear();
        (mGrid.get()->*c.mode)();
        EXPECT_EQ(mGrid->mode(), c.modeNumber);
        EXPECT_EQ(LeftLabels(), c.left);
        EXPECT_EQ(TopLabels(), c.top);
        EXPECT_EQ(mGrid->allowControls(), c.allowControls);
        EXPECT_EQ(mGrid->showText(), c.showText);
        EXPECT_EQ(mUnit->mConfirmed, c.confirmed);
        EXPECT_EQ(mGrid->Rows(), c.left.size());
        EXPECT_EQ(mGrid->Columns(), c.top.size());
        EXPECT_EQ(mGrid->cells().size(), c.left.size() * c.top.size());
        // The header lists a view keeps are the axes' own items.
        EXPECT_EQ(mGrid->leftHeaders(), mGrid->leftAxis()->objects()) << "left";
        EXPECT_EQ(mGrid->topHeaders(), mGrid->topAxis()->objects()) << "top";
        // Every cell starts off, black with grey text, and is no QML-owned orphan.
        for (QObject* object : mGrid->cells()) {
            const auto* cell = qobject_cast<cIOGridCellBackend*>(object);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->parent(), mGrid.get());
            EXPECT_FALSE(cell->active());
        }
    }
    // Names travel separately from the labels.
    mGrid->setForZoneToZone();
    const auto* top = qobject_cast<cIOGridTopAxisItemBackend*>(mGrid->topAxis()->get(2));
    EXPECT_EQ(top->name(), QStringLiteral("Zone 3"));
    EXPECT_EQ(top->index(), 2);
    EXPECT_EQ(top->colour(), QColor(Qt::blue));
}

// Nothing is built until the form shows the grid; while hidden the hub's reports change no cell;
// showing again rebuilds from the hub.
TEST_F(AssignGrid, NothingIsBuiltOrFollowedWhileHidden)
{
    Make(4, 4, 4);
    mGrid->setForInputToZone();
    EXPECT_EQ(mGrid->cells().size(), 0);
    EXPECT_EQ(mGrid->Rebuilds(), 0);
    mGrid->setShowing(true);
    EXPECT_EQ(mGrid->cells().size(), 16);
    mGrid->setShowing(false);
    const int rebuilds = mGrid->Rebuilds();
    mHub->setInputToZone(1, 2, true);
    EXPECT_FALSE(mGrid->valueAt(1, 2)) << "a hidden grid follows nothing";
    mGrid->ScheduleRefresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(mGrid->Rebuilds(), rebuilds);
    mGrid->setShowing(true);
    EXPECT_TRUE(mGrid->valueAt(1, 2)) << "showing again reads the hub";
}

// A rebuild of a mode lets go of its old headers and cells with the event loop and announces the
// new cells; another mode's grid is kept, and showing that mode again takes it back as it was.
TEST_F(AssignGrid, RebuildDeletesTheOldHeadersAndCellsLater)
{
    Make(2, 2, 2);
    Show(&cAssignGridBackend::setForInputToZone);
    QPointer<QObject> oldCell = mGrid->cells().first();
    QPointer<QObject> oldHeader = mGrid->leftAxis()->get(0);
    const int inputToZone = mGrid->cellsId();
    int cellsSignals = 0;
    QObject::connect(mGrid.get(), &cAssignGridBackend::cellsChanged, [&] { ++cellsSignals; });
    mGrid->setForZoneToZone();
    EXPECT_EQ(cellsSignals, 1);
    EXPECT_NE(mGrid->cellsId(), inputToZone);
    EXPECT_FALSE(mGrid->cells().contains(oldCell.data()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(oldCell.isNull()) << "another mode's grid is kept";

    const int rebuilds = mGrid->Rebuilds();
    mGrid->setForInputToZone();
    EXPECT_EQ(mGrid->Rebuilds(), rebuilds) << "taken back, not built";
    EXPECT_EQ(mGrid->cellsId(), inputToZone);
    EXPECT_EQ(mGrid->cells().first(), oldCell.data());
    EXPECT_EQ(mGrid->leftAxis()->get(0), oldHeader.data());
    EXPECT_EQ(cellsSignals, 2);

    mGrid->TimerSlotRefreshCurrentMode(); // a rebuild of this mode
    EXPECT_EQ(cellsSignals, 3);
    EXPECT_FALSE(oldCell.isNull()) << "QML may still hold it during this event";
    EXPECT_FALSE(mGrid->cells().contains(oldCell.data()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldCell.isNull());
    EXPECT_TRUE(oldHeader.isNull());
}

// Every cell's view follows the mode and the text flag: a mode set again, or a kept grid shown
// again, says neither; a change of mode says each once, with the kept grid's headers.
TEST_F(AssignGrid, ModeAndTextAreSaidOnlyWhenTheyChange)
{
    Make(4, 4, 4);
    Show(&cAssignGridBackend::setForInputToZone);
    const QList<QObject*> inputToZoneHeaders = mGrid->leftHeaders() + mGrid->topHeaders();
    QSignalSpy modes(mGrid.get(), &cAssignGridBackend::allowControlsChanged);
    QSignalSpy texts(mGrid.get(), &cAssignGridBackend::showTextChanged);
    struct sStep
    {
        const char* what;
        std::function<void()> step;
        int modeSignals;
        int textSignals;
    };
    const sStep steps[] = {
        {"the same mode again", [&] { mGrid->setForInputToZone(); }, 0, 0},
        {"hidden and shown again",
         [&] {
             mGrid->setShowing(false);
             mGrid->setForInputToZone();
             mGrid->setShowing(true);
         },
         0, 0},
        {"inputs to groups", [&] { mGrid->setForInputToGroup(); }, 1, 0},
        {"the combined view", [&] { mGrid->setForCrosspointGroup(); }, 1, 1},
        {"group 3 of the same mode", [&] { mGrid->gridItemChosen(0, 2, 0); }, 0, 0},
        {"inputs to zones once more", [&] { mGrid->setForInputToZone(); }, 1, 1},
    };
    for (const sStep& step : steps) {
        modes.clear();
        texts.clear();
        step.step();
        EXPECT_EQ(modes.count(), step.modeSignals) << step.what;
        EXPECT_EQ(texts.count(), step.textSignals) << step.what;
    }
    EXPECT_EQ(mGrid->leftHeaders() + mGrid->topHeaders(), inputToZoneHeaders) << "the kept headers";
}

// Cells follow the hub in their own mode only; a report for the right half of a stereo pair or
// for a zone beyond those in use has no cell and is passed over.
TEST_F(AssignGrid, CellsFollowTheHubInTheirModeOnly)
{
    Make(4, 8, 4, 0, [](cGridUnit& unit) { unit.Pair(false, 0); });
    Show(&cAssignGridBackend::setForInputToZone);
    struct sCase
    {
        const char* what;
        std::function<void()> change;
        int row, column;
        bool on;
    };
    const sCase cases[] = {
        {"input 3 to zone 2", [&] { mHub->setInputToZone(2, 1, true); }, 1, 1, true},
        {"the pair's left half", [&] { mHub->setInputToZone(0, 3, true); }, 0, 3, true},
        {"the pair's right half changes no cell", [&] { mHub->setInputToZone(1, 2, true); }, 0, 2, false},
        {"a zone beyond those in use", [&] { mHub->setInputToZone(3, 6, true); }, 2, 3, false},
        {"another mode's relation", [&] { mHub->setInputToGroup(3, 0, true); }, 2, 0, false},
        {"input 3 off again", [&] { mHub->setInputToZone(2, 1, false); }, 1, 1, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(mGrid->valueAt(c.row, c.column), c.on);
    }
    // All twelve cells agree with the hub.
    int on = 0;
    for (QObject* object : mGrid->cells())
        on += qobject_cast<cIOGridCellBackend*>(object)->active() ? 1 : 0;
    EXPECT_EQ(on, 1);
    const cIOGridCellBackend* cell = mGrid->CellAt(0, 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->displayed());
    EXPECT_EQ(cell->row(), 0);
    EXPECT_EQ(cell->column(), 3);
    EXPECT_EQ(cell->colour(), QColor(0xDD, 0xDD, 0xDD));
    EXPECT_EQ(cell->textColour(), QColor(0, 0, 0));
}

// A click asks the hub for the opposite of the cell's state, in every mode's terms.
TEST_F(AssignGrid, ClicksToggleTheRelationOfEachMode)
{
    Make(4, 4, 4, 2);
    struct sCase
    {
        void (cAssignGridBackend::*mode)();
        int row, column;
        std::function<bool()> relation;
    };
    const sCase cases[] = {
        {&cAssignGridBackend::setForInputToGroup, 2, 5, [&] { return mHub->inputToGroup(2, 5); }},
        {&cAssignGridBackend::setForZoneToGroup, 1, 31, [&] { return mHub->zoneToGroup(1, 31); }},
        {&cAssignGridBackend::setForInputToZone, 3, 0, [&] { return mHub->inputToZone(3, 0); }},
        {&cAssignGridBackend::setForZoneToZone, 0, 2, [&] { return mHub->zoneToZone(0, 2); }},
        {&cAssignGridBackend::setForExpanderToZone, 1, 3, [&] { return mHub->expanderToZone(1, 3); }},
    };
    mGrid->setShowing(true);
    for (const sCase& c : cases) {
        (mGrid.get()->*c.mode)();
        SCOPED_TRACE(mGrid->mode());
        EXPECT_FALSE(mGrid->clicked(c.row, c.column));
        EXPECT_TRUE(c.relation());
        EXPECT_TRUE(mGrid->valueAt(c.row, c.column));
        EXPECT_FALSE(mGrid->clicked(c.row, c.column));
        EXPECT_FALSE(c.relation());
        EXPECT_FALSE(mGrid->valueAt(c.row, c.column));
    }
}

// Coordinates outside the grid do nothing: the grid would otherwise read past its cells.
TEST_F(AssignGrid, CoordinatesOutsideTheGridDoNothing)
{
    Make(2, 2, 2);
    Show(&cAssignGridBackend::setForInputToZone);
    const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {100, 100}};
    for (const auto& at : outside) {
        EXPECT_FALSE(mGrid->clicked(at.first, at.second));
        EXPECT_FALSE(mGrid->valueAt(at.first, at.second));
        EXPECT_TRUE(mGrid->textAt(at.first, at.second).isEmpty());
        EXPECT_EQ(mGrid->CellAt(at.first, at.second), nullptr);
        mGrid->set0dB(at.first, at.second);
        mGrid->toggleMute(at.first, at.second);
    }
    EXPECT_EQ(mGrid->getLineColour({0, 5}, {0, 0}), 1) << "a listed cell outside counts as off";
    EXPECT_EQ(mGrid->shiftLineClick({0, 5, -3}, {0, 0, 1}), nullptr);
    EXPECT_EQ(mGrid->shiftBoxClick(1, 1, 3, 3), nullptr);
    // Only the cells inside were switched: (0, 0) by the line, (1, 1) by the box.
    for (int input = 0; input < 2; ++input)
        for (int zone = 0; zone < 2; ++zone)
            EXPECT_EQ(mHub->inputToZone(input, zone), input == zone) << input << "," << zone;
}

// A line over three cells with one off switches all three on; over three on, all off; an empty
// line changes nothing. Boxes the same, and Rows 0 is an empty box.
TEST_F(AssignGrid, LinesAndBoxes)
{
    Make(4, 4, 4);
    Show(&cAssignGridBackend::setForInputToZone);
    const QVector<int> rows{0, 1, 2};
    const QVector<int> columns{1, 1, 1};
    mHub->setInputToZone(0, 1, true);
    mHub->setInputToZone(2, 1, true);
    EXPECT_EQ(mGrid->getLineColour(rows, columns), 1);
    EXPECT_EQ(mGrid->shiftLineClick(rows, columns), nullptr);
    for (int input : {0, 1, 2})
        EXPECT_TRUE(mHub->inputToZone(input, 1));
    EXPECT_EQ(mGrid->getLineColour(rows, columns), 0);
    mGrid->shiftLineClick(rows, columns);
    for (int input : {0, 1, 2})
        EXPECT_FALSE(mHub->inputToZone(input, 1));
    EXPECT_EQ(mGrid->shiftLineClick({}, {}), nullptr);

    struct sBox
    {
        int minRow, minColumn, rows, columns;
        int colourBefore;
        bool after;
    };
    const sBox boxes[] = {
        {1, 1, 2, 2, 1, true}, {1, 1, 2, 2, 0, false}, {0, 0, 0, 4, 0, false}, // Rows 0: nothing
    };
    for (const sBox& box : boxes) {
        SCOPED_TRACE(box.colourBefore);
        EXPECT_EQ(mGrid->getBoxColour(box.minRow, box.minColumn, box.rows, box.columns), box.colourBefore);
        EXPECT_EQ(mGrid->shiftBoxClick(box.minRow, box.minColumn, box.rows, box.columns), nullptr);
        for (int input = 1; input < 3; ++input)
            for (int zone = 1; zone < 3; ++zone)
                EXPECT_EQ(mHub->inputToZone(input, zone), box.after);
    }
    EXPECT_FALSE(mHub->inputToZone(0, 0)) << "the empty box changed nothing";
    // In modes 0 and 1 a box's columns are groups.
    mGrid->setForZoneToGroup();
    mGrid->shiftBoxClick(0, 30, 2, 2);
    for (int zone : {0, 1})
        for (int group : {30, 31})
            EXPECT_TRUE(mHub->zoneToGroup(zone, group));
}

// Cell controls act in modes 2, 3 and 5 only: 0x8000 for 0 dB, 0 for -Inf, the mute flips; the
// drivers a crosspoint makes later reach its cell on the coalesced refresh.
TEST_F(AssignGrid, CellControlsInTheCrosspointModesOnly)
{
    Make(2, 2, 2);
    mUnit->mFader->setValueUWORD(0x1234);
    Show(&cAssignGridBackend::setForInputToZone);
    EXPECT_EQ(mGrid->CellAt(0, 0)->faderDriver(), nullptr);
    mUnit->GiveCrosspointDrivers();
    ASSERT_TRUE(vntest::WaitUntil([&] { return mGrid->CellAt(0, 0)->faderDriver() != nullptr; }));
    EXPECT_EQ(mGrid->CellAt(0, 0)->muteSwitchDriver(), mUnit->mMute);

    mGrid->setForInputToGroup();
    mGrid->set0dB(0, 0);
    mGrid->toggleMute(0, 0);
    EXPECT_EQ(mUnit->mFader->valueUWORD(), 0x1234) << "set0dB in mode 0 does nothing";
    EXPECT_FALSE(mUnit->mMute->value());

    mGrid->setForInputToZone();
    mGrid->set0dB(0, 0);
    EXPECT_EQ(mUnit->mFader->valueUWORD(), 0x8000);
    mGrid->setMInfdB(0, 0);
    EXPECT_EQ(mUnit->mFader->valueUWORD(), 0);
    mGrid->toggleMute(0, 0);
    EXPECT_TRUE(mUnit->mMute->value());
    mGrid->toggleMute(0, 0);
    EXPECT_FALSE(mUnit->mMute->value());
    mGrid->set0dB(1, 1); // a cell without drivers
    EXPECT_EQ(mUnit->mFader->valueUWORD(), 0);
}

// Two refreshes within 50 ms rebuild once.
TEST_F(AssignGrid, RefreshesCoalesce)
{
    Make(2, 2, 2);
    Show(&cAssignGridBackend::setForInputToZone);
    const int before = mGrid->Rebuilds();
    mGrid->ScheduleRefresh();
    mGrid->ScheduleRefresh();
    EXPECT_EQ(mGrid->Rebuilds(), before);
    ASSERT_TRUE(vntest::WaitUntil([&] { return mGrid->Rebuilds() > before; }));
    // A refresh after that one is a new one; the two calls above made exactly one.
    EXPECT_EQ(mGrid->Rebuilds(), before + 1);
    mGrid->ScheduleRefresh();
    ASSERT_TRUE(vntest::WaitUntil([&] { return mGrid->Rebuilds() == before + 2; }));
}

// "Show Fader Mute" is read at construction and written only on a change.
TEST_F(AssignGrid, ShowFaderMuteSettingIsWrittenOnlyOnAChange)
{
    QSettings().setValue(cAssignGridBackend::mAssignGridShowFaderMuteKey, true);
    Make(2, 2, 2);
    EXPECT_TRUE(mGrid->useControls());
    mGrid->setUseControls(false);
    EXPECT_FALSE(QSettings().value(cAssignGridBackend::mAssignGridShowFaderMuteKey).toBool());
    int useSignals = 0;
    QObject::connect(mGrid.get(), &cAssignGridBackend::useControlsChanged, [&] { ++useSignals; });
    mGrid->setUseControls(true);
    EXPECT_TRUE(QSettings().value(cAssignGridBackend::mAssignGridShowFaderMuteKey).toBool());
    // Someone else changes the setting: a second setUseControls(true) must not write again.
    QSettings().setValue(cAssignGridBackend::mAssignGridShowFaderMuteKey, QStringLiteral("untouched"));
    mGrid->setUseControls(true);
    EXPECT_EQ(QSettings().value(cAssignGridBackend::mAssignGridShowFaderMuteKey).toString(),
              QStringLiteral("untouched"));
    EXPECT_EQ(useSignals, 1);
}

// Mode 4: on for any group in the combined view with text g + 1 for exactly one group, on for the
// shown group otherwise; a click in the combined view asks for the popup and changes nothing.
TEST_F(AssignGrid, CrosspointGroupCellsAndTexts)
{
    Make(4, 4, 4);
    mHub->setCrosspointToGroups(1, 2, Groups({3, 7}));
    mHub->setCrosspointToGroups(2, 0, Groups({3}));
    Show(&cAssignGridBackend::setForCrosspointGroup);
    ASSERT_EQ(mGrid->crosspointGroup(), -1);
    struct sCell
    {
        int row, column;
        bool on;
        const char* text;
    };
    const sCell combined[] = {{1, 2, true, ""}, {2, 0, true, "4"}, {0, 0, false, ""}};
    for (const sCell& c : combined) {
        EXPECT_EQ(mGrid->valueAt(c.row, c.column), c.on);
        EXPECT_EQ(mGrid->textAt(c.row, c.column), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(mGrid->getLineColour({0}, {0}), 2);
    EXPECT_EQ(mGrid->getBoxColour(0, 0, 0, 0), 2);
    EXPECT_TRUE(mGrid->clicked(0, 0));
    EXPECT_FALSE(mHub->crosspointToGroups(0, 0));

    // The hub's report updates the text: (1, 2) drops group 7 and now reads 4.
    mHub->setCrosspointToGroup(1, 2, 7, false);
    EXPECT_EQ(mGrid->textAt(1, 2), QStringLiteral("4"));

    mGrid->gridItemChosen(0, 7, 0);
    EXPECT_FALSE(mGrid->valueAt(1, 2));
    mGrid->gridItemChosen(0, 3, 0);
    EXPECT_TRUE(mGrid->valueAt(1, 2));
    EXPECT_TRUE(mGrid->textAt(1, 2).isEmpty()) << "no text outside the combined view";
    EXPECT_FALSE(mGrid->clicked(0, 0));
    EXPECT_TRUE(mHub->crosspointToGroup(0, 0, 3));
    EXPECT_TRUE(mGrid->valueAt(0, 0));
}

const cGridSelectionBackend* Page(const cGridSelectionTabsBackend& tabs)
{
    return qobject_cast<cGridSelectionBackend*>(tabs.grids()->get(0));
}

// The picker and the editors: titles, grid types, sizes and the top-level choice.
TEST_F(AssignGrid, PopupSettings)
{
    Make(64, 64, 64);
    mHub->setCrosspointToGroups(2, 9, Groups({6}));
    Show(&cAssignGridBackend::setForCrosspointGroup);
    std::unique_ptr<cGridSelectionTabsBackend> picker(mGrid->createCrosspointGroupSelectionGrid());
    EXPECT_EQ(picker->title(), QStringLiteral("View Individual Control Group or Combined"));
    EXPECT_EQ(picker->gridType(), 0);
    EXPECT_EQ(picker->mode(), 0);
    EXPECT_EQ(picker->topLevelChoice(), QStringLiteral("Combined"));
    EXPECT_TRUE(picker->topLevelChoiceActive());
    EXPECT_EQ(picker->topLevelChoiceParam1(), -1);
    EXPECT_EQ(picker->topLevelChoiceParam2(), 0);
    EXPECT_EQ(picker->parent(), nullptr);
    const cGridSelectionBackend* page = Page(*picker);
    EXPECT_EQ(page->columns(), 8);
    EXPECT_EQ(page->itemWidth(), 100);
    EXPECT_EQ(page->itemHeight(), 30);
    EXPECT_EQ(page->items()->count(), 32);

    std::unique_ptr<cGridSelectionTabsBackend> editor(mGrid->clickedGridSelection(2, 9));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), QStringLiteral("Select Control Groups affecting crosspoint for Input 3 to Zone 10"));
    EXPECT_EQ(editor->gridType(), 2 * 64 + 9);
    EXPECT_EQ(editor->mode(), 1);
    EXPECT_FALSE(editor->hasTopLevelChoice());
    page = Page(*editor);
    EXPECT_EQ(page->itemWidth(), 74);
    EXPECT_EQ(page->itemHeight(), 25);
    const auto items = page->Items();
    ASSERT_EQ(items.size(), 32);
    for (int g = 0; g < 32; ++g) {
        EXPECT_EQ(items[g]->param1(), g);
        EXPECT_EQ(items[g]->selected(), g == 6) << g;
        EXPECT_TRUE(items[g]->text().startsWith(QStringLiteral("%1: ").arg(g + 1)));
    }
    // Confirming with groups 1 and 4 (numbers 0 and 3) replaces the set whole.
    mGrid->gridItemsChosen(editor->gridType(), {0, 3});
    EXPECT_EQ(mHub->crosspointToGroupsVector(2, 9), Groups({0, 3}));
}

// "Combined" while the combined view is shown changes nothing and emits nothing; choosing group 5
// switches to mode 4, rebuilds for group 5 and then announces the group.
TEST_F(AssignGrid, PickerResults)
{
    Make(4, 4, 4);
    mHub->setCrosspointToGroups(0, 1, Groups({5}));
    Show(&cAssignGridBackend::setForInputToZone);
    QStringList order;
    QObject::connect(mGrid.get(), &cAssignGridBackend::cellsChanged, [&] { order << "cells"; });
    QObject::connect(mGrid.get(), &cAssignGridBackend::crosspointGroupChanged, [&] { order << "group"; });
    QObject::connect(mGrid.get(), &cAssignGridBackend::allowControlsChanged, [&] { order << "controls"; });
    QObject::connect(mGrid.get(), &cAssignGridBackend::showTextChanged, [&] { order << "text"; });
    mGrid->gridItemChosen(0, -1, 0);
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(mGrid->mode(), 2);
    mGrid->gridItemChosen(0, 5, 0);
    EXPECT_EQ(order, (QStringList{"controls", "text", "cells", "group"}));
    EXPECT_EQ(mGrid->mode(), 4);
    EXPECT_EQ(mGrid->crosspointGroup(), 5);
    EXPECT_TRUE(mGrid->showText());
    EXPECT_TRUE(mGrid->valueAt(0, 1));
}

// A line in the combined view opens an editor with the groups of any of its crosspoints
// pre-selected; confirming nothing clears every group of all of them. The line keeps its
// crosspoints, so a rebuild that moves the rows before the answer cannot redirect it.
TEST_F(AssignGrid, LineEditorKeepsItsCrosspointsAcrossARebuild)
{
    Make(4, 4, 4);
    mHub->setCrosspointToGroups(1, 0, Groups({6}));
    mHub->setCrosspointToGroups(2, 0, Groups({1}));
    mHub->setCrosspointToGroups(3, 0, Groups({2}));
    Show(&cAssignGridBackend::setForCrosspointGroup);
    std::unique_ptr<cGridSelectionTabsBackend> editor(mGrid->shiftLineClick({0, 1, 2}, {0, 0, 0}));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), QStringLiteral("Select Control Groups to use for selected cells"));
    EXPECT_EQ(editor->gridType(), 4 * 4);
    const auto items = Page(*editor)->Items();
    for (int g = 0; g < 32; ++g)
        EXPECT_EQ(items[g]->selected(), g == 6 || g == 1) << g;

    // Inputs 1 and 2 become a pair: rows now are 1/2, 3, 4, and row 2 is input 4.
    mUnit->Pair(false, 0);
    mGrid->setForCrosspointGroup();
    ASSERT_EQ(mGrid->Rows(), 3);
    mGrid->gridItemsChosen(editor->gridType(), {});
    for (int input : {0, 1, 2})
        EXPECT_FALSE(mHub->crosspointToGroups(input, 0)) << input;
    EXPECT_EQ(mHub->crosspointToGroupsVector(3, 0), Groups({2})) << "input 4 was not on the line";
}

// A box in the combined view puts its crosspoints into the chosen groups; group numbers outside
// 0 to 31 from the popup are left out with a report rather than indexing past the set.
TEST_F(AssignGrid, BoxEditorAndGroupNumbersOutOfRange)
{
    Make(4, 4, 4);
    Show(&cAssignGridBackend::setForCrosspointGroup);
    std::unique_ptr<cGridSelectionTabsBackend> editor(mGrid->shiftBoxClick(1, 1, 2, 2));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->gridType(), 4 * 4 + 1);
    // This suite does not watch reports; watch them here (and only these two may come).
    vntest::FailOnUnexpectedErrorTraces();
    {
        vntest::cExpectErrorTraces reports("control group (32|-1) of a crosspoint ignored", 2);
        mGrid->gridItemsChosen(editor->gridType(), {1, 2, 32, -1});
        EXPECT_EQ(reports.Seen(), 2);
    }
    SetErrorTraceObserver(nullptr);
    for (int input = 0; input < 4; ++input)
        for (int zone = 0; zone < 4; ++zone) {
            const bool inBox = input >= 1 && input <= 2 && zone >= 1 && zone <= 2;
            EXPECT_EQ(mHub->crosspointToGroupsVector(input, zone), inBox ? Groups({1, 2}) : Groups({}))
                << input << "," << zone;
            EXPECT_EQ(mGrid->textAt(input, zone), QString()) << "two groups: no text";
            EXPECT_EQ(mGrid->valueAt(input, zone), inBox);
        }
    EXPECT_EQ(mGrid->shiftBoxClick(0, 0, 0, 3), nullptr);
}

/// What the Assign page reads of the system manager.
class cFakeManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* assignGrid MEMBER mAssignGrid CONSTANT)
    Q_PROPERTY(QObject* aecBackend MEMBER mAEC CONSTANT)
    Q_PROPERTY(QObject* roomsBackend MEMBER mRooms CONSTANT)

public:
    QObject* mAssignGrid = nullptr;
    QObject* mAEC = nullptr;
    QObject* mRooms = nullptr;
};

/// The Assign page headless on the grid of a 4-input, 4-zone unit; any QML warning fails.
class AssignPage : public AssignGrid
{
protected:
    void SetUp() override { cThemeColours::CreateInstance(); }
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
        cThemeColours::ReleaseInstance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QQuickWindow* Load()
    {
        mManager.mAssignGrid = mGrid.get();
        mQml = std::make_unique<vntest::cQmlTestEngine>();
        AddGraphicsFactoryImageProvider(*mQml->Engine());
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("testManager"), &mManager);
        mRoot = mQml->LoadData(vntest::HostWindow(1000, 700,
                                                  "  color: \"#303030\"\n  AssignPage { anchors.fill: "
                                                  "parent; manager: testManager }\n"),
                               QUrl(QStringLiteral("qrc:/Host.qml")));
        auto* window = qobject_cast<QQuickWindow*>(mRoot.get());
        if (window)
            QCoreApplication::processEvents();
        return window;
    }
    QQuickItem* Item(const char* name)
    {
        auto* window = qobject_cast<QQuickWindow*>(mRoot.get());
        return window ? vntest::FindItem(window->contentItem(), QString::fromLatin1(name)) : nullptr;
    }
    /// The centre of a cell of the visible form's grid, in window coordinates.
    QPoint CellCentre(QQuickItem* form, int row, int column)
    {
        QQuickItem* area = vntest::FindItem(form, QStringLiteral("cellArea"));
        EXPECT_NE(area, nullptr);
        if (area == nullptr)
            return {};
        const qreal cell = form->findChild<QObject*>(QStringLiteral("gridControl")) != nullptr
                               ? vntest::FindItem(form, QStringLiteral("gridControl"))->property("cellSize").toReal()
                               : 0;
        return area->mapToScene(QPointF((column + 0.5) * cell, (row + 0.5) * cell)).toPoint();
    }

    cFakeManager mManager;
    std::unique_ptr<vntest::cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
};

// The page shows the grid only while one of its screens is visible, in that screen's mode; a
// click on a crosspoint cell switches it through the hub, a shift-line switches a row of cells,
// and the group picker opens from the control-group screen.
TEST_F(AssignPage, ScreensDriveTheGrid)
{
    Make(4, 4, 4);
    mHub->setInputToGroup(0, 2, true);
    mHub->setCrosspointToGroups(1, 1, Groups({3}));
    QQuickWindow* window = Load();
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The page builds a grid once it has drawn its busy sign.
    const auto built = [&](int mode) {
        return vntest::WaitUntil([&] { return mGrid->showing() && mGrid->mode() == mode && !mGrid->building(); });
    };
    EXPECT_TRUE(built(0));
    EXPECT_TRUE(mGrid->showing());
    EXPECT_EQ(mGrid->mode(), 0);
    EXPECT_EQ(mGrid->cells().size(), 4 * 32);
    EXPECT_TRUE(mGrid->valueAt(0, 2));
    vntest::SaveScreenshot(window, QStringLiteral("AssignControlGroups"));

    // Mode 4's combined view, then its picker.
    QQuickItem* groupForm = Item("controlGroupAssigns");
    ASSERT_NE(groupForm, nullptr);
    QMetaObject::invokeMethod(groupForm, "choose", Q_ARG(QVariant, 2));
    EXPECT_TRUE(built(4));
    EXPECT_EQ(mGrid->mode(), 4);
    EXPECT_EQ(mGrid->textAt(1, 1), QStringLiteral("4"));
    QCoreApplication::processEvents();
    vntest::SaveScreenshot(window, QStringLiteral("AssignCrosspointGroups"));
    QQuickItem* pickerButton = Item("groupPickerButton");
    ASSERT_NE(pickerButton, nullptr);
    EXPECT_EQ(pickerButton->property("text").toString(), QStringLiteral("Combined"));
    QMetaObject::invokeMethod(pickerButton, "clicked");
    QCoreApplication::processEvents();
    QObject* popup = mRoot->findChild<QObject*>(QStringLiteral("assignGridPopup"));
    ASSERT_NE(popup, nullptr);
    auto* model = qvariant_cast<QObject*>(popup->property("model"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->property("title").toString(), QStringLiteral("View Individual Control Group or Combined"));
    vntest::SaveScreenshot(window, QStringLiteral("AssignGroupPicker"));
    QMetaObject::invokeMethod(popup, "finishChoice", Q_ARG(QVariant, 3), Q_ARG(QVariant, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(mGrid->crosspointGroup(), 3);
    EXPECT_EQ(pickerButton->property("text").toString(), QStringLiteral("Control Group 4"));

    // The crosspoint screen: input to zone, with a click and a shift-line.
    QQuickItem* tabs = Item("assignTabBar");
    ASSERT_NE(tabs, nullptr);
    tabs->setProperty("currentIndex", 1);
    EXPECT_TRUE(built(2));
    EXPECT_EQ(mGrid->mode(), 2);
    EXPECT_TRUE(mGrid->allowControls());
    QQuickItem* crosspointForm = Item("crosspointAssigns");
    ASSERT_NE(crosspointForm, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, CellCentre(crosspointForm, 2, 1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(mHub->inputToZone(2, 1));
    EXPECT_TRUE(mGrid->valueAt(2, 1));
    QTest::mousePress(window, Qt::LeftButton, Qt::ShiftModifier, CellCentre(crosspointForm, 0, 3));
    QTest::mouseMove(window, CellCentre(crosspointForm, 1, 3));
    QTest::mouseMove(window, CellCentre(crosspointForm, 3, 3));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::ShiftModifier, CellCentre(crosspointForm, 3, 3));
    QCoreApplication::processEvents();
    for (int input = 0; input < 4; ++input)
        EXPECT_TRUE(mHub->inputToZone(input, 3)) << input;
    QQuickItem* faderMute = vntest::FindItem(crosspointForm, QStringLiteral("showFaderMute"));
    ASSERT_NE(faderMute, nullptr);
    EXPECT_TRUE(faderMute->isVisible());
    EXPECT_FALSE(vntest::FindItem(groupForm, QStringLiteral("showFaderMute"))->isVisible());
    QMetaObject::invokeMethod(faderMute, "toggle");
    QMetaObject::invokeMethod(faderMute, "toggled");
    EXPECT_TRUE(mGrid->useControls());
    EXPECT_TRUE(QSettings().value(cAssignGridBackend::mAssignGridShowFaderMuteKey).toBool());
    vntest::SaveScreenshot(window, QStringLiteral("AssignCrosspoints"));

    // The rooms screen hides the grid.
    tabs->setProperty("currentIndex", 2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(mGrid->showing());
}

// Visits keep the grid: shown again in its mode the page keeps its cells, their delegates and its
// headers, and shows what changed while it was hidden; a new mode, a new stereo pair or a renamed
// channel builds it once. Going from one screen to the other and back, neither screen makes a
// header or cell delegate or moves one: a 64-channel grid has thousands.
TEST_F(AssignPage, VisitsKeepTheCellsAndTheirDelegates)
{
    Make(4, 4, 4);
    QQuickWindow* window = Load();
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QQuickItem* tabs = Item("assignTabBar");
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(vntest::WaitUntil([&] { return mGrid->showing() && mGrid->mode() == 0 && !mGrid->building(); }));

    // Both screens' cell and header repeaters.
    QList<QObject*> repeaters;
    for (const char* name : {"cells", "topHeaders", "leftHeaders"})
        repeaters += mRoot->findChildren<QObject*>(QLatin1String(name));
    ASSERT_EQ(repeaters.size(), 6);
    std::vector<std::unique_ptr<QSignalSpy>> delegates;
    for (QObject* repeater : repeaters)
        delegates.push_back(std::make_unique<QSignalSpy>(repeater, SIGNAL(itemAdded(int, QQuickItem*))));
    // Counts the moves of every delegate there is now.
    int moves = 0;
    std::vector<QMetaObject::Connection> watches;
    const auto watchMoves = [&] {
        for (const auto& watch : watches)
            QObject::disconnect(watch);
        watches.clear();
        moves = 0;
        QSet<QQuickItem*> views;
        for (QObject* repeater : repeaters)
            views.insert(qobject_cast<QQuickItem*>(repeater)->parentItem());
        for (QQuickItem* view : views)
            for (QQuickItem* item : view->childItems()) {
                watches.push_back(QObject::connect(item, &QQuickItem::xChanged, [&] { ++moves; }));
                watches.push_back(QObject::connect(item, &QQuickItem::yChanged, [&] { ++moves; }));
            }
    };
    const auto delegatesMade = [&] {
        int made = 0;
        for (const auto& spy : delegates)
            made += spy->count();
        return made;
    };
    QSignalSpy cellLists(mGrid.get(), &cAssignGridBackend::cellsChanged);
    QSignalSpy busySigns(mGrid.get(), &cAssignGridBackend::buildingChanged);
    QSignalSpy rowResets(mGrid->leftAxis(), SIGNAL(modelReset()));
    QSignalSpy rowsAdded(mGrid->leftAxis(), SIGNAL(rowsInserted(QModelIndex, int, int)));

    struct sVisit
    {
        const char* name;
        int tab;
        std::function<void()> whileHidden;
        int mode;
        bool rebuilt;
        std::function<bool()> shows;
    };
    const sVisit visits[] = {
        {"back, an assignment made meanwhile", 0, [&] { mHub->setInputToGroup(1, 5, true); }, 0, false,
         [&] { return mGrid->valueAt(1, 5); }},
        {"back, nothing changed", 0, nullptr, 0, false, [&] { return mGrid->valueAt(1, 5); }},
        {"back, an assignment undone meanwhile", 0, [&] { mHub->setInputToGroup(1, 5, false); }, 0, false,
         [&] { return !mGrid->valueAt(1, 5); }},
        {"the crosspoint screen: a new mode", 1, nullptr, 2, true, [&] { return mGrid->Rows() == 4; }},
        {"back to the crosspoints", 1, [&] { mHub->setInputToZone(3, 2, true); }, 2, false,
         [&] { return mGrid->valueAt(3, 2); }},
        {"the control groups again, kept meanwhile", 0, [&] { mHub->setInputToGroup(2, 7, true); }, 0, false,
         [&] { return mGrid->valueAt(2, 7); }},
        {"the crosspoints again, kept meanwhile", 1, nullptr, 2, false, [&] { return mGrid->valueAt(3, 2); }},
        {"inputs 1 and 2 paired meanwhile", 1, [&] { mUnit->Pair(false, 0); }, 2, true,
         [&] { return mGrid->Rows() == 3; }},
        {"a zone renamed meanwhile", 1, [&] { mUnit->mZoneChannels[1]->mName = QStringLiteral("Bar"); }, 2, true,
         [&] { return mGrid->Rows() == 3; }},
        {"back once more", 1, nullptr, 2, false, [&] { return mGrid->valueAt(2, 2); }},
    };
    int previousTab = 0;
    for (const sVisit& visit : visits) {
        const int rebuilds = mGrid->Rebuilds();
        const int inPlace = mGrid->InPlaceRefreshes();
        const int made = delegatesMade();
        const int lists = cellLists.count();
        const int resets = rowResets.count() + rowsAdded.count();
        const int busy = busySigns.count();
        watchMoves();
        tabs->setProperty("currentIndex", 2);
        ASSERT_TRUE(vntest::WaitUntil([&] { return !mGrid->showing(); })) << visit.name;
        if (visit.whileHidden)
            visit.whileHidden();
        tabs->setProperty("currentIndex", visit.tab);
        ASSERT_TRUE(vntest::WaitUntil([&] {
            return mGrid->showing() && mGrid->mode() == visit.mode && !mGrid->building() &&
                   (mGrid->Rebuilds() > rebuilds || mGrid->InPlaceRefreshes() > inPlace);
        })) << visit.name;
        QCoreApplication::processEvents();
        EXPECT_EQ(mGrid->Rebuilds() - rebuilds, visit.rebuilt ? 1 : 0) << visit.name;
        if (visit.rebuilt) {
            EXPECT_EQ(cellLists.count() - lists, 1) << visit.name;
            EXPECT_GT(delegatesMade(), made) << visit.name;
        } else {
            EXPECT_EQ(delegatesMade(), made) << visit.name << ": every delegate kept";
            EXPECT_EQ(moves, 0) << visit.name << ": no delegate placed again";
            EXPECT_EQ(busySigns.count(), busy) << visit.name << ": shown at once, with no busy sign";
        }
        if (!visit.rebuilt && visit.tab == previousTab) {
            EXPECT_EQ(cellLists.count(), lists) << visit.name;
            EXPECT_EQ(rowResets.count() + rowsAdded.count(), resets) << visit.name << ": the headers kept";
        }
        previousTab = visit.tab;
        EXPECT_TRUE(visit.shows()) << visit.name;
    }
}

} // namespace

} // namespace AssignGridBackendTest

#include "AssignGridBackendTest.moc"
