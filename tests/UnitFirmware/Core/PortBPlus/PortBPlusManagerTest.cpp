// The Port B manager over a recording SPI master and GPIO driver that answer as a backplane and
// a card of each id: the start-up sequence byte for byte, the drivers made per card id, the link
// card's FPGA failure, "Option Card Discovery" and "Port B Socket Type" as a client sees them, and
// the audio core's rows for Port B.
#include "UnitFirmware/Core/PortBPlus/OptionCardDiscoveryNetObject.h"
#include "UnitFirmware/Core/PortBPlus/OptionCardDriverBase.h"
#include "UnitFirmware/Core/PortBPlus/PortBPlusDante.h"
#include "UnitFirmware/Core/PortBPlus/PortBPlusMADI.h"
#include "UnitFirmware/Core/PortBPlus/PortBPlusManager.h"
#include "UnitFirmware/Core/PortBPlus/PortBPlusWaves3.h"
#include "UnitFirmware/Core/PortBPlus/PortBSocketType.h"
#include "UnitFirmware/Core/PortBPlus/TetherOptionCardDriver.h"
#include "UnitFirmware/Core/Tether/ExpanderPortDrivers.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "Common/Scenes/UnitSceneSafesOrRecallFilter.h"
#include "UnitFirmware/Core/Audio/Inputs/UnitMicPreInputDriver.h"
#include "UnitFirmware/Core/Root/PembleAndTavish/AudioCoreDMPemble.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/HeapMemoryMapper.h"
#include "tests/support/unit/RecordingGPIODriver.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace PortBPlusManagerTest {
namespace {

using namespace vntest;
using tBytes = std::vector<UBYTE>;

/// One line per SPI transaction and GPIO write, in the order they happen.
class cEventLog
{
public:
    void Add(std::string line)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.push_back(std::move(line));
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
};

class cLoggingGPIO : public cRecordingGPIODriver
{
public:
    explicit cLoggingGPIO(cEventLog& log)
        : mLog(log)
    {
    }
    void SetGPOState(eHWGPIOIdents ident, bool on) override
    {
        mLog.Add("GPIO " + std::to_string(int(ident)) + (on ? " on" : " off"));
        cRecordingGPIODriver::SetGPOState(ident, on);
    }

private:
    cEventLog& mLog;
};

std::string Describe(const cRecordingSPIMaster::sTransaction& t)
{
    std::string line = "cs" + std::to_string(int(t.mConfig.mChipSelect)) + " " + std::to_string(t.mConfig.mClockFreq) +
                       (t.mConfig.mWriteOnly ? " w" : " r");
    if (t.mSent.size() > 32)
        return line + " [" + std::to_string(t.mSent.size()) + " bytes]";
    char hex[4];
    for (UBYTE byte : t.mSent) {
        std::snprintf(hex, sizeof hex, " %02X", byte);
        line += hex;
    }
    return line;
}

/// A backplane with a card seated in slot 5 (byte 0x7D) and the card as scripted.
struct sCardScript
{
    UBYTE backplane = 0x7D;
    UBYTE cardId = 0;
    bool fpgaDone = true;
    tBytes macAnswer = {0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    // The PHY behind the link card's controller (answers on cs7 from the audio core's fixture):
    // with a status set the request completes and register 0x0404's second byte is that status;
    // with none the controller stays silent.
    UBYTE phyStatus = 0;
};

class PortBFixture : public ::testing::Test
{
protected:
    void Script(const sCardScript& script)
    {
        mSPI.SetObserver([this](const cRecordingSPIMaster::sTransaction& t) { mLog.Add(Describe(t)); });
        mSPI.SetResponder([script](const cRecordingSPIMaster::sTransaction& t) -> tBytes {
            switch (t.mConfig.mChipSelect) {
            case SPI_CS_5: return {script.backplane};
            case SPI_CS_6:
                // The card id at the backplane's clock; the FPGA port expander's INIT and DONE.
                if (t.mConfig.mClockFreq == cPortBPlusManager::kSPIClockKHz)
                    return {UBYTE(0xC0 | script.cardId)};
                return {UBYTE(0x80 | (script.fpgaDone ? 0x40 : 0))};
            case SPI_CS_7: return t.mLength == 9 ? script.macAnswer : tBytes{};
            default: return {};
            }
        });
    }

