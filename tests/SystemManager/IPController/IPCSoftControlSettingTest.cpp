// The soft-control setting backend over the offline unit's own controller managers: the functions
// offered per surface, the fields each function uses, loading, function changes (kept and reset),
// the setters' couplings, the five value drivers, the selection popups and paging zones, and the
// unit manager's hand-over that stores and sends what the backend holds (read back from the unit
// by a second subscriber). Lists and addresses too long for the record run under AddressSanitizer.
#include "SystemManager/IPController/IPCItemDisplay.h"
#include "SystemManager/IPController/IPCSoftControlSettingBackend.h"
#include "SystemManager/IPController/IPCStatusHub.h"
#include "SystemManager/IPController/IPCUnitManager.h"

#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ProcessingChannel.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerHolderBase.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SystemBuilder.h"

#include "tests/SystemManager/Core/ParamHubTestSupport.h"
#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/SystemManager/IPController/IPCTestSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaProperty>
#include <QtCore/QPointer>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace IPCSoftControlSettingTest {
namespace {

namespace N = nSystemManagerControllers;
using cBackend = cIPCSoftControlSettingBackend;
using cSCS = cSoftControlSetting;
using vntest::cExpectErrorTraces;
using vntest::cFrameworkScope;
using tBytes = std::vector<UBYTE>;

// Registration happens while this constant is initialised, before the tests run, so the temporary
// home is set up ahead of the first fixture. GoogleTest takes ownership of the environment, which
// is why nothing here deletes it.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

/// An input or zone strip as the popups read it.
class cFakeChannel : public QObject, public cProcessingChannel
{
public:
    cFakeChannel(int number, bool left, bool right)
        : mNumber(number)
        , mLeft(left)
        , mRight(right)
    {
    }
    int channelNumber() const override { return mNumber; }
    QString numberedName() const override
    {
        // A left half names both channels of its pair, any other channel only itself, counting
        // from one: number 0 as a left half gives "1/2: Ch0", while number 1, its right half,
        // gives "2: Ch1". The expected label texts in the tests are built on these two forms.
        const QString number =
            mLeft ? QStringLiteral("%1/%2").arg(mNumber + 1).arg(mNumber + 2) : QString::number(mNumber + 1);
        return number + QStringLiteral(": Ch") + QString::number(mNumber);
    }
    bool isStereoLHS() const override { return mLeft; }
    bool isStereoRHS() const override { return mRight; }
    // The blue part carries the channel number, so a popup cell shows whose colour it took: cell 4
    // must have the border QColor(10, 20, 4).
    QColor colour() const override { return QColor(10, 20, mNumber); }

private:
    int mNumber;
    bool mLeft;
    bool mRight;
};

/// The offline unit as the backend sees it: 8 inputs and 8 zones, inputs 0/1 and zones 2/3 stereo
/// pairs, playback and its tracks as a case needs, and the preset and track pickers recorded.
class cSoftUnit : public vntest::cStubConnectedUnit
{
public:
    cSoftUnit()
    {
        // The pairs sit at different indexes in the two lists, so the popups differ in the cell
        // they hide: cell 1 for the inputs, cell 3 for the zones.
        for (int i = 0; i < 8; ++i) {
            mInputs.push_back(std::make_unique<cFakeChannel>(i, i == 0, i == 1));
            mZones.push_back(std::make_unique<cFakeChannel>(i, i == 2, i == 3));
        }
    }
    int ConnectedUnitType() const override { return mType; }
    int unitNumberOfInputs() const override { return 8; }
    // A case may raise the count above the eight zone objects that exist. With 64 zones, zone 63
    // is inside the unit's range although it has no channel object behind it.
    int numberOfZones() const override { return mZoneCount; }
    int unitNumberOfMixes() const override { return mZoneCount; }
    // The bound is the length of the vector, not a count a test can change. An index outside it
    // gives null, and the label code has to cope with that: input 8 is then shown as "9: " with no
    // name.
    QObject* inputChannelBackend(int i) const override { return i >= 0 && i < 8 ? mInputs[size_t(i)].get() : nullptr; }
    QObject* zoneChannelBackend(int z) const override { return z >= 0 && z < 8 ? mZones[size_t(z)].get() : nullptr; }
    bool UnitHasPlayback() const override { return mPlayback; }
    QList<QPair<int, QString>> PlaybackTracks() const override { return mTracks; }
    bool PlaybackSplitMono() const override { return mSplitMono; }
    // Records the arguments for the test to check and returns a real but empty popup backend. It
    // is made without a parent, so the caller has to delete it; the tests hold it in a unique_ptr.
    cGridSelectionTabsBackend* createSceneGridSelection(QString title, QObject* receiver, int gridType, int current,
                                                        bool none, bool noneActive, bool empties,
                                                        bool multiple) override
    {
        mScenePicker = {title, gridType, current, none, noneActive, empties, multiple};
        mSceneReceiver = receiver;
        // The text for the extra "None" choice is left empty when the caller did not ask for one,
        // while the recorded flags keep what was asked either way.
        return new cGridSelectionTabsBackend(nullptr, gridType, 0, title, receiver, 0,
                                             none ? QStringLiteral("None") : QString(), noneActive, -1, -1);
    }
    cGridSelectionTabsBackend* createTrackGridSelection(QObject* receiver, int gridType, int current) override
    {
        mTrackPicker = {gridType, current};
        return new cGridSelectionTabsBackend(nullptr, gridType, 0, QStringLiteral("Track"), receiver);
    }

    struct sScenePicker
    {
        QString mTitle;
        int mGridType = -1, mCurrent = -1;
        bool mNone = false, mNoneActive = false, mEmpties = false, mMultiple = false;
    };
    // The playback cases depend on this value: split mono changes the default track mode and the
    // warnings for type 1 only, so the default of 2 keeps the other tests clear of that rule.
    int mType = 2;
    // Answers for both the zones and the mixes, so a test that changes it changes the two
    // together. A test that raises it puts it back before relying on eight zones again.
    int mZoneCount = 8;
    bool mPlayback = true;
    bool mSplitMono = false;
    QList<QPair<int, QString>> mTracks;
    sScenePicker mScenePicker;
    QObject* mSceneReceiver = nullptr;
    QPair<int, int> mTrackPicker{-1, -1};
    // The unit owns its channels and hands out plain pointers to them, so it has to outlive the
    // hub and the backends that read them.
    std::vector<std::unique_ptr<cFakeChannel>> mInputs;
    std::vector<std::unique_ptr<cFakeChannel>> mZones;
};

// Sets the function code alone and leaves the parameters as a default setting has them. Taking an
// int lets the tables use plain codes, including one such as 38 for which the usage test expects
// no flags at all.
cSCS Setting(int code)
{
    cSCS setting;
    setting.mFunction = cSCS::eSoftControlFunction(code);
    return setting;
}

cSCS ZoneMute(UBYTE zone)
{
    cSCS setting = Setting(cSCS::ZONE_MUTE);
    // The braces fill the mute record by position, with the zone first. If the fields of that
    // record were reordered, this line could still compile and put the zone somewhere else.
    setting.mData.mMute = {zone, 0, cSCS::MUTE_TOGGLE, false};
    return setting;
}

// Packs a setting with its own code, so a record read from the unit can be compared whole. Equal
// bytes show that the same setting arrived; the byte layout itself is pinned by the literal
// records in the hand-over test.
tBytes Packed(const cSCS& setting)
{
    cVNNetMessage message;
    setting.SetLengthAndPackMessage(message);
    return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

// Both ends are included: Range(11, 20) gives ten codes. The lists built from it are compared in
// order, so the position of a range inside a list matters too.
QList<int> Range(int first, int last)
{
    QList<int> list;
    for (int code = first; code <= last; ++code)
        list.append(code);
    return list;
}

// Runs the backend against a real offline unit reached through the hub and its unit manager, with
// only the connected unit stubbed. A change goes from the backend to the manager's tables and on
// to the unit, and Settle has to run before the unit's side can be read. The framework scope is
// the first member, so it is destroyed last, after everything that uses it.
class SoftControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = vntest::BuildOfflineUnit(nVDXUnitType::VDX_M_PEMBLE, true);
        cFrameworkScope::PollAll();
        mHolder = mRoot->AudioCore()->GetIPControllerHolder();
        ASSERT_NE(mHolder, nullptr);
        {
            // The poll lock covers only the construction of the hub. It is released at the closing
            // brace, before Settle starts to deliver messages.
            cPollLockGuard lock;
            mHub = new cIPCStatusHub(mUnit, nullptr);
        }
        Settle();
        // The manager is fetched after Settle, when the hub's links have been made. It belongs to
        // the hub, so the fixture keeps a plain pointer and does not delete it.
        mManager = mHub->selectedUnitManager();
        ASSERT_NE(mManager, nullptr);
        // The backend is given the unit and the manager by reference and uses both for as long as
        // it exists, so TearDown has to drop it before the hub takes the manager away.
        mBackend = std::make_unique<cBackend>(mUnit, *mManager);
    }
    void TearDown() override
    {
        // The order matters: first the backend, which refers to the manager, then the hub, then
        // the probe and the unit. Resetting the backend also cuts the connections that tests made
        // with it as context, whose lambdas write to local variables that are gone by now.
        mBackend.reset();
        if (mHub)
            mHub->UnregisterAndDeleteLater();
        // No event loop runs here, so the deletions asked for with deleteLater have to be
        // delivered by hand. Without this line the hub would still exist while the unit below it
        // is destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cPollLockGuard lock;
        mProbe.reset();
        mRoot.reset();
    }
    static bool BuilderIdle() { return vntest::SystemBuilderIdle(); }
    /// Delivers messages and queued signals until the builder has made every link.
    static void Settle() { vntest::SettleIPCFramework(); }
    void Select(N::eControllerType type, int index)
    {
        // The manager pointer is not fetched again after a selection: the tests go on using
        // mManager, so they rely on the hub switching the surface inside the same manager object.
        mHub->ipcManagerSelectionChanged(type, UWORD(index));
        Settle();
    }
    /// Loads the backend as the press (or kind) of RQC key (strip 1, position 1) = key 7.
    void Load(const cSCS& setting, cBackend::eSoftControlType kind = cBackend::kPress,
              N::eControllerType type = N::RQ_C_TYPE, bool pressSetsLED = false)
    {
        // The type given here reaches the backend only; the surface selected in the manager stays
        // as it was. A test that needs the manager's tables for another surface has to call Select
        // first. The pair (1, 1) means key 7 on an RQC, and other surfaces number their keys
        // differently.
        mBackend->setFromSoftControlSetting(type, 1, 1, kind, setting, pressSetsLED);
    }
    /// The record the unit object holds at a parameter, read back by a subscriber of its own.
    tBytes ReadBack(const char* object, UWORD parameter)
    {
        {
            cPollLockGuard lock;
            // The old probe has to go before the new one is made, because both carry the same name
            // and the link below finds its receiver by that name. A new probe also starts with an
            // empty list, so nothing from an earlier read can be taken for the answer.
            mProbe.reset();
            mProbe = std::make_unique<vntest::cUnitStandIn>("Soft Control Probe", 1);
        }
        EXPECT_TRUE(QueueParameterLink(object, parameter, "Soft Control Probe", 4096, true, false));
        Settle();
        const auto received = mProbe->Received();
        // The last record is the newest value. When nothing arrived the result is an empty vector,
        // so the comparison in the test fails instead of reading from an empty list.
        return received.empty() ? tBytes() : received.back().mPayload;
    }
    /// The hand-overs that reached the manager's tables (one signal per stored setting).
    std::unique_ptr<QSignalSpy> HandOvers()
    {
        // A signal spy can be neither copied nor moved, hence the pointer. Assigning a new result
        // to the same variable replaces the spy, so the count starts again from zero.
        return std::make_unique<QSignalSpy>(mManager, &cIPCUnitManager::SwitchSettingChangedInternalSignal);
    }

