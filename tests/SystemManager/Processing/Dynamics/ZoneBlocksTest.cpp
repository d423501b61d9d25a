// The ambient-noise compensator and signal generator backends against the unit's own
// compensators and generators in this process, on a framework the test thread dispatches: built
// once when first shown, the metering point's mappings and popup, the meters, and the generator
// chosen by index.
#include "SystemManager/Processing/Dynamics/AmbientCompensatorBackend.h"
#include "SystemManager/Processing/Dynamics/SignalGeneratorBackend.h"

#include "Common/EventLog/EventLogServer.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "UnitFirmware/Core/Audio/Blocks/SignalGenerator.h"
#include "UnitFirmware/Core/Features/AmbientNoiseCompensator.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/Processing/Dynamics/DynamicsTestSupport.h"
#include "tests/SystemManager/Processing/Dynamics/ZoneTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ZoneBlocksTest {
namespace {

using vntest::cFrameworkScope;

using vntest::Settle;

// Reads the global builder under the poll lock. The tests ask this after Settle, so that links
// still being built are not mistaken for missing ones.
bool BuilderIdle()
{
    cPollLockGuard lock;
    return !gSystemBuilder->IsBusy();
}

// Counts the reports of level 2 or 4 whose text contains the given fragment; other levels are
// passed over. The tests never clear the logger, so the count covers everything since the fixture
// was built, and an expected 1 means reported once and not repeated.
int Errors(const vntest::cRecordingEventLogger& logger, const char* text)
{
    int count = 0;
    for (const auto& report : logger.Reports())
        if ((report.level == 2 || report.level == 4) && report.text.contains(QString::fromUtf8(text)))
            ++count;
    return count;
}

/// The unit's compensators of zones 1 to 8 and its eight generators, as the offline unit makes
/// them (generators without a monitor processor to write to).
class cZoneBlocksUnit
{
public:
    // The store and the zone configuration come first because each compensator is constructed from
    // both, and each generator from the store. The poll lock is taken only for the networked
    // objects.
    cZoneBlocksUnit()
    {
        mStore = std::make_unique<cNonVolatileStorageManager>(mFolder.path() + "/NonVolatileRam", 65536, true, false);
        mConfiguration.SetNumberOfZones(8);
        mConfiguration.SetZoneStereoPair(1, true);
        cPollLockGuard lock;
        for (UBYTE zone = 0; zone < 8; ++zone)
            mCompensators.push_back(MakeNetObject<cAmbientNoiseCompensator>(
                FormatBlockName(cAmbientNoiseCompensator::kNameFormat, zone + 1).c_str(), *mStore, zone,
                mConfiguration));
        for (UBYTE generator = 0; generator < 8; ++generator)
            mGenerators.push_back(std::make_unique<cSignalGeneratorDriver>(nullptr, *mStore, generator));
    }
    // The objects are cleared by hand because the members are destroyed only after this body ends,
    // when the lock has already been released. It also ends them before the store and the
    // configuration they were constructed from.
    ~cZoneBlocksUnit()
    {
        cPollLockGuard lock;
        mGenerators.clear();
        mCompensators.clear();
    }
    cZoneBlocksUnit(const cZoneBlocksUnit&) = delete;
    cZoneBlocksUnit& operator=(const cZoneBlocksUnit&) = delete;

