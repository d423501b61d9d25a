// The system manager's connection progress (also from the Syscall thread's side), its labels of
// sources and patch points, the password hash, the front panel's size, the remembered folders
// and the graph's teardown when nothing was built.
#include "tests/SystemManager/App/ConnectionSupport.h"

#include "Common/ChannelMapper/AudioSource.h"
#include "Common/Misc/ProgramGlobals.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <thread>

namespace ProgressAndLabelsTest {
namespace {

using namespace vntest;

// Initialising this variable registers the environment during static initialisation, before
// RUN_ALL_TESTS starts, so it is set up ahead of the first test. gtest takes ownership and deletes
// the object itself; nothing here may delete it.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

// mManager comes from cConnectionFixture. gtest builds a new fixture object for each test, so a
// test has to bring about the state it needs itself.
class SystemManagerUtilities : public ::testing::Test, public cConnectionFixture
{
};

// ---------------------------------------------------------------------------------------------
// Labels

TEST_F(SystemManagerUtilities, EverySourceHasALabel)
{
    struct sLabelCase
    {
        // A plain number rather than the enumeration, so that the table can also hold values such
        // as 0xFFFFFFFF.
        ULONG mType;
        UWORD mNumber;
        const char* mLabel;
    };
    // Numbers count from 0 and labels from 1, so mixer output 9 reads "Mixer Output 10". A
    // crossover output packs two numbers into one word: 0x0302 has 3 in the high byte for the zone
    // and 2 in the low byte for the X, which gives "Zone 4, X3". Monitor output 4 reads L again,
    // so R does not stand for everything above 0. The last three rows fall back to the type's own
    // value, with nothing added and the number left out.
    const sLabelCase cases[] = {
        {AUDIO_SOURCE_LOCAL_INPUT, 0, "Local Input 1"},
        {AUDIO_SOURCE_NONE, 5, "No Source"},
        {AUDIO_SOURCE_MIXER_OUTPUT, 9, "Mixer Output 10"},
        {AUDIO_SOURCE_INPUT_DIRECT_OUT, 63, "I/P Direct Out 64"},
        {AUDIO_SOURCE_PLAYBACK, 1, "Playback 2"},
        {AUDIO_SOURCE_SIGNAL_GENERATOR, 0, "SigGen 1"},
        {AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT, 11, "AEC 12"},
        {AUDIO_SOURCE_IO_PORT_INPUT, 2, "I/O Port Input 3"},
        {AUDIO_SOURCE_TETHER_INPUT, 127, "Tether Input 128"},
        {AUDIO_SOURCE_ZONE_OUTPUT, 1, "Zone 2"},
        {AUDIO_SOURCE_ZONE_XOVER_OUTPUT, 0x0100, "Zone 2, X1"},
        {AUDIO_SOURCE_ZONE_XOVER_OUTPUT, 0x0302, "Zone 4, X3"},
        {AUDIO_SOURCE_MONITOR_OUTPUT, 0, "Monitor Out L"},
        {AUDIO_SOURCE_MONITOR_OUTPUT, 1, "Monitor Out R"},
        {AUDIO_SOURCE_MONITOR_OUTPUT, 4, "Monitor Out L"},
        {AUDIO_SOURCE_INPUT_INSERT_A_SEND, 0, "Input 1 Insert A Send"},
        {AUDIO_SOURCE_INPUT_INSERT_B_SEND, 31, "Input 32 Insert B Send"},
        {AUDIO_SOURCE_ZONE_INSERT_SEND, 15, "Zone 16 Insert Send"},
        {15, 0, "Source Type 15"},
        {20, 3, "Source Type 20"},
        {0xFFFFFFFF, 0, "Source Type 4294967295"},
    };
    for (const sLabelCase& c : cases) {
        EXPECT_EQ(mManager->LabelForAudioSource(c.mType, c.mNumber), QString::fromLatin1(c.mLabel))
            << c.mType << " " << c.mNumber;
        // The overload taking an sAudioSource must give the same label. Larger types are checked
        // through the plain-number overload alone, because they have to be cast to
        // eAudioSourceType to get here.
        if (c.mType <= AUDIO_SOURCE_RESERVED) {
            EXPECT_EQ(mManager->LabelForAudioSource(sAudioSource{eAudioSourceType(c.mType), c.mNumber}),
                      QString::fromLatin1(c.mLabel));
        }
    }
}

TEST(PatchLabels, EveryPatchPointHasALabel)
{
    struct sPatchCase
    {
        int mType;
        int mIndex;
        const char* mLabel;
    };
    // Indexes count from 0 and labels from 1. Types 9 and -1 lie just outside the known range of 0
    // to 8 on either side; both give the same fixed text, without the index. The type is signed,
    // so a check of the upper end alone would let -1 through.
    const sPatchCase cases[] = {
        {0, 0, "I/P 1"},
        {1, 4, "I/P 5 InsA Ret"},
        {2, 63, "I/P 64 InsB Ret"},
        {3, 1, "Zone 2 Ins Ret"},
        {4, 11, "Local Output 12"},
        {5, 0, "iMX6 I/P 1"},
        {6, 127, "Tether Output 128"},
        {7, 0, "I/O Port Output 1"},
        {8, 11, "AEC 12"},
        {9, 0, "Unknown Patch Type"},
        {-1, 0, "Unknown Patch Type"},
    };
    for (const sPatchCase& c : cases)
        EXPECT_EQ(cSystemManager::LabelForPatch(c.mType, c.mIndex), QString::fromLatin1(c.mLabel)) << c.mType;
}

// ---------------------------------------------------------------------------------------------
// Progress

TEST_F(SystemManagerUtilities, ProgressCountsHubMessagesToSixtyEightThenInputsAndOnlyRises)
{
    cSystemManagerTestPeer::SetConnecting(*mManager, 64);
    QSignalSpy changes(mManager.get(), &cSystemManager::connectionCompletionPercentChanged);
    struct sStep
    {
        // Added to the messages of the rows before, as the manager is not reset between rows: 220
        // + 1 + 7279 makes the 7500 of the third row.
        int mHubMessages; // more parameter messages
        int mInputLinked; // then this input's links complete (-1: none)
        int mPercent;
    };
    // Messages give count * 68 / 15000 in whole numbers: 221 * 68 = 15028 gives 1, and 7500 gives
    // 34. The input rows fit 68 plus half the input's number, rounded down: 31 gives 68 + 15 = 83
    // and 62 gives 68 + 31 = 99. Input 10 would give 73, which is below the 83 already reached and
    // so is ignored.
    const sStep steps[] = {
        {220, -1, 0},                 // 220 * 68 / 15000 = 0
        {1, -1, 1},                   // the 221st message: 1 %
        {7279, -1, 34},               // 7500 messages
        {20000, -1, 68},              // never above 68 from messages alone
        {0, 0, 68},                   // input 0: 68 + 0
        {0, 31, 83},     {0, 10, 83}, // an earlier input does not lower it
        {500, -1, 83},                // nor do late hub messages
        {0, 62, 99},
    };
    for (const sStep& step : steps) {
        for (int i = 0; i < step.mHubMessages; ++i)
            mManager->Road().ParamHubUpdateCallback();
        if (step.mInputLinked >= 0)
            mManager->InputChannelLinkCompleted(step.mInputLinked);
        // Change signals are queued, so the event loop has to run before the spy can count them.
        QCoreApplication::processEvents();
        EXPECT_EQ(mManager->connectionCompletionPercent(), step.mPercent)
            << step.mHubMessages << " " << step.mInputLinked;
    }
    // The percentage rises at least through 1, 34, 68, 83 and 99. The count is a lower bound
    // because a long run of messages may be announced in more than one signal.
    EXPECT_GE(changes.count(), 5);
    // The last number alone completes nothing: the connection waits for every strip to report
    // (there are none here), so a right half reporting early cannot end it. The connection tests
    // run strips to "Connection successful" and 100 %.
    mManager->InputChannelLinkCompleted(63);
    // Half of 63 rounds down to 31, so the last input gives 99 just as input 62 did.
    EXPECT_EQ(mManager->connectionCompletionPercent(), 99);
    EXPECT_EQ(mManager->ConnectionState(), eConnectionState::Connecting);
}

// The hubs call in from the Syscall thread: the percentage is shared safely and its change
// reaches the GUI thread by a queued signal only.
TEST_F(SystemManagerUtilities, ProgressFromAnotherThreadIsSignalledOnTheGuiThread)
{
    cSystemManagerTestPeer::SetConnecting(*mManager, 16);
    QThread* gui = QThread::currentThread();
    int onGui = 0;
    int elsewhere = 0;
    // A direct connection runs the lambda in whichever thread emits the signal, which is what the
    // test has to find out. A queued or automatic one would run it on the manager's own thread and
    // hide an emission from the wrong side.
    QObject::connect(
        mManager.get(), &cSystemManager::connectionCompletionPercentChanged, mManager.get(),
        [&] { (QThread::currentThread() == gui ? onGui : elsewhere)++; }, Qt::DirectConnection);
    std::atomic<bool> done{false};
    // 20000 messages would work out at 90 %, so the run is long enough to reach the cap of 68.
    std::thread hubs([&] {
        for (int i = 0; i < 20000; ++i)
            mManager->Road().ParamHubUpdateCallback();
        done = true;
    });
    int lastSeen = 0;
    bool fell = false;
    // Reads the percentage while the other thread raises it, and notes any fall between two reads.
    // Running the event loop here lets queued signals arrive in the middle of the run, not just
    // after it.
    while (!done.load()) {
        const int now = mManager->connectionCompletionPercent();
        fell = fell || now < lastSeen;
        lastSeen = now;
        QCoreApplication::processEvents();
    }
    // The join comes before the first ASSERT, which may return from the test: destroying a
    // std::thread that is still joinable ends the program, and the lambda uses locals of this
    // function.
    hubs.join();
    // The last raise may still be waiting in the event queue after the join, so the signal is
    // waited for as well as the value.
    ASSERT_TRUE(WaitUntil([&] { return onGui > 0 && mManager->connectionCompletionPercent() == 68; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(fell);
    EXPECT_EQ(elsewhere, 0);
    // Going from 0 to 68 in whole percents allows 68 raises; fewer signals are fine, since several
    // raises may share one.
    EXPECT_LE(onGui, 68) << "one signal per raise at most";
}

// ---------------------------------------------------------------------------------------------
// Small utilities

TEST(PasswordHash, PadsToSixteenBlanks)
{
    // An empty password is hashed as sixteen blanks, so it must match the stored constant for a
    // blank one.
    EXPECT_EQ(cSystemManager::EncryptPassword(QString()), nProgramGlobals::BLANK_PASSWORD_HASH);
    // Padding makes trailing blanks meaningless: a password typed with or without them gives the
    // same hash.
    EXPECT_EQ(cSystemManager::EncryptPassword(QStringLiteral("abc")),
              cSystemManager::EncryptPassword(QStringLiteral("abc             ")));
    EXPECT_NE(cSystemManager::EncryptPassword(QStringLiteral("abc")),
              cSystemManager::EncryptPassword(QStringLiteral("abd")));
    // Only the first 16 characters count.
    EXPECT_EQ(cSystemManager::EncryptPassword(QStringLiteral("0123456789abcdefXYZ")),
              cSystemManager::EncryptPassword(QStringLiteral("0123456789abcdef")));
}

TEST_F(SystemManagerUtilities, FrontPanelSizeFollowsTheUnitType)
{
    // Pairs of unit type and expected count. Types without such a panel, and the unlisted type 4,
    // give 0.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 8}, {3, 4}, {4, 0}};
    for (const auto& c : cases) {
        cSystemManagerTestPeer::SetUnitType(*mManager, c.first);
        EXPECT_EQ(mManager->numberOfFrontPanelSwitchesAndLEDs(), c.second) << c.first;
    }
}

TEST_F(SystemManagerUtilities, RememberedFoldersFallBackToDocuments)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(mManager->audioDirectory(), documents);
    EXPECT_EQ(mManager->configDirectory(), documents);
    auto folder = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(folder->isValid());
    // The setters take a file's path and keep its folder. Neither file is ever created, so they
    // must not require it to exist.
    mManager->SetAudioDirectoryFromFile(folder->filePath("Song.wav"));
    mManager->SetConfigDirectoryFromFile(folder->filePath("Hall.cfg"));
    EXPECT_EQ(mManager->audioDirectory(), QDir(folder->path()).absolutePath());
    EXPECT_EQ(mManager->configDirectory(), QDir(folder->path()).absolutePath());
    // Destroying the QTemporaryDir removes the folder from disk. The getters must therefore check
    // that the folder exists when they are read, not just when it was set.
    folder.reset(); // the folder is gone
    EXPECT_EQ(mManager->audioDirectory(), documents);
    EXPECT_EQ(mManager->configDirectory(), documents);
}

TEST_F(SystemManagerUtilities, ClearingNothingAnnouncesOnlyWhatIsAlwaysAnnounced)
{
    QSignalSpy delay(mManager.get(), &cSystemManager::delaySettingsTemperatureDriverChanged);
    QSignalSpy monitor(mManager.get(), &cSystemManager::monitorPointInfoChanged);
    QSignalSpy inputs(mManager.get(), &cSystemManager::inputChannelBackendsNoRHSChanged);
    QSignalSpy zones(mManager.get(), &cSystemManager::zoneChannelBackendsNoRHSChanged);
    QSignalSpy clock(mManager.get(), &cSystemManager::clockSourceSelectorDriverChanged);
    QSignalSpy power(mManager.get(), &cSystemManager::psu1GoodChanged);
    // The second call shows that the teardown can be repeated. Four of the signals come once per
    // call even with nothing to clear, hence 2 each; the clock and power signals must stay silent
    // when there was no such object to drop.
    mManager->ClearModels();
    mManager->ClearModels();
    EXPECT_EQ(delay.count(), 2);
    EXPECT_EQ(monitor.count(), 2);
    EXPECT_EQ(inputs.count(), 2);
    EXPECT_EQ(zones.count(), 2);
    EXPECT_EQ(clock.count(), 0);
    EXPECT_EQ(power.count(), 0);
    EXPECT_TRUE(mManager->inputChannelBackendsNoRHS().isEmpty());
    EXPECT_TRUE(mManager->zoneChannelBackendsNoRHS().isEmpty());
    EXPECT_EQ(mManager->disconnectFromUnitConfirm(), QString());
}

} // namespace

} // namespace ProgressAndLabelsTest
