// The system manager core on the running framework: the unit lists filled from announcements
// that a finder on a free loopback port hears, the recent-units file in a temporary home, the
// small operations, the key tracking and the root document that shows the lists.
#include "SystemManager/App/SystemManager.h"

#include "Common/EventLog/EventLogServer.h"
#include "Common/Misc/FileLocations.h"
#include "QtGUIComponents/Common/FontManager.h"
#include "QtGUIComponents/Common/ThemeColours.h"
#include "QtGUIComponents/Widgets/QMLFactoryImageProvider.h"
#include "SystemManager/App/AvailableUnit.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/QT/FrameworkLifecycle.h"
#include "VNNet/QT/MultiUnitFinder.h"
#include "VNNet/QT/NetworkConnection.h"

#include "tests/support/TestSupport.h"
#include "tests/support/gui/QmlTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtNetwork/QUdpSocket>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

// The initialiser runs before main(), so the environment is registered before googletest starts
// any test. googletest owns the object; do not delete it through kHome.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new vntest::cTemporaryHome);

/// Sets what the connection road sets, so that the paths of a connected unit can be checked.
class cSystemManagerTestPeer
{
public:
    static void SetUnitPathName(cSystemManager& manager, const QByteArray& name)
    {
        manager.Facts().SetUnitPathName(name);
    }
};

namespace {

using vntest::cTraceCapture;
using vntest::WaitUntil;

// The path is asked for on each call instead of being kept in a static, so it is looked up while a
// test runs and not during static initialisation.
QString RecentPath()
{
    return cFileLocations::RecentUnitsFilePath();
}

// Call this before the test's first Manager(), so that the list is there when the manager reads
// the file. A failed assertion returns from this helper only; the calling test goes on.
void WriteRecentFile(const QByteArray& content)
{
    // QFile::open() does not create missing folders, so the folder has to be made first.
    QDir().mkpath(QFileInfo(RecentPath()).absolutePath());
    QFile file(RecentPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray ReadRecentFile()
{
    QFile file(RecentPath());
    // The marker tells a missing or unreadable file from an empty one: after clearUnits-style
    // operations the tests expect an empty file, not an absent one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// The expected file content: UTF-8, one name per line, with a line break after the last name too.
// {"A", "B"} gives "A\nB\n" and an empty list gives no bytes at all.
QByteArray FileOf(const QStringList& names)
{
    QByteArray content;
    for (const QString& name : names)
        content += name.toUtf8() + "\n";
    return content;
}

// Keeps the order of the model, so comparing the result checks the order as well as the names. The
// cast is used unchecked: each item of the model must be a cAvailableUnit.
QStringList Names(const cQmlObjectListModelBase* model)
{
    QStringList names;
    for (int i = 0; i < model->count(); ++i)
        names << qobject_cast<cAvailableUnit*>(model->get(i))->unitName();
    return names;
}

/// A version text as a unit of the given version and size announces it.
QString VersionText(const char* digits, const char* model, const char* revision, const char* type)
{
    // Only the first three characters of digits are used, so it must hold at least three: "141"
    // becomes "V":["1","4","1"], which the manager shows as 1.41. The last three texts go in with
    // one arg() call, so a percent marker inside one of them would not be replaced by the next.
    return QStringLiteral("{\"V\":[\"%1\",\"%2\",\"%3\"], \"N\":\"%4\", \"REV\":\"%5\", \"T\":\"%6\"}")
        .arg(QChar::fromLatin1(digits[0]))
        .arg(QChar::fromLatin1(digits[1]))
        .arg(QChar::fromLatin1(digits[2]))
        .arg(QLatin1String(model), QLatin1String(revision), QLatin1String(type));
}

/// The program as far as the system manager needs it: the framework with its connection table,
/// the "Event Log Server", and the program's finder listening on a free loopback port.
class SystemManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The temporary home serves the whole test program, so a list left by an earlier test
        // would otherwise be read by this one. This removes a file only, not a folder of that
        // name.
        QFile::remove(RecentPath());
        ASSERT_TRUE(mFramework.Start());
        mEventLogServer = MakeNetObject<cEventLogServer>("Event Log Server");
        // Port 0 lets the system choose a free port; Announce() asks the finder which one it got.
        mFinder = std::make_unique<cMultiUnitFinder>(quint16(0), nullptr);
        ASSERT_TRUE(mFinder->IsBound());
        // The test that needs lost units calls TimerFired() itself and so does not wait for real
        // time to pass.
        mFinder->SetAgeingInterval(0);
        mFinder->StartFindingUnits(QStringLiteral("Orvel Find"));
        // The second find string lets a test announce a unit that the finder hears but the manager
        // must not offer.
        mFinder->StartFindingUnits(QStringLiteral("RQ A Find"));
        // A plain pointer to what mFinder owns. It is set before a test can create the manager,
        // and TearDown() clears it before the finder is deleted.
        gMultiUnitFinder = mFinder.get();
    }

    void TearDown() override
    {
        // Links still on their way would be reported as failed once their client is gone.
        EXPECT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); }));
        // The manager goes first, while the finder, the event log server and the framework it was
        // created among still exist.
        mManager.reset();
        // Cleared before the finder is deleted, so the global never points to a destroyed object.
        gMultiUnitFinder = nullptr;
        mFinder.reset();
        {
            // The lock covers only the removal of the server; the block ends, and releases it,
            // before the framework is stopped.
            cPollLockGuard lock;
            mEventLogServer.reset();
        }
        mFramework.Stop();
        // No event loop runs here, so objects given to deleteLater() would stay alive. Sending the
        // deferred deletes by hand destroys them before Shutdown().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mFramework.Shutdown();
    }

    // Creates the manager on first use, so a test can prepare the recent-units file beforehand.
    // Later calls return the same object, but a call after mManager.reset() would create a new
    // one.
    cSystemManager& Manager()
    {
        if (!mManager)
            mManager = std::make_unique<cSystemManager>();
        return *mManager;
    }

    void Announce(const QString& name, const QString& version, const char* findString = "Orvel Find")
    {
        // The fields are each ended by a zero byte: tag, find string, name, version. Starting from
        // a QByteArray keeps those zeros as data. Names go out as Latin-1, so characters outside
        // it would not survive. Sending does not mean the finder has heard the datagram; callers
        // have to wait for the effect.
        const QByteArray datagram =
            QByteArray("VN_UFV2") + '\0' + findString + '\0' + name.toLatin1() + '\0' + version.toLatin1() + '\0';
        QUdpSocket socket;
        ASSERT_EQ(socket.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), mFinder->GetDiscoveryPort()),
                  datagram.size());
    }

    /// Announces each unit and waits until the finder has them all.
    void AnnounceAll(const QStringList& names, const QString& version)
    {
        // The count is relative to the units already found: with one unit known and two names
        // given, the wait is for three. Wait for earlier Announce() calls to arrive before using
        // this, since a late one would upset the exact comparison.
        const int before = mFinder->GetFoundUnits().size();
        for (const QString& name : names)
            Announce(name, version);
        // This proves only that the finder has the units. Tests wait separately for the manager's
        // lists or the QML views to follow.
        ASSERT_TRUE(WaitUntil([&] { return mFinder->GetFoundUnits().size() == before + names.size(); }));
    }

    // Static, because it runs in the initialiser of mFramework, when the later members do not
    // exist yet.
    static sFrameworkSettings Settings()
    {
        sFrameworkSettings settings;
        settings.mHeartbeat = false;
        return settings;
    }

    // Declared first and so destroyed last. Members go in reverse order (manager, finder, event
    // log server, framework), the same order TearDown() uses; keep it when adding members.
    cFrameworkLifecycle mFramework{Settings()};
    tNetObjectPtr<cEventLogServer> mEventLogServer;
    std::unique_ptr<cMultiUnitFinder> mFinder;
    std::unique_ptr<cSystemManager> mManager;
};

