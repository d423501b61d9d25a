// The 32/16-channel front panel: its register block and key and LED drivers over a heap-backed
// mapper; "Unit Front Panel" over a temporary store with a recording drawing (the pages' texts and
// rectangles), its screen records, navigation, screen ownership by fake controls, settings and
// status under the safe flags, sync-ups, sentinels and its tick.
#include "UnitFirmware/Core/PembleAndTavish/FrontPanel.h"

#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Features/SoftControls/SoftSwitchControl.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/AXIToSPIVideoController.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/FrontPanelDriver.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ScreenDrawing.h"
#include "UnitFirmware/Core/PembleAndTavish/FrontPanelRootInterface.h"
#include "UnitFirmware/Core/System/LinuxGPIO.h"
#include "UnitFirmware/Core/System/ZRIdentification.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/UnitFirmware/Core/Features/SoftControls/SoftControlManagerFixture.h"
#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/unit/HeapMemoryMapper.h"
#include "tests/support/unit/RecordingGPIODriver.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vntest;

namespace FrontPanelTest {
namespace {

using P = cFrontPanel;
using S = cSoftControlSetting;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

constexpr ULONG kBase = cFrontPanelDriver::kRegisterBase;

// ---- Drivers ----

TEST(FrontPanelDriver, RegistersOfTheFullAndTheCompactPanel)
{
    cHeapMemoryMapper mapper;
    {
        cFrontPanelDriver full(false, mapper);
        EXPECT_EQ(mapper.Read<ULONG>(kBase + 0x000), 64u) << "backlight";
        full.SetLED(2, RGB_LED_RED_GREEN);
        EXPECT_EQ(mapper.Read<ULONG>(kBase + 0x050), 255u) << "green of LED 2";
        EXPECT_EQ(mapper.Read<ULONG>(kBase + 0x058), 255u) << "red of LED 2";
        EXPECT_EQ(mapper.Read<ULONG>(kBase + 0x048), 0u) << "blue of LED 2";
        // Darkened, the colour is kept and comes back at full brightness.
        full.SetLEDBrightness(0);
        EXPECT_EQ(mapper.Read<ULONG>(kBase + 0x050), 0u);
        EXPECT_EQ(mapper.Read<ULONG>(kBase + 0x058), 0u);
        EXPECT_EQ(full.GetLEDColour(2), RGB_LED_RED_GREEN);
        full.SetLEDBrightness(255);
        EXPECT_EQ(mapper.Read<ULONG>(kBase + 0x050), 255u);
        EXPECT_EQ(mapper.Read<ULONG>(kBase + 0x058), 255u);
        {
            cExpectErrorTraces invalid("Invalid LED Colour.*");
            full.SetLED(2, 9);
        }
        EXPECT_EQ(mapper.Read<ULONG>(kBase + 0x050), 0u) << "an unknown colour goes dark";
        full.SetLED(1, RGB_LED_RED_GREEN_BLUE);
    }
    // At the end every LED and the backlight go dark and the block is unmapped.
    EXPECT_EQ(mapper.LiveMappings(), 0u);

    cHeapMemoryMapper compactMapper;
    cFrontPanelDriver compact(true, compactMapper);
    EXPECT_EQ(compactMapper.Read<ULONG>(kBase + 0x080), 64u);
    EXPECT_EQ(compactMapper.Read<ULONG>(kBase + 0x000), 0u);
    compact.SetLED(0, RGB_LED_BLUE);
    EXPECT_EQ(compactMapper.Read<ULONG>(kBase + 0x088), 255u) << "blue of the compact panel's LED 0";
    EXPECT_EQ(compactMapper.Read<ULONG>(kBase + 0x008), 0u);
}

TEST(FrontPanelDriver, KeyWordAndUnmappedBlock)
{
    cHeapMemoryMapper mapper;
    cFrameworkScope framework{true};
    cFrontPanelDriver driver(false, mapper);
    ASSERT_TRUE(mapper.Write<ULONG>(kBase + 0xFF8, 0xFFBF));
    struct sKey
    {
        const char* name;
        UWORD mask;
        UBYTE pressed;
    };
    const sKey keys[] = {{"Up", P::kUpSwitchMask, 1},
                         {"Down", P::kDownSwitchMask, 0},
                         {"Select", P::kSelectSwitchMask, 0},
                         {"Key 1", 0x100, 0},
                         {"Key 8", 0x8000, 0}};
    cPollLockGuard lock;
    for (const sKey& key : keys) {
        cFrontPanelSwitchDriver sw(key.name, &driver, key.mask);
        EXPECT_EQ(sw.ReadSwitch(), key.pressed) << key.name;
    }
    cLinuxMemoryMapper none;
    cFrontPanelDriver unmapped(false, none);
    EXPECT_EQ(unmapped.ReadSwitches(), 0xFFF0);
    cFrontPanelSwitchDriver up("Unmapped Up", &unmapped, P::kUpSwitchMask);
    EXPECT_EQ(up.ReadSwitch(), 0);
    unmapped.SetLED(3, RGB_LED_GREEN);
    EXPECT_EQ(unmapped.GetLEDColour(3), RGB_LED_GREEN) << "kept without the hardware";
}

// ---- The panel ----

struct sText
{
    QRect rect;
    std::string text;
    int pixelSize;
    cScreenDrawing::eAlignment alignment;
};

/// The built-in shapes, with each text recorded (and its rectangle marked, so that it shows in
/// the records).
class cRecordingDrawing : public cScreenDrawing
{
public:
    void DrawText(cScreenImage& image, QRect rect, const QString& text, const sFont& font, ULONG colour) override
    {
        mTexts.push_back({rect, text.toStdString(), font.mPixelSize, font.mAlignment});
        image.SetPixel(rect.x(), rect.y(), colour);
    }
    void DrawFilledCircle(cScreenImage& image, QRect rect, ULONG fill, ULONG outline) override
    {
        mCircles.push_back(rect);
        cScreenDrawing::DrawFilledCircle(image, rect, fill, outline);
    }
    std::vector<sText> mTexts;
    std::vector<QRect> mCircles;
};

/// A control that takes the screen and logs what the panel tells it.
class cFakeScreenControl : public cSoftSwitchControl
{
public:
    cFakeScreenControl(const char* name, std::vector<std::string>& log, int key)
        : cSoftSwitchControl(name, 1, true, false)
        , mLog(log)
        , mKey(std::to_string(key))
    {
    }
    ~cFakeScreenControl() override
    {
        mLog.push_back("gone " + mKey);
        Unregister();
    }
    bool ScreenControl(bool take) override
    {
        mLog.push_back((take ? "take " : "give ") + mKey);
        return true;
    }
    void SwitchStateChanged(bool state) override { mLog.push_back((state ? "press " : "release ") + mKey); }
    void UpSwitchStateChanged(bool state) override { mLog.push_back((state ? "up " : "up off ") + mKey); }
    bool SelSwitchStateChanged(bool) override
    {
        mLog.push_back("select " + mKey);
        return true;
    }

private:
    std::vector<std::string>& mLog;
    std::string mKey;
};

/// What the fake controls were told; outlives the panel, whose base deletes them.
std::vector<std::string> gControlLog;

/// The panel with a fake screen-taking control for every press setting of Preset Recall.
class cTestPanel : public cFrontPanel
{
public:
    using cFrontPanel::cFrontPanel;
    std::vector<std::string>& mLog = gControlLog;

protected:
    void Build(eKind kind, int key) override
    {
        if (kind == PRESS && GetSetting(PRESS, key).mFunction == S::PRESET_RECALL) {
            // The old control goes before the new one takes its name.
            SetSwitch(PRESS, key, nullptr);
            SetSwitch(
                PRESS, key,
                std::make_unique<cFakeScreenControl>(("Fake Press " + std::to_string(key + 1)).c_str(), mLog, key + 1));
            return;
        }
        cFrontPanel::Build(kind, key);
    }
};

class cFakeRoot : public cFrontPanelRootInterface
{
public:
    const cZRIdentification* FrontPanelIdentification() const override { return mIdentity.get(); }
    const cZynqClockControl* FrontPanelClockControl() const override { return nullptr; }
    const cZynqStatusMonitor* FrontPanelStatusMonitor() const override { return nullptr; }
    tNetObjectPtr<cZRIdentification> mIdentity;
};

const tBytes kRecall12{0x03, 0x01, 0x00, 0x0C};
const tBytes kRecall13{0x03, 0x01, 0x00, 0x0D};

class FrontPanelBench : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        cScreenDrawing::Install(&mDrawing);
        Make();
    }
    void TearDown() override
    {
        Destroy();
        cScreenDrawing::Install(nullptr);
    }
    void Make()
    {
        mStore = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 64 * 1024, false, true);
        cPollLockGuard lock;
        mPanel = MakeNetObject<cTestPanel>(*mStore, mConfiguration, UBYTE(8), mVideo, &mRoot, &mGPIO, mMapper, false);
        for (UWORD method = 4096; method < 4096 + P::kNumberOfParameters; ++method)
            if (method != P::kScreen && method != P::kScreenFirstHalf)
                mPanel->AddObjectToInformList(0, mEditor.GetHandle(), method, method, 0, 0, false);
    }
    void Destroy()
    {
        {
            cPollLockGuard lock;
            mPanel.reset();
            mRoot.mIdentity.reset();
        }
        mStore.reset();
    }
    void SubscribeToScreen()
    {
        cPollLockGuard lock;
        for (UWORD method : {P::kScreenFirstHalf, P::kScreen})
            mPanel->AddObjectToInformList(0, mEditor.GetHandle(), method, method, 0, 0, false);
    }
    void Send(UWORD method, const tBytes& payload) { SendFrom(mClient, P::kName, method, payload); }
    void Tick(int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i) {
            {
                cPollLockGuard lock;
                mPanel->ActionTick();
            }
            cFrameworkScope::PollAll();
        }
    }
    std::vector<sSeenMessage> Heard(UWORD method) const
    {
        std::vector<sSeenMessage> seen;
        for (const sSeenMessage& message : mEditor.Received())
            if (message.method == method)
                seen.push_back(message);
        return seen;
    }
    /// The titles and lines drawn since the last call.
    std::vector<std::string> TakeTexts()
    {
        std::vector<std::string> texts;
        for (const sText& text : mDrawing.mTexts)
            texts.push_back(text.text);
        mDrawing.mTexts.clear();
        return texts;
    }

    cRecordingEventLogger mLog;
    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    cRecordingDrawing mDrawing;
    cMixerConfiguration mConfiguration{32, 32};
    cLinuxMemoryMapper mMapper;
    cAXIToSPIVideoController mVideo{mMapper};
    cRecordingGPIODriver mGPIO;
    cFakeRoot mRoot;
    std::unique_ptr<cNonVolatileStorageManager> mStore;
    tNetObjectPtr<cTestPanel> mPanel;
    cRecordingNetObject mEditor{"Editor", 64};
    cRecordingNetObject mClient{"Client", 4};
};

