// "Box Identification": its commands through the router, the unit-name file, the network
// settings record and the boot script with its DNS list, all under a temporary home; and the
// editor's identity enquiry against it over a loopback TCP connection.
#include "UnitFirmware/Core/System/ZRIdentification.h"
#include "VNNet/QT/VNNetFileTransfer.h"
#include "VNNet/Core/VNNetMethods.h"

#include <QtCore/QTemporaryDir>

#include "Common/Discovery/DiscoveryObjectBase.h"
#include "Common/Misc/FileLocations.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vntest;
using tBytes = std::vector<UBYTE>;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new cTemporaryHome);

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void RemoveNetworkFiles()
{
    QDir(cFileLocations::NetworkSettingsDirectory()).removeRecursively();
}

tBytes Bytes(const char* text, size_t length)
{
    return tBytes(text, text + length);
}

/// An 81-byte settings record as an editor sends it: each field padded with spaces.
tBytes Record(UBYTE dhcp, const std::vector<std::string>& fields)
{
    tBytes record(1, dhcp);
    for (const std::string& field : fields) {
        std::string padded = field;
        padded.resize(16, ' ');
        record.insert(record.end(), padded.begin(), padded.end());
    }
    return record;
}

/// The identity on a router polled by the test, and an editor stand-in that sends it commands
/// and records the replies.
class Identity : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(cFileLocations::UnitNameFilePath());
        RemoveNetworkFiles();
        mEditor = std::make_unique<cRecordingNetObject>("SM Editor", UWORD(1));
    }
    void TearDown() override
    {
        mIdentity.reset();
        mEditor.reset();
    }

    void Make(const char* name, eHardwareFailure failure = HW_FAILURE_NONE,
              nVDXUnitType::eVDXUnitType type = nVDXUnitType::VDX_L_ORVEL)
    {
        mIdentity = std::make_unique<cZRIdentification>(&mSwitches, failure, type, "VDX-L-Unit", name);
    }

    /// Sends one command from the editor and returns the replies it got.
    std::vector<sSeenMessage> Send(UWORD method, const tBytes& payload = {})
    {
        const size_t before = mEditor->Received().size();
        cVNNetMessage message;
        message.SetConnectionId(0);
        message.SetSource(mEditor->GetHandle());
        message.SetDestination(mIdentity->GetHandle());
        message.SetMethod(method);
        if (!payload.empty())
            message.AppendDataBufferUBYTES(payload.data(), UWORD(payload.size()));
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
        const auto all = mEditor->Received();
        return std::vector<sSeenMessage>(all.begin() + long(before), all.end());
    }

    cFrameworkScope mScope;
    cLinuxGPIO mSwitches;
    std::unique_ptr<cRecordingNetObject> mEditor;
    std::unique_ptr<cZRIdentification> mIdentity;
};

struct sCommandCase
{
    UWORD method;
    tBytes reply; // the exact payload of the one M_REPLY_OK
};

class IdentityCommands : public Identity, public ::testing::WithParamInterface<sCommandCase>
{
};

TEST_P(IdentityCommands, AnswerWithTheirExactPayload)
{
    const sCommandCase& c = GetParam();
    mSwitches.SetSwitch(1, true);
    mSwitches.SetSwitch(4, true);
    Make("Hall A", HW_FAILURE_USB_INTERFACE);
    const auto replies = Send(c.method);
    ASSERT_EQ(replies.size(), 1u) << c.method;
    EXPECT_EQ(replies[0].method, M_REPLY_OK);
    EXPECT_EQ(replies[0].source, mIdentity->GetHandle());
    EXPECT_EQ(replies[0].payload, c.reply) << c.method;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdentityCommands,
    ::testing::Values(sCommandCase{256, Bytes("VDX-L-Unit V1.41 - Rev. 78129", 30)},
                      sCommandCase{257, {1}}, // boot status: the failure code, answered despite it
                      sCommandCase{258, Bytes("V1.41 - Rev. 78129", 19)},
                      sCommandCase{259, Bytes("Hall A\0\0\0\0\0\0\0\0\0\0", 17)},
                      sCommandCase{263, Bytes("Unknown\0\0\0\0\0", 13)}, sCommandCase{265, {0, 1, 0, 0, 1, 0}},
                      sCommandCase{267, {63}}, // no expansion module until the probe exists
                      sCommandCase{261, Record(0, {"192.168.1.90", "255.255.255.0", "192.168.1.254", "", ""})}));