// ---------------------------------------------------------------------------------------------
// Unit lists

struct sVersionCase
{
    // Also becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    // The raw text sent in the announcement. Most cases build it with VersionText(); the malformed
    // ones spell it out.
    QString versionText;
    const char* version;
    const char* revision;
    // True for a difference in either direction from the 1.41 these cases take as the program's
    // own version. 1.39 and 1.42 both need an update, but only 1.42 is also later. A change of the
    // program's version has to be followed in the table.
    bool requiresUpdate;
    bool isLater;
    const char* typeString;
    const char* nameAndVersion;
};

// googletest finds this by the argument's type and prints the case name on a failure, in place of
// the raw bytes of the struct.
void PrintTo(const sVersionCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each case gets its own fixture, so the framework, the finder and the manager are made anew for
// every version text.
class UnitVersionTest : public SystemManagerTest, public ::testing::WithParamInterface<sVersionCase>
{
};

// Each unit heard is described from its version text by character positions and key searches.
TEST_P(UnitVersionTest, AnnouncedUnitIsListedWithItsVersionFacts)
{
    const sVersionCase& c = GetParam();
    // Creates the manager before the announcement, so the unit reaches it as a new arrival and not
    // as one the finder already had.
    Manager();
    Announce(QStringLiteral("Hall"), c.versionText);
    ASSERT_TRUE(WaitUntil([&] { return Manager().availableUnitsForConnection()->count() == 1; }));
    auto* unit = qobject_cast<cAvailableUnit*>(Manager().availableUnitsForConnection()->get(0));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->unitName(), "Hall");
    EXPECT_EQ(unit->version(), c.version);
    EXPECT_EQ(unit->revision(), c.revision);
    EXPECT_EQ(unit->requiresUpdate(), c.requiresUpdate);
    EXPECT_EQ(unit->isLaterVersionThanMe(), c.isLater);
    EXPECT_EQ(unit->unitTypeString(), c.typeString);
    EXPECT_EQ(unit->unitNameAndVersion(), c.nameAndVersion);
    // Reads the value through the meta-object, as QML does. Were it not a declared property, this
    // would give an empty string although the getter above works.
    EXPECT_EQ(unit->property("unitNameAndVersion").toString(), c.nameAndVersion);
    // SetUp() left no recent-units file, so the unit cannot count as recent and must be in this
    // list too.
    EXPECT_EQ(Names(Manager().availableUnitsExcludingRecent()), QStringList{"Hall"});
}