cScreenImage Filled(ULONG colour)
{
    cScreenImage image;
    cScreenDrawing().Fill(image, colour);
    return image;
}

// A full screen goes as rows 0-63 on 4115 and then rows 64-127 on 4116, 30724 bytes each; a
// 5 x 80 bar as one 1204-byte record on 4116, its pixels column by column; an odd-height large
// update sends nothing (reported) but still reaches the mirror.
TEST_F(FrontPanelBench, ScreenRecords)
{
    SubscribeToScreen();
    cScreenImage image = Filled(0xFF102030);
    image.SetPixel(10, 0, 0xFFAABBCC);
    image.SetPixel(10, 1, 0xFF010203);
    image.SetPixel(11, 0, 0xFF040506);
    {
        cPollLockGuard lock;
        mPanel->UpdateScreen(image, QRect(0, 0, 160, 128));
        mPanel->UpdateScreen(image, QRect(10, 0, 5, 80));
    }
    cFrameworkScope::PollAll();
    const std::vector<sSeenMessage> first = Heard(P::kScreenFirstHalf), second = Heard(P::kScreen);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(first[0].payload.size(), 30724u);
    EXPECT_EQ(tBytes(first[0].payload.begin(), first[0].payload.begin() + 4), tBytes({0, 0, 160, 64}));
    EXPECT_EQ(second[0].payload.size(), 30724u);
    EXPECT_EQ(tBytes(second[0].payload.begin(), second[0].payload.begin() + 4), tBytes({0, 64, 160, 64}));
    const tBytes& bar = second[1].payload;
    ASSERT_EQ(bar.size(), 1204u);
    EXPECT_EQ(tBytes(bar.begin(), bar.begin() + 4), tBytes({10, 0, 5, 80}));
    // Column 10 top to bottom first, then column 11.
    EXPECT_EQ(tBytes(bar.begin() + 4, bar.begin() + 10), tBytes({0xAA, 0xBB, 0xCC, 0x01, 0x02, 0x03}));
    EXPECT_EQ(tBytes(bar.begin() + 4 + 3 * 80, bar.begin() + 7 + 3 * 80), tBytes({0x04, 0x05, 0x06}));
    EXPECT_EQ(mPanel->GetMirror(), image);

    const size_t before = mEditor.Received().size();
    const cScreenImage white = Filled(0xFFFFFFFF);
    {
        cExpectErrorTraces odd("Large Screen draws must have even number of vertical pixels.*");
        cPollLockGuard lock;
        mPanel->UpdateScreen(white, QRect(0, 0, 160, 127));
    }
    cFrameworkScope::PollAll();
    EXPECT_EQ(mEditor.Received().size(), before) << "nothing sent";
    EXPECT_EQ(mPanel->GetMirror().Pixel(0, 126), 0xFFFFFFFFu) << "the mirror follows";
    EXPECT_EQ(mPanel->GetMirror().Pixel(0, 127), 0xFF102030u);
}

