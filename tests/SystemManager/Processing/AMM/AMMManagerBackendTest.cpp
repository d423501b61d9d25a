// The automatic mic mixer's backends against its hub alone (no unit behind it): the assignment
// list both ways, the popup, the counts, the gains and the side-chain filter. The test thread
// stands in for the unit by setting the drivers' values as the hub would.
#include "SystemManager/Processing/AMM/AMMManagerBackend.h"

#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHubDrivers.h"

#include "tests/SystemManager/Core/HubFixture.h"
#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/support/TestSupport.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The tests here share one data form, the assignment list: one slot per input, cut into equal runs
// of inputs / AMMs slots, one run per AMM in order. A slot holds a zero-based input number, or
// this value when nothing is assigned. With 64 inputs and 4 AMMs a run is 16 slots, so AMM 1 has
// positions 16 to 31. A test sets a list on the assignments driver as if the unit had sent it, or
// makes a choice as the popup would, then reads back the inputs of each AMM and the AMM of each
// input.
constexpr int kEmpty = cAMMManagerBackend::kEmptySlot;

// Gives the manager its input count and nothing else: there are no zones and the channel backends
// are null, so popup items show a number with no name after it.
class cAMMUnit : public vntest::cStubConnectedUnit
{
public:
    explicit cAMMUnit(int inputs)
        : mInputs(inputs)
    {
    }
    /// No unit object stands behind the hub: it is left without a target.
    std::string ConnectedUnitPath(const char*) const override { return std::string(); }
    int unitNumberOfInputs() const override { return mInputs; }
    int numberOfZones() const override { return 0; }
    QObject* inputChannelBackend(int) const override { return nullptr; }
    QObject* zoneChannelBackend(int) const override { return nullptr; }

private:
    int mInputs;
};

class AMMManager : public vntest::cHubFixture
{
protected:
    // Can be called several times in one test. Each call replaces the unit and the manager, so
    // backend and driver pointers taken before it must not be used after it. With amms 0 the count
    // driver is left untouched, as it is before the unit has answered.
    void Make(int inputs, int amms)
    {
        // The hub's name is unique: the last manager goes first.
        mManager.reset();
        // No event loop runs here, so pending deferred deletes are carried out by hand; otherwise
        // an old manager still waiting for deletion could hold the hub's name when the next one is
        // made.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // This destroys the previous unit. It must come after the old manager is gone, because
        // that manager was built on a reference to it.
        mUnit = std::make_unique<cAMMUnit>(inputs);
        mManager.reset(new cAMMManagerBackend(*mUnit));
        if (amms > 0)
            mManager->numberOfAMMsDriver()->setValueFromHub(UBYTE(amms));
    }
    // The manager is dropped and its deferred deletes run while the hub fixture is still up; the
    // base teardown comes last.
    void TearDown() override
    {
        mManager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        vntest::cHubFixture::TearDown();
    }
    /// The unit sends this assignment list.
    void FromUnit(const QList<int>& list) { mManager->AssignmentsDriver()->setValueFromHub(list); }
    static QList<int> Empty(int inputs)
    {
        QList<int> list;
        for (int i = 0; i < inputs; ++i)
            list.append(kEmpty);
        return list;
    }
    // One entry per input in input order: the index of the AMM it belongs to, or -1 for none.
    QList<int> Presence() const
    {
        QList<int> presence;
        for (int i = 0; i < mManager->NumberOfInputs(); ++i)
            presence.append(mManager->ammPresence(i));
        return presence;
    }
    // The result is in ascending input order, not slot order: the list {6, empty, 1} reads back as
    // {1, 6}. The cast is unchecked and relies on the list holding cAMMInputBackend objects.
    QList<int> InputsOf(int amm) const
    {
        QList<int> inputs;
        for (QObject* input : mManager->AMM(amm)->inputBackends())
            inputs.append(static_cast<cAMMInputBackend*>(input)->InputNumber());
        return inputs;
    }