    // Takes a zero-based zone, so 2 is the compensator of zone 3. The index is not checked and
    // must be 0 to 7.
    cAmbientNoiseCompensator& Compensator(int zone) { return *mCompensators[size_t(zone)]; }
    cSignalGeneratorManager& Generator(int generator) { return *mGenerators[size_t(generator)]->GetManager(); }

private:
    // Declared before the store, so it is destroyed after it: the directory must exist for as long
    // as the store has its file there.
    QTemporaryDir mFolder;
    std::unique_ptr<cNonVolatileStorageManager> mStore;
    cMixerConfiguration mConfiguration{64, 64};
    std::vector<tNetObjectPtr<cAmbientNoiseCompensator>> mCompensators;
    std::vector<std::unique_ptr<cSignalGeneratorDriver>> mGenerators;
};

class ZoneBlocks : public ::testing::Test
{
protected:
    // Takes things down in dependency order: the backends are unregistered while the framework and
    // the unit's objects still exist, then the posted deletions are run, and only then do the
    // unit's compensators and generators go. The meter repeater and the event log server are reset
    // here rather than left to member destruction so that they go under the poll lock.
    ~ZoneBlocks() override
    {
        for (cAmbientCompensatorBackend* compensator : mCompensators)
            compensator->UnregisterAndDeleteLater();
        // Null in the compensator tests, and also after a test that released the generator itself,
        // which keeps it from being released twice.
        if (mGenerator)
            mGenerator->UnregisterAndDeleteLater();
        mUnit.reset();
        // deleteLater only posts an event, and no event loop runs at this point, so the deletions
        // have to be delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mUnitObjects.reset();
        cPollLockGuard lock;
        mMeterRepeater.reset();
        mEventLogServer.reset();
    }

    // Makes a backend for a zero-based zone and gives it the channel directory before anyone can
    // show it or ask for channel names. The fixture keeps the pointer and releases it in its
    // destructor, so a test must not delete it.
    cAmbientCompensatorBackend& Compensator(int zone)
    {
        auto* compensator = new cAmbientCompensatorBackend(*mUnit, &mZones.ZoneAt(zone));
        compensator->SetChannelDirectory(&mZones);
        mCompensators.push_back(compensator);
        return *compensator;
    }
    /// Whether the object's parameter feeds the meter's networked object.
    static bool Feeds(cNetObject& from, UWORD method, const cQtSignalSlotMeterDriver* meter)
    {
        cPollLockGuard lock;
        // Without a networked object there is no handle to look for, so the meter counts as not
        // fed.
        if (!meter->GetAudioObject())
            return false;
        // The inform list holds the subscribers of one parameter; the meter is fed if its handle
        // is among them.
        for (const sInformListEntry& entry : from.GetInformList(method))
            if (entry.mHandle == meter->GetAudioObject()->GetHandle())
                return true;
        return false;
    }