TEST(FrontPanelColours, CodesAreQtsColoursAndBlackAboveSeven)
{
    const ULONG expected[] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF,
                              0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF, 0xFF000000, 0xFF000000};
    for (UBYTE code = 0; code < 10; ++code)
        EXPECT_EQ(P::GetColourFromCode(code), expected[code]) << int(code);
}

// Up four times from the animation passes Diagnostics, IP settings, Versions and back; Down goes
// the other way; a release moves nothing. Each page draws its title at 14 px centred in the top
// 16 rows and its lines at 10 px.
TEST_F(FrontPanelBench, NavigationAndPages)
{
    EXPECT_EQ(mPanel->GetPage(), P::PAGE_ANIMATION);
    const P::ePage up[] = {P::PAGE_DIAGNOSTICS, P::PAGE_IP_SETTINGS, P::PAGE_VERSIONS, P::PAGE_ANIMATION};
    for (P::ePage page : up) {
        Send(P::kUp, {1});
        Send(P::kUp, {0});
        EXPECT_EQ(mPanel->GetPage(), page);
    }
    const P::ePage down[] = {P::PAGE_VERSIONS, P::PAGE_IP_SETTINGS, P::PAGE_DIAGNOSTICS, P::PAGE_ANIMATION};
    for (P::ePage page : down) {
        Send(P::kDown, {1});
        EXPECT_EQ(mPanel->GetPage(), page);
    }
    mDrawing.mTexts.clear();
    Send(P::kDown, {1});
    ASSERT_EQ(mPanel->GetPage(), P::PAGE_VERSIONS);
    ASSERT_EQ(mDrawing.mTexts.size(), 3u);
    EXPECT_EQ(mDrawing.mTexts[0].text, "Versions");
    EXPECT_EQ(mDrawing.mTexts[0].rect, QRect(0, 0, 160, 16));
    EXPECT_EQ(mDrawing.mTexts[0].pixelSize, 14);
    EXPECT_EQ(mDrawing.mTexts[0].alignment, cScreenDrawing::ALIGN_CENTRE);
    EXPECT_EQ(mDrawing.mTexts[1].text, "V1.41 - Rev. 78129");
    EXPECT_EQ(mDrawing.mTexts[1].rect, QRect(0, 30, 160, 14));
    EXPECT_EQ(mDrawing.mTexts[1].pixelSize, 10);
    EXPECT_EQ(mDrawing.mTexts[1].alignment, cScreenDrawing::ALIGN_LEFT_TOP);
    EXPECT_EQ(mDrawing.mTexts[2].rect, QRect(0, 44, 160, 14)) << "the FPGA build, empty without hardware";
    // A key message without its byte reads as released: nothing moves.
    Send(P::kDown, {});
    EXPECT_EQ(mPanel->GetPage(), P::PAGE_VERSIONS);
}

