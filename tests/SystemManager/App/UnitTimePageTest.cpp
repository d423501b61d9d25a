// The unit-time page headless against the editor's date-and-time backend and a unit "Date Time
// Manager" in this process (its host clock injected): the page reads live while shown, shows both
// times, and its hour buttons set the unit's clock. Any QML warning fails the test.
#include "SystemManager/App/DateTimeUIManager.h"
#include "SystemManager/App/SystemManager.h"

#include "UnitFirmware/Core/System/DateTimeManager.h"

#include "tests/SystemManager/Core/MixerConfigurationSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace UnitTimePageTest {
namespace {

// The root's page alias is how the C++ side reaches the page, through property("page"). Both
// bindings look up systemManager by name, so that context property has to exist before this text
// is loaded.
const QByteArray kHost = "import QtQuick 2.15\n"
                         "import QtQuick.Window 2.15\n"
                         "Window {\n"
                         "  width: 560; height: 300; visible: true\n"
                         "  property alias page: page\n"
                         "  UnitTimePage { id: page; anchors.fill: parent; manager: systemManager;\n"
                         "                 backend: systemManager.dateTimeManager }\n"
                         "}\n";

class UnitTimePage : public ::testing::Test, public vntest::cMixerConfigurationFixture
{
protected:
    void SetUp() override
    {
        mManager = std::make_unique<cSystemManager>();
        {
            // The unit's clock driver is built and given its host clock under the poll lock, and
            // TearDown takes the same lock to destroy it.
            cPollLockGuard lock;
            mUnitClock = std::make_unique<cZynqDateTimeDriver>();
            // Half an hour before New Year, so adding one hour must carry through day, month and
            // year: 2026-12-31 23:30 becomes 2027-01-01 00:30.
            const qint64 host = QDateTime(QDate(2026, 12, 31), QTime(23, 30, 0), Qt::LocalTime).toMSecsSinceEpoch();
            // Captured by value because the local is gone once this block ends. The returned time
            // never advances, which lets the test compare the label text exactly.
            mUnitClock->Clock().SetHostClock([host] { return host; });
        }
        mBackend = mManager->CreateDateTimeUIManager();
        // Each pass calls Settle before looking at the flag. If the wait fails, the test body is
        // skipped but TearDown still runs.
        ASSERT_TRUE(vntest::WaitUntil([&] {
            Settle();
            return !mBackend->IsFirstReadingPending();
        }));
    }
    void TearDown() override
    {
        // Null when SetUp failed before the test body could create the engine.
        if (mQml) {
            EXPECT_TRUE(mQml->Warnings().isEmpty()) << mQml->Warnings().join('\n').toStdString();
        }
        // The QML objects go before their engine, and both go before the backend they are bound to
        // is released.
        mRoot.reset();
        mQml.reset();
        mManager->ReleaseDateTimeUIManager();
        Settle();
        {
            cPollLockGuard lock;
            mUnitClock.reset();
        }
    }

    QQuickItem* Item(const char* name) const
    {
        return vntest::FindItem(mRoot->property("page").value<QQuickItem*>(), QString::fromLatin1(name));
    }

    std::unique_ptr<cZynqDateTimeDriver> mUnitClock;
    // Obtained from mManager and given back through ReleaseDateTimeUIManager, so it is not deleted
    // here.
    cDateTimeUIManager* mBackend = nullptr;
    // Declared before mRoot so that implicit destruction, which runs in reverse order, also
    // removes the root object before the engine.
    std::unique_ptr<vntest::cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
};

TEST_F(UnitTimePage, ShowsBothTimesReadsLiveAndShiftsTheUnitByAnHour)
{
    mQml = std::make_unique<vntest::cQmlTestEngine>();
    mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("systemManager"), mManager.get());
    mRoot = mQml->LoadData(kHost, QUrl(QStringLiteral("qrc:/Host.qml")));
    ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
    auto* window = qobject_cast<QQuickWindow*>(mRoot.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(mBackend->liveUpdatesActive()) << "the shown page reads live";

    QQuickItem* unitLabel = Item("unitTimeLabel");
    ASSERT_NE(unitLabel, nullptr);
    const QString before =
        QStringLiteral("Unit  time: ") + QDateTime(QDate(2026, 12, 31), QTime(23, 30, 0), Qt::LocalTime).toString();
    EXPECT_EQ(unitLabel->property("text").toString(), before);
    // Only the prefix is compared, as the test does not fix the local time that follows it.
    EXPECT_TRUE(Item("localTimeLabel")->property("text").toString().startsWith(QStringLiteral("Local time: ")));
    vntest::SaveScreenshot(window, QStringLiteral("UnitTimePage"));

    QQuickItem* plus = Item("plusHourButton");
    ASSERT_NE(plus, nullptr);
    // Emits the button's signal directly, without a mouse event, so the button's position and hit
    // area play no part.
    ASSERT_TRUE(QMetaObject::invokeMethod(plus, "clicked"));
    const QString after =
        QStringLiteral("Unit  time: ") + QDateTime(QDate(2027, 1, 1), QTime(0, 30, 0), Qt::LocalTime).toString();
    // The new time is not expected at once, so the label is polled until it matches.
    EXPECT_TRUE(vntest::WaitUntil([&] {
        Settle();
        return unitLabel->property("text").toString() == after;
    }));
    EXPECT_FALSE(mManager->isBusy());

    mRoot->property("page").value<QQuickItem*>()->setVisible(false);
    EXPECT_FALSE(mBackend->liveUpdatesActive()) << "a hidden page stops reading";
}

} // namespace

} // namespace UnitTimePageTest