TEST_F(Identity, CommandsThatChangeTheUnitNeverReply)
{
    Make("Hall A");
    for (UWORD method : {UWORD(260), UWORD(262), UWORD(264), UWORD(266)})
        EXPECT_TRUE(Send(method, Bytes("x", 2)).empty()) << method;
    EXPECT_EQ(Send(268).size(), 1u);
    EXPECT_EQ(Send(268)[0].payload.size(), 34u);
}

TEST_F(Identity, NewNameIsCutToSixteenAndWrittenAsOneLine)
{
    Make("Hall A");
    Send(260, Bytes("A very long unit name", 22));
    EXPECT_EQ(Send(259)[0].payload, Bytes("A very long unit", 17));
    EXPECT_EQ(ReadAll(cFileLocations::UnitNameFilePath()), QByteArray("A very long unit"));
}

TEST_F(Identity, NameWithoutItsZeroByteIsReadOnlyToThePayloadEnd)
{
    // A peer that leaves off the terminator must not make the unit read past the message.
    Make("Hall A");
    Send(260, Bytes("Lobby", 5));
    EXPECT_STREQ(mIdentity->GetUnitName(), "Lobby");
    Send(260, tBytes{});
    EXPECT_STREQ(mIdentity->GetUnitName(), "");
}

TEST_F(Identity, NameComesFromTheFileOnlyWhenNoneIsGiven)
{
    WriteAll(cFileLocations::UnitNameFilePath(), "Stored name that is long\nsecond line");
    Make("Given");
    EXPECT_STREQ(mIdentity->GetUnitName(), "Given");
    EXPECT_EQ(ReadAll(cFileLocations::UnitNameFilePath()), QByteArray("Stored name that is long\nsecond line"));
    mIdentity.reset();
    Make(nullptr);
    EXPECT_STREQ(mIdentity->GetUnitName(), "Stored name that");
}

TEST_F(Identity, MissingFileOrFreshStartSwitchWritesTheModelName)
{
    Make(nullptr, HW_FAILURE_NONE, nVDXUnitType::VDX_T_TAVISH);
    EXPECT_STREQ(mIdentity->GetUnitName(), "VDX-T");
    EXPECT_EQ(ReadAll(cFileLocations::UnitNameFilePath()), QByteArray("VDX-T"));

    mIdentity.reset();
    WriteAll(cFileLocations::UnitNameFilePath(), "Kept");
    mSwitches.SetSwitch(0, true);
    Make(nullptr, HW_FAILURE_NONE, nVDXUnitType::VDX_M_PEMBLE);
    EXPECT_STREQ(mIdentity->GetUnitName(), "VDX-M");
    EXPECT_EQ(ReadAll(cFileLocations::UnitNameFilePath()), QByteArray("VDX-M"));
}

TEST_F(Identity, SecurityLevelIsStoredPassedOnAndSentToNewSubscribers)
{
    Make("Hall A");
    cRecordingNetObject listener("SM Listener", 1);
    ASSERT_TRUE(mIdentity->AddObjectToInformList(0, listener.GetHandle(), 4096, 4098, 0, 1, false));
    cFrameworkScope::PollAll();
    ASSERT_EQ(listener.CountReceived(4096), 1) << "sync-up on linking";
    EXPECT_EQ(listener.Received().back().payload, tBytes{0});

    Send(4098, {2});
    EXPECT_EQ(mIdentity->GetTCPMidiSecurityLevel(), 2);
    ASSERT_EQ(listener.CountReceived(4096), 2);
    EXPECT_EQ(listener.Received().back().payload, tBytes{2});
    Send(4098, {}); // short: reported, nothing changes
    EXPECT_EQ(mIdentity->GetTCPMidiSecurityLevel(), 2);
}

