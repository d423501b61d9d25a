// Custom IP messages: the long message's wire form and its reader on outside bytes (table of
// versions, lengths, cut blocks and unterminated addresses, also under AddressSanitizer), "Custom
// IP Send" over the framework (store without sending, the status reply, sends on a set status,
// refused addresses, ten slots), and its senders' bytes against loopback TCP and UDP listeners,
// with senders that outlive their owner (also under ThreadSanitizer).
#include "Common/CustomIPMessageSender/CustomIPMessageLong.h"
#include "Common/CustomIPMessageSender/IPMessageSender.h"
#include "UnitFirmware/Core/Scenes/CustomIPSend.h"
#include "UnitFirmware/Core/Features/SoftControls/CustomSoftControls.h"

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using tBytes = std::vector<UBYTE>;
using vntest::cFrameworkScope;
using vntest::cRecordingNetObject;

/// A message's wire form: version 2 with a word length, version 1 with a byte length.
tBytes Wire(int version, UBYTE type, const std::string& address, UWORD port, const tBytes& data,
            int announcedLength = -1)
{
    tBytes bytes{type};
    for (int k = 0; k < 16; ++k)
        bytes.push_back(k < int(address.size()) ? UBYTE(address[size_t(k)]) : 0);
    bytes.push_back(UBYTE(port >> 8));
    bytes.push_back(UBYTE(port & 0xFF));
    const int length = announcedLength >= 0 ? announcedLength : int(data.size());
    if (version == 2)
        bytes.push_back(UBYTE(length >> 8));
    bytes.push_back(UBYTE(length & 0xFF));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

tBytes Pattern(int length, UBYTE seed = 1)
{
    tBytes bytes(static_cast<size_t>(length), 0);
    for (int k = 0; k < length; ++k)
        bytes[size_t(k)] = UBYTE(seed + 7 * k);
    return bytes;
}

cVNNetMessage MessageOf(const tBytes& payload)
{
    cVNNetMessage message;
    message.SetLength(UWORD(payload.size()));
    if (!payload.empty())
        std::memcpy(message.GetDataBuffer(), payload.data(), payload.size());
    return message;
}

/// Waits for a condition another thread makes true, within a bound.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 20000)
{
    return vntest::WaitWithoutEvents(done, milliseconds);
}

// ---- The long message's reader ----

struct sReadCase
{
    const char* what;
    int version;
    tBytes block;
    bool taken;
    const char* report; // nullptr: none
};

// Outside input: a bad version, a length above its version's limit, an address without a zero
// in its 16 bytes or a block shorter than the length it announces is refused whole, the held
// message and the position stay as they were.
TEST(CustomIPMessageLong, ReadsOnlyWholeMessagesOfItsVersion)
{
    tBytes unterminated = Wire(2, 1, "127.0.0.1", 9, Pattern(3));
    for (int k = 1; k <= 16; ++k)
        unterminated[size_t(k)] = '9';
    const sReadCase cases[] = {
        {"v2 of 1000 bytes", 2, Wire(2, 0, "10.1.2.3", 5000, Pattern(1000)), true, nullptr},
        {"v2 of 1001 bytes", 2, Wire(2, 0, "10.1.2.3", 5000, Pattern(1001)), false,
         "Length 1001 greater max allowed string length"},
        {"v1 of 50 bytes", 1, Wire(1, 1, "10.1.2.3", 5000, Pattern(50)), true, nullptr},
        {"v1 of 51 bytes", 1, Wire(1, 1, "10.1.2.3", 5000, Pattern(51)), false,
         "Length 51 greater max allowed string length"},
        {"v2 of 0 bytes", 2, Wire(2, 1, "192.168.0.1", 1, {}), true, nullptr},
        {"version 3", 3, Wire(2, 0, "10.1.2.3", 5000, Pattern(4)), false, "Invalid Version"},
        {"a cut header", 2, tBytes(20, 0), false, "shorter than its 21-byte header"},
        {"data cut short", 2, Wire(2, 0, "10.1.2.3", 5000, Pattern(10), 11), false,
         "announces 11 bytes, the block holds 10"},
        {"v1 data cut short", 1, Wire(1, 0, "10.1.2.3", 5000, Pattern(10), 40), false,
         "announces 40 bytes, the block holds 10"},
        {"an address without its zero", 2, unterminated, false, "address without an end"},
    };
    for (const sReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        sCustomIPMessageLong held;
        held.mSendType = 1;
        std::strcpy(held.mAddress, "1.1.1.1");
        held.mPort = 77;
        held.mLength = 2;
        held.mData[0] = 0xAA;
        held.mData[1] = 0xBB;
        const tBytes framed = [&] {
            tBytes bytes{0xEE, 0xEE}; // the block starts at position 2
            bytes.insert(bytes.end(), c.block.begin(), c.block.end());
            return bytes;
        }();
        const cVNNetMessage message = MessageOf(framed);
        int position = 2;
        std::unique_ptr<vntest::cExpectErrorTraces> report;
        if (c.report)
            report = std::make_unique<vntest::cExpectErrorTraces>(c.report, 1);
        EXPECT_EQ(held.FromMessage(message, position, c.version), c.taken);
        if (c.taken) {
            EXPECT_EQ(position, int(framed.size()));
            EXPECT_EQ(held.mSendType, c.block[0]);
            EXPECT_STREQ(held.mAddress, reinterpret_cast<const char*>(&c.block[1]));
            EXPECT_EQ(held.mPort, UWORD((c.block[17] << 8) | c.block[18]));
            const int header = c.version == 2 ? 21 : 20;
            EXPECT_EQ(held.mLength, c.block.size() - size_t(header));
            EXPECT_EQ(tBytes(held.mData, held.mData + held.mLength), tBytes(c.block.begin() + header, c.block.end()));
        } else {
            EXPECT_EQ(position, 2);
            EXPECT_EQ(held.mSendType, 1);
            EXPECT_STREQ(held.mAddress, "1.1.1.1");
            EXPECT_EQ(held.mPort, 77);
            EXPECT_EQ(held.mLength, 2);
            EXPECT_EQ(held.mData[1], 0xBB);
        }
    }
}

// The second version's form, at a position, and read back.
TEST(CustomIPMessageLong, PacksTheSecondVersionsForm)
{
    sCustomIPMessageLong message;
    message.mSendType = 1;
    std::strcpy(message.mAddress, "192.168.10.200");
    message.mPort = 0x1F90;
    message.mLength = 10;
    const tBytes data = Pattern(10, 3);
    std::memcpy(message.mData, data.data(), data.size());
    cVNNetMessage packed;
    packed.SetLength(1);
    packed.SetDataBufferUBYTE(2, 0);
    int position = 1;
    message.PackMessage(packed, position);
    EXPECT_EQ(position, 32);
    ASSERT_EQ(packed.GetLength(), 32);
    tBytes expected{2};
    const tBytes wire = Wire(2, 1, "192.168.10.200", 0x1F90, data);
    expected.insert(expected.end(), wire.begin(), wire.end());
    EXPECT_EQ(tBytes(packed.GetDataBuffer(), packed.GetDataBuffer() + 32), expected);
    sCustomIPMessageLong back;
    int at = 1;
    ASSERT_TRUE(back.FromMessage(packed, at, 2));
    EXPECT_EQ(tBytes(back.mData, back.mData + back.mLength), data);
}

// Random and mutated blocks never read past the message (run under AddressSanitizer).
TEST(CustomIPMessageLong, RandomBlocksAreReadOrRefusedWithinTheMessage)
{
    vntest::cExpectErrorTraces reports; // refusals are reported; which ones is the draw's
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 3000; ++round) {
        tBytes block = Wire(1 + round % 2, UBYTE(next() % 3), "10.0.0.1", UWORD(next()), Pattern(int(next() % 60)));
        const int flips = int(next() % 4);
        for (int f = 0; f < flips; ++f)
            block[next() % block.size()] = UBYTE(next());
        block.resize(next() % (block.size() + 1));
        const cVNNetMessage message = MessageOf(block);
        sCustomIPMessageLong read;
        int position = 0;
        if (read.FromMessage(message, position, 1 + round % 2)) {
            EXPECT_LE(position, int(block.size()));
            EXPECT_NE(std::memchr(read.mAddress, 0, sizeof read.mAddress), nullptr);
        } else {
            EXPECT_EQ(position, 0);
        }
    }
}