    // Declared before the manager so that it is destroyed after it, since members go in reverse
    // order.
    std::unique_ptr<cAMMUnit> mUnit;
    tNetOwnerPtr<cAMMManagerBackend> mManager;
};

TEST_F(AMMManager, TheHubHasEveryDriverOfTheScreensAndTheirRanges)
{
    Make(16, 0);
    // The hub is reached as the QObject parent of one of its drivers.
    cParamHub* hub = mManager->priorityLevelDriver(0)->parent()
                         ? qobject_cast<cParamHub*>(mManager->priorityLevelDriver(0)->parent())
                         : nullptr;
    ASSERT_NE(hub, nullptr);
    // The total over the whole hub, so adding or removing any parameter means changing this number
    // too.
    EXPECT_EQ(hub->GetParamCount(), 605);
    struct sRange
    {
        cParamHubCCDriver* mDriver;
        int mMin;
        int mMax;
    };
    // The limits are raw parameter values, some written in hex. The priority range, 0x7100 to
    // 0x8F00, is 28928 to 36608, which is 3840 either side of 32768.
    for (const sRange& range :
         {sRange{mManager->offAttenuationDriver(), 9728, 0x7600}, sRange{mManager->holdTimeDriver(), 50, 250},
          sRange{mManager->hpfDriver(), 10699, 47406}, sRange{mManager->lpfDriver(), 22611, 56622},
          sRange{mManager->chairOverrideDriver(), 0x5800, 32000},
          sRange{mManager->chairThresholdDriver(), 32784, 32928},
          sRange{mManager->priorityLevelDriver(15), 0x7100, 0x8F00}}) {
        ASSERT_NE(range.mDriver, nullptr);
        EXPECT_EQ(range.mDriver->min(), range.mMin);
        EXPECT_EQ(range.mDriver->max(), range.mMax);
        EXPECT_FALSE(range.mDriver->zeroAtMin());
    }
    // One switch set per input, one per AMM; nothing beyond.
    EXPECT_NE(mManager->onDriver(15), nullptr);
    EXPECT_EQ(mManager->onDriver(16), nullptr);
    EXPECT_NE(mManager->bypassDriver(7), nullptr);
    EXPECT_EQ(mManager->bypassDriver(8), nullptr);
    EXPECT_EQ(mManager->ammList().size(), 8);
    // The AMM's own backend must hand out the manager's driver object itself, not a second one for
    // the same parameter.
    EXPECT_EQ(mManager->AMM(3)->bypassDriver(), mManager->bypassDriver(3));
    EXPECT_EQ(mManager->AMM(3)->bestMicDriver(), mManager->bestMicDriver(3));
}

