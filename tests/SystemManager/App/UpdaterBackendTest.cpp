// "SM Updater Backend": the unit's answers as they arrive from the network (short, unended and
// mutated payloads under ASan), the downgrade rule and the rules that turn the report after a
// restart into an outcome.
#include "SystemManager/App/UpdaterBackend.h"

#include "Common/Misc/PlatformFolders.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/SystemManager/App/FakeUpdaterHost.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtNetwork/QTcpServer>

#include <random>

namespace UpdaterBackendTest {
namespace {

using namespace vntest;
using B = cUpdaterBackend;

std::vector<UBYTE> Texts(std::initializer_list<const char*> texts)
{
    std::vector<UBYTE> bytes;
    for (const char* text : texts) {
        bytes.insert(bytes.end(), text, text + std::strlen(text));
        bytes.push_back(0);
    }
    return bytes;
}

class UpdaterBackend : public ::testing::Test
{
protected:
    void Deliver(UWORD method, const std::vector<UBYTE>& payload)
    {
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetDestination(mBackend->GetHandle());
        message.SetSource(mBackend->GetHandle());
        message.SetMethod(method);
        vntest::AppendPayload(message, payload);
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
        ASSERT_TRUE(ProcessPostedEvents());
    }

    std::vector<UBYTE> Report(UBYTE code, bool notRestarted, const char* unit, const char* m4, const char* text)
    {
        std::vector<UBYTE> bytes{code, UBYTE(notRestarted ? 1 : 0)};
        const std::vector<UBYTE> texts = Texts({unit, m4, text});
        bytes.insert(bytes.end(), texts.begin(), texts.end());
        bytes.push_back(0);
        return bytes;
    }