    cFrameworkScope mFramework{true};
    std::unique_ptr<cZRBox> mRoot;
    cIPCtlrManagerHolderBase* mHolder = nullptr;
    cSoftUnit mUnit;
    // The hub deletes itself through UnregisterAndDeleteLater, so this is not a smart pointer. A
    // test that lets go of the hub itself has to set it to null, or TearDown would use it again.
    cIPCStatusHub* mHub = nullptr;
    cIPCUnitManager* mManager = nullptr;
    std::unique_ptr<cBackend> mBackend;
    std::unique_ptr<vntest::cUnitStandIn> mProbe;
};

// ---- Offered functions and labels ----

TEST_F(SoftControl, OfferedFunctionsPerSurfaceKindAndPlayback)
{
    // The order of the codes is part of the expectation, since list equality compares position by
    // position. Code 6 stands in each list of this test, and the second pass of the loop removes
    // it.
    const QList<int> rcPress =
        QList<int>{0, 1, 2, 7, 9, 10} + Range(11, 20) + QList<int>{3, 4, 5, 6, 21, 23, 36, 33, 34, 37, 31};
    const QList<int> gpioRelease = QList<int>{0, 1, 2, 7, 9, 10} + Range(11, 20) + QList<int>{3, 4, 6, 23, 33, 34, 31};
    struct sCase
    {
        N::eControllerType mType;
        cBackend::eSoftControlType mKind;
        QList<int> mList;
    };
    const sCase cases[] = {
        {N::RQ_C_TYPE, cBackend::kPress, rcPress},
        {N::RQ_B_TYPE, cBackend::kRelease,
         QList<int>{0, 1, 2, 7, 9, 10} + Range(11, 20) + QList<int>{3, 4, 5, 6, 23, 36, 33, 34, 37, 31}},
        {N::RQ_A_TYPE, cBackend::kLED, {0, 1, 2, 7, 9, 10, 3, 5, 6, 8, 22, 36, 37, 31}},
        {N::IP_GPIO_TYPE, cBackend::kPress,
         QList<int>{0, 1, 2, 7, 9, 10} + Range(11, 20) + QList<int>{3, 4, 6, 21, 23, 33, 34, 31}},
        {N::INTERNAL_GPIO_TYPE, cBackend::kRelease, gpioRelease},
        {N::IP_GPIO_TYPE, cBackend::kLED, {0, 1, 2, 7, 9, 10, 3, 6, 8, 22, 31}},
        {N::LEVEL_SENSING_TYPE, cBackend::kPress, gpioRelease},
        {N::LEVEL_SENSING_TYPE, cBackend::kRelease, gpioRelease},
        {N::FRONT_PANEL_TYPE, cBackend::kPress, {0,  1, 2, 7,  9,  10, 24, 25, 26, 27, 28, 3,
                                                 30, 4, 6, 21, 23, 29, 36, 35, 32, 37, 31}},
        {N::FRONT_PANEL_TYPE, cBackend::kRelease, {0, 1, 2, 7, 9, 10, 3, 4, 6, 23, 36, 37, 31}},
        {N::FRONT_PANEL_TYPE, cBackend::kLED, {0, 1, 2, 7, 9, 10, 3, 6, 8, 22, 36, 37, 31}},
    };
    // One backend serves all the cases, so each load has to build the list anew for its surface,
    // kind and playback state. Without playback the audio function, code 6, must be missing and
    // the rest must keep its order.
    for (bool playback : {true, false}) {
        mUnit.mPlayback = playback;
        for (const sCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.mType << " kind " << c.mKind << " playback " << playback);
            Load(Setting(0), c.mKind, c.mType);
            QList<int> expected = c.mList;
            if (!playback)
                expected.removeAll(6);
            EXPECT_EQ(mBackend->availableFunctions(), expected);
        }
    }
    mUnit.mPlayback = true;
    Load(Setting(1));
    // Six codes, the ten from 11 to 20 and eleven more make the 27 of an RQC press. This load also
    // leaves the list that the level-sensing LED case below is expected to keep.
    EXPECT_EQ(mBackend->availableFunctions().size(), 27);
    // The level-sensing LED keeps what the backend offered before (its function is edited apart).
    Load(Setting(0), cBackend::kLED, N::LEVEL_SENSING_TYPE);
    EXPECT_EQ(mBackend->availableFunctions(), rcPress);
    // A backend that has loaded nothing before has no list to keep, so the same level-sensing LED
    // load leaves it empty. That shows the list above came from the earlier load and not from this
    // one.
    cBackend fresh(mUnit, *mManager);
    fresh.setFromSoftControlSetting(N::LEVEL_SENSING_TYPE, 0, 0, cBackend::kLED, Setting(8), false);
    EXPECT_TRUE(fresh.availableFunctions().isEmpty());

    EXPECT_EQ(mBackend->functionLabelForFunctionType(22), QStringLiteral("Static LED"));
    EXPECT_EQ(mBackend->functionLabelForFunctionType(29), QStringLiteral("Zone Source Selector"));
    EXPECT_EQ(mBackend->functionLabelForFunctionType(40), QStringLiteral("Unknown function type"));
    EXPECT_EQ(mBackend->functionLabelForFunctionType(-1), QStringLiteral("Unknown function type"));
    // The backend is not loaded again here, yet its label for code 22 changes: the text follows
    // the surface selected in the manager, not the type the backend was loaded with.
    Select(N::IP_GPIO_TYPE, 0);
    EXPECT_EQ(mBackend->functionLabelForFunctionType(22), QStringLiteral("Static State"));
    EXPECT_EQ(mBackend->functionLabelForFunctionType(21), QStringLiteral("Paging"));
}

// ---- Usage flags, limits and loading ----

TEST_F(SoftControl, UsageFlagsAndLimitsPerFunctionKindAndSurface)
{
    struct sCase
    {
        int mCode;
        cBackend::eSoftControlType mKind;
        N::eControllerType mType;
        int mMeter; // for Level Sensing
        const char* mFlags;
    };
    // Letters: i input, z zone, f zone-from, t zone-to, g group, v invert, m mute type, n range min,
    // x range max, o minus infinity, l level sensing, p paging, r room index, s source, c colour,
    // q IP set-up, d room divider, S scene, R scene range, M MIDI, L layer, A audio.
    const sCase cases[] = {
        {1, cBackend::kPress, N::RQ_C_TYPE, 0, "ivm"},
        {1, cBackend::kLED, N::RQ_C_TYPE, 0, "iv"},
        {1, cBackend::kRelease, N::RQ_C_TYPE, 0, "im"},
        {1, cBackend::kPress, N::IP_GPIO_TYPE, 0, "im"},
        {1, cBackend::kLED, N::INTERNAL_GPIO_TYPE, 0, "iv"},
        {9, cBackend::kPress, N::RQ_C_TYPE, 0, "izvm"},
        {10, cBackend::kPress, N::RQ_C_TYPE, 0, "ftvm"},
        {7, cBackend::kPress, N::RQ_C_TYPE, 0, "gvm"},
        {11, cBackend::kPress, N::RQ_C_TYPE, 0, "inxo"},
        {12, cBackend::kPress, N::RQ_C_TYPE, 0, "ino"},
        {16, cBackend::kPress, N::RQ_C_TYPE, 0, "gno"},
        {27, cBackend::kPress, N::FRONT_PANEL_TYPE, 0, "iznxo"},
        {20, cBackend::kPress, N::RQ_C_TYPE, 0, "ftno"},
        {34, cBackend::kPress, N::RQ_C_TYPE, 0, "nor"},
        {35, cBackend::kPress, N::FRONT_PANEL_TYPE, 0, "nxor"},
        {8, cBackend::kLED, N::RQ_C_TYPE, 8, "il"},
        {8, cBackend::kLED, N::RQ_C_TYPE, 9, "zl"},
        {21, cBackend::kPress, N::RQ_C_TYPE, 0, "ip"},
        {22, cBackend::kLED, N::RQ_C_TYPE, 0, "c"},
        {23, cBackend::kPress, N::RQ_C_TYPE, 0, "q"},
        {29, cBackend::kPress, N::FRONT_PANEL_TYPE, 0, "znxo"},
        {32, cBackend::kPress, N::FRONT_PANEL_TYPE, 0, "nxor"},
        {30, cBackend::kPress, N::FRONT_PANEL_TYPE, 0, "R"},
        {31, cBackend::kPress, N::RQ_C_TYPE, 0, "d"},
        {36, cBackend::kPress, N::RQ_C_TYPE, 0, "zs"},
        {37, cBackend::kPress, N::RQ_C_TYPE, 0, "rs"},
        {3, cBackend::kPress, N::RQ_C_TYPE, 0, "S"},
        {4, cBackend::kPress, N::RQ_C_TYPE, 0, "M"},
        {5, cBackend::kPress, N::RQ_C_TYPE, 0, "L"},
        {6, cBackend::kPress, N::RQ_C_TYPE, 0, "A"},
        {0, cBackend::kPress, N::RQ_C_TYPE, 0, ""},
        {38, cBackend::kPress, N::RQ_C_TYPE, 0, ""},
    };
    // Turns the flags into a string in the order of this array, so the strings in the table have
    // to list their letters in the same order. Code 9 uses input, zone, invert and mute type and
    // gives "izvm"; "zivm" would fail although it names the same flags.
    const auto flags = [this] {
        const cBackend& b = *mBackend;
        std::string s;
        const std::pair<bool, char> all[] = {
            {b.usesInputChannel(), 'i'},  {b.usesZoneChannel(), 'z'},   {b.usesZoneFromChannel(), 'f'},
            {b.usesZoneToChannel(), 't'}, {b.usesGroupChannel(), 'g'},  {b.usesInvertMute(), 'v'},
            {b.usesMuteType(), 'm'},      {b.usesLevelRangeMin(), 'n'}, {b.usesLevelRangeMax(), 'x'},
            {b.usesMinusInfMin(), 'o'},   {b.usesLevelSensing(), 'l'},  {b.usesPagingZones(), 'p'},
            {b.usesRoomIndex(), 'r'},     {b.usesSourceNumber(), 's'},  {b.usesLEDColourChoice(), 'c'},
            {b.usesIPSetup(), 'q'},       {b.usesRoomDivider(), 'd'},   {b.usesScene(), 'S'},
            {b.usesSceneRange(), 'R'},    {b.usesMIDI(), 'M'},          {b.usesLayer(), 'L'},
            {b.usesAudioPlayer(), 'A'},
        };
        for (const auto& f : all)
            if (f.first)
                s += f.second;
        return s;
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.mCode << " kind " << c.mKind << " type " << c.mType);
        cSCS setting = Setting(c.mCode);
        // The meter matters to the level-sensing cases. The table has both sides of the border:
        // meter 8 still reads an input and gives "il", meter 9 reads a zone and gives "zl".
        setting.mData.mLevelSensing.mMeterType = UBYTE(c.mMeter);
        Load(setting, c.mKind, c.mType);
        EXPECT_EQ(flags(), c.mFlags);
        EXPECT_EQ(mBackend->functionIndex(), c.mCode);
    }
    // Limits of the functions that set them.
    Load(Setting(9));
    EXPECT_EQ(mBackend->maxInputChannel(), 8);
    EXPECT_EQ(mBackend->maxZoneChannel(), 8);
    Load(Setting(7));
    EXPECT_EQ(mBackend->maxGroupChannel(), 32);
    Load(Setting(3));
    EXPECT_EQ(mBackend->maxScene(), 100);
    Load(Setting(5));
    EXPECT_EQ(mBackend->maxLayer(), 6) << "the selected RQC's layers";
    Load(Setting(1));
    EXPECT_EQ(mBackend->maxScene(), 0) << "cleared with the function";
    EXPECT_EQ(mBackend->levelSensingLimitMin(), 0x4200);
    EXPECT_EQ(mBackend->levelSensingLimitMax(), 0x9200);
}

