// The unit's screen drawing with Qt's painter and movie reader: the project's own boot animation
// is a valid 160 x 128 movie whose frames all arrive; text marks only its rectangle; a front panel
// drawing with it shows its pages, and takes its frames on this thread while another thread
// ticks it (ThreadSanitizer).
#include "UnitFirmware/Gui/QtScreenDrawing.h"

#include "Common/Misc/FileLocations.h"
#include "Common/MixerConfiguration/MixerConfigurationBase.h"
#include "Common/Qt/NonVolatileStorageManager.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/AXIToSPIVideoController.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/LinuxMemoryMapper.h"
#include "UnitFirmware/Core/PembleAndTavish/FrontPanel.h"
#include "UnitFirmware/Core/PembleAndTavish/FrontPanelSoftControls.h"
#include "VNNet/Core/PollLock.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using namespace vntest;

namespace QtScreenDrawingTest {
namespace {

bool AnyLit(const cScreenImage& image, QRect rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.Pixel(x, y) != cScreenImage::kBlack)
                return true;
    return false;
}

TEST(QtScreenDrawing, TheProjectsAnimationPlaysEveryFrameOnce)
{
    cQtScreenDrawing drawing;
    std::unique_ptr<cScreenAnimation> animation = drawing.MakeAnimation(QStringLiteral(VN_PANEL_ANIMATION));
    ASSERT_NE(animation, nullptr);
    ASSERT_TRUE(animation->IsValid());
    std::set<int> frames;
    cScreenImage last;
    animation->Start([&](int number, const cScreenImage& frame) {
        frames.insert(number);
        last = frame;
    });
    EXPECT_TRUE(frames.empty()) << "started from the event loop";
    ASSERT_TRUE(WaitUntil([&] { return frames.size() == 13; }, 20000));
    EXPECT_EQ(*frames.begin(), 0);
    EXPECT_EQ(*frames.rbegin(), 12);
    // The last frame holds the letters and the full bar.
    EXPECT_TRUE(AnyLit(last, QRect(0, 30, 160, 42)));
    EXPECT_EQ(last.Pixel(80, 101), 0xFFFFFFFFu);

    EXPECT_FALSE(drawing.MakeAnimation(QStringLiteral("/nonexistent/VDXGIF.gif"))->IsValid());
}

TEST(QtScreenDrawing, TextAndShapesStayInTheirRectangles)
{
    cQtScreenDrawing drawing;
    cScreenImage image;
    cScreenDrawing::sFont font;
    font.mPixelSize = 14;
    font.mAlignment = cScreenDrawing::ALIGN_CENTRE;
    drawing.DrawText(image, QRect(0, 0, 160, 16), QStringLiteral("Versions"), font, 0xFFFFFFFF);
    EXPECT_TRUE(AnyLit(image, QRect(0, 0, 160, 16)));
    EXPECT_FALSE(AnyLit(image, QRect(0, 16, 160, 112)));

    cScreenImage circle;
    drawing.DrawFilledCircle(circle, QRect(70, 100, 20, 20), 0xFF00FF00, cScreenImage::kBlack);
    EXPECT_EQ(circle.Pixel(80, 110), 0xFF00FF00u);
    EXPECT_FALSE(AnyLit(circle, QRect(0, 0, 160, 100)));
    EXPECT_EQ(circle.Pixel(70, 100), cScreenImage::kBlack) << "the corner lies outside the circle";

    cScreenImage frame;
    drawing.DrawRect(frame, QRect(10, 10, 20, 10), 0xFFFF0000, 2);
    EXPECT_EQ(frame.Pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(frame.Pixel(11, 11), 0xFFFF0000u);
    EXPECT_EQ(frame.Pixel(12, 12), cScreenImage::kBlack);
    EXPECT_EQ(frame.Pixel(29, 19), 0xFFFF0000u);
    EXPECT_EQ(frame.Pixel(30, 20), cScreenImage::kBlack);
}

class QtPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        // The panel reads the animation where the program's resources keep it.
        const QString folder = cFileLocations::GIFsAndImagesPath();
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile::remove(folder + "/VDXGIF.gif");
        ASSERT_TRUE(QFile::copy(QStringLiteral(VN_PANEL_ANIMATION), folder + "/VDXGIF.gif"));
        cScreenDrawing::Install(&mDrawing);
        mStore = std::make_unique<cNonVolatileStorageManager>(mDir.path() + "/nv", 64 * 1024, false, true);
        cPollLockGuard lock;
        mPanel =
            MakeNetObject<cFrontPanel>(*mStore, mConfiguration, UBYTE(8), mVideo, nullptr, nullptr, mMapper, false);
    }
    void TearDown() override
    {
        {
            cPollLockGuard lock;
            mPanel.reset();
        }
        cScreenDrawing::Install(nullptr);
    }

    cRecordingEventLogger mLog;
    QTemporaryDir mDir;
    cFrameworkScope mFramework{true};
    cQtScreenDrawing mDrawing;
    cMixerConfiguration mConfiguration{32, 32};
    cLinuxMemoryMapper mMapper;
    cAXIToSPIVideoController mVideo{mMapper};
    std::unique_ptr<cNonVolatileStorageManager> mStore;
    tNetObjectPtr<cFrontPanel> mPanel;
};

