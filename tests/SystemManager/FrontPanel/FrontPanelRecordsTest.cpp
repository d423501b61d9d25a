// The front-panel mirror's screen records and its LCD item, without a unit: records drawn column
// by column into the picture, the picture published only at the second half, records of the
// wrong size refused (also thousands of random and cut ones), and records arriving on another
// thread while the item scales and paints.
#include "SystemManager/FrontPanel/FrontPanelBackend.h"
#include "SystemManager/FrontPanel/FrontPanelScreen.h"

#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "VNNet/Core/PollLock.h"

#include "tests/SystemManager/Core/StubConnectedUnit.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace FrontPanelRecordsTest {
namespace {

using namespace vntest;
using B = cFrontPanelBackend;

class cPanelUnit : public cStubConnectedUnit
{
public:
    explicit cPanelUnit(int keys)
        : mKeys(keys)
    {
    }
    int ConnectedUnitType() const override { return mKeys == 8 ? 2 : 3; }
    int FrontPanelSwitchesAndLEDs() const override { return mKeys; }
    int mKeys;
};

/// A record of a w x h rectangle at (x, y), every pixel of the given colour.
cVNNetMessage Record(UWORD method, int x, int y, int w, int h, QRgb colour)
{
    cVNNetMessage message;
    message.SetMethod(method);
    for (int byte : {x, y, w, h})
        message.AppendDataBufferUBYTE(UBYTE(byte));
    for (int i = 0; i < w * h; ++i) {
        message.AppendDataBufferUBYTE(UBYTE(qRed(colour)));
        message.AppendDataBufferUBYTE(UBYTE(qGreen(colour)));
        message.AppendDataBufferUBYTE(UBYTE(qBlue(colour)));
    }
    return message;
}

QImage Blank()
{
    QImage image(B::kWidth, B::kHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

int PixelsOf(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == (colour | 0xFF000000u) ? 1 : 0;
    return count;
}

// Column by column, each column from the top: the third pixel of a 2 x 2 record is (x + 1, y).
TEST(FrontPanelRecords, PixelsGoColumnByColumn)
{
    cVNNetMessage message = Record(B::kScreen, 10, 20, 2, 2, 0);
    const QRgb colours[4] = {qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9), qRgb(10, 11, 12)};
    for (int i = 0; i < 4; ++i) {
        message.SetDataBufferUBYTE(UBYTE(qRed(colours[i])), 4 + 3 * i);
        message.SetDataBufferUBYTE(UBYTE(qGreen(colours[i])), 5 + 3 * i);
        message.SetDataBufferUBYTE(UBYTE(qBlue(colours[i])), 6 + 3 * i);
    }
    QImage image = Blank();
    ASSERT_TRUE(B::DecodeRecord(message, image));
    EXPECT_EQ(image.pixel(10, 20), colours[0]);
    EXPECT_EQ(image.pixel(10, 21), colours[1]);
    EXPECT_EQ(image.pixel(11, 20), colours[2]);
    EXPECT_EQ(image.pixel(11, 21), colours[3]);
}

// A record whose payload is not exactly its rectangle is refused and changes nothing: a short
// one would otherwise be read past its end. A rectangle reaching outside sets only what is inside.
TEST(FrontPanelRecords, SizesAndEdges)
{
    struct sCase
    {
        const char* what;
        int x, y, w, h;
        int cut; // bytes taken off (negative: added)
        bool accepted;
        int changed;
    } cases[] = {
        {"a 5 x 80 meter strip", 100, 40, 5, 80, 0, true, 400},
        {"a whole half", 0, 0, 160, 64, 0, true, 160 * 64},
        {"reaching past the right and bottom edges", 150, 120, 20, 20, 0, true, 10 * 8},
        {"starting outside", 200, 200, 3, 3, 0, true, 0},
        {"one pixel short", 10, 10, 4, 4, 1, false, 0},
        {"one pixel long", 10, 10, 4, 4, -3, false, 0},
        {"a header only, claiming pixels", 0, 0, 10, 10, 300, false, 0},
        {"an empty rectangle", 0, 0, 0, 0, 0, true, 0},
    };
    const QRgb red = qRgb(255, 0, 0);
    for (const sCase& c : cases) {
        cVNNetMessage message = Record(B::kScreen, c.x, c.y, c.w, c.h, red);
        message.SetLength(UWORD(message.GetLength() - c.cut));
        QImage image = Blank();
        {
            std::optional<cExpectErrorTraces> report;
            if (!c.accepted)
                report.emplace("SM Front Panel: screen record.*refused.*");
            EXPECT_EQ(B::DecodeRecord(message, image), c.accepted) << c.what;
        }
        EXPECT_EQ(PixelsOf(image, red), c.changed) << c.what;
    }
    cVNNetMessage tiny;
    tiny.AppendDataBufferUBYTE(3);
    QImage image = Blank();
    cExpectErrorTraces report("SM Front Panel: screen record of 1 bytes refused.*");
    EXPECT_FALSE(B::DecodeRecord(tiny, image));
}

// Random and cut records (the network's input) never read or write out of bounds; run under
// AddressSanitizer.
TEST(FrontPanelRecords, RandomAndCutRecords)
{
    std::mt19937 random(107);
    QImage image = Blank();
    cTraceCapture reports;
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        const int w = int(random() % 256), h = int(random() % 256);
        cVNNetMessage message;
        for (int byte : {int(random() % 256), int(random() % 256), w, h})
            message.AppendDataBufferUBYTE(UBYTE(byte));
        // Mostly a payload near the right length, sometimes cut, sometimes the right one.
        const int right = 3 * w * h;
        int pixels = right;
        switch (random() % 3) {
        case 0: pixels = int(random() % 2000); break;
        case 1: pixels = std::max(0, right - 1 - int(random() % 64)); break;
        default: break;
        }
        pixels = std::min(pixels, 65535 - 4);
        std::vector<UBYTE> bytes(size_t(pixels), 0);
        for (UBYTE& byte : bytes)
            byte = UBYTE(random());
        message.AppendDataBufferUBYTES(bytes.data(), UWORD(bytes.size()));
        accepted += B::DecodeRecord(message, image) ? 1 : 0;
    }
    const QString refused = reports.Stop();
    EXPECT_GT(accepted, 0);
    EXPECT_GE(refused.count(QStringLiteral("refused")), 4000 - accepted) << "each refusal reported";
    EXPECT_EQ(image.size(), QSize(B::kWidth, B::kHeight));
}

class FrontPanelBackendBench : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cPollLockGuard lock;
        mBackend = new B(mUnit);
    }
    void TearDown() override
    {
        {
            cPollLockGuard lock;
            mBackend->UnregisterAndDeleteLater();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void Deliver(cVNNetMessage message)
    {
        cPollLockGuard lock;
        mBackend->EntrypointMessage(message);
    }

    cFrameworkScope mFramework{true};
    cPanelUnit mUnit{8};
    B* mBackend = nullptr;
};

TEST_F(FrontPanelBackendBench, DriversAndTheirNames)
{
    EXPECT_STREQ(mBackend->GetName(), "SM Front Panel");
    EXPECT_EQ(mBackend->GetNumberOfParameters(), 45);
    EXPECT_STREQ(mBackend->upSwitchDriver()->GetObjectName(), "SM Front Panel Switch Up");
    EXPECT_STREQ(mBackend->downSwitchDriver()->GetObjectName(), "SM Front Panel Switch Down");
    EXPECT_STREQ(mBackend->selectSwitchDriver()->GetObjectName(), "SM Front Panel Switch Select");
    ASSERT_EQ(mBackend->SwitchList()->count(), 8);
    ASSERT_EQ(mBackend->LEDList()->count(), 8);
    EXPECT_STREQ(mBackend->SwitchList()->at(0)->GetObjectName(), "SM Front Panel Switch 1");
    EXPECT_STREQ(mBackend->LEDList()->at(7)->GetObjectName(), "SM Front Panel LED 8");
    EXPECT_EQ(mBackend->upSwitchDriver()->GetReadDivider(), 50);
    EXPECT_EQ(mBackend->LEDList()->at(3)->parent(), mBackend);

    cPanelUnit compact(4);
    TearDown();
    {
        cPollLockGuard lock;
        mBackend = new B(compact);
    }
    EXPECT_EQ(mBackend->SwitchList()->count(), 4);
    EXPECT_EQ(mBackend->LEDList()->count(), 4);
}

// The first half only draws; the second publishes the whole picture and emitted once.
TEST_F(FrontPanelBackendBench, OnlyTheSecondHalfPublishes)
{
    int emitted = 0;
    QObject::connect(mBackend, &B::screenChanged, [&] { ++emitted; });
    EXPECT_TRUE(mBackend->screen().isNull()) << "empty until the first complete update";
    Deliver(Record(B::kScreenFirstHalf, 0, 0, 160, 64, qRgb(0, 0, 255)));
    EXPECT_TRUE(mBackend->screen().isNull());
    EXPECT_EQ(emitted, 0);
    Deliver(Record(B::kScreen, 0, 64, 160, 64, qRgb(0, 255, 0)));
    EXPECT_EQ(emitted, 1);
    const QImage shown = mBackend->screen();
    ASSERT_EQ(shown.size(), QSize(160, 128));
    EXPECT_EQ(PixelsOf(shown, qRgb(0, 0, 255)), 160 * 64);
    EXPECT_EQ(PixelsOf(shown, qRgb(0, 255, 0)), 160 * 64);

    // A 5 x 80 strip changes only its own pixels.
    Deliver(Record(B::kScreen, 30, 10, 5, 80, qRgb(255, 0, 0)));
    const QImage after = mBackend->screen();
    int differing = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 160; ++x)
            if (after.pixel(x, y) != shown.pixel(x, y)) {
                ++differing;
                EXPECT_TRUE(x >= 30 && x < 35 && y >= 10 && y < 90) << x << "," << y;
            }
    EXPECT_EQ(differing, 400);

    // A cut record leaves the picture and sends no signal.
    cVNNetMessage cut = Record(B::kScreen, 0, 0, 10, 10, qRgb(9, 9, 9));
    cut.SetLength(UWORD(cut.GetLength() - 5));
    {
        cExpectErrorTraces report("SM Front Panel: screen record.*refused.*");
        Deliver(cut);
    }
    EXPECT_EQ(emitted, 2);
    EXPECT_EQ(mBackend->screen(), after);
}