// Loading resets every value before the code's own, press-sets-LED counts only for a press,
// and every value is signalled once with coreChanged.
TEST_F(SoftControl, LoadingResetsThenLoadsAndSignalsEverything)
{
    cSCS combine = Setting(cSCS::ROOM_COMBINE);
    // These values are chosen away from the defaults of 0, 15 and 0xFFFF. Otherwise the second
    // load could leave them untouched and the checks for a reset would still pass.
    combine.mData.mRoomDivider = {3, 9, true, 12, 0xFFFF, true};
    Load(combine);
    EXPECT_EQ(mBackend->roomIndexLow(), 3);
    EXPECT_EQ(mBackend->roomIndexHigh(), 9);
    EXPECT_EQ(mBackend->dividedSceneIndex(), 12);

    cSCS sensing = Setting(cSCS::LEVEL_SENSING);
    // The record keeps thresholds relative to +18 dB: 0 is 0x9200, -0x5000 (0xB000) is 0x4200.
    sensing.mData.mLevelSensing = {9, 5, 0, SWORD(-0x5000), 40};
    // The spies are made after the first load, so they count the signals of the second one alone.
    QSignalSpy core(mBackend.get(), &cBackend::coreChanged);
    QSignalSpy on(mBackend.get(), &cBackend::levelSensingOnChanged);
    QSignalSpy latching(mBackend.get(), &cBackend::latchingChanged);
    QSignalSpy minDriver(mBackend->levelRangeMinDriver(), &cAdaptingCCDriver::networkValueChanged);
    auto handOvers = HandOvers();
    Load(sensing, cBackend::kLED, N::RQ_C_TYPE, true);
    EXPECT_EQ(core.count(), 1);
    EXPECT_EQ(on.count(), 1);
    EXPECT_EQ(latching.count(), 1) << "every value signals, used or not";
    EXPECT_EQ(minDriver.count(), 1) << "the editors bound to the drivers follow a load";
    EXPECT_EQ(handOvers->count(), 0) << "loading hands nothing over";
    EXPECT_EQ(mBackend->levelSensingOn(), 0x9200);
    EXPECT_EQ(mBackend->levelSensingOff(), 0x4200);
    EXPECT_EQ(mBackend->zoneChannel(), 5) << "a meter above 8 reads a zone";
    EXPECT_EQ(mBackend->inputChannel(), 0);
    EXPECT_EQ(mBackend->levelSensingHold(), 40);
    EXPECT_EQ(mBackend->roomIndexLow(), 0) << "the previous setting's values went back to defaults";
    EXPECT_EQ(mBackend->roomIndexHigh(), 15);
    EXPECT_EQ(mBackend->dividedSceneIndex(), 0xFFFF);
    EXPECT_FALSE(mBackend->pressSetsLED()) << "only a press follows the flag";
    EXPECT_TRUE(mBackend->isLED());
    EXPECT_TRUE(mBackend->active());
    Load(ZoneMute(2), cBackend::kPress, N::RQ_C_TYPE, true);
    EXPECT_TRUE(mBackend->pressSetsLED());
    EXPECT_EQ(mBackend->zoneChannel(), 2);

    // Disabling does more than clear a flag: the location becomes -1, the list of functions is
    // emptied and the values return to their defaults, so zone 2 from the last load reads as 0.
    mBackend->disable();
    EXPECT_FALSE(mBackend->active());
    EXPECT_EQ(mBackend->switchLocation(), -1);
    EXPECT_TRUE(mBackend->availableFunctions().isEmpty());
    EXPECT_EQ(mBackend->zoneChannel(), 0);
}

// ---- Changing the function ----

TEST_F(SoftControl, FunctionChangesKeepOrResetTheParameters)
{
    cSCS ipUp = Setting(cSCS::IP_LEVEL_UP);
    // In this record the upper end of the range comes before the lower one: 0x8000 is the maximum
    // and 0x5000 the minimum. Both differ from the defaults 0x8A00 and 0x4400, and the last flag
    // differs from the default true, so a kept range can be told from a reset one.
    ipUp.mData.mLevel = {5, 0, 0x8000, 0x5000, false};
    struct sCase
    {
        const char* mLabel;
        cSCS mFrom;
        int mTo;
        bool mKept;
    };
    cSCS groupLevel = Setting(cSCS::CONTROL_GROUP_LEVEL);
    groupLevel.mData.mLevel = {5, 0, 0x8000, 0x5000, false};
    // Whether the range survives depends on the direction of the change. Going from Control Group
    // Level to a level step keeps it, while going from a level step to Control Group Level resets
    // it, so the rule cannot be read off one of the two functions alone.
    const sCase cases[] = {
        {"I/P Level Up to Zone Level Down", ipUp, cSCS::ZONE_LEVEL_DOWN, true},
        {"I/P Level Up to Room Level Up", ipUp, cSCS::ROOM_LEVEL_UP, true},
        {"I/P Level Up to Control Group Level", ipUp, cSCS::CONTROL_GROUP_LEVEL, false},
        {"I/P Level Up to Room Level", ipUp, cSCS::ROOM_LEVEL, false},
        {"Control Group Level to I/P Level Up", groupLevel, cSCS::IP_LEVEL_UP, true},
        {"I/P Mute to I/P Level Up", Setting(cSCS::IP_MUTE), cSCS::IP_LEVEL_UP, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.mLabel);
        Load(c.mFrom);
        auto handOvers = HandOvers();
        QSignalSpy core(mBackend.get(), &cBackend::coreChanged);
        mBackend->setFunctionIndex(c.mTo);
        EXPECT_EQ(core.count(), 1);
        EXPECT_EQ(handOvers->count(), 1) << "one hand-over";
        EXPECT_EQ(mBackend->levelRangeMin(), c.mKept ? 0x5000 : 0x4400);
        EXPECT_EQ(mBackend->levelRangeMax(), c.mKept ? 0x8000 : 0x8A00);
        // The kept settings carry false here and a reset sets true, so the expected value is the
        // opposite of mKept.
        EXPECT_EQ(mBackend->minusInfMin(), !c.mKept);
        if (c.mTo == cSCS::CONTROL_GROUP_LEVEL) {
            EXPECT_EQ(mBackend->groupChannel(), 0);
        }
        // The 5 in the other kept case is a group number, so the input channel is compared only
        // where the old function had an input of its own.
        if (c.mKept && c.mFrom.mFunction == cSCS::IP_LEVEL_UP) {
            EXPECT_EQ(mBackend->inputChannel(), 5);
        }
    }

    // The reset table for the other functions.
    Load(Setting(0));
    auto handOvers = HandOvers();
    mBackend->setFunctionIndex(0);
    EXPECT_EQ(handOvers->count(), 0) << "an equal code does nothing";
    mBackend->setFunctionIndex(cSCS::ZONE_XPOINT_UP);
    // The two ends of a crosspoint start on different zones, 0 and 2, so a new crosspoint function
    // does not begin with a zone routed to itself.
    EXPECT_EQ(mBackend->zoneFromChannel(), 0);
    EXPECT_EQ(mBackend->zoneToChannel(), 2);
    mBackend->setFunctionIndex(cSCS::ROOM_COMBINE);
    EXPECT_EQ(mBackend->roomIndexLow(), 0);
    EXPECT_EQ(mBackend->roomIndexHigh(), 15);
    EXPECT_EQ(mBackend->dividedSceneIndex(), 0xFFFF);
    EXPECT_EQ(mBackend->combinedSceneIndex(), 0xFFFF);
    EXPECT_TRUE(mBackend->latching());
    mBackend->setFunctionIndex(cSCS::STATIC_LED);
    EXPECT_EQ(mBackend->rgbColour(), 1);
    mBackend->setFunctionIndex(cSCS::LEVEL_SENSING);
    EXPECT_EQ(mBackend->levelSensingMeter(), 1);
    EXPECT_EQ(mBackend->levelSensingOn(), 0x9200);
    EXPECT_EQ(mBackend->levelSensingOff(), 0x4200);
    EXPECT_TRUE(mBackend->usesInputChannel());

    // Audio Playback: the first track, stereo; mono left on the 64-channel unit with split mono.
    struct sTrackCase
    {
        int mUnitType;
        bool mSplit;
        QList<QPair<int, QString>> mTracks;
        int mTrack;
        int mMode;
    };
    const sTrackCase tracks[] = {
        {2, true, {{7, "a"}, {3, "b"}}, 7, 4},
        {1, true, {{7, "a"}}, 7, 2},
        {1, false, {}, 0, 4},
    };
    for (const sTrackCase& t : tracks) {
        mUnit.mType = t.mUnitType;
        mUnit.mSplitMono = t.mSplit;
        mUnit.mTracks = t.mTracks;
        // The setting has to go back to Unused before each case. Choosing a function that is
        // already set does nothing, so from the second case on the defaults would not be worked
        // out again.
        Load(Setting(0));
        mBackend->setFunctionIndex(cSCS::AUDIO_PLAYBACK);
        EXPECT_EQ(mBackend->audioTrackIndex(), t.mTrack);
        EXPECT_EQ(mBackend->audioTrackMode(), t.mMode);
    }
}

