// The seconds-and-frames value editor: its count (cSecondsFramesValue) on its own and on a driver,
// and the QML editor headless from the program's resources, edited with the keyboard. Any QML
// warning fails.
#include "QtGUIComponents/Common/ThemeColours.h"
#include "QtGUIComponents/VNNetDrivers/SecondsFrames.h"
#include "SystemManager/Core/AdaptingDrivers.h"

#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace SecondsFramesEditorTest {
namespace {

/// A driver over a plain count, as the backends' adapting drivers are.
class cCountDriver : public cAdaptingCCDriver
{
public:
    // The range goes to the base class, while WriteValue stores whatever it is given. A count
    // inside the range after an excessive entry therefore shows that the limit was applied before
    // the write.
    cCountDriver(int minimum, int maximum)
        : cAdaptingCCDriver(nullptr, minimum, maximum, false)
    {
    }
    // Reads the plain member, so a test can preset count before attaching the driver. Such an
    // assignment signals nothing; a change that must be announced goes through setNetworkValue.
    int ReadValue() const override { return count; }
    void WriteValue(int value) override
    {
        // Counts calls rather than changes, so writing the same value twice would show as two.
        ++writes;
        count = value;
    }
    int count = 0;
    int writes = 0;
};

TEST(SecondsFramesValue, TextShowsWholeSecondsAndTheFramesLeft)
{
    // With 50 frames to the second, 75 gives 1 s and 25 f. The pair 49 and 50 pins the carry, and
    // a negative count reads as zero.
    const struct
    {
        int frames;
        const char* text;
    } cases[] = {{0, "0s 0f"},   {1, "0s 1f"},     {49, "0s 49f"}, {50, "1s 0f"},
                 {75, "1s 25f"}, {1000, "20s 0f"}, {-3, "0s 0f"}};
    for (const auto& c : cases) {
        EXPECT_EQ(cSecondsFramesValue::Text(c.frames), QString::fromLatin1(c.text)) << c.frames;
    }
}

TEST(SecondsFramesValue, OwnCountIsKeptInsideItsRange)
{
    // The entry becomes seconds * 50 + frames and is then held to the range: 20 s 1 f is 1001 and
    // ends at 1000, while 0 s 3 f is raised to a minimum of 10. Sixty frames are accepted and
    // carry over. INT_MAX and INT_MIN seconds exceed an int once multiplied by 50, yet must land
    // on the nearest limit.
    const struct
    {
        int minimum;
        int maximum;
        int seconds;
        int frames;
        int count;
    } cases[] = {
        {0, 1000, 1, 25, 75}, {0, 1000, 20, 0, 1000}, {0, 1000, 20, 1, 1000},
        {0, 1000, -1, 0, 0},  {0, 1000, 0, 60, 60},   {0, 1000, INT_MAX, 49, 1000},
        {10, 500, 0, 3, 10},  {10, 500, 9, 49, 499},  {0, 1000, INT_MIN, 0, 0},
    };
    for (const auto& c : cases) {
        cSecondsFramesValue value;
        value.setMinimum(c.minimum);
        value.setMaximum(c.maximum);
        value.setSecondsAndFrames(c.seconds, c.frames);
        EXPECT_EQ(value.frames(), c.count) << c.seconds << "s " << c.frames << "f";
        // The two parts must add up to the count again: 60 splits into 1 s and 10 f.
        EXPECT_EQ(value.seconds() * cSecondsFramesValue::kFramesPerSecond + value.framePart(), c.count);
    }
}

TEST(SecondsFramesValue, AnOutOfRangeEntryIsAnnouncedSoTheFieldsReturn)
{
    // A field showing 21 s must fall back to 20 s even though the kept count does not change.
    cSecondsFramesValue value;
    // Set before the spy is attached, so this first change is not counted.
    value.setFrames(1000);
    QSignalSpy changed(&value, &cSecondsFramesValue::framesChanged);
    // 21 s is 1050 frames, held to the 1000 already kept. This path signals all the same, whereas
    // setFrames with an equal count stays silent.
    value.setSecondsAndFrames(21, 0);
    EXPECT_EQ(value.frames(), 1000);
    EXPECT_EQ(changed.count(), 1);
    value.setFrames(1000);
    EXPECT_EQ(changed.count(), 1) << "the same count again is no change";
}

TEST(SecondsFramesValue, FollowsAndWritesItsDriver)
{
    auto driver = std::make_unique<cCountDriver>(0, 600);
    driver->count = 130;
    cSecondsFramesValue value;
    // An own count different from the driver's 130 lets the last checks tell which of the two is
    // shown.
    value.setFrames(40);
    QSignalSpy changed(&value, &cSecondsFramesValue::framesChanged);
    value.setDriver(driver.get());
    EXPECT_EQ(value.maximum(), 600);
    EXPECT_EQ(value.maximumSeconds(), 12);
    EXPECT_EQ(value.frames(), 130);
    EXPECT_EQ(value.text(), QStringLiteral("2s 30f"));

    // 15 s is 750 frames; the driver must receive 600, in a single write.
    value.setSecondsAndFrames(15, 0); // above the driver's maximum
    EXPECT_EQ(driver->count, 600);
    EXPECT_EQ(driver->writes, 1);

    // Attaching and writing may already have signalled, so the check is for an increase over this
    // number.
    const int before = changed.count();
    driver->setNetworkValue(75); // a change from elsewhere (the unit, another page)
    EXPECT_GT(changed.count(), before);
    EXPECT_EQ(value.text(), QStringLiteral("1s 25f"));

    // The driver is destroyed while still attached. The value has to drop its pointer and return
    // to its own 40 frames and maximum of 1000, not keep the driver's 600.
    driver.reset();
    EXPECT_EQ(value.driver(), nullptr);
    EXPECT_EQ(value.frames(), 40) << "back to its own count once the driver is gone";
    EXPECT_EQ(value.maximum(), 1000);
}

// The aliases let C++ reach each editor through property(). The name countDriver is not defined
// here and has to come from the engine's root context.
const QByteArray kHost = "import QtQuick 2.15\n"
                         "import QtQuick.Window 2.15\n"
                         "Window {\n"
                         "  width: 420; height: 160; visible: true; color: \"#263238\"\n"
                         "  property alias onDriver: onDriver\n"
                         "  property alias own: own\n"
                         "  Column {\n"
                         "    x: 10; y: 10; spacing: 10\n"
                         "    SecondsFramesEditor { id: onDriver; objectName: \"onDriver\"; driver: countDriver }\n"
                         "    SecondsFramesEditor { id: own; objectName: \"own\"; minimum: 0; maximum: 1000 }\n"
                         "  }\n"
                         "}\n";

// Shows two editors in one window, the first on mDriver and the second with its own count, so a
// test can also see that editing one leaves the other alone.
class SecondsFramesEditorPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cThemeColours::CreateInstance();
        mDriver.count = 75;
        mQml = std::make_unique<vntest::cQmlTestEngine>();
        // Must precede loading, since the binding in kHost looks the name up then; an unresolved
        // name gives a QML warning, which fails the test in TearDown.
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("countDriver"), &mDriver);
        mRoot = mQml->LoadData(kHost, QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        mWindow = qobject_cast<QQuickWindow*>(mRoot.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow));
    }
    void TearDown() override
    {
        // The warnings belong to the engine, so they are read before it is destroyed.
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        // The QML objects go before their engine, and the theme colours are released after both.
        mRoot.reset();
        mQml.reset();
        cThemeColours::ReleaseInstance();
        // Objects handed to deleteLater wait for an event loop; this deletes them before the next
        // test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QQuickItem* Field(const char* editor, const char* name) const
    {
        auto* root = mRoot->property(editor).value<QQuickItem*>();
        return root ? vntest::FindItem(root, QString::fromLatin1(name)) : nullptr;
    }
    // Clicks reach the item with the focus, hence the forced focus first. A failed ASSERT leaves
    // this helper but not the calling test.
    void Press(QQuickItem* field, Qt::Key key, int times)
    {
        ASSERT_NE(field, nullptr);
        field->forceActiveFocus();
        for (int i = 0; i < times; ++i)
            QTest::keyClick(mWindow, key);
        QCoreApplication::processEvents();
    }

    cCountDriver mDriver{0, 1000};
    std::unique_ptr<vntest::cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    QQuickWindow* mWindow = nullptr;
};