// The maximum is inputs / AMMs: 64 / 4 = 16, 32 / 4 = 8, 64 / 8 = 8. With 16 inputs and one AMM
// every input fits, so the title leaves the maximum out. Titles count AMMs from 1 while the index
// counts from 0.
TEST_F(AMMManager, PopupTitlesAndValidationFollowTheSlotsPerAMM)
{
    struct sCase
    {
        int mInputs;
        int mAMMs;
        int mAMM;
        const char* mTitle;
        int mMaximum;
    };
    for (const sCase& c :
         {sCase{64, 4, 1, "Select Inputs for AMM 2 (Maximum 16)", 16},
          sCase{32, 4, 1, "Select Inputs for AMM 2 (Maximum 8)", 8}, sCase{16, 1, 0, "Select Inputs for AMM 1", 16},
          sCase{64, 8, 7, "Select Inputs for AMM 8 (Maximum 8)", 8}}) {
        Make(c.mInputs, c.mAMMs);
        cAMMBackend* amm = mManager->AMM(c.mAMM);
        // The caller owns the popup it gets back.
        std::unique_ptr<cGridSelectionTabsBackend> popup(amm->createAssignedInputsGridSelection());
        ASSERT_NE(popup, nullptr) << c.mTitle;
        EXPECT_EQ(popup->title(), QString::fromLatin1(c.mTitle));
        EXPECT_TRUE(popup->hasValidation());
        EXPECT_EQ(popup->mode(), int(nGridSelectionMode::eMultipleSelectionSingleParam));
        ASSERT_EQ(popup->Grids().size(), 1);
        EXPECT_EQ(popup->Grids()[0]->Items().size(), c.mInputs);
        // Items are numbered from 1, so index 2 reads "3".
        EXPECT_EQ(popup->Grids()[0]->Items()[2]->text(), QStringLiteral("3: "));
        QList<int> chosen;
        for (int i = 0; i < c.mMaximum; ++i)
            chosen.append(i);
        // An empty string means the choice is accepted; exactly the maximum still passes.
        EXPECT_EQ(amm->validateGridItemsChosen(0, chosen), QString()) << c.mTitle;
        // One input more must be refused, for instance 17 selected against 16. Where the maximum
        // equals the input count there is no further input to add.
        if (c.mMaximum < c.mInputs) {
            chosen.append(c.mMaximum);
            EXPECT_EQ(
                amm->validateGridItemsChosen(0, chosen),
                QStringLiteral("Invalid selection: %1 Inputs selected, maximum for current AMM configuration is %2")
                    .arg(c.mMaximum + 1)
                    .arg(c.mMaximum));
        }
    }
}

TEST_F(AMMManager, AssigningSendsTheListAndTheFlagsFollowItAsSent)
{
    // 64 inputs, 4 AMMs: 16 slots each; inputs 3 and 5 to AMM 1 fill positions 16 and 17.
    Make(64, 4);
    FromUnit(Empty(64));
    // Chosen out of order on purpose: the slots are filled in ascending input order, so 3 comes
    // before 5.
    mManager->AMM(1)->gridItemsChosen(0, {5, 3});
    QList<int> expected = Empty(64);
    expected[16] = 3;
    expected[17] = 5;
    EXPECT_EQ(mManager->AssignmentsDriver()->value(), expected);
    EXPECT_EQ(mManager->ammPresence(3), 1);
    EXPECT_EQ(mManager->ammPresence(5), 1);
    EXPECT_EQ(mManager->ammPresence(4), -1);
    EXPECT_EQ(InputsOf(1), (QList<int>{3, 5}));
    // The popup of another AMM offers neither input; AMM 1's own has them chosen.
    std::unique_ptr<cGridSelectionTabsBackend> other(mManager->AMM(0)->createAssignedInputsGridSelection());
    EXPECT_FALSE(other->Grids()[0]->Items()[3]->selectable());
    EXPECT_TRUE(other->Grids()[0]->Items()[4]->selectable());
    std::unique_ptr<cGridSelectionTabsBackend> own(mManager->AMM(1)->createAssignedInputsGridSelection());
    EXPECT_TRUE(own->Grids()[0]->Items()[3]->selectable());
    EXPECT_TRUE(own->Grids()[0]->Items()[3]->initialSelected());

    // An unchanged list sends nothing.
    QSignalSpy changed(mManager->AssignmentsDriver(), &cParamHubMultiValDriver::valueChanged);
    // Builds the list from the present flags again; it equals the driver's value, so no change is
    // signalled.
    mManager->ChangedAssignedInputs();
    EXPECT_EQ(changed.count(), 0);

    // 32 inputs, 4 AMMs: AMM 0 given ten inputs keeps the first eight; the last two lose their
    // flags as the list comes back.
    Make(32, 4);
    FromUnit(Empty(32));
    // gridItemsChosen does not refuse an oversized choice, it cuts it to the run of 32 / 4 = 8
    // slots. The refusal text comes from validateGridItemsChosen, which is not called here.
    mManager->AMM(0)->gridItemsChosen(0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Nine entries are compared: the ninth is AMM 1's first slot and shows that nothing spilled
    // over.
    EXPECT_EQ(mManager->AssignmentsDriver()->value().mid(0, 9), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, kEmpty}));
    EXPECT_EQ(InputsOf(0), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(mManager->ammPresence(8), -1);
    EXPECT_EQ(mManager->ammPresence(9), -1);
}

