// "Unit Front Panel Brightness" over a heap-backed mapper, so that every level is read back from
// the clock control's screen register and the panel driver's backlight and LED registers: the
// parameters, auto-dim on the tick, status blocks under the safe flag, sync-ups and the cells
// across a restart.
#include "UnitFirmware/Core/PembleAndTavish/FrontPanelBrightness.h"

#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/FrontPanelDriver.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqClockControl.h"
#include "UnitFirmware/Core/Hardware/RGBLED.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/HeapMemoryMapper.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vntest;

namespace FrontPanelBrightnessTest {
namespace {

using B = cFrontPanelBrightness;
using tBytes = std::vector<UBYTE>;

struct sLevels
{
    UBYTE screen, led, key;
    bool operator==(const sLevels& o) const { return screen == o.screen && led == o.led && key == o.key; }
};

std::ostream& operator<<(std::ostream& out, const sLevels& l)
{
    return out << "{" << int(l.screen) << ", " << int(l.led) << ", " << int(l.key) << "}";
}

const sLevels kNormal{128, 255, 64};
const sLevels kDimmed{16, 32, 5};

tBytes Word(UWORD value)
{
    return {UBYTE(value >> 8), UBYTE(value)};
}

class FrontPanelBrightnessBench : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mClock = std::make_unique<cZynqClockControl>(nullptr, mMapper);
        mDriver = std::make_unique<cFrontPanelDriver>(false, mMapper);
        // A red LED 0 shows the LED level in its red register.
        mDriver->SetLED(0, RGB_LED_RED);
        Make();
    }
    void TearDown() override
    {
        Destroy();
        cPollLockGuard lock;
        mDriver.reset();
        mClock.reset();
    }
    void Make()
    {
        mStore = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 64 * 1024, false, true);
        cPollLockGuard lock;
        mBrightness = MakeNetObject<B>(mClock.get(), mDriver.get(), *mStore);
        for (UWORD method = 4096; method < 4096 + B::kNumberOfParameters; ++method)
            mBrightness->AddObjectToInformList(0, mEditor.GetHandle(), method, method, 0, 0, false);
    }
    void Destroy()
    {
        {
            cPollLockGuard lock;
            mBrightness.reset();
        }
        mStore.reset();
    }
    /// The levels as the hardware registers hold them.
    sLevels Registers() const
    {
        return {
            UBYTE(mMapper.Read<ULONG>(cZynqClockControl::kRegisterBase + cZynqClockControl::kScreenBrightness) >> 8),
            UBYTE(mMapper.Read<ULONG>(cFrontPanelDriver::kRegisterBase + cFrontPanelDriver::kLEDRed)),
            UBYTE(mMapper.Read<ULONG>(cFrontPanelDriver::kRegisterBase + cFrontPanelDriver::kBacklight))};
    }
    void Send(UWORD method, const tBytes& payload) { SendFrom(mClient, B::kName, method, payload); }
    void Tick(int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i) {
            cPollLockGuard lock;
            mBrightness->ActionTick();
        }
    }
    void KeyActivity()
    {
        cPollLockGuard lock;
        mBrightness->CancelAutoDim();
    }
    /// Auto-dim on with this delay, the panel at its normal levels.
    void AutoDim(UWORD delay)
    {
        Send(B::kDelay, Word(delay));
        Send(B::kAutoDim, {1});
    }
    std::vector<UWORD> HeardMethods()
    {
        std::vector<UWORD> methods;
        for (const sSeenMessage& m : mEditor.Received())
            methods.push_back(m.method);
        return methods;
    }

    cRecordingEventLogger mLog;
    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    cHeapMemoryMapper mMapper;
    std::unique_ptr<cZynqClockControl> mClock;
    std::unique_ptr<cFrontPanelDriver> mDriver;
    std::unique_ptr<cNonVolatileStorageManager> mStore;
    tNetObjectPtr<B> mBrightness;
    cRecordingNetObject mEditor{"Editor", 16};
    cRecordingNetObject mClient{"Client", 4};
};

TEST_F(FrontPanelBrightnessBench, StartsAtTheNormalDefaultsInTheRegisters)
{
    EXPECT_EQ(Registers(), kNormal);
    EXPECT_FALSE(mBrightness->IsAutoDimOn());
    EXPECT_EQ(mBrightness->GetDelay(), 500);
    Tick(1000);
    EXPECT_FALSE(mBrightness->IsDimmed()) << "auto-dim is off";
    EXPECT_EQ(Registers(), kNormal);
}

