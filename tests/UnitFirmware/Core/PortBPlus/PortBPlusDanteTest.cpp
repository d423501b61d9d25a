// The Dante card: its receiver over well-formed, damaged and random streams, the driver's tick on
// the SPI bus (frames out, the interface held and given back), "Port B Dante" as a client sees it,
// and the manager's rows for the Dante ids.
#include "UnitFirmware/Core/PortBPlus/PortBPlusDante.h"
#include "UnitFirmware/Core/PortBPlus/PortBPlusManager.h"
#include "UnitFirmware/Core/PortBPlus/PortBSocketType.h"

#include "Common/Qt/NonVolatileStorageManager.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingGPIODriver.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace PortBPlusDanteTest {
namespace {

using namespace vntest;
using tBytes = std::vector<UBYTE>;

void Feed(cPortBPlusDante& driver, const tBytes& stream)
{
    ASSERT_EQ(stream.size() % 4, 0u);
    for (size_t k = 0; k < stream.size(); k += 4)
        driver.AddRxDataToQueue(stream.data() + k);
}

tBytes Frame(const tBytes& body)
{
    tBytes stream{'D', 'N', 'T', 'E', UBYTE(body.size() >> 8), UBYTE(body.size() & 0xFF), 0xEE, 0xEE};
    stream.insert(stream.end(), body.begin(), body.end());
    while (stream.size() % 4)
        stream.push_back(0xCC); // beyond the body: dropped
    return stream;
}

struct sRxCase
{
    const char* what;
    tBytes stream;
    const char* report; // expected report, or null
    int messages;
    UBYTE command;
    UWORD length;
};

// Frames as the card sends them and as a damaged bus may deliver them: only whole frames after a
// sync word in one read are queued, and none writes past the message's 129 bytes.
TEST(DanteReceiver, FramesAreQueuedOnlyWhenWholeAndWithinBounds)
{
    tBytes afterGarbage{1, 2, 3, 4, 'D', 'N', 'T', 0};
    tBytes version = Frame({0, 3, 0, 0, 2, 7, 0x55, 0x55});
    afterGarbage.insert(afterGarbage.end(), version.begin(), version.end());
    tBytes splitSync{'x', 'D', 'N', 'T', 'E', 0, 0, 0};
    tBytes longBody(200, 0xAB);
    longBody[1] = 1;
    // A body over 129 bytes keeps its first 129, and the frame after it is still read.
    tBytes longThenVersion = Frame(longBody);
    longThenVersion.insert(longThenVersion.end(), version.begin(), version.end());
    const sRxCase cases[] = {
        {"the card's version frame", Frame({0, 3, 0, 0, 2, 7, 9, 9}), nullptr, 1, 3, 8},
        {"bytes before the sync", afterGarbage, nullptr, 1, 3, 8},
        {"a sync split over two reads", splitSync, nullptr, 0, 0, 0},
        {"a 200-byte body", longThenVersion, ".*longer than 129.*", 2, 1, 129},
        {"a body without its command", Frame({0}), ".*has no command.*", 0, 0, 0},
        {"an empty body", Frame({}), ".*has no command.*", 0, 0, 0},
    };
    for (const sRxCase& c : cases) {
        SCOPED_TRACE(c.what);
        cPortBPlusDante driver(nullptr, SPI_CS_6, SPI_CS_7, nullptr, nullptr, 36);
        std::unique_ptr<cExpectErrorTraces> expected;
        if (c.report)
            expected = std::make_unique<cExpectErrorTraces>(c.report);
        Feed(driver, c.stream);
        const auto messages = driver.TakeRxMessages();
        ASSERT_EQ(int(messages.size()), c.messages);
        if (c.messages == 0)
            continue;
        EXPECT_EQ(messages.front().mCommand, c.command);
        EXPECT_EQ(messages.front().mLength, c.length);
        if (c.command == 3) {
            EXPECT_EQ(messages.front().mData[4], 2);
            EXPECT_EQ(messages.front().mData[5], 7);
        }
        if (c.length == 129) {
            EXPECT_EQ(messages.front().mData[128], 0xAB);
        }
        EXPECT_EQ(messages.back().mCommand, 3);
    }
}

// Random and mutated streams (run under AddressSanitizer too): nothing is written past the message,
// every queued message fits, and the queue stays bounded when nobody empties it.
TEST(DanteReceiver, MutatedStreamsNeverOverrunOrGrowTheQueue)
{
    cExpectErrorTraces reports(".*", 0);
    std::mt19937 random(119);
    const tBytes seed = Frame({0, 1, 0, 0, 3, 0x8A, 0, 2});
    cPortBPlusDante driver(nullptr, SPI_CS_6, SPI_CS_7, nullptr, nullptr, 37);
    for (int round = 0; round < 4000; ++round) {
        tBytes stream = seed;
        const int mutations = 1 + int(random() % 4);
        for (int m = 0; m < mutations; ++m)
            stream[random() % stream.size()] = UBYTE(random());
        if (round % 7 == 0)
            stream.resize(stream.size() - 4); // a short frame
        Feed(driver, stream);
        if (round % 1000 == 999) {
            for (const sDanteSPIMessage& message : driver.TakeRxMessages())
                ASSERT_LE(message.mLength, sDanteSPIMessage::kDataSize);
        }
    }
    for (int k = 0; k < 2000; ++k)
        Feed(driver, seed);
    EXPECT_LE(driver.TakeRxMessages().size(), cPortBPlusDante::kMaxQueuedMessages);
}

// ---- The driver and "Port B Dante" together ----

class DanteCard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mStorage =
            std::make_unique<cNonVolatileStorageManager>(mDir.path() + QStringLiteral("/nv"), 0x10000, false, true);
        mSocketTypes = MakeNetObject<cPortBSocketType>(cPortBSocketType::kName);
        // The card's status register says data waits while the scripted stream lasts.
        mSPI.SetResponder([this](const cRecordingSPIMaster::sTransaction& t) -> tBytes {
            if (t.mConfig.mChipSelect == SPI_CS_6 && t.mLength == 2)
                return {0x00, UBYTE(mPending.empty() ? 0x00 : 0x20)};
            if (t.mConfig.mChipSelect == SPI_CS_7 && t.mLength == 4 && !mPending.empty()) {
                tBytes word(mPending.begin(), mPending.begin() + 4);
                mPending.erase(mPending.begin(), mPending.begin() + 4);
                return word;
            }
            return {};
        });
    }
    void Make(UBYTE cardId)
    {
        mDriver = std::make_unique<cPortBPlusDante>(&mSPI, SPI_CS_6, SPI_CS_7, nullptr, mSocketTypes.get(), cardId);
        mDriver->CreateNetObjects(*mStorage);
        cFrameworkScope::PollAll();
        ASSERT_NE(mDriver->GetDanteObject(), nullptr);
    }
    void Send(UWORD method, const tBytes& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(mDriver->GetDanteObject()->GetHandle());
        message.SetSource(mEditor.GetHandle());
        message.SetMethod(method);
        for (UBYTE byte : payload)
            message.AppendDataBufferUBYTE(byte);
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
    }
    void Subscribe(UWORD method)
    {
        mDriver->GetDanteObject()->AddObjectToInformList(0, mClient.GetHandle(), method, method, 0, 0, false);
    }
    /// What the card receives: the frames written on its data chip select.
    std::vector<tBytes> FramesSent() const
    {
        std::vector<tBytes> frames;
        for (const auto& t : mSPI.Transactions())
            if (t.mConfig.mChipSelect == SPI_CS_7 && t.mConfig.mWriteOnly)
                frames.push_back(t.mSent);
        return frames;
    }
    tBytes Payload(UWORD method) const
    {
        for (const auto& m : mClient.Received())
            if (m.method == method)
                return m.payload;
        return {};
    }
    /// The card's stream, read by the driver's next tick, then the object's tick.
    void CardSends(const tBytes& stream)
    {
        mPending = stream;
        mDriver->TickEvent();
        mDriver->GetDanteObject()->ActionTick();
        cFrameworkScope::PollAll();
    }

    QTemporaryDir mDir;
    // No system builder: the links to the analogue inputs are tested on their own below.
    cFrameworkScope mFramework{false};
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    cRecordingSPIMaster mSPI;
    tBytes mPending;
    tNetObjectPtr<cPortBSocketType> mSocketTypes;
    cRecordingNetObject mEditor{"SM Editor", 8};
    cRecordingNetObject mClient{"SM Client", 400};
    std::unique_ptr<cPortBPlusDante> mDriver;
};

