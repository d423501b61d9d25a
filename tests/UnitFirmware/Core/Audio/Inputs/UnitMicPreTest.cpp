// The unit's mic preamps: the driver's board ids, gain table, pad/phantom bits and the frame it
// sends over the recording SPI master; the analogue input objects with their NV cells, messages,
// status blocks and the mute-switch-hold sequence, driven tick by tick.
#include "UnitFirmware/Core/Audio/Inputs/AnalogueInput.h"
#include "UnitFirmware/Core/Audio/Inputs/UnitMicPreInputDriver.h"

#include "AES-Standards/Convert.h"
#include "Common/Misc/FileLocations.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/RecordingGPIODriver.h"
#include "tests/support/unit/RecordingSPIMaster.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace UnitMicPreTest {
namespace {

using namespace vntest;
using tBytes = std::vector<UBYTE>;

/// The channel mapper's unit-input gains and the audio core's reports, as the driver sets them.
class cRecordingMapperAndCore : public cUnitInputGainSink, public cMicPreChangeListener
{
public:
    // Together with the MIDI callbacks below, this writes one shared log as plain text, so a test
    // can compare both the values and the order in which the two interfaces were called. The UBYTE
    // input is promoted to int by std::to_string and so prints as a number.
    void SetUnitInputGain(UBYTE input, SWORD gain) override
    {
        mGains[input] = gain;
        mLog.push_back("gain " + std::to_string(input) + " " + std::to_string(gain));
    }
    // Unlike the pad and phantom callbacks, this one keeps the port in its entry; the expected
    // strings in the gain table test therefore begin with "midi gain 0".
    void NewMicPreGain(UWORD port, UWORD input, SWORD gain) override
    {
        mLog.push_back("midi gain " + std::to_string(port) + " " + std::to_string(input) + " " + std::to_string(gain));
    }
    void NewMicPrePad(UWORD, UWORD input, bool on) override
    {
        mLog.push_back("midi pad " + std::to_string(input) + " " + std::to_string(on));
    }
    void NewMicPrePP(UWORD, UWORD input, bool on) override
    {
        mLog.push_back("midi pp " + std::to_string(input) + " " + std::to_string(on));
    }