    std::unique_ptr<cPortBPlusManager> Make()
    {
        return std::make_unique<cPortBPlusManager>(&mGPIO, &mSPI, SPI_CS_5, SPI_CS_6, SPI_CS_7, nullptr, nullptr);
    }

    cFrameworkScope mFramework{true};
    cEventLog mLog;
    cRecordingSPIMaster mSPI;
    cLoggingGPIO mGPIO{mLog};
};

// The link card's whole start-up: the backplane, power, LVDS, the id, the driver's idle value,
// its FPGA load, the outputs enabled, the card enabled, then its MAC and both headers with it.
TEST_F(PortBFixture, TheLinkCardsStartUpIsTheGoldenSequence)
{
    sCardScript script;
    script.cardId = 40;
    Script(script);
    std::unique_ptr<cPortBPlusManager> manager = Make();
    const std::vector<std::string> expected{
        "GPIO 3 off",
        "cs5 2000 r 70 F0",
        "GPIO 4 off",
        "cs5 2000 w 70 F5",
        "cs5 2000 w 75 65",
        "cs6 2000 r 00",
        "cs6 3000 w 3F",
        "cs6 3000 w 3E",
        "cs6 3000 w 3F",
        "cs6 3000 r 3F",
        "cs7 16000 w [4096 bytes]",
        "cs6 3000 r 3F",
        "cs5 2000 w 65 65",
        "GPIO 3 on",
        "cs6 3000 w 7F",
        "cs7 1000 r 03 00 00 00 00 00 00 00 00",
        "cs6 3000 w BF",
        "cs7 1000 w 03 0F 00 13 FF FF FF FF 55 66 FF FF 11 22 33 44 00 00 DD 00",
        "cs7 1000 w 03 11 08 03 FF FF FF FF 55 66 FF FF 11 22 33 44 00 00 EE 04 00 00",
    };
    EXPECT_EQ(mLog.Lines(), expected);
    EXPECT_EQ(manager->GetBackplaneHighBits(), 0x78);
    EXPECT_EQ(manager->GetSlotBits(), 5);
    EXPECT_TRUE(manager->IsCardPresent());
    EXPECT_EQ(manager->GetControlByte(), 0x60);
    auto* card = dynamic_cast<cTetherOptionCardDriver*>(manager->GetCardDriver());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetMAC(), 0x665544332211ull);