// IP settings: with DHCP off the seven lines, with DHCP on only three below the title.
TEST_F(FrontPanelBench, IPSettingsPageShowsTheStaticLinesOnlyWithoutDHCP)
{
    {
        cPollLockGuard lock;
        mRoot.mIdentity = MakeNetObject<cZRIdentification>(nullptr, HW_FAILURE_NONE, nVDXUnitType::VDX_M_PEMBLE,
                                                           "VDX-M-Unit", "Panel Unit");
    }
    Send(P::kDown, {1});
    mDrawing.mTexts.clear();
    Send(P::kDown, {1});
    ASSERT_EQ(mPanel->GetPage(), P::PAGE_IP_SETTINGS);
    const std::vector<std::string> off = TakeTexts();
    ASSERT_EQ(off.size(), 8u);
    EXPECT_EQ(off[0], "Panel Unit");
    EXPECT_EQ(off[1], "DHCP - Disabled");
    EXPECT_EQ(off[2], "IP Address - 192.168.1.90");
    EXPECT_EQ(off[4], "Netmask - 255.255.255.0");
    EXPECT_EQ(off[5], "Gateway - 192.168.1.254");
    EXPECT_EQ(off[6], "DNS1 - ");
    EXPECT_EQ(mDrawing.mTexts.size(), 0u);

    cVNNetMessage settings;
    settings.SetLength(cZRIdentification::kSettingsRecordLength);
    std::memset(settings.GetDataBuffer(), 0, cZRIdentification::kSettingsRecordLength);
    settings.SetDataBufferUBYTE(1, 0);
    {
        cPollLockGuard lock;
        ASSERT_TRUE(mRoot.mIdentity->SetNetworkSettings(settings));
    }
    // The page is redrawn every 25th tick.
    Tick(25);
    const std::vector<std::string> on = TakeTexts();
    ASSERT_EQ(on.size(), 4u);
    EXPECT_EQ(on[1], "DHCP - Enabled");
    EXPECT_EQ(on[2].rfind("IP Address - ", 0), 0u);
    EXPECT_EQ(on[3].rfind("MAC Addr - ", 0), 0u);
}

