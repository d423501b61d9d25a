// The system manager's event-log view fed record by record, as the clients deliver them: the
// merge of the unit's and the editor's lists, the bound on each side, the indicator signals,
// suppression, and the export text against golden files.
#include "tests/SystemManager/App/EventLogViewSupport.h"

#include "Common/Discovery/DiscoveryObjectBase.h"
#include "SystemManager/App/RegisterMetaTypes.h"
#include "UnitFirmware/Core/System/LinuxGPIO.h"
#include "UnitFirmware/Core/System/ZRIdentification.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

namespace {

using namespace vntest;

class EventLogView : public ::testing::Test, public cEventLogViewFixture
{
protected:
    void SetUp() override { Fresh(); }
    void TearDown() override { Release(); }
};

// ---------------------------------------------------------------------------------------------
// Merge

struct sRec
{
    const char* text;
    int seconds;
    bool old;
};

struct sMergeCase
{
    const char* name;
    std::vector<sRec> unit;
    std::vector<sRec> local;
    const char* combined;
};

QList<sTraceEvent> Records(const std::vector<sRec>& recs)
{
    QList<sTraceEvent> events;
    for (const sRec& r : recs)
        events << Record(r.text, 3, r.seconds, r.old ? -1 : 0);
    return events;
}

TEST_F(EventLogView, MergeOrdersByTimeWithEarlierRunsFirstAndTheUnitFirstOnEqualTimes)
{
    const sMergeCase cases[] = {
        {"interleaved",
         {{"u1", 1, false}, {"u2", 3, false}},
         {{"l1", 2, false}, {"l2", 4, false}},
         "U:u1 L:l1 U:u2 L:l2"},
        {"equal times",
         {{"u1", 5, false}, {"u2", 6, false}},
         {{"l1", 5, false}, {"l2", 6, false}},
         "U:u1 L:l1 U:u2 L:l2"},
        // A record of an earlier run goes first, whatever its clock said.
        {"old local first", {{"u1", 0, false}}, {{"l1", 50, true}}, "L:l1 U:u1"},
        {"old unit first", {{"u1", 50, true}}, {{"l1", 0, false}}, "U:u1 L:l1"},
        {"both old by time", {{"u1", 2, true}}, {{"l1", 1, true}}, "L:l1 U:u1"},
        {"unit side empty", {}, {{"l1", 1, false}, {"l2", 2, false}}, "L:l1 L:l2"},
        {"local side empty", {{"u1", 1, false}, {"u2", 2, false}}, {}, "U:u1 U:u2"},
        // Each list keeps its own order even where its clock went back.
        {"own order kept", {{"u1", 3, false}}, {{"l1", 5, false}, {"l2", 1, false}}, "U:u1 L:l1 L:l2"},
    };
    for (const sMergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        mManager->PriorEventsOccurredLocal(Records(c.local), true);
        mManager->PriorEventsOccurredUnit(Records(c.unit), true);
        EXPECT_EQ(Texts(mManager->eventLogCombined()).join(' '), QString::fromLatin1(c.combined));
        EXPECT_EQ(mManager->eventLogUnit().size(), int(c.unit.size()));
        EXPECT_EQ(mManager->eventLogLocal().size(), int(c.local.size()));
    }
}

// ---------------------------------------------------------------------------------------------
// The bound on each side

struct sTrimCase
{
    int suppressed; // hidden before the new record (the last of them the marker)
    int current;    // shown before the new record
    int suppressedAfter;
    int currentAfter;
    const char* firstSuppressedAfter;
    const char* firstCurrentAfter;
};

TEST_F(EventLogView, ANewRecordBeyondTheBoundRemovesTheOldestFiveHundredHiddenOnesFirst)
{
    const sTrimCase cases[] = {
        {0, 2999, 0, 3000, "", "c0"},         {0, 3000, 0, 2501, "", "c500"},    {200, 2800, 0, 2501, "", "c300"},
        {600, 2400, 100, 2401, "s500", "c0"}, {3000, 0, 2500, 1, "s500", "new"},
    };
    for (const bool unitSide : {false, true}) {
        for (const sTrimCase& c : cases) {
            SCOPED_TRACE(testing::Message() << (unitSide ? "unit " : "local ") << c.suppressed << "+" << c.current);
            Fresh();
            QList<sTraceEvent> earlier;
            for (int i = 0; i + 1 < c.suppressed; ++i)
                earlier << Record(QByteArray("s" + QByteArray::number(i)).constData(), 3, 0);
            if (c.suppressed > 0)
                earlier << Marker(1);
            for (int i = 0; i < c.current; ++i)
                earlier << Record(QByteArray("c" + QByteArray::number(i)).constData(), 3, 2);
            const sTraceEvent fresh = Record("new", 3, 3);
            if (unitSide) {
                mManager->PriorEventsOccurredUnit(earlier, true);
                mManager->EventOccurredUnit(fresh);
            } else {
                mManager->PriorEventsOccurredLocal(earlier, true);
                mManager->EventOccurredLocal(fresh);
            }
            const QList<QObject*> current = unitSide ? mManager->eventLogUnit() : mManager->eventLogLocal();
            const QList<QObject*>& hidden =
                unitSide ? mManager->SuppressedUnitEvents() : mManager->SuppressedLocalEvents();
            const QList<QObject*> otherSide = unitSide ? mManager->eventLogLocal() : mManager->eventLogUnit();
            EXPECT_TRUE(otherSide.isEmpty());
            ASSERT_EQ(hidden.size(), c.suppressedAfter);
            ASSERT_EQ(current.size(), c.currentAfter);
            if (c.suppressedAfter > 0) {
                EXPECT_EQ(Texts(hidden).first().mid(2), QString::fromLatin1(c.firstSuppressedAfter));
            }
            EXPECT_EQ(Texts(current).first().mid(2), QString::fromLatin1(c.firstCurrentAfter));
            EXPECT_EQ(Texts(current).last().mid(2), QStringLiteral("new"));
            // The combined list holds exactly the shown records, none of them deleted.
            EXPECT_TRUE(mManager->eventLogCombined() == current);
            EXPECT_EQ(LiveItems(), c.suppressedAfter + c.currentAfter);
        }
    }
}

// A burst of reports from the unit, delivered as its client delivers them (queued onto the GUI
// thread): the lists' change signals and the page's row models follow at each trim and once a
// frame, not once per report, and the rows shown are the newest records the bound keeps, in
// order. The editor's side and its model stay as they were.
TEST_F(EventLogView, ABurstOfReportsReachesTheRowsAtEachTrimAndOnceAFrame)
{
    constexpr int kBurst = 10000;
    mManager->PriorEventsOccurredLocal({Record("l1", 3, -2)}, true);
    cEventLogClient* client = AdoptedUnitClient(*mManager);
    auto* combined = qobject_cast<QAbstractItemModel*>(mManager->eventLogCombinedModel());
    auto* unit = qobject_cast<QAbstractItemModel*>(mManager->eventLogUnitModel());
    auto* local = qobject_cast<QAbstractItemModel*>(mManager->eventLogLocalModel());
    ASSERT_TRUE(combined && unit && local);
    ASSERT_TRUE(WaitUntil([&] { return local->rowCount() == 1 && combined->rowCount() == 1; }));
    QSignalSpy combinedChanged(mManager.get(), &cSystemManager::eventLogCombinedChanged);
    QSignalSpy unitChanged(mManager.get(), &cSystemManager::eventLogUnitChanged);
    QSignalSpy localChanged(mManager.get(), &cSystemManager::eventLogLocalChanged);
    QSignalSpy resets(combined, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(combined, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(combined, &QAbstractItemModel::rowsRemoved);
    QSignalSpy localRows(local, &QAbstractItemModel::rowsInserted);

    Burst(*client, kBurst);
    const int kept = KeptAfter(kBurst);
    QStringList expected{QStringLiteral("L:l1")};
    for (int i = kBurst - kept; i < kBurst; ++i)
        expected << QStringLiteral("U:Report %1").arg(i);
    ASSERT_TRUE(WaitUntil([&] { return combined->rowCount() == expected.size() && unit->rowCount() == kept; }, 60000))
        << combined->rowCount();
    EXPECT_EQ(ModelTexts(*combined), expected);
    EXPECT_EQ(ModelTexts(*unit), expected.mid(1));
    EXPECT_EQ(Texts(mManager->eventLogCombined()), expected);

    // One flush at each trim (the trimmed items may then go) and one a frame besides.
    const int trims = (kBurst - cEventLogView::kMaxEventLogItemsPerSide - 1) / cEventLogView::kEventLogTrimCount + 1;
    const int bound = trims + 10;
    EXPECT_LE(combinedChanged.count(), bound);
    EXPECT_LE(unitChanged.count(), bound);
    EXPECT_EQ(localChanged.count(), 0);
    EXPECT_EQ(resets.count(), 0) << "records added and trimmed move rows, they do not rebuild the list";
    EXPECT_LE(inserted.count() + removed.count(), 2 * bound);
    EXPECT_EQ(localRows.count(), 0);
    EXPECT_EQ(LiveItems(), kept + 1) << "trimmed items are gone";
}

// ---------------------------------------------------------------------------------------------
// Indicators

struct sDelivery
{
    enum eKind
    {
        PriorLocal,
        PriorUnit,
        PriorUnitNotLast,
        NewLocal,
        NewUnit
    } kind;
    std::vector<sTraceEvent> events;
};

struct sIndicatorCase
{
    const char* name;
    std::vector<sDelivery> deliveries;
    const char* steps;
    const char* combined;
};

TEST_F(EventLogView, IndicatorsNameTheCombinedEntryOfTheErrorAndSkipRecordsOfEarlierRuns)
{
    const sIndicatorCase cases[] = {
        {"a new editor error",
         {{sDelivery::PriorUnit, {Record("u", 3, 1)}}, {sDelivery::NewLocal, {Record("boom", 2, 2)}}},
         "U E1l L",
         "U:u L:boom"},
        // A new record is appended to the combined list, not merged in.
        {"a new unit error",
         {{sDelivery::PriorLocal, {Record("l", 3, 1), Record("later", 3, 9)}},
          {sDelivery::PriorUnit, {}},
          {sDelivery::NewUnit, {Record("clip", 4, 2)}}},
         "L U E2u U",
         "L:l L:later U:clip"},
        {"an editor error of an earlier run", {{sDelivery::NewLocal, {Record("gone", 2, 1, -1)}}}, "L", "L:gone"},
        {"unit errors are not checked for age", {{sDelivery::NewUnit, {Record("gone", 2, 1, -4)}}}, "E0u U", "U:gone"},
        {"notifications",
         {{sDelivery::NewLocal, {Record("n", 1, 1)}},
          {sDelivery::NewLocal, {Record("old n", 1, 2, -1)}},
          {sDelivery::NewUnit, {Record("un", 1, 3, -1)}}},
         "N L L N U",
         "L:n L:old n U:un"},
        // Errors among the editor's earlier records go out before the interface listens and
        // come back as errorOccurred from the event loop.
        {"the editor's earlier records",
         {{sDelivery::PriorLocal,
           {Record("e", 2, 1), Record("old e", 2, 0, -3), Record("n", 1, 2), Record("old n", 1, 3, -1)}}},
         "B0 N L E0l",
         "L:e L:old e L:n L:old n"},
        // From the newest: every recent unit notification, then the newest recent unit error.
        {"the unit's earlier records",
         {{sDelivery::PriorUnit,
           {Record("n1", 1, 1), Record("e1", 2, 2), Record("n2", 1, 3), Record("e2", 4, 4, -1), Record("n3", 1, 5)}}},
         "N N E1p U",
         "U:n1 U:e1 U:n2 U:e2 U:n3"},
        {"the unit's earlier records wait for their last part",
         {{sDelivery::PriorUnitNotLast, {Record("e1", 2, 1)}}, {sDelivery::PriorUnit, {Record("n", 1, 2)}}},
         "U N E0p U",
         "U:e1 U:n"},
        {"a marker hides the side and raises nothing",
         {{sDelivery::PriorLocal, {Record("l", 2, 1, -1)}}, {sDelivery::NewLocal, {Marker(2)}}},
         "L",
         ""},
    };
    for (const sIndicatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        cViewSignalLog log(*mManager);
        for (const sDelivery& d : c.deliveries) {
            const QList<sTraceEvent> events(d.events.begin(), d.events.end());
            switch (d.kind) {
            case sDelivery::PriorLocal: mManager->PriorEventsOccurredLocal(events, true); break;
            case sDelivery::PriorUnit:
            case sDelivery::PriorUnitNotLast:
                mManager->PriorEventsOccurredUnit(events, d.kind == sDelivery::PriorUnit);
                break;
            case sDelivery::NewLocal: mManager->EventOccurredLocal(events.first()); break;
            case sDelivery::NewUnit: mManager->EventOccurredUnit(events.first()); break;
            }
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(log.Steps(), QString::fromLatin1(c.steps));
        EXPECT_EQ(Texts(mManager->eventLogCombined()).join(' '), QString::fromLatin1(c.combined));
    }
}

TEST_F(EventLogView, ItemsShowOneLineAndTellTheMarkerOnlyByItsExactText)
{
    const cEventLogItem multiLine(Record("first\nsecond\nthird", 1, 0), false);
    EXPECT_EQ(multiLine.text(), QStringLiteral("first second third"));
    EXPECT_TRUE(multiLine.notification());
    EXPECT_FALSE(multiLine.error());
    EXPECT_FALSE(multiLine.IsSuppressionMarker());

    const struct
    {
        const char* text;
        bool marker;
    } texts[] = {{"EVENT_LOG_SUPPRESSION_MARKER", true},
                 {"event_log_suppression_marker", false},
                 {"EVENT_LOG_SUPPRESSION_MARKER ", false},
                 {"EVENT_LOG_SUPPRESSION_MARK", false}};
    for (const auto& t : texts)
        EXPECT_EQ(cEventLogItem(Record(t.text), true).IsSuppressionMarker(), t.marker) << t.text;

    for (int level : {0, 1, 2, 3, 4, 9}) {
        const cEventLogItem item(Record("x", level, 0, -1), true);
        EXPECT_EQ(item.error(), level == 2 || level == 4) << level;
        EXPECT_EQ(item.notification(), level == 1) << level;
        EXPECT_EQ(item.level(), level);
        EXPECT_TRUE(item.old());
        EXPECT_TRUE(item.property("isUnitEvent").toBool());
    }
    RegisterMetaTypes();
    EXPECT_EQ(QMetaType::type("cEventLogItem*"), qMetaTypeId<cEventLogItem*>());
}

// Without a unit client the unit's records go at once; the editor's wait for their marker.
TEST_F(EventLogView, ClearingWithoutAUnitEmptiesTheUnitListAndTheMarkerHidesTheEditorsRecords)
{
    cViewSignalLog log(*mManager);
    mManager->PriorEventsOccurredLocal({Record("l1", 3, 1), Record("l2", 3, 3)}, true);
    mManager->PriorEventsOccurredUnit({Record("u1", 3, 2)}, true);
    QSignalSpy unitChanged(mManager.get(), &cSystemManager::eventLogUnitChanged);
    log.Clear();

    mManager->suppressOldEvents();
    EXPECT_TRUE(mManager->eventLogUnit().isEmpty());
    EXPECT_EQ(unitChanged.count(), 1);
    EXPECT_EQ(Texts(mManager->eventLogCombined()).join(' '), QStringLiteral("L:l1 L:l2"));
    EXPECT_EQ(log.Steps(), QStringLiteral("S"));

    mManager->EventOccurredLocal(Marker(4));
    mManager->EventOccurredLocal(Record("l3", 2, 5));
    EXPECT_EQ(Texts(mManager->eventLogLocal()).join(' '), QStringLiteral("L:l3"));
    EXPECT_EQ(Texts(mManager->SuppressedLocalEvents()).join(' '),
              QStringLiteral("L:l1 L:l2 L:EVENT_LOG_SUPPRESSION_MARKER"));
    EXPECT_EQ(Texts(mManager->eventLogCombined()).join(' '), QStringLiteral("L:l3"));
    EXPECT_EQ(log.Steps(), QStringLiteral("S E0l L"));
    EXPECT_EQ(LiveItems(), 4);

    // A new connection starts with empty unit lists.
    mManager->EventOccurredUnit(Record("u2", 3, 6));
    cSystemManagerTestPeer::ClearUnitEventLogs(*mManager);
    EXPECT_TRUE(mManager->eventLogUnit().isEmpty());
    EXPECT_EQ(Texts(mManager->eventLogCombined()).join(' '), QStringLiteral("L:l3"));
    EXPECT_EQ(LiveItems(), 4);
}

// ---------------------------------------------------------------------------------------------
// The unit's log, on the view alone

// The view follows one unit log at a time: following again links the same client again, and a
// dropped client leaves the registry and is unwired at once, so that nothing it hears later is
// shown as the next unit's.
TEST_F(EventLogView, TheUnitsClientIsMadeOnceAndUnwiredWhenDropped)
{
    mManager.reset();
    cEventLogView view;
    EXPECT_EQ(view.UnitClient(), nullptr);
    EXPECT_FALSE(view.IsUnitLogSynced());
    view.FollowUnitLog("Event Log Server");
    cEventLogClient* const client = view.UnitClient();
    ASSERT_NE(client, nullptr);
    view.FollowUnitLog("Event Log Server");
    EXPECT_EQ(view.UnitClient(), client) << "one client, linked again";
    {
        cPollLockGuard lock;
        EXPECT_NE(gRegistryRouter->GetHandle("SM Unit Event Log Client"), cRegistryRouter::kInvalidHandle);
    }

    // A record of the unit, as the client hands it over from the Syscall thread.
    emit client->EventOccurred(Record("u1", 3, 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(Texts(view.Unit()), QStringList{"U:u1"});

    QPointer<cEventLogClient> dropped(client);
    view.DropUnitClient();
    EXPECT_EQ(view.UnitClient(), nullptr);
    {
        cPollLockGuard lock;
        EXPECT_EQ(gRegistryRouter->GetHandle("SM Unit Event Log Client"), cRegistryRouter::kInvalidHandle);
    }
    // Alive until the event loop deletes it, the old client no longer reaches the lists.
    ASSERT_FALSE(dropped.isNull());
    emit client->EventOccurred(Record("u2", 3, 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(Texts(view.Unit()), QStringList{"U:u1"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dropped.isNull());
    view.DropUnitClient();

    view.ClearUnitLists();
    EXPECT_TRUE(view.Unit().isEmpty());
    EXPECT_TRUE(view.Combined().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Export

/// The same records in every export: old and new, hidden and shown, all six labels, a text with
/// a line feed, equal times on both sides.
void FeedExportRecords(cSystemManager& manager)
{
    manager.PriorEventsOccurredLocal({Record("Started earlier", 0, QDateTime(QDate(2026, 12, 1), QTime(8, 0, 0)), -2),
                                      Record("Old diagnostic", 3, QDateTime(QDate(2026, 12, 1), QTime(8, 0, 5)), -1),
                                      Record("Line one\nline two", 1, 0), Marker(1)},
                                     true);
    manager.EventOccurredLocal(Record("Disk warning", 2, 2));
    manager.EventOccurredLocal(Record("Odd level", 7, 3));
    manager.PriorEventsOccurredUnit({Record("Fan stalled", 4, QDateTime(QDate(2026, 11, 30), QTime(23, 59, 59)), -5),
                                     Record("Clip on input 3", 4, 2)},
                                    true);
    manager.EventOccurredUnit(Record("Scene recalled", 0, 4));
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

/// Compares with the golden file; a mismatch leaves the text written beside the build's copy.
void ExpectGolden(const QByteArray& actual, const char* golden, const QByteArray& ip)
{
    const QString goldenPath = QStringLiteral(VN_GOLDEN_DIR "/") + QLatin1String(golden);
    ExpectAsGolden(actual, ReadFile(goldenPath).replace("@IP@", ip), goldenPath,
                   QStringLiteral(VN_GOLDEN_ACTUAL_DIR "/") + QLatin1String(golden) + ".actual");
}

/// The connected case reads the unit's address through a real enquiry of a unit identification.
class EventLogExport : public EventLogView
{
protected:
    void Connect()
    {
        mIdentity = MakeNetObject<cZRIdentification>(&mSwitches, HW_FAILURE_NONE, nVDXUnitType::VDX_T_TAVISH,
                                                     "VDX-T-Unit", "Lobby");
        mEnquiry = MakeNetObject<cDiscoveryObjectBase>("SM Discovery", "", "Box Identification", 0, UBYTE(12));
        for (int tick = 0; tick < 200 && mEnquiry->GetState() != cDiscoveryObjectBase::eComplete; ++tick) {
            cFrameworkScope::PostTick();
            cFrameworkScope::PollAll();
        }
        ASSERT_EQ(mEnquiry->GetState(), cDiscoveryObjectBase::eComplete);
        mManager->SetDiscoveryObject(mEnquiry.get());
        cSystemManagerTestPeer::SetConnected(*mManager, QStringLiteral("Lobby"));
    }
    void TearDown() override
    {
        if (mManager)
            mManager->SetDiscoveryObject(nullptr);
        mEnquiry.reset();
        mIdentity.reset();
        EventLogView::TearDown();
    }

    cLinuxGPIO mSwitches;
    tNetObjectPtr<cZRIdentification> mIdentity;
    tNetObjectPtr<cDiscoveryObjectBase> mEnquiry;
    QTemporaryDir mFolder;
};

TEST_F(EventLogExport, WritesHeaderAndSectionsNewestFirstAsTheGoldenFiles)
{
    const struct
    {
        bool connected;
        const char* golden;
    } cases[] = {{false, "not-connected.txt"}, {true, "connected.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        Fresh();
        if (c.connected)
            Connect();
        FeedExportRecords(*mManager);
        mManager->setBusy(true);
        const QString path = mFolder.filePath(QString::fromLatin1(c.golden));
        {
            QFile earlier(path); // replaced whole, not overwritten in part
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write(QByteArray(20000, 'x'));
        }
        EXPECT_EQ(mManager->writeEventLogs(QUrl::fromLocalFile(path)), QString());
        EXPECT_FALSE(mManager->isBusy());
        const QByteArray ip = mIdentity ? QByteArray(mIdentity->NetworkSettings().mIPAddress) : QByteArray();
        if (c.connected) {
            EXPECT_FALSE(ip.isEmpty());
            EXPECT_EQ(mManager->connectedUnitIPAddress(), QString::fromLatin1(ip));
        }
        ExpectGolden(ReadFile(path), c.golden, ip);
    }
}

// An export that cannot be written is reported and shown, never passed over in silence.
TEST_F(EventLogExport, AnExportThatCannotBeWrittenIsReportedAndShown)
{
    FeedExportRecords(*mManager);
    const QString blocker = mFolder.filePath(QStringLiteral("a-file"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString folder = mFolder.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct
    {
        const char* name;
        QUrl location;
    } cases[] = {
        {"missing folder", QUrl::fromLocalFile(mFolder.filePath(QStringLiteral("missing/logs.txt")))},
        {"below a file", QUrl::fromLocalFile(blocker + QStringLiteral("/logs.txt"))},
        {"a folder", QUrl::fromLocalFile(folder)},
        {"not a local file", QUrl(QStringLiteral("http://example.invalid/logs.txt"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cRecordingEventLogger reports;
        QSignalSpy shown(mManager.get(), &cSystemManager::mainDialogRequested);
        mManager->setBusy(true);
        const QString reason = mManager->writeEventLogs(c.location);
        EXPECT_TRUE(reason.startsWith(QStringLiteral("Unable to export the event logs"))) << reason.toStdString();
        EXPECT_FALSE(mManager->isBusy());
        ASSERT_EQ(shown.count(), 1);
        EXPECT_EQ(shown.first().first().toString(), reason);
        EXPECT_TRUE(reports.Contains(reason));
    }
    EXPECT_TRUE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_EQ(QFileInfo(blocker).size(), 0);
}

// A full disk shows only as the export's file is flushed: its commit took no note of that, and
// the export was reported written with the earlier file replaced by one cut short.
TEST_F(EventLogExport, AnExportOnAFullDiskIsReportedAndKeepsTheEarlierFile)
{
    FeedExportRecords(*mManager);
    const QString path = mFolder.filePath(QStringLiteral("earlier.txt"));
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write(QByteArray(300, 'x'));
    }
    cRecordingEventLogger reports;
    QSignalSpy shown(mManager.get(), &cSystemManager::mainDialogRequested);
    mManager->setBusy(true);
    QString reason;
    {
        vntest::cFileSizeLimit limit(100);
        ASSERT_TRUE(limit.Limited());
        reason = mManager->writeEventLogs(QUrl::fromLocalFile(path));
    }
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Unable to export the event logs"))) << reason.toStdString();
    EXPECT_FALSE(mManager->isBusy());
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(ReadFile(path), QByteArray(300, 'x'));
}

} // namespace