TEST_F(DanteCard, TheObjectStartsAsTheCardExpects)
{
    Make(36);
    cPortBPlusDanteNetObject* object = mDriver->GetDanteObject();
    EXPECT_STREQ(object->GetName(), "Port B Dante");
    EXPECT_EQ(object->GetNumberOfParameters(), 386);
    EXPECT_EQ(object->GetVersionText(), "Version Unknown");
    EXPECT_FALSE(object->GetBridge());
    for (int channel = 0; channel < 128; ++channel) {
        const auto micPre = object->GetMicPre(UBYTE(channel));
        ASSERT_EQ(micPre.mGain, 0x8500);
        ASSERT_EQ(micPre.mPad, 0);
        ASSERT_EQ(micPre.mPhantom, 0);
    }
    EXPECT_EQ(mDriver->GetProgReg(), 0x99);
    object->UpdateNewObject(0, mClient.GetHandle(), 4096, 4096);
    cFrameworkScope::PollAll();
    const std::string unknown = "Version Unknown";
    tBytes expected(unknown.begin(), unknown.end());
    expected.push_back(0);
    EXPECT_EQ(Payload(4096), expected);
}

// The card's version frame reaches the subscribers as "UF V2.7" with its NUL; the interface is
// held for the reads and given back in the same tick.
TEST_F(DanteCard, TheVersionFrameIsPublished)
{
    Make(36);
    Subscribe(4096);
    mSPI.Clear();
    CardSends(Frame({0, 3, 0, 0, 2, 7, 0, 0}));
    EXPECT_EQ(Payload(4096), (tBytes{'U', 'F', ' ', 'V', '2', '.', '7', 0}));
    EXPECT_EQ(mDriver->GetDanteObject()->GetVersionText(), "UF V2.7");
    tBytes progWrites;
    for (const auto& t : mSPI.Transactions())
        if (t.mConfig.mChipSelect == SPI_CS_6 && t.mConfig.mWriteOnly)
            progWrites.push_back(t.mSent.at(0));
    EXPECT_EQ(progWrites, (tBytes{0x19, 0x99}));
    EXPECT_FALSE(mDriver->IsInterfaceHeld());
}

