// The crosspoint backends (input, zone and expander return into a zone) and the control-group
// backend against the mixer hubs of a connected unit in this process: the parameters each uses,
// the lazy life of their gain and mute drivers, which links a stereo change refreshes, the
// group summaries, and what a group's popups and paste write; the group and crosspoint strips
// headless (any QML warning fails; screenshots saved).
#include "QtGUIComponents/Common/ThemeColours.h"
#include "SystemManager/Channels/CrosspointBackends.h"
#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SystemBuilderQueue.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace {

/// A unit of 16 inputs and 16 mixes, 8 zones in use and 12 expander returns, with the mixer hubs
/// and the group names hub targeted at the unit's objects, and group sets for crosspoints as
/// the assignment hub would give them.
class cCrossUnit : public vntest::cStubConnectedUnit
{
public:
    cCrossUnit()
    {
        cPollLockGuard lock;
        mMixer = new cParamHub("SM Mixer Hub", "Mixer", 33505, true, true);
        mMixMixer = new cParamHub("SM Mix Mixer Hub", "Mix Mixer", 20544, true, true);
        mExpRet = new cParamHub("SM ExpRet Mixer Hub", "Expander Return Mixer", 10240, true, true);
        mGroupNames = new cParamHub("SM Group Names and Colours", "Group Channel Name Colour Manager", 64, true, true);
    }
    ~cCrossUnit()
    {
        for (cGroupBackend* group : mGroups)
            delete group;
        cPollLockGuard lock;
        for (cParamHub* hub : {mMixer, mMixMixer, mExpRet, mGroupNames})
            hub->UnregisterAndDeleteLater();
    }
    cCrossUnit(const cCrossUnit&) = delete;
    cCrossUnit& operator=(const cCrossUnit&) = delete;

    int unitNumberOfInputs() const override { return 16; }
    int unitNumberOfMixes() const override { return 16; }
    int numberOfZones() const override { return mZones; }
    int unitNumberOfExpanderReturns() const override { return 12; }
    cParamHub* MixerHub() const override { return mMixer; }
    cParamHub* MixMixerHub() const override { return mMixMixer; }
    cParamHub* ExpanderReturnMixerHub() const override { return mExpRet; }
    cParamHub* GroupNamesHub() const override { return mGroupNames; }
    QObject* inputChannelBackend(int) const override { return nullptr; }
    QObject* zoneChannelBackend(int) const override { return nullptr; }
    cGroupBackend* GroupBackend(int group) const override
    {
        return group >= 0 && group < int(mGroups.size()) ? mGroups[size_t(group)] : nullptr;
    }
    bool CrosspointInGroup(int input, int zone, int group) const override
    {
        return mCrosspointGroups.count(std::make_tuple(input, zone, group)) > 0;
    }
    QObject* zoneInputCrossBackend(int zone, int input) const override
    {
        for (cZoneInputCrossBackend* crosspoint : mCrosspoints)
            if (crosspoint->zoneNumber() == zone && crosspoint->inputNumber() == input)
                return crosspoint;
        return nullptr;
    }
    void GroupNameColourChanged(int group) override { mGroupNameColourChanges.push_back(group); }

    void MakeGroups()
    {
        for (int group = 0; group < cGroupBackend::kNumberOfGroups; ++group)
            mGroups.push_back(new cGroupBackend(*this, group));
    }

    cParamHub* mMixer;
    cParamHub* mMixMixer;
    cParamHub* mExpRet;
    cParamHub* mGroupNames;
    int mZones = 8;
    std::vector<cGroupBackend*> mGroups;
    std::vector<cZoneInputCrossBackend*> mCrosspoints;
    std::set<std::tuple<int, int, int>> mCrosspointGroups;
    std::vector<int> mGroupNameColourChanges;
};