    // The slot is unpowered first when the manager goes.
    mGPIO.Clear();
    manager.reset();
    ASSERT_FALSE(mGPIO.Writes().empty());
    EXPECT_EQ(mGPIO.Writes().front(), cRecordingGPIODriver::tWrite(HW_GPIO_4, true));
}

struct sIdCase
{
    UBYTE id;
    bool linkCard;
    bool lattice;
    bool notSupported;
};

// Of these ids only the link card has a driver; 32 and 34 are named as unsupported, every other id is
// passed over silently; the discovery object reports the id in every case.
TEST_F(PortBFixture, EachCardIdGivesItsDriverReportAndDiscoveryValue)
{
    const sIdCase cases[] = {{0, false, false, false},  {20, false, false, false}, {32, false, false, true},
                             {31, false, false, false}, {34, false, false, true},  {40, true, false, false},
                             {41, true, true, false},   {43, false, false, false}, {63, false, false, false}};
    for (const sIdCase& c : cases) {
        sCardScript script;
        script.cardId = c.id;
        Script(script);
        cRecordingEventLogger events;
        std::unique_ptr<cPortBPlusManager> manager = Make();
        auto* card = dynamic_cast<cTetherOptionCardDriver*>(manager->GetCardDriver());
        EXPECT_EQ(manager->GetCardId(), c.id);
        EXPECT_EQ(card != nullptr, c.linkCard) << int(c.id);
        EXPECT_EQ(manager->GetCardDriver() != nullptr, c.linkCard) << int(c.id);
        if (card) {
            EXPECT_EQ(card->IsLattice(), c.lattice) << int(c.id);
        }
        EXPECT_EQ(events.Contains("Card type not supported"), c.notSupported) << int(c.id);
        EXPECT_EQ(manager->GetHardwareFailure(), 0u) << int(c.id);
        ASSERT_NE(manager->GetDiscoveryObject(), nullptr);
        EXPECT_STREQ(manager->GetDiscoveryObject()->GetName(), "Option Card Discovery");
        EXPECT_EQ(manager->GetDiscoveryObject()->GetCardId(), c.id);
        // Without a driver the card is never enabled: GPIO 3 stays off.
        EXPECT_EQ(mGPIO.Output(HW_GPIO_3), c.linkCard) << int(c.id);
        manager->TickEvent(); // nothing to forward to without a driver
        manager.reset();
        mGPIO.Clear();
        mSPI.Clear();
    }
}

// A link card whose FPGA takes no image is still enabled, set up and kept, with code 4.
TEST_F(PortBFixture, ALinkCardWhoseFPGAFailedIsKeptWithCodeFour)
{
    sCardScript script;
    script.cardId = 41;
    script.fpgaDone = false;
    Script(script);
    cExpectErrorTraces expected(".*FPGA Programming failed.*");
    std::unique_ptr<cPortBPlusManager> manager = Make();
    ASSERT_NE(manager->GetCardDriver(), nullptr);
    EXPECT_EQ(manager->GetHardwareFailure(), cOptionCardDriverBase::kFPGAProgrammingFailed);
    EXPECT_TRUE(mGPIO.Output(HW_GPIO_3));
    EXPECT_EQ(manager->GetControlByte(), 0x60);
}

TEST_F(PortBFixture, AnUnsetCardMACIsReportedAndUsed)
{
    sCardScript script;
    script.cardId = 40;
    script.macAnswer = {0, 0, 0, 0x01, 0x02, 0x03, 0xFF, 0xFF, 0xFF};
    Script(script);
    cExpectErrorTraces expected(".*TETHER MAC address not set.*");
    std::unique_ptr<cPortBPlusManager> manager = Make();
    auto* card = dynamic_cast<cTetherOptionCardDriver*>(manager->GetCardDriver());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetMAC(), 0xFFFFFF030201ull);
}

/// The base of the card drivers answers as every card does where a card says nothing.
class cBareCard : public cOptionCardDriverBase
{
public:
    cBareCard()
        : cOptionCardDriverBase(nullptr, SPI_CS_7)
    {
    }
    void SetupCard() override { }
};

TEST(OptionCardDriverBase, TheBaseHasNoObjectAndNoFailure)
{
    cBareCard card;
    EXPECT_EQ(card.GetNetObject(), nullptr);
    EXPECT_FALSE(card.GetCardOption1());
    EXPECT_FALSE(card.GetCardOption2());
    EXPECT_EQ(card.GetHardwareFailure(), 0u);
}

// ---- The networked objects, as a client sees them ----

class PortBObjects : public ::testing::Test
{
protected:
    void Send(cNetObject& target, UWORD method, const tBytes& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(target.GetHandle());
        message.SetSource(mEditor.GetHandle());
        message.SetMethod(method);
        for (UBYTE byte : payload)
            message.AppendDataBufferUBYTE(byte);
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
    }
    void Subscribe(cNetObject& target, UWORD method, cRecordingNetObject& client)
    {
        target.AddObjectToInformList(0, client.GetHandle(), method, method, 0, 0, false);
    }

    cFrameworkScope mFramework{true};
    cRecordingNetObject mEditor{"SM Editor", 8};
    cRecordingNetObject mClient{"SM Client", 200};
};

