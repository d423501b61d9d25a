/*
 * Tests switch images from their storage up to the factories that make them. A set holds one image
 * per state and display state and paints one of them into a widget. The caching factory keeps sets
 * by size and style and asks the factory in gProjectSwitchImageFactory for a set it lacks; the
 * basic factory fills sets with button images from the shared image cache. That pointer and the
 * singletons outlive a test, so the fixtures reset them before and after. Reports are read through
 * a cTraceCapture, which has to exist before the call under test and gives its text on Stop.
 */
#include "QtGUIComponents/BasicGraphicsFactory/BasicGraphicsFactory.h"
#include "QtGUIComponents/BasicSwitchImageFactory/BasicSwitchImageFactory.h"
#include "QtGUIComponents/Common/FontManager.h"
#include "QtGUIComponents/Widgets/GraphicsFactoryInterface.h"
#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"
#include "QtGUIComponents/Widgets/SwitchImageFactory.h"
#include "QtGUIComponents/Widgets/SwitchImages.h"

#include "tests/QtGUIComponents/GraphicsFactoryTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Cache = cGraphicsFactoryInterface<cBasicGraphicsFactory>;
using DS = cSwitchImages::eDisplayState;

/// An image whose left half is red and right half blue, so scaling and rotation show.
QImage Halves(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    // Painted over the blue: for a 20 by 10 image red takes x 0 to 9 and leaves x 10 to 19 blue.
    painter.fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    return image;
}

// One colour throughout, so reading a single pixel is enough to tell which image a set gave back.
QImage Solid(QColor colour)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// ---------------------------------------------------------------------------------------------
// Image sets

