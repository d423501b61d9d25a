// Strangers on the unit port against the offline unit's "Update Uploader": raw peers that connect
// from loopback addresses of their own, speak the wire format and send as fast as their sockets
// take it. The folder takes only the package, from the connection that sent the password; an
// upload begun or cancelled leaves nothing else in it; a peer that leaves mid-transfer blocks
// nobody; wrong passwords are answered late, the later the more an address tries, and each
// address is logged once with its count.
#include "UnitFirmware/Core/System/UpdateUploader.h"

#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/Root/ZRBox.h"
#include "UnitFirmware/Core/System/UserProfileManager.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/RawUnitPeer.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace UpdateUploaderPortTest {
namespace {

using U = cUpdateUploader;
using vntest::cRawUnitPeer;
using vntest::WaitUntil;

constexpr int kWaitMs = 60000;
constexpr uint16_t kPeerHandle = 7;
const char* const kOfflineText =
    "Error: Could not extract firmware 1 RunShellCommand only supported on LinuxCould not extract firmware";

QByteArray Word(uint16_t value)
{
    return QByteArray(1, char(value >> 8)) + char(value & 0xFF);
}

QByteArray Long(uint32_t value)
{
    return Word(uint16_t(value >> 16)) + Word(uint16_t(value));
}

/// The file transfer's messages for a file: the header (its length, the message count, the size
/// and the name) with the first bytes, then the rest in pieces of 40000.
std::vector<QByteArray> FileMessages(const QByteArray& name, const QByteArray& content)
{
    const int headerLength = name.size() + 9;
    const int total = content.size() + headerLength;
    const uint16_t count = uint16_t(std::ceil(double(total) / 40000.0));
    const int first = std::min(total, 40000) - headerLength;
    std::vector<QByteArray> messages{Word(uint16_t(headerLength)) + Word(count) + Long(uint32_t(content.size())) +
                                     name + '\0' + content.left(first)};
    for (int at = first; at < content.size(); at += 40000)
        messages.push_back(content.mid(at, 40000));
    return messages;
}

QByteArray Package(int size, char fill)
{
    return QByteArray(size, fill);
}

/// A raw peer of the uploader: its answers (4099, 4100) subscribed, its replies counted.
class cUploaderPeer : public cRawUnitPeer
{
public:
    cUploaderPeer(quint16 port, const char* address)
        : cRawUnitPeer(port, address)
    {
    }

    /// Hello, the uploader found, its answers subscribed; false when any step failed.
    bool Join()
    {
        if (!IsConnected() || !Hello())
            return false;
        mUploader = Find(U::kName);
        if (mUploader == 0)
            return false;
        for (uint16_t method : {uint16_t(U::M_READY_TO_BEGIN), uint16_t(U::M_CANNOT_BEGIN)})
            Send(Frame(mUploader, kPeerHandle, 6 /* add to inform list */,
                       Word(0) + Word(kPeerHandle) + Word(method) + Word(method) + QByteArray(2, '\0')));
        return Synced();
    }

    /// Everything sent so far has been dispatched: the registry's answer to a find comes after it.
    bool Synced() { return Find(U::kName, kPeerHandle + 1) != 0; }

    void SendMessage(uint16_t method, const QByteArray& payload)
    {
        Send(Frame(mUploader, kPeerHandle, method, payload));
    }
    void Password(uint32_t hash) { SendMessage(U::M_ADMIN_PASSWORD, Long(hash)); }

    /// Sends the messages one at a time, each after the reply to the one before, as a file
    /// sender does, and stops at a refusal; the replies' methods.
    std::vector<uint16_t> Upload(const std::vector<QByteArray>& messages)
    {
        std::vector<uint16_t> replies;
        for (const QByteArray& message : messages) {
            const size_t before = Replies().size();
            SendMessage(U::M_FILE_CHUNK, message);
            if (!WaitUntil(
                    [&] {
                        Read();
                        return Replies().size() > before;
                    },
                    kWaitMs))
                break;
            replies.push_back(Replies().back());
            if (replies.back() != 2)
                break;
        }
        return replies;
    }