TEST_F(PortBObjects, TheCardIdCannotBeWrittenAndNobodyIsTold)
{
    tNetObjectPtr<cOptionCardDiscoveryNetObject> discovery =
        MakeNetObject<cOptionCardDiscoveryNetObject>(cOptionCardDiscoveryNetObject::kName, UBYTE(40));
    Subscribe(*discovery, 4096, mClient);
    {
        cExpectErrorTraces expected(".*Option Card ID cannot be set.*");
        Send(*discovery, 4096, {7});
    }
    EXPECT_EQ(discovery->GetCardId(), 40);
    EXPECT_EQ(mClient.CountReceived(4096), 0);
    discovery->UpdateNewObject(0, mClient.GetHandle(), 4096, 4096);
    cFrameworkScope::PollAll();
    const auto received = mClient.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].payload, tBytes{40});
}

// A type set by a driver reaches the subscribers only on a change; a client's write is stored
// and always passed on, even when it changes nothing.
TEST_F(PortBObjects, SocketTypesInformOnAChangeAndPassEveryWriteOn)
{
    tNetObjectPtr<cPortBSocketType> types = MakeNetObject<cPortBSocketType>(cPortBSocketType::kName);
    EXPECT_EQ(types->GetNumberOfParameters(), 128);
    for (int channel = 0; channel < 128; ++channel)
        ASSERT_EQ(types->GetInputSocketType(UBYTE(channel)), INPUT_SOCKET_NONE);
    Subscribe(*types, 4096 + 5, mClient);
    types->SetInputSocketType(5, INPUT_SOCKET_ANALOGUE);
    types->SetInputSocketType(5, INPUT_SOCKET_ANALOGUE);
    cFrameworkScope::PollAll();
    EXPECT_EQ(mClient.CountReceived(4096 + 5), 1);
    {
        cExpectErrorTraces expected(".*Out-of-range ChannelNumber = 128.*");
        types->SetInputSocketType(128, INPUT_SOCKET_DIGITAL);
    }
    Send(*types, 4096 + 5, {2});
    Send(*types, 4096 + 5, {2});
    EXPECT_EQ(mClient.CountReceived(4096 + 5), 3);
    Send(*types, 4096 + 9, {3});
    EXPECT_EQ(types->GetInputSocketType(9), INPUT_SOCKET_DELUXE_MIC);
    {
        cExpectErrorTraces expected(".*empty message.*");
        Send(*types, 4096 + 9, {});
    }
    EXPECT_EQ(types->GetInputSocketType(9), INPUT_SOCKET_DELUXE_MIC);
}

// ---- The audio core's rows ----

class PortBAudioCore : public ::testing::Test
{
protected:
    void Build(const sCardScript* script)
    {
        ASSERT_TRUE(mDir.isValid());
        if (script) {
            mSPI.SetResponder([s = *script](const cRecordingSPIMaster::sTransaction& t) -> tBytes {
                if (t.mConfig.mChipSelect == SPI_CS_5)
                    return {s.backplane};
                if (t.mConfig.mChipSelect == SPI_CS_6)
                    return {t.mConfig.mClockFreq == cPortBPlusManager::kSPIClockKHz
                                ? UBYTE(s.cardId)
                                : UBYTE(0x80 | (s.fpgaDone ? 0x40 : 0))};
                if (t.mConfig.mChipSelect == SPI_CS_7) {
                    if (t.mLength == 9)
                        return s.macAnswer;
                    if (s.phyStatus == 0 || t.mSent.size() < 4 || t.mSent[0] != 0x02)
                        return {};
                    const UWORD address = UWORD(t.mSent[2] | (t.mSent[3] << 8));
                    tBytes answer(t.mSent.size(), 0);
                    if (address == 0x0800)
                        answer[4] = 0x08;
                    if (address == 0x0404 && answer.size() > 5)
                        answer[5] = s.phyStatus;
                    return answer;
                }
                return {};
            });
        }
        mStorage =
            std::make_unique<cNonVolatileStorageManager>(mDir.path() + QStringLiteral("/nv"), 0x200000, false, true);
        mMicPres = std::make_unique<cUnitMicPreInputDriver>(&mSPI, &mGPIO, nVDXUnitType::VDX_M_PEMBLE);
        mCore = std::make_unique<cAudioCoreDMPemble>(&mSPI, &mGPIO, *mStorage, mConfiguration, mMicPres.get(), mMemory);
        mCore->Initialise(nullptr, nullptr);
        cFrameworkScope::PollAll();
    }
    void TearDown() override
    {
        mCore.reset();
        mMicPres.reset();
    }