// ---- The panel's row texts ----

TEST_F(SoftControl, RowTextsForThePanel)
{
    // Channels by their numbered names; with sides, a stereo input's halves are told apart.
    EXPECT_EQ(mBackend->channelLabel(cBackend::kGridInput, 0, true), QStringLiteral("1/2: Ch0 Left"));
    // A row text uses the right half's own name, "2: Ch1". The input popup labels the same channel
    // after its left half instead, as "1/2: Ch0 Right", so the two texts cannot be shared.
    EXPECT_EQ(mBackend->channelLabel(cBackend::kGridInput, 1, true), QStringLiteral("2: Ch1 Right"));
    EXPECT_EQ(mBackend->channelLabel(cBackend::kGridInput, 1, false), QStringLiteral("2: Ch1"));
    EXPECT_EQ(mBackend->channelLabel(cBackend::kGridZone, 4, false), QStringLiteral("5: Ch4"));
    EXPECT_EQ(mBackend->channelLabel(cBackend::kGridInput, 8, false), QStringLiteral("9: ")) << "past the unit";
    EXPECT_EQ(mBackend->sceneLabel(cBackend::kNoScene), QStringLiteral("None"));
    EXPECT_EQ(mBackend->sceneLabel(4), QStringLiteral("5"));

    // Tracks: the name of the stored one, or the note that there are none.
    mUnit.mTracks = {};
    EXPECT_EQ(mBackend->trackLabel(0), QStringLiteral("(No tracks available)"));
    // The number passed in is a track's index in the unit, not its place in the list, so 3 finds
    // the second entry. An index that no track has gives an empty text; the note about missing
    // tracks is kept for an empty list.
    mUnit.mTracks = {{7, QStringLiteral("a")}, {3, QStringLiteral("b")}};
    EXPECT_EQ(mBackend->trackLabel(3), QStringLiteral("b"));
    EXPECT_EQ(mBackend->trackLabel(9), QString());

    // The split-mono warnings, on the 64-input unit only.
    const QString stereoOff =
        QStringLiteral("(Warning: stereo playback mode not available with Split Mono active - playback disabled)");
    const QString monoAsStereo =
        QStringLiteral("(Warning: mono playback mode not available with Split Mono inactive - will play as stereo)");
    struct sWarningCase
    {
        int mUnitType;
        bool mSplit;
        int mMode;
        QString mText;
    };
    const sWarningCase warnings[] = {
        {1, true, cSCS::kPlaybackStereo, stereoOff},
        {1, true, cSCS::kPlaybackMonoLeft, QString()},
        {1, false, cSCS::kPlaybackMonoRight, monoAsStereo},
        {1, false, cSCS::kPlaybackStereo, QString()},
        {1, true, 9, stereoOff}, // any other mode plays as stereo
        {2, true, cSCS::kPlaybackStereo, QString()},
        {3, false, cSCS::kPlaybackMonoLeft, QString()},
    };
    // The mode is an argument, and the unit's type and split state are read at the time of the
    // call, so the loop needs no new load between the cases.
    for (const sWarningCase& w : warnings) {
        mUnit.mType = w.mUnitType;
        mUnit.mSplitMono = w.mSplit;
        EXPECT_EQ(mBackend->playbackWarning(w.mMode), w.mText) << w.mUnitType << w.mSplit << w.mMode;
    }

    // A zone's source list, else the source number and the note.
    Load(Setting(cSCS::ROOM_SOURCE));
    // The stored source number counts from zero and the label from one, so 2 is shown as 3.
    EXPECT_EQ(mBackend->sourceLabel(2), QStringLiteral("3: <invalid room>"));

    // The string the unit keeps: External Control's switch drops a string over 49 bytes (the key
    // would look set and send nothing), an IP Control message takes 50.
    Load(Setting(cSCS::EXTERNAL_CONTROL));
    EXPECT_EQ(mBackend->stringByteLimit(), 49);
    Load(Setting(cSCS::IP_CONTROL));
    EXPECT_EQ(mBackend->stringByteLimit(), 50);
}

// ---- Setters ----

TEST_F(SoftControl, SettersCouplingsAndWhenTheyHandOver)
{
    Load(Setting(cSCS::PRESET_SELECT));
    auto handOvers = HandOvers();
    // The two ends have to stay in order and span at most 20 presets, and the end being set wins.
    // Low 30 lifts high to 30; high 60 drags low to 60 - 19 = 41; low 10 pulls high down to 10 +
    // 19 = 29. Each call hands over once even though it changes both ends.
    mBackend->setSceneIndexLow(30);
    EXPECT_EQ(mBackend->sceneIndexHigh(), 30) << "high pulled up to low";
    mBackend->setSceneIndexHigh(60);
    EXPECT_EQ(mBackend->sceneIndexLow(), 41) << "a window of 20 presets";
    mBackend->setSceneIndexLow(10);
    EXPECT_EQ(mBackend->sceneIndexHigh(), 29);
    EXPECT_EQ(handOvers->count(), 3);
    mBackend->setSceneIndexLow(10);
    EXPECT_EQ(handOvers->count(), 3) << "unchanged: nothing";

    Load(Setting(cSCS::ROOM_COMBINE));
    // The low room has to stay below the high one among rooms 0 to 15. So 20 is limited to 14,
    // which leaves 15 for the high room; a high room of 0 becomes 1, and the low room then gives
    // way to 0.
    mBackend->setRoomIndexLow(20);
    EXPECT_EQ(mBackend->roomIndexLow(), 14);
    EXPECT_EQ(mBackend->roomIndexHigh(), 15);
    mBackend->setRoomIndexHigh(0);
    EXPECT_EQ(mBackend->roomIndexHigh(), 1);
    EXPECT_EQ(mBackend->roomIndexLow(), 0);

    // A meter crossing 8 swaps the channel flags.
    Load(Setting(cSCS::LEVEL_SENSING), cBackend::kLED);
    QSignalSpy core(mBackend.get(), &cBackend::coreChanged);
    // Meter 5 is on the input side, where the loaded setting already was, so the flags stay and
    // coreChanged is not sent. Meter 12 is on the zone side and sends it once.
    mBackend->setLevelSensingMeter(5);
    EXPECT_EQ(core.count(), 0);
    mBackend->setLevelSensingMeter(12);
    EXPECT_EQ(core.count(), 1);
    EXPECT_TRUE(mBackend->usesZoneChannel());
    EXPECT_FALSE(mBackend->usesInputChannel());
    mBackend->setLevelSensingMeter(3);
    EXPECT_TRUE(mBackend->usesInputChannel());
    EXPECT_FALSE(mBackend->usesZoneChannel());

    // The hold is compared as a float and stored truncated.
    handOvers = HandOvers();
    // 7.6 is stored as 7. Then 7.0 equals the stored 7 and is ignored, but 7.2 does not, so it
    // hands over a second time although the stored value is 7 once more.
    mBackend->SetLevelSensingHoldValue(7.6);
    EXPECT_EQ(mBackend->levelSensingHold(), 7);
    mBackend->SetLevelSensingHoldValue(7.0);
    EXPECT_EQ(handOvers->count(), 1);
    mBackend->SetLevelSensingHoldValue(7.2);
    EXPECT_EQ(handOvers->count(), 2) << "7.2 differs from 7 as a float";

    // Press sets LED: a hand-over only when it becomes true, the signal after it.
    Load(Setting(cSCS::IP_MUTE));
    handOvers = HandOvers();
    std::vector<std::string> order;
    // The connections are direct, as everything is in one thread, so the vector holds the true
    // order of the calls. The backend is the context of the first connection as well, which ends
    // it when TearDown resets the backend, before anything could write to the vanished vector.
    QObject::connect(mManager, &cIPCUnitManager::SwitchSettingChangedInternalSignal, mBackend.get(),
                     [&order] { order.push_back("stored"); });
    QObject::connect(mBackend.get(), &cBackend::pressSetsLEDChanged, mBackend.get(),
                     [&order] { order.push_back("signal"); });
    QObject::connect(mBackend.get(), &cBackend::rgbColourChanged, mBackend.get(), [&order] { order.push_back("rgb"); });
    mBackend->setPressSetsLED(true);
    EXPECT_EQ(order, (std::vector<std::string>{"stored", "stored", "signal"})) << "press and LED stored first";
    order.clear();
    mBackend->setPressSetsLED(false);
    EXPECT_EQ(order, (std::vector<std::string>{"signal"}));
    order.clear();
    // With press-sets-LED switched off again only the press is stored, so there is one hand-over.
    // It comes before the change signal, so a listener to that signal already finds the new value
    // in the manager's tables.
    mBackend->setRgbColour(4);
    EXPECT_EQ(order, (std::vector<std::string>{"stored", "rgb"}));

    // MIDI always hands over; the IP set-up only stores; the writable flags never hand over.
    handOvers = HandOvers();
    mBackend->setMidi({1, 2});
    mBackend->setMidi({1, 2});
    EXPECT_EQ(handOvers->count(), 2);
    mBackend->setCustomIPAddress(QStringLiteral("10.0.0.1"));
    mBackend->setCustomIPPortNumber(80);
    mBackend->setCustomIPSendType(1);
    mBackend->setUsesIPSetup(true);
    EXPECT_EQ(handOvers->count(), 2);
    EXPECT_TRUE(mBackend->usesIPSetup());
}