// The combined text is the name, then in brackets the type, two spaces, "V" with the version, and
// the revision, which brings its own leading " - ". Text too short for the fixed positions gives
// version 0.0X. A letter in the third place, 1.4X, differs from 1.41 and so needs an update, but
// does not count as later. A type that is not recognised is shown as VDX-L.
const sVersionCase kVersionCases[] = {
    {"Same", VersionText("141", "VDX-L", " - Rev. 78129", "VDX-L-Unit"), "1.41", " - Rev. 78129", false, false, "VDX-L",
     "Hall (VDX-L  V1.41 - Rev. 78129)"},
    {"MediumNoRevision", VersionText("141", "VDX-M", "", "VDX-M-Unit"), "1.41", "", false, false, "VDX-M",
     "Hall (VDX-M  V1.41)"},
    {"LaterThird", VersionText("142", "VDX-T", " - Rev. 9", "VDX-T-Unit"), "1.42", " - Rev. 9", true, true, "VDX-T",
     "Hall (VDX-T  V1.42 - Rev. 9)"},
    {"LaterMinor", VersionText("150", "VDX-L", "", "VDX-L-Unit"), "1.50", "", true, true, "VDX-L",
     "Hall (VDX-L  V1.50)"},
    {"LaterMajor", VersionText("200", "VDX-L", "", "VDX-L-Unit"), "2.00", "", true, true, "VDX-L",
     "Hall (VDX-L  V2.00)"},
    {"LetterThird", VersionText("14X", "VDX-L", "", "VDX-L-Unit"), "1.4X", "", true, false, "VDX-L",
     "Hall (VDX-L  V1.4X)"},
    {"Older", VersionText("139", "VDX-L", "", "VDX-L-Unit"), "1.39", "", true, false, "VDX-L", "Hall (VDX-L  V1.39)"},
    {"ErrorType", VersionText("141", "VDX-L", "", "Error"), "1.41", "", false, false, "Error", "Hall (Error  V1.41)"},
    {"UnknownTypeIsLarge", VersionText("141", "VDX-Q", "", "VDX-Q-Unit"), "1.41", "", false, false, "VDX-L",
     "Hall (VDX-L  V1.41)"},
    {"TypeIsCaseSensitive", VersionText("141", "VDX-M", "", "vdx-m-unit"), "1.41", "", false, false, "VDX-L",
     "Hall (VDX-L  V1.41)"},
    {"Short", QStringLiteral("1.41"), "0.0X", "", true, false, "VDX-L", "Hall (VDX-L  V0.0X)"},
    // A key at the very start does not count, nor a value without its closing quote.
    {"KeyAtStart", QStringLiteral("\"REV\":\"early\""), "0.0X", "", true, false, "VDX-L", "Hall (VDX-L  V0.0X)"},
    {"UnclosedRevision", QStringLiteral("{\"V\":[\"1\",\"4\",\"1\"], \"REV\":\" - Rev. 5"), "1.41", "", false, false,
     "VDX-L", "Hall (VDX-L  V1.41)"},
};

// Without this function the cases would be numbered, and a failing one would have to be counted
// out in the table.
INSTANTIATE_TEST_SUITE_P(VersionTexts, UnitVersionTest, ::testing::ValuesIn(kVersionCases),
                         [](const ::testing::TestParamInfo<sVersionCase>& info) { return info.param.name; });

// Recent units that are seen move to the recent list (the same item is in the full list), the
// others stay unavailable; units of other find strings are not offered; a lost unit leaves.
TEST_F(SystemManagerTest, ListsSplitTheFoundUnitsByTheRecentOnes)
{
    // None of the three is announced yet, so all of them must start out as unavailable.
    WriteRecentFile("Alpha\nBeta\nGamma\n");
    QSignalSpy available(&Manager(), &cSystemManager::availableUnitsChanged);
    EXPECT_EQ(Manager().availableUnitsForConnection()->count(), 0);
    EXPECT_EQ(Manager().availableRecentUnits()->count(), 0);
    EXPECT_EQ(Manager().availableUnitsExcludingRecent()->count(), 0);
    EXPECT_EQ(Manager().unavailableRecentUnits(), (QStringList{"Alpha", "Beta", "Gamma"}));

    const QString version = VersionText("141", "VDX-L", "", "VDX-L-Unit");
    Announce(QStringLiteral("Remote"), version, "RQ A Find");
    // Waits until the finder really has this unit. Otherwise its absence from the manager's lists
    // below would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return mFinder->GetFoundUnits().size() == 1; }));
    AnnounceAll({"Delta", "Beta"}, version);
    ASSERT_TRUE(WaitUntil([&] { return Manager().availableUnitsForConnection()->count() == 2; }));
    // The full list keeps the order of announcement; being recent does not move Beta forward in
    // it.
    EXPECT_EQ(Names(Manager().availableUnitsForConnection()), (QStringList{"Delta", "Beta"}));
    EXPECT_EQ(Names(Manager().availableRecentUnits()), QStringList{"Beta"});
    EXPECT_EQ(Names(Manager().availableUnitsExcludingRecent()), QStringList{"Delta"});
    EXPECT_EQ(Manager().unavailableRecentUnits(), (QStringList{"Alpha", "Gamma"}));
    // Beta is at index 1 of the full list and index 0 of the recent one. The pointers are
    // compared, so an equal copy would fail.
    EXPECT_EQ(Manager().availableRecentUnits()->get(0), Manager().availableUnitsForConnection()->get(1));
    EXPECT_GE(available.size(), 2);

    // Nothing heard for the lifetime: every unit is lost and the lists follow.
    for (int tick = 0; tick <= cMultiUnitFinder::kUnitLifetime; ++tick)
        mFinder->TimerFired();
    // Checked without waiting: the lists have already followed when TimerFired() returns.
    EXPECT_EQ(Manager().availableUnitsForConnection()->count(), 0);
    EXPECT_EQ(Manager().availableRecentUnits()->count(), 0);
    EXPECT_EQ(Manager().unavailableRecentUnits(), (QStringList{"Alpha", "Beta", "Gamma"}));
}