    // An audio core without its scene manager or DSP images reports both: not what is tested here.
    cExpectErrorTraces mAudioCoreReports;
    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    cRecordingSPIMaster mSPI;
    cRecordingGPIODriver mGPIO;
    cHeapMemoryMapper mMemory;
    cMixerConfiguration mConfiguration{32, 32};
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUnitMicPreInputDriver> mMicPres;
    std::unique_ptr<cAudioCoreDM> mCore;
};

TEST_F(PortBAudioCore, AFailedCardIsReportedByTheAudioCoreWhichBuildsOn)
{
    sCardScript script;
    script.cardId = 40;
    script.fpgaDone = false;
    cRecordingEventLogger events;
    Build(&script);
    EXPECT_TRUE(events.Contains("I/O Port H/W failed = 4"));
    ASSERT_NE(mCore->GetPortBPlusManager(), nullptr);
    EXPECT_NE(mCore->GetInputChannel(0), nullptr) << "the unit is built all the same";
    ASSERT_NE(mCore->GetPortBSocketType(), nullptr);
    EXPECT_STREQ(mCore->GetPortBSocketType()->GetName(), "Port B Socket Type");
    // The card stays, so the Port B link driver is attached to it.
    auto* card = dynamic_cast<cTetherOptionCardDriver*>(mCore->GetPortBPlusManager()->GetCardDriver());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetLinkDriver(), static_cast<cOptionCardLinkDriverInterface*>(mCore->GetPortBTobrinDriver()));
    // The link card ticks through the manager: its 50th tick reads the PHY (the controller's
    // request-status register 0x0800 polled on cs7; the link's own transport never reads it).
    mSPI.Clear();
    for (int tick = 0; tick < cTetherOptionCardDriver::kTicksPerLocalStatus - 1; ++tick)
        mCore->TickEvent();
    const auto onCard = [this] {
        int n = 0;
        for (const auto& t : mSPI.Transactions())
            n += t.mConfig.mChipSelect == SPI_CS_7 && t.mSent.size() >= 4 && t.mSent[0] == 0x02 && t.mSent[2] == 0x00 &&
                         t.mSent[3] == 0x08
                     ? 1
                     : 0;
        return n;
    };
    EXPECT_EQ(onCard(), 0);
    cExpectErrorTraces silent(".*did not complete the PHY request.*");
    mCore->TickEvent();
    EXPECT_GT(onCard(), 0);
}

/// Sends payload to the named object from client, as a wire client does, and delivers everything.
void SendTo(cRecordingNetObject& client, const char* object, UWORD method, const tBytes& payload)
{
    cVNNetMessage message;
    message.SetConnectionId(0);
    message.SetDestination(gRegistryRouter->GetHandle(object));
    message.SetSource(client.GetHandle());
    message.SetMethod(method);
    for (UBYTE byte : payload)
        message.AppendDataBufferUBYTE(byte);
    SyscallSendMessage(message);
    cFrameworkScope::PollAll();
}

tBytes LastTo(const cRecordingNetObject& client, UWORD method)
{
    tBytes last;
    for (const auto& seen : client.Received())
        if (seen.method == method)
            last = seen.payload;
    return last;
}