    // The declaration order matters from here on. The logger precedes the framework and so
    // outlives it, the framework must exist before any networked object is made, and the zones
    // must precede the unit that is constructed from them.
    vntest::cRecordingEventLogger mLogger;
    cFrameworkScope mFramework{true};
    tNetObjectPtr<cEventLogServer> mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
    tNetObjectPtr<vntest::cMeterRepeaterStandIn> mMeterRepeater = MakeNetObject<vntest::cMeterRepeaterStandIn>();
    std::unique_ptr<cZoneBlocksUnit> mUnitObjects = std::make_unique<cZoneBlocksUnit>();
    vntest::cFakeZones mZones;
    std::unique_ptr<vntest::cFakeZoneUnit> mUnit = std::make_unique<vntest::cFakeZoneUnit>(mZones);
    std::vector<cAmbientCompensatorBackend*> mCompensators;
    cSignalGeneratorBackend* mGenerator = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The compensator

TEST_F(ZoneBlocks, CompensatorIsBuiltOnceWhenFirstShownAndFollowsTheUnit)
{
    // Zero-based 2 is zone 3, which is why the hub and meter names below end in 3. Until the first
    // showing the hub and the drivers are null, so callers must expect null.
    cAmbientCompensatorBackend& compensator = Compensator(2);
    EXPECT_EQ(compensator.Hub(), nullptr);
    EXPECT_EQ(compensator.bypassDriver(), nullptr);
    EXPECT_EQ(compensator.ambientMeterDriver(), nullptr);
    // Attached before the showing, and counted without a Settle in between, so the test also
    // requires the signal to be sent within becameVisible itself.
    QSignalSpy created(&compensator, &cAmbientCompensatorBackend::driversCreated);

    compensator.becameVisible();
    ASSERT_EQ(created.count(), 1);
    cParamHub* hub = compensator.Hub();
    ASSERT_NE(hub, nullptr);
    EXPECT_STREQ(hub->GetName(), "SM Ambient Comp Hub 3");
    EXPECT_EQ(hub->GetParamCount(), 13);
    EXPECT_TRUE(hub->HasTarget());
    // One row for each ranged parameter: its driver, the unit's method number and the limits the
    // driver must offer.
    struct sRow
    {
        cParamHubCCDriver* driver;
        UWORD method;
        int min;
        int max;
    };
    for (const sRow& row : {sRow{compensator.ambientGainDriver(), 0x1002, 0x6E00, 0xA800},
                            sRow{compensator.gapThresholdDriver(), 0x1003, 0x4200, 0x6C00},
                            sRow{compensator.gapTimeDriver(), 0x1004, 0, 250},
                            sRow{compensator.controlledElementMinDriver(), 0x1005, 0x4500, 0x8500},
                            sRow{compensator.controlledElementMaxDriver(), 0x1006, 0x4500, 0x8500},
                            sRow{compensator.controlledElementRateDriver(), 0x1007, 32819, 0x9E00}}) {
        ASSERT_NE(row.driver, nullptr) << row.method;
        // Parameter indexes in the hub are method numbers less 4096: 0x1002 is 4098 and gives
        // index 2, 0x1007 gives 7. With 13 parameters the last index is 12, the one checked for
        // samplingActiveDriver below.
        EXPECT_EQ(row.driver->Index(), row.method - 4096);
        EXPECT_EQ(row.driver->min(), row.min) << row.method;
        EXPECT_EQ(row.driver->max(), row.max) << row.method;
        EXPECT_FALSE(row.driver->zeroAtMin()) << row.method;
    }
    EXPECT_EQ(compensator.ambientPointTypeDriver()->Index(), 0);
    EXPECT_EQ(compensator.ambientPointIndexDriver()->Index(), 1);
    EXPECT_EQ(compensator.bypassDriver()->Index(), 8);
    EXPECT_EQ(compensator.samplingActiveDriver()->Index(), 12);
    EXPECT_EQ(compensator.ambientMeterDriver()->netObjectName(), QStringLiteral("SM Ambient Comp Ambient Meter 3"));
    EXPECT_EQ(compensator.gapMeterDriver()->netObjectName(), QStringLiteral("SM Ambient Comp Gap Meter 3"));

    // A second showing builds nothing more.
    compensator.becameVisible();
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(compensator.Hub(), hub);

    // Building and linking finish only when the framework is dispatched. The assertion stops the
    // test if work is left over, as the subscription checks below would then say nothing.
    Settle();
    ASSERT_TRUE(BuilderIdle());
    cAmbientNoiseCompensator& unit = mUnitObjects->Compensator(2);
    // The meters are fed by the compensator itself (ambient from 4107, the programme gap from
    // 4106), and only while an item shows them.
    cQtSignalSlotMeterDriver* meters[] = {compensator.ambientMeterDriver(), compensator.gapMeterDriver()};
    {
        // The inner block releases the lock before Settle dispatches the framework again.
        cPollLockGuard lock;
        EXPECT_FALSE(unit.HasSubscribers(4107));
        EXPECT_FALSE(unit.HasSubscribers(4106));
    }
    for (cQtSignalSlotMeterDriver* meter : meters)
        meter->AddViewer();
    Settle();
    EXPECT_TRUE(Feeds(unit, 4107, compensator.ambientMeterDriver()));
    EXPECT_TRUE(Feeds(unit, 4106, compensator.gapMeterDriver()));
    // Removing the only viewer of each meter must end its subscription, and adding one again must
    // restore it, so hiding is not a final release.
    for (cQtSignalSlotMeterDriver* meter : meters)
        meter->RemoveViewer();
    Settle();
    {
        cPollLockGuard lock;
        EXPECT_FALSE(unit.HasSubscribers(4107));
        EXPECT_FALSE(unit.HasSubscribers(4106));
    }
    for (cQtSignalSlotMeterDriver* meter : meters)
        meter->AddViewer();
    Settle();
    EXPECT_TRUE(Feeds(unit, 4107, compensator.ambientMeterDriver()));
    EXPECT_TRUE(Feeds(unit, 4106, compensator.gapMeterDriver()));
    // The unit's values arrived: off (so bypassed), its default point "I/P Post Trim".
    EXPECT_TRUE(compensator.bypassDriver()->value());
    // Compared with the unit's own constants, so the check follows the unit if its defaults
    // change.
    EXPECT_EQ(compensator.ambientPointTypeDriver()->value(), cAmbientNoiseCompensator::kDefaultPointType);
    EXPECT_EQ(compensator.gapTimeDriver()->valueUWORD(), cAmbientNoiseCompensator::kDefaultGapTime);

    // The editor's changes reach the unit: the metering point moves to zone 5's post-fader tap.
    compensator.gridItemChosen(0, 1, 4);
    // The grid choice alone would leave kind 11, because the point was an input's until then; this
    // sets 14 over it. The unit must therefore end with kind 14 and index 4, which is zone 5
    // counted from zero.
    compensator.ambientPointTypeDriver()->setValue(14);
    // Lies inside the 0x4500 to 0x8500 range checked above, so the limits do not come into play.
    compensator.controlledElementMaxDriver()->setValueUWORD(0x8200);
    Settle();
    cPollLockGuard lock;
    EXPECT_EQ(unit.GetPointType(), 14u);
    EXPECT_EQ(unit.GetPointIndex(), 4);
    EXPECT_EQ(unit.GetMaximum(), 0x8200);
}

TEST_F(ZoneBlocks, MeteringPointMappings)
{
    // This compensator is never shown: the mappings and the two models must work without a hub.
    cAmbientCompensatorBackend& compensator = Compensator(0);
    EXPECT_EQ(compensator.inputPointModel(), (QStringList{"I/P Post Trim", "I/P Post PEQ", "I/P Post Delay"}));
    EXPECT_EQ(compensator.zonePointModel(), (QStringList{"Zone Post PEQ", "Zone Post Fader", "Zone Post Limiter"}));
    // One number put through all four mappings, with the result expected from each. The same
    // number is read as a list position by two of them and as a metering point kind by the other
    // two.
    struct sCase
    {
        int in;
        int inputPointModelToMeter;
        int meterToInputPointModel;
        int zonePointModelToMeter;
        int meterToZonePointModel;
    };
    // Input positions 0, 1, 2 stand for kinds 1, 2, 4, and zone positions 0, 1, 2 for kinds 11,
    // 14, 18. Whatever has no entry falls to the last one: -1 gives kind 4 or 18 and position 2
    // either way. Kind 14 maps to zone position 1, but as an input kind it is unknown and gives 2.
    const sCase cases[] = {
        {0, 1, 2, 11, 2},  {1, 2, 0, 14, 2},  {2, 4, 1, 18, 2},  {3, 4, 2, 18, 2},  {4, 4, 2, 18, 2},
        {11, 4, 2, 18, 0}, {14, 4, 2, 18, 1}, {18, 4, 2, 18, 2}, {-1, 4, 2, 18, 2},
    };
    for (const sCase& c : cases) {
        EXPECT_EQ(compensator.inputPointModelToMeter(c.in), c.inputPointModelToMeter) << c.in;
        EXPECT_EQ(compensator.meterToInputPointModel(c.in), c.meterToInputPointModel) << c.in;
        EXPECT_EQ(compensator.zonePointModelToMeter(c.in), c.zonePointModelToMeter) << c.in;
        EXPECT_EQ(compensator.meterToZonePointModel(c.in), c.meterToZonePointModel) << c.in;
    }
    // A kind of 3 has no entry: an input point, shown as "I/P Post Delay".
    EXPECT_TRUE(compensator.isInputPoint(3));
    // The boundary lies between 4 and 5, so the zone kinds 11, 14 and 18 all fall on the far side.
    EXPECT_TRUE(compensator.isInputPoint(4));
    EXPECT_FALSE(compensator.isInputPoint(5));
}

TEST_F(ZoneBlocks, PointChoiceChangesTheKindOnlyWithTheKindOfChannel)
{
    cAmbientCompensatorBackend& compensator = Compensator(0);
    // Before it is shown there is nothing to choose.
    EXPECT_EQ(compensator.createAmbientPointGridSelection(), nullptr);
    // The refusal is reported once as well as returning null.
    EXPECT_EQ(Errors(mLogger, "no metering point to choose"), 1);
    compensator.becameVisible();
    // The drivers can be fetched only after the showing, since they are null before it.
    cParamHubUBYTEDriver* type = compensator.ambientPointTypeDriver();
    cParamHubUBYTEDriver* index = compensator.ambientPointIndexDriver();
    // A choice as the popup sends it, then the kind and index expected afterwards. In the steps
    // param1 is 0 for an input and 1 for a zone, and param2 is the zero-based channel.
    struct sStep
    {
        int gridType;
        int param1;
        int param2;
        int type;
        int index;
    };
    type->setValueFromHub(2); // "I/P Post PEQ"
    // The steps build on each other, each starting from the kind and index the previous one left.
    // The first turns kind 2 into 11 with index 3; the fourth finds 11 and goes to 1 with index 6.
    // The ignored one must leave both values alone.
    const sStep steps[] = {
        {0, 1, 3, 11, 3}, // a zone while the point is an input's: "Zone Post PEQ"
        {0, 1, 5, 11, 5}, // another zone: the tap stays
        {1, 0, 7, 11, 5}, // another popup's choice: ignored
        {0, 0, 6, 1, 6},  // an input while the point is a zone's: "I/P Post Trim"
        {0, 0, 2, 1, 2},
    };
    for (const sStep& s : steps) {
        compensator.gridItemChosen(s.gridType, s.param1, s.param2);
        EXPECT_EQ(type->value(), s.type) << s.param1 << " " << s.param2;
        EXPECT_EQ(index->value(), s.index) << s.param1 << " " << s.param2;
    }
    // In the steps above, keeping kind 11 and resetting to it look the same. Starting from 14
    // tells them apart: a reset would show 11 here.
    type->setValueFromHub(14);
    compensator.gridItemChosen(0, 1, 7);
    EXPECT_EQ(type->value(), 14);
}

TEST_F(ZoneBlocks, PointPopupListsEveryChannelWithItsHalves)
{
    cAmbientCompensatorBackend& compensator = Compensator(0);
    compensator.becameVisible();
    // Kind 18 with index 3 selects a zone, and the zero-based 3 appears as channel 4 in the text.
    // Both must be set before the popup is made, as it takes its opening tab and highlight from
    // them.
    compensator.ambientPointTypeDriver()->setValueFromHub(18);
    compensator.ambientPointIndexDriver()->setValueFromHub(3);
    EXPECT_EQ(compensator.ambientPointChannelText(), QStringLiteral("4: Zone 4 Right"));
    // The caller owns the returned popup.
    std::unique_ptr<cGridSelectionTabsBackend> tabs(compensator.createAmbientPointGridSelection());
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->title(), QStringLiteral("Select channel for Ambient Level Metering Point"));
    EXPECT_TRUE(tabs->isSingleSelectionMode());
    // A zone point opens on the zones.
    EXPECT_EQ(tabs->property("initialTab").toInt(), 1);
    // Inputs come first and zones second, the same numbering as initialTab and the items' param1.
    ASSERT_EQ(tabs->grids()->count(), 2);
    auto* inputs = qobject_cast<cGridSelectionBackend*>(tabs->grids()->get(0));
    auto* zones = qobject_cast<cGridSelectionBackend*>(tabs->grids()->get(1));
    ASSERT_TRUE(inputs && zones);
    EXPECT_EQ(inputs->title(), QStringLiteral("Inputs"));
    EXPECT_EQ(zones->title(), QStringLiteral("Zones"));
    // An item to look up by grid and position, with the text, parameters and highlight it must
    // have.
    struct sItem
    {
        cGridSelectionBackend* grid;
        int position;
        const char* text;
        int param1;
        int param2;
        bool highlighted;
    };
    // Texts count from 1 while positions and param2 count from 0. The item at zones position 3
    // carries 1 and 3, the pair gridItemChosen takes for zone 4. Inputs position 3 has the same
    // index but must stay plain, because the highlight depends on the kind as well.
    const sItem items[] = {
        {inputs, 0, "1: Mic 1 Left", 0, 0, false}, {inputs, 1, "2: Mic 2 Right", 0, 1, false},
        {inputs, 3, "4: Mic 4", 0, 3, false},      {zones, 2, "3: Zone 3 Left", 1, 2, false},
        {zones, 3, "4: Zone 4 Right", 1, 3, true}, {zones, 7, "8: Zone 8", 1, 7, false},
    };
    for (const sItem& i : items) {
        auto* item = qobject_cast<cGridSelectionBackendItem*>(i.grid->items()->get(i.position));
        ASSERT_TRUE(item) << i.text;
        EXPECT_EQ(item->text(), QString::fromLatin1(i.text));
        EXPECT_EQ(item->param1(), i.param1) << i.text;
        EXPECT_EQ(item->param2(), i.param2) << i.text;
        EXPECT_EQ(item->highlighted(), i.highlighted) << i.text;
        EXPECT_TRUE(item->visible() && item->selectable()) << i.text;
        EXPECT_TRUE(item->hasBorderColour()) << i.text;
        EXPECT_EQ(item->minimumPixelSize(), 10);
    }
    EXPECT_EQ(inputs->items()->count(), 8);
    EXPECT_EQ(zones->items()->count(), 8);
    // An input point opens on the inputs and highlights nothing among the zones.
    compensator.ambientPointTypeDriver()->setValueFromHub(1);
    // A new popup is requested because the first was made for kind 18. The index is still 3, so
    // only the change of kind can take the highlight from position 3 of the zones.
    std::unique_ptr<cGridSelectionTabsBackend> again(compensator.createAmbientPointGridSelection());
    EXPECT_EQ(again->property("initialTab").toInt(), 0);
    auto* zone3 = qobject_cast<cGridSelectionBackendItem*>(
        qobject_cast<cGridSelectionBackend*>(again->grids()->get(1))->items()->get(3));
    EXPECT_FALSE(zone3->highlighted());
}

// ---------------------------------------------------------------------------------------------
// The generator

TEST_F(ZoneBlocks, GeneratorChosenByIndexRelinksItsHubAndMeter)
{
    // Unlike the compensator, the generator has its hub and drivers from construction and needs no
    // showing.
    mGenerator = new cSignalGeneratorBackend(*mUnit);
    cParamHub* hub = mGenerator->Hub();
    EXPECT_STREQ(hub->GetName(), "SM SigGen Hub");
    EXPECT_EQ(hub->GetParamCount(), 4);
    EXPECT_FALSE(hub->FirstOption());
    EXPECT_FALSE(hub->SecondOption());
    EXPECT_EQ(mGenerator->frequencyDriver()->min(), 10699);
    EXPECT_EQ(mGenerator->frequencyDriver()->max(), 56622);
    EXPECT_EQ(mGenerator->gainDriver()->min(), 0x3800);
    EXPECT_EQ(mGenerator->gainDriver()->max(), 0x9200);
    EXPECT_EQ(mGenerator->meterDriver()->netObjectName(), QStringLiteral("SM SigGen Meter"));
    Settle();
    ASSERT_TRUE(BuilderIdle());
    // Fed only while an item shows the meter.
    EXPECT_TRUE(mMeterRepeater->GetInformList(5448).empty());
    // The subscription depends on a viewer, not on the hub being linked, so it appears only after
    // this call and a Settle.
    mGenerator->meterDriver()->AddViewer();
    Settle();
    EXPECT_TRUE(Feeds(*mMeterRepeater, 5448, mGenerator->meterDriver()));
    // The first generator's values arrived.
    EXPECT_EQ(mGenerator->frequencyDriver()->valueUWORD(), cSignalGeneratorManager::kDefaultFrequency);

    // An index to request, the index that must be in force afterwards, and the running total of
    // change signals, not the number for that step.
    struct sStep
    {
        int index;
        int expected;
        int indexSignals;
    };
    QSignalSpy changed(mGenerator, &cSignalGeneratorBackend::indexChanged);
    // Only the first step changes anything. Repeating 2 sends no second signal, and 8 and -1, just
    // outside 0 to 7, leave index 2 in place, so the total stays at 1 throughout.
    for (const sStep& s : {sStep{2, 2, 1}, sStep{2, 2, 1}, sStep{8, 2, 1}, sStep{-1, 2, 1}}) {
        mGenerator->setIndex(s.index);
        Settle();
        EXPECT_EQ(mGenerator->index(), s.expected) << s.index;
        EXPECT_EQ(changed.count(), s.indexSignals) << s.index;
    }
    // Generator 3 is fed from 5450 and no longer from 5448; the bad indexes were reported.
    EXPECT_FALSE(Feeds(*mMeterRepeater, 5448, mGenerator->meterDriver()));
    // The meter parameter is 5448 plus the zero-based generator index, so index 2 gives 5450.
    EXPECT_TRUE(Feeds(*mMeterRepeater, 5450, mGenerator->meterDriver()));
    EXPECT_EQ(Errors(mLogger, "Signal generator 8 refused"), 1);
    EXPECT_EQ(Errors(mLogger, "Signal generator -1 refused"), 1);
    // The refused indexes must not leave any relinking pending either.
    EXPECT_TRUE(BuilderIdle());

    // Pink noise at -20 dB on generator 3 reaches it, and only it.
    mGenerator->signalTypeDriver()->setValue(2);
    mGenerator->gainDriver()->setValueUWORD(0x6C00);
    Settle();
    {
        cPollLockGuard lock;
        EXPECT_EQ(mUnitObjects->Generator(2).GetSignalType(), cSignalGeneratorManager::ePinkNoise);
        // The generator keeps its gain in another form than the one sent, so it is converted back
        // before being compared with 0x6C00.
        EXPECT_EQ(cSignalGeneratorManager::WireFromKeptGain(mUnitObjects->Generator(2).GetKeptGain()), 0x6C00);
        // The first generator was linked to this same hub earlier; still being a sine shows that
        // the relinking really let go of it.
        EXPECT_EQ(mUnitObjects->Generator(0).GetSignalType(), cSignalGeneratorManager::eSine);
    }
    // Back to generator 1: its own values come back.
    mGenerator->setIndex(0);
    // The driver still holds generator 3's type, 2, until the relinked hub has fetched the values
    // of generator 1.
    Settle();
    EXPECT_EQ(mGenerator->signalTypeDriver()->value(), 0);
    EXPECT_TRUE(mMeterRepeater->GetInformList(5450).empty());
    // Hidden, the meter is fed no more; shown again, the repeater's value reaches it.
    mGenerator->meterDriver()->RemoveViewer();
    Settle();
    EXPECT_TRUE(mMeterRepeater->GetInformList(5448).empty());
    mGenerator->meterDriver()->AddViewer();
    Settle();
    // Sent only after Settle has restored the subscription, since before that the meter would not
    // be among the receivers. PollAll then dispatches the message on this thread, and the value
    // must arrive unchanged.
    mMeterRepeater->SendMeter(5448, -4096, -4096);
    cFrameworkScope::PollAll();
    EXPECT_EQ(mGenerator->meterDriver()->GetGainValue(), -4096);
}

TEST_F(ZoneBlocks, GeneratorReleaseTakesItsObjectsOutAtOnce)
{
    mGenerator = new cSignalGeneratorBackend(*mUnit);
    Settle();
    // Both names must leave the registry within this call. The deletion itself is still only
    // posted, which is why the lookups come before any events are delivered.
    mGenerator->UnregisterAndDeleteLater();
    {
        cPollLockGuard lock;
        EXPECT_EQ(gRegistryRouter->GetHandle("SM SigGen Hub"), 0xFFFF);
        EXPECT_EQ(gRegistryRouter->GetHandle("SM SigGen Meter"), 0xFFFF);
    }
    // A later index does nothing.
    mGenerator->setIndex(4);
    // The object is still alive here because its deletion is pending, so the late call is valid
    // and must leave the index at its initial 0.
    EXPECT_EQ(mGenerator->index(), 0);
    // Cleared so that the fixture's destructor does not release the same backend again.
    mGenerator = nullptr;
    // Runs the pending deletion now, while the unit the backend was constructed from still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

} // namespace ZoneBlocksTest