// ---- "Custom IP Send" and its senders ----

class CustomIPSendBench : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mUdp.bind(QHostAddress(QHostAddress::LocalHost), 0));
        ASSERT_TRUE(mTcp.listen(QHostAddress::LocalHost, 0));
        mSend = MakeNetObject<cCustomIPSend>(cCustomIPSend::kName);
    }
    void TearDown() override
    {
        mSend.reset();
        cIPMessageSenderHolder::Instance().WaitForAll();
    }

    void SendToObject(UWORD method, const tBytes& payload)
    {
        cVNNetMessage message = MessageOf(payload);
        message.SetConnectionId(0);
        message.SetDestination(mSend->GetHandle());
        message.SetSource(mClient.GetHandle());
        message.SetMethod(method);
        SyscallSendMessage(message);
        cFrameworkScope::PollAll();
    }
    /// A status block (version byte and message) as a scene holds it.
    static tBytes Status(int version, const tBytes& wire)
    {
        tBytes block{UBYTE(version)};
        block.insert(block.end(), wire.begin(), wire.end());
        return block;
    }
    UWORD UdpPort() const { return mUdp.localPort(); }
    UWORD TcpPort() const { return mTcp.serverPort(); }
    /// The next datagram on the UDP listener.
    tBytes Datagram()
    {
        if (!mUdp.hasPendingDatagrams() && !mUdp.waitForReadyRead(20000))
            return {};
        QByteArray data(int(mUdp.pendingDatagramSize()), 0);
        mUdp.readDatagram(data.data(), data.size());
        return tBytes(data.begin(), data.end());
    }
    /// Everything one TCP peer sends until it disconnects.
    tBytes TcpReceived()
    {
        if (!mTcp.hasPendingConnections() && !mTcp.waitForNewConnection(20000))
            return {};
        std::unique_ptr<QTcpSocket> peer(mTcp.nextPendingConnection());
        QByteArray data;
        while (peer->state() == QAbstractSocket::ConnectedState && peer->waitForReadyRead(20000))
            data += peer->readAll();
        data += peer->readAll();
        return tBytes(data.begin(), data.end());
    }
    bool SendersEnd()
    {
        return WaitFor([this] {
            cPollLockGuard lock;
            return mSend->RunningSenders() == 0;
        });
    }

    vntest::cRecordingEventLogger mLog;
    cFrameworkScope mFramework{false};
    cRecordingNetObject mClient{"Custom IP Test Client", 4};
    QUdpSocket mUdp;
    QTcpServer mTcp;
    tNetObjectPtr<cCustomIPSend> mSend;
};

