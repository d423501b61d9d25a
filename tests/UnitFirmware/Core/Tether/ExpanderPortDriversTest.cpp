// The expander port drivers over a 64-channel audio core built on recording fakes: MIDI reports
// by the port's source type, out-of-range ports, the digital gain stage by digital assistance,
// mute and unmute, and the Port B socket types from an expander's cards; a link card's Port B
// link over a simulated link controller, its status object driving the socket types and a
// preamp written over the network reaching the expander.
#include "UnitFirmware/Core/Tether/ExpanderPortDrivers.h"

#include "AES-Standards/Convert.h"
#include "Common/ChannelMapper/AudioSource.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Audio/AudioStartUpConstants.h"
#include "UnitFirmware/Core/Audio/ChannelMapper/ChannelMapper.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Audio/Inputs/AnalogueInput.h"
#include "UnitFirmware/Core/Features/MIDI/AudioCoreMIDIOutput.h"
#include "UnitFirmware/Core/Root/Orvel/AudioCoreDMOrvel.h"
#include "UnitFirmware/Core/Tether/TobrinNetObject.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingGPIODriver.h"
#include "tests/support/unit/RecordingSPIMaster.h"
#include "tests/support/unit/SimulatedLinkController.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace ExpanderPortDriversTest {
namespace {

using namespace vntest;
using tBytes = std::vector<UBYTE>;

// The router's gain-stage pairs of the expander port and of Port B.
constexpr UWORD kTetherGainStage = 26;
constexpr UWORD kPortBGainStage = 282;

constexpr SWORD dB(int value)
{
    return SWORD(value * 256);
}

class cRecordingMIDIOutput : public cAudioCoreMIDIOutput
{
public:
    void SendMicPreGain(UBYTE input, SWORD gain) override { Note("gain", input, gain); }
    void SendMicPrePad(UBYTE input, bool on) override { Note("pad", input, on); }
    void SendMicPrePP(UBYTE input, bool on) override { Note("phantom", input, on); }
    void SendInputTrim(UBYTE input, UWORD trim) override { Note("trim", input, trim); }

    std::vector<std::string> mSent;

private:
    void Note(const char* what, int input, int value)
    {
        mSent.push_back(std::string(what) + " " + std::to_string(input) + " " + std::to_string(value));
    }
};

/// A link card whose link is up unless a test takes it down; protocol requests are only recorded.
class cFakeLinkCard : public cTobrinLinkCard
{
public:
    bool IsLinkUp() const override { return mUp.load(); }
    bool RequestSnakeProtocolChange(eSnakeProtocol protocol) override
    {
        mRequests.push_back(protocol);
        return true;
    }
    void SetLinkDriver(cOptionCardLinkDriverInterface* driver) override { mDriver = driver; }