// The item scales once per update to its size, ignoring the aspect ratio, and lets go of a
// backend it is taken from.
TEST_F(FrontPanelBackendBench, TheItemScalesToItsSize)
{
    cFrontPanelScreen item;
    item.setSize(QSizeF(320, 128));
    Deliver(Record(B::kScreen, 0, 0, 160, 128, qRgb(0, 255, 0)));
    Deliver(Record(B::kScreen, 0, 0, 1, 1, qRgb(255, 0, 0)));
    item.setBackend(mBackend);
    EXPECT_EQ(item.backend(), mBackend);
    QImage scaled = item.ScaledPicture();
    ASSERT_EQ(scaled.size(), QSize(320, 128));
    EXPECT_EQ(scaled.pixel(1, 0), qRgb(255, 0, 0)) << "one LCD pixel is two wide";
    EXPECT_EQ(scaled.pixel(2, 0), qRgb(0, 255, 0));

    // An update from the Syscall thread reaches the item queued.
    std::thread syscall([this] { Deliver(Record(B::kScreen, 0, 0, 1, 1, qRgb(0, 0, 255))); });
    syscall.join();
    EXPECT_EQ(item.ScaledPicture().pixel(0, 0), qRgb(255, 0, 0)) << "not before the event loop runs";
    ASSERT_TRUE(WaitUntil([&] { return item.ScaledPicture().pixel(0, 0) == qRgb(0, 0, 255); }));

    QImage canvas(320, 128, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        item.paint(&painter);
    }
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(300, 100), qRgb(0, 255, 0));

    item.setBackend(nullptr);
    EXPECT_TRUE(item.ScaledPicture().isNull());
}