// A report from the card is informed with the gain high byte first and is not sent back; a report
// for a channel the table does not have is reported and ignored.
TEST_F(DanteCard, APreampReportInformsAndIsNotSentBack)
{
    Make(37);
    Subscribe(4100);
    Subscribe(4356);
    Subscribe(4228);
    mSPI.Clear();
    CardSends(Frame({0, 1, 0, 0, 3, 0x8A, 0x00, 0x02}));
    EXPECT_EQ(Payload(4100), (tBytes{0x8A, 0x00}));
    EXPECT_EQ(Payload(4356), (tBytes{1}));
    EXPECT_EQ(mClient.CountReceived(4228), 0) << "the pad did not change";
    EXPECT_FALSE(mDriver->GetDanteObject()->IsSendPending());
    mDriver->TickEvent();
    EXPECT_TRUE(FramesSent().empty());
    // The same report again changes nothing.
    CardSends(Frame({0, 1, 0, 0, 3, 0x8A, 0x00, 0x02}));
    EXPECT_EQ(mClient.CountReceived(4100), 1);
    {
        cExpectErrorTraces expected(".*channel 200 ignored.*");
        CardSends(Frame({0, 1, 0, 0, 200, 0x8A, 0x00, 0x02}));
    }
    {
        cExpectErrorTraces expected(".*Set Micpre Rx'd!.*");
        CardSends(Frame({0, 0, 0, 0}));
    }
    {
        cExpectErrorTraces expected(".*Unknown DanteSPIMessage.mCommand = 9.*");
        CardSends(Frame({0, 9, 0, 0}));
    }
}