TEST(SwitchImages, StoresOneImagePerStateAndDisplayState)
{
    cSwitchImages images(2);
    EXPECT_EQ(images.GetNumberOfStates(), 2);
    // A new set starts with null images; its number of states is fixed by the constructor
    // argument, not by what is stored.
    EXPECT_TRUE(images.GetUpPixmap(1).isNull());
    ASSERT_TRUE(images.SetPixmap(0, cSwitchImages::DISPLAY_UP, Solid(Qt::red)));
    ASSERT_TRUE(images.SetPixmap(0, cSwitchImages::DISPLAY_DOWN, Solid(Qt::green)));
    ASSERT_TRUE(images.SetPixmap(1, cSwitchImages::DISPLAY_DISABLED, Solid(Qt::blue)));
    EXPECT_EQ(images.GetUpPixmap(0).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(images.GetDownPixmap(0).pixelColor(0, 0), QColor(Qt::green));
    // Places that were not stored stay null: the up and down images of state 0 reach neither its
    // own disabled place nor state 1.
    EXPECT_TRUE(images.GetDisabledPixmap(0).isNull());
    EXPECT_TRUE(images.GetUpPixmap(1).isNull());
    EXPECT_EQ(images.GetDisabledPixmap(1).pixelColor(0, 0), QColor(Qt::blue));
}

TEST(SwitchImages, ReplacingAnImageIsReportedAndDone)
{
    cSwitchImages images(1);
    images.SetPixmap(0, cSwitchImages::DISPLAY_UP, Solid(Qt::red));
    // Started after the first image is stored, so the report can only come from the replacement.
    vntest::cTraceCapture capture;
    EXPECT_TRUE(images.SetPixmap(0, cSwitchImages::DISPLAY_UP, Solid(Qt::green)));
    const QString out = capture.Stop();
    EXPECT_TRUE(out.contains("cSwitchImages::SetPixmap() where a Pixmap already exists! Are you sure you meant to do "
                             "this?"))
        << out.toStdString();
    EXPECT_EQ(images.GetUpPixmap(0).pixelColor(0, 0), QColor(Qt::green));
}

// Indexes beyond the set would write or read past its storage: they are refused with a report.
TEST(SwitchImages, OutOfRangeIndexesAreRefusedWithAReport)
{
    cSwitchImages images(2);
    // A call returns false when it is refused. The getters are negated to fit that: a null image
    // gives false. The set has states 0 and 1, so 2 is the first index beyond it. The file call
    // names a file that does not exist, yet the report has to be about the index.
    const std::function<bool()> calls[] = {
        [&] { return images.SetPixmap(2, cSwitchImages::DISPLAY_UP, Solid(Qt::red)); },
        [&] { return images.SetPixmap(255, cSwitchImages::DISPLAY_UP, Solid(Qt::red)); },
        [&] { return images.SetPixmap(0, DS(3), Solid(Qt::red)); },
        [&] { return images.SetPixmap(0, DS(-1), Solid(Qt::red)); },
        [&] { return images.SetPixmapFromFile(2, cSwitchImages::DISPLAY_UP, "/nonexistent.png"); },
        [&] { return !images.GetUpPixmap(2).isNull(); },
        [&] { return !images.GetDownPixmap(2).isNull(); },
        [&] { return !images.GetDisabledPixmap(200).isNull(); },
    };
    int index = 0;
    for (const auto& call : calls) {
        // A capture for each call, so that one call's report cannot stand in for another that
        // stayed silent.
        vntest::cTraceCapture capture;
        EXPECT_FALSE(call()) << "call " << index;
        const QString out = capture.Stop();
        EXPECT_TRUE(out.contains("index out of range")) << "call " << index << ": " << out.toStdString();
        ++index;
    }
    // No refused call may have put its red image in the up place of a valid state.
    EXPECT_TRUE(images.GetUpPixmap(0).isNull());
    EXPECT_TRUE(images.GetUpPixmap(1).isNull());
}

TEST(SwitchImages, ImageFromAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("switch.png");
    ASSERT_TRUE(Solid(Qt::green).save(path));
    cSwitchImages images(1);
    // The function takes a plain character pointer. The byte array made by toLocal8Bit lives until
    // the end of the full expression, so the pointer stays valid during the call.
    EXPECT_TRUE(images.SetPixmapFromFile(0, cSwitchImages::DISPLAY_DOWN, path.toLocal8Bit().constData()));
    EXPECT_EQ(images.GetDownPixmap(0).pixelColor(1, 1), QColor(Qt::green));

    // A file that holds no image is reported and leaves the place as it was.
    vntest::cTraceCapture capture;
    EXPECT_FALSE(images.SetPixmapFromFile(0, cSwitchImages::DISPLAY_DOWN,
                                          dir.filePath("missing.png").toLocal8Bit().constData()));
    // A null file name gives false too, just as a missing file does.
    EXPECT_FALSE(images.SetPixmapFromFile(0, cSwitchImages::DISPLAY_UP, nullptr));
    EXPECT_TRUE(capture.Stop().contains("no image in"));
    EXPECT_EQ(images.GetDownPixmap(0).pixelColor(1, 1), QColor(Qt::green));
}

/// A widget that paints one image of a set, as a switch widget does.
class cPaintingWidget : public QWidget
{
public:
    // Not owned: the set must outlive the painting. While this is null the widget paints nothing.
    const cSwitchImages* mImages = nullptr;
    UBYTE mState = 0;
    DS mDisplay = cSwitchImages::DISPLAY_UP;
    // Margins kept free at the widget's sides, in the order in which Paint takes them.
    int mTop = 0, mRight = 0, mBottom = 0, mLeft = 0;
    bool mRotate = false;

protected:
    // Qt allows painting on a widget only during its paint event, so Paint is called from here and
    // the tests trigger it through Render.
    void paintEvent(QPaintEvent*) override
    {
        if (mImages)
            mImages->Paint(this, mState, mDisplay, mTop, mRight, mBottom, mLeft, mRotate);
    }
};

// Paints the widget into an image without showing it. The image is black beforehand, and the empty
// render flags leave out the window background that Qt draws by default, so a pixel the widget
// does not touch still reads as black.
QImage Render(cPaintingWidget& widget)
{
    QImage target(widget.size(), QImage::Format_ARGB32);
    target.fill(Qt::black);
    widget.render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
    return target;
}

TEST(SwitchImages, PaintScalesIntoTheMargins)
{
    cSwitchImages images(1);
    images.SetPixmap(0, cSwitchImages::DISPLAY_UP, Halves(QSize(20, 10)));
    cPaintingWidget widget;
    widget.setAttribute(Qt::WA_NoSystemBackground);
    widget.resize(100, 40);
    widget.mImages = &images;
    widget.mTop = 5;
    widget.mRight = 10;
    widget.mBottom = 5;
    widget.mLeft = 10;
    // The margins leave 100 - 10 - 10 = 80 pixels across, starting at x 10. The halves therefore
    // meet at 10 + 40 = 50, and the points at x 30 and x 70 lie in the middle of the red and the
    // blue half.
    const QImage shot = Render(widget);
    // The image spans x 10..90, y 5..35: red up to x 50, blue after, the margins untouched.
    EXPECT_EQ(shot.pixelColor(30, 20), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(70, 20), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(5, 20), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(95, 20), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(50, 2), QColor(Qt::black));
}

TEST(SwitchImages, PaintRotatedRunsTheImageWidthDownTheWidget)
{
    cSwitchImages images(1);
    images.SetPixmap(0, cSwitchImages::DISPLAY_UP, Halves(QSize(20, 10)));
    cPaintingWidget widget;
    widget.resize(40, 100);
    widget.mImages = &images;
    widget.mRotate = true;
    // The margins are 0 here, so the image's width runs along the full 100 pixels of height and
    // the halves meet at y 50. Both points below have the same x, so without the rotation they
    // would show the same colour.
    const QImage shot = Render(widget);
    // The image's left (red) half is at the top, its right (blue) half at the bottom.
    EXPECT_EQ(shot.pixelColor(20, 25), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(20, 75), QColor(Qt::blue));
}

TEST(SwitchImages, PaintWithABadDisplayStateOrStateReportsAndDrawsNothing)
{
    cSwitchImages images(2);
    // State 0 gets red images so that a Paint which fell back on a valid place, instead of drawing
    // nothing, would show red in the middle of the widget.
    images.SetPixmap(0, cSwitchImages::DISPLAY_UP, Solid(Qt::red));
    images.SetPixmap(0, DS(2), Solid(Qt::red));
    cPaintingWidget widget;
    // The report ends with the object name, which tells which widget asked for the bad image.
    widget.setObjectName("switchUnderTest");
    widget.resize(20, 20);
    widget.mImages = &images;
    // Each case has one bad index and one good one: display state 3 with state 0, then state 2 of
    // a two-state set with display state 0.
    struct
    {
        UBYTE state;
        int display;
        const char* report;
    } const cases[] = {
        {0, 3, "cSwitchImages::Paint: mNumberOfStates: 2,  StateIndex: 0,  DisplayState: 3,  switchUnderTest"},
        {2, 0, "cSwitchImages::Paint: mNumberOfStates: 2,  StateIndex: 2,  DisplayState: 0,  switchUnderTest"},
    };
    for (const auto& c : cases) {
        widget.mState = c.state;
        widget.mDisplay = DS(c.display);
        vntest::cTraceCapture capture;
        // Rendering runs paintEvent and with it Paint, so the capture has to be active already.
        const QImage shot = Render(widget);
        const QString out = capture.Stop();
        EXPECT_TRUE(out.contains(c.report)) << out.toStdString();
        EXPECT_NE(shot.pixelColor(10, 10), QColor(Qt::red));
    }
    vntest::cTraceCapture capture;
    // Both indexes are valid here, so the missing widget alone causes the report; NULL stands
    // where the object name would be.
    images.Paint(nullptr, 0, cSwitchImages::DISPLAY_UP, 0, 0, 0, 0, false);
    EXPECT_TRUE(capture.Stop().contains("DisplayState: 0,  NULL"));
}

// ---------------------------------------------------------------------------------------------
// The caching factory, in front of a factory of the test's own

/// Counts its sets; answers null for the style "NOTHING".
class cCountingFactory : public cSwitchImageFactoryInterface
{
public:
    // Two different answers, so a test can tell that the style was passed on and that a set was
    // made with the count for that style.
    UBYTE GetDefaultNumberOfSwitchStates(QString style) const override { return style == "THREE" ? 3 : 2; }
    cSwitchImages* GetSwitchImages(QSize, QString style) override
    {
        // Counted before the style is looked at, so requests answered with null count as well.
        ++mMade;
        if (style == "NOTHING")
            return nullptr;
        // The set has no images, as the cache tests compare pointers and counts only. It is handed
        // over to the caching factory, which has to free it.
        return new cSwitchImages(GetDefaultNumberOfSwitchStates(style));
    }
    int mMade = 0;
};

// Runs the caching factory in front of mInstalled. Deleting the instance in SetUp means that a
// test starts with no cached sets. TearDown deletes it again and puts the earlier pointer back,
// because mInstalled dies with the fixture and the global must not go on pointing at it.
class SwitchImageFactory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mPrevious = gProjectSwitchImageFactory;
        gProjectSwitchImageFactory = &mInstalled;
        cSwitchImageFactory::DeleteInstance();
    }
    void TearDown() override
    {
        cSwitchImageFactory::DeleteInstance();
        gProjectSwitchImageFactory = mPrevious;
    }

    cCountingFactory mInstalled;
    // Whatever was installed before the test; only remembered here, not owned.
    cSwitchImageFactoryInterface* mPrevious = nullptr;
};

