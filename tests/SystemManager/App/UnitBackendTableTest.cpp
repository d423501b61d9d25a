// The table of the per-unit backends against the object graph's numbers (the rows they are made
// at, the teardown steps they go at), and the system manager's properties that read it, over an
// offline unit connected and disconnected.
#include "tests/SystemManager/App/ConnectionSupport.h"

#include "SystemManager/App/UnitBackendTable.h"
#include "SystemManager/App/UpdaterBackend.h"

#include <gtest/gtest.h>

#include <QtCore/QMetaProperty>
#include <QtCore/QPointer>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

/// The graph's numbers, written down apart from the table: the property, its class, the build
/// row and the teardown step.
struct sExpectedRow
{
    const char* mProperty;
    const char* mClass;
    int mRow;
    int mStep;
};

const sExpectedRow kExpected[] = {
    {"copyResetBackend", "cCopyResetBackend", 1, 30},
    {"ipcHub", "cIPCStatusHub", 6, 11},
    {"internalGPIOManager", "cIPCUnitManager", 7, 12},
    {"ipcPopoutManager", "cIPCPopoutManager", 8, 13},
    {"audioPlaybackBackend", "cAudioPlaybackBackend", 9, 15},
    {"customControllerConfigTransferClient", "cCustomControllerConfigTransferClient", 10, 3},
    {"sceneManager", "cSceneManagerBackend", 11, 15},
    {"scheduledEventsManager", "cScheduledEventsManagerBackend", 12, 15},
    {"emailNotificationBackend", "cEmailNotificationBackend", 13, 7},
    {"signalGeneratorBackend", "cSignalGeneratorBackend", 26, 20},
    {"sceneCrossfadeBackend", "cSceneCrossfadeBackend", 27, 20},
    {"chromaticMeterBackend", "cChromaticMeterBackend", 32, 7},
    {"sslMIDIBackend", "cSSLMIDIBackend", 33, 7},
    {"portBBackend", "cPortBBackend", 34, 7},
    {"tobrinStatusBackendUnit", "cTobrinStatusBackend", 35, 7},
    {"rtaBackend", "cRTABackend", 36, 7},
    {"ammManagerBackend", "cAMMManagerBackend", 39, 5},
    {"directOutFormBackend", "cDirectOutFormBackend", 40, 6},
    {"aecBackend", "cAECBackend", 41, 5},
    {"meteringBallisticsBackend", "cMeteringBallisticsBackend", 42, 7},
    {"roomsBackend", "cRoomsBackend", 43, 1},
    {"ioGrid", "cIOGridBackend", 52, 27},
    {"assignGrid", "cAssignGridBackend", 53, 28},
};

// The teardown's order within a step: the automatic mic mixer before the echo cancellers; the
// analyser, the Tether devices, the Port B card, external-control security, e-mail settings, ballistics and chromatic meter in that order; the scheduled
// events (whose texts name presets and tracks) before the playback and scene backends; the signal
// generators before the crossfades.
const char* const kTeardownOrder[] = {
    "roomsBackend",
    "customControllerConfigTransferClient",
    "ammManagerBackend",
    "aecBackend",
    "directOutFormBackend",
    "rtaBackend",
    "tobrinStatusBackendUnit",
    "portBBackend",
    "sslMIDIBackend",
    "emailNotificationBackend",
    "meteringBallisticsBackend",
    "chromaticMeterBackend",
    "ipcHub",
    "internalGPIOManager",
    "ipcPopoutManager",
    "scheduledEventsManager",
    "audioPlaybackBackend",
    "sceneManager",
    "signalGeneratorBackend",
    "sceneCrossfadeBackend",
    "ioGrid",
    "assignGrid",
    "copyResetBackend",
};