    cFrameworkScope mFramework{false};
    cFakeUpdaterHost mHost;
    tNetObjectPtr<B> mBackend = MakeNetObject<B>(mHost);
};

TEST_F(UpdaterBackend, TheUnitTypeIsUnknownUntilTheUnitIsFound)
{
    EXPECT_EQ(mBackend->unitBeingUpdatedType(), B::kUnknownUnitType);
    EXPECT_EQ(mBackend->unitTypeString(), QString());
}

TEST(UpdaterVersions, TheDowngradeRule)
{
    const struct
    {
        const char* current;
        const char* next;
        bool downgrade;
    } cases[] = {
        {"V1.41 - Rev. 78129", "V1.40", true},
        {"V1.41 - Rev. 78129", "V1.4x", false},
        {"V1.41", "V1.41 - Rev. 1", false},
        {"V1.41", "V1.39", true},
        {"V2.00", "V1.99", true},
        {"V1.41", "V2.00", false},
        {"1.41", "0.10", false},
        {"v1.41", "V0.10", false}, // no leading V: 0.0.0
        {"V1.4", "V0.10", false},
        {"V1.x1", "V1.20", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(B::IsDowngrade(c.current, c.next), c.downgrade) << c.current << " -> " << c.next;
    int major = 9, minor = 9, patch = 9;
    B::GetVersionInfo("V1.4x", major, minor, patch);
    EXPECT_EQ(std::vector<int>({major, minor, patch}), std::vector<int>({1, 4, -1}));
    EXPECT_TRUE(B::CheckIfDevVersion("V1.50"));
    EXPECT_FALSE(B::CheckIfDevVersion("V1.41 - Rev. 78129"));
}

TEST(UpdaterTexts, UnitTypesProgressAndPackagedFirmware)
{
    const char* const types[] = {"Error", "VDX-L", "VDX-M", "VDX-T", "", ""};
    for (int type = 0; type < 6; ++type)
        EXPECT_EQ(B::UnitTypeString(type), QString::fromLatin1(types[type])) << type;
    EXPECT_EQ(B::UnitTypeString(-1), QString());

    // Whole percent, never "100%" before the unit answers: above 0.99 the unit is unpacking.
    const struct
    {
        double fraction;
        const char* status;
    } progress[] = {{0.001, "Uploading... 0%"}, {0.126, "Uploading... 13%"},       {0.5, "Uploading... 50%"},
                    {0.99, "Uploading... 99%"}, {0.991, "Extracting firmware..."}, {1.0, "Extracting firmware..."}};
    for (const auto& p : progress)
        EXPECT_EQ(B::ProgressStatus(p.fraction), QString::fromLatin1(p.status)) << p.fraction;

    cFrameworkScope framework{false};
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    cPlatformFolders::SetResourcesDirectoryOverride(resources.path());
    const QString base = QDir::cleanPath(resources.path()) + QLatin1Char('/');
    EXPECT_EQ(B::PackagedFirmwarePath(1), base + "PackagedFirmware/Firmware.tar.xz");
    EXPECT_EQ(B::PackagedFirmwarePath(2), base + "PackagedFirmware32/Firmware.tar.xz");
    EXPECT_EQ(B::PackagedFirmwarePath(3), base + "PackagedFirmware32/Firmware.tar.xz");
    EXPECT_EQ(B::PackagedFirmwarePath(0), "PackagedFirmware/Firmware.tar.xz");
    EXPECT_EQ(B::PackagedFirmwarePath(B::kUnknownUnitType), "PackagedFirmware/Firmware.tar.xz");

    // The program ships no package, so nothing is offered until the version file is there.
    EXPECT_FALSE(B::PackagedFirmwareExists());
    cFakeUpdaterHost host;
    EXPECT_FALSE(MakeNetObject<B>(host)->hasPackagedFirmware());
    ASSERT_TRUE(QDir(resources.path()).mkpath("PackagedFirmware"));
    QFile version(base + "PackagedFirmware/OrvelUnitVersion");
    ASSERT_TRUE(version.open(QIODevice::WriteOnly));
    version.close();
    EXPECT_TRUE(B::PackagedFirmwareExists());
    cPlatformFolders::SetResourcesDirectoryOverride(QString());
}

TEST_F(UpdaterBackend, TheUnitsAnswersAreReadToTheirZeroOrTheirEnd)
{
    // An unended reason stops at the payload's end.
    std::vector<UBYTE> unended = Texts({"Incorrect Admin password"});
    unended.pop_back();
    Deliver(B::M_CANNOT_BEGIN, unended);
    EXPECT_EQ(mBackend->updateStatus(), "Unable to update (Incorrect Admin password)");
    EXPECT_FALSE(mBackend->readyToUpdate());
    // A late refusal (of a chunk still on its way) keeps the first reason.
    Deliver(B::M_CANNOT_BEGIN, Texts({"Error: File upload error"}));
    EXPECT_EQ(mBackend->updateStatus(), "Unable to update (Incorrect Admin password)");

    Deliver(B::M_READY_TO_BEGIN, Texts({"V1.41 - Rev. 78129", "", "V1.40", "M4"}));
    EXPECT_TRUE(mBackend->readyToUpdate());
    EXPECT_TRUE(mBackend->finishedUpload());
    EXPECT_TRUE(mBackend->isDowngrade());
    EXPECT_EQ(mBackend->updateStatus(), QString());
    EXPECT_EQ(mBackend->uploadedUnitFirmwareVersion(), "V1.40");
    EXPECT_EQ(mBackend->uploadedM4FirmwareVersion(), "M4");

    // A 4102 too short for its two bytes is reported and ignored.
    cExpectErrorTraces shortReport("(.*)Short update report after restart, 1 bytes(.*)");
    mBackend->confirmUpdate();
    Deliver(B::M_REPORT_AFTER_RESTART, {0});
    EXPECT_TRUE(mBackend->IsAwaitingRestart());
}

struct sReportCase
{
    const char* label;
    UBYTE code;
    bool notRestarted;
    const char* unit;
    const char* m4;
    const char* text;
    const char* status;
    bool success;
};

TEST_F(UpdaterBackend, TheReportAfterARestartDecidesTheOutcome)
{
    const sReportCase cases[] = {
        {"NotRestarted", 0, true, "V1.50 - Rev. 1", "M4", "", "Unit did not reboot - manual reboot required (0)",
         false},
        {"UnitText", 7, false, "V1.50 - Rev. 1", "M4", "Flash failed", "Flash failed (7)", false},
        {"Matching", 0, false, "V1.50 - Rev. 1", "M4", "", "", true},
        {"OtherRevision", 0, false, "V1.50 - Rev. 2", "M4", "", "Failed to update (0)", false},
        {"OtherLPC", 3, false, "V1.50 - Rev. 1", "M5", "", "Failed to update LPC (3)", false},
        // A developer's build is checked by its LPC version only.
        {"DevBuildSameLPC", 0, false, "V9.99", "M4", "", "", true},
    };
    for (const sReportCase& c : cases) {
        Deliver(B::M_READY_TO_BEGIN, Texts({"V1.41 - Rev. 78129", "M3", "V1.50 - Rev. 1", "M4"}));
        mBackend->confirmUpdate();
        Deliver(B::M_REPORT_AFTER_RESTART, Report(c.code, c.notRestarted, c.unit, c.m4, c.text));
        EXPECT_EQ(mBackend->updateStatus(), QString::fromLatin1(c.status)) << c.label;
        EXPECT_EQ(mBackend->updateSuccessful(), c.success) << c.label;
        EXPECT_EQ(mBackend->updateFailed(), !c.success) << c.label;
        EXPECT_FALSE(mBackend->IsAwaitingRestart()) << c.label;
        // A second report, or a cancel after the outcome, changes nothing.
        Deliver(B::M_REPORT_AFTER_RESTART, Report(9, true, "x", "y", "z"));
        mBackend->cancelUpdate();
        EXPECT_EQ(mBackend->updateStatus(), QString::fromLatin1(c.status)) << c.label;
        EXPECT_EQ(mBackend->updateSuccessful(), c.success) << c.label;
        EXPECT_EQ(mBackend->updateFailed(), !c.success) << c.label;
    }
}

// From the confirmation the backend ticks each second: at 30 it looks for the unit again; found,
// it asks for the report and waits five ticks. No report in that time is success only when the
// unit is back on the network with the version it was sent (a unit that never came back, or
// came back with its old version, did not update).
TEST_F(UpdaterBackend, TheReconnectionAfterTheRestartAndItsFiveTickRule)
{
    const struct
    {
        const char* label;
        const char* listed; // the found units' entry; null: not on the network
        bool success;
    } cases[] = {
        {"BackWithTheNewVersion", "V1.50 - Rev. 1", true},
        {"BackWithTheOldVersion", "V1.41 - Rev. 78129", false},
        {"NotListed", nullptr, false},
    };
    for (const auto& c : cases) {
        // Each case is a new program's first update.
        mBackend.reset();
        mBackend = MakeNetObject<B>(mHost);
        mBackend->SetProgressTickInterval(1);
        mHost.mFoundUnits.clear();
        if (c.listed)
            mHost.mFoundUnits.insert("Studio", c.listed);
        mBackend->SetUnitName("Studio");
        Deliver(B::M_READY_TO_BEGIN, Texts({"V1.41 - Rev. 78129", "", "V1.50 - Rev. 1", ""}));
        mBackend->confirmUpdate();
        EXPECT_FALSE(mBackend->HasDiscoveryObject()) << c.label;
        // Found again (here before the 30 ticks): the report is awaited for five ticks.
        mBackend->Reconnected(true);
        EXPECT_EQ(mBackend->ReconnectionCountdown(), B::kReportCountdownTicks) << c.label;
        ASSERT_TRUE(WaitUntil([&] { return mBackend->updateSuccessful() || mBackend->updateFailed(); })) << c.label;
        EXPECT_EQ(mBackend->updateProgressElapsed(), B::kReportCountdownTicks) << c.label;
        EXPECT_EQ(mBackend->updateSuccessful(), c.success) << c.label;
        EXPECT_EQ(mBackend->updateFailed(), !c.success) << c.label;
        EXPECT_FALSE(mBackend->IsAwaitingRestart()) << c.label;
        EXPECT_FALSE(mBackend->HasTimerDue()) << c.label << ": the outcome ends the ticks";
        EXPECT_EQ(mBackend->updateStatus(),
                  c.success ? "Press OK to proceed with update" : "Failed to reconnect to unit (timed out)")
            << c.label;
        EXPECT_EQ(mBackend->currentUnitFirmwareVersion(), c.listed ? c.listed : "") << c.label;
        // A report after the outcome changes nothing.
        Deliver(B::M_REPORT_AFTER_RESTART, Report(0, true, "x", "y", ""));
        EXPECT_EQ(mBackend->updateSuccessful(), c.success) << c.label;
    }

    // Not found again: at 30 ticks the unit is looked for; its enquiry ending without the unit
    // fails the update.
    mBackend.reset();
    mBackend = MakeNetObject<B>(mHost);
    mBackend->SetProgressTickInterval(1);
    mBackend->SetUnitName("Studio");
    mHost.mFoundUnits.insert("Studio", "V1.50 - Rev. 1");
    Deliver(B::M_READY_TO_BEGIN, Texts({"V1.41 - Rev. 78129", "", "V1.50 - Rev. 1", ""}));
    mBackend->confirmUpdate();
    ASSERT_TRUE(WaitUntil([&] { return mBackend->updateProgressElapsed() >= B::kReconnectAfterTicks; }));
    EXPECT_TRUE(mBackend->HasDiscoveryObject());
    mBackend->Reconnected(false);
    EXPECT_TRUE(mBackend->updateFailed());
    EXPECT_EQ(mBackend->updateStatus(), "Failed to reconnect to unit (timed out)");
    EXPECT_FALSE(mBackend->updateSuccessful());
    EXPECT_FALSE(mBackend->HasDiscoveryObject());
}

// A report within the countdown decides, and the countdown ends with it.
TEST_F(UpdaterBackend, AReportWithinTheCountdownDecides)
{
    mHost.mFoundUnits.insert("Studio", "V1.50 - Rev. 1");
    mBackend->SetUnitName("Studio");
    Deliver(B::M_READY_TO_BEGIN, Texts({"V1.41 - Rev. 78129", "", "V1.50 - Rev. 1", ""}));
    mBackend->confirmUpdate();
    mBackend->Reconnected(true);
    Deliver(B::M_REPORT_AFTER_RESTART, Report(0, true, "V1.41 - Rev. 78129", "", ""));
    EXPECT_EQ(mBackend->ReconnectionCountdown(), 0);
    EXPECT_EQ(mBackend->updateStatus(), "Unit did not reboot - manual reboot required (0)");
    EXPECT_TRUE(mBackend->updateFailed());
    EXPECT_FALSE(mBackend->updateSuccessful());
}

// The stall watch first runs a second after the start; without a sender yet (the enquiry has not
// finished) it stops and counts nothing.
TEST_F(UpdaterBackend, TheStallWatchEndsBeforeASenderExists)
{
    mBackend->SetStallWatchInterval(1);
    mBackend->uploadFirmware("Nowhere", QUrl::fromLocalFile("/tmp/Firmware.tar.xz"), "");
    EXPECT_EQ(mBackend->updateStatus(), "Connecting to Unit...");
    EXPECT_TRUE(mBackend->HasDiscoveryObject());
    EXPECT_FALSE(mBackend->HasFileSender());
    EXPECT_TRUE(mBackend->HasTimerDue());
    // The watch runs once, finds no sender and is not due again.
    EXPECT_TRUE(WaitUntil([&] { return !mBackend->HasTimerDue(); }));
    EXPECT_EQ(mBackend->uploadNoProgressSeconds(), 0);
    EXPECT_FALSE(mBackend->HasFileSender());
    // A cancel before any answer tells the unit and fails the attempt.
    mBackend->cancelUpdate();
    EXPECT_TRUE(mBackend->updateFailed());
    EXPECT_FALSE(mBackend->HasDiscoveryObject());

    // A confirmation cancelled and made again keeps one tick due, never two chains counting.
    mBackend->SetProgressTickInterval(60 * 60 * 1000);
    Deliver(B::M_READY_TO_BEGIN, Texts({"V1.41 - Rev. 78129", "", "V1.50 - Rev. 1", ""}));
    mBackend->confirmUpdate();
    EXPECT_TRUE(mBackend->HasTimerDue());
    mBackend->cancelUpdate();
    EXPECT_FALSE(mBackend->HasTimerDue()) << "a cancel ends the ticks";
}

// A typed address is pinged first; unless something answers on the unit's port the user is told.
TEST_F(UpdaterBackend, ATypedAddressIsCheckedBeforeUse)
{
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    mBackend->SetAddressCheckSettings(listening.serverPort(), 10000);
    EXPECT_TRUE(mBackend->checkDottedAddress("127.0.0.1"));
    EXPECT_TRUE(mHost.mDialogs.isEmpty());
    mBackend->SetAddressCheckSettings(closedPort, 10000);
    EXPECT_FALSE(mBackend->checkDottedAddress("127.0.0.1"));
    cExpectErrorTraces notAnAddress("(.*)not a dotted IPv4 address(.*)");
    EXPECT_FALSE(mBackend->checkDottedAddress("not an address"));
    EXPECT_EQ(mHost.mDialogs, QStringList({"Unable to contact unit", "Unable to contact unit"}));
}

// Payloads cut, flipped and lengthened at random never read past their end.
TEST_F(UpdaterBackend, MutatedAnswersAreReadSafely)
{
    cExpectErrorTraces any;
    std::mt19937 random(110);
    const std::vector<std::vector<UBYTE>> seeds = {Texts({"V1.41 - Rev. 78129", "", "V1.40", "M4"}),
                                                   Texts({"Error: Authentication Error"}),
                                                   Report(0, false, "V1.41 - Rev. 78129", "Unknown", "")};
    const UWORD methods[] = {B::M_READY_TO_BEGIN, B::M_CANNOT_BEGIN, B::M_REPORT_AFTER_RESTART};
    for (int i = 0; i < 3000; ++i) {
        const int kind = int(random() % 3);
        std::vector<UBYTE> payload = seeds[size_t(kind)];
        payload.resize(random() % (payload.size() + 8), UBYTE(random()));
        for (int flips = int(random() % 4); flips > 0 && !payload.empty(); --flips)
            payload[random() % payload.size()] = UBYTE(random());
        if (kind == 2 && random() % 2)
            mBackend->confirmUpdate();
        Deliver(methods[kind], payload);
    }
    Deliver(B::M_READY_TO_BEGIN, Texts({"V1.41 - Rev. 78129", "", "V1.50 - Rev. 2", "done"}));
    EXPECT_EQ(mBackend->uploadedM4FirmwareVersion(), "done");
}

} // namespace
} // namespace UpdaterBackendTest