TEST_F(SwitchImageFactory, OneSetPerSizeAndStyle)
{
    cSwitchImageFactory* factory = cSwitchImageFactory::Instance();
    cSwitchImages* a = factory->GetSwitchImages(QSize(60, 30), "STYLE");
    cSwitchImages* b = factory->GetSwitchImages(QSize(60, 30), "STYLE");
    cSwitchImages* c = factory->GetSwitchImages(QSize(61, 30), "STYLE");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Two sets for three requests: the first 60 by 30 request makes one, the second finds it, and
    // a width of 61 is a different key.
    EXPECT_EQ(mInstalled.mMade, 2);
    EXPECT_EQ(factory->GetSwitchImagesByKey(QSize(60, 30), "STYLE"), a);
    // The lookup by key answers null for a set that is not there, without asking the installed
    // factory to make it.
    EXPECT_EQ(factory->GetSwitchImagesByKey(QSize(60, 30), "OTHER"), nullptr);
    EXPECT_EQ(factory->GetDefaultNumberOfSwitchStates("THREE"), 3);
}

TEST_F(SwitchImageFactory, ClearCacheDrawsAnewAndKeepsOldSetsAlive)
{
    cSwitchImageFactory* factory = cSwitchImageFactory::Instance();
    cSwitchImages* before = factory->GetSwitchImages(QSize(60, 30), "THREE");
    factory->ClearCache();
    EXPECT_EQ(factory->GetSwitchImagesByKey(QSize(60, 30), "THREE"), nullptr);
    cSwitchImages* after = factory->GetSwitchImages(QSize(60, 30), "THREE");
    // Comparing the addresses means something only because the earlier set still exists; had it
    // been freed, the new one could have been given the same address.
    EXPECT_NE(after, before);
    // One set from before the clearing and one from after it. The lookup by key in between added
    // none.
    EXPECT_EQ(mInstalled.mMade, 2);
    // A widget still holding the earlier set paints with it (AddressSanitizer catches a freed set).
    EXPECT_EQ(before->GetNumberOfStates(), 3);
}