// On Diagnostics the status LED's colour redraws only the 20 x 20 indicator; elsewhere nothing.
TEST_F(FrontPanelBench, TheStatusColourRedrawsOnlyTheIndicatorOnDiagnostics)
{
    SubscribeToScreen();
    {
        cPollLockGuard lock;
        mPanel->SetRGBLED(0, 255, 0);
    }
    cFrameworkScope::PollAll();
    EXPECT_TRUE(Heard(P::kScreen).empty()) << "not on the animation page";
    Send(P::kUp, {1});
    ASSERT_EQ(mPanel->GetPage(), P::PAGE_DIAGNOSTICS);
    const size_t before = Heard(P::kScreen).size();
    {
        cPollLockGuard lock;
        mPanel->SetRGBLED(0, 255, 0);
    }
    cFrameworkScope::PollAll();
    const std::vector<sSeenMessage> records = Heard(P::kScreen);
    ASSERT_EQ(records.size(), before + 1);
    EXPECT_EQ(tBytes(records.back().payload.begin(), records.back().payload.begin() + 4), tBytes({70, 100, 20, 20}));
    ASSERT_EQ(mDrawing.mCircles.size(), 1u);
    EXPECT_EQ(mDrawing.mCircles[0], QRect(70, 100, 20, 20));
    EXPECT_EQ(mPanel->GetMirror().Pixel(80, 110), 0xFF00FF00u);
    // The 500 ms refresh sends rows 0-89 only (in two halves), leaving the indicator alone.
    Tick(25);
    const std::vector<sSeenMessage> refresh = Heard(P::kScreen), upper = Heard(P::kScreenFirstHalf);
    ASSERT_EQ(refresh.size(), before + 2);
    ASSERT_FALSE(upper.empty());
    EXPECT_EQ(tBytes(upper.back().payload.begin(), upper.back().payload.begin() + 4), tBytes({0, 0, 160, 45}));
    EXPECT_EQ(tBytes(refresh.back().payload.begin(), refresh.back().payload.begin() + 4), tBytes({0, 45, 160, 45}));
    EXPECT_EQ(mPanel->GetMirror().Pixel(80, 110), 0xFF00FF00u);
}