// Two channels written by a client go to the card one a tick, lowest first, gain low byte first;
// send pending is cleared at the tick after; each write is passed on unchanged.
TEST_F(DanteCard, ChangedChannelsGoOneATickLowestFirst)
{
    Make(36);
    Subscribe(4097 + 5);
    Send(4097 + 5, {0x12, 0x34});
    Send(4353 + 2, {1});
    EXPECT_EQ(Payload(4097 + 5), (tBytes{0x12, 0x34}));
    EXPECT_TRUE(mDriver->GetDanteObject()->IsSendPending());
    mSPI.Clear();
    mDriver->TickEvent();
    mDriver->TickEvent();
    const std::vector<tBytes> expected{
        {'D', 'N', 'T', 'E', 0, 8, 0, 1, 0, 0, 0, 0, 2, 0x00, 0x85, 0x02},
        {'D', 'N', 'T', 'E', 0, 8, 0, 1, 0, 0, 0, 0, 5, 0x34, 0x12, 0x00},
    };
    EXPECT_EQ(FramesSent(), expected);
    EXPECT_TRUE(mDriver->GetDanteObject()->IsSendPending());
    mDriver->TickEvent();
    EXPECT_FALSE(mDriver->GetDanteObject()->IsSendPending());
    EXPECT_EQ(FramesSent().size(), 2u);
    EXPECT_EQ(mDriver->GetProgReg(), 0x99) << "given back every tick";
    {
        cExpectErrorTraces expected(".*Short message.*");
        Send(4097 + 9, {0x12});
    }
    EXPECT_EQ(mDriver->GetDanteObject()->GetMicPre(9).mGain, 0x8500);
}

// Presence bits mark Port B channels analogue once; a later frame without them clears them.
TEST_F(DanteCard, ChannelPresenceSetsSocketTypesOnce)
{
    Make(36);
    tBytes body{0, 2, 0, 0};
    tBytes presence(16, 0);
    presence[1] = 0x01;
    body.insert(body.end(), presence.begin(), presence.end());
    cRecordingNetObject watcher{"Watcher", 200};
    mSocketTypes->AddObjectToInformList(0, watcher.GetHandle(), 4096 + 8, 4096 + 8, 0, 0, false);
    CardSends(Frame(body));
    CardSends(Frame(body));
    EXPECT_EQ(mSocketTypes->GetInputSocketType(8), INPUT_SOCKET_ANALOGUE);
    EXPECT_EQ(mSocketTypes->GetInputSocketType(0), INPUT_SOCKET_NONE);
    EXPECT_EQ(watcher.CountReceived(4096 + 8), 1);
    EXPECT_TRUE(mDriver->GetDanteObject()->IsChannelPresent(8));
    body[4 + 1] = 0;
    CardSends(Frame(body));
    EXPECT_EQ(mSocketTypes->GetInputSocketType(8), INPUT_SOCKET_NONE);
}

// The bridge switch survives a restart of the object over the same store.
TEST_F(DanteCard, TheBridgeIsKeptAcrossRestarts)
{
    Make(36);
    Send(4481, {1});
    EXPECT_TRUE(mDriver->GetDanteObject()->GetBridge());
    mDriver.reset();
    mStorage = std::make_unique<cNonVolatileStorageManager>(mDir.path() + QStringLiteral("/nv"), 0x10000, false, true);
    Make(36);
    EXPECT_TRUE(mDriver->GetDanteObject()->GetBridge());
}