    // Last gain per input; a later call for the same input overwrites the earlier one, while mLog
    // keeps the whole sequence.
    std::map<int, SWORD> mGains;
    std::vector<std::string> mLog;
};

// ---- Board ids ----

struct sBoardCase
{
    nVDXUnitType::eVDXUnitType type;
    int spiBoardId; // what the board answers on real hardware; -1: no read expected
    // The id the driver reports. For a named unit type it comes from the type alone; on real
    // hardware it is the byte read from the board, kept even when that id is not recognised.
    UBYTE boardId;
    UBYTE inputs;
    // The type after construction, which can differ from the one passed in: VDX_REAL_HW is
    // replaced by the type the board id stands for, and an unknown type or id ends as VDX_L_ORVEL.
    nVDXUnitType::eVDXUnitType reportedType;
    const char* report; // expected trace, or null
};

class BoardId : public ::testing::TestWithParam<sBoardCase>
{
};

// Everything checked here is decided in the driver's constructor, so the responder and the trace
// capture must be in place before the driver is made. The SPI log then shows whether the
// constructor read the board at all.
TEST_P(BoardId, SelectsInputCountWithoutHardwareOffline)
{
    const sBoardCase& c = GetParam();
    cRecordingSPIMaster spi;
    // The responder is installed for the offline rows too. There it would answer 255, the UBYTE of
    // -1, but those rows expect no transaction, so the value is not used.
    spi.SetResponder([&](const cRecordingSPIMaster::sTransaction&) { return tBytes{UBYTE(c.spiBoardId)}; });
    cRecordingGPIODriver gpio;
    cTraceCapture trace;
    cUnitMicPreInputDriver driver(&spi, &gpio, c.type);
    const QString output = trace.Stop();
    EXPECT_EQ(driver.BoardID(), c.boardId);
    EXPECT_EQ(driver.InputCount(), c.inputs);
    EXPECT_EQ(driver.GetVDXUnitType(), c.reportedType);
    if (c.report) {
        EXPECT_TRUE(output.contains(c.report)) << output.toStdString();
    }
    const auto transactions = spi.Transactions();
    if (c.spiBoardId < 0) {
        EXPECT_TRUE(transactions.empty());
    } else {
        // One single-byte read settles the board id; a second transaction, or a longer one, fails
        // the row.
        ASSERT_EQ(transactions.size(), 1u);
        EXPECT_TRUE(transactions[0].mConfig.mReadOnly);
        EXPECT_EQ(transactions[0].mConfig.mClockFreq, 1000);
        EXPECT_EQ(transactions[0].mConfig.mChipSelect, SPI_CS_0);
        EXPECT_EQ(transactions[0].mLength, 1u);
    }
}

// The first three rows give a known type and expect its id without a read. The fourth passes the
// enum's count as a type and gets id 0 with the 12-input fallback. Of the hardware rows, 2 and 24
// are recognised, while 40 and 7 keep the id they read, fall back to 12 inputs and trace two
// different messages.
INSTANTIATE_TEST_SUITE_P(
    Table, BoardId,
    ::testing::Values(sBoardCase{nVDXUnitType::VDX_L_ORVEL, -1, 1, 12, nVDXUnitType::VDX_L_ORVEL, nullptr},
                      sBoardCase{nVDXUnitType::VDX_M_PEMBLE, -1, 16, 12, nVDXUnitType::VDX_M_PEMBLE, nullptr},
                      sBoardCase{nVDXUnitType::VDX_T_TAVISH, -1, 24, 8, nVDXUnitType::VDX_T_TAVISH, nullptr},
                      sBoardCase{nVDXUnitType::NUMBER_OF_VDX_UNIT_TYPES, -1, 0, 12, nVDXUnitType::VDX_L_ORVEL,
                                 "Unknown unit type"},
                      sBoardCase{nVDXUnitType::VDX_REAL_HW, 2, 2, 12, nVDXUnitType::VDX_L_ORVEL, nullptr},
                      sBoardCase{nVDXUnitType::VDX_REAL_HW, 24, 24, 8, nVDXUnitType::VDX_T_TAVISH, nullptr},
                      sBoardCase{nVDXUnitType::VDX_REAL_HW, 40, 40, 12, nVDXUnitType::VDX_L_ORVEL, "Wrong BoardID!"},
                      sBoardCase{nVDXUnitType::VDX_REAL_HW, 7, 7, 12, nVDXUnitType::VDX_L_ORVEL, "Unknown Board ID"}));

// ---- Gain, pad and phantom ----

struct sGainCase
{
    UWORD input;
    SWORD requested;
    // The preamp code from the gain table row; neighbouring rows may share a code and differ only
    // in trim, as rows 59 and 60 do with 119.
    UBYTE code;
    // The remainder handed to the channel mapper, in 1/256 dB like the gains. Row 59 has 2022 and
    // row 60 has 2278, exactly 256 or one decibel apart.
    SWORD trim;
    SWORD reported; // the clamped gain the audio core hears
};

class PreampGain : public ::testing::TestWithParam<sGainCase>
{
};

// The requested gain is clamped to 0 to 60 dB, and its whole decibels pick the table row. 10 * 256
// + 200 = 2760 still uses row 10 (code 64, trim 102), yet the audio core hears 2760, so the
// fraction is lost only in the row choice. 70 * 256 is clamped to 15360 and uses row 60.
TEST_P(PreampGain, SplitsIntoCodeAndTrimByWholeDecibel)
{
    const sGainCase& c = GetParam();
    cFrameworkScope scope;
    // The process id in the name keeps test processes that run at the same time from sharing a
    // file.
    const QString path =
        QDir::temp().filePath(QStringLiteral("vn_micpre_gain_%1.nv").arg(QCoreApplication::applicationPid()));
    // A file left by an earlier run would bring its old cells into this one.
    QFile::remove(path);
    cNonVolatileStorageManager storage(path, 4096, true, true);
    cRecordingSPIMaster spi;
    cRecordingMapperAndCore seams;
    cUnitMicPreInputDriver driver(&spi, nullptr, nVDXUnitType::VDX_L_ORVEL);
    // One object serves as both the gain sink and the change listener, so the trim and the
    // reported gain land in the same log in call order. The storage is declared before the driver
    // and therefore outlives it.
    driver.CreateNetObjects(storage, &seams, &seams);
    // Creating the inputs already passes their stored gains to the driver; those entries must go
    // before the exact comparison below.
    seams.mLog.clear();
    driver.SetGain(c.input, c.requested);
    EXPECT_EQ(driver.GainCode(c.input), c.code);
    EXPECT_EQ(driver.Trim(c.input), c.trim);
    EXPECT_EQ(seams.mLog,
              (std::vector<std::string>{"gain " + std::to_string(c.input) + " " + std::to_string(c.trim),
                                        "midi gain 0 " + std::to_string(c.input) + " " + std::to_string(c.reported)}));
    QFile::remove(path); // unlinking a mapped file is safe; the mapping goes with the storage
}

// The rows cover a plain gain, a fraction, both clamps, a negative trim and the last step below 60
// dB. In the third row -100 is raised to 0, which gives row 0: code 136, trim -256.
INSTANTIATE_TEST_SUITE_P(Table, PreampGain,
                         ::testing::Values(sGainCase{0, 10 * 256, 64, 102, 2560},
                                           sGainCase{0, 10 * 256 + 200, 64, 102, 2760},
                                           sGainCase{3, -100, 136, -256, 0}, sGainCase{11, 70 * 256, 119, 2278, 15360},
                                           sGainCase{5, 27 * 256, 20, -25, 6912}, sGainCase{7, 5 * 256, 72, -691, 1280},
                                           sGainCase{2, 59 * 256 + 255, 119, 2022, 15359}));

// 61 rows, because 0 and 60 dB are both included. A driver without its input objects starts with
// row 0 on its inputs; the 27 dB default arrives only with CreateNetObjects.
TEST(GainTable, HasSixtyOneRowsFromTheZeroDecibelRow)
{
    const auto& table = cUnitMicPreInputDriver::GainTable();
    ASSERT_EQ(table.size(), 61u);
    EXPECT_EQ(table[0].mCode, 136);
    EXPECT_EQ(table[0].mTrim, -256);
    EXPECT_EQ(table[32].mCode, 129);
    EXPECT_EQ(table[32].mTrim, -25);
    cUnitMicPreInputDriver driver(nullptr, nullptr, nVDXUnitType::VDX_M_PEMBLE);
    for (UWORD n = 0; n < 12; ++n) {
        EXPECT_EQ(driver.GainCode(n), 136) << n;
        EXPECT_EQ(driver.Trim(n), -256) << n;
    }
    // Two bits per input make four inputs a byte. 0xAA is the pair 10 four times: pad bit set,
    // phantom bit clear.
    EXPECT_EQ(driver.PadPhantomByte(0), 0xAA);
}

// Input n sits in byte n / 4 at bits 2 * (n % 4), phantom in the lower bit and pad in the upper.
// Input 5 is the second pair of byte 1; clearing its pad and setting its phantom turns 10 into 01,
// so 0xAA becomes 0xA6. Input 11 is the top pair of byte 2, where phantom adds 0x40.
TEST(PreampBits, PadAndPhantomShareTwoBitsPerInput)
{
    cUnitMicPreInputDriver driver(nullptr, nullptr, nVDXUnitType::VDX_L_ORVEL);
    driver.SetPad(5, false);
    driver.SetPhPwr(5, true);
    EXPECT_EQ(driver.PadPhantomByte(1), 0xA6);
    EXPECT_EQ(driver.PadPhantomByte(0), 0xAA);
    driver.SetPhPwr(11, true);
    EXPECT_EQ(driver.PadPhantomByte(2), 0xAA | 0x40);
    driver.SetPad(12, false); // not an input: nothing
    EXPECT_EQ(driver.PadPhantomByte(2), 0xEA);
}

// This type has 8 inputs, although the arrays still answer for twelve. Setters for input 9 leave
// its starting code and pad bits as they were, and reads past the last input return fixed values:
// a null object, -32767 for the gain and false for the pad.
TEST(PreampBits, SixteenChannelUnitIgnoresInputsEightToEleven)
{
    cRecordingMapperAndCore seams;
    cUnitMicPreInputDriver driver(nullptr, nullptr, nVDXUnitType::VDX_T_TAVISH);
    driver.SetGain(9, 40 * 256);
    driver.SetPad(9, false);
    EXPECT_EQ(driver.GainCode(9), 136);
    EXPECT_EQ(driver.PadPhantomByte(2), 0xAA);
    cTraceCapture trace;
    EXPECT_EQ(driver.GetAnalogueInput(8), nullptr);
    EXPECT_TRUE(trace.Stop().contains("Invalid Port Number 8"));
    EXPECT_EQ(driver.MIDIGetGain(8), -32767);
    EXPECT_FALSE(driver.MIDIGetPad(8));
}

// Setters before the first tick are gathered into one frame instead of one each. The same ticks
// also step the start sequence on the GPIO line, which is why SPI and GPIO are recorded side by
// side per tick.
TEST(PreampFrame, SentOnceAfterChangesInItsFixedOrder)
{
    cRecordingSPIMaster spi;
    cRecordingGPIODriver gpio;
    cUnitMicPreInputDriver driver(&spi, &gpio, nVDXUnitType::VDX_L_ORVEL);
    // Distinct codes per input: rows 10..21 have distinct codes.
    for (UWORD n = 0; n < 12; ++n)
        driver.SetGain(n, SWORD((10 + n) * 256));
    // Clearing the pad of input 0 takes bit 1 out of 0xAA. Phantom on input 6 adds bit 4 to byte
    // 1, and phantom on input 9 adds bit 2 to byte 2.
    driver.SetPad(0, false);  // byte 0 = 0xA8
    driver.SetPhPwr(6, true); // byte 1 = 0xBA
    driver.SetPhPwr(9, true); // byte 2 = 0xAE

    std::vector<std::vector<UBYTE>> frames;
    std::vector<std::vector<cRecordingGPIODriver::tWrite>> writes;
    for (int tick = 0; tick < 3; ++tick) {
        driver.TickEvent();
        frames.push_back(spi.SentFrames().empty() ? tBytes{} : spi.SentFrames().back());
        writes.push_back(gpio.Writes());
        // Both recorders are emptied after each tick, so entry n holds just what tick n produced.
        spi.Clear();
        gpio.Clear();
    }
    const auto& t = cUnitMicPreInputDriver::GainTable();
    auto code = [&](int n) { return t[size_t(10 + n)].mCode; };
    // Twelve gain codes and three pad/phantom bytes, highest input first. Byte 2 follows the codes
    // of 11 and 10, byte 1 follows 9 to 6, and byte 0 follows 5 to 2, with 1 and 0 closing the
    // frame.
    const tBytes expected{code(11), code(10), 0xAE,    code(9), code(8), code(7), code(6), 0xBA,
                          code(5),  code(4),  code(3), code(2), 0xA8,    code(1), code(0)};
    EXPECT_EQ(frames[0], expected);
    EXPECT_TRUE(frames[1].empty()) << "nothing changed: nothing sent";
    EXPECT_TRUE(frames[2].empty());
    EXPECT_TRUE(writes[0].empty()) << "the first tick only arms the start step";
    EXPECT_EQ(writes[1], (std::vector<cRecordingGPIODriver::tWrite>{{HW_GPIO_2, false}}));
    EXPECT_TRUE(writes[2].empty()) << "line 2 is switched off once";

    // The pad of input 3 was on already, so its byte does not change, yet a frame is expected: the
    // setter call marks the data as changed without comparing values. The whole 15-byte frame goes
    // out, not just the touched byte.
    driver.SetPad(3, true);
    driver.TickEvent();
    ASSERT_EQ(spi.Transactions().size(), 1u);
    EXPECT_TRUE(spi.Transactions()[0].mConfig.mWriteOnly);
    EXPECT_EQ(spi.Transactions()[0].mConfig.mClockFreq, 1000);
    EXPECT_EQ(spi.Transactions()[0].mSent.size(), 15u);
}

// Both types are offline types, so construction reads no board id and the one transaction seen
// belongs to SetADCType. The two messages differ in the last byte only.
TEST(PreampFrame, ADCTypeOfTheSixtyFourChannelBoard)
{
    for (nVDXUnitType::eVDXUnitType type : {nVDXUnitType::VDX_L_ORVEL, nVDXUnitType::VDX_M_PEMBLE}) {
        cRecordingSPIMaster spi;
        cOrvelUnitMicPreInputDriver driver(&spi, nullptr, type);
        driver.SetADCType();
        const auto transactions = spi.Transactions();
        ASSERT_EQ(transactions.size(), 1u);
        const auto& transaction = transactions[0];
        EXPECT_EQ(transaction.mConfig.mChipSelect, SPI_CS_10);
        EXPECT_EQ(transaction.mConfig.mClockFreq, 48000);
        EXPECT_TRUE(transaction.mConfig.mWriteOnly);
        EXPECT_EQ(transaction.mSent, (tBytes{0xE1, 0, 0, 3, UBYTE(type == nVDXUnitType::VDX_L_ORVEL ? 0 : 1)}));
    }
}

// ---- Analogue inputs ----

/// A 12-input driver with its analogue inputs on a fresh NV file, a recording mapper and core,
/// and an editor stand-in subscribed to every parameter of input 1.
class AnalogueInputs : public ::testing::Test
{
protected:
    // Only SetUp deletes the file. Build leaves it in place, so a test can call Destroy and Build
    // to imitate a restart over the same cells.
    void SetUp() override
    {
        mPath = QDir::temp().filePath(QStringLiteral("vn_analogue_%1.nv").arg(QCoreApplication::applicationPid()));
        QFile::remove(mPath);
        Build();
    }
    void TearDown() override
    {
        Destroy();
        QFile::remove(mPath);
    }
    void Build()
    {
        mStorage = std::make_unique<cNonVolatileStorageManager>(mPath, 8192, false, true);
        mDriver = std::make_unique<cUnitMicPreInputDriver>(&mSPI, nullptr, nVDXUnitType::VDX_L_ORVEL);
        mDriver->CreateNetObjects(*mStorage, &mSeams, &mSeams);
        mEditor = std::make_unique<cRecordingNetObject>("SM Editor", UWORD(8));
        // The same number is used as source and destination method, so a received message's method
        // tells which parameter reported.
        for (UWORD method = 0x1001; method <= 0x1005; ++method)
            Input()->AddObjectToInformList(0, mEditor->GetHandle(), method, method, 0, 0, false);
        // Drops the reports made while the inputs loaded their cells, so the tests start with an
        // empty log.
        mSeams.mLog.clear();
    }
    // The reverse of Build: the driver and its inputs go before the storage that holds their
    // cells. TearDown removes the file only after this.
    void Destroy()
    {
        mEditor.reset();
        mDriver.reset();
        mStorage.reset();
    }
    cAnalogueInput* Input() const { return mDriver->GetAnalogueInput(1); }