// ---------------------------------------------------------------------------------------------
// Recent-units file

struct sRecentCase
{
    const char* name;
    // The list in the file when the manager starts; empty means that no file is written at all.
    QStringList before;
    QString connected;
    // Expected in memory, in the file and, since these tests announce no unit, as the list of
    // unavailable recent units.
    QStringList after;
};

void PrintTo(const sRecentCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecentUnitsTest : public SystemManagerTest, public ::testing::WithParamInterface<sRecentCase>
{
};

// A completed connection puts its unit first, keeps at most ten and always writes the file,
// even when the list is unchanged.
TEST_P(RecentUnitsTest, ConnectionPutsTheUnitFirstAndWritesTheFile)
{
    const sRecentCase& c = GetParam();
    if (!c.before.isEmpty())
        WriteRecentFile(FileOf(c.before));
    EXPECT_EQ(Manager().lastConnectedUnits(), c.before);
    // The manager has read the list by now. With the file gone, whatever is found below was
    // written by UpdateLastConnected(). In the case "AlreadyFirst" the old content would equal the
    // new, and a skipped write would go unseen.
    QFile::remove(RecentPath());

    Manager().UpdateLastConnected(c.connected);
    EXPECT_EQ(Manager().lastConnectedUnits(), c.after);
    EXPECT_EQ(ReadRecentFile(), FileOf(c.after));
    EXPECT_EQ(Manager().unavailableRecentUnits(), c.after) << "the lists are rebuilt";
}

// Exactly as many names as the list may keep, so the next new unit must push one out.
const QStringList kTen = {"U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8", "U9", "U10"};

// With kTen, connecting "New" would make eleven names, so the last, U10, is dropped. Connecting U5
// takes it from its old place before putting it first, so the count stays ten and U10 remains.
// "NonAscii" checks that names are written as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Connections, RecentUnitsTest,
    ::testing::Values(
        sRecentCase{"First", {}, "Hall", {"Hall"}}, sRecentCase{"NewestFirst", {"A", "B"}, "C", {"C", "A", "B"}},
        sRecentCase{"MovesToFront", {"A", "B", "C"}, "C", {"C", "A", "B"}},
        sRecentCase{"AlreadyFirst", {"A", "B", "C"}, "A", {"A", "B", "C"}},
        sRecentCase{"DropsTheOldest", kTen, "New", {"New", "U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8", "U9"}},
        sRecentCase{"ReconnectKeepsTen", kTen, "U5", {"U5", "U1", "U2", "U3", "U4", "U6", "U7", "U8", "U9", "U10"}},
        sRecentCase{
            "NonAscii", {"A"}, QStringLiteral("Salle \u00e9t\u00e9"), {QStringLiteral("Salle \u00e9t\u00e9"), "A"}}),
    [](const ::testing::TestParamInfo<sRecentCase>& info) { return info.param.name; });

// Unit names come from the network: a line break would split the file into two names.
TEST_F(SystemManagerTest, NameWithALineBreakIsReportedAndNotKept)
{
    WriteRecentFile("A\n");
    QSignalSpy changed(&Manager(), &cSystemManager::lastConnectedUnitsChanged);
    // Line feed, carriage return and the Unicode line separator each have to be refused.
    for (const QString& name : {QStringLiteral("Evil\nName"), QStringLiteral("Evil\rName"),
                                QStringLiteral("Evil") + QChar(QChar::LineSeparator) + "Name"}) {
        // A new capture for each name, so that every refusal must be reported and one report
        // cannot stand for all three.
        cTraceCapture capture;
        Manager().UpdateLastConnected(name);
        EXPECT_TRUE(capture.Stop().contains("line break"));
    }
    EXPECT_EQ(Manager().lastConnectedUnits(), QStringList{"A"});
    EXPECT_EQ(ReadRecentFile(), QByteArray("A\n"));
    // A refused name is no change, so bound views must not be told of one.
    EXPECT_EQ(changed.size(), 0);
}