// Command 0 stores without sending; the status reply is always version 2 (a 10-byte message
// gives 32 bytes); a recall (14) or restore (10) sends by UDP or TCP exactly the data bytes.
TEST_F(CustomIPSendBench, StoresRepliesAndSendsTheHeldMessage)
{
    const tBytes data = Pattern(10, 9);
    SendToObject(256, Wire(2, 1, "127.0.0.1", UdpPort(), data));
    EXPECT_EQ(mSend->RunningSenders(), 0) << "command 0 never sends";
    EXPECT_FALSE(mUdp.waitForReadyRead(300));

    SendToObject(M_ALL_GET_CURRENT_STORE, {});
    ASSERT_EQ(mClient.CountReceived(M_REPLY_OK), 1);
    const tBytes reply = mClient.Received().back().payload;
    EXPECT_EQ(reply, Status(2, Wire(2, 1, "127.0.0.1", UdpPort(), data)));
    EXPECT_EQ(reply.size(), 32u);

    SendToObject(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Status(1, Wire(1, 1, "127.0.0.1", UdpPort(), Pattern(50, 4))));
    EXPECT_EQ(Datagram(), Pattern(50, 4));
    SendToObject(M_ALL_GET_CURRENT_STORE, {});
    EXPECT_EQ(mClient.Received().back().payload, Status(2, Wire(2, 1, "127.0.0.1", UdpPort(), Pattern(50, 4))))
        << "a first-version block is replied in the second";

    SendToObject(M_ALL_SET_CURRENT_STORE, Status(2, Wire(2, 0, "127.0.0.1", TcpPort(), Pattern(1000, 2))));
    EXPECT_EQ(TcpReceived(), Pattern(1000, 2));
    EXPECT_TRUE(SendersEnd());
}

