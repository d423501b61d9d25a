// The faders of the Channels page driven as a user drives them without dragging: a click gives a
// fader the keyboard, then the arrow keys and the wheel move it one of its driver's steps (half a
// dB) and Page Up and Page Down ten, on an input strip, a zone strip and a zone's crosspoint strip.
// Any QML warning fails the test.
#include "tests/SystemManager/Channels/StripPageSupport.h"

#include "SystemManager/Channels/CrosspointBackends.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "VNNet/Core/SystemBuilder.h"
#include "tests/support/FrameworkSupport.h"

#include <QtGui/QWheelEvent>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace StripFaderKeysTest {
namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

/// Half a dB in the gain code's 1/256 dB.
constexpr int kStep = 128;
/// -6 dB: a level that every step of these cases keeps inside the faders' -60..+10 dB.
constexpr UWORD kStart = 0x7A00;

class StripFaderKeys : public cStripPageFixture
{
protected:
    void SetUp() override
    {
        cStripPageFixture::SetUp();
        // Zones 1/2 a stereo pair, zone 3 alone; the zones' crosspoints and groups.
        mManager->setZonesConfig(3, {true, false, false, false}, {2, 2, 0, 0, 0, 0, 0, 0});
        Settle();
        MakeZoneStrips();
        cUnitObjectGraphTestPeer::MakeGroupHubs(mManager->Graph());
        mManager->CreateCrosspointsAndGroups();
        Settle();
    }
    void TearDown() override
    {
        {
            cPollLockGuard lock;
            gSystemBuilder->AbortAllLinksAndExitbusy();
        }
        cStripPageFixture::TearDown();
    }

    QQuickWindow* Show()
    {
        mWindow = Load(HostWindow(1600, 740,
                                  "  property alias page: page\n"
                                  "  ChannelsPage { id: page; anchors.fill: parent; manager: systemManager }\n"),
                       QStringLiteral("systemManager"), mManager.get());
        return mWindow;
    }
    /// The item of that type under root whose backend is backend.
    static QQuickItem* ShownFor(QQuickItem* root, const char* type, const QObject* backend)
    {
        // Strips of a bank rebuilt meanwhile go with the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QQuickItem* item : FindItems(root, QString::fromLatin1(type)))
            if (item->property("backend").value<QObject*>() == backend)
                return item;
        return nullptr;
    }
    static QQuickItem* FaderOf(QQuickItem* strip)
    {
        const QList<QQuickItem*> found = strip ? FindItems(strip, QStringLiteral("fader")) : QList<QQuickItem*>();
        return found.isEmpty() ? nullptr : found.first();
    }

    /// Gives the fader the keyboard by a click on its handle, then starts its driver at kStart as
    /// the unit would, and checks that each key and wheel turn moves the driver's code as much.
    void DriveFader(QQuickItem* fader, cParamHubCCDriver* driver)
    {
        ASSERT_NE(fader, nullptr);
        ASSERT_NE(driver, nullptr);
        driver->setValueFromHub(kStart);
        driver->SetAnswered(true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(fader->isEnabled());
        ASSERT_TRUE(WaitForFrame(mWindow));
        auto* handle = fader->property("handle").value<QQuickItem*>();
        ASSERT_NE(handle, nullptr);
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier,
                          handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint());
        EXPECT_TRUE(fader->hasActiveFocus()) << "a click gives the fader the keyboard";
        // The click may have moved it by a pixel's worth: the unit's value again.
        driver->setValueFromHub(kStart);
        QCoreApplication::processEvents();
        EXPECT_EQ(driver->text(), QStringLiteral("-6.0 dB"));

        const auto wheel = [&](int angle) {
            const QPointF at = fader->mapToScene(QPointF(fader->width() / 2, fader->height() / 2));
            QWheelEvent event(at, mWindow->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, angle), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(mWindow, &event);
            QCoreApplication::processEvents();
        };
        struct sCase
        {
            const char* what;
            Qt::Key key; // or the wheel's angle
            int angle;
            int steps; // from kStart
        };
        const sCase cases[] = {
            {"Up", Qt::Key_Up, 0, 1},
            {"Down", Qt::Key_Down, 0, 0},
            {"Down again", Qt::Key_Down, 0, -1},
            {"Page Up", Qt::Key_PageUp, 0, 9},
            {"Page Down", Qt::Key_PageDown, 0, -1},
            {"Right", Qt::Key_Right, 0, 0},
            {"wheel up a notch", Qt::Key_unknown, 120, 1},
            {"wheel down two notches", Qt::Key_unknown, -240, -1},
            {"half a notch", Qt::Key_unknown, 60, -1},
            {"and the other half", Qt::Key_unknown, 60, 0},
        };
        for (const sCase& c : cases) {
            if (c.angle != 0)
                wheel(c.angle);
            else
                QTest::keyClick(mWindow, c.key);
            EXPECT_EQ(driver->valueUWORD(), kStart + c.steps * kStep) << c.what;
        }
        EXPECT_EQ(driver->text(), QStringLiteral("-6.0 dB"));
        QTest::keyClick(mWindow, Qt::Key_PageUp);
        EXPECT_EQ(driver->text(), QStringLiteral("-1.0 dB")) << "ten steps of half a dB";
        EXPECT_EQ(fader->property("value").toInt(), kStart + 10 * kStep) << "the fader shows where it went";
    }

    QQuickWindow* mWindow = nullptr;
};

TEST_F(StripFaderKeys, InputZoneAndCrosspointFadersTakeKeysAndTheWheel)
{
    ASSERT_TRUE(Show()) << mQml->Warnings().join('\n').toStdString();
    QQuickItem* page = mRoot->property("page").value<QQuickItem*>();
    {
        SCOPED_TRACE("input strip");
        DriveFader(FaderOf(ShownFor(page, "InputStrip", &Strip(2))), Strip(2).faderDriver());
    }
    {
        SCOPED_TRACE("zone strip");
        DriveFader(FaderOf(ShownFor(page, "ZoneStrip", &Zone(2))), Zone(2).faderDriver());
    }
    SaveScreenshot(mWindow, QStringLiteral("StripFaderKeys"));

    // Input 4's crosspoint into zone 3, shown by the zone's crosspoint strips.
    auto* crosspoint = qobject_cast<cZoneInputCrossBackend*>(mManager->zoneInputCrossBackend(2, 3));
    ASSERT_NE(crosspoint, nullptr);
    crosspoint->assignSwitchDriver()->setValueFromHub(true);
    ASSERT_TRUE(QMetaObject::invokeMethod(
        FindItem(ShownFor(page, "ZoneStrip", &Zone(2)), QStringLiteral("crosspointsButton")), "clicked"));
    QQuickItem* list = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        list = FindItem(mWindow->contentItem(), QStringLiteral("crosspointStripList"));
        return list && list->property("count").toInt() == 1 && list->isVisible();
    }));
    QQuickItem* strip = ShownFor(list, "CrosspointStrip", crosspoint);
    {
        SCOPED_TRACE("crosspoint strip");
        DriveFader(FaderOf(strip), crosspoint->faderDriver());
    }
    SaveScreenshot(mWindow, QStringLiteral("StripFaderKeys-Crosspoint"));
}

} // namespace

} // namespace StripFaderKeysTest