// The chosen level is kept for the next start (which applies it): each change writes the file
// and a new identity reads it; a missing file is level 0, a damaged one level 0 with a report.
TEST_F(Identity, SecurityLevelIsKeptAcrossARestart)
{
    Make("Hall A");
    EXPECT_EQ(mIdentity->GetTCPMidiSecurityLevel(), 0) << "no file";
    Send(4098, {1});
    QFile file(cFileLocations::NetworkSecuritySettingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("<Network Security>\n1\n"));
    file.close();
    mIdentity.reset();
    Make("Hall A");
    EXPECT_EQ(mIdentity->GetTCPMidiSecurityLevel(), 1);

    struct sCase
    {
        const char* what;
        QByteArray content;
        int level;
        bool reported;
    };
    const sCase cases[] = {
        {"level 2", "<Network Security>\n2\n", 2, false},
        {"no line break at the end", "<Network Security>\n1", 1, false},
        {"level 3, as the unit stores it", "<Network Security>\n3\n", 3, false},
        {"the largest level the unit stores", "<Network Security>\n255\n", 255, false},
        {"beyond a byte", "<Network Security>\n256\n", 0, true},
        {"a sign", "<Network Security>\n-1\n", 0, true},
        {"a letter after the digit", "<Network Security>\n1x\n", 0, true},
        {"wrong tag", "<Security>\n1\n", 0, true},
        {"no level", "<Network Security>\n", 0, true},
        {"two digits", "<Network Security>\n12\n", 12, false},
        {"empty", "", 0, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(cFileLocations::NetworkSecuritySettingsFilePath(), c.content);
        mIdentity.reset();
        vntest::cRecordingEventLogger log;
        Make("Hall A");
        EXPECT_EQ(mIdentity->GetTCPMidiSecurityLevel(), c.level);
        EXPECT_EQ(log.Contains("Network security file damaged: level 0 (no security) in force"), c.reported);
    }
}

// Whatever level the unit stores (a linked editor writes any byte; the page offers 0 to 2) is
// the level it reads at its next start, never a damaged file read as level 0.
TEST_F(Identity, EveryStoredSecurityLevelReadsBackAtTheNextStart)
{
    for (UBYTE level : {UBYTE(0), UBYTE(1), UBYTE(2), UBYTE(3), UBYTE(9), UBYTE(10), UBYTE(255)}) {
        SCOPED_TRACE(int(level));
        Make("Hall A");
        Send(4098, {level});
        ASSERT_EQ(mIdentity->GetTCPMidiSecurityLevel(), level);
        mIdentity.reset();
        vntest::cRecordingEventLogger log;
        Make("Hall A");
        EXPECT_EQ(mIdentity->GetTCPMidiSecurityLevel(), level);
        EXPECT_FALSE(log.Contains("Network security file damaged"));
        mIdentity.reset();
    }
}

// ---- TLS credential upload ----

namespace {

/// The file-transfer messages of the file at path, as an editor sends them.
std::vector<tBytes> UploadMessages(const QString& path)
{
    std::vector<tBytes> messages;
    std::unique_ptr<cVNNetFileTransfer> sender = cVNNetFileTransfer::Construct(path);
    EXPECT_NE(sender, nullptr);
    cVNNetMessage message;
    while (sender && sender->PackMessage(message))
        messages.emplace_back(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
    return messages;
}

} // namespace

TEST_F(Identity, CredentialUploadAnswersEachMessageAndRefusesEveryPair)
{
    Make("Hall A");
    cRecordingNetObject listener("SM SSL Listener", 2);
    ASSERT_TRUE(mIdentity->AddObjectToInformList(0, listener.GetHandle(), 4096, 4099, 0, 1, false));
    ASSERT_TRUE(mIdentity->AddObjectToInformList(0, listener.GetHandle(), 4097, 4101, 0, 0, false));
    cFrameworkScope::PollAll();
    ASSERT_EQ(listener.CountReceived(4096), 1);
    EXPECT_EQ(listener.Received().back().payload, (tBytes{0, 0, 0})) << "the TLS status on linking";

    // A folder of the user's own called tempSSL is never touched.
    const QString usersFolder = QDir::homePath() + "/tempSSL";
    WriteAll(usersFolder + "/keep.txt", "mine");
    QTemporaryDir source;
    WriteAll(source.path() + "/cert.pem", QByteArray(50000, 'c')); // two messages and more
    WriteAll(source.path() + "/key.key", QByteArray(100, 'k'));
    const auto failures = [&listener] {
        std::vector<std::string> texts;
        for (const sSeenMessage& seen : listener.Received())
            if (seen.method == 4097)
                texts.push_back(std::string(seen.payload.begin(), seen.payload.end()));
        return texts;
    };

    for (const tBytes& message : UploadMessages(source.path() + "/cert.pem")) {
        const auto replies = Send(cZRIdentification::kUploadMethod, message);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].method, M_REPLY_OK);
    }
    EXPECT_TRUE(QFile::exists(cZRIdentification::TempSSLFolder() + "/cert.pem"));
    EXPECT_TRUE(failures().empty()) << "one file never reaches installation";
    for (const tBytes& message : UploadMessages(source.path() + "/key.key"))
        EXPECT_EQ(Send(cZRIdentification::kUploadMethod, message).at(0).method, M_REPLY_OK);
    EXPECT_EQ(failures(), std::vector<std::string>({std::string("Credentials invalid") + '\0'}));
    EXPECT_FALSE(QDir(cZRIdentification::TempSSLFolder()).exists());

    // A cancel after a complete certificate keeps its name: the next first file is the key.
    for (const tBytes& message : UploadMessages(source.path() + "/cert.pem"))
        Send(cZRIdentification::kUploadMethod, message);
    Send(cZRIdentification::kCancelUploadMethod);
    EXPECT_EQ(failures().back(), std::string("Upload Cancelled") + '\0');
    for (const tBytes& message : UploadMessages(source.path() + "/key.key"))
        Send(cZRIdentification::kUploadMethod, message);
    EXPECT_EQ(failures().size(), 3u);
    EXPECT_EQ(failures().back(), std::string("Credentials invalid") + '\0');

    // A damaged message is answered FAIL.
    EXPECT_EQ(Send(cZRIdentification::kUploadMethod, {0x00, 0x01}).at(0).method, M_REPLY_FAIL);
    QFile mine(usersFolder + "/keep.txt");
    EXPECT_TRUE(mine.exists());
}