// Two controls take the screen in turn: the new owner first, then the old one gives it up; then
// both switches hear the key. The owner's key again gives the screen back and shows the
// animation's frame at once. Up and Select go to the owner; Select returning true gives the
// screen back.
TEST_F(FrontPanelBench, ControlsTakeTheScreenInTurn)
{
    SubscribeToScreen();
    Send(P::kPressSetting + 0, kRecall12);
    Send(P::kPressSetting + 1, kRecall12);
    std::vector<std::string>& log = mPanel->mLog;
    log.clear();
    Send(P::kSoftSwitch + 0, {1});
    Send(P::kSoftSwitch + 0, {0});
    EXPECT_EQ(mPanel->GetScreenOwner(), 0);
    EXPECT_EQ(mPanel->GetPage(), P::PAGE_SOFT_CONTROL);
    Send(P::kSoftSwitch + 1, {1});
    EXPECT_EQ(mPanel->GetScreenOwner(), 1);
    EXPECT_EQ(log, std::vector<std::string>({"take 1", "press 1", "release 1", "take 2", "give 1", "press 2"}));
    EXPECT_EQ(Heard(P::kSoftSwitch + 1).size(), 1u) << "passed on";

    log.clear();
    Send(P::kUp, {1});
    EXPECT_EQ(mPanel->GetPage(), P::PAGE_SOFT_CONTROL) << "Up belongs to the owner";
    Send(P::kSelect, {1});
    EXPECT_EQ(log, std::vector<std::string>({"up 2", "select 2", "give 2"}));
    EXPECT_EQ(mPanel->GetScreenOwner(), P::kNoOwner);

    // The owner's own key gives the screen back; the frame shows at once.
    Send(P::kSoftSwitch + 0, {1});
    ASSERT_EQ(mPanel->GetScreenOwner(), 0);
    const cScreenImage frame = Filled(0xFF203040);
    mPanel->FrameChanged(7, frame);
    const size_t before = Heard(P::kScreen).size();
    Send(P::kSoftSwitch + 0, {1});
    EXPECT_EQ(mPanel->GetScreenOwner(), P::kNoOwner);
    EXPECT_EQ(mPanel->GetPage(), P::PAGE_ANIMATION);
    EXPECT_EQ(mPanel->GetMirror(), frame);
    EXPECT_EQ(Heard(P::kScreen).size(), before + 1) << "the whole frame, its second half";
}