TEST_F(AMMManager, TheListFromTheUnitIsReadOnlyAsFarAsItMakesSense)
{
    // 16 inputs, 2 AMMs: 8 slots each. Entries that are no input are ignored, an input listed
    // twice keeps its first slot, a short list assigns only what it holds.
    struct sCase
    {
        const char* mWhat;
        QList<int> mList;
        QList<int> mAMM0;
        QList<int> mAMM1;
    };
    // With runs of 8, slot 0 is AMM 0's and slots 8 and 9 are AMM 1's. Input 3 stays with AMM 0,
    // which leaves AMM 1 only input 4.
    QList<int> twice = Empty(16);
    twice[0] = 3;
    twice[8] = 3;
    twice[9] = 4;
    // 16 is the first number past the last input, 15, so it tests the exact limit; 200 is far
    // beyond it.
    QList<int> beyond = Empty(16);
    beyond[1] = 200;
    beyond[2] = 16;
    beyond[3] = 2;
    for (const sCase& c :
         {sCase{"a listed input twice", twice, {3}, {4}}, sCase{"numbers that are no input", beyond, {2}, {}},
          sCase{"a short list", {6, kEmpty, 1}, {1, 6}, {}}, sCase{"an input twice in one AMM", {5, 5, 5}, {5}, {}},
          sCase{"an empty list", {}, {}, {}}}) {
        Make(16, 2);
        FromUnit(c.mList);
        EXPECT_EQ(InputsOf(0), c.mAMM0) << c.mWhat;
        EXPECT_EQ(InputsOf(1), c.mAMM1) << c.mWhat;
        for (int input = 0; input < 16; ++input) {
            const int expected = c.mAMM0.contains(input) ? 0 : c.mAMM1.contains(input) ? 1 : -1;
            EXPECT_EQ(mManager->ammPresence(input), expected) << c.mWhat << " input " << input;
        }
    }
    // Slots beyond the AMMs in use are not read: with 1 AMM, AMM 1's slots are AMM 0's.
    Make(16, 1);
    // The single run now covers all 16 slots, so slots 0, 8 and 9 all belong to AMM 0 and the
    // repeated 3 counts once.
    FromUnit(twice);
    EXPECT_EQ(InputsOf(0), (QList<int>{3, 4}));
    EXPECT_TRUE(InputsOf(1).isEmpty());
}

TEST_F(AMMManager, WithoutAUsableCountThereAreNoAMMs)
{
    // Before the unit answers the count reads 0; 3 is no count the unit has. The backends divide
    // by the count: each refuses instead.
    for (int count : {0, 3, 16}) {
        Make(16, 0);
        // Set here rather than through Make, which skips a count of 0.
        mManager->numberOfAMMsDriver()->setValueFromHub(UBYTE(count));
        FromUnit({1, 2, 3});
        QList<int> none;
        for (int i = 0; i < 16; ++i)
            none.append(-1);
        EXPECT_EQ(Presence(), none) << count;
        EXPECT_TRUE(InputsOf(0).isEmpty()) << count;
        vntest::cRecordingEventLogger log;
        EXPECT_EQ(mManager->AMM(0)->createAssignedInputsGridSelection(), nullptr) << count;
        EXPECT_TRUE(log.Contains(QStringLiteral("no selection offered"))) << count;
        // Any text is a refusal, so an unusable count must not give an empty string.
        EXPECT_FALSE(mManager->AMM(0)->validateGridItemsChosen(0, {1}).isEmpty()) << count;
        QSignalSpy changed(mManager->AssignmentsDriver(), &cParamHubMultiValDriver::valueChanged);
        mManager->AMM(0)->gridItemsChosen(0, {1});
        EXPECT_TRUE(log.Contains(QStringLiteral("selection refused"))) << count;
        mManager->ChangedAssignedInputs();
        EXPECT_TRUE(log.Contains(QStringLiteral("no assignment sent"))) << count;
        EXPECT_EQ(changed.count(), 0) << count;
        EXPECT_FALSE(mManager->changeToNumberOfAMMsIsDestructive(4)) << count;
    }
    // The count arriving after the list: the list reads again.
    mManager->numberOfAMMsDriver()->setValueFromHub(1);
    EXPECT_EQ(InputsOf(0), (QList<int>{1, 2, 3}));
}