// A link planted at the credentials' temporary folder is neither followed nor emptied: before the
// first file, or in the folder's place between the certificate and the key. The folder it
// points to keeps what it held and gets nothing, and the link itself is gone.
TEST_F(Identity, CredentialUploadNeitherFollowsNorEmptiesALinkAtItsFolder)
{
    struct sCase
    {
        const char* what;
        bool beforeTheFirstFile;
    };
    const sCase cases[] = {{"a link before the first file", true},
                           {"a link in the folder's place before the key", false}};
    QTemporaryDir source;
    WriteAll(source.path() + "/cert.pem", QByteArray(50000, 'c'));
    WriteAll(source.path() + "/key.key", QByteArray(100, 'k'));
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        Make("Hall A");
        QTemporaryDir elsewhere;
        WriteAll(elsewhere.path() + "/keep.txt", "mine");
        WriteAll(elsewhere.path() + "/cert.pem", "not yours");
        const QString folder = cZRIdentification::TempSSLFolder();
        const auto plant = [&] {
            QDir(folder).removeRecursively();
            QDir().mkpath(QFileInfo(folder).absolutePath());
            ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
        };
        vntest::cRecordingEventLogger log;
        if (c.beforeTheFirstFile) {
            ASSERT_NO_FATAL_FAILURE(plant());
        }
        for (const tBytes& message : UploadMessages(source.path() + "/cert.pem"))
            EXPECT_EQ(Send(cZRIdentification::kUploadMethod, message).at(0).method, M_REPLY_OK);
        if (!c.beforeTheFirstFile) {
            ASSERT_NO_FATAL_FAILURE(plant());
        }
        for (const tBytes& message : UploadMessages(source.path() + "/key.key"))
            EXPECT_EQ(Send(cZRIdentification::kUploadMethod, message).at(0).method, M_REPLY_OK);

        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"cert.pem", "keep.txt"}));
        EXPECT_EQ(ReadAll(elsewhere.path() + "/keep.txt"), QByteArray("mine"));
        EXPECT_EQ(ReadAll(elsewhere.path() + "/cert.pem"), QByteArray("not yours"));
        EXPECT_FALSE(QFileInfo(folder).isSymLink()) << "the link is gone";
        EXPECT_FALSE(QFileInfo::exists(folder)) << "and so is the folder after the upload";
        EXPECT_TRUE(log.Contains("Link or file in place of the credentials folder"));
        mIdentity.reset();
    }
}

// ---- Network settings ----