TEST_F(SystemManagerTest, RemovingAndClearingRewriteTheFile)
{
    // B is there twice on purpose: removing a unit must take out every entry of that name.
    WriteRecentFile("A\nB\nC\nB\n");
    QSignalSpy changed(&Manager(), &cSystemManager::lastConnectedUnitsChanged);
    Manager().removeRecentUnit(QStringLiteral("B"));
    EXPECT_EQ(Manager().lastConnectedUnits(), (QStringList{"A", "C"}));
    EXPECT_EQ(ReadRecentFile(), QByteArray("A\nC\n"));
    EXPECT_EQ(Manager().unavailableRecentUnits(), (QStringList{"A", "C"}));

    Manager().clearRecentUnits();
    EXPECT_TRUE(Manager().lastConnectedUnits().isEmpty());
    // Clearing leaves an empty file behind; a deleted one would read as "<no file>".
    EXPECT_EQ(ReadRecentFile(), QByteArray());
    EXPECT_TRUE(Manager().unavailableRecentUnits().isEmpty());
    // One signal for the removal, though it took out two entries, and one for the clearing.
    EXPECT_EQ(changed.size(), 2) << "bound views follow the recent list";
}

// A file that cannot be written is reported; the list in memory keeps the connection.
TEST_F(SystemManagerTest, UnwritableFileIsReportedAndTheListKept)
{
    QDir().mkpath(RecentPath()); // a folder where the file should be
    cTraceCapture capture;
    Manager().UpdateLastConnected(QStringLiteral("Hall"));
    EXPECT_TRUE(capture.Stop().contains("Could not open file"));
    EXPECT_EQ(Manager().lastConnectedUnits(), QStringList{"Hall"});
    // SetUp() removes only a file, so a folder left here would keep the later tests from writing
    // their lists.
    QDir(RecentPath()).removeRecursively();
}

// The file used to be truncated and rewritten in place: a full disk left it cut short, and the
// units of the earlier list were lost.
TEST_F(SystemManagerTest, AFileThatCannotBeWrittenWholeKeepsTheListThereWas)
{
    WriteRecentFile("A\nB\nC\n");
    // Makes the manager load the list while files can still be written.
    EXPECT_EQ(Manager().lastConnectedUnits(), (QStringList{"A", "B", "C"}));
    cTraceCapture capture;
    {
        // The new list, "A\nC\n", is four bytes and does not fit the limit. The block ends the
        // limit before the trace and the file are looked at.
        vntest::cFileSizeLimit limit(2);
        // If the limit did not take effect, the write would succeed and the test would not
        // exercise the failure.
        ASSERT_TRUE(limit.Limited());
        Manager().removeRecentUnit(QStringLiteral("B"));
    }
    capture.Stop();
    // Memory and file now differ: the removal holds for the running manager, while the file still
    // has the whole earlier list instead of a shortened one.
    EXPECT_EQ(Manager().lastConnectedUnits(), (QStringList{"A", "C"}));
    EXPECT_EQ(ReadRecentFile(), QByteArray("A\nB\nC\n"));
}

TEST_F(SystemManagerTest, MissingFileGivesNoRecentUnits)
{
    EXPECT_TRUE(Manager().lastConnectedUnits().isEmpty());
    EXPECT_FALSE(QFile::exists(RecentPath())) << "reading creates nothing";
}

// ---------------------------------------------------------------------------------------------
// Small operations

TEST_F(SystemManagerTest, StripColoursAndTheirTextColours)
{
    struct sColour
    {
        int index;
        QColor strip;
        QColor text;
    };
    // Seven strips are dark and take white text; only the light grey at index 7 takes black.
    const sColour colours[] = {{0, QColor(50, 50, 50), Qt::white},   {1, QColor(116, 0, 0), Qt::white},
                               {2, QColor(0, 78, 0), Qt::white},     {3, QColor(110, 110, 0), Qt::white},
                               {4, QColor(0, 99, 150), Qt::white},   {5, QColor(61, 34, 134), Qt::white},
                               {6, QColor(22, 114, 114), Qt::white}, {7, QColor(220, 220, 220), Qt::black}};
    // Must exist before the first colour is asked for, since the check after the loop relies on
    // valid indexes having reported nothing.
    vntest::cRecordingEventLogger log;
    for (const sColour& c : colours) {
        EXPECT_EQ(Manager().colourForIndex(UBYTE(c.index)), c.strip) << c.index;
        EXPECT_EQ(Manager().contrastColourForIndex(UBYTE(c.index)), c.text) << c.index;
        EXPECT_EQ(Manager().colourForIndex(UBYTE(c.index)).alpha(), 255);
    }
    EXPECT_FALSE(log.Contains("Invalid colour index"));
    // The first index past the table and the largest a byte can hold. Both fall back to the
    // colours of index 0.
    for (int index : {8, 255}) {
        EXPECT_EQ(Manager().colourForIndex(UBYTE(index)), QColor(50, 50, 50));
        EXPECT_EQ(Manager().contrastColourForIndex(UBYTE(index)), QColor(Qt::white));
    }
    int reports = 0;
    // Two invalid indexes asked of two functions make four reports. The level is compared as well,
    // so the same text reported at another level would not count.
    for (const auto& report : log.Reports())
        reports += report.level == 2 && report.text.contains("Invalid colour index requested") ? 1 : 0;
    EXPECT_EQ(reports, 4) << "each call above 7 is reported as an error";
}

