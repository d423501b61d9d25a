// The "Front Panel" window headless, bound to a system manager connected to an offline 32- or
// 16-channel unit in this process, as a user meets it: the mirror shows the panel's picture with
// no key pressed, a Down click steps one page (Versions, then the IP page), a held soft-key button
// holds the unit's key until it is let go, and the 16-channel unit has four soft keys; a unit
// reached over TCP is mirrored through datagrams. Any QML warning fails; a screenshot of the
// Versions page is saved.
#include "SystemManager/FrontPanel/FrontPanelBackend.h"
#include "SystemManager/FrontPanel/FrontPanelScreen.h"

#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "UnitFirmware/Core/Hardware/PembleAndTavish/ZynqStatusMonitor.h"
#include "UnitFirmware/Core/PembleAndTavish/FrontPanel.h"
#include "UnitFirmware/Core/Root/PembleAndTavish/ZRBoxPemble.h"

#include "tests/SystemManager/App/ConnectionSupport.h"
#include "tests/SystemManager/Core/ThemeSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtGui/QPainter>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace FrontPanelWindowTest {
namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);
const auto* const kTheme = ::testing::AddGlobalTestEnvironment(new vntest::cThemeEnvironment);

class FrontPanelWindow : public ::testing::TestWithParam<sUnitSize>, public cConnectionFixture
{
protected:
    void SetUp() override
    {
        static const bool registered = (RegisterMetaTypes(), true);
        (void)registered;
        mManager->AdoptOfflineUnit(BuildUnit(GetParam()));
        mManager->connectToUnit(QString(), QStringLiteral("Admin"), QString());
        ASSERT_TRUE(WaitForEnquiry());
        ASSERT_TRUE(WaitForSuccess());
    }
    void TearDown() override
    {
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
        DisconnectFromUnit(*mManager);
        DeliverDeletes();
    }
    void OpenWindow()
    {
        mQml = std::make_unique<cQmlTestEngine>();
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("systemManager"), mManager.get());
        AddGraphicsFactoryImageProvider(*mQml->Engine());
        mRoot = mQml->LoadData("import QtQuick 2.15\nFrontPanel { visible: true }\n",
                               QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        mWindow = qobject_cast<QQuickWindow*>(mRoot.get());
        ASSERT_NE(mWindow, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow));
    }
    QQuickItem* Item(const QString& name) { return FindItem(mWindow->contentItem(), name); }
    /// A point across the item (0.5: its centre).
    QPoint At(QQuickItem* item, qreal across = 0.5)
    {
        return item->mapToScene(QPointF(item->width() * across, item->height() / 2)).toPoint();
    }
    QPoint Centre(QQuickItem* item) { return At(item); }
    /// A click as a hand makes it: the press goes out at the driver's next tick, then the release.
    /// Clicks in turn land at different places: two at one place would make a double click.
    void Click(const QString& name, cQtBooleanSwitchDriver* driver, qreal across)
    {
        QQuickItem* item = Item(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        ASSERT_TRUE(WaitForFrame(mWindow));
        QTest::mousePress(mWindow, Qt::LeftButton, Qt::NoModifier, At(item, across));
        ASSERT_TRUE(driver->GetValue());
        ASSERT_TRUE(WaitUntil([driver] { return !driver->EditPending(); }, 30000));
        QTest::mouseRelease(mWindow, Qt::LeftButton, Qt::NoModifier, At(item, across));
        // A press before the release went out would only take back the release, as with a hand
        // faster than the driver's tick.
        ASSERT_TRUE(WaitUntil([driver] { return !driver->EditPending(); }, 30000));
    }

public:
    static cFrontPanel* Panel()
    {
        return dynamic_cast<cFrontPanel*>(gRegistryRouter->GetObject(gRegistryRouter->GetHandle(cFrontPanel::kName)));
    }
    static cFrontPanel::ePage Page()
    {
        cPollLockGuard lock;
        cFrontPanel* panel = Panel();
        return panel ? panel->GetPage() : cFrontPanel::PAGE_SOFT_CONTROL;
    }

protected:
    std::unique_ptr<cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    QQuickWindow* mWindow = nullptr;
};

