// The object graph's order (what each row waits for is built before it and let go after it),
// the table of the per-unit backends in it, and the system manager's properties that read the
// table, over an offline unit connected and disconnected.
#include "tests/SystemManager/App/ConnectionSupport.h"

#include "SystemManager/App/UnitBackendTable.h"
#include "SystemManager/App/UnitObjectGraph.h"
#include "SystemManager/App/UpdaterBackend.h"

#include <gtest/gtest.h>

#include <QtCore/QMetaProperty>
#include <QtCore/QPointer>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vntest;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

/// Where each row is in the build and in the teardown (the index of the step that lets it go).
struct sPlaces
{
    std::map<std::string, size_t> mBuilt;
    std::map<std::string, size_t> mReleased;
};

sPlaces PlacesOf(const std::vector<cUnitObjectGraph::sRow>& build,
                 const std::vector<cUnitObjectGraph::sRelease>& teardown)
{
    sPlaces places;
    for (size_t i = 0; i < build.size(); ++i)
        EXPECT_TRUE(places.mBuilt.emplace(build[i].mName, i).second) << build[i].mName << " is built twice";
    for (size_t i = 0; i < teardown.size(); ++i)
        for (const char* row : teardown[i].mRows)
            EXPECT_TRUE(places.mReleased.emplace(row, i).second) << row << " is let go twice";
    return places;
}

/// What breaks the order: a row waiting for one built after it or let go before it, a row
/// never let go, a step letting go of what was never built, a table row missing.
std::vector<std::string> OrderFaults(const std::vector<cUnitObjectGraph::sRow>& build,
                                     const std::vector<cUnitObjectGraph::sRelease>& teardown)
{
    std::vector<std::string> faults;
    const sPlaces places = PlacesOf(build, teardown);
    for (const cUnitObjectGraph::sRow& row : build) {
        const std::string name = row.mName;
        const bool tableRow = nUnitBackends::IndexOfProperty(row.mName) >= 0;
        if (!row.mMake && !row.mOnRequest && !tableRow)
            faults.push_back(name + " has no maker");
        const auto released = places.mReleased.find(name);
        if (released == places.mReleased.end()) {
            faults.push_back(name + " is never let go");
            continue;
        }
        for (const char* waited : row.mWaitsFor) {
            const auto built = places.mBuilt.find(waited);
            if (built == places.mBuilt.end() || built->second >= places.mBuilt.at(name))
                faults.push_back(name + " is built before " + waited + ", which it waits for");
            const auto gone = places.mReleased.find(waited);
            if (gone == places.mReleased.end() || gone->second < released->second)
                faults.push_back(name + " is let go after " + waited + ", which it waits for");
        }
    }
    for (const auto& [name, step] : places.mReleased)
        if (places.mBuilt.count(name) == 0)
            faults.push_back(name + " is let go but never built");
    for (const cUnitObjectGraph::sRelease& step : teardown)
        if (!step.mRelease && (step.mRows.size() != 1 || nUnitBackends::IndexOfProperty(step.mRows.front()) < 0))
            faults.push_back("a teardown step without a way to let go");
    for (const sUnitBackendRow& row : nUnitBackends::Rows())
        if (places.mBuilt.count(row.mProperty) == 0)
            faults.push_back(std::string(row.mProperty) + " of the table is not in the order");
    return faults;
}

// The graph's order holds: each row is built after what it waits for and let go before it,
// every row is let go once, and every backend of the table is in it once.
TEST(UnitGraphOrder, EveryRowComesAfterWhatItWaitsForAndGoesBeforeIt)
{
    const auto& build = cUnitObjectGraph::BuildOrder();
    const auto& teardown = cUnitObjectGraph::TeardownOrder();
    const std::vector<std::string> faults = OrderFaults(build, teardown);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
    for (const sUnitBackendRow& row : nUnitBackends::Rows()) {
        EXPECT_EQ(nUnitBackends::IndexOfType(*row.mType), nUnitBackends::IndexOfProperty(row.mProperty))
            << row.mProperty;
        EXPECT_NE(row.mMake, nullptr) << row.mProperty;
        EXPECT_NE(row.mLetGo, nullptr) << row.mProperty;
    }
    EXPECT_EQ(nUnitBackends::IndexOfProperty("xoverGraphBackend"), -1) << "one for the whole editor, not per unit";
    EXPECT_EQ(nUnitBackends::IndexOfProperty(nullptr), -1);
}

// The check itself finds each kind of fault in an order that has it.
TEST(UnitGraphOrder, TheCheckFindsABrokenOrder)
{
    using tRow = cUnitObjectGraph::sRow;
    using tRelease = cUnitObjectGraph::sRelease;
    std::vector<tRow> build = cUnitObjectGraph::BuildOrder();
    std::vector<tRelease> teardown = cUnitObjectGraph::TeardownOrder();
    const auto findRow = [&](const char* name) {
        return std::find_if(build.begin(), build.end(),
                            [&](const tRow& row) { return std::strcmp(row.mName, name) == 0; });
    };
    const auto findStep = [&](const char* name) {
        return std::find_if(teardown.begin(), teardown.end(), [&](const tRelease& step) {
            return std::any_of(step.mRows.begin(), step.mRows.end(),
                               [&](const char* row) { return std::strcmp(row, name) == 0; });
        });
    };
    struct sBreak
    {
        const char* mWhat;
        std::function<void(std::vector<tRow>&, std::vector<tRelease>&)> mBreak;
    };
    const sBreak breaks[] = {
        {"built before what it waits for",
         [&](std::vector<tRow>&, std::vector<tRelease>&) {
             std::iter_swap(findRow("scheduledEventsManager"), findRow("sceneManager"));
         }},
        {"let go after what it waits for",
         [&](std::vector<tRow>&, std::vector<tRelease>&) {
             std::iter_swap(findStep("ioGrid"), findStep("channelMapperManager"));
         }},
        {"never let go",
         [&](std::vector<tRow>&, std::vector<tRelease>& steps) { steps.erase(findStep("rtaBackend")); }},
        {"not in the order",
         [&](std::vector<tRow>& rows, std::vector<tRelease>&) { rows.erase(findRow("portBBackend")); }},
    };
    for (const sBreak& b : breaks) {
        build = cUnitObjectGraph::BuildOrder();
        teardown = cUnitObjectGraph::TeardownOrder();
        b.mBreak(build, teardown);
        EXPECT_FALSE(OrderFaults(build, teardown).empty()) << b.mWhat;
    }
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
    DisconnectFromUnit(*mManager);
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

    DisconnectFromUnit(*mManager);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(mManager->property(rows[i].mProperty).value<QObject*>(), nullptr) << rows[i].mProperty;
        const bool made = (std::string(rows[i].mProperty) != "aecBackend" || echoCancellers) &&
                          std::string(rows[i].mProperty) != "tobrinStatusBackendUnit";
        EXPECT_EQ(spies[i]->count(), made || rows[i].mAlwaysAnnounced ? 1 : 0) << rows[i].mProperty;
    }
}

} // namespace
