// The automatic mic mixer's and the echo cancellers' backends against the offline unit of each
// size, over the program's own stack (Syscall thread, ticks, the unit in this process): settings
// reach the unit's "Automatic Mic Mixer" and come back, another client's assignment is followed,
// and the echo cancellers are assigned by patching the unit's channel mapper.
#include "SystemManager/Processing/AEC/AECBackend.h"
#include "SystemManager/Processing/AMM/AMMManagerBackend.h"

#include "Common/ChannelMapper/ChannelMapperBase.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Processing/Dynamics/GateBackend.h"
#include "UnitFirmware/Core/Features/AutoMicMixer.h"

#include "tests/SystemManager/App/ConnectionSupport.h"

#include <QtCore/QPointer>

#include <gtest/gtest.h>

namespace AMMAECConnectionTest {
namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

constexpr int kEmpty = cAMMManagerBackend::kEmptySlot;

template <typename tObject>
tObject* UnitObject(const char* name)
{
    return dynamic_cast<tObject*>(gRegistryRouter->GetObject(gRegistryRouter->GetHandle(name)));
}

/// A patch of the unit's own channel mapper, read under the poll lock.
sAudioSource UnitPatch(cChannelMapperBase::ePatchTable table, int index)
{
    cPollLockGuard lock;
    const auto* mapper = UnitObject<cChannelMapperBase>("Channel Mapper");
    return mapper ? mapper->GetPatchSource(table, UWORD(index)) : sAudioSource{AUDIO_SOURCE_RESERVED, 0xFFFF};
}

sAudioSource Src(eAudioSourceType type, int number)
{
    return sAudioSource{type, UWORD(number)};
}

bool BuilderIdle()
{
    cPollLockGuard lock;
    return !gSystemBuilder->IsBusy();
}

class AMMAndAECOnUnit : public ::testing::TestWithParam<sUnitSize>, public cConnectionFixture
{
protected:
    void Connect()
    {
        mManager->AdoptOfflineUnit(BuildUnit(GetParam()));
        mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForGraph());
        ASSERT_TRUE(WaitForSuccess());
        ASSERT_TRUE(WaitUntil(BuilderIdle));
    }
    /// Reads the unit's automatic mic mixer under the poll lock.
    template <typename tRead>
    static auto Unit(tRead read)
    {
        cPollLockGuard lock;
        return read(*UnitObject<cAutoMicMixer>("Automatic Mic Mixer"));
    }
};

TEST_P(AMMAndAECOnUnit, SettingsReachTheUnitAndAnotherClientsAssignmentIsFollowed)
{
    const sUnitSize& size = GetParam();
    ASSERT_NO_FATAL_FAILURE(Connect());
    auto* amm = qobject_cast<cAMMManagerBackend*>(mManager->ammManagerBackend());
    ASSERT_NE(amm, nullptr);
    ASSERT_TRUE(WaitUntil([] {
        return Unit([](const cAutoMicMixer& unit) {
            return unit.HasSubscribers(cAMMManagerBackend::kNumberOfAMMsMethod) &&
                   unit.HasSubscribers(cAMMManagerBackend::kAssignmentsMethod);
        });
    }));
    // The unit's first values came back: its count and its (empty) list.
    ASSERT_TRUE(WaitUntil([&] {
        return amm->NumberOfAMMs() == Unit([](const cAutoMicMixer& unit) { return int(unit.GetNumberOfAMMs()); }) &&
               amm->AssignmentsDriver()->value().size() == size.mInputs;
    }));

    // Two AMMs in NOM mode, inputs 1 to 4 in AMM 1.
    amm->numberOfAMMsDriver()->setValue(2);
    amm->modeDriver()->setValue(true);
    amm->hpfDriver()->setValueUWORD(20000);
    ASSERT_TRUE(WaitUntil([] {
        return Unit([](const cAutoMicMixer& unit) {
            return unit.GetNumberOfAMMs() == 2 && unit.GetMode() && unit.GetHPFCode() == 20000;
        });
    }));
    const int perAMM = size.mInputs / 2;
    amm->AMM(0)->gridItemsChosen(0, {0, 1, 2, 3});
    ASSERT_TRUE(WaitUntil([&] {
        return Unit([&](const cAutoMicMixer& unit) {
            return unit.GetChannel(0) == 0 && unit.GetChannel(3) == 3 && unit.GetChannel(4) == kEmpty &&
                   unit.GetChannel(UBYTE(perAMM)) == kEmpty;
        });
    }));
    // The strips show their AMM.
    for (int input = 0; input < 5; ++input) {
        QObject* backend = mManager->InputChannelBackend(input)->ammInputBackend();
        ASSERT_NE(backend, nullptr) << input;
        EXPECT_EQ(backend->property("ammPresence").toInt(), input < 4 ? 0 : -1) << input;
    }

    // Another client of the unit assigns inputs 6 and 7 to AMM 2: the editor follows the relay.
    tNetOwnerPtr<cParamHub> other;
    cParamHubMultiValDriver* otherList = nullptr;
    {
        cPollLockGuard lock;
        other.reset(new cParamHub("SM Test Other AMM Client",
                                  mManager->ConnectedUnitPath("Automatic Mic Mixer").c_str(),
                                  cAMMManagerBackend::kHubParameters, true, true));
        otherList = other->MultiUBYTEDriverForParam(cAMMManagerBackend::kAssignmentsMethod, 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return otherList->value().size() == size.mInputs && otherList->value()[3] == 3; }))
        << "the other client sees the editor's list";
    QList<int> list = otherList->value();
    list[perAMM] = 5;
    list[perAMM + 1] = 6;
    otherList->setValue(list);
    ASSERT_TRUE(WaitUntil([&] { return amm->ammPresence(5) == 1 && amm->ammPresence(6) == 1; }));
    EXPECT_EQ(amm->AMM(1)->inputBackends().size(), 2);
    EXPECT_EQ(amm->ammPresence(0), 0);
    other.reset();

    // The editor's own hub: the unit's values came back over the links (a value change on the
    // Syscall thread reaches the drivers on this one).
    EXPECT_TRUE(amm->modeDriver()->value());
    EXPECT_EQ(amm->hpfDriver()->valueUWORD(), 20000);

    // Disconnecting drops the backend.
    QPointer<cAMMManagerBackend> gone(amm);
    DisconnectFromUnit(*mManager);
    EXPECT_EQ(mManager->ammManagerBackend(), nullptr);
    DeliverDeletes();
    EXPECT_TRUE(gone.isNull());
}