// Every value the panel writes, written as QML writes it (through its property): the value
// reads back, its own change signal comes once, and it reaches the unit manager as its rule says
// (the IP set-up only with the message bytes; press-sets-LED only when made); the same value again
// does nothing but the message bytes, which are always handed over.
TEST_F(SoftControl, EveryWritableValueSignalsAndHandsOverByItsRule)
{
    // These three are only kept in the backend when they are written. They reach the manager
    // together with the message bytes, so the page has to write them first.
    const QStringList notHandedOver{QStringLiteral("customIPAddress"), QStringLiteral("customIPPortNumber"),
                                    QStringLiteral("customIPSendType")};
    // The function and the usage flags the page may set are not values of the setting.
    const QStringList notValues{QStringLiteral("functionIndex"), QStringLiteral("usesLEDColourChoice"),
                                QStringLiteral("usesIPSetup"),   QStringLiteral("usesRoomDivider"),
                                QStringLiteral("usesRoomIndex"), QStringLiteral("usesSourceNumber")};
    Load(Setting(cSCS::IP_MUTE));
    const QMetaObject& meta = cBackend::staticMetaObject;
    int values = 0;
    // Starting at propertyOffset leaves out what is inherited from QObject, such as objectName,
    // and walks only the backend's own properties. A writable property added later is therefore
    // tested without naming it here.
    for (int p = meta.propertyOffset(); p < meta.propertyCount(); ++p) {
        const QMetaProperty property = meta.property(p);
        const QString name = QString::fromLatin1(property.name());
        if (!property.isWritable() || notValues.contains(name))
            continue;
        SCOPED_TRACE(name.toStdString());
        ++values;
        const QVariant before = property.read(mBackend.get());
        QVariant after;
        // The new value has to differ from the current one, or the setter would do nothing. The
        // backend is not loaded again between properties, so each step starts from what the
        // earlier ones left. Press-sets-LED is false after the load, so toggling makes it true,
        // the direction that hands over.
        switch (before.userType()) {
        case QMetaType::Int: after = before.toInt() + 1; break;
        case QMetaType::Bool: after = !before.toBool(); break;
        case QMetaType::QString: after = QStringLiteral("10.0.0.1"); break;
        default: after = QVariant::fromValue(QList<int>{1, 2}); break;
        }
        QSignalSpy notified(mBackend.get(), property.notifySignal());
        auto handOvers = HandOvers();
        ASSERT_TRUE(property.write(mBackend.get(), after));
        EXPECT_EQ(property.read(mBackend.get()), after);
        EXPECT_EQ(notified.count(), 1);
        // Tested as more than zero because the number varies: press-sets-LED stores both the press
        // and the LED.
        EXPECT_EQ(handOvers->count() > 0, !notHandedOver.contains(name));
        notified.clear();
        handOvers->clear();
        ASSERT_TRUE(property.write(mBackend.get(), after));
        const bool always = name == QLatin1String("midi");
        EXPECT_EQ(notified.count(), always ? 1 : 0);
        EXPECT_EQ(handOvers->count() > 0, always);
    }
    // The count shows that the loop met the properties it should have. Adding or removing a
    // writable value changes it, and the author of that change then has to decide which of the two
    // lists above the property belongs to, if any.
    EXPECT_EQ(values, 34);
}

// ---- Drivers ----

TEST_F(SoftControl, DriversWriteThroughTheBackendOnceAndFollowIt)
{
    Load(Setting(cSCS::LEVEL_SENSING), cBackend::kLED);
    struct sCase
    {
        cAdaptingCCDriver* mDriver;
        int mMin;
        int mMax;
    };
    // The driver limits do not depend on the loaded function: the range drivers have their bounds
    // although a level-sensing LED is loaded, which has no level range.
    const sCase cases[] = {
        {mBackend->levelSensingOnDriver(), 0x4200, 0x9200}, {mBackend->levelSensingOffDriver(), 0x4200, 0x9200},
        {mBackend->levelSensingHoldDriver(), 0, 250},       {mBackend->levelRangeMinDriver(), 0x4400, 0x8A00},
        {mBackend->levelRangeMaxDriver(), 0x4400, 0x8A00},
    };
    for (const sCase& c : cases) {
        EXPECT_EQ(c.mDriver->min(), c.mMin);
        EXPECT_EQ(c.mDriver->max(), c.mMax);
        EXPECT_FALSE(c.mDriver->zeroAtMin());
        EXPECT_TRUE(c.mDriver->answered()) << "no hub driver to wait for";
        EXPECT_EQ(c.mDriver->parent(), mBackend.get());
    }
    auto handOvers = HandOvers();
    mBackend->levelSensingOnDriver()->setNetworkValue(0x9200);
    EXPECT_EQ(handOvers->count(), 0) << "equal: nothing";
    mBackend->levelSensingHoldDriver()->setNetworkValue(120);
    EXPECT_EQ(mBackend->levelSensingHold(), 120);
    EXPECT_EQ(handOvers->count(), 1);
    // 0x9300 lies above the driver's own maximum of 0x8A00 and is still stored as it is. Code that
    // writes through a driver has to keep to the limits itself.
    mBackend->levelRangeMinDriver()->setNetworkValue(0x9300);
    EXPECT_EQ(mBackend->levelRangeMin(), 0x9300) << "the editor clamps, not the driver";
    // This is the opposite direction: a value set on the backend has to reach the driver and be
    // signalled once, or an editor bound to the driver would keep showing the old one.
    QSignalSpy follow(mBackend->levelRangeMaxDriver(), &cAdaptingCCDriver::networkValueChanged);
    mBackend->setLevelRangeMax(0x6000);
    EXPECT_EQ(follow.count(), 1);
    EXPECT_EQ(mBackend->levelRangeMaxDriver()->networkValue(), 0x6000);
}

// ---- Popups ----

TEST_F(SoftControl, ChannelAndRoomPopups)
{
    Load(Setting(cSCS::IP_MUTE));
    mBackend->setInputChannel(2);
    // Without the right halves, cell 1 is hidden and has no text but stays in the list. The list
    // thus keeps eight items, and an item's position still equals its channel number in both
    // forms.
    for (bool rhs : {false, true}) {
        SCOPED_TRACE(rhs);
        std::unique_ptr<cGridSelectionTabsBackend> popup(mBackend->createInputChannelGridSelection(rhs));
        EXPECT_EQ(popup->title(), QStringLiteral("Select input channel"));
        EXPECT_EQ(popup->gridType(), 0);
        EXPECT_TRUE(popup->isSingleSelectionMode());
        ASSERT_EQ(popup->Grids().size(), 1);
        const cGridSelectionBackend& page = *popup->Grids()[0];
        EXPECT_EQ(page.title(), QStringLiteral("Inputs"));
        EXPECT_EQ(page.columns(), 8);
        EXPECT_EQ(page.itemWidth(), 100);
        EXPECT_EQ(page.itemHeight(), 30);
        const auto items = page.Items();
        ASSERT_EQ(items.size(), 8);
        EXPECT_EQ(items[0]->text(), rhs ? QStringLiteral("1/2: Ch0 Left") : QStringLiteral("1/2: Ch0"));
        EXPECT_EQ(items[1]->visible(), rhs);
        EXPECT_EQ(items[1]->text(), rhs ? QStringLiteral("1/2: Ch0 Right") : QString());
        EXPECT_TRUE(items[2]->highlighted());
        EXPECT_FALSE(items[3]->highlighted());
        EXPECT_EQ(items[4]->param1(), 4);
        EXPECT_EQ(items[4]->borderColour(), QColor(10, 20, 4));
    }

    // The zone-to popup highlights the zone-to channel; a choice sets only that.
    Load(Setting(cSCS::ZONE_XPOINT_MUTE));
    mBackend->setZoneToChannel(5);
    std::unique_ptr<cGridSelectionTabsBackend> zones(mBackend->createZoneToChannelGridSelection());
    EXPECT_EQ(zones->gridType(), 9);
    EXPECT_EQ(zones->title(), QStringLiteral("Select zone channel"));
    const auto zoneItems = zones->Grids()[0]->Items();
    ASSERT_EQ(zoneItems.size(), 8);
    EXPECT_TRUE(zoneItems[5]->highlighted());
    EXPECT_EQ(zoneItems[2]->text(), QStringLiteral("3/4: Ch2"));
    EXPECT_FALSE(zoneItems[3]->visible());
    auto handOvers = HandOvers();
    // The grid type decides which value a choice goes to; 9 is the type that the zone-to popup was
    // built with. The zone-from channel has to stay at 0.
    mBackend->gridItemChosen(9, 6, 0);
    EXPECT_EQ(mBackend->zoneToChannel(), 6);
    EXPECT_EQ(mBackend->zoneFromChannel(), 0);
    mBackend->gridItemChosen(9, 6, 0);
    EXPECT_EQ(handOvers->count(), 1) << "an unchanged choice hands nothing over";
    mBackend->gridItemChosen(15, 1, 0);
    EXPECT_EQ(handOvers->count(), 1) << "an unknown grid type does nothing";

    std::unique_ptr<cGridSelectionTabsBackend> groups(mBackend->createGroupChannelGridSelection());
    EXPECT_EQ(groups->title(), QStringLiteral("Select Control Group"));
    EXPECT_EQ(groups->Grids()[0]->Items().size(), 32);

    // Rooms: 16 in 4 columns; Room B from 1, Room A up to 14.
    Load(Setting(0));
    // The function is reached by a change from Unused and not by a load, so that the reset values
    // apply: the low room 0 and the high room 15, which are the highlighted rooms expected in the
    // table.
    mBackend->setFunctionIndex(cSCS::ROOM_COMBINE);
    struct sRoomCase
    {
        cGridSelectionTabsBackend* (cBackend::*mBuild)();
        int mGridType;
        int mFirst;
        int mLast;
        int mCurrent;
    };
    const sRoomCase rooms[] = {{&cBackend::createRoomGridSelection, 11, 0, 15, 0},
                               {&cBackend::createRoomHighGridSelection, 12, 1, 15, 15},
                               {&cBackend::createRoomLowGridSelection, 13, 0, 14, 0}};
    for (const sRoomCase& r : rooms) {
        std::unique_ptr<cGridSelectionTabsBackend> popup(((*mBackend).*r.mBuild)());
        EXPECT_EQ(popup->title(), QStringLiteral("Select Room"));
        EXPECT_EQ(popup->gridType(), r.mGridType);
        const auto items = popup->Grids()[0]->Items();
        ASSERT_EQ(items.size(), 16);
        EXPECT_EQ(popup->Grids()[0]->columns(), 4);
        EXPECT_EQ(items[15]->text(), QStringLiteral("Room 16"));
        // The 16 rooms are present in each popup, and those outside the range are only made
        // unselectable. An item's position therefore stays equal to its room number.
        for (int room = 0; room < 16; ++room) {
            EXPECT_EQ(items[room]->selectable(), room >= r.mFirst && room <= r.mLast) << room;
            EXPECT_EQ(items[room]->highlighted(), room == r.mCurrent) << room;
        }
    }
    handOvers = HandOvers();
    // Room 0 is not selectable in this popup, but the backend limits the value itself as well. The
    // 0 becomes 1, so the choice of 1 that follows is no change and the count stays at one.
    mBackend->gridItemChosen(12, 0, 0);
    EXPECT_EQ(mBackend->roomIndexHigh(), 1) << "a delivered 0 becomes 1";
    mBackend->gridItemChosen(12, 1, 0);
    EXPECT_EQ(handOvers->count(), 1);
}

