// The System page's logs tab headless against a system manager fed with records: it loads
// without a QML warning, shows one list at a time, follows new records, jumps to the latest error
// or notification, clears through its confirmation and exports through its file dialog.
#include "tests/SystemManager/App/EventLogViewSupport.h"

#include "tests/SystemManager/Core/ThemeSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);
const auto* const kTheme = ::testing::AddGlobalTestEnvironment(new vntest::cThemeEnvironment);

namespace {

using namespace vntest;

const QByteArray kHost = "import QtQuick 2.15\n"
                         "import QtQuick.Window 2.15\n"
                         "Window {\n"
                         "  width: 900; height: 420; visible: true\n"
                         "  property alias logs: logs\n"
                         "  SystemLogs { id: logs; anchors.fill: parent }\n"
                         "}\n";

/// The last entry of list that is an error (or a notification); -1 when none.
int LatestOf(const QList<QObject*>& list, bool error)
{
    for (int i = list.size() - 1; i >= 0; --i) {
        const auto* item = static_cast<const cEventLogItem*>(list.at(i));
        if (error ? item->error() : item->notification())
            return i;
    }
    return -1;
}

class SystemLogsPage : public ::testing::Test, public cEventLogViewFixture
{
protected:
    void SetUp() override
    {
        Fresh();
        // Enough records on each side that the lists scroll.
        QList<sTraceEvent> local;
        QList<sTraceEvent> unit;
        for (int i = 0; i < 60; ++i) {
            const int level = i % 7 == 3 ? 2 : i % 5 == 1 ? 1 : 3;
            local << Record(QByteArray("Editor record " + QByteArray::number(i)).constData(), level, 2 * i,
                            i < 10 ? -1 : 0);
            unit << Record(QByteArray("Unit record " + QByteArray::number(i) + "\nsecond line").constData(),
                           i % 11 == 4  ? 4
                           : i % 6 == 2 ? 1
                                        : 0,
                           2 * i + 1);
        }
        mManager->PriorEventsOccurredLocal(local, true);
        mManager->PriorEventsOccurredUnit(unit, true);

        mQml = std::make_unique<cQmlTestEngine>();
        mQml->Engine()->rootContext()->setContextProperty(QStringLiteral("systemManager"), mManager.get());
        mRoot = mQml->LoadData(kHost, QUrl(QStringLiteral("qrc:/Host.qml")));
        ASSERT_TRUE(mRoot) << mQml->Warnings().join('\n').toStdString();
        mWindow = qobject_cast<QQuickWindow*>(mRoot.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow));
        // The lists reach the page's models within a frame.
        ASSERT_TRUE(WaitUntil([&] { return ListsShowEveryRecord(); }));
    }
    void TearDown() override
    {
        if (mQml) {
            QStringList warnings = PageWarnings(mQml->Warnings());
            // Qt's animation timer on the headless platform, when a window grab's events run while
            // a scroll bar still fades after a burst moved its list: not QML's, and harmless.
            warnings.removeAll(QStringLiteral("QUnifiedTimer::stopAnimationDriver: driver is not running"));
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        }
        mRoot.reset();
        mQml.reset();
        Release();
    }