// Each card on an audio core: discovery reports its id, its object is made by the core's
// CreateNetObjects and a wire client writes and reads it back.
TEST_F(PortBAudioCore, EachCardsObjectIsMadeAndServesAClient)
{
    struct sCase
    {
        UBYTE id;
        const char* object;
        UWORD method;
    };
    const sCase cases[] = {{36, "Port B Dante", 4481}, {33, "Port B Waves3", 4096}, {42, "Port B MADI Mk2", 4122}};
    cRecordingNetObject client{"SM Card Client", 8200};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.object);
        sCardScript script;
        script.cardId = c.id;
        Build(&script);
        mCore->CreateNetObjects(*mStorage);
        cFrameworkScope::PollAll();
        cPortBPlusManager* manager = mCore->GetPortBPlusManager();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->GetDiscoveryObject()->GetCardId(), c.id);
        ASSERT_NE(gRegistryRouter->GetHandle(c.object), 0xFFFF);
        SendTo(client, c.object, c.method, {1});
        // Read back as a new subscriber does.
        cOptionCardDriverBase* driver = manager->GetCardDriver();
        ASSERT_NE(driver, nullptr);
        if (auto* dante = dynamic_cast<cPortBPlusDante*>(driver)) {
            dante->GetDanteObject()->UpdateNewObject(0, client.GetHandle(), c.method, c.method);
        } else if (auto* waves = dynamic_cast<cPortBPlusWaves3*>(driver)) {
            waves->GetWavesObject()->UpdateNewObject(0, client.GetHandle(), c.method, c.method);
        } else {
            auto* madi = dynamic_cast<cPortBPlusMADIMk2Driver*>(driver);
            ASSERT_NE(madi, nullptr);
            madi->GetMADIObject()->UpdateNewObject(0, client.GetHandle(), c.method, c.method);
        }
        cFrameworkScope::PollAll();
        EXPECT_EQ(LastTo(client, c.method), tBytes{1});
        mCore.reset();
        mMicPres.reset();
        mSPI.Clear();
    }
}

// The MADI card's settings go into a scene and come back from it through the scene methods, and a
// not-forced recall leaves them alone once the core's Port B recall filter is set.
TEST_F(PortBAudioCore, TheMADIStoreRoundTripsThroughTheSceneMethods)
{
    sCardScript script;
    script.cardId = 42;
    Build(&script);
    mCore->CreateNetObjects(*mStorage);
    cFrameworkScope::PollAll();
    cRecordingNetObject scenes{"SM Scene Engine", 8};
    SendTo(scenes, "Port B MADI Mk2", 4120, {2});
    SendTo(scenes, "Port B MADI Mk2", 11, {});
    const tBytes stored = LastTo(scenes, 2);
    ASSERT_EQ(stored.size(), 13u);
    EXPECT_EQ(stored[1], 2);
    SendTo(scenes, "Port B MADI Mk2", 4120, {0});
    SendTo(scenes, "Port B MADI Mk2", 10, stored);
    SendTo(scenes, "Port B MADI Mk2", 11, {});
    EXPECT_EQ(LastTo(scenes, 2), stored);
    mCore->GetPortBPlusManager()->SetRecallFilter(true);
    tBytes other = stored;
    other[1] = 1;
    SendTo(scenes, "Port B MADI Mk2", 14, other);
    SendTo(scenes, "Port B MADI Mk2", 11, {});
    EXPECT_EQ(LastTo(scenes, 2), stored);
    // The card hears of it on the core's next tick.
    mSPI.Clear();
    mCore->TickEvent();
    bool framed = false;
    for (const auto& t : mSPI.Transactions())
        framed = framed || (t.mConfig.mChipSelect == SPI_CS_7 && t.mLength == 7);
    EXPECT_TRUE(framed);
}