TEST_F(SoftControl, PresetTrackSourceAndPagingPopups)
{
    Load(Setting(0));
    mBackend->setFunctionIndex(cSCS::ROOM_COMBINE);
    std::unique_ptr<cGridSelectionTabsBackend> divided(mBackend->createDividedSceneGridSelection());
    EXPECT_EQ(mUnit.mScenePicker.mTitle, QStringLiteral("Select Divided Preset"));
    EXPECT_EQ(mUnit.mScenePicker.mGridType, 6);
    EXPECT_TRUE(mUnit.mScenePicker.mNone);
    EXPECT_TRUE(mUnit.mScenePicker.mNoneActive) << "none at 0xFFFF";
    EXPECT_TRUE(mUnit.mScenePicker.mEmpties);
    // The backend has to name itself as the receiver, since the popup returns the choice to that
    // object. The calls to gridItemChosen below stand in for the popup.
    EXPECT_EQ(mUnit.mSceneReceiver, mBackend.get());
    // "None" delivers -1; the record carries it as 0xFFFF.
    mBackend->gridItemChosen(6, -1, -1);
    EXPECT_EQ(mBackend->dividedSceneIndex(), -1);
    // The two sides differ on purpose after "None": the backend reads back -1, and the same value
    // in the record's unsigned 16 bits is 0xFFFF. Code that compares the two has to convert first.
    EXPECT_EQ(mManager->GetSoftSwitchSetting(0, 7, true).mData.mRoomDivider.mDividedScene, 0xFFFF);
    mBackend->gridItemChosen(7, 4, 0);
    std::unique_ptr<cGridSelectionTabsBackend> combined(mBackend->createCombinedSceneGridSelection());
    EXPECT_EQ(mUnit.mScenePicker.mTitle, QStringLiteral("Select Combined Preset"));
    EXPECT_EQ(mUnit.mScenePicker.mCurrent, 4);
    EXPECT_FALSE(mUnit.mScenePicker.mNoneActive);
    std::unique_ptr<cGridSelectionTabsBackend> preset(mBackend->createSceneHighGridSelection());
    EXPECT_EQ(mUnit.mScenePicker.mTitle, QStringLiteral("Select Preset"));
    // Type 5 is also the type of the paging popup. The two do not clash, because a single choice
    // arrives through gridItemChosen and the paging zones through gridItemsChosen.
    EXPECT_EQ(mUnit.mScenePicker.mGridType, 5);
    EXPECT_FALSE(mUnit.mScenePicker.mNone);
    Load(Setting(cSCS::AUDIO_PLAYBACK));
    mBackend->setAudioTrackIndex(3);
    std::unique_ptr<cGridSelectionTabsBackend> track(mBackend->createTrackGridSelection());
    EXPECT_EQ(mUnit.mTrackPicker, qMakePair(10, 3));

    // Sources: a room function whose room has no configured zone has none.
    Load(Setting(cSCS::ROOM_SOURCE));
    EXPECT_FALSE(mBackend->zoneOrRoomHasValidSources());
    std::unique_ptr<cGridSelectionTabsBackend> sources(mBackend->createSourceGridSelection());
    EXPECT_EQ(sources->title(), QStringLiteral("Select Source Index"));
    EXPECT_EQ(sources->gridType(), 14);
    EXPECT_TRUE(sources->Grids()[0]->Items().isEmpty());
    // The source label names a zone the unit does not have.
    cSCS zoneSource = Setting(cSCS::ZONE_SOURCE);
    // Zone 70 is outside even a unit of 64 zones, and both numbers are shown counting from one:
    // source 2 as 3 and zone 70 as 71. Zone 63 is the last valid one, so the label is then empty.
    zoneSource.mData.mZoneControlSourceSelection = {70, 2};
    mUnit.mZoneCount = 64;
    Load(zoneSource);
    EXPECT_EQ(mBackend->sourceNumberLabel(), QStringLiteral("3: (Invalid zone 71)"));
    mBackend->setZoneChannel(63);
    EXPECT_TRUE(mBackend->sourceNumberLabel().isEmpty());
    // Back to eight zones, because the paging list checked below has one flag for each zone of the
    // unit.
    mUnit.mZoneCount = 8;

    // Paging: zones 0 and 2, zone 2 the left of a pair, set flags 0, 2 and 3.
    Load(Setting(cSCS::PAGING));
    EXPECT_EQ(mBackend->pagingZonesLabel(), QStringLiteral("No Zones Set"));
    std::vector<std::string> order;
    QObject::connect(mManager, &cIPCUnitManager::SwitchSettingChangedInternalSignal, mBackend.get(),
                     [&order] { order.push_back("stored"); });
    QObject::connect(mBackend.get(), &cBackend::pagingZonesLabelChanged, mBackend.get(),
                     [&order] { order.push_back("label"); });
    // A choice names only the left half of a pair, since the right half is hidden in the popup.
    // The backend adds the other half: zone 2 brings zone 3 with it, and the label, counting from
    // one, reads 1,3,4.
    mBackend->gridItemsChosen(5, {0, 2});
    EXPECT_EQ(mBackend->PagingZones(), (QList<bool>{true, false, true, true, false, false, false, false}));
    EXPECT_EQ(mBackend->pagingZonesLabel(), QStringLiteral("Zn 1,3,4"));
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), "label") << "the label after the hand-over";
    const cSCS stored = mManager->GetSoftSwitchSetting(0, 7, true);
    EXPECT_TRUE(stored.mData.mPaging.mZones[3]);
    EXPECT_FALSE(stored.mData.mPaging.mZones[4]);
    std::unique_ptr<cGridSelectionTabsBackend> paging(mBackend->createPagingZonesGridSelection());
    EXPECT_EQ(paging->title(), QStringLiteral("Select Paging Zone Channels"));
    EXPECT_EQ(paging->gridType(), 5);
    EXPECT_TRUE(paging->isSingleParamMode());
    const auto pagingItems = paging->Grids()[0]->Items();
    // A zone already set starts as selected, so that confirming the popup without a click keeps
    // it. Its initial state is held separately from the current one.
    EXPECT_TRUE(pagingItems[0]->selected());
    EXPECT_TRUE(pagingItems[0]->initialSelected());
    EXPECT_FALSE(pagingItems[1]->selected());
    EXPECT_FALSE(pagingItems[0]->hasBorderColour());
    EXPECT_FALSE(pagingItems[3]->visible());
    {
        cExpectErrorTraces reported(".*Paging zone 99 outside.*");
        // A choice replaces the whole selection and does not add to it. Zone 99 is reported and
        // skipped, zone 1 is still taken, and zones 0, 2 and 3 from before are gone, which leaves
        // "Zn 2".
        mBackend->gridItemsChosen(5, {99, 1});
    }
    EXPECT_EQ(mBackend->pagingZonesLabel(), QStringLiteral("Zn 2"));

    struct sLabelCase
    {
        std::vector<int> mZones;
        const char* mLabel;
    };
    // The label names at most four zones and marks the rest with dots: six zones give "Zn
    // 1,2,3,4...". The text therefore cannot be used to find out which zones are set.
    const sLabelCase labels[] = {
        {{}, "No Zones Set"}, {{1, 3}, "Zn 2,4"}, {{0, 1, 2, 3, 4, 5}, "Zn 1,2,3,4..."}, {{63}, "Zn 64"}};
    for (const sLabelCase& l : labels) {
        bool zones[64] = {};
        for (int z : l.mZones)
            zones[z] = true;
        // The zones come either as an array, which must have 64 entries, or as a list, with null
        // for the one not used. An empty list counts as no zones.
        EXPECT_EQ(cBackend::PagingZonesLabel(zones, nullptr), QString::fromLatin1(l.mLabel));
    }
    const QList<bool> empty;
    EXPECT_EQ(cBackend::PagingZonesLabel(nullptr, &empty), QStringLiteral("No Zones Set"));
}

// ---- The hand-over against the offline unit ----