// Refused blocks keep the held message and send nothing; length 0 is held and never sent;
// another version is reported.
TEST_F(CustomIPSendBench, RefusedAndEmptyMessagesSendNothing)
{
    SendToObject(256, Wire(2, 1, "127.0.0.1", UdpPort(), Pattern(5)));
    {
        vntest::cExpectErrorTraces reports("Length 1001 greater max allowed string length", 1);
        SendToObject(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED,
                     Status(2, Wire(2, 1, "127.0.0.1", UdpPort(), Pattern(1001))));
    }
    {
        vntest::cExpectErrorTraces reports("Length 51 greater max allowed string length", 1);
        SendToObject(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Status(1, Wire(1, 1, "127.0.0.1", UdpPort(), Pattern(51))));
    }
    {
        vntest::cExpectErrorTraces reports("Mismatched version numbers: 3", 1);
        SendToObject(M_ALL_SET_CURRENT_STORE, Status(3, Wire(2, 1, "127.0.0.1", UdpPort(), Pattern(5))));
    }
    {
        vntest::cExpectErrorTraces reports("announces 9 bytes", 1);
        SendToObject(M_ALL_SET_CURRENT_STORE, Status(2, Wire(2, 1, "127.0.0.1", UdpPort(), Pattern(5), 9)));
    }
    EXPECT_EQ(mSend->RunningSenders(), 0);
    EXPECT_EQ(mSend->HeldMessage().mLength, 5) << "the held message stays";
    SendToObject(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Status(2, Wire(2, 1, "127.0.0.1", UdpPort(), {})));
    EXPECT_EQ(mSend->HeldMessage().mLength, 0);
    EXPECT_EQ(mSend->RunningSenders(), 0) << "length 0 is never sent";
    EXPECT_FALSE(mUdp.waitForReadyRead(300));
}

// Only dotted IPv4 texts are sent to: two dots, a host name and three dots that are no address
// are refused on the sender's thread.
TEST_F(CustomIPSendBench, OnlyDottedAddressesAreSentTo)
{
    const char* refused[] = {"127.0.1", "localhost", "300.0.0.1", "1.2.3.4.5", "127..0.1"};
    for (const char* address : refused) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(cIPMessageSenderBase::IsStringADottedIPAddress(address));
        vntest::cExpectErrorTraces report(std::string("Invalid IP address - ") + address, 1);
        SendToObject(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Status(2, Wire(2, 1, address, UdpPort(), Pattern(3))));
        EXPECT_TRUE(SendersEnd());
    }
    EXPECT_TRUE(cIPMessageSenderBase::IsStringADottedIPAddress("127.0.0.1"));
    EXPECT_FALSE(mUdp.waitForReadyRead(300)) << "nothing reached the listener";
    {
        vntest::cExpectErrorTraces report("Unknown send type = 7", 1);
        SendToObject(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Status(2, Wire(2, 7, "127.0.0.1", UdpPort(), Pattern(3))));
        EXPECT_TRUE(SendersEnd());
    }
}

// Eleven recalls within a second to a TCP listener that never reads: ten senders run, the
// eleventh finds no slot and is reported; once they end the slots are used again.
TEST_F(CustomIPSendBench, TenSendersAtATime)
{
    for (int k = 0; k < 11; ++k)
        SendToObject(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED,
                     Status(2, Wire(2, 0, "127.0.0.1", TcpPort(), Pattern(20, UBYTE(k)))));
    EXPECT_EQ(mSend->RunningSenders(), 10);
    EXPECT_TRUE(mLog.Contains("No room for IP Message Sender"));
    EXPECT_TRUE(SendersEnd());
    SendToObject(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Status(2, Wire(2, 0, "127.0.0.1", TcpPort(), Pattern(20))));
    EXPECT_EQ(mSend->RunningSenders(), 1) << "a finished sender's slot is used again";
    EXPECT_TRUE(SendersEnd());
}