TEST_F(AMMManager, ChangingTheCountIsDestructiveOnlyWhenInputsNoLongerFit)
{
    struct sCase
    {
        int mCurrent;
        int mAMM;
        int mInputsInIt;
        int mNew;
        bool mDestructive;
    };
    // A change destroys assignments when an AMM in use disappears or holds more than the new run.
    // From 4 to 2, AMM 3 goes with its input; from 2 to 4, the run shrinks to 16, so 20 inputs do
    // not fit but 16 do. From 8 to 1, AMM 7 disappears empty, so nothing is lost.
    for (const sCase& c :
         {sCase{4, 3, 1, 2, true}, sCase{4, 1, 16, 2, false}, sCase{2, 1, 20, 4, true}, sCase{2, 1, 16, 4, false},
          sCase{2, 1, 32, 2, false}, sCase{1, 0, 9, 8, true}, sCase{8, 7, 0, 1, false}}) {
        Make(64, c.mCurrent);
        QList<int> list = Empty(64);
        const int perAMM = 64 / c.mCurrent;
        for (int i = 0; i < c.mInputsInIt; ++i)
            list[c.mAMM * perAMM + i] = i;
        FromUnit(list);
        // Confirms that the list was read as intended before the answer is judged.
        ASSERT_EQ(InputsOf(c.mAMM).size(), c.mInputsInIt);
        EXPECT_EQ(mManager->changeToNumberOfAMMsIsDestructive(c.mNew), c.mDestructive)
            << c.mCurrent << " -> " << c.mNew << " with " << c.mInputsInIt << " in AMM " << c.mAMM;
    }
}

TEST_F(AMMManager, GainsAndBypassStateOfTheInputs)
{
    struct sGain
    {
        int mGain;
        float mShown;
    };
    // The shown value is (gain + 15360) / 17920, held between 0 and 1. So -15360 gives 0, 2560
    // gives 1, and -6400 gives 8960 / 17920 = 0.5.
    for (const sGain& g : {sGain{-15360, 0.0f}, sGain{-30000, 0.0f}, sGain{0, 15360.0f / 17920.0f}, sGain{2560, 1.0f},
                           sGain{7000, 1.0f}, sGain{-6400, 8960.0f / 17920.0f}})
        EXPECT_FLOAT_EQ(cAMMInputBackend::GainZeroToOne(g.mGain), g.mShown) << g.mGain;

    Make(16, 2);
    auto* input0 = static_cast<cAMMInputBackend*>(mManager->inputBackend(0));
    auto* input1 = static_cast<cAMMInputBackend*>(mManager->inputBackend(1));
    // The gains come by position; a short list leaves the others as they are.
    QSignalSpy moved(input0, &cAMMInputBackend::outputGainZeroToOneChanged);
    mManager->OutputGainsDriver()->setValueFromHub({2560});
    EXPECT_FLOAT_EQ(input0->outputGainZeroToOne(), 1.0f);
    // Input 1 still shows the position of gain 0, its starting value.
    EXPECT_FLOAT_EQ(input1->outputGainZeroToOne(), 15360.0f / 17920.0f);
    EXPECT_EQ(moved.count(), 1);
    vntest::cRecordingEventLogger log;
    EXPECT_EQ(mManager->inputBackend(16), nullptr);
    EXPECT_EQ(mManager->inputBackend(-1), nullptr);
    EXPECT_TRUE(log.Contains(QStringLiteral("AMM: no input 16")));

    // An input in no AMM is bypassed whatever its switch.
    mManager->onDriver(0)->setValueFromHub(true);
    EXPECT_EQ(input0->ammPresence(), -1);
    EXPECT_TRUE(input0->bypassed());
    QList<int> list = Empty(16);
    // With 16 inputs and 2 AMMs, slot 8 is the first of AMM 1; the 0 stored in it is input 0, not
    // an empty slot.
    list[8] = 0; // AMM 1
    FromUnit(list);
    EXPECT_EQ(input0->ammPresence(), 1);
    EXPECT_FALSE(input0->bypassed());
    // Watched only from here, after the assignment has cleared the bypass. The three signals are
    // the AMM's bypass going on, going off, and the input's own switch going off.
    QSignalSpy bypassed(input0, &cAMMInputBackend::bypassedChanged);
    mManager->bypassDriver(1)->setValueFromHub(true);
    EXPECT_TRUE(input0->bypassed());
    EXPECT_EQ(bypassed.count(), 1);
    mManager->bypassDriver(1)->setValueFromHub(false);
    mManager->onDriver(0)->setValueFromHub(false);
    EXPECT_TRUE(input0->bypassed());
    EXPECT_EQ(bypassed.count(), 3);
}