TEST_F(Identity, SettingsRecordRoundTripsWithSpacePadding)
{
    Make("Hall A");
    tBytes record = Record(0, {"10.1.2.3", "255.255.0.0", "10.1.0.1", "               ", "8.8.8.8"});
    record[16] = 'X'; // the sixteenth byte of a field is ignored
    Send(262, record);
    EXPECT_STREQ(mIdentity->NetworkSettings().mIPAddress, "10.1.2.3");
    EXPECT_STREQ(mIdentity->NetworkSettings().mDNS1, "") << "15 spaces are an empty text";
    EXPECT_EQ(Send(261)[0].payload, Record(0, {"10.1.2.3", "255.255.0.0", "10.1.0.1", "", "8.8.8.8"}));
}

TEST_F(Identity, BootScriptAndDNSListAreWrittenExactly)
{
    Make("Hall A");
    Send(262, Record(0, {"10.1.2.3", "255.255.0.0", "10.1.0.1", "10.0.0.1", "192.168.1.254"}));
    const QString dir = cFileLocations::NetworkSettingsDirectory();
    const QByteArray expected = "# This bash file resets your network configuration settings on boot up.\n"
                                "#!/bin/bash \n\n"
                                "#/sbin/udhcpc eth0 --background\n"
                                "ifconfig eth0 10.1.2.3 netmask 255.255.0.0 up\n"
                                "route add default gw 10.1.0.1 eth0\n"
                                "cp " +
                                dir.toUtf8() + "DNSSettings /etc/resolv.conf\n";
    EXPECT_EQ(ReadAll(cFileLocations::NetworkSettingsFilePath()), expected);
    EXPECT_EQ(ReadAll(cFileLocations::DNSSettingsFilePath()),
              QByteArray("nameserver 10.0.0.1\nnameserver 192.168.1.254\n"));
    EXPECT_FALSE(QFile::exists(cFileLocations::TempNetworkSettingsFilePath()));
    EXPECT_FALSE(QFile::exists(dir + "networking.old"));
}

TEST_F(Identity, DHCPKeepsTheAddressesAndCommentsOutTheStaticLines)
{
    Make("Hall A");
    Send(262, Record(0, {"10.1.2.3", "255.255.0.0", "10.1.0.1", "", ""}));
    Send(262, Record(1, {"1.1.1.1", "1.1.1.1", "1.1.1.1", "1.1.1.1", "1.1.1.1"}));
    EXPECT_TRUE(mIdentity->NetworkSettings().mDHCP);
    EXPECT_STREQ(mIdentity->NetworkSettings().mIPAddress, "10.1.2.3");
    const QList<QByteArray> lines = ReadAll(cFileLocations::NetworkSettingsFilePath()).split('\n');
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[3], QByteArray("/sbin/udhcpc eth0 --background"));
    EXPECT_EQ(lines[4], QByteArray("#ifconfig eth0 10.1.2.3 netmask 255.255.0.0 up"));
    EXPECT_EQ(lines[5], QByteArray("#route add default gw 10.1.0.1 eth0"));
    EXPECT_TRUE(lines[6].startsWith("#cp "));
    EXPECT_EQ(ReadAll(cFileLocations::DNSSettingsFilePath()), QByteArray());
}

TEST_F(Identity, NewScriptReplacesTheOldOneAndTheFirstIsInstalledToo)
{
    // With no script yet there is nothing to back up: the new one must still be put in place,
    // or the unit would never take its first settings.
    Make("Hall A");
    Send(262, Record(0, {"10.0.0.2", "255.0.0.0", "10.0.0.1", "", ""}));
    EXPECT_TRUE(ReadAll(cFileLocations::NetworkSettingsFilePath()).contains("ifconfig eth0 10.0.0.2 "));
    Send(262, Record(0, {"10.0.0.3", "255.0.0.0", "10.0.0.1", "", ""}));
    EXPECT_TRUE(ReadAll(cFileLocations::NetworkSettingsFilePath()).contains("ifconfig eth0 10.0.0.3 "));
    EXPECT_FALSE(QFile::exists(cFileLocations::TempNetworkSettingsFilePath()));
    EXPECT_FALSE(QFile::exists(cFileLocations::NetworkSettingsDirectory() + "networking.old"));
}