TEST_F(SwitchImageFactory, ANullAnswerIsCachedToo)
{
    cSwitchImageFactory* factory = cSwitchImageFactory::Instance();
    EXPECT_EQ(factory->GetSwitchImages(QSize(60, 30), "NOTHING"), nullptr);
    EXPECT_EQ(factory->GetSwitchImages(QSize(60, 30), "NOTHING"), nullptr);
    // The cache must tell an entry that holds null from an entry that is missing. If it took the
    // stored null for a miss, the factory would be asked again and the count would be 2.
    EXPECT_EQ(mInstalled.mMade, 1);
}

TEST_F(SwitchImageFactory, SetsStoredByKeyAreOwnedAndReplaced)
{
    cSwitchImageFactory* factory = cSwitchImageFactory::Instance();
    auto* first = new cSwitchImages(2);
    auto* second = new cSwitchImages(2);
    // The caching factory takes the set over, so the test deletes neither first nor second,
    // although first can no longer be found once second has taken its key.
    factory->SetSwitchImagesByKey(QSize(10, 10), "KEY", first);
    factory->SetSwitchImagesByKey(QSize(10, 10), "KEY", second);
    factory->SetSwitchImagesByKey(QSize(11, 10), "KEY", second); // one set under two keys
    EXPECT_EQ(factory->GetSwitchImages(QSize(10, 10), "KEY"), second);
    // Zero, because GetSwitchImages looks among the stored sets before it turns to the installed
    // factory.
    EXPECT_EQ(mInstalled.mMade, 0);
    // Deleting the factory frees each set once (LeakSanitizer and AddressSanitizer tell otherwise).
}