TEST_F(AMMManager, TheSideChainFilterIsAHighPassAndALowPass)
{
    Make(16, 1);
    auto* filter = qobject_cast<cFilterPEQDriverInterface*>(mManager->filterBackend());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->parent(), nullptr) << "owned by the manager, not the QML engine";
    QSignalSpy freq(filter, &cPEQDriverInterface::FreqChanged);
    mManager->hpfDriver()->setValueFromHub(20000);
    mManager->lpfDriver()->setValueFromHub(50000);
    // Stops the test before the signal arguments are indexed. Each signal carries the band, then
    // the frequency: band 0 is the high pass, band 1 the low pass.
    ASSERT_EQ(freq.count(), 2);
    EXPECT_EQ(freq[0][0].toUInt(), 0u);
    EXPECT_EQ(freq[0][1].toUInt(), 20000u);
    EXPECT_EQ(freq[1][0].toUInt(), 1u);
    EXPECT_EQ(freq[1][1].toUInt(), 50000u);
    struct sBand
    {
        uint mBand;
        UBYTE mType;
        UWORD mFreq;
        UWORD mMin;
        UWORD mMax;
    };
    // The limits are those of the two frequency drivers. Gain and quality factor read 0 for both
    // bands.
    for (const sBand& b : {sBand{0, 10, 20000, 10699, 47406}, sBand{1, 4, 50000, 22611, 56622}}) {
        EXPECT_EQ(filter->GetType(b.mBand), b.mType);
        EXPECT_EQ(filter->GetFreq(b.mBand), b.mFreq);
        EXPECT_EQ(filter->GetFreqMin(b.mBand), b.mMin);
        EXPECT_EQ(filter->GetFreqMax(b.mBand), b.mMax);
        EXPECT_EQ(filter->GetGain(b.mBand), 0);
        EXPECT_EQ(filter->GetQualityFactor(b.mBand), 0);
        EXPECT_FALSE(filter->IsBypassed(b.mBand));
    }
    EXPECT_FALSE(filter->IsFullyBypassed());
    // Both new frequencies lie within their band's limits, so they must reach the drivers
    // unchanged.
    filter->SetBandFreq(0, 30000);
    filter->SetBandFreq(1, 40000);
    filter->SetBandGain(0, 256); // nothing to set
    EXPECT_EQ(mManager->hpfDriver()->valueUWORD(), 30000);
    EXPECT_EQ(mManager->lpfDriver()->valueUWORD(), 40000);
}

} // namespace