TEST_P(AMMAndAECOnUnit, EchoCancellersAreAssignedThroughTheUnitsPatches)
{
    const sUnitSize& size = GetParam();
    ASSERT_NO_FATAL_FAILURE(Connect());
    auto* aec = qobject_cast<cAECBackend*>(mManager->aecBackend());
    if (size.mType == nVDXUnitType::VDX_T_TAVISH) {
        // The 16-channel unit has no echo-cancellation module.
        EXPECT_EQ(aec, nullptr);
        EXPECT_EQ(mManager->InputChannelBackend(0)->aecChannelInsertA(), nullptr);
        return;
    }
    ASSERT_NE(aec, nullptr);
    ASSERT_EQ(aec->NumberOfChannels(), 12);
    EXPECT_TRUE(aec->hasAvailableUnasssigned());
    // Channels and inputs outside the unit's answer null or are refused, patching nothing (the
    // patch destinations 4a would otherwise be computed from them).
    {
        cRecordingEventLogger log;
        EXPECT_EQ(aec->aecChannelBackend(12), nullptr);
        EXPECT_EQ(aec->aecChannelBackend(-1), nullptr);
        EXPECT_EQ(aec->createAssignAECSelectGrid(size.mInputs, true), nullptr);
        aec->gridItemChosen(0, 12, 0);
        aec->gridItemChosen(1, 0, size.mInputs);
        aec->Channel(0)->gridItemChosen(0, size.mInputs, -1);
        aec->Channel(0)->gridItemChosen(2, 12, 0);
        EXPECT_TRUE(log.Contains(QStringLiteral("AEC: no channel 13")));
        EXPECT_TRUE(log.Contains(QStringLiteral("AEC: no input %1").arg(size.mInputs + 1)));
        EXPECT_TRUE(log.Contains(QStringLiteral("is not one of the unit's")));
        EXPECT_TRUE(log.Contains(QStringLiteral("no AEC channel 13 to add")));
    }
    for (int index = 0; index < 48; ++index)
        EXPECT_EQ(UnitPatch(cChannelMapperBase::PATCH_TABLE_EXPANDER_MODULE_INPUTS, index), kNoAudioSource) << index;
    cAECChannelBackend* first = aec->Channel(0);
    cAECChannelBackend* second = aec->Channel(1);
    cInputChannelBackend* input1 = mManager->InputChannelBackend(0);
    cInputChannelBackend* input6 = mManager->InputChannelBackend(5);
    cInputChannelBackend* input9 = mManager->InputChannelBackend(8);

    // Input 1's insert A to AEC 1 (near end), input 9's insert B as its far end.
    aec->gridItemChosen(0, 0, 0);
    aec->gridItemChosen(1, 0, 8);
    using T = cChannelMapperBase;
    EXPECT_TRUE(WaitUntil([] {
        return UnitPatch(T::PATCH_TABLE_EXPANDER_MODULE_INPUTS, 1) == Src(AUDIO_SOURCE_INPUT_INSERT_A_SEND, 0) &&
               UnitPatch(T::PATCH_TABLE_INSERT_RETURN_A, 0) == Src(AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT, 0) &&
               UnitPatch(T::PATCH_TABLE_EXPANDER_MODULE_INPUTS, 0) == Src(AUDIO_SOURCE_INPUT_INSERT_B_SEND, 8) &&
               UnitPatch(T::PATCH_TABLE_INSERT_RETURN_B, 8) == Src(AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT, 2);
    }));
    // The ends are what the patch table reads back.
    ASSERT_TRUE(WaitUntil([&] { return first->NearEnd() == input1 && first->FarEnd() == input9; }));
    EXPECT_EQ(input1->aecChannelInsertA(), first);
    EXPECT_EQ(input9->aecChannelInsertB(), first);
    EXPECT_EQ(input1->aecChannelInsertB(), nullptr);
    EXPECT_FALSE(first->isMultiMic());
    EXPECT_EQ(first->shouldConfirmGridItemChosen(1, -1, 8), QString()) << "a channel alone asks nothing";

    // The near end's gate active: the warning, until the gate is bypassed.
    cParamHubBoolDriver* gate = input1->GateBackend()->bypassDriver();
    gate->setValue(false);
    first->CheckForWarnings();
    EXPECT_EQ(first->warning(), QStringLiteral("Input channel 1 Gate should be disabled"));
    EXPECT_TRUE(first->hasWarning());
    gate->setValue(true);
    EXPECT_FALSE(first->hasWarning());

    // The far end moved to input 6 from the far-end grid, then AEC 2 added to the multi-mic
    // setup: both channels share input 6, which returns from the root's output 2.
    first->gridItemChosen(1, 5, 8);
    ASSERT_TRUE(WaitUntil([&] { return first->FarEnd() == input6; }));
    // The far end reads back from the new return; the old one's clearing is a message of its own.
    EXPECT_TRUE(WaitUntil([] { return UnitPatch(T::PATCH_TABLE_INSERT_RETURN_B, 8) == kNoAudioSource; }))
        << "input 9 returns nothing";
    first->gridItemChosen(2, 1, 0);
    EXPECT_TRUE(WaitUntil([&] {
        return UnitPatch(T::PATCH_TABLE_EXPANDER_MODULE_INPUTS, 4) == Src(AUDIO_SOURCE_INPUT_INSERT_B_SEND, 5) &&
               UnitPatch(T::PATCH_TABLE_EXPANDER_MODULE_INPUTS, 0) == Src(AUDIO_SOURCE_INPUT_INSERT_B_SEND, 5) &&
               UnitPatch(T::PATCH_TABLE_INSERT_RETURN_B, 5) == Src(AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT, 2);
    }));
    ASSERT_TRUE(WaitUntil([&] { return second->FarEnd() == input6 && second->isMultiMic(); }));
    EXPECT_TRUE(first->isMultiMic());
    EXPECT_EQ(first->multiMicRoot(), first);
    EXPECT_EQ(second->multiMicRoot(), first);
    EXPECT_EQ(second->multiMicAECs(), (QList<int>{0, 1}));
    EXPECT_EQ(second->shouldConfirmGridItemChosen(1, -1, 5),
              QStringLiteral("\nUnassigning Far End will remove Multi-Mic setup.\n\nUnassign anyway?"));

    // Unassigning the whole setup leaves every patch of the inputs' sends at no source.
    first->unassignAllMultiMic();
    EXPECT_TRUE(WaitUntil([&] {
        return UnitPatch(T::PATCH_TABLE_EXPANDER_MODULE_INPUTS, 0) == kNoAudioSource &&
               UnitPatch(T::PATCH_TABLE_EXPANDER_MODULE_INPUTS, 4) == kNoAudioSource &&
               UnitPatch(T::PATCH_TABLE_EXPANDER_MODULE_INPUTS, 1) == kNoAudioSource &&
               UnitPatch(T::PATCH_TABLE_INSERT_RETURN_A, 0) == kNoAudioSource &&
               UnitPatch(T::PATCH_TABLE_INSERT_RETURN_B, 5) == kNoAudioSource;
    }));
    ASSERT_TRUE(WaitUntil([&] { return !first->NearEnd() && !first->FarEnd() && !second->FarEnd(); }));
    EXPECT_EQ(input1->aecChannelInsertA(), nullptr);

    // Disconnecting drops the backend and its channels.
    QPointer<cAECBackend> gone(aec);
    QPointer<cAECChannelBackend> channelGone(first);
    DisconnectFromUnit(*mManager);
    EXPECT_EQ(mManager->aecBackend(), nullptr);
    DeliverDeletes();
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(channelGone.isNull());
}

INSTANTIATE_TEST_SUITE_P(EachSize, AMMAndAECOnUnit, ::testing::Values(kUnit64, kUnit32, kUnit16));

} // namespace

} // namespace AMMAECConnectionTest