// Without an installed factory nothing can draw: reported, no crash.
TEST_F(SwitchImageFactory, WithoutAnInstalledFactoryReportsAndGivesNoSet)
{
    // TearDown puts the earlier pointer back, so the test may leave it null.
    gProjectSwitchImageFactory = nullptr;
    vntest::cTraceCapture capture;
    EXPECT_EQ(cSwitchImageFactory::Instance()->GetSwitchImages(QSize(60, 30), "STYLE"), nullptr);
    // With no factory to ask, the number of states falls back on 2.
    EXPECT_EQ(cSwitchImageFactory::Instance()->GetDefaultNumberOfSwitchStates("STYLE"), 2);
    EXPECT_TRUE(capture.Stop().contains("no switch-image factory installed"));
    EXPECT_EQ(cSwitchImageFactory::Instance()->GetSwitchImagesByKey(QSize(60, 30), "STYLE"), nullptr);
}

TEST_F(SwitchImageFactory, FirstInstanceCallsRacingMakeOneInstance)
{
    // SetUp has deleted the instance, so the threads compete to make the first one. If two of them
    // each made their own, at least one pointer would differ from what Instance returns
    // afterwards.
    for (cSwitchImageFactory* instance : vntest::InstancesFromRacingThreads(&cSwitchImageFactory::Instance))
        EXPECT_EQ(instance, cSwitchImageFactory::Instance());
}

// ---------------------------------------------------------------------------------------------
// The basic factory

class BasicSwitchImageFactory : public ::testing::Test
{
protected:
    // The image cache is shared by the whole process, and the entry counts in the tests hold only
    // from an empty one. The font manager is cleaned up first as well, so that Init does not build
    // on what an earlier test left.
    void SetUp() override
    {
        cFontManager::Cleanup();
        cFontManager::Init(1.0f);
        Cache::DeleteInstance();
    }
    void TearDown() override
    {
        Cache::DeleteInstance();
        cFontManager::Cleanup();
    }

    cBasicSwitchImageFactory mFactory;
};

TEST_F(BasicSwitchImageFactory, StatesAreTheOffAndOnButtonsFromTheImageCache)
{
    const QSize size(60, 30);
    // The caller owns the set that the basic factory returns, hence the unique_ptr; in the caching
    // tests the cache takes that part.
    std::unique_ptr<cSwitchImages> images(mFactory.GetSwitchImages(size, "BASIC_GREEN_RECT_BUTTON"));
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->GetNumberOfStates(), 2);
    // The text under which a state's images are cached: the style followed by a mark for the
    // state. The bare stem names the up image, and the pressed and disabled ones add a further
    // mark to it.
    struct
    {
        UBYTE state;
        const char* stem;
    } const states[] = {{0, "BASIC_GREEN_RECT_BUTTON *OFF*"}, {1, "BASIC_GREEN_RECT_BUTTON *State:1*"}};
    Cache* cache = Cache::Instance();
    for (const auto& s : states) {
        const QString stem = s.stem;
        EXPECT_TRUE(cache->Contains(size, stem)) << s.stem;
        EXPECT_TRUE(cache->Contains(size, stem + "*DOWN*")) << s.stem;
        EXPECT_TRUE(cache->Contains(size, stem + "*DISABLED*")) << s.stem;
        // QImage equality compares the pictures themselves, whereas the cacheKey checks further
        // down ask whether two images share the same data.
        EXPECT_EQ(images->GetUpPixmap(s.state), cBasicGraphicsFactory::ButtonPixmap::GetPixmap(size, stem));
        EXPECT_EQ(images->GetDownPixmap(s.state),
                  cBasicGraphicsFactory::ButtonPixmap::GetPixmap(size, stem + "*DOWN*"));
        EXPECT_EQ(images->GetDisabledPixmap(s.state),
                  cBasicGraphicsFactory::ButtonPixmap::GetPixmap(size, stem + "*DISABLED*"));
    }
    // Two states with three images each: up, pressed and disabled.
    EXPECT_EQ(cache->CacheSize(), 6);

    // A second set of the same size and style takes every image from the cache.
    std::unique_ptr<cSwitchImages> again(mFactory.GetSwitchImages(size, "BASIC_GREEN_RECT_BUTTON"));
    EXPECT_EQ(cache->CacheSize(), 6);
    for (UBYTE state = 0; state < 2; ++state) {
        // Null images all have the same cacheKey, so without this check two empty sets would pass
        // the comparisons below.
        ASSERT_FALSE(images->GetUpPixmap(state).isNull());
        // Equal keys mean shared image data; a picture drawn a second time would have a key of its
        // own even with the same pixels.
        EXPECT_EQ(again->GetUpPixmap(state).cacheKey(), images->GetUpPixmap(state).cacheKey());
        EXPECT_EQ(again->GetDownPixmap(state).cacheKey(), images->GetDownPixmap(state).cacheKey());
        EXPECT_EQ(again->GetDisabledPixmap(state).cacheKey(), images->GetDisabledPixmap(state).cacheKey());
    }
    // Off and on, up, pressed and disabled all differ.
    EXPECT_NE(images->GetUpPixmap(0), images->GetUpPixmap(1));
    EXPECT_NE(images->GetUpPixmap(0), images->GetDownPixmap(0));
    EXPECT_NE(images->GetUpPixmap(0), images->GetDisabledPixmap(0));
}