TEST_P(FrontPanelWindow, MirrorsThePanelAndItsKeys)
{
    const int keys = GetParam().mType == nVDXUnitType::VDX_M_PEMBLE ? 8 : 4;
    mManager->createFrontPanelBackend();
    cFrontPanelBackend* backend = mManager->frontPanelBackend();
    ASSERT_NE(backend, nullptr);
    mManager->createFrontPanelBackend();
    EXPECT_EQ(mManager->frontPanelBackend(), backend) << "only one";
    EXPECT_EQ(backend->SwitchList()->count(), keys);

    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    EXPECT_EQ(mWindow->title(), QStringLiteral("Front Panel"));
    EXPECT_LE(mWindow->width(), 1024);
    EXPECT_LE(mWindow->height(), 768);
    // The panel's picture arrives by itself (the subscription's sync), with no key pressed.
    auto* screen = qobject_cast<cFrontPanelScreen*>(Item(QStringLiteral("frontPanelScreen")));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !screen->ScaledPicture().isNull(); }, 30000));
    EXPECT_EQ(screen->ScaledPicture().size(), QSize(int(screen->width()), int(screen->height())));
    EXPECT_NE(Item(QStringLiteral("frontPanelKey%1").arg(keys)), nullptr);
    EXPECT_EQ(Item(QStringLiteral("frontPanelKey%1").arg(keys + 1)), nullptr);

    // One click steps one page: the unit's key object sends the release at its next poll.
    ASSERT_EQ(Page(), cFrontPanel::PAGE_ANIMATION);
    const QImage before = backend->screen();
    Click(QStringLiteral("frontPanelDown"), backend->downSwitchDriver(), 0.25);
    ASSERT_TRUE(WaitUntil([] { return Page() == cFrontPanel::PAGE_VERSIONS; }, 30000));
    ASSERT_TRUE(WaitUntil([&] { return backend->screen() != before; }, 30000))
        << "the Versions page reaches the mirror";
    if (GetParam().mType == nVDXUnitType::VDX_M_PEMBLE) {
        EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("frontpanel_versions")).isEmpty());
    }
    Click(QStringLiteral("frontPanelDown"), backend->downSwitchDriver(), 0.75);
    ASSERT_TRUE(WaitUntil([] { return Page() != cFrontPanel::PAGE_VERSIONS; }, 30000));
    EXPECT_EQ(Page(), cFrontPanel::PAGE_IP_SETTINGS) << "one page per click";

    // A held soft-key button holds the unit's key (its 4099) until it is let go.
    cRecordingNetObject watcher("Soft Key Watcher", 4);
    {
        cPollLockGuard lock;
        Panel()->AddObjectToInformList(0, watcher.GetHandle(), 4096, cFrontPanel::kSoftSwitch, 0, 0, false);
    }
    QQuickItem* key = Item(QStringLiteral("frontPanelKey1"));
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(WaitForFrame(mWindow));
    QTest::mousePress(mWindow, Qt::LeftButton, Qt::NoModifier, Centre(key));
    ASSERT_TRUE(WaitUntil([&] { return !watcher.Received().empty(); }, 30000));
    EXPECT_EQ(watcher.Received().back().payload, std::vector<UBYTE>{1});
    EXPECT_TRUE(backend->SwitchList()->at(0)->GetValue());
    // Until the release, nothing lets the key go.
    ASSERT_TRUE(LetPendingLand());
    EXPECT_EQ(watcher.Received().size(), 1u);
    QTest::mouseRelease(mWindow, Qt::LeftButton, Qt::NoModifier, Centre(key));
    ASSERT_TRUE(WaitUntil([&] { return watcher.Received().size() == 2; }, 30000));
    EXPECT_EQ(watcher.Received().back().payload, std::vector<UBYTE>{0});
    {
        cPollLockGuard lock;
        Panel()->RemoveObjectFromInformList(0, watcher.GetHandle(), 4096, cFrontPanel::kSoftSwitch, false);
    }

    // Closing the window lets the mirror go.
    mWindow->close();
    EXPECT_EQ(mManager->frontPanelBackend(), nullptr);
}

/// Whether every lit pixel of the text, drawn whole as the panel's lines are (its default font at
/// 10 pixels, from the top left of a line at y), is lit on the screen; the first one missing is
/// named in where.
bool ShowsWhole(const QImage& screen, int y, const QString& text, QString& where)
{
    QImage whole(screen.width() + 200, screen.height(), QImage::Format_RGB32);
    whole.fill(Qt::black);
    {
        QPainter painter(&whole);
        QFont font = painter.font();
        font.setPixelSize(10);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, y, whole.width(), 40), Qt::AlignLeft | Qt::AlignTop, text);
    }
    for (int row = 0; row < whole.height(); ++row)
        for (int column = 0; column < whole.width(); ++column) {
            if (qGray(whole.pixel(column, row)) < 128)
                continue;
            if (column >= screen.width() || qGray(screen.pixel(column, row)) == 0) {
                where = QStringLiteral("%1 at %2,%3").arg(text).arg(column).arg(row);
                return false;
            }
        }
    return true;
}