    std::atomic<bool> mUp{true};
    cOptionCardLinkDriverInterface* mDriver = nullptr;
    std::vector<eSnakeProtocol> mRequests;
};

class cRecordingSocketTypes : public cInputSocketTypeTable
{
public:
    cRecordingSocketTypes() { mTypes.fill(-1); }
    void SetInputSocketType(UBYTE channel, UBYTE type) override { mTypes[channel] = type; }
    std::array<int, 128> mTypes;
};

/// A 64-channel audio core over recording fakes with a recording MIDI manager, and beside it a
/// Port B link driver with a link card over a simulated link controller.
class ExpanderPortDrivers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mStorage = std::make_unique<cNonVolatileStorageManager>(mDir.path() + QStringLiteral("/NonVolatileRamFile"),
                                                                0x200000, false, true);
        mSPI.SetResponder([](const cRecordingSPIMaster::sTransaction&) { return std::vector<UBYTE>{1}; });
        mMicPres = std::make_unique<cOrvelUnitMicPreInputDriver>(&mSPI, &mGPIO, nVDXUnitType::VDX_REAL_HW);
        mSPI.SetResponder(nullptr);
        mCore = std::make_unique<cAudioCoreDMOrvel>(&mSPI, &mGPIO, *mStorage, mConfiguration, mMicPres.get(), nullptr);
        mCore->Initialise(nullptr, nullptr);
        cFrameworkScope::PollAll();
        mCore->SetMIDIOutput(&mMIDI);
        mLink = std::make_unique<cSimulatedLinkController>(mLinkSPI, SPI_CS_7);
        mPortB = std::make_unique<cPortBPlusTobrinDriver>(
            &mLinkSPI, SPI_CS_7, *mStorage, mCore->GetChannelMapper(), mCore.get(), mCore.get(), UBYTE(0),
            "Test Port B Link", "Test Port B Analogue Input, Number %02d", "Test Port B Digital Input, Number %02d",
            "Test Port B Digital Output, Number %02d", &mCard, &mSockets);
    }
    void TearDown() override
    {
        mPortB.reset();
        mLink.reset();
        mCore.reset();
        mMicPres.reset();
    }

    void Patch(const std::vector<std::pair<UWORD, sAudioSource>>& changes)
    {
        cChannelMapper& mapper = *mCore->GetChannelMapper();
        const auto table = cChannelMapper::PATCH_TABLE_INPUT_CHANNELS;
        std::vector<sAudioSource> sources(mapper.GetPatchTableSize(table), kNoAudioSource);
        for (const auto& change : changes)
            sources[change.first] = change.second;
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(mapper.GetHandle());
        message.SetSource(mEditor.GetHandle());
        message.SetMethod(cChannelMapper::PatchTableMethod(table));
        for (const sAudioSource& source : sources)
            AppendAudioSource(message, source);
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
        for (UWORD i = 0; i < mapper.GetPatchTableSize(table); ++i)
            ASSERT_EQ(mapper.GetPatchSource(table, i), sources[i]) << i;
    }
    SLONG GainStage(UWORD first, UWORD port)
    {
        return mCore->GetChannelMapper()->GetCoefficient(UWORD(first + 2 * port));
    }
    static SLONG Coefficient(SWORD gain) { return COEFF_LOOKUP.GetCoeffS4d27(gain); }
    /// A KX-A (Mic In, Line Out) at position 0 of the Port B link, found and set up.
    void AddKXA()
    {
        sScriptedExpander kxa;
        kxa.mCode = 1;
        kxa.mMac = 0x0000A1B2C3D40001ull;
        kxa.mCards[0] = 1;
        kxa.mCards[1] = 2;
        mLink->AddExpander(kxa);
        for (int i = 0; i < 500 && !mPortB->GetDeviceManager()->GetDevicePresent(0); ++i)
            mPortB->TickEvent();
        ASSERT_TRUE(mPortB->GetDeviceManager()->GetDevicePresent(0));
        for (int i = 0; i < 160; ++i)
            mPortB->TickEvent();
    }

    cRecordingEventLogger mLog;
    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    cRecordingNetObject mEditor{"SM Editor", 8};
    cRecordingSPIMaster mSPI;
    cRecordingGPIODriver mGPIO;
    cMixerConfiguration mConfiguration{64, 64};
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUnitMicPreInputDriver> mMicPres;
    std::unique_ptr<cAudioCoreDMOrvel> mCore;
    cRecordingMIDIOutput mMIDI;
    cRecordingSPIMaster mLinkSPI;
    std::unique_ptr<cSimulatedLinkController> mLink;
    cFakeLinkCard mCard;
    cRecordingSocketTypes mSockets;
    std::unique_ptr<cPortBPlusTobrinDriver> mPortB;
};

TEST_F(ExpanderPortDrivers, TheAudioCoreBuildsBothPortsWithTheirNamesAndNoLinkCard)
{
    cVKDriver* vk = mCore->GetVKDriver();
    cPortBPlusTobrinDriver* portB = mCore->GetPortBTobrinDriver();
    ASSERT_NE(vk, nullptr);
    ASSERT_NE(portB, nullptr);
    EXPECT_STREQ(vk->GetTobrinNetObject()->GetName(), "VK Net Object");
    EXPECT_STREQ(portB->GetTobrinNetObject()->GetName(), "Port B Plus Tobrin Option Card");
    EXPECT_STREQ(vk->GetAnalogueInput(0)->GetName(), "Unit Tether Analogue Input, Number 01");
    EXPECT_STREQ(vk->GetDigitalInput(63)->GetName(), "Unit Tether Digital Input, Number 64");
    EXPECT_STREQ(portB->GetDigitalOutput(0)->GetName(), "Port B Digital Output, Number 01");
    EXPECT_EQ(vk->SourceType(), AUDIO_SOURCE_TETHER_INPUT);
    EXPECT_EQ(portB->SourceType(), AUDIO_SOURCE_IO_PORT_INPUT);
    // Without a link card the Port B link has no link and takes protocol 0's windows.
    EXPECT_FALSE(portB->HasLinkCard());
    EXPECT_FALSE(portB->IsLinkUp(0));
    EXPECT_FALSE(portB->RequestSnakeProtocolChange(SNAKE_PROTOCOL_TOBRIN));
    EXPECT_EQ(portB->GetTransmitAddress(), 0x0900);
    EXPECT_EQ(portB->GetReceiveAddress(), 0x0A00);
    EXPECT_FALSE(portB->GetDeviceManager()->IsHubMode());
    // With no expander the inputs' first gains find no device: the gain stages are never
    // written and keep the router's unity entries.
    for (UWORD port = 0; port < 128; ++port) {
        EXPECT_EQ(GainStage(kTetherGainStage, port), Coefficient(0)) << port;
        EXPECT_EQ(GainStage(kPortBGainStage, port), Coefficient(0)) << port;
    }
}