// A changed press setting of the owner gives the screen back before the control goes; the same
// setting again changes nothing; a configuration change gives it back too.
TEST_F(FrontPanelBench, ASettingChangeOfTheOwnerRelinquishesFirst)
{
    Send(P::kPressSetting + 2, kRecall12);
    Send(P::kSoftSwitch + 2, {1});
    ASSERT_EQ(mPanel->GetScreenOwner(), 2);
    std::vector<std::string>& log = mPanel->mLog;
    log.clear();
    Send(P::kPressSetting + 2, kRecall12);
    EXPECT_TRUE(log.empty());
    Send(P::kPressSetting + 2, kRecall13);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "give 3");
    EXPECT_EQ(log[1], "gone 3");
    EXPECT_EQ(mPanel->GetScreenOwner(), P::kNoOwner);
    EXPECT_EQ(Heard(P::kPressSetting + 2).size(), 3u) << "each write passed on";

    Send(P::kSoftSwitch + 2, {1});
    ASSERT_EQ(mPanel->GetScreenOwner(), 2);
    {
        cPollLockGuard lock;
        mPanel->NewMixerConfiguration();
    }
    EXPECT_EQ(mPanel->GetScreenOwner(), P::kNoOwner);
    EXPECT_EQ(mPanel->GetPage(), P::PAGE_ANIMATION);
}

// The status block: version 1, press and release of each key, then the eight LEDs, always
// eight keys. Method 14 leaves a safe key alone, method 10 changes it; another version changes
// nothing.
TEST_F(FrontPanelBench, StatusUnderTheSafeFlags)
{
    const tBytes empty = Packed(S());
    auto block = [&](const tBytes& firstPress) {
        tBytes status{1};
        for (int i = 0; i < 24; ++i) {
            const tBytes& setting = i == 0 ? firstPress : empty;
            status.insert(status.end(), setting.begin(), setting.end());
        }
        return status;
    };
    const tBytes recall = Packed(cUnitSoftControlSetting([] {
        S setting;
        cVNNetMessage message;
        for (UBYTE byte : kRecall12)
            message.AppendDataBufferUBYTE(byte);
        int position = 0;
        setting.FromMessage(message, position, false);
        return setting;
    }()));
    cVNNetMessage asked;
    SendFrom(mClient, P::kName, M_ALL_GET_CURRENT_STORE, {});
    ASSERT_FALSE(mClient.Received().empty());
    EXPECT_EQ(mClient.Received().back().payload, block(empty));

    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, block(recall));
    EXPECT_EQ(mPanel->GetSetting(P::PRESS, 0).mFunction, S::UNUSED) << "every key is safe at start";
    bool switches[8] = {false, true, true, true, true, true, true, true};
    bool leds[8] = {true, true, true, true, true, true, true, true};
    {
        cPollLockGuard lock;
        mPanel->SetSceneFilters(switches, leds);
    }
    Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, block(recall));
    EXPECT_EQ(mPanel->GetSetting(P::PRESS, 0).mData.mSceneRecall, 12);
    EXPECT_EQ(Heard(P::kPressSetting).size(), 1u) << "the change is sent once";

    switches[0] = true;
    {
        cPollLockGuard lock;
        mPanel->SetSceneFilters(switches, leds);
    }
    Send(M_ALL_SET_CURRENT_STORE, block(empty));
    EXPECT_EQ(mPanel->GetSetting(P::PRESS, 0).mFunction, S::UNUSED) << "method 10 ignores the flags";

    tBytes wrongVersion = block(recall);
    wrongVersion[0] = 2;
    {
        cExpectErrorTraces mismatch("Version number mismatch, Version  = 2.*");
        Send(M_ALL_SET_CURRENT_STORE, wrongVersion);
    }
    EXPECT_EQ(mPanel->GetSetting(P::PRESS, 0).mFunction, S::UNUSED);
}