QString Celsius(double temperature)
{
    return QString::number(temperature, 'f', 1) + QString::fromUtf8("\xC2\xB0"
                                                                    "C");
}

// The Diagnostics page, reached with Up from the animation, shows its lines whole on the mirror: its
// 10-row lines were cut at their boxes' bottom edge, so that "Temp" read "Temn".
TEST_P(FrontPanelWindow, TheDiagnosticsPageShowsItsLinesWhole)
{
    mManager->createFrontPanelBackend();
    cFrontPanelBackend* backend = mManager->frontPanelBackend();
    ASSERT_NE(backend, nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    auto* screen = qobject_cast<cFrontPanelScreen*>(Item(QStringLiteral("frontPanelScreen")));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !screen->ScaledPicture().isNull(); }, 30000));
    ASSERT_EQ(Page(), cFrontPanel::PAGE_ANIMATION);
    double temperature = 0;
    double maximum = 0;
    {
        cPollLockGuard lock;
        auto* root = dynamic_cast<cZRBoxPemble*>(mManager->OfflineUnitRoot());
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->FrontPanelStatusMonitor(), nullptr);
        temperature = root->FrontPanelStatusMonitor()->GetMainTemperature();
        maximum = root->FrontPanelStatusMonitor()->GetMainMaxTemperature();
    }
    const QString line1 = QStringLiteral("Main Zynq Temp = ") + Celsius(temperature);
    const QString line2 = QStringLiteral("Main Zynq Max Temp = ") + Celsius(maximum);
    Click(QStringLiteral("frontPanelUp"), backend->upSwitchDriver(), 0.25);
    ASSERT_TRUE(WaitUntil([] { return Page() == cFrontPanel::PAGE_DIAGNOSTICS; }, 30000));
    QString where;
    // The page reaches the mirror: its title, then its lines.
    EXPECT_TRUE(WaitUntil([&] { return ShowsWhole(backend->screen(), 30, QStringLiteral("Main Zynq"), where); }, 30000))
        << where.toStdString();
    const std::pair<int, QString> lines[] = {{30, line1}, {40, line2}};
    for (const auto& line : lines)
        EXPECT_TRUE(ShowsWhole(backend->screen(), line.first, line.second, where)) << where.toStdString();
    if (GetParam().mType == nVDXUnitType::VDX_T_TAVISH) {
        EXPECT_FALSE(SaveScreenshot(mWindow, QStringLiteral("frontpanel_diagnostics")).isEmpty());
    }
}