TEST_F(ExpanderPortDrivers, PreampReportsGoToTheChannelsFedFromThatPortType)
{
    Patch({{5, {AUDIO_SOURCE_TETHER_INPUT, 17}}});
    cVKDriver& vk = *mCore->GetVKDriver();
    cPortBPlusTobrinDriver& portB = *mCore->GetPortBTobrinDriver();
    vk.SetGain(17, dB(12));
    vk.SendMIDIPad(17, true);
    vk.SendMIDIPhPwr(17, false);
    EXPECT_EQ(mMIDI.mSent, (std::vector<std::string>{"gain 5 3072", "pad 5 1", "phantom 5 0"}));
    // The Port B port 17 feeds no channel: its inputs are of the I/O-port type.
    mMIDI.mSent.clear();
    portB.SetGain(17, dB(12));
    portB.SendMIDIPad(17, true);
    EXPECT_TRUE(mMIDI.mSent.empty());

    // The MIDI manager's request reaches the expander port's preamp through the channel.
    mCore->MIDIInputMicPreGain(5, dB(30));
    EXPECT_EQ(vk.GetAnalogueInput(17)->Gain(), dB(30));
    EXPECT_EQ(vk.GetGain(17), dB(30));
    EXPECT_EQ(mMIDI.mSent, (std::vector<std::string>{"gain 5 7680"}));

    // Ports past 127 are ignored by the setters and reported by the getters.
    mMIDI.mSent.clear();
    std::vector<SWORD> gains;
    for (UWORD port = 0; port < 128; ++port)
        gains.push_back(vk.GetGain(UBYTE(port)));
    vk.SetGain(130, dB(40));
    vk.SetPad(130, false);
    vk.SendMIDIPad(130, true);
    vk.SetSRCBypass(64, true);
    for (UWORD port = 0; port < 128; ++port)
        EXPECT_EQ(vk.GetGain(UBYTE(port)), gains[port]) << port;
    EXPECT_TRUE(mMIDI.mSent.empty());
    cExpectErrorTraces invalid(".*Invalid Port Number 128.*", 3);
    EXPECT_EQ(vk.GetAnalogueInput(128), nullptr);
    EXPECT_EQ(portB.GetDigitalInput(128), nullptr);
    EXPECT_EQ(portB.GetDigitalOutput(128), nullptr);
}

TEST_F(ExpanderPortDrivers, TheGainStageFollowsDigitalAssistanceAndMuting)
{
    AddKXA();
    const SLONG lineOutBefore = GainStage(kPortBGainStage, 8);
    // Port 0 is on the KX-A's Mic In card: its residual gain is applied.
    mPortB->SetGain(0, dB(20));
    const SWORD residual = nAudioStartUpConstants::kMicPreLookupTableB[20].mCorrection;
    EXPECT_EQ(mPortB->GetDigitalGain(0), residual);
    EXPECT_EQ(GainStage(kPortBGainStage, 0), Coefficient(residual));
    // Port 8 is on its Line Out card (a kind-0 port without Mic In): the stage is left alone.
    mPortB->SetGain(8, dB(20));
    EXPECT_EQ(mPortB->GetDigitalGain(8), residual);
    EXPECT_EQ(GainStage(kPortBGainStage, 8), lineOutBefore);
    // Mute takes the analogue port's stage to 0; unmute returns the last digital gain.
    mPortB->MuteInput(0);
    EXPECT_EQ(GainStage(kPortBGainStage, 0), 0);
    mPortB->MuteInput(8); // not an analogue input
    EXPECT_EQ(GainStage(kPortBGainStage, 8), lineOutBefore);
    mPortB->UnMuteInput(0);
    EXPECT_EQ(GainStage(kPortBGainStage, 0), Coefficient(residual));
    // The expander port's own stage was never touched.
    EXPECT_EQ(GainStage(kTetherGainStage, 0), GainStage(kTetherGainStage, 1));
}