// The old script used to be moved aside to "networking.old" before the new one took its name: a
// power cut between the two renames left the unit with no boot script. Watched as the folder
// changes, the script may never be moved away or removed, only replaced.
TEST_F(Identity, TheBootScriptIsReplacedInOneStep)
{
    Make("Hall A");
    Send(262, Record(0, {"10.0.0.2", "255.0.0.0", "10.0.0.1", "", ""}));
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    const QByteArray folder = QFile::encodeName(cFileLocations::NetworkSettingsDirectory());
    ASSERT_GE(inotify_add_watch(watch, folder.constData(), IN_MOVED_FROM | IN_DELETE), 0);
    Send(262, Record(0, {"10.0.0.3", "255.0.0.0", "10.0.0.1", "", ""}));
    // Queued as each change was made; read once the handler is done.
    std::vector<std::string> gone;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t length; (length = read(watch, buffer, sizeof buffer)) > 0;) {
        for (const char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0)
                gone.emplace_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    EXPECT_TRUE(ReadAll(cFileLocations::NetworkSettingsFilePath()).contains("ifconfig eth0 10.0.0.3 "));
    EXPECT_NE(std::find(gone.begin(), gone.end(), "tempnetworking.sh"), gone.end()) << "the watch saw the move";
    EXPECT_EQ(std::find(gone.begin(), gone.end(), "networking.sh"), gone.end()) << "the script was missing for a while";
}

TEST_F(Identity, AWriteThatFailsKeepsTheNameScriptDNSListAndSecurityLevelThereWere)
{
    // The name and DNS files used to be truncated and rewritten in place, the boot script's
    // temporary file renamed into place unchecked, and the security file's save committed after
    // a failed flush: a full disk left each cut short or empty.
    Make("Hall A");
    Send(260, Bytes("Old name", 9));
    Send(262, Record(0, {"10.0.0.2", "255.0.0.0", "10.0.0.1", "10.0.0.53", ""}));
    Send(4098, {2});
    const QByteArray name = ReadAll(cFileLocations::UnitNameFilePath());
    const QByteArray script = ReadAll(cFileLocations::NetworkSettingsFilePath());
    const QByteArray dns = ReadAll(cFileLocations::DNSSettingsFilePath());
    const QByteArray security = ReadAll(cFileLocations::NetworkSecuritySettingsFilePath());
    ASSERT_EQ(name, QByteArray("Old name"));
    ASSERT_TRUE(script.contains("ifconfig eth0 10.0.0.2 "));
    ASSERT_EQ(dns, QByteArray("nameserver 10.0.0.53\n"));
    ASSERT_EQ(security, QByteArray("<Network Security>\n2\n"));
    {
        vntest::cFileSizeLimit limit(4);
        ASSERT_TRUE(limit.Limited());
        Send(260, Bytes("A new name", 11));
        Send(262, Record(0, {"10.0.0.3", "255.0.0.0", "10.0.0.1", "10.0.0.54", ""}));
        Send(4098, {3});
    }
    EXPECT_EQ(ReadAll(cFileLocations::UnitNameFilePath()), name);
    EXPECT_EQ(ReadAll(cFileLocations::NetworkSettingsFilePath()), script);
    EXPECT_EQ(ReadAll(cFileLocations::DNSSettingsFilePath()), dns);
    EXPECT_EQ(ReadAll(cFileLocations::NetworkSecuritySettingsFilePath()), security);
    EXPECT_FALSE(QFile::exists(cFileLocations::TempNetworkSettingsFilePath()));

    // With room again, the next change is written whole.
    Send(260, Bytes("A new name", 11));
    EXPECT_EQ(ReadAll(cFileLocations::UnitNameFilePath()), QByteArray("A new name"));
}

struct sBadRecordCase
{
    const char* label;
    tBytes record;
};

void PrintTo(const sBadRecordCase& c, std::ostream* os)
{
    *os << c.label;
}

class RejectedSettings : public Identity, public ::testing::WithParamInterface<sBadRecordCase>
{
};

TEST_P(RejectedSettings, ChangeNothingAndWriteNothing)
{
    // Address fields become lines of a boot script run as root: anything but an address is refused.
    const sBadRecordCase& c = GetParam();
    Make("Hall A");
    Send(262, Record(0, {"10.0.0.2", "255.0.0.0", "10.0.0.1", "", ""}));
    const QByteArray script = ReadAll(cFileLocations::NetworkSettingsFilePath());
    const QByteArray dns = ReadAll(cFileLocations::DNSSettingsFilePath());
    const auto before = Send(261)[0].payload;

    cTraceCapture trace;
    Send(262, c.record);
    EXPECT_TRUE(trace.Stop().contains("rejected")) << c.label;
    EXPECT_EQ(Send(261)[0].payload, before) << c.label;
    EXPECT_FALSE(mIdentity->NetworkSettings().mDHCP) << c.label;
    EXPECT_EQ(ReadAll(cFileLocations::NetworkSettingsFilePath()), script) << c.label;
    EXPECT_EQ(ReadAll(cFileLocations::DNSSettingsFilePath()), dns) << c.label;
}