    // Sends as the editor and returns only what the editor received because of it, both direct
    // replies and parameter reports. An input does not send a change back to its sender on the
    // same method, so a plain parameter message may return nothing for that parameter.
    std::vector<sSeenMessage> Send(UWORD method, const tBytes& payload = {})
    {
        const size_t before = mEditor->Received().size();
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetSource(mEditor->GetHandle());
        message.SetDestination(Input()->GetHandle());
        message.SetMethod(method);
        if (!payload.empty())
            message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
        // Taken once, so that both iterators below belong to the same container.
        const auto all = mEditor->Received();
        return std::vector<sSeenMessage>(all.begin() + long(before), all.end());
    }
    // High byte first, the byte order of message payloads. Gains in parameter messages must go
    // through GainToUWORD before this, unlike the gains in a status block.
    static tBytes Word(UWORD value) { return {UBYTE(value >> 8), UBYTE(value)}; }
    // A status block is five bytes: version, signed gain high byte first, pad, phantom. The gain
    // is stored as it is, so 27 dB, 6912 or 0x1B00, gives 1B 00.
    static tBytes Block(UBYTE version, SWORD gain, UBYTE pad, UBYTE phantom)
    {
        return {version, UBYTE(UWORD(gain) >> 8), UBYTE(gain), pad, phantom};
    }
    /// Ticks the input once and returns what the driver was told meanwhile.
    std::vector<std::string> Tick()
    {
        // Clearing first also discards entries from a message sent since the last tick, such as
        // the "midi pad" line. Pad and phantom changes do not reach the log through the seams, so
        // a change of byte 0, which covers inputs 0 to 3, is logged as "switched" after the gains.
        mSeams.mLog.clear();
        const int padBefore = mDriver->PadPhantomByte(0);
        Input()->ActionTick();
        std::vector<std::string> log = mSeams.mLog;
        if (mDriver->PadPhantomByte(0) != padBefore)
            log.push_back("switched");
        return log;
    }