TEST_F(ExpanderPortDrivers, SocketTypesFollowTheExpandersCards)
{
    struct sCase
    {
        const char* what;
        UBYTE board;
        bool wirepath;
        UBYTE id;
        std::vector<UBYTE> cards;
        std::vector<std::pair<int, int>> typed; // (first channel, type) for runs of 8
        int unknownReports;
    };
    const sCase cases[] = {
        // Card 1 analogue with preamps, card 2 outputs: 32-39 type 2, 40-47 type 0.
        {"KX-F ID 2", 4, false, 2, {1, 2}, {{32, 2}, {40, 0}}, 0},
        // An unknown card neither writes nor advances: the next card starts at the same channel.
        {"KX-F unknown first card", 4, false, 0, {5, 3}, {{0, 1}}, 1},
        // Kind 5 with ID 1 starts at channel 24.
        {"Sorvane-VKB ID 1", 1, true, 1, {7}, {{24, 3}}, 0},
    };
    for (const sCase& c : cases) {
        mSockets.mTypes.fill(-1);
        sDiscoveredDevice device;
        device.mProduct = cTobrinDeviceManager::FindProduct(c.board, c.wirepath);
        ASSERT_NE(device.mProduct, nullptr) << c.what;
        device.mDeviceID = c.id;
        for (size_t k = 0; k < c.cards.size(); ++k)
            device.mCardTypes[k] = c.cards[k];
        std::array<int, 128> expected;
        expected.fill(-1);
        for (const auto& run : c.typed)
            for (int channel = run.first; channel < run.first + 8; ++channel)
                expected[size_t(channel)] = run.second;
        std::unique_ptr<cExpectErrorTraces> unknown;
        if (c.unknownReports)
            unknown = std::make_unique<cExpectErrorTraces>(".*Unknown Card ID = 0x5.*", c.unknownReports);
        mPortB->UpdatePortBSocketTypes(device);
        unknown.reset();
        for (int channel = 0; channel < 128; ++channel)
            EXPECT_EQ(mSockets.mTypes[size_t(channel)], expected[size_t(channel)]) << c.what << " channel " << channel;
    }
}

TEST_F(ExpanderPortDrivers, ALinkCardsExpanderIsPublishedAndItsPreampsReachIt)
{
    cRecordingNetObject status("SM Port B Status", 31);
    mPortB->GetTobrinNetObject()->AddObjectToInformList(0, status.GetHandle(), 4117, 4117, 0, 0, false);
    AddKXA();
    cFrameworkScope::PostTick();
    cFrameworkScope::PollAll();
    // The status object's tick published the record and derived the socket types from its
    // cards: Mic In gives preamp inputs, Line Out none.
    ASSERT_GE(status.CountReceived(4117), 1);
    EXPECT_EQ(status.Received().back().payload[9], 1); // present
    for (int channel = 0; channel < 8; ++channel)
        EXPECT_EQ(mSockets.mTypes[size_t(channel)], 2) << channel;
    for (int channel = 8; channel < 16; ++channel)
        EXPECT_EQ(mSockets.mTypes[size_t(channel)], 0) << channel;

    // A gain written to the first analogue input over the network goes out as a mic-pre frame.
    mLink->ClearSentFrames();
    cVNNetMessage message;
    message.SetConnectionId(0);
    message.SetSource(mEditor.GetHandle());
    message.SetDestination(mPortB->GetAnalogueInput(0)->GetHandle());
    message.SetMethod(cAnalogueInput::PARAM_GAIN);
    message.AppendDataBufferUWORD(GainToUWORD(dB(40)));
    SyscallSendMessage(message);
    cFrameworkScope::PollAll();
    EXPECT_EQ(mPortB->GetGain(0), dB(40));
    for (int i = 0; i < 20; ++i)
        mPortB->TickEvent();
    const auto frames = mLink->SentFramesWithCommand(cTobrinDeviceManager::CMD_MIC_PRE_SETTINGS);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back()[1], 0) << "to the KX-A at ID 0";
}