TEST_F(SoftControl, HandOverStoresAndSendsToTheUnit)
{
    // RQC key at (strip 1, position 1) is key 7; its press becomes Zone Mute of zone 2.
    EXPECT_EQ(cIPCUnitManager::SoftControlKeyFor(N::RQ_C_TYPE, 1, 1), 7);
    EXPECT_EQ(cIPCUnitManager::SoftControlKeyFor(N::RQ_C_TYPE, 4, 3), 18);
    EXPECT_EQ(cIPCUnitManager::SoftControlKeyFor(N::RQ_D_TYPE, 2, 2), 18);
    EXPECT_EQ(cIPCUnitManager::SoftControlKeyFor(N::RQ_D_TYPE, 0, 5), 22);
    EXPECT_EQ(cIPCUnitManager::SoftControlKeyFor(N::RQ_A_TYPE, 0, 1), 1);
    // On a GPIO remote the key is the strip alone. The position tells the input (0) from the
    // output (1), so both share one number: (3, 1) is key 3.
    EXPECT_EQ(cIPCUnitManager::SoftControlKeyFor(N::IP_GPIO_TYPE, 3, 1), 3);

    Load(Setting(0), cBackend::kPress, N::RQ_C_TYPE, true);
    mBackend->setFunctionIndex(cSCS::ZONE_MUTE);
    mBackend->setZoneChannel(2);
    Settle();
    // The key is added to the first parameter of its kind, so key 7 on layer 0 is parameter 4197
    // for the press and 4425 for the LED. The bytes are written out here so that a change of the
    // record's layout is noticed.
    EXPECT_EQ(ReadBack("RQC Manager 01", UWORD(4190 + 7)), (tBytes{2, 1, 0, 2, 0, 0}));
    EXPECT_EQ(ReadBack("RQC Manager 01", UWORD(4418 + 7)), (tBytes{2, 1, 0, 2, 0, 0})) << "the LED follows";

    // A level function is no LED setting: the LED becomes Unused.
    mBackend->setFunctionIndex(cSCS::ZONE_LEVEL_UP);
    Settle();
    // The expected record is a default setting, packed. An Unused LED has to be sent to the unit
    // like any other value, or the unit would keep showing the mute stored before.
    EXPECT_EQ(ReadBack("RQC Manager 01", UWORD(4418 + 7)), Packed(cSCS()));
    const cSCS press = mManager->GetSoftSwitchSetting(0, 7, true);
    EXPECT_EQ(press.mFunction, cSCS::ZONE_LEVEL_UP);
    EXPECT_EQ(press.mData.mLevel.mRangeMinimum, 0x4400);
    EXPECT_EQ(press.mData.mLevel.mRangeMaximum, 0x8A00);
    EXPECT_TRUE(press.mData.mLevel.mMinusInfinityAtMinimum);

    // Nothing for a backend without a control, or a null one.
    auto handOvers = HandOvers();
    mManager->ApplySoftControlSettingBeingConfigured(nullptr);
    cBackend idle(mUnit, *mManager);
    mManager->ApplySoftControlSettingBeingConfigured(&idle);
    EXPECT_EQ(handOvers->count(), 0);

    // The level-sensing LED of slot 4: an off threshold of 0x4200 is the record's 0xB000.
    Select(N::LEVEL_SENSING_TYPE, 0);
    // A separate backend is used, so the fixture's own one keeps its RQC key while the manager now
    // has the level-sensing surface selected.
    cBackend sensing(mUnit, *mManager);
    cSCS sensingLED = Setting(cSCS::LEVEL_SENSING);
    sensingLED.mData.mLevelSensing = {1, 0, 0, 0, 0};
    sensing.setFromSoftControlSetting(N::LEVEL_SENSING_TYPE, 4, 0, cBackend::kLED, sensingLED, true);
    // Each of the two setters hands over the whole setting, so the second record has to contain
    // the threshold of the first. The threshold is stored as the distance from 0x9200: 0x4200 -
    // 0x9200 = -0x5000.
    sensing.setLevelSensingOff(0x4200);
    sensing.setInputChannel(3);
    Settle();
    const tBytes record = ReadBack("level Sensing Soft Switch Manager", UWORD(4116 + 4));
    const cSCS ledSetting = mManager->GetSoftLEDSetting(0, 4);
    EXPECT_EQ(ledSetting.mData.mLevelSensing.mOffLevel, SWORD(-0x5000));
    EXPECT_EQ(UWORD(ledSetting.mData.mLevelSensing.mOffLevel), 0xB000);
    EXPECT_EQ(ledSetting.mData.mLevelSensing.mChannel, 3);
    EXPECT_EQ(record, Packed(ledSetting));

    // A GPIO remote's input set to Paging gives its output the same setting, also when the zones
    // change afterwards (a Paging replacing a Paging keeps the output following it).
    Select(N::IP_GPIO_TYPE, 0);
    cBackend input(mUnit, *mManager);
    input.setFromSoftControlSetting(N::IP_GPIO_TYPE, 2, 0, cBackend::kPress, cSCS(), false);
    input.setFunctionIndex(cSCS::PAGING);
    // The function is Paging already, so this hand-over replaces one Paging setting with another.
    // The output has to receive the new zones too, and its record, parameter 4130 + 2, is compared
    // with the input's setting.
    input.gridItemsChosen(5, {1});
    Settle();
    const cSCS paging = mManager->GetSoftSwitchSetting(0, 2, true);
    EXPECT_EQ(paging.mFunction, cSCS::PAGING);
    EXPECT_TRUE(mManager->GetSoftLEDSetting(0, 2) == paging);
    EXPECT_EQ(ReadBack("IPGPIO Manager 01", UWORD(4130 + 2)), Packed(paging));
}

// The record holds 50 message bytes and 16 address bytes (15 characters and the NUL): a longer
// list or address is cut and reported, never written past the record.
TEST_F(SoftControl, LongMIDIListAndAddressAreCutAndReported)
{
    QList<int> sixty;
    for (int i = 0; i < 60; ++i)
        sixty.append(0x100 + i); // only the low byte travels
    Load(Setting(0));
    mBackend->setFunctionIndex(cSCS::IP_CONTROL);
    // The address and the port have to be set before the bytes, because writing them hands nothing
    // over. The setMidi call below carries all three to the manager, which is why both error
    // reports are expected there and not here.
    mBackend->setCustomIPAddress(QStringLiteral("192.168.100.12345678"));
    mBackend->setCustomIPPortNumber(5000);
    {
        cExpectErrorTraces cut(".*(IP address of 20 characters cut to 15|MIDI string of 60 bytes cut to 50).*", 2);
        mBackend->setMidi(sixty);
    }
    const cSCS ip = mManager->GetSoftSwitchSetting(0, 7, true);
    EXPECT_EQ(ip.mData.mCustomIP.mLength, 50);
    // The low byte of 0x100 + 49 is 49, so the last byte that fits shows both rules: the list is
    // cut at 50 entries, and only the low byte of an entry is stored.
    EXPECT_EQ(ip.mData.mCustomIP.mData[49], 49);
    // The address has 20 characters; the first 15 are kept and the sixteenth byte is the closing
    // NUL, so reading it as a C string ends inside the field.
    EXPECT_EQ(std::string(ip.mData.mCustomIP.mAddress), "192.168.100.123");
    EXPECT_EQ(ip.mData.mCustomIP.mPort, 5000);

    mBackend->setFunctionIndex(cSCS::EXTERNAL_CONTROL);
    {
        cExpectErrorTraces cut(".*MIDI string of 60 bytes cut to 50.*");
        mBackend->setMidi(sixty);
    }
    const cSCS midi = mManager->GetSoftSwitchSetting(0, 7, true);
    EXPECT_EQ(midi.mData.mMIDIString.mLength, 50);
    EXPECT_EQ(midi.mData.mMIDIString.mData[0], 0);
    // What came back loads whole.
    Load(midi);
    EXPECT_EQ(mBackend->midi().size(), 50);
}

// ---- Selecting the control being configured ----

/// The four change signals of the manager's configuration, counted.
struct sConfigSpies
{
    explicit sConfigSpies(cIPCUnitManager* manager)
        : mPress(manager, &cIPCUnitManager::softControlSettingBeingConfiguredPressChanged)
        , mRelease(manager, &cIPCUnitManager::softControlSettingBeingConfiguredReleaseChanged)
        , mLED(manager, &cIPCUnitManager::softControlSettingBeingConfiguredLEDChanged)
        , mRotary(manager, &cIPCUnitManager::continuousControlSettingBeingConfiguredChanged)
    {
    }
    // The order is press, release, LED, rotary, and the expected lists in the tests have to follow
    // it: {1, 1, 1, 0} is a selection of a key, {0, 0, 0, 1} one of a rotary.
    std::vector<int> Counts() const { return {mPress.count(), mRelease.count(), mLED.count(), mRotary.count()}; }
    QSignalSpy mPress;
    QSignalSpy mRelease;
    QSignalSpy mLED;
    QSignalSpy mRotary;
};

TEST_F(SoftControl, SelectingAKeyMakesItsBackendsFromTheStoredSettings)
{
    // RQC: a mute key whose LED is the same mute (key 8), and a level key with an Unused LED (key 9).
    mManager->SetSoftSwitchSetting(0, 8, true, ZoneMute(3));
    mManager->SetSoftLEDSetting(0, 8, ZoneMute(3));
    mManager->SetSoftSwitchSetting(0, 8, false, ZoneMute(4));
    mManager->SetSoftSwitchSetting(0, 9, true, Setting(cSCS::ZONE_LEVEL_UP));
    mManager->SetSoftSwitchSetting(0, 10, true, ZoneMute(1));
    mManager->SetSoftLEDSetting(0, 10, ZoneMute(2));
    Settle();

    struct sCase
    {
        int mStrip;
        int mKey;
        int mPressCode;
        bool mPressSetsLED;
    };
    const sCase cases[] = {
        {2, 8, cSCS::ZONE_MUTE, true},     // the LED equals the press
        {3, 9, cSCS::ZONE_LEVEL_UP, true}, // a level key with an Unused LED
        {4, 10, cSCS::ZONE_MUTE, false},   // the LED shows another mute
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.mKey);
        // New spies for each case, made before the selection, so the counts belong to that one
        // call.
        sConfigSpies spies(mManager);
        mManager->setSoftControlBeingConfigured(c.mStrip, 1);
        EXPECT_EQ(mManager->KeyBeingConfigured(), c.mKey);
        EXPECT_EQ(spies.Counts(), (std::vector<int>{1, 1, 1, 0}));
        cBackend* press = mManager->softControlSettingBeingConfiguredPress();
        cBackend* release = mManager->softControlSettingBeingConfiguredRelease();
        cBackend* led = mManager->softControlSettingBeingConfiguredLED();
        ASSERT_TRUE(press && release && led);
        EXPECT_EQ(press->Kind(), cBackend::kPress);
        EXPECT_EQ(release->Kind(), cBackend::kRelease);
        EXPECT_EQ(led->Kind(), cBackend::kLED);
        EXPECT_EQ(press->switchIndex(), c.mStrip);
        EXPECT_EQ(press->switchLocation(), 1);
        EXPECT_EQ(press->functionIndex(), c.mPressCode);
        EXPECT_EQ(press->pressSetsLED(), c.mPressSetsLED);
        // Key 8 is the only one of the three with a release setting of its own; the others have to
        // read as Unused and not repeat their press.
        EXPECT_EQ(release->functionIndex(), c.mKey == 8 ? int(cSCS::ZONE_MUTE) : int(cSCS::UNUSED));
    }

    // A new selection replaces the backends; the old ones go with the event loop.
    QPointer<cBackend> old = mManager->softControlSettingBeingConfiguredPress();
    mManager->setSoftControlBeingConfigured(2, 1);
    // The old backend is deleted only later, so it still exists here and its address cannot have
    // been given to the new one. The comparison therefore proves that a new object was made.
    EXPECT_NE(mManager->softControlSettingBeingConfiguredPress(), old.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());

    // (-1, -1) drops them without a signal.
    {
        sConfigSpies spies(mManager);
        mManager->setSoftControlBeingConfigured(-1, -1);
        EXPECT_EQ(spies.Counts(), (std::vector<int>{0, 0, 0, 0}));
        EXPECT_EQ(mManager->softControlSettingBeingConfiguredPress(), nullptr);
        EXPECT_EQ(mManager->softControlSettingBeingConfiguredRelease(), nullptr);
        EXPECT_EQ(mManager->softControlSettingBeingConfiguredLED(), nullptr);
        EXPECT_EQ(mManager->KeyBeingConfigured(), -1);
    }

    // A layer past the surface's reads as Unused, never as another layer's setting.
    mManager->setLayerToConfigure(mManager->totalLayers());
    mManager->setSoftControlBeingConfigured(2, 1);
    ASSERT_NE(mManager->softControlSettingBeingConfiguredPress(), nullptr);
    EXPECT_EQ(mManager->softControlSettingBeingConfiguredPress()->functionIndex(), cSCS::UNUSED);
    mManager->setLayerToConfigure(0);
}