// Dims on the tick after the count reaches the delay; the next tick after key activity brings
// the normal levels back.
TEST_F(FrontPanelBrightnessBench, DimsAfterTheDelayAndKeyActivityUndims)
{
    AutoDim(3);
    Tick(3);
    EXPECT_EQ(Registers(), kNormal);
    Tick();
    EXPECT_EQ(Registers(), kDimmed);
    Tick(10);
    EXPECT_EQ(Registers(), kDimmed);
    KeyActivity();
    EXPECT_EQ(Registers(), kDimmed) << "not before the next tick";
    Tick();
    EXPECT_EQ(Registers(), kNormal);
    EXPECT_EQ(mBrightness->GetIdleCount(), 1);
}

TEST_F(FrontPanelBrightnessBench, DelayZeroDimsAtOnceAndKeysNoLongerUndim)
{
    AutoDim(0);
    Tick();
    EXPECT_EQ(Registers(), kDimmed);
    for (int i = 0; i < 5; ++i) {
        KeyActivity();
        Tick();
        EXPECT_EQ(Registers(), kDimmed) << i;
    }
}

// Level parameters: the high byte of the word is the level.
TEST_F(FrontPanelBrightnessBench, LevelsWhileNormalAndWhileDimmed)
{
    Send(B::kDimmedLED, Word(0x4000));
    EXPECT_EQ(Registers(), kNormal) << "a dimmed level waits while not dimmed";
    AutoDim(2);
    Tick(3);
    EXPECT_EQ(Registers(), (sLevels{16, 0x40, 5}));

    Send(B::kDimmedLED, Word(0x50FF));
    EXPECT_EQ(Registers(), (sLevels{16, 0x50, 5})) << "applies at once while dimmed";

    // A normal level while dimmed counts as key activity: it applies at once, then the next tick
    // brings all three normal levels back.
    Send(B::kNormalScreen, Word(0xC000));
    EXPECT_EQ(Registers(), (sLevels{0xC0, 0x50, 5}));
    EXPECT_EQ(mBrightness->GetIdleCount(), 0);
    Tick();
    EXPECT_EQ(Registers(), (sLevels{0xC0, 255, 64}));

    // Auto-dim or delay changes bring the normal levels back at once, the count unchanged.
    Tick(3);
    ASSERT_TRUE(mBrightness->IsDimmed());
    const UWORD idle = mBrightness->GetIdleCount();
    Send(B::kDelay, Word(100));
    EXPECT_FALSE(mBrightness->IsDimmed());
    EXPECT_EQ(Registers(), (sLevels{0xC0, 255, 64}));
    EXPECT_EQ(mBrightness->GetIdleCount(), idle);

    {
        cExpectErrorTraces shortPayload(".*");
        Send(B::kNormalKey, {0x10});
    }
    EXPECT_EQ(mBrightness->GetNormalLevel(B::KEY), 64) << "a short level is refused";
    EXPECT_EQ(mEditor.CountReceived(B::kNormalKey), 0);
}

TEST_F(FrontPanelBrightnessBench, StatusBlocksUnderTheSafeFlag)
{
    SendFrom(mClient, B::kName, M_ALL_GET_CURRENT_STORE, {});
    ASSERT_FALSE(mClient.Received().empty());
    EXPECT_EQ(mClient.Received().back().method, M_REPLY_OK);
    EXPECT_EQ(mClient.Received().back().payload, (tBytes{2, 128, 255, 64, 0, 0x01, 0xF4, 16, 32, 5}));

    const tBytes block{2, 200, 100, 50, 1, 0x00, 0x07, 20, 10, 5};
    {
        cPollLockGuard lock;
        mBrightness->SetSceneSafe(true);
    }
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, block);
    EXPECT_EQ(Registers(), kNormal) << "safe: method 14 is ignored, without a report";
    EXPECT_TRUE(mEditor.Received().empty());

    Send(M_ALL_SET_CURRENT_STORE, block);
    EXPECT_EQ(Registers(), (sLevels{200, 100, 50}));
    EXPECT_EQ(mBrightness->GetDelay(), 7);
    EXPECT_TRUE(mBrightness->IsAutoDimOn());
    EXPECT_EQ(HeardMethods(), (std::vector<UWORD>{4096, 4097, 4098, 4101, 4102, 4103, 4100, 4099}));
    ASSERT_EQ(mEditor.Received().size(), 8u);
    EXPECT_EQ(mEditor.Received()[0].payload, Word(200 << 8));
    EXPECT_EQ(mEditor.Received()[6].payload, Word(7));
    EXPECT_EQ(mEditor.Received()[7].payload, tBytes{1});

    // Dimmed with auto-dim on, a status keeps the panel dimmed at the new dimmed levels.
    Tick(8);
    ASSERT_TRUE(mBrightness->IsDimmed());
    Send(M_ALL_SET_CURRENT_STORE, tBytes{2, 200, 100, 50, 1, 0x00, 0x07, 30, 31, 32});
    EXPECT_EQ(Registers(), (sLevels{30, 31, 32}));

    // Version 1 turns auto-dim and dimming off and keeps the delay and the dimmed levels.
    Send(M_ALL_SET_CURRENT_STORE, tBytes{1, 90, 91, 92});
    EXPECT_EQ(Registers(), (sLevels{90, 91, 92}));
    EXPECT_FALSE(mBrightness->IsAutoDimOn());
    EXPECT_FALSE(mBrightness->IsDimmed());
    EXPECT_EQ(mBrightness->GetDelay(), 7);
    EXPECT_EQ(mBrightness->GetDimmedLevel(B::LED), 31);
}

