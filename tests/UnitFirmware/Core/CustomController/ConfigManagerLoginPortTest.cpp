// A stranger guessing custom-controller logins on the offline unit's port: a raw peer from a
// loopback address of its own asks for salts and sends wrong credentials as fast as its socket
// takes them. Wrong logins are answered late, the later the more the address tries, and the
// address is logged once with its count; the right login still gets in.
#include "CustomController/Global/ConfigManager.h"
#include "CustomController/Global/CustomControllerProtocol.h"
#include "UnitFirmware/Core/CustomController/ConfigManagerOrvel.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/RawUnitPeer.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ConfigManagerLoginPortTest {
namespace {

using namespace CustomController;
using vntest::cRawUnitPeer;
using vntest::WaitUntil;

constexpr int kWaitMs = 60000;

QByteArray Hashed(const std::string& text, const QByteArray& salt)
{
    return cConfigManager::SaltHash(cConfigManager::Hash(QByteArray::fromStdString(text)), salt).toBase64() + '\0';
}

/// A raw login client: one source handle per attempt, so that many run at once.
class cLoginPeer : public cRawUnitPeer
{
public:
    cLoginPeer(quint16 port, const char* address)
        : cRawUnitPeer(port, address)
    {
    }
    bool Join()
    {
        if (!IsConnected() || !Hello())
            return false;
        mService = Find(cConfigManager::kName);
        return mService != 0;
    }
    /// A salt request and, right behind it, credentials from handle, without waiting for either
    /// answer.
    QByteArray Attempt(uint16_t handle, const QByteArray& credentials) const
    {
        return Frame(mService, handle, M_AUTHENTICATE, QByteArray()) +
               Frame(mService, handle, M_AUTHENTICATE_PART2, credentials);
    }
    /// The answers to credentials (failures, or successes that carry no salt) that came so far.
    int Answers(uint16_t method)
    {
        Read();
        int count = 0;
        for (const vntest::sPeerFrame& frame : Frames())
            count += frame.mMethod == method && frame.mSource == mService && frame.mPayload.isEmpty();
        return count;
    }
    /// Logs in from handle with a salt it waits for; the answer's method, 0 when none came.
    uint16_t LogIn(uint16_t handle, const std::string& user, const std::string& password)
    {
        const size_t before = Frames().size();
        Send(Frame(mService, handle, M_AUTHENTICATE, QByteArray()));
        QByteArray salt;
        WaitUntil(
            [&] {
                Read();
                for (size_t i = before; i < Frames().size(); ++i)
                    if (Frames()[i].mDestination == handle && Frames()[i].mMethod == M_REPLY_OK)
                        salt = QByteArray::fromBase64(Frames()[i].mPayload.left(Frames()[i].mPayload.indexOf('\0')));
                return !salt.isEmpty();
            },
            kWaitMs);
        if (salt.isEmpty())
            return 0;
        const size_t asked = Frames().size();
        Send(Frame(mService, handle, M_AUTHENTICATE_PART2, Hashed(user, salt) + Hashed(password, salt)));
        uint16_t answer = 0;
        WaitUntil(
            [&] {
                Read();
                for (size_t i = asked; i < Frames().size(); ++i)
                    if (Frames()[i].mDestination == handle)
                        answer = Frames()[i].mMethod;
                return answer != 0;
            },
            kWaitMs);
        return answer;
    }

private:
    uint16_t mService = 0;
};

// Wrong logins used to be answered at once (605 a second to one unpaced peer) with nothing logged.
TEST(ConfigManagerLoginPort, WrongLoginsAreAnsweredLateAndLoggedOncePerAddress)
{
    vntest::cRecordingEventLogger log;
    vntest::cLoopbackStack stack;
    ASSERT_TRUE(stack.IsListening());
    std::unique_ptr<cZRBox> root = vntest::BuildOfflineUnit(nVDXUnitType::VDX_T_TAVISH, true);
    std::string blank;
    {
        cPollLockGuard lock;
        blank = root->CustomControllerConfigManager()->UserPassword(0);
    }
    {
        cLoginPeer stranger(stack.ServerPort(), "127.0.0.21");
        ASSERT_TRUE(stranger.Join());
        const QByteArray junk = QByteArray(64, 'j').toBase64() + '\0';
        QByteArray attempts;
        for (uint16_t handle = 100; handle < 600; ++handle)
            attempts += stranger.Attempt(handle, junk + junk);
        QElapsedTimer sent;
        sent.start();
        ASSERT_TRUE(stranger.Send(attempts));
        ASSERT_TRUE(WaitUntil([&] { return stranger.Answers(M_REPLY_FAIL) >= 1; }, kWaitMs));
        EXPECT_GE(sent.elapsed(), 1000) << "the first answer came before its wait";
        ASSERT_TRUE(WaitUntil([&] { return stranger.Answers(M_REPLY_FAIL) >= 2; }, kWaitMs));
        EXPECT_LE(stranger.Answers(M_REPLY_FAIL), 4) << "answered as fast as asked";
        EXPECT_EQ(stranger.Answers(M_REPLY_OK), 0);
        // It goes while answers wait for it.
    }
    {
        // The administrator from the same address gets in (once the address's wait is over).
        cLoginPeer admin(stack.ServerPort(), "127.0.0.21");
        ASSERT_TRUE(admin.Join());
        EXPECT_EQ(admin.LogIn(700, "Admin", blank), M_REPLY_OK);
    }
    EXPECT_FALSE(log.Contains("refused from 127.0.0.21")) << "logged per guess";
    root->DestroyTCPMIDIServerThread();
    {
        cPollLockGuard lock;
        root.reset();
    }
    int lines = 0;
    for (const auto& report : log.Reports())
        lines += report.text.contains("refused from 127.0.0.21 ");
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(log.Contains("Custom controller login: 500 refused from 127.0.0.21 "));
}

} // namespace
} // namespace ConfigManagerLoginPortTest