// The driver's tick on the unit thread and the object's tick and writes on the Syscall thread
// meet on the table, the pending flag and the receive queue (run under ThreadSanitizer too).
TEST_F(DanteCard, DriverAndObjectTicksOnTwoThreads)
{
    Make(37);
    std::atomic<bool> stop{false};
    std::thread unitTick([&] {
        const tBytes report = Frame({0, 1, 0, 0, 7, 0x80, 0x00, 0x01});
        for (int k = 0; k < 200; ++k) { // fewer than the queue holds: none is dropped
            for (size_t i = 0; i < report.size(); i += 4)
                mDriver->AddRxDataToQueue(report.data() + i);
            mDriver->GetDanteObject()->SendPendingMicPre();
        }
        stop = true;
    });
    int rounds = 0;
    while (!stop || rounds < 10) {
        // Other channels than the card's reports name, so the end state does not hang on the order.
        Send(UWORD(4097 + 8 + rounds % 64), {UBYTE(rounds), 0});
        mDriver->GetDanteObject()->ActionTick();
        ++rounds;
    }
    unitTick.join();
    mDriver->GetDanteObject()->ActionTick();
    EXPECT_EQ(mDriver->GetDanteObject()->GetMicPre(7).mGain, 0x8000);
    EXPECT_TRUE(mDriver->TakeRxMessages().empty());
}

/// A Port B analogue input that answers a sync-up as the real one: gain 0x8600, pad off, phantom on.
class cAnalogueInput : public cRecordingNetObject
{
public:
    explicit cAnalogueInput(const char* name)
        : cRecordingNetObject(name, 8)
    {
    }
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        mReplyMessage.SetLength(0);
        if (sourceMethod == 4097)
            mReplyMessage.AppendDataBufferUWORD(0x8600);
        else
            mReplyMessage.AppendDataBufferUBYTE(sourceMethod == 4099 ? 1 : 0);
        mReplyMessage.SetConnectionId(connectionId);
        mReplyMessage.SetDestination(handle);
        mReplyMessage.SetSource(mHandle);
        mReplyMessage.SetMethod(destinationMethod);
        SyscallSendMessage(mReplyMessage);
    }
};

// Card 22 has 32 channels: only inputs 1-32 are linked; their values arrive by the sync and are
// then sent to the card, one channel a tick.
TEST(DanteLinks, Card22LinksOnlyItsThirtyTwoInputsAndSendsTheirValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    cFrameworkScope framework{true};
    cNonVolatileStorageManager storage(dir.path() + QStringLiteral("/nv"), 0x10000, false, true);
    std::vector<std::unique_ptr<cAnalogueInput>> inputs;
    char name[64];
    for (int i = 1; i <= 64; ++i) {
        std::snprintf(name, sizeof name, "Port B Analogue Input, Number %02d", i);
        inputs.push_back(std::make_unique<cAnalogueInput>(name));
    }
    cRecordingSPIMaster spi;
    cPortBPlusDante driver(&spi, SPI_CS_6, SPI_CS_7, nullptr, nullptr, 22);
    driver.CreateNetObjects(storage);
    for (int round = 0; round < 20; ++round)
        cFrameworkScope::PollAll();
    for (int i = 1; i <= 64; ++i) {
        const bool linked = i <= 32;
        EXPECT_EQ(inputs[size_t(i - 1)]->HasSubscribers(4097), linked) << i;
        EXPECT_EQ(inputs[size_t(i - 1)]->HasSubscribers(4100), linked) << i;
        EXPECT_EQ(inputs[size_t(i - 1)]->HasSubscribers(4099), linked) << i;
    }
    cPortBPlusDanteNetObject* object = driver.GetDanteObject();
    EXPECT_EQ(object->GetMicPre(31).mGain, 0x8600);
    EXPECT_EQ(object->GetMicPre(31).mPhantom, 1);
    EXPECT_EQ(object->GetMicPre(32).mGain, 0x8500);
    EXPECT_EQ(object->GetMicPre(32).mPhantom, 0);
    // A gain on input 5 reaches the card as a frame for card channel 4 (the object's 4097 + 4).
    spi.Clear();
    int ticks = 0;
    while (object->IsSendPending() && ticks < 200) {
        driver.TickEvent();
        ++ticks;
    }
    EXPECT_EQ(ticks, 32 + 1);
    inputs[4]->ChangeParameter(4097, 0x9000);
    cFrameworkScope::PollAll();
    spi.Clear();
    driver.TickEvent();
    tBytes frame;
    for (const auto& t : spi.Transactions())
        if (t.mConfig.mChipSelect == SPI_CS_7 && t.mConfig.mWriteOnly)
            frame = t.mSent;
    EXPECT_EQ(frame, (tBytes{'D', 'N', 'T', 'E', 0, 8, 0, 1, 0, 0, 0, 0, 4, 0x00, 0x90, 0x02}));
}