class CrosspointTest : public ::testing::Test
{
protected:
    ~CrosspointTest() override
    {
        mUnit.reset();
        gSystemBuilder->AbortAllLinksAndExitbusy();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// The parameters the system builder was asked to unlink since the last call (a refresh
    /// unlinks and links again), in order.
    std::vector<UWORD> Refreshed()
    {
        std::vector<UWORD> refreshed;
        const std::vector<sParameterLinkingCommand> queue = cSystemBuilderTestPeer(*gSystemBuilder).Queue();
        for (size_t i = mSeen; i < queue.size(); ++i)
            if (queue[i].Remove)
                refreshed.push_back(queue[i].SourceParam);
        mSeen = queue.size();
        return refreshed;
    }
    void Forget() { Refreshed(); }

    vntest::cFrameworkScope mFramework{true};
    std::unique_ptr<cCrossUnit> mUnit = std::make_unique<cCrossUnit>();
    size_t mSeen = 0;
};

/// One crosspoint of any kind, seen through what the three share.
struct sCrosspointFace
{
    QObject* mObject;
    cParamHub* mHub;
    cParamHubBoolDriver* mAssign;
    std::function<bool()> mHasFader;
    std::function<void()> mEnable;
    std::function<void()> mConfirm;
    std::function<bool()> mDeferred;
};

struct sKindCase
{
    const char* mLabel;
    /// Makes the crosspoint (zone 4 and input, zone or return 2 where the kind has them).
    std::function<sCrosspointFace(cCrossUnit&)> mMake;
    /// Its assign, fader and mute parameters.
    UWORD mAssign;
    UWORD mFader;
    UWORD mMute;
};

void PrintTo(const sKindCase& c, std::ostream* os)
{
    *os << c.mLabel;
}

const sKindCase kKinds[] = {
    {"input 3 into zone 5",
     [](cCrossUnit& unit) {
         auto* x = new cZoneInputCrossBackend(unit, 4, 2, nullptr, nullptr, nullptr, nullptr);
         unit.mCrosspoints.push_back(x);
         return sCrosspointFace{x,
                                unit.mMixer,
                                x->assignSwitchDriver(),
                                [x] { return x->faderDriver() != nullptr; },
                                [x] { x->EnableAdditionalDrivers(); },
                                [x] { x->ConfirmAdditionalDrivers(); },
                                [x] { return x->Deferred(); }};
     },
     0x5000 + 132, 0x2000 + 132, 0x4000 + 132},
    // (to 4, from 1) as the numbers the screens show are indices 3 and 0.
    {"zone 1 into zone 4",
     [](cCrossUnit& unit) {
         auto* x = new cZoneZoneCrossBackend(unit, 3, 0, nullptr);
         return sCrosspointFace{x,
                                unit.mMixMixer,
                                x->assignSwitchDriver(),
                                [x] { return x->faderDriver() != nullptr; },
                                [x] { x->EnableAdditionalDrivers(); },
                                [x] { x->ConfirmAdditionalDrivers(); },
                                [x] { return x->Deferred(); }};
     },
     0x5000 + 3, 0x2000 + 3, 0x4000 + 3},
    {"return 3 into zone 5",
     [](cCrossUnit& unit) {
         auto* x = new cZoneExpanderCrossBackend(unit, 4, 2);
         return sCrosspointFace{x,
                                unit.mExpRet,
                                x->assignSwitchDriver(),
                                [x] { return x->faderDriver() != nullptr; },
                                [x] { x->EnableAdditionalDrivers(); },
                                [x] { x->ConfirmAdditionalDrivers(); },
                                [x] { return x->Deferred(); }};
     },
     0x3084, 0x1884, 0x2884},
};

class CrosspointKindTest : public CrosspointTest, public ::testing::WithParamInterface<sKindCase>
{
};

// The assign driver is the hub's from the start; the fader and mute come only when the
// crosspoint is on and its zone was shown (or they are asked for), once, and stay.
TEST_P(CrosspointKindTest, DriversFollowTheDeferredEnabledCreatedStates)
{
    const sKindCase& c = GetParam();
    sCrosspointFace x = c.mMake(*mUnit);
    std::unique_ptr<QObject> owner(x.mObject);
    ASSERT_NE(x.mAssign, nullptr);
    EXPECT_EQ(x.mAssign, x.mHub->BoolDriverForParam(c.mAssign, false));
    EXPECT_EQ(x.mHub->TypeOfIndex(c.mFader - PARAMETER_BASE), cParamHub::eNoDriver);
    QSignalSpy created(x.mObject, SIGNAL(additionalDriversCreated()));
    QSignalSpy assigned(x.mObject, SIGNAL(assignStatusChanged()));

    // Deferred: switched on, still no fader.
    EXPECT_TRUE(x.mDeferred());
    x.mAssign->setValueFromHub(true);
    EXPECT_EQ(assigned.count(), 1);
    EXPECT_FALSE(x.mHasFader());
    // Asked for while deferred and on: made, the deferred flag left alone.
    x.mConfirm();
    EXPECT_TRUE(x.mHasFader());
    EXPECT_TRUE(x.mDeferred());
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(x.mHub->TypeOfIndex(c.mFader - PARAMETER_BASE), cParamHub::eCCDriver);
    EXPECT_EQ(x.mHub->TypeOfIndex(c.mMute - PARAMETER_BASE), cParamHub::eBoolDriver);
    // Final: switching off and asking again changes nothing.
    x.mAssign->setValueFromHub(false);
    x.mEnable();
    x.mConfirm();
    EXPECT_TRUE(x.mHasFader());
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(assigned.count(), 2);
}

// The crosspoint hears its assign driver as the driver's one plain watcher; a second crosspoint
// on the same parameter (the place taken) still hears it, through a connection; a crosspoint
// gone first is told nothing more, and one whose driver goes first drops it.
TEST_P(CrosspointKindTest, EveryCrosspointOnAParameterHearsItsSwitchWhicheverGoesFirst)
{
    const sKindCase& c = GetParam();
    sCrosspointFace first = c.mMake(*mUnit);
    sCrosspointFace second = c.mMake(*mUnit);
    std::unique_ptr<QObject> firstOwner(first.mObject);
    std::unique_ptr<QObject> secondOwner(second.mObject);
    ASSERT_EQ(first.mAssign, second.mAssign);
    cParamHubBoolDriver* driver = first.mAssign;
    QSignalSpy firstSwitched(first.mObject, SIGNAL(assignStatusChanged()));
    QSignalSpy secondSwitched(second.mObject, SIGNAL(assignStatusChanged()));
    driver->setValueFromHub(true);
    EXPECT_EQ(firstSwitched.count(), 1);
    EXPECT_EQ(secondSwitched.count(), 1);

    // The watching one goes first: the driver tells only the other from now on.
    const QObject* gone = first.mObject;
    firstOwner.reset();
    auto& listed = mUnit->mCrosspoints;
    listed.erase(std::remove_if(listed.begin(), listed.end(), [gone](QObject* x) { return x == gone; }), listed.end());
    driver->setValueFromHub(false);
    EXPECT_EQ(secondSwitched.count(), 2);

    // A third takes the free place; then the driver goes first (its parameter cleared).
    sCrosspointFace third = c.mMake(*mUnit);
    std::unique_ptr<QObject> thirdOwner(third.mObject);
    ASSERT_EQ(third.mAssign, driver);
    QSignalSpy thirdSwitched(third.mObject, SIGNAL(assignStatusChanged()));
    driver->setValueFromHub(true);
    EXPECT_EQ(thirdSwitched.count(), 1);
    third.mHub->ClearParam(c.mAssign);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(third.mObject->property("assignSwitchDriver").value<QObject*>(), nullptr);
    // The connected one outlives its driver too: its end must not reach for it.
    secondOwner.reset();
}

TEST_P(CrosspointKindTest, AnEnabledCrosspointMakesItsDriversWhenSwitchedOn)
{
    const sKindCase& c = GetParam();
    sCrosspointFace x = c.mMake(*mUnit);
    std::unique_ptr<QObject> owner(x.mObject);
    QSignalSpy created(x.mObject, SIGNAL(additionalDriversCreated()));
    // Off: enabling and asking make nothing.
    x.mEnable();
    x.mConfirm();
    EXPECT_FALSE(x.mDeferred());
    EXPECT_FALSE(x.mHasFader());
    EXPECT_EQ(created.count(), 0);
    x.mAssign->setValueFromHub(true);
    EXPECT_TRUE(x.mHasFader());
    EXPECT_EQ(created.count(), 1);
    x.mAssign->setValueFromHub(false);
    x.mAssign->setValueFromHub(true);
    EXPECT_EQ(created.count(), 1);
}

TEST_P(CrosspointKindTest, AShownZoneGivesAnAssignedCrosspointItsDriversOnce)
{
    const sKindCase& c = GetParam();
    sCrosspointFace x = c.mMake(*mUnit);
    std::unique_ptr<QObject> owner(x.mObject);
    QSignalSpy created(x.mObject, SIGNAL(additionalDriversCreated()));
    x.mAssign->setValueFromHub(true);
    EXPECT_FALSE(x.mHasFader());
    x.mEnable();
    EXPECT_TRUE(x.mHasFader());
    x.mEnable();
    EXPECT_EQ(created.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CrosspointKindTest, ::testing::ValuesIn(kKinds));

// A stereo flag turning false has the unit send the crosspoint's values again: exactly the
// links each kind names, in order; turning true, or a left flag of a destination, refreshes
// nothing. The notify signal follows the flag's side; an unchanged value does nothing.
struct sStereoCase
{
    const char* mLabel;
    int mKind; // 0 input, 1 zone, 2 expander return into the zone
    std::function<void(QObject*, bool)> mSet;
    bool mLeft;
    std::vector<UWORD> mRefreshed;
};

void PrintTo(const sStereoCase& c, std::ostream* os)
{
    *os << c.mLabel;
}

constexpr UWORD kXI = 64 * 2 + 4; // input 2 into zone 4
constexpr UWORD kXZ = 64 * 1 + 4; // zone 1 into zone 4
constexpr UWORD kXE = 64 * 2 + 4; // return 2 into zone 4

template <typename tCross>
std::function<void(QObject*, bool)> Setter(void (tCross::*setter)(bool))
{
    return [setter](QObject* x, bool value) { (static_cast<tCross*>(x)->*setter)(value); };
}

const sStereoCase kStereoCases[] = {
    {"input crosspoint, zone right",
     0,
     Setter(&cZoneInputCrossBackend::SetZoneStereoRHS),
     false,
     {0x2000 + kXI, 0x4000 + kXI, 0x5000 + kXI, 0x82E0 + kXI}},
    {"input crosspoint, input right",
     0,
     Setter(&cZoneInputCrossBackend::SetInputStereoRHS),
     false,
     {0x2000 + kXI, 0x4000 + kXI, 0x5000 + kXI, 0x82E0 + kXI}},
    {"input crosspoint, zone left", 0, Setter(&cZoneInputCrossBackend::SetZoneStereoLHS), true, {}},
    {"input crosspoint, input left", 0, Setter(&cZoneInputCrossBackend::SetInputStereoLHS), true, {}},
    {"zone crosspoint, destination left", 1, Setter(&cZoneZoneCrossBackend::SetZoneToStereoLHS), true, {}},
    {"zone crosspoint, destination right",
     1,
     Setter(&cZoneZoneCrossBackend::SetZoneToStereoRHS),
     false,
     {0x2000 + kXZ, 0x4000 + kXZ, 0x5000 + kXZ}},
    {"zone crosspoint, source left",
     1,
     Setter(&cZoneZoneCrossBackend::SetZoneFromStereoLHS),
     true,
     {0x2000 + kXZ, 0x4000 + kXZ, 0x5000 + kXZ}},
    {"zone crosspoint, source right",
     1,
     Setter(&cZoneZoneCrossBackend::SetZoneFromStereoRHS),
     false,
     {0x2000 + kXZ, 0x4000 + kXZ, 0x5000 + kXZ}},
    {"expander crosspoint, zone left", 2, Setter(&cZoneExpanderCrossBackend::SetZoneStereoLHS), true, {}},
    {"expander crosspoint, zone right",
     2,
     Setter(&cZoneExpanderCrossBackend::SetZoneStereoRHS),
     false,
     {0x1800 + kXE, 0x2800 + kXE, 0x3000 + kXE}},
};

class CrosspointStereoTest : public CrosspointTest, public ::testing::WithParamInterface<sStereoCase>
{
};

TEST_P(CrosspointStereoTest, ARoleEndingRefreshesItsLinks)
{
    const sStereoCase& c = GetParam();
    std::unique_ptr<QObject> x;
    // Each on and shown, so that every driver there is to refresh exists.
    if (c.mKind == 0) {
        auto* crosspoint = new cZoneInputCrossBackend(*mUnit, 4, 2, nullptr, nullptr, nullptr, nullptr);
        crosspoint->assignSwitchDriver()->setValueFromHub(true);
        crosspoint->EnableAdditionalDrivers();
        // The assignment hub follows the crosspoint's group parameter.
        mUnit->mMixer->BoolDriverForParam(0x82E0 + kXI, false);
        x.reset(crosspoint);
    } else if (c.mKind == 1) {
        auto* crosspoint = new cZoneZoneCrossBackend(*mUnit, 4, 1, nullptr);
        crosspoint->assignSwitchDriver()->setValueFromHub(true);
        crosspoint->EnableAdditionalDrivers();
        x.reset(crosspoint);
    } else {
        auto* crosspoint = new cZoneExpanderCrossBackend(*mUnit, 4, 2);
        crosspoint->assignSwitchDriver()->setValueFromHub(true);
        crosspoint->EnableAdditionalDrivers();
        x.reset(crosspoint);
    }
    ASSERT_NE(x->property("faderDriver").value<QObject*>(), nullptr);
    Forget();
    QSignalSpy left(x.get(), SIGNAL(isStereoLHSChanged()));
    QSignalSpy right(x.get(), SIGNAL(isStereoRHSChanged()));

    c.mSet(x.get(), true);
    EXPECT_EQ((c.mLeft ? left : right).count(), 1);
    EXPECT_EQ(Refreshed(), std::vector<UWORD>{}) << "becoming a pair's half refreshes nothing";
    c.mSet(x.get(), true);
    EXPECT_EQ((c.mLeft ? left : right).count(), 1) << "unchanged: no signal";
    c.mSet(x.get(), false);
    EXPECT_EQ((c.mLeft ? left : right).count(), 2);
    EXPECT_EQ((c.mLeft ? right : left).count(), 0);
    EXPECT_EQ(Refreshed(), c.mRefreshed);
}

INSTANTIATE_TEST_SUITE_P(Setters, CrosspointStereoTest, ::testing::ValuesIn(kStereoCases));

// The fader text of the summaries.
TEST(GroupSummary, FaderTexts)
{
    const std::pair<UWORD, const char*> cases[] = {
        {0, ": -Inf dB"},      {0x4400, ": -60.0 dB"}, {32768, ": 0.0 dB"},    {32769, ": +0.0 dB"},
        {0x8380, ": +3.5 dB"}, {0x7F80, ": -0.5 dB"},  {0x8A00, ": +10.0 dB"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(nGroupSummary::FaderText(code), QString::fromLatin1(text)) << code;
}

// The crosspoint's summary: the groups the assignment hub puts it in, muted ones first, three
// named on one line and the rest counted.
TEST_F(CrosspointTest, TheCrosspointSummaryNamesThreeGroupsMutedFirst)
{
    mUnit->MakeGroups();
    auto* x = new cZoneInputCrossBackend(*mUnit, 1, 0, nullptr, nullptr, nullptr, nullptr);
    std::unique_ptr<QObject> owner(x);
    mUnit->mCrosspoints.push_back(x);
    EXPECT_EQ(x->groupGainSummary(), QString()) << "no group";

    const char* names[] = {"Stage", "Bar", "Lobby", "Foyer"};
    for (int k = 0; k < 4; ++k) {
        cGroupBackend* group = mUnit->GroupBackend(k + 2);
        group->setName(QString::fromLatin1(names[k]));
        group->faderDriver()->setValueUWORD(0x8000);
        mUnit->mCrosspointGroups.insert({0, 1, k + 2});
    }
    mUnit->GroupBackend(4)->muteSwitchDriver()->setValue(true); // Lobby
    EXPECT_EQ(
        x->groupGainSummary(),
        QStringLiteral("Control Groups Assigned to XPoint:  Lobby: MUTED; Stage: 0.0 dB; Bar: 0.0 dB (+1 others...)"));
    mUnit->mCrosspointGroups = {{0, 1, 3}};
    mUnit->GroupBackend(3)->faderDriver()->setValueUWORD(0x8380);
    EXPECT_EQ(x->groupGainSummary(), QStringLiteral("Control Groups Assigned to XPoint:  Bar: +3.5 dB"));
}

// A group's mute, fader or name tells exactly the crosspoints in it.
TEST_F(CrosspointTest, AGroupChangeReachesExactlyItsCrosspoints)
{
    mUnit->MakeGroups();
    std::vector<std::unique_ptr<QObject>> owners;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (int zone = 0; zone < 3; ++zone)
        for (int input = 0; input < 3; ++input) {
            auto* x = new cZoneInputCrossBackend(*mUnit, zone, input, nullptr, nullptr, nullptr, nullptr);
            owners.emplace_back(x);
            mUnit->mCrosspoints.push_back(x);
            spies.push_back(std::make_unique<QSignalSpy>(x, SIGNAL(groupGainSummaryChanged())));
        }
    mUnit->mCrosspointGroups = {{0, 0, 5}, {2, 1, 5}, {1, 1, 6}};
    cGroupBackend* group = mUnit->GroupBackend(5);
    group->muteSwitchDriver()->setValueFromHub(true);
    group->faderDriver()->setValueUWORD(0x8100);
    group->setName(QStringLiteral("Stage"));
    for (size_t k = 0; k < spies.size(); ++k) {
        const int zone = int(k) / 3;
        const int input = int(k) % 3;
        const bool member = (zone == 0 && input == 0) || (zone == 1 && input == 2);
        EXPECT_EQ(spies[k]->count(), member ? 3 : 0) << "zone " << zone << " input " << input;
    }
    EXPECT_EQ(mUnit->mGroupNameColourChanges, std::vector<int>{5});
}

TEST_F(CrosspointTest, GroupNamesAreCutAndPastedOverTheGroupsThatFollow)
{
    mUnit->MakeGroups();
    cGroupBackend* group = mUnit->GroupBackend(2);
    group->setName(QStringLiteral("Main Hall Stage"));
    EXPECT_EQ(group->name(), QStringLiteral("Main Hal"));
    EXPECT_EQ(group->numberedName(), QStringLiteral("3: Main Hal"));

    mUnit->GroupBackend(29)->pasteMultiple(QStringLiteral("One\n\n  Two \nThree\nFour\nFive\n"));
    EXPECT_EQ(mUnit->GroupBackend(29)->name(), QStringLiteral("One"));
    EXPECT_EQ(mUnit->GroupBackend(30)->name(), QStringLiteral("Two"));
    EXPECT_EQ(mUnit->GroupBackend(31)->name(), QStringLiteral("Three"));
    EXPECT_EQ(mUnit->GroupBackend(28)->name(), QString()) << "groups before are left alone";
}

// Applying a popup writes only what differs; zones beyond the configuration leave the group;
// a cell that names no channel is reported and ignored (it would index past the list).
TEST_F(CrosspointTest, ApplyingAPopupWritesOnlyTheMembershipsThatDiffer)
{
    mUnit->MakeGroups();
    cGroupBackend* group = mUnit->GroupBackend(7);
    cParamHub& mixer = *mUnit->mMixer;
    const auto input = [&](int i) { return mixer.BoolDriverForParam(UWORD(0x72E0 + 32 * i + 7), false); };
    const auto zone = [&](int z) { return mixer.BoolDriverForParam(UWORD(0x7AE0 + 32 * z + 7), false); };
    input(0)->setValueFromHub(true);
    input(1)->setValueFromHub(true);
    zone(10)->setValueFromHub(true); // beyond the 8 zones in use

    std::unique_ptr<cGridSelectionTabsBackend> popup(group->createInputAssignGrid());
    ASSERT_EQ(popup->Grids().size(), 1);
    const QList<cGridSelectionBackendItem*> cells = popup->Grids().first()->Items();
    ASSERT_EQ(cells.size(), 16);
    EXPECT_TRUE(cells[0]->selected());
    EXPECT_TRUE(cells[1]->initialSelected());
    EXPECT_FALSE(cells[2]->selected());
    EXPECT_EQ(popup->title(), QStringLiteral("Inputs assigned to "));

    QSignalSpy first(input(0), &cParamHubBoolDriver::valueChanged);
    QSignalSpy second(input(1), &cParamHubBoolDriver::valueChanged);
    group->gridItemsChosen(cGroupBackend::kInputGrid, {0});
    EXPECT_EQ(first.count(), 0) << "unchanged: not written";
    EXPECT_EQ(second.count(), 1);
    EXPECT_FALSE(input(1)->value());

    std::unique_ptr<cGridSelectionTabsBackend> zones(group->createZoneAssignGrid());
    EXPECT_EQ(zones->Grids().first()->Items().size(), 8) << "the zones in use";
    group->gridItemsChosen(cGroupBackend::kZoneGrid, {3});
    EXPECT_TRUE(zone(3)->value());
    EXPECT_FALSE(zone(10)->value()) << "a zone beyond the configuration leaves the group";

    vntest::cRecordingEventLogger log;
    group->gridItemsChosen(cGroupBackend::kInputGrid, {0, 16, -1});
    EXPECT_TRUE(input(0)->value());
    EXPECT_TRUE(log.Contains("Group 8: chosen channel 16 is not below 16; ignored"));
    EXPECT_TRUE(log.Contains("Group 8: chosen channel -1 is not below 16; ignored"));
}

/// The strips' pages headless over the same unit.
class CrosspointPages : public CrosspointTest
{
protected:
    CrosspointPages() { cThemeColours::CreateInstance(); }
    ~CrosspointPages() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
        cThemeColours::ReleaseInstance();
    }

    /// Shows page with property set to the list; null when it does not come up.
    QQuickWindow* Show(const char* page, const char* property, const QList<QObject*>& list)
    {
        mQml = std::make_unique<vntest::cQmlTestEngine>();
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("testList"), QVariant::fromValue(list));
        const QByteArray shown = QByteArray("  ") + page + " { id: page; objectName: \"page\"; anchors.fill: parent; " +
                                 property + ": testList }\n";
        mRoot = mQml->LoadData(vntest::HostWindow(900, 560, "  color: \"#303030\"\n" + shown),
                               QUrl(QStringLiteral("qrc:/Host.qml")));
        auto* window = qobject_cast<QQuickWindow*>(mRoot.get());
        return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }
    QQuickItem* Content() { return qobject_cast<QQuickWindow*>(mRoot.get())->contentItem(); }
    /// The named item inside the strip of backend.
    QQuickItem* In(const char* stripName, QObject* backend, const char* name)
    {
        for (QQuickItem* strip : vntest::FindItems(Content(), QString::fromLatin1(stripName)))
            if (strip->property("backend").value<QObject*>() == backend)
                return vntest::FindItem(strip, QString::fromLatin1(name));
        return nullptr;
    }

    std::unique_ptr<vntest::cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
};

TEST_F(CrosspointPages, GroupStripsShowTheGroupsAndWriteTheirDrivers)
{
    mUnit->MakeGroups();
    mUnit->GroupBackend(0)->setName(QStringLiteral("Stage"));
    mUnit->GroupBackend(0)->setColourIndex(3);
    // As the hub marks a value the unit sent.
    mUnit->GroupBackend(0)->faderDriver()->setValueFromHub(0x8000);
    mUnit->GroupBackend(0)->faderDriver()->SetAnswered(true);
    QList<QObject*> groups;
    for (cGroupBackend* group : mUnit->mGroups)
        groups.append(group);
    QQuickWindow* window = Show("GroupStrips", "groups", groups);
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    EXPECT_EQ(vntest::FindItem(Content(), QStringLiteral("groupStripList"))->property("count").toInt(), 32);
    cGroupBackend* first = mUnit->GroupBackend(0);
    EXPECT_EQ(In("GroupStrip", first, "nameLabel")->property("text").toString(), QStringLiteral("1: Stage"));
    EXPECT_EQ(In("GroupStrip", first, "nameBox")->property("color").value<QColor>(), first->colour());
    EXPECT_EQ(In("GroupStrip", first, "faderText")->property("text").toString(), first->faderDriver()->text());
    vntest::SaveScreenshot(window, QStringLiteral("GroupStrips"));

    QQuickItem* mute = In("GroupStrip", first, "muteButton");
    mute->setProperty("checked", true);
    ASSERT_TRUE(QMetaObject::invokeMethod(mute, "toggled"));
    EXPECT_TRUE(first->IsMuted());
    // The Inputs button opens the group's input popup.
    ASSERT_TRUE(QMetaObject::invokeMethod(In("GroupStrip", first, "inputsButton"), "clicked"));
    QObject* popup = mRoot->findChild<QObject*>(QStringLiteral("groupAssignPopup"));
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(vntest::WaitUntil([&] { return popup->property("opened").toBool(); }));
    auto* model = popup->property("model").value<QObject*>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->property("title").toString(), QStringLiteral("Inputs assigned to Stage"));
    vntest::SaveScreenshot(window, QStringLiteral("GroupStrips-Inputs"));
}

TEST_F(CrosspointPages, CrosspointStripsShowEachKindAndMakeTheFaderAppear)
{
    mUnit->MakeGroups();
    auto* input = new cZoneInputCrossBackend(*mUnit, 1, 0, nullptr, nullptr, nullptr, nullptr);
    auto* zone = new cZoneZoneCrossBackend(*mUnit, 1, 3, nullptr);
    auto* expander = new cZoneExpanderCrossBackend(*mUnit, 1, 2);
    std::unique_ptr<QObject> owners[] = {std::unique_ptr<QObject>(input), std::unique_ptr<QObject>(zone),
                                         std::unique_ptr<QObject>(expander)};
    mUnit->mCrosspoints.push_back(input);
    mUnit->GroupBackend(0)->setName(QStringLiteral("Stage"));
    mUnit->GroupBackend(0)->muteSwitchDriver()->setValue(true);
    mUnit->mCrosspointGroups = {{0, 1, 0}};
    input->assignSwitchDriver()->setValueFromHub(true);
    input->EnableAdditionalDrivers();
    QQuickWindow* window = Show("CrosspointStrips", "crosspoints", {input, zone, expander});
    ASSERT_TRUE(window) << mQml->Warnings().join('\n').toStdString();
    EXPECT_EQ(vntest::FindItem(Content(), QStringLiteral("crosspointStripList"))->property("count").toInt(), 3);
    EXPECT_EQ(In("CrosspointStrip", expander, "nameLabel")->property("text").toString(), QStringLiteral("AEC 3"));
    EXPECT_EQ(In("CrosspointStrip", input, "groupSummary")->property("text").toString(),
              QStringLiteral("Control Groups Assigned to XPoint:  Stage: MUTED"));
    EXPECT_EQ(In("CrosspointStrip", zone, "groupSummary")->property("text").toString(), QString());
    EXPECT_TRUE(In("CrosspointStrip", input, "assignButton")->property("checked").toBool());
    EXPECT_TRUE(In("CrosspointStrip", input, "muteButton")->isEnabled());
    EXPECT_FALSE(In("CrosspointStrip", zone, "muteButton")->isEnabled()) << "off: no mute yet";
    // The fader's level under it, once the unit has sent it, as the zone and group faders show theirs.
    ASSERT_NE(input->faderDriver(), nullptr);
    QQuickItem* level = In("CrosspointStrip", input, "faderText");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->property("text").toString(), QString());
    input->faderDriver()->setValueFromHub(0x7A00);
    input->faderDriver()->SetAnswered(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(level->property("text").toString(), QStringLiteral("-6.0 dB"));
    vntest::SaveScreenshot(window, QStringLiteral("CrosspointStrips"));

    // Switched on from its strip while its zone has been shown: the strip gets the fader.
    zone->EnableAdditionalDrivers();
    QQuickItem* on = In("CrosspointStrip", zone, "assignButton");
    on->setProperty("checked", true);
    ASSERT_TRUE(QMetaObject::invokeMethod(on, "toggled"));
    EXPECT_TRUE(zone->IsAssigned());
    ASSERT_NE(zone->faderDriver(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(In("CrosspointStrip", zone, "muteButton")->isEnabled());
}

} // namespace