// Every row of the table is one of the graph's backends at its row and step, of its class; the
// table lists them in build order, its teardown order is the steps' (with the order within a
// step above), and each is built only on rows made before it.
TEST(UnitBackendTable, RowsAndStepsAreTheGraphsNumbers)
{
    const std::vector<sUnitBackendRow>& rows = nUnitBackends::Rows();
    ASSERT_EQ(rows.size(), std::size(kExpected));
    for (size_t i = 0; i < rows.size(); ++i) {
        const sExpectedRow& expected = kExpected[i];
        const sUnitBackendRow& row = rows[i];
        EXPECT_STREQ(row.mProperty, expected.mProperty) << "build order, place " << i;
        EXPECT_STREQ(row.mType->className(), expected.mClass) << expected.mProperty;
        EXPECT_EQ(row.mRow, expected.mRow) << expected.mProperty;
        EXPECT_EQ(row.mClearStep, expected.mStep) << expected.mProperty;
        EXPECT_EQ(nUnitBackends::IndexOfProperty(expected.mProperty), int(i));
        EXPECT_EQ(nUnitBackends::IndexOfType(*row.mType), int(i));
        for (int waited : row.mWaitsFor)
            EXPECT_TRUE(waited == 0 || (waited >= 1 && waited < row.mRow))
                << expected.mProperty << " waits for " << waited;
        EXPECT_NE(row.mMake, nullptr);
        EXPECT_NE(row.mLetGo, nullptr);
    }
    std::vector<std::string> teardown;
    for (int index : nUnitBackends::ClearOrder())
        teardown.push_back(rows.at(size_t(index)).mProperty);
    EXPECT_EQ(teardown, std::vector<std::string>(std::begin(kTeardownOrder), std::end(kTeardownOrder)));
    EXPECT_EQ(nUnitBackends::IndexOfProperty("xoverGraphBackend"), -1) << "one for the whole editor, not per unit";
    EXPECT_EQ(nUnitBackends::IndexOfProperty(nullptr), -1);
}

class UnitBackendProperties : public ::testing::Test, public cConnectionFixture
{
};

// The firmware updater is one for the whole editor: made with the system manager, its child,
// there before any unit is connected and the same after a disconnection, gone with it.
TEST_F(UnitBackendProperties, TheUpdaterIsMadeOnceForTheEditor)
{
    cUpdaterBackend* updater = mManager->updaterBackend();
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(updater->parent(), mManager.get());
    EXPECT_EQ(mManager->property("updaterBackend").value<cUpdaterBackend*>(), updater);
    EXPECT_EQ(nUnitBackends::IndexOfProperty("updaterBackend"), -1);
    EXPECT_EQ(updater->unitName(), QString());
    EXPECT_EQ(updater->unitBeingUpdatedType(), cUpdaterBackend::kUnknownUnitType);
    mManager->disconnectFromUnit();
    EXPECT_EQ(mManager->updaterBackend(), updater);
    QPointer<cUpdaterBackend> alive(updater);
    mManager.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// Each row's property is a read-only QObject* property of the system manager with a change
// signal; connected, it reads the graph's backend of the row (the echo cancellers only where the
// unit has them); disconnected, each change signal has come once and the property reads null.
TEST_F(UnitBackendProperties, ReadTheTableAndAnnounceThroughTheirSignals)
{
    const QMetaObject& meta = cSystemManager::staticMetaObject;
    const std::vector<sUnitBackendRow>& rows = nUnitBackends::Rows();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const sUnitBackendRow& row : rows) {
        const int index = meta.indexOfProperty(row.mProperty);
        ASSERT_GE(index, 0) << row.mProperty;
        const QMetaProperty property = meta.property(index);
        EXPECT_STREQ(property.typeName(), "QObject*") << row.mProperty;
        EXPECT_FALSE(property.isWritable()) << row.mProperty;
        ASSERT_TRUE(property.hasNotifySignal()) << row.mProperty;
        EXPECT_EQ(property.notifySignal().name(), QByteArray(row.mProperty) + "Changed");
        spies.push_back(std::make_unique<QSignalSpy>(mManager.get(), property.notifySignal()));
    }

    ASSERT_NO_FATAL_FAILURE(RunOfflineAndConnect(nVDXUnitType::VDX_T_TAVISH));
    const bool echoCancellers = mManager->unitNumberOfAECChannels() > 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        QObject* backend = mManager->property(rows[i].mProperty).value<QObject*>();
        EXPECT_EQ(backend, mManager->Graph().Backend(int(i))) << rows[i].mProperty;
        // The sixteen-channel unit has no Tether port; QML hears that the property stays null.
        const bool tether = std::string(rows[i].mProperty) == "tobrinStatusBackendUnit";
        const bool made = (std::string(rows[i].mProperty) != "aecBackend" || echoCancellers) && !tether;
        EXPECT_EQ(backend != nullptr, made) << rows[i].mProperty;
        if (backend) {
            EXPECT_TRUE(backend->inherits(rows[i].mType->className())) << rows[i].mProperty;
        }
        EXPECT_EQ(spies[i]->count(), made || tether ? 1 : 0) << rows[i].mProperty;
        spies[i]->clear();
    }

    mManager->disconnectFromUnit();
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(mManager->property(rows[i].mProperty).value<QObject*>(), nullptr) << rows[i].mProperty;
        const bool made = (std::string(rows[i].mProperty) != "aecBackend" || echoCancellers) &&
                          std::string(rows[i].mProperty) != "tobrinStatusBackendUnit";
        EXPECT_EQ(spies[i]->count(), made || rows[i].mAlwaysAnnounced ? 1 : 0) << rows[i].mProperty;
    }
}

} // namespace