// A click faster than the mirror's tick is one press at the panel: press and release land between
// two ticks (the poll lock holds the Syscall thread's ticks back meanwhile). Down steps one page;
// a soft key is pressed and then let go at the next tick. (Such a click was no press.)
TEST_P(FrontPanelWindow, AClickShorterThanATickIsOnePress)
{
    mManager->createFrontPanelBackend();
    cFrontPanelBackend* backend = mManager->frontPanelBackend();
    ASSERT_NE(backend, nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    const auto quickClick = [&](const QString& name, qreal across) {
        QQuickItem* item = Item(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        ASSERT_TRUE(WaitForFrame(mWindow));
        cPollLockGuard lock;
        QTest::mousePress(mWindow, Qt::LeftButton, Qt::NoModifier, At(item, across));
        QTest::mouseRelease(mWindow, Qt::LeftButton, Qt::NoModifier, At(item, across));
    };

    ASSERT_EQ(Page(), cFrontPanel::PAGE_ANIMATION);
    ASSERT_NO_FATAL_FAILURE(quickClick(QStringLiteral("frontPanelDown"), 0.25));
    ASSERT_TRUE(WaitUntil([] { return Page() == cFrontPanel::PAGE_VERSIONS; }, 30000));
    cQtBooleanSwitchDriver* down = backend->downSwitchDriver();
    ASSERT_TRUE(WaitUntil([down] { return !down->GetValue() && !down->EditPending(); }, 30000)) << "let go";
    ASSERT_NO_FATAL_FAILURE(quickClick(QStringLiteral("frontPanelDown"), 0.75));
    ASSERT_TRUE(WaitUntil([] { return Page() != cFrontPanel::PAGE_VERSIONS; }, 30000));
    EXPECT_EQ(Page(), cFrontPanel::PAGE_IP_SETTINGS) << "one page per click";

    tNetObjectPtr<cRecordingNetObject> watcher = MakeNetObject<cRecordingNetObject>("Soft Key Watcher", 4);
    {
        cPollLockGuard lock;
        Panel()->AddObjectToInformList(0, watcher->GetHandle(), 4096, cFrontPanel::kSoftSwitch, 0, 0, false);
    }
    ASSERT_NO_FATAL_FAILURE(quickClick(QStringLiteral("frontPanelKey1"), 0.5));
    ASSERT_TRUE(WaitUntil([&] { return watcher->Received().size() == 2; }, 30000)) << watcher->Received().size();
    EXPECT_EQ(watcher->Received().front().payload, std::vector<UBYTE>{1}) << "pressed";
    EXPECT_EQ(watcher->Received().back().payload, std::vector<UBYTE>{0}) << "then let go";
    cQtBooleanSwitchDriver* key = backend->SwitchList()->at(0);
    ASSERT_TRUE(WaitUntil([key] { return !key->GetValue(); }, 30000));
    QQuickItem* button = Item(QStringLiteral("frontPanelKey1"));
    ASSERT_TRUE(WaitUntil([button] { return !button->property("down").toBool(); }, 30000)) << "the button is up again";
    {
        cPollLockGuard lock;
        Panel()->RemoveObjectFromInformList(0, watcher->GetHandle(), 4096, cFrontPanel::kSoftSwitch, false);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrontPanelWindow, ::testing::Values(kUnit32, kUnit16), UnitSizeTestName);

/// A unit reached over TCP, as a second program instance reaches the first one's offline unit.
class FrontPanelOverTCP : public ::testing::Test, public cConnectionFixture
{
protected:
    void TearDown() override
    {
        DisconnectFromUnit(*mManager);
        DeliverDeletes();
    }
};

// The mirror subscribes to the screen as datagrams and pictures the unit's panel; its Down key
// steps the unit's page across the connection.
TEST_F(FrontPanelOverTCP, MirrorsTheUnitAcrossTheConnection)
{
    static const bool registered = (RegisterMetaTypes(), true);
    (void)registered;
    mUnit = BuildUnit(kUnit32);
    mManager->connectToUnit(Address(), QStringLiteral("Admin"), QString());
    ASSERT_TRUE(WaitForEnquiry());
    ASSERT_TRUE(WaitForGraph());
    ASSERT_TRUE(WaitForSuccess());
    mManager->createFrontPanelBackend();
    cFrontPanelBackend* backend = mManager->frontPanelBackend();
    ASSERT_NE(backend, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !backend->screen().isNull(); }, 60000));
    {
        cPollLockGuard lock;
        int datagramSubscribers = 0;
        for (UWORD method : {cFrontPanel::kScreenFirstHalf, cFrontPanel::kScreen})
            for (const sInformListEntry& entry : FrontPanelWindow::Panel()->GetInformList(method))
                datagramSubscribers += entry.mDatagram ? 1 : 0;
        EXPECT_EQ(datagramSubscribers, 2) << "both halves as datagrams";
    }
    const QImage before = backend->screen();
    cQtBooleanSwitchDriver* down = backend->downSwitchDriver();
    down->setValue(true);
    ASSERT_TRUE(WaitUntil([down] { return !down->EditPending(); }, 30000));
    down->setValue(false);
    ASSERT_TRUE(WaitUntil([] { return FrontPanelWindow::Page() == cFrontPanel::PAGE_VERSIONS; }, 30000));
    ASSERT_TRUE(WaitUntil([&] { return backend->screen() != before; }, 30000));
    mManager->clearFrontPanelBackend();
    EXPECT_EQ(mManager->frontPanelBackend(), nullptr);
}

class FrontPanelOnTheLargeUnit : public FrontPanelWindow
{
};

// The 64-channel unit has no LCD panel: no mirror is made.
TEST_P(FrontPanelOnTheLargeUnit, NoMirror)
{
    mManager->createFrontPanelBackend();
    EXPECT_EQ(mManager->frontPanelBackend(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrontPanelOnTheLargeUnit, ::testing::Values(kUnit64), UnitSizeTestName);

} // namespace
} // namespace FrontPanelWindowTest