    cFrameworkScope mScope;
    QString mPath;
    cRecordingSPIMaster mSPI;
    cRecordingMapperAndCore mSeams;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUnitMicPreInputDriver> mDriver;
    std::unique_ptr<cRecordingNetObject> mEditor;
};

TEST_F(AnalogueInputs, FreshStorageGivesTwentySevenDecibelsPadAndPhantomOff)
{
    for (UWORD n = 0; n < 12; ++n) {
        cAnalogueInput* input = mDriver->GetAnalogueInput(n);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->Gain(), 6912);
        EXPECT_FALSE(input->Pad());
        EXPECT_FALSE(input->PhantomPower());
        char name[40];
        std::snprintf(name, sizeof name, "Unit Analogue Input, Number %02d", n + 1);
        EXPECT_STREQ(input->GetName(), name);
        // The driver was told at construction: 27 dB is row 27, and the pad bit cleared.
        EXPECT_EQ(mDriver->GainCode(n), 20) << n;
    }
    // The bare driver starts at 0xAA with pads on; creating the inputs applies their stored
    // defaults at once, without the mute sequence, and clears the bits.
    EXPECT_EQ(mDriver->PadPhantomByte(0), 0x00);
}

// The restart happens without a single tick, so the pad is stored when the message arrives and not
// when the preamp is finally switched.
TEST_F(AnalogueInputs, SettingsSurviveInTheirCells)
{
    Send(0x1002, Word(GainToUWORD(40 * 256)));
    Send(0x1004, {1});
    Destroy();
    Build();
    EXPECT_EQ(Input()->Gain(), 40 * 256);
    EXPECT_TRUE(Input()->Pad());
    EXPECT_EQ(mDriver->GainCode(1), cUnitMicPreInputDriver::GainTable()[40].mCode);
}