// ---- The manager's rows ----

TEST(DanteRows, EachDanteIdGetsItsDriverImageAndChannels)
{
    struct sCase
    {
        UBYTE id;
        size_t image;
        int channels;
    };
    const sCase cases[] = {{21, 1034646, 64}, {22, 1034646, 32}, {36, 464196, 64},
                           {37, 464196, 128}, {38, 464196, 64},  {39, 464196, 32}};
    cFrameworkScope framework{true};
    for (const sCase& c : cases) {
        cRecordingSPIMaster spi;
        cRecordingGPIODriver gpio;
        size_t loaded = 0;
        spi.SetResponder([&](const cRecordingSPIMaster::sTransaction& t) -> tBytes {
            if (t.mConfig.mChipSelect == SPI_CS_5)
                return {0x7D};
            if (t.mConfig.mChipSelect == SPI_CS_6)
                return {t.mConfig.mClockFreq == cPortBPlusManager::kSPIClockKHz ? c.id : UBYTE(0xC0)};
            return {};
        });
        cPortBPlusManager manager(&gpio, &spi, SPI_CS_5, SPI_CS_6, SPI_CS_7, nullptr, nullptr);
        for (const auto& t : spi.Transactions())
            if (t.mConfig.mChipSelect == SPI_CS_7 && t.mConfig.mWriteOnly && t.mLength > 1000)
                loaded = t.mLength;
        auto* dante = dynamic_cast<cPortBPlusDante*>(manager.GetCardDriver());
        ASSERT_NE(dante, nullptr) << int(c.id);
        EXPECT_EQ(loaded, c.image) << int(c.id);
        EXPECT_EQ(cPortBPlusDante::ChannelCount(c.id), c.channels);
        EXPECT_EQ(manager.GetHardwareFailure(), 0u);
    }
    cExpectErrorTraces unknown(".*Unknown card Id = 0x2A.*");
    cPortBPlusDante stray(nullptr, SPI_CS_6, SPI_CS_7, nullptr, nullptr, 42);
    stray.SetupCard();
}

TEST(DanteRows, AFailedFPGAIsReportedAndTheCardKept)
{
    cFrameworkScope framework{true};
    cRecordingSPIMaster spi;
    cRecordingGPIODriver gpio;
    spi.SetResponder([](const cRecordingSPIMaster::sTransaction& t) -> tBytes {
        if (t.mConfig.mChipSelect == SPI_CS_5)
            return {0x7D};
        if (t.mConfig.mChipSelect == SPI_CS_6)
            return {t.mConfig.mClockFreq == cPortBPlusManager::kSPIClockKHz ? UBYTE(21) : UBYTE(0x80)};
        return {};
    });
    cExpectErrorTraces expected(".*FPGA Programming failed.*");
    cPortBPlusManager manager(&gpio, &spi, SPI_CS_5, SPI_CS_6, SPI_CS_7, nullptr, nullptr);
    ASSERT_NE(dynamic_cast<cPortBPlusDante*>(manager.GetCardDriver()), nullptr);
    EXPECT_EQ(manager.GetHardwareFailure(), 4u);
}

} // namespace
} // namespace PortBPlusDanteTest