// Records from a Syscall thread while the item scales and paints on this one (run under
// ThreadSanitizer): the picture is handed over under the backend's mutex only.
TEST_F(FrontPanelBackendBench, RecordsFromTheSyscallThreadWhileTheItemPaints)
{
    cFrontPanelScreen item;
    item.setSize(QSizeF(480, 384));
    item.setBackend(mBackend);
    std::atomic<bool> done{false};
    std::thread syscall([&] {
        for (int i = 0; i < 60; ++i) {
            Deliver(Record(B::kScreenFirstHalf, 0, 0, 160, 64, qRgb(i, 0, 0)));
            Deliver(Record(B::kScreen, 0, 64, 160, 64, qRgb(0, i, 0)));
        }
        done = true;
    });
    QImage canvas(480, 384, QImage::Format_RGB32);
    int painted = 0;
    while (!done) {
        QCoreApplication::processEvents();
        QPainter painter(&canvas);
        item.paint(&painter);
        ++painted;
    }
    syscall.join();
    QCoreApplication::processEvents();
    item.screenChangedSlot();
    EXPECT_GT(painted, 0);
    EXPECT_EQ(item.ScaledPicture().pixel(0, 383), qRgb(0, 59, 0));
    EXPECT_EQ(item.ScaledPicture().pixel(0, 0), qRgb(59, 0, 0));
}

} // namespace
} // namespace FrontPanelRecordsTest