// The report is the old whole decibel minus the new one, times 256. From 27 dB, 27.5 and about
// 27.9 dB report nothing; 28 dB gives (27 - 28) * 256 = -256; 25 dB and a fraction gives (28 - 25)
// * 256 = 768. The reference is the last gain's whole decibel, not the gain at the start.
TEST_F(AnalogueInputs, TrackedGainReportsOnlyWholeDecibelSteps)
{
    struct sStep
    {
        SWORD gain;
        std::vector<SWORD> steps; // what 0x1005 reports
    };
    const std::vector<sStep> steps{{SWORD(27 * 256 + 128), {}},
                                   {SWORD(27 * 256 + 230), {}},
                                   {SWORD(28 * 256), {-256}},
                                   {SWORD(25 * 256 + 10), {768}}};
    for (const sStep& step : steps) {
        const auto received = Send(0x1001, Word(GainToUWORD(step.gain)));
        std::vector<SWORD> reported;
        int gainEchoes = 0;
        for (const auto& m : received) {
            if (m.method == 0x1005)
                reported.push_back(SWORD(m.payload[0] << 8 | m.payload[1]));
            if (m.method == 0x1002)
                ++gainEchoes;
        }
        EXPECT_EQ(reported, step.steps) << step.gain;
        EXPECT_EQ(gainEchoes, 1) << "the untracked subscribers hear the gain too";
        EXPECT_EQ(Input()->Gain(), step.gain);
    }
    // Untracked gain moves the reference without a report.
    EXPECT_TRUE(Send(0x1002, Word(GainToUWORD(40 * 256))).size() == 1u);
    // The step report must come ahead of the ordinary gain message that the same change also
    // causes, hence the look at index 0.
    EXPECT_EQ(Send(0x1001, Word(GainToUWORD(41 * 256)))[0].method, 0x1005);
}