    std::vector<uint16_t> Replies() const
    {
        std::vector<uint16_t> methods;
        for (const vntest::sPeerFrame& frame : Frames())
            if (frame.mDestination == kPeerHandle && (frame.mMethod == 2 || frame.mMethod == 3))
                methods.push_back(frame.mMethod);
        return methods;
    }

    /// The texts of the uploader's "cannot begin" answers to this peer.
    std::vector<std::string> CannotBegin()
    {
        Read();
        std::vector<std::string> texts;
        for (const vntest::sPeerFrame& frame : Received(U::M_CANNOT_BEGIN, kPeerHandle))
            texts.push_back(frame.mPayload.left(frame.mPayload.indexOf('\0')).toStdString());
        return texts;
    }

    bool WaitForCannotBegin(size_t count)
    {
        return WaitUntil([&] { return CannotBegin().size() >= count; }, kWaitMs);
    }

private:
    uint16_t mUploader = 0;
};

/// An offline 16-channel unit serving its port on 127.0.0.1, built and ended as the program
/// does.
class UpdateUploaderPort : public ::testing::Test
{
protected:
    UpdateUploaderPort()
    {
        mRoot = vntest::BuildOfflineUnit(nVDXUnitType::VDX_T_TAVISH, true);
        cPollLockGuard lock;
        mAdminHash = mRoot->UserProfileManager()->GetUserProfile(0).GetPasswordHash();
        QDir(Base()).removeRecursively();
    }
    ~UpdateUploaderPort() override { EndUnit(); }

    void EndUnit()
    {
        if (!mRoot)
            return;
        mRoot->DestroyTCPMIDIServerThread();
        cPollLockGuard lock;
        mRoot.reset();
    }