    QQuickItem* Logs() const { return mRoot->property("logs").value<QQuickItem*>(); }
    QQuickItem* Item(const char* name) const { return vntest::FindItem(Logs(), QString::fromLatin1(name)); }
    void Click(const char* name)
    {
        QQuickItem* item = Item(name);
        ASSERT_NE(item, nullptr) << name;
        // A real click where the user would click.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(mWindow, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    }
    bool ListsShowEveryRecord()
    {
        return Item("combinedLogList")->property("count").toInt() == mManager->eventLogCombined().size() &&
               Item("localLogList")->property("count").toInt() == mManager->eventLogLocal().size() &&
               Item("unitLogList")->property("count").toInt() == mManager->eventLogUnit().size();
    }
    /// Lets the views lay out and run what they put off: the view hands new records to the
    /// page's models on its flush timer, a list follows them with Qt.callLater after a frame.
    void Settle()
    {
        EXPECT_TRUE(WaitUntil([&] { return ListsShowEveryRecord(); }));
        EXPECT_TRUE(vntest::ProcessPostedEvents());
        EXPECT_TRUE(vntest::WaitForFrame(mWindow));
        EXPECT_TRUE(vntest::ProcessPostedEvents());
    }

    std::unique_ptr<cQmlTestEngine> mQml;
    std::unique_ptr<QObject> mRoot;
    QQuickWindow* mWindow = nullptr;
};

TEST_F(SystemLogsPage, ShowsOneListAtATimeAndFollowsNewRecords)
{
    ASSERT_NE(Item("logsHeading"), nullptr);
    EXPECT_EQ(Item("logsHeading")->property("text").toString(), QStringLiteral(" System Event Logs"));
    const struct
    {
        const char* choice;
        const char* list;
        int shownLog;
    } choices[] = {{"combinedLogChoice", "combinedLogList", 0},
                   {"localLogChoice", "localLogList", 1},
                   {"unitLogChoice", "unitLogList", 2}};
    EXPECT_TRUE(Item("combinedLogChoice")->property("checked").toBool()) << "chosen at first";
    EXPECT_EQ(Item("combinedLogList")->property("count").toInt(), mManager->eventLogCombined().size());
    EXPECT_EQ(Item("localLogList")->property("count").toInt(), mManager->eventLogLocal().size());
    EXPECT_EQ(Item("unitLogList")->property("count").toInt(), mManager->eventLogUnit().size());
    Settle();
    SaveScreenshot(mWindow, QStringLiteral("system-logs"));

    for (const auto& shown : choices) {
        SCOPED_TRACE(shown.choice);
        Click(shown.choice);
        EXPECT_EQ(Logs()->property("shownLog").toInt(), shown.shownLog);
        for (const auto& other : choices) {
            EXPECT_EQ(Item(other.choice)->property("checked").toBool(), &other == &shown) << other.choice;
            EXPECT_EQ(Item(other.list)->isVisible(), &other == &shown) << other.list;
        }
    }

    // Scrolled to the top, each list of the new record's kind moves to its end.
    for (const auto& c : choices)
        QMetaObject::invokeMethod(Item(c.list), "positionViewAtBeginning");
    mManager->EventOccurredLocal(Record("A new editor record", 3, 500));
    Settle();
    EXPECT_TRUE(Item("localLogList")->property("atYEnd").toBool());
    EXPECT_TRUE(Item("combinedLogList")->property("atYEnd").toBool());
    EXPECT_FALSE(Item("unitLogList")->property("atYEnd").toBool());
    EXPECT_EQ(Item("combinedLogList")->property("count").toInt(), mManager->eventLogCombined().size());

    mManager->EventOccurredUnit(Record("A new unit record", 3, 501));
    Settle();
    EXPECT_TRUE(Item("unitLogList")->property("atYEnd").toBool());
}

// 10,000 reports from the unit in a burst, as its client delivers them: the page takes them a
// frame at a time (the lists' change signals stay few) and ends with the newest records the bound
// keeps, the unit's log at its end.
TEST_F(SystemLogsPage, ABurstOfUnitReportsEndsWithTheKeptRecordsShown)
{
    constexpr int kBurst = 10000;
    const int unitBefore = mManager->eventLogUnit().size();
    QSignalSpy combinedChanged(mManager.get(), &cSystemManager::eventLogCombinedChanged);
    QSignalSpy unitChanged(mManager.get(), &cSystemManager::eventLogUnitChanged);
    cEventLogClient* client = AdoptedUnitClient(*mManager);
    Click("unitLogChoice");
    QMetaObject::invokeMethod(Item("unitLogList"), "positionViewAtBeginning");

    Burst(*client, kBurst);
    const int kept = KeptAfter(unitBefore + kBurst);
    ASSERT_TRUE(WaitUntil([&] { return Item("unitLogList")->property("count").toInt() == kept; }, 60000))
        << Item("unitLogList")->property("count").toInt();
    EXPECT_TRUE(WaitUntil([&] { return Item("unitLogList")->property("atYEnd").toBool(); }));
    EXPECT_EQ(Item("combinedLogList")->property("count").toInt(), mManager->eventLogCombined().size());
    EXPECT_EQ(Texts(mManager->eventLogUnit()).last(), QStringLiteral("U:Report %1").arg(kBurst - 1));
    const int trims =
        (unitBefore + kBurst - cEventLogView::kMaxEventLogItemsPerSide - 1) / cEventLogView::kEventLogTrimCount + 1;
    EXPECT_LE(combinedChanged.count(), trims + 10);
    EXPECT_LE(unitChanged.count(), trims + 10);
    SaveScreenshot(mWindow, QStringLiteral("system-logs-burst"));
}

TEST_F(SystemLogsPage, JumpsToTheLatestErrorOrNotificationOfTheRightLog)
{
    const struct
    {
        bool error;
        bool connectedReal;
        const char* choice;
        const char* list;
    } cases[] = {
        {true, true, "combinedLogChoice", "combinedLogList"},
        {false, true, "combinedLogChoice", "combinedLogList"},
        {true, false, "localLogChoice", "localLogList"},
        {false, false, "localLogChoice", "localLogList"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.list << (c.error ? " error" : " notification"));
        Click("unitLogChoice");
        ASSERT_TRUE(QMetaObject::invokeMethod(Logs(), "showLatest", Q_ARG(QVariant, c.error),
                                              Q_ARG(QVariant, c.connectedReal)));
        Settle();
        EXPECT_TRUE(Item(c.choice)->property("checked").toBool());
        EXPECT_FALSE(Item("unitLogChoice")->property("checked").toBool());
        const QList<QObject*> records = c.connectedReal ? mManager->eventLogCombined() : mManager->eventLogLocal();
        const int expected = LatestOf(records, c.error);
        ASSERT_GE(expected, 0);
        EXPECT_EQ(Item(c.list)->property("currentIndex").toInt(), expected);
    }

    // A connection change and a clearing take the highlight away; clearing scrolls to the end.
    emit mManager->connectionStatusChanged();
    EXPECT_EQ(Item("localLogList")->property("currentIndex").toInt(), -1);
    QMetaObject::invokeMethod(Logs(), "showLatest", Q_ARG(QVariant, true), Q_ARG(QVariant, true));
    QMetaObject::invokeMethod(Item("combinedLogList"), "positionViewAtBeginning");
    emit mManager->oldEventsSuppressed();
    Settle();
    EXPECT_EQ(Item("combinedLogList")->property("currentIndex").toInt(), -1);
    EXPECT_TRUE(Item("combinedLogList")->property("atYEnd").toBool());
}

TEST_F(SystemLogsPage, ClearsOnlyOnceConfirmed)
{
    QSignalSpy suppressed(mManager.get(), &cSystemManager::oldEventsSuppressed);
    auto* dialog = Logs()->property("clearDialog").value<QObject*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Clear logs?"));

    Click("clearLogsButton");
    EXPECT_TRUE(dialog->property("visible").toBool());
    QMetaObject::invokeMethod(dialog, "reject");
    EXPECT_EQ(suppressed.count(), 0);
    EXPECT_FALSE(mManager->eventLogUnit().isEmpty());

    Click("clearLogsButton");
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_EQ(suppressed.count(), 1);
    // No unit client here: the unit's records go at once.
    EXPECT_TRUE(mManager->eventLogUnit().isEmpty());
    Settle();
    EXPECT_EQ(Item("unitLogList")->property("count").toInt(), 0);
}

// The export's file dialog exists only while it is open: a closed one went on watching the
// folder it browsed and woke the program many times a second.
TEST_F(SystemLogsPage, ExportsThroughItsFileDialogAndReleasesTheBusyStateEitherWay)
{
    const auto dialog = [&] { return Logs()->property("exportDialog").value<QObject*>(); };
    EXPECT_EQ(dialog(), nullptr) << "no dialog before the export";
    // The user's documents folder, where the dialog opens (the platform's dialog opens elsewhere
    // when it is missing).
    ASSERT_TRUE(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    ASSERT_TRUE(QMetaObject::invokeMethod(Logs(), "exportLogs"));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->property("title").toString(), QStringLiteral("Select file for event log export"));
    EXPECT_EQ(dialog()->property("nameFilters").toStringList(), QStringList{QStringLiteral("Text files (*.txt)")});
    EXPECT_EQ(dialog()->property("folder").toUrl(),
              QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));

    // The dialog's answers, as the platform's dialog gives them.
    EXPECT_TRUE(mManager->isBusy());
    QMetaObject::invokeMethod(dialog(), "reject");
    EXPECT_FALSE(mManager->isBusy());
    EXPECT_TRUE(WaitUntil([&] { return dialog() == nullptr; })) << "the answered dialog goes";

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("logs.txt"));
    ASSERT_TRUE(QMetaObject::invokeMethod(Logs(), "exportLogs"));
    EXPECT_TRUE(mManager->isBusy());
    ASSERT_NE(dialog(), nullptr);
    ASSERT_TRUE(ChooseInFileDialog(path));
    EXPECT_FALSE(mManager->isBusy());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), mManager->EventLogExportText());
    EXPECT_TRUE(WaitUntil([&] { return dialog() == nullptr; })) << "the answered dialog goes";
}

} // namespace