tBytes Short()
{
    tBytes record = Record(1, {"1.2.3.4", "", "", "", ""});
    record.resize(80);
    return record;
}

/// A record whose IP address field holds exactly these 16 bytes (no padding of its own).
tBytes RawAddress(const char (&field)[17])
{
    tBytes record = Record(0, {"", "255.0.0.0", "10.0.0.1", "", ""});
    std::copy(field, field + 16, record.begin() + 1);
    return record;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RejectedSettings,
    ::testing::Values(
        sBadRecordCase{"command in address", Record(0, {"1.2.3.4;reboot", "255.0.0.0", "", "", ""})},
        sBadRecordCase{"line break in gateway", Record(0, {"1.2.3.4", "255.0.0.0", "1.2\nrm -rf /", "", ""})},
        sBadRecordCase{"word in mask", Record(0, {"1.2.3.4", "mask", "", "", ""})},
        sBadRecordCase{"bad DNS", Record(0, {"1.2.3.4", "255.0.0.0", "", "$(id)", ""})},
        sBadRecordCase{"80 bytes", Short()},
        // Blanks around an address: a line break before it would start a new line
        // of the boot script; only trailing spaces are padding.
        sBadRecordCase{"line break before address", Record(0, {"\n10.0.0.2", "255.0.0.0", "", "", ""})},
        sBadRecordCase{"line break after address", Record(0, {"10.0.0.2\n", "255.0.0.0", "", "", ""})},
        sBadRecordCase{"carriage return in mask", Record(0, {"10.0.0.2", "255.0.0.0\r", "", "", ""})},
        sBadRecordCase{"tab before gateway", Record(0, {"10.0.0.2", "255.0.0.0", "\t10.0.0.1", "", ""})},
        sBadRecordCase{"space before DNS", Record(0, {"10.0.0.2", "255.0.0.0", "", " 8.8.8.8", ""})},
        // Forms other parsers take for an address, each meaning another one.
        sBadRecordCase{"hexadecimal part", Record(0, {"0x1.2.3.4", "255.0.0.0", "", "", ""})},
        sBadRecordCase{"signed part", Record(0, {"10.0.0.+2", "255.0.0.0", "", "", ""})},
        sBadRecordCase{"negative part", Record(0, {"10.0.0.2", "255.0.-0.0", "", "", ""})},
        sBadRecordCase{"short form", Record(0, {"10.2", "255.0.0.0", "", "", ""})},
        sBadRecordCase{"part above 255", Record(0, {"10.0.0.256", "255.0.0.0", "", "", ""})},
        sBadRecordCase{"four-digit part", Record(0, {"10.0.0.0002", "255.0.0.0", "", "", ""})},
        // The boot script's tools read a leading zero as octal: "010" would be 8.
        sBadRecordCase{"leading zero in address", Record(0, {"010.0.0.2", "255.0.0.0", "", "", ""})},
        sBadRecordCase{"leading zero in gateway", Record(0, {"10.0.0.2", "255.0.0.0", "10.0.0.01", "", ""})},
        sBadRecordCase{"empty part", Record(0, {"10..0.2", "255.0.0.0", "", "", ""})},
        sBadRecordCase{"trailing dot", Record(0, {"10.0.0.2.", "255.0.0.0", "", "", ""})},
        sBadRecordCase{"high bytes", RawAddress("10.0.0.2\xFF\xFE      ")},
        sBadRecordCase{"15 characters, no padding", RawAddress("10.0.0.2;reboot ")}));

TEST_F(Identity, PaddingAndTheSixteenthByteAreNotPartOfTheAddress)
{
    // Trailing spaces pad a field and the sixteenth byte is not read: these are addresses.
    Make("Hall A");
    Send(262, RawAddress("10.0.0.2       X"));
    EXPECT_STREQ(mIdentity->NetworkSettings().mIPAddress, "10.0.0.2");
    // A zero byte ends the text: what follows it is not read.
    Send(262, RawAddress("10.0.0.3\0\nreboot"));
    EXPECT_STREQ(mIdentity->NetworkSettings().mIPAddress, "10.0.0.3");
    EXPECT_TRUE(ReadAll(cFileLocations::NetworkSettingsFilePath()).contains("ifconfig eth0 10.0.0.3 netmask"));
    EXPECT_FALSE(ReadAll(cFileLocations::NetworkSettingsFilePath()).contains("reboot"));
}