    static QString Base() { return cFileLocations::FirmwareUpdateBase(); }
    static QStringList FolderEntries()
    {
        return QDir(Base()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    quint16 Port() const { return mStack.ServerPort(); }
    /// The unit's table holds no connection from address any more.
    bool Gone(const char* address) const
    {
        return WaitUntil([&] { return mStack.Table()->GetConnectionIDFromHostName(address) == 0xFFFF; }, kWaitMs);
    }

    vntest::cRecordingEventLogger mLog;
    vntest::cLoopbackStack mStack;
    std::unique_ptr<cZRBox> mRoot;
    ULONG mAdminHash = 0;
};

// A peer without the password used to leave the markers the unit's start-up acts on (and that the
// report after a restart shows), or any file under any name, in the update folder.
TEST_F(UpdateUploaderPort, OnlyThePackagesNameIsTaken)
{
    vntest::cExpectErrorTraces refused("(.*)Firmware upload from connection [0-9]+ refused(.*)");
    cUploaderPeer stranger(Port(), "127.0.0.2");
    ASSERT_TRUE(stranger.Join());
    const char* const names[] = {".reboot_required", ".update_requested", ".dsp_update_on_boot_requested", "notes.txt"};
    for (const char* name : names) {
        const QByteArray content = QByteArray(name) == "notes.txt" ? Package(100000, 'n') : QByteArray();
        EXPECT_EQ(stranger.Upload(FileMessages(name, content)), std::vector<uint16_t>{3}) << name;
    }
    ASSERT_TRUE(stranger.WaitForCannotBegin(4));
    EXPECT_EQ(stranger.CannotBegin(), std::vector<std::string>(4, "Error: File upload error"));
    EXPECT_TRUE(FolderEntries().isEmpty()) << FolderEntries().join(' ').toStdString();
    // The restart report reads no marker.
    cPollLockGuard lock;
    EXPECT_EQ(mRoot->UpdateUploader()->RestartReport().at(1), 0);
}

// Files of other names used to stay for good, so that a few uploads filled the disk.
TEST_F(UpdateUploaderPort, AnUploadBegunOrCancelledLeavesNothingElseInTheFolder)
{
    const auto plant = [] {
        QDir().mkpath(Base() + "old/deeper");
        for (const char* name : {"notes.txt", ".update_requested", "old/deeper/x.bin"}) {
            QFile file(Base() + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(20000, 'x'));
        }
    };
    plant();
    cUploaderPeer admin(Port(), "127.0.0.3");
    ASSERT_TRUE(admin.Join());
    admin.Password(mAdminHash);
    const std::vector<QByteArray> messages = FileMessages("Firmware.tar.xz", Package(100000, 'p'));
    ASSERT_EQ(admin.Upload({messages[0]}), std::vector<uint16_t>{2});
    EXPECT_EQ(FolderEntries(), QStringList{"Firmware.tar.xz"});

    plant();
    admin.SendMessage(U::M_CANCEL, QByteArray());
    ASSERT_TRUE(admin.Synced());
    EXPECT_TRUE(FolderEntries().isEmpty()) << FolderEntries().join(' ').toStdString();
}

// One peer's password used to authorise every other peer, and outlived its connection.
TEST_F(UpdateUploaderPort, APasswordAuthorisesOnlyItsOwnConnection)
{
    const std::vector<QByteArray> messages = FileMessages("Firmware.tar.xz", Package(100000, 'p'));
    cUploaderPeer admin(Port(), "127.0.0.4");
    ASSERT_TRUE(admin.Join());
    admin.Password(mAdminHash);
    ASSERT_TRUE(admin.Synced());

    cUploaderPeer other(Port(), "127.0.0.4");
    ASSERT_TRUE(other.Join());
    EXPECT_EQ(other.Upload(messages), std::vector<uint16_t>(3, 2));
    ASSERT_TRUE(other.WaitForCannotBegin(1));
    EXPECT_EQ(other.CannotBegin(), std::vector<std::string>{"Error: Authentication Error"});
    EXPECT_TRUE(FolderEntries().isEmpty()) << FolderEntries().join(' ').toStdString();

    // The password's own connection is served.
    EXPECT_EQ(admin.Upload(messages), std::vector<uint16_t>(3, 2));
    ASSERT_TRUE(admin.WaitForCannotBegin(1));
    EXPECT_EQ(admin.CannotBegin(), std::vector<std::string>{kOfflineText});
    admin.SendMessage(U::M_CANCEL, QByteArray());
    admin.Password(mAdminHash);
    ASSERT_TRUE(admin.Synced());

    // Its connection ends, and the authorisation with it: the next connection (which may well be
    // given the same id) has none.
    admin.Close();
    other.Close();
    ASSERT_TRUE(Gone("127.0.0.4"));
    cUploaderPeer next(Port(), "127.0.0.4");
    ASSERT_TRUE(next.Join());
    EXPECT_EQ(next.Upload(messages), std::vector<uint16_t>(3, 2));
    ASSERT_TRUE(next.WaitForCannotBegin(1));
    EXPECT_EQ(next.CannotBegin(), std::vector<std::string>{"Error: Authentication Error"});
}

// A peer that went after its first chunk used to leave the transfer open: the next peer's
// package was appended to its part, so the unit never had the package it was sent.
TEST_F(UpdateUploaderPort, APeerThatLeavesMidTransferBlocksNobody)
{
    {
        cUploaderPeer leaving(Port(), "127.0.0.5");
        ASSERT_TRUE(leaving.Join());
        leaving.Password(mAdminHash);
        ASSERT_EQ(leaving.Upload({FileMessages("Firmware.tar.xz", Package(100000, 'a'))[0]}), std::vector<uint16_t>{2});
    }
    ASSERT_TRUE(Gone("127.0.0.5"));
    EXPECT_TRUE(FolderEntries().isEmpty()) << FolderEntries().join(' ').toStdString();

    const QByteArray package = Package(100000, 'b');
    cUploaderPeer next(Port(), "127.0.0.6");
    ASSERT_TRUE(next.Join());
    next.Password(mAdminHash);
    EXPECT_EQ(next.Upload(FileMessages("Firmware.tar.xz", package)), std::vector<uint16_t>(3, 2));
    ASSERT_TRUE(next.WaitForCannotBegin(1));
    EXPECT_EQ(next.CannotBegin(), std::vector<std::string>{kOfflineText});
    QFile received(Base() + "Firmware.tar.xz");
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_TRUE(received.readAll() == package) << "the package is not what the peer sent";
}

// Wrong passwords used to be answered at once (41,307 a second to one unpaced peer) with nothing
// logged. Each is answered after a wait that doubles per address, whichever connection of the
// address it comes on; guesses sent without waiting for the answers are held or dropped; each
// address is logged once, with its count, when the unit ends.
TEST_F(UpdateUploaderPort, WrongPasswordsAreAnsweredLateAndLoggedOncePerAddress)
{
    // An unpaced peer: a thousand guesses in one go.
    QElapsedTimer sent;
    cUploaderPeer flood(Port(), "127.0.0.7");
    ASSERT_TRUE(flood.Join());
    sent.start();
    for (uint32_t i = 0; i < 1000; ++i)
        flood.SendMessage(U::M_ADMIN_PASSWORD, Long(mAdminHash + 1 + i));
    ASSERT_TRUE(flood.WaitForCannotBegin(1));
    EXPECT_GE(sent.elapsed(), 1000) << "the first answer came before its wait";
    ASSERT_TRUE(flood.WaitForCannotBegin(2));
    EXPECT_LE(flood.CannotBegin().size(), 4u) << "answered as fast as asked";
    for (const std::string& text : flood.CannotBegin())
        EXPECT_EQ(text, "Incorrect Admin password");
    // Its answers still wait when it goes.
    flood.Close();

    // Another address, one guess at a time on two connections in turn: the second waits twice as
    // long, as the address's count goes on whatever the connection.
    {
        cUploaderPeer first(Port(), "127.0.0.8");
        ASSERT_TRUE(first.Join());
        first.Password(mAdminHash ^ 1u);
        ASSERT_TRUE(first.WaitForCannotBegin(1));
    }
    cUploaderPeer second(Port(), "127.0.0.8");
    ASSERT_TRUE(second.Join());
    sent.restart();
    second.Password(mAdminHash ^ 2u);
    ASSERT_TRUE(second.WaitForCannotBegin(1));
    EXPECT_GE(sent.elapsed(), 2000) << "the second guess of the address was answered after the first's wait";
    // The right password is taken at once once the answer came.
    second.Password(mAdminHash);
    ASSERT_TRUE(second.Synced());
    {
        cPollLockGuard lock;
        EXPECT_EQ(mRoot->UpdateUploader()->AuthorisedConnections(), 1u);
    }
    second.Close();

    EXPECT_FALSE(mLog.Contains("refused from 127.0.0.7")) << "logged per guess";
    EndUnit();
    int lines7 = 0;
    int lines8 = 0;
    for (const auto& report : mLog.Reports()) {
        lines7 += report.text.contains("refused from 127.0.0.7 ");
        lines8 += report.text.contains("refused from 127.0.0.8 ");
    }
    EXPECT_EQ(lines7, 1);
    EXPECT_EQ(lines8, 1);
    EXPECT_TRUE(mLog.Contains("Update Uploader admin password: 1000 refused from 127.0.0.7 "));
    EXPECT_TRUE(mLog.Contains("Update Uploader admin password: 2 refused from 127.0.0.8 "));
}

} // namespace
} // namespace UpdateUploaderPortTest