TEST_F(BasicSwitchImageFactory, ASwitchAndAQmlButtonShareTheOffImage)
{
    const QSize size(60, 30);
    std::unique_ptr<cSwitchImages> images(mFactory.GetSwitchImages(size, "BASIC_BLUE_RECT_BUTTON"));
    cQMLFactoryImageProvider provider;
    // The id is BUTTON_ in front of the stem that the switch uses for its state 0. The set is made
    // first, so its images are already in the cache when QML asks.
    const QImage qml = provider.requestImage("BUTTON_BASIC_BLUE_RECT_BUTTON *OFF*", nullptr, size);
    ASSERT_FALSE(qml.isNull());
    EXPECT_EQ(qml.cacheKey(), images->GetUpPixmap(0).cacheKey());
    EXPECT_EQ(Cache::Instance()->CacheSize(), 6) << "the QML request found the switch's entry";
}

TEST_F(BasicSwitchImageFactory, StyleCountsAndUnhandledStyles)
{
    for (const char* style : {"BASIC_GREEN_RECT_BUTTON", "BASIC_GREY_RECT_BUTTON", "BASIC_YELLOW_RECT_BUTTON",
                              "BASIC_RED_RECT_BUTTON", "BASIC_BLUE_RECT_BUTTON_NO_BORDER_"}) {
        // Started afresh for each style, so that a complaint is put down to the style that caused
        // it.
        vntest::cTraceCapture capture;
        EXPECT_EQ(mFactory.GetDefaultNumberOfSwitchStates(style), 2) << style;
        EXPECT_FALSE(capture.Stop().contains("Unhandled Style")) << style;
    }
    vntest::cTraceCapture capture;
    // An unhandled style is reported but still gives a set with two states. Its images are null,
    // so a caller has to expect empty images here rather than a null set.
    std::unique_ptr<cSwitchImages> images(mFactory.GetSwitchImages(QSize(60, 30), "LATCHING_GREY_GREEN"));
    EXPECT_TRUE(capture.Stop().contains("Unhandled Style: LATCHING_GREY_GREEN"));
    ASSERT_EQ(images->GetNumberOfStates(), 2);
    EXPECT_TRUE(images->GetUpPixmap(0).isNull());
    EXPECT_TRUE(images->GetDisabledPixmap(1).isNull());
}

TEST(InstallBasicSwitchImageFactory, InstallsOnceAndKeepsIt)
{
    cSwitchImageFactoryInterface* previous = gProjectSwitchImageFactory;
    // Cleared so that the first call has to install a factory, whatever ran before this test.
    gProjectSwitchImageFactory = nullptr;
    InstallBasicSwitchImageFactory();
    cSwitchImageFactoryInterface* installed = gProjectSwitchImageFactory;
    // The cast gives null both when nothing was installed and when the factory is of another type,
    // so one check covers both.
    ASSERT_NE(dynamic_cast<cBasicSwitchImageFactory*>(installed), nullptr);
    // The second call finds the pointer set and must leave it alone; a replacement would change
    // the address compared below.
    InstallBasicSwitchImageFactory();
    EXPECT_EQ(gProjectSwitchImageFactory, installed);
    // Put back so that tests running later see the factory they would have seen without this one.
    gProjectSwitchImageFactory = previous;
}

} // namespace