// The Versions page's title and version line are drawn into the mirror, nothing below them.
TEST_F(QtPanel, PagesAreDrawnWithText)
{
    {
        cPollLockGuard lock;
        mPanel->ChangeScreens(true);
    }
    ASSERT_EQ(mPanel->GetPage(), cFrontPanel::PAGE_VERSIONS);
    EXPECT_TRUE(AnyLit(mPanel->GetMirror(), QRect(0, 0, 160, 16)));
    EXPECT_TRUE(AnyLit(mPanel->GetMirror(), QRect(0, 30, 160, 14)));
    EXPECT_FALSE(AnyLit(mPanel->GetMirror(), QRect(0, 60, 160, 68)));
}

/// The mirror as a picture in the build's screenshots folder.
void SaveScreenshot(const cScreenImage& screen, const char* name)
{
    QDir().mkpath(QStringLiteral(VN_SCREENSHOT_DIR));
    const QImage image(reinterpret_cast<const uchar*>(screen.Bits()), cScreenImage::kWidth, cScreenImage::kHeight,
                       QImage::Format_RGB32);
    EXPECT_TRUE(image.scaled(640, 512).save(QStringLiteral(VN_SCREENSHOT_DIR "/") + name));
}

void Deliver(cNetObject& control, UWORD method, const std::vector<UBYTE>& payload)
{
    cVNNetMessage message;
    message.SetMethod(method);
    for (UBYTE byte : payload)
        message.AppendDataBufferUBYTE(byte);
    control.EntrypointMessage(message);
}

std::vector<UBYTE> Name(const char* text)
{
    std::vector<UBYTE> bytes(text, text + std::strlen(text));
    bytes.push_back(0);
    return bytes;
}

// A zone level key's screen (name framed in its colour, the bar at 0 dB, both meters) and a
// source key's list, drawn with text and saved as screenshots.
TEST_F(QtPanel, SoftKeyScreensWithText)
{
    cPollLockGuard lock;
    auto level = MakeNetObject<cFrontPanelLevelSoftControl>("Qt Level Key", true, cSoftControlSetting::ZONE_LEVEL,
                                                            UBYTE(0), UBYTE(0), 17664, 35328, false, mPanel.get(),
                                                            UBYTE(0), mConfiguration);
    Deliver(*level, 4097, Name("Lobby"));
    Deliver(*level, 4099, {6});
    Deliver(*level, 4096, {0x80, 0x00});
    level->ScreenControl(true);
    Deliver(*level, 4101, {0xF0, 0x00});
    Deliver(*level, 4102, {0xFC, 0x00});
    EXPECT_TRUE(AnyLit(mPanel->GetMirror(), QRect(10, 50, 80, 30))) << "the name";
    EXPECT_EQ(mPanel->GetMirror().Pixel(134, 50), 0xFFFFFFFFu) << "the level bar";
    SaveScreenshot(mPanel->GetMirror(), "front_panel_level_key.png");
    level->ScreenControl(false);

    auto source = MakeNetObject<cFrontPanelSourceSelectSoftControl>("Qt Source Key", true,
                                                                    cSoftControlSetting::ZONE_SOURCE_SELECTOR, UBYTE(0),
                                                                    17664, 35328, false, mPanel.get(), false);
    Deliver(*source, 4096, {3});
    Deliver(*source, 4098, Name("Radio"));
    Deliver(*source, 4099, Name("CD Player"));
    Deliver(*source, 4100, Name("Lectern Mic"));
    Deliver(*source, 4119, {3});
    Deliver(*source, 4097, {1});
    source->ScreenControl(true);
    source->SwitchStateChanged(true);
    source->SelSwitchStateChanged(true);
    EXPECT_TRUE(AnyLit(mPanel->GetMirror(), QRect(40, 4, 80, 15))) << "the title";
    EXPECT_TRUE(AnyLit(mPanel->GetMirror(), QRect(10, 62, 100, 20))) << "the highlighted name";
    SaveScreenshot(mPanel->GetMirror(), "front_panel_source_select_key.png");
}

// The movie's frames arrive on this thread (under the poll lock) while another thread ticks the
// panel as the Syscall thread does; the last frame ends up on the screen.
TEST_F(QtPanel, FramesArriveWhileAnotherThreadTicks)
{
    ASSERT_TRUE(mPanel->HasAnimation());
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop) {
            {
                cPollLockGuard lock;
                mPanel->ActionTick();
            }
            // The unit's tick cadence, shortened.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The last frame's full white bar reaches the screen.
    const bool shown = WaitUntil(
        [&] {
            cPollLockGuard lock;
            return mPanel->GetMirror().Pixel(150, 101) == 0xFFFFFFFFu;
        },
        20000);
    stop = true;
    ticker.join();
    EXPECT_TRUE(shown);
}

} // namespace
} // namespace QtScreenDrawingTest