struct sDottedCase
{
    const char* text;
    bool dotted;
};

void PrintTo(const sDottedCase& c, std::ostream* os)
{
    *os << (c.text ? c.text : "(null)");
}

class DottedAddress : public ::testing::TestWithParam<sDottedCase>
{
};

TEST_P(DottedAddress, NeedsThreeDotsAndAValidAddress)
{
    const char* text = GetParam().text;
    EXPECT_EQ(cZRIdentification::IsStringADottedIPAddress(text), GetParam().dotted) << (text ? text : "(null)");
}

INSTANTIATE_TEST_SUITE_P(Table, DottedAddress,
                         ::testing::Values(sDottedCase{"10.0.0.1", true}, sDottedCase{"192.168.1.254", true},
                                           sDottedCase{"10.0.0", false}, sDottedCase{"1.2.3.4.5", false},
                                           sDottedCase{"256.1.1.1", false}, sDottedCase{"", false},
                                           sDottedCase{"a.b.c.d", false}, sDottedCase{"\n10.0.0.2", false},
                                           sDottedCase{"10.0.0.2 ", false}, sDottedCase{"0x1.2.3.4", false},
                                           sDottedCase{"1.2.3.+4", false}, sDottedCase{"10.0.0.0", true},
                                           sDottedCase{"010.0.0.1", false}, sDottedCase{nullptr, false}));

// ---- The editor's enquiry over TCP ----

class cCompletingDiscovery : public cDiscoveryObjectBase
{
public:
    explicit cCompletingDiscovery(const char* host)
        : cDiscoveryObjectBase("SM Discovery Object", host, "Box Identification", 0,
                               DEFAULT_MAX_NUMBER_OF_DISCOVERY_RETRIES)
    {
    }
    void InitialEnquiryComplete() override { mDone = true; }
    std::atomic<bool> mDone{false};
};

TEST(IdentityOverTcp, EditorEnquiryReadsTheUnit)
{
    QFile::remove(cFileLocations::UnitNameFilePath());
    cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    cLinuxGPIO switches;
    switches.SetSwitch(2, true);
    auto identity = MakeNetObject<cZRIdentification>(&switches, HW_FAILURE_NONE, nVDXUnitType::VDX_M_PEMBLE,
                                                     "VDX-M-Unit", "Offline VDX-M");
    auto enquiry = MakeNetObject<cCompletingDiscovery>(cLoopbackStack::kHost);
    ASSERT_TRUE(WaitUntil([&] { return enquiry->mDone.load(); }, 60000));

    {
        cPollLockGuard lock;
        EXPECT_TRUE(enquiry->IsBoxIdentificationFound());
        EXPECT_EQ(enquiry->GetUnitType(), nVDXUnitType::VDX_M_PEMBLE);
        EXPECT_STREQ(enquiry->GetVersionText(), "V1.41 - Rev. 78129");
        EXPECT_STREQ(enquiry->GetUnitName(), "Offline VDX-M");
        EXPECT_FALSE(enquiry->IsDHCPEnabled());
        EXPECT_STREQ(enquiry->GetIPAddress(), "192.168.1.90");
        EXPECT_STREQ(enquiry->GetGateway(), "192.168.1.254");
        EXPECT_STREQ(enquiry->GetDNS1(), "");
        EXPECT_STREQ(enquiry->GetLPCVersion(), "Unknown");
        EXPECT_TRUE(enquiry->GetDIPSwitch(3));
        EXPECT_FALSE(enquiry->GetDIPSwitch(1));
        EXPECT_EQ(enquiry->GetExpansionModuleType(), 63);
        EXPECT_EQ(enquiry->GetBootStatus(), 0);
    }

    // A rename sent by the editor reaches the unit's file.
    EXPECT_TRUE(enquiry->SetUnitName("Renamed"));
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(cFileLocations::UnitNameFilePath()) == "Renamed"; }, 60000));
    enquiry.reset();
    identity.reset();
}

} // namespace