// The mute keeps the switching out of the audio path. The message itself only reports and arms the
// sequence: tick 0 mutes, tick 5 changes the bits, and tick 5 + 20 = 25 restores the trim. The
// mute goes to the mapper alone, so the driver's stored trim stays the value to return to.
TEST_F(AnalogueInputs, PadSwitchMutesSwitchesAndHolds)
{
    // Tick by tick: mute at once, switch after five ticks, unmute twenty ticks later.
    Send(0x1004, {1});
    EXPECT_EQ(mSeams.mLog, (std::vector<std::string>{"midi pad 1 1"}));
    std::vector<std::vector<std::string>> log;
    for (int tick = 0; tick < 27; ++tick)
        log.push_back(Tick());
    EXPECT_EQ(log[0], (std::vector<std::string>{"gain 1 -32767"}));
    for (int tick = 1; tick <= 4; ++tick)
        EXPECT_TRUE(log[size_t(tick)].empty()) << tick;
    EXPECT_EQ(log[5], (std::vector<std::string>{"switched"}));
    for (int tick = 6; tick <= 24; ++tick)
        EXPECT_TRUE(log[size_t(tick)].empty()) << tick;
    EXPECT_EQ(log[25], (std::vector<std::string>{"gain 1 -25"})) << "unmute restores the trim of 27 dB";
    EXPECT_TRUE(log[26].empty());
    EXPECT_EQ(mDriver->Trim(1), -25) << "muting kept the stored trim";
    EXPECT_EQ(Input()->SwitchState(), cAnalogueInput::SWITCH_IDLE);
}