TEST_F(SoftControl, ChangesInThePanelAreStoredAndTheBackendsShowWhatWasStored)
{
    mManager->setSoftControlBeingConfigured(2, 1); // key 8
    cBackend* press = mManager->softControlSettingBeingConfiguredPress();
    // Both pointers are kept through the changes below. A stored change has to load the same LED
    // backend again and not replace it, or the page would hold an object that is about to be
    // deleted.
    cBackend* led = mManager->softControlSettingBeingConfiguredLED();
    ASSERT_TRUE(press && led);
    ASSERT_TRUE(press->pressSetsLED()) << "Unused press and LED match";

    // A mute that sets the LED stores the same LED, and the LED backend reloads to show it.
    press->setFunctionIndex(cSCS::ZONE_MUTE);
    press->setZoneChannel(5);
    // The LED backend shows the stored value only after the queued signals have been delivered, so
    // Settle has to come before the checks.
    Settle();
    EXPECT_TRUE(mManager->GetSoftLEDSetting(0, 8) == mManager->GetSoftSwitchSetting(0, 8, true));
    EXPECT_EQ(led->functionIndex(), cSCS::ZONE_MUTE);
    EXPECT_EQ(led->zoneChannel(), 5);
    EXPECT_TRUE(press->pressSetsLED());

    // A level key is no LED setting: Unused is stored and shown.
    press->setFunctionIndex(cSCS::ZONE_LEVEL_UP);
    Settle();
    EXPECT_EQ(mManager->GetSoftLEDSetting(0, 8).mFunction, cSCS::UNUSED);
    EXPECT_EQ(led->functionIndex(), cSCS::UNUSED);

    // A change made elsewhere (another editor, a recall) reaches the open panel too.
    mManager->NewSwitchSetting(0, 8, false, ZoneMute(7));
    emit mManager->SwitchSettingChangedInternalSignal(0, 8, 1);
    Settle();
    EXPECT_EQ(mManager->softControlSettingBeingConfiguredRelease()->functionIndex(), cSCS::ZONE_MUTE);
    EXPECT_EQ(mManager->softControlSettingBeingConfiguredRelease()->zoneChannel(), 7);

    // A front-panel Zone Source Selector keeps the whole 16-bit range minimum.
    Select(N::FRONT_PANEL_TYPE, 0);
    mManager->setSoftControlBeingConfigured(0, 0);
    // A new selection makes new backends, so the earlier press pointer must not be used any more
    // and is fetched again.
    press = mManager->softControlSettingBeingConfiguredPress();
    ASSERT_NE(press, nullptr);
    const int key = mManager->KeyBeingConfigured();
    press->setFunctionIndex(cSCS::ZONE_SOURCE_SELECTOR);
    press->setLevelRangeMax(0x8000);
    press->setLevelRangeMin(0x4400);
    Settle();
    const cSCS selector = mManager->GetSoftSwitchSetting(0, UWORD(key), true);
    EXPECT_EQ(selector.mFunction, cSCS::ZONE_SOURCE_SELECTOR);
    // 0x4400 has nothing in its low byte, so a record that kept only eight bits would return 0
    // here.
    EXPECT_EQ(selector.mData.mZoneControlSource.mRangeMinimum, 0x4400);
    EXPECT_EQ(press->levelRangeMin(), 0x4400);
}

TEST_F(SoftControl, GPIOInputsAndOutputsGetTheirOwnBackends)
{
    Select(N::IP_GPIO_TYPE, 0);
    cSCS paging = Setting(cSCS::PAGING);
    paging.mData.mPaging.mZones[0] = true;
    // Input 2 pages and input 3 does not. The outputs with the same numbers are judged by these
    // input settings, which is why they have to be stored before an output is selected.
    mManager->SetSoftSwitchSetting(0, 2, true, paging);
    mManager->SetSoftSwitchSetting(0, 3, true, ZoneMute(1));
    Settle();

    struct sCase
    {
        int mStrip;
        int mPosition;
        bool mPress; // press and release made
        bool mLED;
    };
    const sCase cases[] = {
        {2, 0, true, false},  // an input: press and release only
        {2, 1, false, false}, // an output whose input pages: nothing to configure
        {3, 1, false, true},  // any other output: its LED only
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.mStrip * 10 + c.mPosition);
        sConfigSpies spies(mManager);
        mManager->setSoftControlBeingConfigured(c.mStrip, c.mPosition);
        EXPECT_EQ(spies.Counts(), (std::vector<int>{1, 1, 1, 0})) << "signalled even with no backend";
        cBackend* press = mManager->softControlSettingBeingConfiguredPress();
        EXPECT_EQ(press != nullptr, c.mPress);
        EXPECT_EQ(mManager->softControlSettingBeingConfiguredRelease() != nullptr, c.mPress);
        EXPECT_EQ(mManager->softControlSettingBeingConfiguredLED() != nullptr, c.mLED);
        if (press) {
            EXPECT_FALSE(press->pressSetsLED());
            EXPECT_EQ(press->functionIndex(), cSCS::PAGING);
        }
        // The pointer is null for an input and for the output of a paging input, so a page has to
        // test it before use even though the change signal was sent.
        if (cBackend* led = mManager->softControlSettingBeingConfiguredLED()) {
            EXPECT_EQ(led->Kind(), cBackend::kLED);
        }
    }
}

TEST_F(SoftControl, SelectingARotaryAndDisablingTheConfiguration)
{
    cIPCtlrContinuousControllerSetting preset;
    preset.mFunction = cIPCtlrContinuousControllerSetting::PRESET_SELECT;
    // A preset is stored as its number times 100, the scale that the change to presets 3 to 7
    // below also shows, so this range covers presets 1 to 2.
    preset.mRangeMinimum = 100;
    preset.mRangeMaximum = 200;
    mManager->SetContinuousControllerSetting(0, 7, preset);
    Settle();

    mManager->setSoftControlBeingConfigured(2, 1);
    cBackend* press = mManager->softControlSettingBeingConfiguredPress();
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(mManager->continuousControlSettingBeingConfigured(), nullptr);

    // RQC strip 1, upper rotary = rotary 7: the soft backends stay allocated but inactive.
    {
        sConfigSpies spies(mManager);
        mManager->setContinuousControlBeingConfigured(1, 0);
        EXPECT_EQ(spies.Counts(), (std::vector<int>{0, 0, 0, 1}));
    }
    EXPECT_EQ(mManager->RotaryBeingConfigured(), 7);
    EXPECT_EQ(mManager->KeyBeingConfigured(), -1);
    // Selecting a rotary disables the key's backends but does not replace them, so a page that
    // still holds the press pointer can read it and finds it inactive.
    EXPECT_EQ(mManager->softControlSettingBeingConfiguredPress(), press);
    EXPECT_FALSE(press->active());
    cIPCContinuousControlSettingBackend* rotary = mManager->continuousControlSettingBeingConfigured();
    ASSERT_NE(rotary, nullptr);
    EXPECT_EQ(rotary->ccIndex(), 7);
    EXPECT_EQ(rotary->functionIndex(), cIPCtlrContinuousControllerSetting::PRESET_SELECT);

    // Presets 3 to 7 are stored as the range 300 to 700.
    rotary->setSceneIndexLow(3);
    rotary->setSceneIndexHigh(7);
    Settle();
    const cIPCtlrContinuousControllerSetting stored = mManager->GetContinuousControllerSetting(0, 7);
    EXPECT_EQ(stored.mRangeMinimum, 300);
    EXPECT_EQ(stored.mRangeMaximum, 700);

    // A rotary past the surface's loads the default setting.
    mManager->setContinuousControlBeingConfigured(40, 1);
    ASSERT_NE(mManager->continuousControlSettingBeingConfigured(), nullptr);
    // The pointer taken before the selection is still used: there is one rotary backend, which
    // loads a new setting each time. Rotary 40 does not exist, so it must show the default and not
    // the presets stored for rotary 7.
    EXPECT_EQ(rotary->functionIndex(), 0);
    EXPECT_EQ(rotary->Setting().mRangeMaximum, 0xFFFF);

    // (-1, -1) on the rotary path emits nothing and leaves the soft backends disabled.
    {
        sConfigSpies spies(mManager);
        mManager->setContinuousControlBeingConfigured(-1, -1);
        EXPECT_EQ(spies.Counts(), (std::vector<int>{0, 0, 0, 0}));
        EXPECT_FALSE(press->active());
    }

    // Disabling: everything inactive, both numbers -1, the four signals, backends kept.
    mManager->setContinuousControlBeingConfigured(1, 0);
    sConfigSpies spies(mManager);
    mManager->disableControlBeingConfigured();
    EXPECT_EQ(spies.Counts(), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(mManager->continuousControlSettingBeingConfigured(), nullptr);
    EXPECT_EQ(mManager->softControlSettingBeingConfiguredPress(), press);
    EXPECT_FALSE(press->active());
    EXPECT_EQ(mManager->KeyBeingConfigured(), -1);
    EXPECT_EQ(mManager->RotaryBeingConfigured(), -1);
}

// Let go of by its owner, the manager leaves the registry at once but keeps what the page may
// still hold until the event loop deletes it: the displays, the setting backends and the tables,
// whole; then they go with it.
TEST_F(SoftControl, ALetGoManagerKeepsWhatThePageHoldsUntilItGoes)
{
    mManager->setSoftControlBeingConfigured(1, 1); // key 7
    // QPointers become null when their object is deleted, so the same variables can show first
    // that the objects are still there and at the end that they are gone.
    const QPointer<cBackend> press = mManager->softControlSettingBeingConfiguredPress();
    const QPointer<cIPCItemDisplay> display = mManager->getSwitchItemDisplay(1, 1);
    const QPointer<cIPCContinuousControlSettingBackend> rotary = mManager->ContinuousControlBackend();
    ASSERT_TRUE(press && display && rotary);

    mManager->UnregisterAndDeleteLater();
    EXPECT_EQ(mManager->getSwitchItemDisplay(1, 1), display.data());
    ASSERT_EQ(mManager->softControlSettingBeingConfiguredPress(), press.data());
    EXPECT_EQ(mManager->totalLayers(), 6);
    // A value the panel writes meanwhile is kept in the tables, none written past them.
    press->setFunctionIndex(cSCS::ZONE_MUTE);
    // After unregistering there is no link to the unit left to rely on, so the tables are checked
    // and not the unit's record. The write has to find them still at their full size.
    EXPECT_EQ(mManager->GetSoftSwitchSetting(0, 7, true).mFunction, cSCS::ZONE_MUTE);

    // The hub lets go of it again with itself: harmless.
    mBackend.reset();
    mHub->UnregisterAndDeleteLater();
    // Both pointers are cleared because the objects go with the next event delivery. TearDown
    // tests mHub and would otherwise let go of a hub that no longer exists.
    mHub = nullptr;
    mManager = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(press.isNull());
    EXPECT_TRUE(display.isNull());
    EXPECT_TRUE(rotary.isNull());
    // Runs the framework once more after the manager is gone, so anything still addressed to it
    // would show up inside this test.
    Settle();
}

} // namespace
} // namespace IPCSoftControlSettingTest