// A gain from Port B analogue input 5 (what its link delivers: the object's 4097 + 4) reaches a
// Dante card on the core's tick as a set-preamp frame for card channel 4. The link itself is made
// in the Dante tests with the system builder.
TEST_F(PortBAudioCore, AnInputGainReachesTheDanteCardAsAFrame)
{
    cRecordingNetObject input{"Port B Analogue Input, Number 05", 8};
    sCardScript script;
    script.cardId = 36;
    Build(&script);
    mCore->CreateNetObjects(*mStorage);
    cFrameworkScope::PollAll();
    mSPI.Clear();
    SendTo(input, "Port B Dante", 4097 + 4, {0x91, 0x23});
    mCore->TickEvent();
    std::vector<tBytes> frames;
    for (const auto& t : mSPI.Transactions())
        if (t.mConfig.mChipSelect == SPI_CS_7 && t.mConfig.mWriteOnly && t.mLength == 16)
            frames.push_back(t.mSent);
    EXPECT_EQ(frames, (std::vector<tBytes>{{'D', 'N', 'T', 'E', 0, 8, 0, 1, 0, 0, 0, 0, 4, 0x23, 0x91, 0x00}}));
}

TEST_F(PortBAudioCore, WithoutHardwareNoCardIsFound)
{
    mSPI.SetHasDevice(false);
    Build(nullptr);
    cPortBPlusManager* manager = mCore->GetPortBPlusManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->IsCardPresent());
    EXPECT_EQ(manager->GetCardId(), 0);
    EXPECT_EQ(manager->GetCardDriver(), nullptr);
    EXPECT_EQ(manager->GetHardwareFailure(), 0u);
    EXPECT_EQ(manager->GetDiscoveryObject()->GetCardId(), 0);
}

} // namespace
} // namespace PortBPlusManagerTest

namespace PortBPlusManagerTest {
namespace {

// End to end over the recording SPI master and GPIO driver: the manager finds the link card
// (id 40), the audio core hands that card to the Port B link driver at its creation, and the
// card's PHY reading on its 50th tick brings the Port B link up with the protocol of its speed.
// A link that goes down again takes the Port B link down with it.
TEST_F(PortBAudioCore, TheLinkCardBringsThePortBLinkUp)
{
    struct sCase
    {
        const char* label;
        UBYTE phyStatus;
        eSnakeProtocol protocol;
        UWORD transmit;
        bool hubMode;
    };
    const sCase cases[] = {
        {"100M", 0x08 | 0x40, SNAKE_PROTOCOL_WIREPATH, 0x1700, false},
        {"1G", 0x08 | 0x80, SNAKE_PROTOCOL_HUB_MODE, 0x0900, true},
    };
    for (const sCase& c : cases) {
        TearDown();
        sCardScript script;
        script.cardId = 40;
        script.phyStatus = c.phyStatus;
        Build(&script);
        cPortBPlusTobrinDriver* portB = mCore->GetPortBTobrinDriver();
        ASSERT_NE(portB, nullptr) << c.label;
        ASSERT_TRUE(portB->HasLinkCard()) << c.label;
        EXPECT_FALSE(portB->IsLinkUp(0)) << c.label << ": nothing read before the 50th tick";
        for (int tick = 0; tick < cTetherOptionCardDriver::kTicksPerLocalStatus; ++tick)
            mCore->TickEvent();
        EXPECT_TRUE(portB->IsLinkUp(0)) << c.label;
        EXPECT_EQ(portB->GetSnakeProtocol(), c.protocol) << c.label;
        EXPECT_EQ(portB->GetTransmitAddress(), c.transmit) << c.label;
        EXPECT_EQ(portB->GetDeviceManager()->IsHubMode(), c.hubMode) << c.label;
    }
}

// Without hardware no card is found, so the Port B link driver has no card and no link.
TEST_F(PortBAudioCore, WithoutACardThePortBLinkHasNoCard)
{
    Build(nullptr);
    cPortBPlusTobrinDriver* portB = mCore->GetPortBTobrinDriver();
    ASSERT_NE(portB, nullptr);
    EXPECT_FALSE(portB->HasLinkCard());
    for (int tick = 0; tick < 2 * cTetherOptionCardDriver::kTicksPerLocalStatus; ++tick)
        mCore->TickEvent();
    EXPECT_FALSE(portB->IsLinkUp(0));
}

} // namespace
} // namespace PortBPlusManagerTest