TEST_F(ExpanderPortDrivers, AHubFoundOnTheDirectLinkLeavesWhenTheLinkGoesDown)
{
    // The link card's link runs direct, not through a hub, yet a hub-type expander answering
    // on it takes a hub slot. When the card reports the link lost, that device must leave the
    // table with the rest instead of staying present and being polled for ever.
    struct sCase
    {
        UBYTE code;
        bool answersAsHub;
        const char* what;
    } const cases[] = {{48, false, "VKQ"}, {9, true, "KX Hub"}};
    cTobrinDeviceManager& manager = *mPortB->GetDeviceManager();
    ASSERT_NE(mCard.mDriver, nullptr);
    std::uint64_t mac = 0x0000A1B2C3D40010ull;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        mCard.mUp.store(true);
        sScriptedExpander hub;
        hub.mCode = c.code;
        hub.mMac = ++mac;
        hub.mIsHub = c.answersAsHub;
        const int index = mLink->AddExpander(hub);
        for (int i = 0; i < 500 && !manager.GetDevicePresent(8); ++i)
            mPortB->TickEvent();
        ASSERT_TRUE(manager.GetDevicePresent(8));
        ASSERT_FALSE(manager.IsHubMode());
        for (int i = 0; i < 120; ++i)
            mPortB->TickEvent();
        ASSERT_FALSE(mLink->SentFramesWithCommand(cTobrinDeviceManager::CMD_GET_DEVICE_STATUS).empty());

        // Lost: the device hears nothing more; the card tells the link driver, then applies
        // the protocol it picks for a lost link.
        mLink->WithExpander(index, [](sScriptedExpander& e) { e.mDropReplies = -1; });
        mCard.mUp.store(false);
        mCard.mDriver->LinkDown();
        mCard.mDriver->SetProtocol(SNAKE_PROTOCOL_WIREPATH);
        EXPECT_FALSE(manager.GetDevicePresent(8));
        EXPECT_FALSE(manager.AreAnyDevicesPresent());
        for (int i = 0; i < 20; ++i)
            mPortB->TickEvent();
        mLink->ClearSentFrames();
        for (int i = 0; i < 200; ++i)
            mPortB->TickEvent();
        EXPECT_FALSE(manager.AreAnyDevicesPresent());
        EXPECT_TRUE(mLink->SentFramesWithCommand(cTobrinDeviceManager::CMD_GET_DEVICE_STATUS).empty())
            << "still polled after the link went down";
        // Back in direct mode for the next case.
        mCard.mDriver->SetProtocol(SNAKE_PROTOCOL_TOBRIN);
    }
}

TEST_F(ExpanderPortDrivers, RecallFiltersReachBothPortsPreampsAndTheirDigitalInputs)
{
    // Flag n guards analogue input n; an even flag also guards digital input pair n/2.
    cUnitSceneSafesOrRecallFilter filter;
    for (auto& flag : filter.mTetherIOFilters)
        flag.mPreamp = false;
    for (auto& flag : filter.mPortBIOFilters)
        flag.mPreamp = false;
    filter.mTetherIOFilters[6].mPreamp = true;
    filter.mTetherIOFilters[9].mPreamp = true;
    filter.mPortBIOFilters[127].mPreamp = true;
    filter.mPortBIOFilters[126].mPreamp = true;
    mCore->SetRecallFilters(filter);
    cVKDriver& vk = *mCore->GetVKDriver();
    cPortBPlusTobrinDriver& portB = *mCore->GetPortBTobrinDriver();
    for (UWORD n = 0; n < 128; ++n) {
        EXPECT_EQ(vk.GetAnalogueInput(n)->IsRecallSafe(), n == 6 || n == 9) << n;
        EXPECT_EQ(portB.GetAnalogueInput(n)->IsRecallSafe(), n >= 126) << n;
    }
    for (UWORD pair = 0; pair < 64; ++pair) {
        EXPECT_EQ(vk.GetDigitalInput(pair)->IsRecallSafe(), pair == 3) << pair;
        EXPECT_EQ(portB.GetDigitalInput(pair)->IsRecallSafe(), pair == 63) << pair;
        EXPECT_FALSE(vk.GetDigitalOutput(pair)->IsRecallSafe()) << pair;
    }
}

} // namespace
} // namespace ExpanderPortDriversTest