// A subscriber to 4116 gets the whole mirror in two halves at the next tick, not at once; one to
// a soft key gets 0; one to a soft LED its state (0 for an unused LED).
TEST_F(FrontPanelBench, SyncUpsOfNewSubscribers)
{
    cRecordingNetObject late("Late", 4);
    const auto head = [&late](size_t index) {
        const tBytes payload = late.Received()[index].payload;
        return tBytes(payload.begin(), payload.begin() + 4);
    };
    {
        cPollLockGuard lock;
        for (UWORD method : {P::kScreenFirstHalf, P::kScreen})
            mPanel->AddObjectToInformList(0, late.GetHandle(), 4096, method, 0, 0, false);
        mPanel->UpdateNewObject(0, late.GetHandle(), 4096, P::kScreen);
    }
    cFrameworkScope::PollAll();
    EXPECT_TRUE(late.Received().empty()) << "no reply at once";
    Tick();
    ASSERT_EQ(late.Received().size(), 2u);
    EXPECT_EQ(head(0), tBytes({0, 0, 160, 64}));
    EXPECT_EQ(head(1), tBytes({0, 64, 160, 64}));
    Tick();
    EXPECT_EQ(late.Received().size(), 2u) << "once";

    cRecordingNetObject key("Key", 4);
    {
        cPollLockGuard lock;
        mPanel->UpdateNewObject(0, key.GetHandle(), 4097, P::kSoftSwitch + 3);
        mPanel->UpdateNewObject(0, key.GetHandle(), 4098, P::kSoftLED + 3);
    }
    cFrameworkScope::PollAll();
    ASSERT_EQ(key.Received().size(), 2u);
    EXPECT_EQ(key.Received()[0].payload, tBytes{0});
    EXPECT_EQ(key.Received()[0].method, 4097);
    EXPECT_EQ(key.Received()[1].payload, tBytes{0});
}

// The settings are kept across a restart; with a damaged sentinel all 24 read back as no
// function.
TEST_F(FrontPanelBench, SettingsAcrossARestartAndWrongSentinels)
{
    Send(P::kPressSetting + 4, kRecall12);
    Send(P::kReleaseSetting + 7, kRecall13);
    Destroy();
    Make();
    EXPECT_EQ(mPanel->GetSetting(P::PRESS, 4).mData.mSceneRecall, 12);
    EXPECT_EQ(mPanel->GetSetting(P::RELEASE, 7).mData.mSceneRecall, 13);
    Destroy();

    {
        QFile file(mDir.path() + "/nv");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        const int at = bytes.indexOf(QByteArray("\xAA\x13", 2)); // 5034, little-endian
        ASSERT_GE(at, 0);
        file.seek(at);
        file.write(QByteArray("\x00\x00", 2));
    }
    {
        cExpectErrorTraces sentinels(".*", 0);
        Make();
    }
    for (P::eKind kind : {P::PRESS, P::RELEASE, P::LED})
        for (int key = 0; key < 8; ++key)
            EXPECT_EQ(mPanel->GetSetting(kind, key).mFunction, S::UNUSED) << int(kind) << " " << key;
}

// Output 12 is off 500 ms after start and changes every 500 ms.
TEST_F(FrontPanelBench, TheBlinkLineChangesEveryTwentyFifthTick)
{
    mGPIO.Clear();
    Tick(24);
    EXPECT_TRUE(mGPIO.Writes().empty());
    Tick();
    ASSERT_EQ(mGPIO.Writes().size(), 1u);
    EXPECT_EQ(mGPIO.Writes()[0], cRecordingGPIODriver::tWrite(HW_GPIO_12, false));
    Tick(25);
    ASSERT_EQ(mGPIO.Writes().size(), 2u);
    EXPECT_EQ(mGPIO.Writes()[1], cRecordingGPIODriver::tWrite(HW_GPIO_12, true));
}

// On the animation page a new frame is shown at the next second tick, and only when its number
// changed.
TEST_F(FrontPanelBench, FramesEverySecondTickWhenChanged)
{
    SubscribeToScreen();
    const cScreenImage frame = Filled(0xFF405060);
    mPanel->FrameChanged(1, frame);
    Tick();
    const size_t afterFirst = Heard(P::kScreen).size();
    Tick();
    EXPECT_EQ(mPanel->GetMirror(), frame);
    EXPECT_EQ(Heard(P::kScreen).size(), afterFirst + 1);
    Tick(4);
    EXPECT_EQ(Heard(P::kScreen).size(), afterFirst + 1) << "the same frame is not sent again";
}

} // namespace
} // namespace FrontPanelTest
