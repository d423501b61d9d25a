// The gain-reduction history graph (Histogram.qml) headless from the program's resources: it gives
// the history meter its size and fills the meter's outline, red while active and grey while
// bypassed, as the rendered pixels show. Any QML warning fails.
#include "QtGUIComponents/Common/ThemeColours.h"
#include "QtGUIComponents/PathItems/PainterPathWrapper.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/MeterBatch.h"

#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace HistogramPageTest {
namespace {

const QByteArray kHost = "import QtQuick 2.15\n"
                         "import QtQuick.Window 2.15\n"
                         "Window {\n"
                         "  width: 500; height: 100; visible: true; color: \"black\"\n"
                         "  property alias graph: graph\n"
                         "  Histogram { id: graph; anchors.fill: parent; driver: historyDriver }\n"
                         "}\n";

class HistogramPage : public ::testing::Test
{
protected:
    // The theme exists from start-up on, as in the program.
    void SetUp() override { cThemeColours::CreateInstance(); }
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
        cThemeColours::ReleaseInstance();
    }

    std::unique_ptr<vntest::cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
};

bool IsRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

bool IsGrey(QRgb pixel)
{
    return qRed(pixel) > 90 && qAbs(qRed(pixel) - qGreen(pixel)) < 10 && qAbs(qRed(pixel) - qBlue(pixel)) < 10;
}

TEST_F(HistogramPage, FillsTheHistoryDownFromTheTop)
{
    cHistoryMeterDriver driver(nullptr, -6400, 0, 32767, -768, false, cHistoryMeterDriver::eNoBallistics);
    // 250 samples of -12.5 dB: the right half of the graph, filled down to half its height.
    for (int i = 0; i < 250; ++i)
        driver.NewMeterValueLog(-3200, -3200);
    cMeterBatch::Instance().ShowWaiting();

    mQml = std::make_unique<vntest::cQmlTestEngine>();
    mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("historyDriver"), &driver);
    mRoot = mQml->LoadData(kHost, QUrl(QStringLiteral("qrc:/Host.qml")));
    ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
    auto* window = qobject_cast<QQuickWindow*>(mRoot.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(driver.width(), 500.0) << "the graph gives the driver its size";
    EXPECT_EQ(driver.height(), 100.0);
    EXPECT_EQ(driver.path()->painterPath().elementCount(), 1 + 250 + 2);

    const struct
    {
        const char* name;
        bool bypassed;
        bool (*filled)(QRgb);
    } looks[] = {{"Histogram", false, IsRed}, {"HistogramBypassed", true, IsGrey}};
    for (const auto& look : looks) {
        QObject* graph = mRoot->property("graph").value<QObject*>();
        ASSERT_NE(graph, nullptr);
        graph->setProperty("bypassed", look.bypassed);
        const QString file = vntest::SaveScreenshot(window, QString::fromLatin1(look.name));
        ASSERT_FALSE(file.isEmpty()) << look.name;
        const QImage image(file);
        ASSERT_FALSE(image.isNull());
        const qreal scale = qreal(image.width()) / 500.0;
        const auto at = [&](int x, int y) { return image.pixel(int(x * scale), int(y * scale)); };
        EXPECT_TRUE(look.filled(at(400, 20))) << look.name << ": the history is filled";
        EXPECT_FALSE(look.filled(at(400, 70))) << look.name << ": below -12.5 dB is empty";
        // The outline starts at the top-left corner, so the fill reaches the first sample in a slope.
        EXPECT_FALSE(look.filled(at(100, 30))) << look.name << ": before the first sample is empty";
    }
}

// A reduction beyond the graph's 25 dB (a gate closing by 48 dB) fills the graph to its bottom edge
// and nothing beneath it: the outline reaches past the edge, the graph shows only its own box.
TEST_F(HistogramPage, AReductionBeyondTheScaleStaysInsideTheGraph)
{
    cHistoryMeterDriver driver(nullptr, -6400, 0, 32767, -768, false, cHistoryMeterDriver::eNoBallistics);
    for (int i = 0; i < 250; ++i)
        driver.NewMeterValueLog(-48 * 256, -48 * 256);
    cMeterBatch::Instance().ShowWaiting();

    const QByteArray host = "import QtQuick 2.15\n"
                            "import QtQuick.Window 2.15\n"
                            "Window {\n"
                            "  width: 500; height: 200; visible: true; color: \"black\"\n"
                            "  Histogram { width: 500; height: 100; driver: historyDriver }\n"
                            "}\n";
    mQml = std::make_unique<vntest::cQmlTestEngine>();
    mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("historyDriver"), &driver);
    mRoot = mQml->LoadData(host, QUrl(QStringLiteral("qrc:/Host.qml")));
    ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
    auto* window = qobject_cast<QQuickWindow*>(mRoot.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QString file = vntest::SaveScreenshot(window, QStringLiteral("HistogramBeyondScale"));
    ASSERT_FALSE(file.isEmpty());
    const QImage image(file);
    ASSERT_FALSE(image.isNull());
    const qreal scale = qreal(image.width()) / 500.0;
    const auto at = [&](int x, int y) { return image.pixel(int(x * scale), int(y * scale)); };
    EXPECT_TRUE(IsRed(at(400, 95))) << "filled to the bottom edge";
    for (int y : {105, 150, 190})
        EXPECT_FALSE(IsRed(at(400, y))) << "nothing below the graph, at " << y;
}

} // namespace

} // namespace HistogramPageTest