// A block that is cut or of another version changes nothing. A cut block used to be read as
// zeros, which darkened the panel.
TEST_F(FrontPanelBrightnessBench, UnknownVersionsAndCutBlocksAreReportedAndIgnored)
{
    struct sCase
    {
        tBytes block;
        const char* report;
    } cases[] = {
        {{3, 1, 2, 3, 0, 0, 1, 1, 2, 3}, "Version number mismatch, Version  = 3.*"},
        {{}, "Version number mismatch, Version  = 0.*"},
        {{1, 10, 20}, ".*too short \\(Expected 4, got 3\\).*"},
        {{2, 10, 20, 30}, ".*too short \\(Expected 10, got 4\\).*"},
        {{2, 10, 20, 30, 1, 0, 5, 1, 2}, ".*too short \\(Expected 10, got 9\\).*"},
    };
    for (const sCase& c : cases) {
        {
            cExpectErrorTraces report(c.report);
            Send(M_ALL_SET_CURRENT_STORE, c.block);
        }
        EXPECT_EQ(Registers(), kNormal) << c.report;
        EXPECT_FALSE(mBrightness->IsAutoDimOn()) << c.report;
    }
    EXPECT_TRUE(mEditor.Received().empty());
}

// A new subscriber gets its parameter's payload form.
TEST_F(FrontPanelBrightnessBench, SyncUpsInThePayloadForm)
{
    struct sCase
    {
        UWORD method;
        tBytes payload;
    } cases[] = {{B::kNormalKey, {0x40, 0x00}},
                 {B::kNormalScreen, {0x80, 0x00}},
                 {B::kDimmedLED, {0x20, 0x00}},
                 {B::kDelay, {0x01, 0xF4}},
                 {B::kAutoDim, {0}}};
    cRecordingNetObject late("Late", 4);
    for (const sCase& c : cases) {
        {
            cPollLockGuard lock;
            mBrightness->UpdateNewObject(0, late.GetHandle(), 4097, c.method);
        }
        cFrameworkScope::PollAll();
        ASSERT_FALSE(late.Received().empty()) << c.method;
        EXPECT_EQ(late.Received().back().method, 4097);
        EXPECT_EQ(late.Received().back().payload, c.payload) << c.method;
    }
}

// The settings survive a restart; with a damaged sentinel all eight are the defaults again.
TEST_F(FrontPanelBrightnessBench, CellsAcrossARestartAndWrongSentinels)
{
    Send(M_ALL_SET_CURRENT_STORE, tBytes{2, 200, 100, 50, 1, 0x12, 0x34, 20, 10, 6});
    Destroy();
    Make();
    EXPECT_EQ(Registers(), (sLevels{200, 100, 50})) << "applied at start";
    EXPECT_TRUE(mBrightness->IsAutoDimOn());
    EXPECT_EQ(mBrightness->GetDelay(), 0x1234);
    EXPECT_EQ(mBrightness->GetDimmedLevel(B::KEY), 6);
    Destroy();
    {
        QFile file(mDir.path() + "/nv");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        const int at = bytes.indexOf(QByteArray("\x28\x28", 2)); // 10280, the end sentinel
        ASSERT_GE(at, 0);
        file.seek(at);
        file.write(QByteArray("\x00\x00", 2));
    }
    {
        cExpectErrorTraces sentinels(".*", 0);
        Make();
    }
    EXPECT_EQ(Registers(), kNormal);
    EXPECT_FALSE(mBrightness->IsAutoDimOn());
    EXPECT_EQ(mBrightness->GetDelay(), 500);
    EXPECT_EQ(mBrightness->GetDimmedLevel(B::SCREEN), 16);
}

} // namespace
} // namespace FrontPanelBrightnessTest