// Needs no fixture: the check is a static function, so neither the framework nor a manager is
// started.
TEST(SystemManagerConstants, ValidShowVersionsAreOneTo5With152ForTwo)
{
    // The cases lie on and around the limits. Plain 2 is refused and 152 is accepted in its place,
    // so a simple range check from 1 to 5 would be wrong.
    const struct
    {
        int version;
        bool valid;
    } cases[] = {{0, false}, {1, true},  {2, false},  {3, true},    {4, true},
                 {5, true},  {6, false}, {152, true}, {200, false}, {-1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(cSystemManager::IsValidShowVersion(c.version), c.valid) << c.version;
}

TEST_F(SystemManagerTest, BusyFlagNotifiesOnlyChanges)
{
    QSignalSpy busy(&Manager(), &cSystemManager::isBusyChanged);
    Manager().setBusy(true);
    // Both setters change the same flag, so this second call finds it already set and sends no
    // signal.
    Manager().SetIsBusy(true);
    EXPECT_TRUE(Manager().isBusy());
    EXPECT_EQ(busy.size(), 1);
    Manager().setBusy(false);
    Manager().SetZoneMixConfigChangedBusy();
    Manager().SetZoneMixConfigChangedBusy();
    EXPECT_TRUE(Manager().isBusy());
    // Three changes: set, cleared, and set again by the first SetZoneMixConfigChangedBusy(). Its
    // second call changes nothing.
    EXPECT_EQ(busy.size(), 3);
}

// The path is returned by value: an earlier result stays as it was after later calls.
TEST_F(SystemManagerTest, ConnectedUnitPathsAreKeptApart)
{
    EXPECT_EQ(Manager().ConnectedUnitPath("Mixer Hub"), "Mixer Hub") << "no unit name: the local object";
    cSystemManagerTestPeer::SetUnitPathName(Manager(), "Hall");
    const std::string first = Manager().ConnectedUnitPath("Mixer Hub");
    const std::string second = Manager().ConnectedUnitPath("Scene Manager");
    EXPECT_EQ(first, "Hall/Mixer Hub");
    EXPECT_EQ(second, "Hall/Scene Manager");
    // A null name counts as an empty one, leaving the unit name and the slash.
    EXPECT_EQ(Manager().ConnectedUnitPath(nullptr), "Hall/");
}

// An error raised before QML listens reaches errorOccurred only from the event loop.
TEST_F(SystemManagerTest, EarlyErrorsArriveLaterAndDialogsCarryTheirFlag)
{
    QSignalSpy errors(&Manager(), &cSystemManager::errorOccurred);
    emit Manager().errorOccurredBeforeStartedSignal(3, QStringLiteral("Early"));
    // Still nothing right after the emit: the error is passed on by a queued call, which needs the
    // event loop that WaitUntil() lets run.
    EXPECT_EQ(errors.size(), 0);
    ASSERT_TRUE(WaitUntil([&] { return errors.size() == 1; }));
    EXPECT_EQ(errors.at(0).at(0).toInt(), 3);
    EXPECT_EQ(errors.at(0).at(1).toString(), "Early");

    // The signal is overloaded, so the version with the flag has to be picked by its argument
    // types.
    QSignalSpy dialogs(&Manager(), QOverload<QString, bool>::of(&cSystemManager::showMainDialogSignal));
    Manager().showMainDialog(QStringLiteral("Hello"), true);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.at(0).at(0).toString(), "Hello");
    EXPECT_TRUE(dialogs.at(0).at(1).toBool());
    // The result is the whole local path, not just the last part, and the space is not
    // percent-encoded.
    EXPECT_EQ(Manager().fileNameForQUrl(QUrl::fromLocalFile("/tmp/a b.cfg")), "/tmp/a b.cfg");
}

// ---------------------------------------------------------------------------------------------
// The framework around it

// The local event-log client and the firmware updater are networked objects of the system
// manager's lifetime: registered with it, gone from the registry once it is destroyed.
TEST_F(SystemManagerTest, LocalEventLogClientLivesWithTheSystemManager)
{
    Manager();
    for (const char* name : {"SM Local Event Log Client", "SM Updater Backend"})
        EXPECT_NE(gRegistryRouter->GetHandle(name), cRegistryRouter::kInvalidHandle) << name;
    // The manager is destroyed next. Links still being made at that moment would be reported as
    // failed, just as in TearDown().
    ASSERT_TRUE(WaitUntil([] { return !gSystemBuilder->IsBusy(); })) << "its links to the server are made";
    mManager.reset();
    for (const char* name : {"SM Local Event Log Client", "SM Updater Backend"})
        EXPECT_EQ(gRegistryRouter->GetHandle(name), cRegistryRouter::kInvalidHandle) << name;
}

// The connection table reports from its connection threads; the system manager hears it on the
// GUI thread.
TEST_F(SystemManagerTest, TableDisconnectionsArriveOnTheGuiThread)
{
    // Null also means "not heard yet", which both the check after join() and the wait below rely
    // on.
    QThread* heardOn = nullptr;
    UWORD heardId = 0;
    std::string heardHost;
    // The direct connection runs the lambda on whichever thread emits the signal. An automatic one
    // would be queued to the manager's thread and would hide an emission from the wrong thread.
    QObject::connect(
        &Manager(), &cSystemManager::HostDisconnectedInternalSignal, &Manager(),
        [&](UWORD id, std::string host) {
            heardOn = QThread::currentThread();
            heardId = id;
            heardHost = host;
        },
        Qt::DirectConnection);
    cNetworkConnection* table = mFramework.Table();
    ASSERT_NE(table, nullptr);
    // A plain thread plays the part of a connection thread and emits the table's signal itself.
    std::thread worker(
        [table] { emit table->ConnectionDisconnected(7, "10.0.0.7", false, QAbstractSocket::RemoteHostClosedError); });
    // Once the worker has ended, everything it could have run directly is done, so the null check
    // that follows is conclusive.
    worker.join();
    EXPECT_EQ(heardOn, nullptr) << "nothing runs on the reporting thread";
    ASSERT_TRUE(WaitUntil([&] { return heardOn != nullptr; }));
    EXPECT_EQ(heardOn, QThread::currentThread());
    EXPECT_EQ(heardId, 7);
    EXPECT_EQ(heardHost, "10.0.0.7");
}

// Installed on the application, it follows Shift and Control in every window and passes each
// event on.
TEST_F(SystemManagerTest, KeyModifiersAreFollowedAndEventsPassOn)
{
    class cKeyWindow : public QWindow
    {
    public:
        int presses = 0;

    protected:
        void keyPressEvent(QKeyEvent*) override { ++presses; }
    };
    cKeyWindow window;
    window.resize(40, 40);
    window.show();
    // Installed on the application, the filter sees the events of every window, so the window
    // itself needs no link to the manager.
    qApp->installEventFilter(&Manager());
    QSignalSpy shift(&Manager(), &cSystemManager::shiftKeyDownChanged);
    QSignalSpy control(&Manager(), &cSystemManager::controlKeyDownChanged);

    // Each press goes as the modifier's own press, then the key with the modifier held.
    QTest::keyPress(&window, Qt::Key_A, Qt::ShiftModifier);
    EXPECT_TRUE(Manager().shiftKeyDown());
    EXPECT_FALSE(Manager().controlKeyDown());
    // Only A is released and no release of Shift is sent. The flag has to go down because the
    // event carries no modifier.
    QTest::keyRelease(&window, Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(Manager().shiftKeyDown());
    QTest::keyPress(&window, Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(Manager().controlKeyDown());
    EXPECT_FALSE(Manager().shiftKeyDown());
    QTest::keyRelease(&window, Qt::Key_B, Qt::NoModifier);
    EXPECT_FALSE(Manager().controlKeyDown());
    // Down and up once each; the presses with the other modifier must not add a change.
    EXPECT_EQ(shift.size(), 2);
    EXPECT_EQ(control.size(), 2);
    EXPECT_GE(window.presses, 2) << "the filter consumes nothing";
    qApp->removeEventFilter(&Manager());
}

// ---------------------------------------------------------------------------------------------
// The root document

TEST_F(SystemManagerTest, RootDocumentShowsTheUnitListsWithoutWarnings)
{
    // Studio is announced below and Lobby never is, so the recent units split into one that is
    // present and one that is missing.
    WriteRecentFile("Studio\nLobby\n");
    cFontManager::Cleanup();
    cFontManager::Init(1.0f);
    // The pages take sizes and colours from the theme, which the program makes before its engine
    // and releases after it.
    struct sTheme
    {
        sTheme() { cThemeColours::CreateInstance(); }
        // The theme object is declared before the engine, and locals are destroyed in reverse
        // order. The engine is therefore gone before the release, also when an assertion leaves
        // the test early.
        ~sTheme() { cThemeColours::ReleaseInstance(); }
    } theme;
    vntest::cQmlTestEngine qml;
    AddGraphicsFactoryImageProvider(*qml.Engine());
    // Set before loading, because the bindings in main.qml are evaluated while it loads; an
    // unknown name would give warnings, and the test ends by requiring none. The context does not
    // own the manager, which lives on until TearDown().
    qml.Engine()->rootContext()->setContextProperty(QStringLiteral("systemManager"), &Manager());
    auto root = qml.Load(QUrl(QStringLiteral("qrc:/main.qml")));
    ASSERT_TRUE(root) << qml.Warnings().join('\n').toStdString();
    // The main window follows the splash.
    ASSERT_TRUE(WaitUntil([&] { return root->property("mainWindow").value<QObject*>() != nullptr; }));
    auto* window = qobject_cast<QQuickWindow*>(root->property("mainWindow").value<QObject*>());
    ASSERT_NE(window, nullptr);

    AnnounceAll({"Studio", "Hall", "Cellar"}, VersionText("141", "VDX-M", " - Rev. 78129", "VDX-M-Unit"));
    Announce(QStringLiteral("Old Unit"), VersionText("139", "VDX-T", "", "VDX-T-Unit"));
    Announce(QStringLiteral("New Unit"), VersionText("150", "VDX-L", "", "VDX-L-Unit"));
    // Looked up by the objectName given in the QML, so renaming an item there makes the check
    // below fail.
    auto* found = window->findChild<QQuickItem*>(QStringLiteral("foundUnitsList"));
    auto* recent = window->findChild<QQuickItem*>(QStringLiteral("recentUnitsList"));
    auto* missing = window->findChild<QQuickItem*>(QStringLiteral("unavailableRecentUnitsList"));
    auto* grid = window->findChild<QQuickItem*>(QStringLiteral("detectedUnitsGrid"));
    auto* heading = window->findChild<QQuickItem*>(QStringLiteral("detectedHeading"));
    ASSERT_TRUE(found && recent && missing && grid && heading);
    // Five units are announced. Studio is recent and has its own list, which leaves Hall, Cellar,
    // Old Unit and New Unit.
    EXPECT_TRUE(WaitUntil([&] { return found->property("count").toInt() == 4; }));
    EXPECT_EQ(recent->property("count").toInt(), 1);
    EXPECT_EQ(missing->property("count").toInt(), 1);
    EXPECT_EQ(heading->property("text").toString(), QStringLiteral("Other Detected Units"));
    EXPECT_EQ(grid->property("columns").toInt(), 6);

    // The tile of a unit in one of the lists.
    const auto tileOf = [&](const char* unit) -> QQuickItem* {
        for (QQuickItem* list : {recent, missing, found}) {
            for (int i = 0; i < list->property("count").toInt(); ++i) {
                // Stays null if the call fails or the view has no item at that index, hence the
                // check before use.
                QQuickItem* tile = nullptr;
                QMetaObject::invokeMethod(list, "itemAt", Q_RETURN_ARG(QQuickItem*, tile), Q_ARG(int, i));
                if (tile && tile->property("text").toString() == QLatin1String(unit))
                    return tile;
            }
        }
        // Null when no list shows the unit; callers must check before using the tile.
        return nullptr;
    };
    // Each button's line: the type, the state of a unit that needs another program, or absence.
    const auto subtitleUnder = [&](const char* unit) {
        QQuickItem* tile = tileOf(unit);
        // The marker makes a missing tile fail the comparison with a readable text instead of a
        // null access.
        return tile ? tile->property("subtitle").toString() : QStringLiteral("<no tile>");
    };
    EXPECT_EQ(subtitleUnder("Studio"), QStringLiteral("VDX-M"));
    EXPECT_EQ(subtitleUnder("Lobby"), QStringLiteral("Not online"));
    // An older unit is asked to update, while a newer one shows its version, since there it is
    // this program that is behind. A unit of the same version shows its type alone.
    EXPECT_EQ(subtitleUnder("Old Unit"), QStringLiteral("VDX-T, Update required"));
    EXPECT_EQ(subtitleUnder("New Unit"), QStringLiteral("VDX-L (V1.50)"));
    // A window that is not yet exposed may have drawn nothing, so the screenshot has to wait.
    EXPECT_TRUE(WaitUntil([&] { return window->isExposed(); }));
    EXPECT_FALSE(vntest::SaveScreenshot(window, QStringLiteral("SystemManagerRoot")).isEmpty());

    // More than twelve other units: eight columns at three quarters of the size.
    QStringList many;
    // Nine more with the four already listed make thirteen, the first count above twelve.
    for (int i = 0; i < 9; ++i)
        many.append(QStringLiteral("Room %1").arg(i));
    AnnounceAll(many, VersionText("141", "VDX-T", " - Rev. 78129", "VDX-T-Unit"));
    EXPECT_TRUE(WaitUntil([&] { return found->property("count").toInt() == 13; }));
    EXPECT_EQ(grid->property("columns").toInt(), 8);
    // Looked up only after the list has grown, so the tile belongs to the present layout.
    QQuickItem* small = tileOf("Room 0");
    ASSERT_NE(small, nullptr);
    EXPECT_DOUBLE_EQ(small->property("buttonWidth").toDouble(), 150 * 0.75);
    EXPECT_DOUBLE_EQ(small->property("buttonHeight").toDouble(), 40 * 0.75);
    // Checked last, so it covers loading, both layouts and every change of the lists.
    EXPECT_TRUE(qml.Warnings().isEmpty()) << qml.Warnings().join('\n').toStdString();
}

} // namespace