TEST_F(SecondsFramesEditorPage, FieldsShowAndWriteTheDriversCount)
{
    QQuickItem* seconds = Field("onDriver", "secondsField");
    QQuickItem* frames = Field("onDriver", "framesField");
    ASSERT_NE(seconds, nullptr);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(seconds->property("value").toInt(), 1);
    EXPECT_EQ(frames->property("value").toInt(), 25);
    EXPECT_EQ(seconds->property("to").toInt(), 20);
    EXPECT_FALSE(vntest::SaveScreenshot(mWindow, QStringLiteral("SecondsFramesEditor")).isEmpty());

    // Two steps up take 1 s 25 f to 3 s 25 f, 175 frames: the frame part must survive an edit of
    // the seconds. Five frames down then give 170.
    Press(seconds, Qt::Key_Up, 2);
    EXPECT_EQ(mDriver.count, 3 * 50 + 25);
    Press(frames, Qt::Key_Down, 5);
    EXPECT_EQ(mDriver.count, 3 * 50 + 20);

    // A change from elsewhere shows in both fields.
    mDriver.setNetworkValue(1000);
    EXPECT_EQ(seconds->property("value").toInt(), 20);
    EXPECT_EQ(frames->property("value").toInt(), 0);
    // At the maximum a frame more is refused and the field returns to 0.
    Press(frames, Qt::Key_Up, 1);
    // One frame more would be 1001, so the count stays at 1000 and the field has to be reset
    // without a change of value.
    EXPECT_EQ(mDriver.count, 1000);
    EXPECT_EQ(frames->property("value").toInt(), 0);
}

TEST_F(SecondsFramesEditorPage, WithoutADriverTheCountBelongsToTheEditor)
{
    QObject* own = mRoot->property("own").value<QObject*>();
    ASSERT_NE(own, nullptr);
    // From 0, two seconds and ten frames make 2 * 50 + 10 = 110.
    Press(Field("own", "secondsField"), Qt::Key_Up, 2);
    Press(Field("own", "framesField"), Qt::Key_Up, 10);
    EXPECT_EQ(own->property("frames").toInt(), 110);
    EXPECT_EQ(own->property("text").toString(), QStringLiteral("2s 10f"));
    EXPECT_EQ(mDriver.writes, 0) << "the other editor's driver is not touched";
}

} // namespace

} // namespace SecondsFramesEditorTest