TEST_F(AnalogueInputs, SecondChangeRestartsTheCountdown)
{
    Send(0x1004, {1});
    Tick();
    Tick();
    Tick();
    // Phantom changes three ticks into the pad's countdown. Left alone, that countdown would
    // switch at index 5 - 3 = 2 of the loop below; the restart moves it to 5, and both changes are
    // then applied together.
    Send(0x1003, {1});
    int mutes = 0;
    int switchTick = -1;
    for (int tick = 0; tick < 10; ++tick) {
        const auto log = Tick();
        for (const auto& entry : log) {
            mutes += entry == "gain 1 -32767" ? 1 : 0;
            if (entry == "switched")
                switchTick = tick;
        }
    }
    EXPECT_EQ(mutes, 1) << "muted once more by the second change";
    EXPECT_EQ(switchTick, 5) << "switched only after the second countdown";
    // Input 1 owns bits 2 and 3, and both are now set: 0x0C.
    EXPECT_EQ(mDriver->PadPhantomByte(0), 0x03 << 2);
}

// An unchanged value starts no mute and makes no report to the audio core, but other subscribers
// are still told. That is why a second object is needed to see the message.
TEST_F(AnalogueInputs, SameValueIsPassedOnWithoutSwitching)
{
    const auto received = Send(0x1004, {0});
    EXPECT_TRUE(mSeams.mLog.empty());
    EXPECT_EQ(Input()->SwitchState(), cAnalogueInput::SWITCH_IDLE);
    EXPECT_TRUE(received.empty()) << "the sender is not sent its own change back";
    cRecordingNetObject other("SM Other", 8);
    Input()->AddObjectToInformList(0, other.GetHandle(), 0x1004, 0x1004, 0, 0, false);
    Send(0x1004, {0});
    EXPECT_EQ(other.CountReceived(0x1004), 1);
}

TEST_F(AnalogueInputs, StatusBlockRoundTripAndRejections)
{
    // Short and wrong-version blocks are refused whole: nothing is read past the payload.
    EXPECT_EQ(Send(M_ALL_GET_CURRENT_STORE)[0].payload, Block(1, 6912, 0, 0));
    Send(M_ALL_SET_CURRENT_STORE, Block(1, 30 * 256, 1, 1));
    EXPECT_EQ(Input()->Gain(), 30 * 256);
    EXPECT_TRUE(Input()->Pad());
    // No tick has run yet: a recalled block takes the same muted route as single pad and phantom
    // messages.
    EXPECT_EQ(Input()->SwitchState(), cAnalogueInput::SWITCH_MUTING);

    for (const tBytes& bad : {Block(2, 10 * 256, 0, 0), tBytes{1, 0x0A, 0}, tBytes{}}) {
        cTraceCapture trace;
        Send(M_ALL_SET_CURRENT_STORE, bad);
        const QString output = trace.Stop();
        EXPECT_EQ(Input()->Gain(), 30 * 256);
        EXPECT_TRUE(Input()->Pad());
        // The five-byte block gets as far as the version check; the shorter two are stopped by the
        // length check.
        EXPECT_TRUE(output.contains(bad.size() == 5 ? "Mismatched version numbers" : "Short status block"))
            << output.toStdString();
    }

    // The recall filter affects only the IF_NOT_SAFED form; the same block is applied once the
    // filter is cleared.
    Input()->SetRecallFilter(true);
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Block(1, 10 * 256, 0, 0));
    EXPECT_EQ(Input()->Gain(), 30 * 256) << "recall-safe";
    Input()->SetRecallFilter(false);
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Block(1, 10 * 256, 0, 0));
    EXPECT_EQ(Input()->Gain(), 10 * 256);

    Send(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE);
    EXPECT_EQ(Input()->Gain(), 6912);
    EXPECT_FALSE(Input()->Pad());
}