// Senders still running when their owner goes are kept by the holder, which deletes each when
// it ends; the bytes still arrive.
TEST_F(CustomIPSendBench, SendersOutliveTheirOwner)
{
    for (int k = 0; k < 3; ++k)
        SendToObject(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED,
                     Status(2, Wire(2, 0, "127.0.0.1", TcpPort(), Pattern(8, UBYTE(k)))));
    ASSERT_EQ(mSend->RunningSenders(), 3);
    mSend.reset();
    EXPECT_GT(cIPMessageSenderHolder::Instance().Pending(), 0);
    std::vector<tBytes> received;
    for (int k = 0; k < 3; ++k)
        received.push_back(TcpReceived());
    cIPMessageSenderHolder::Instance().WaitForAll();
    EXPECT_EQ(cIPMessageSenderHolder::Instance().Pending(), 0);
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<tBytes>{Pattern(8, 0), Pattern(8, 1), Pattern(8, 2)}));
}

// The short sender of a soft switch: the first length bytes, by UDP; a sender given to the
// holder after it finished is deleted at once.
TEST_F(CustomIPSendBench, TheShortSenderSendsItsBytes)
{
    cSoftControlSetting::sCustomIPMessage message{};
    message.mSendType = cSoftControlSetting::SEND_UDP;
    std::strcpy(message.mAddress, "127.0.0.1");
    message.mPort = UdpPort();
    message.mLength = 6;
    const tBytes data = Pattern(50, 5);
    std::memcpy(message.mData, data.data(), data.size());
    std::unique_ptr<cIPMessageSenderBase> sender = std::make_unique<cIPMessageSender>(message);
    EXPECT_EQ(Datagram(), Pattern(6, 5));
    ASSERT_TRUE(WaitFor([&] { return sender->IsFinished(); }));
    cIPMessageSenderHolder::Instance().Adopt(std::move(sender));
    cIPMessageSenderHolder::Instance().WaitForAll();
    EXPECT_EQ(cIPMessageSenderHolder::Instance().Pending(), 0);
}

// An "IP Control" soft switch: nothing on the other edge or with an empty message; six presses
// against a TCP listener that never reads run five senders and report the sixth; a finished
// sender's slot is used again; senders still running when the switch goes are left to the
// holder and their bytes still arrive.
TEST_F(CustomIPSendBench, AnIPControlSwitchSendsOnFiveSenders)
{
    cSoftControlSetting::sCustomIPMessage message{};
    message.mSendType = cSoftControlSetting::SEND_TCP;
    std::strcpy(message.mAddress, "127.0.0.1");
    message.mPort = TcpPort();
    const auto press = [](cCustomIPMessageSoftSwitch& key, bool state) {
        cPollLockGuard lock;
        key.SwitchStateChanged(state);
    };
    {
        cCustomIPMessageSoftSwitch empty("IP Key Empty", true, message);
        press(empty, true);
        EXPECT_EQ(empty.RunningSenders(), 0) << "an empty message sends nothing";
    }
    message.mLength = 4;
    const tBytes data = Pattern(4, 3);
    std::memcpy(message.mData, data.data(), data.size());
    auto key = std::make_unique<cCustomIPMessageSoftSwitch>("IP Key", true, message);
    press(*key, false);
    EXPECT_EQ(key->RunningSenders(), 0) << "the release does nothing on a press key";
    for (int k = 0; k < 6; ++k)
        press(*key, true);
    EXPECT_EQ(key->RunningSenders(), 5);
    EXPECT_TRUE(mLog.Contains("No room for IP Message Sender"));
    EXPECT_TRUE(WaitFor([&] { return key->RunningSenders() == 0; }));
    press(*key, true);
    EXPECT_EQ(key->RunningSenders(), 1) << "a finished sender's slot is used again";
    {
        cPollLockGuard lock;
        key.reset();
    }
    std::vector<tBytes> received;
    for (int k = 0; k < 6; ++k)
        received.push_back(TcpReceived());
    cIPMessageSenderHolder::Instance().WaitForAll();
    EXPECT_EQ(received, std::vector<tBytes>(6, data)) << "five, then one more after the slots freed";
}

} // namespace