TEST_F(AnalogueInputs, TrackingAndRelativeUpdate)
{
    Send(M_CURRENT_STORE_TRACKING_CHANGES, {1});
    auto reply = Send(M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0].method, M_REPLY_FAIL);
    EXPECT_TRUE(reply[0].payload.empty());
    // Ten bytes of 1 make two full blocks with the right version, so the failure comes from
    // nothing having changed since tracking began, not from the payload.
    EXPECT_EQ(Send(M_ALL_RELATIVE_UPDATE_CURRENT_STORE, tBytes(10, 1))[0].method, M_REPLY_FAIL);

    Send(0x1001, Word(GainToUWORD(12 * 256)));
    reply = Send(M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE);
    EXPECT_EQ(reply[0].method, M_REPLY_OK);
    EXPECT_EQ(reply[0].payload, Block(1, 12 * 256, 0, 0));

    struct sRelative
    {
        SWORD oldGain, newGain;
        SWORD expected;
    };
    // The request holds an old and a new block, and the reply applies their difference to the
    // current 12 dB. 20 to 25 dB gives 12 + 5 = 17 dB. 0 to 60 dB would give 72 and stops at
    // 15360, or 60 dB. 30 to 20 dB would give 2 dB, but the reply is 1280, or 5 dB. The new
    // block's pad and phantom do not reach the reply.
    for (const sRelative& r : {sRelative{30 * 256, 20 * 256, 1280}, sRelative{20 * 256, 25 * 256, 17 * 256},
                               sRelative{0, 60 * 256, 15360}}) {
        tBytes payload = Block(1, r.oldGain, 0, 0);
        const tBytes next = Block(1, r.newGain, 1, 1);
        payload.insert(payload.end(), next.begin(), next.end());
        reply = Send(M_ALL_RELATIVE_UPDATE_CURRENT_STORE, payload);
        ASSERT_EQ(reply.size(), 1u);
        EXPECT_EQ(reply[0].method, M_REPLY_OK);
        EXPECT_EQ(reply[0].payload, Block(1, r.expected, 0, 0)) << r.oldGain << " -> " << r.newGain;
        EXPECT_EQ(Input()->Gain(), 12 * 256) << "a relative update applies nothing";
    }
    Send(M_CURRENT_STORE_TRACKING_CHANGES, {0});
    reply = Send(M_ALL_RELATIVE_UPDATE_CURRENT_STORE, tBytes{1, 0, 0, 0, 0, 1, 0});
    EXPECT_EQ(reply[0].method, M_REPLY_FAIL) << "short pair of blocks";
}

TEST_F(AnalogueInputs, StatusCommandReportsTheWholeDecibelStep)
{
    auto received = Send(NON_PARAMETER_BASE, Block(1, 24 * 256, 0, 0));
    std::vector<SWORD> steps;
    for (const auto& m : received)
        if (m.method == 0x1005)
            steps.push_back(SWORD(m.payload[0] << 8 | m.payload[1]));
    // From the default 27 dB down to 24 dB: (27 - 24) * 256.
    EXPECT_EQ(steps, (std::vector<SWORD>{3 * 256}));
    received = Send(M_ALL_SET_CURRENT_STORE, Block(1, 20 * 256, 0, 0));
    for (const auto& m : received)
        EXPECT_NE(m.method, 0x1005) << "a recall moves the reference silently";
    // This also proves that the silent recall moved the reference to 20 dB. Had it stayed at 24,
    // the gain here would report (24 - 20) * 256.
    received = Send(NON_PARAMETER_BASE, Block(1, 20 * 256 + 5, 0, 0));
    EXPECT_FALSE(received.empty()) << "the new gain is passed on";
    for (const auto& m : received)
        EXPECT_NE(m.method, 0x1005) << "no whole-decibel step";
}

// Here the change comes from the driver and not from the editor, so the editor hears it on its
// subscribed methods, and the gain arrives on both 0x1001 and 0x1002. The getters return the new
// values at once, while the pad is still waiting for its muted switch.
TEST_F(AnalogueInputs, DriverMIDISettersInformAndSwitch)
{
    mDriver->MIDISetPad(1, true);
    cFrameworkScope::PollAll();
    EXPECT_TRUE(mDriver->MIDIGetPad(1));
    EXPECT_EQ(mEditor->CountReceived(0x1004), 1);
    EXPECT_EQ(Input()->SwitchState(), cAnalogueInput::SWITCH_MUTING);
    mDriver->MIDISetGain(1, 33 * 256);
    cFrameworkScope::PollAll();
    EXPECT_EQ(mDriver->MIDIGetGain(1), 33 * 256);
    EXPECT_EQ(mEditor->CountReceived(0x1001), 1);
    EXPECT_EQ(mEditor->CountReceived(0x1002), 1);
    mDriver->SetRecallFilter(1, true);
    EXPECT_TRUE(Input()->IsRecallSafe());
}

} // namespace

} // namespace UnitMicPreTest
