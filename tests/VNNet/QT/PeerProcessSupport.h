#pragma once

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/QT/FrameworkLifecycle.h"
#include "VNNet/QT/NetworkConnection.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QStringList>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vntest {

/// Heartbeat settings for tests: fast, but slack enough that a loaded machine never misses 30 ticks.
inline sLostCommsSettings Heartbeat(int periodMs = 100, UBYTE timeToLive = 30)
{
    sLostCommsSettings settings;
    settings.mPeriodMs = periodMs;
    settings.mTimeToLive = timeToLive;
    return settings;
}

/// The test process's own stack as the program runs it, through the program's start and stop
/// sequence: the connection table (made through InitialiseSyscall), the heartbeat, the registry
/// with its Syscall and tick threads. Without ticks, the test posts each tick itself.
class cLocalStack
{
public:
    explicit cLocalStack(const sLostCommsSettings& heartbeat = Heartbeat(), bool ticks = true)
        : mFramework(Settings(heartbeat, ticks))
    {
        mFramework.Start();
    }

    cNetworkConnection* Table() const { return mFramework.Table(); }
    /// Outgoing attempts go to port (the unit helper's) from now on.
    void KnockOn(quint16 port, int timeLimitMs = nConnection::kAttemptTimeLimitMs)
    {
        sClientConnectionSettings settings;
        settings.mPort = port;
        settings.mAttemptTimeLimitMs = timeLimitMs;
        Table()->SetClientConnectionSettings(settings);
    }

private:
    static sFrameworkSettings Settings(const sLostCommsSettings& heartbeat, bool ticks)
    {
        sFrameworkSettings settings;
        settings.mHeartbeatSettings = heartbeat;
        settings.mTicks = ticks;
        return settings;
    }

    cFrameworkLifecycle mFramework;
};

/// A helper program the test talks to: commands on its standard input, one a line; its reports
/// on its standard output, one a line. The program prints "PORT <n>" once it serves, answers
/// "quit" by shutting down in order and exits 0 then.
class cHelperProcess
{
public:
    cHelperProcess(const QString& program, const QStringList& arguments)
    {
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start(program, arguments);
        if (!mProcess.waitForStarted(10000))
            return;
        std::string port;
        if (WaitForLine("PORT ", &port, 20000))
            mPort = quint16(std::stoi(port));
    }
    ~cHelperProcess()
    {
        if (mProcess.state() == QProcess::NotRunning)
            return;
        Command("quit");
        if (!mProcess.waitForFinished(15000)) {
            ADD_FAILURE() << "the helper program did not shut down";
            Kill();
            return;
        }
        // Its own orderly shut-down (and, in the sanitizer passes, its leak check) succeeded.
        EXPECT_EQ(mProcess.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(mProcess.exitCode(), 0);
    }
    cHelperProcess(const cHelperProcess&) = delete;
    cHelperProcess& operator=(const cHelperProcess&) = delete;

    /// The port it serves on; 0 when it did not start.
    quint16 Port() const { return mPort; }
    void Command(const char* command)
    {
        mProcess.write(QByteArray(command) + '\n');
        mProcess.waitForBytesWritten(1000);
    }
    void Kill()
    {
        mProcess.kill();
        mProcess.waitForFinished(10000);
    }
    /// Waits until it has ended by itself; whether it did with exit code 0.
    bool WaitForExit(int timeoutMs = 15000)
    {
        return mProcess.waitForFinished(timeoutMs) && mProcess.exitStatus() == QProcess::NormalExit &&
               mProcess.exitCode() == 0;
    }
    /// Waits until a line starting with prefix has come (one not consumed before); its rest goes
    /// to rest. Lines before it stay readable.
    bool WaitForLine(const std::string& prefix, std::string* rest = nullptr, int timeoutMs = 20000)
    {
        return WaitUntil(
            [&] {
                Read();
                for (size_t i = mConsumed; i < mLines.size(); ++i) {
                    if (mLines[i].compare(0, prefix.size(), prefix) == 0) {
                        if (rest)
                            *rest = mLines[i].substr(prefix.size());
                        mConsumed = i + 1;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
    }
    /// The last lines it printed, for a failure message.
    std::string Tail(size_t count = 12)
    {
        Read();
        std::string tail = "\nhelper's last lines:";
        for (size_t i = mLines.size() > count ? mLines.size() - count : 0; i < mLines.size(); ++i)
            tail += "\n  " + mLines[i];
        return tail;
    }
    /// Every line so far.
    std::vector<std::string> Lines()
    {
        Read();
        return mLines;
    }
    /// The rests of every line so far that starts with prefix.
    std::vector<std::string> LinesStartingWith(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& line : Lines())
            if (line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line.substr(prefix.size()));
        return found;
    }
    int Count(const std::string& line)
    {
        int count = 0;
        for (const std::string& seen : Lines())
            count += seen == line ? 1 : 0;
        return count;
    }

private:
    void Read()
    {
        while (mProcess.canReadLine())
            mLines.push_back(mProcess.readLine().trimmed().toStdString());
    }

    QProcess mProcess;
    quint16 mPort = 0;
    std::vector<std::string> mLines;
    size_t mConsumed = 0;
};

/// A local object that reaches remote objects: records what it receives and every connection
/// end it is told of.
class cProbe : public cRecordingNetObject
{
public:
    explicit cProbe(const char* name)
        : cRecordingNetObject(name, 16)
    {
    }

    void ConnectionTerminated(UWORD connectionId, bool lostComms) override
    {
        cRecordingNetObject::ConnectionTerminated(connectionId, lostComms);
        std::lock_guard<std::mutex> lock(mEndsMutex);
        mEnds.emplace_back(connectionId, lostComms);
    }
    std::vector<std::pair<UWORD, bool>> Ends() const
    {
        std::lock_guard<std::mutex> lock(mEndsMutex);
        return mEnds;
    }

    /// Sends one message from this object, under the poll lock.
    void Send(UWORD connectionId, UWORD destination, UWORD method, const std::function<void(cVNNetMessage&)>& fill)
    {
        cPollLockGuard lock;
        cVNNetMessage message;
        message.SetConnectionId(connectionId);
        message.SetDestination(destination);
        message.SetSource(GetHandle());
        message.SetMethod(method);
        fill(message);
        SyscallSendMessage(message);
    }
    /// Asks the local router for path; the answer comes as M_REPLY_OK / M_REPLY_FAIL.
    void Find(const std::string& path)
    {
        Send(0, cRegistryRouter::kRouterHandle, M_REG_FIND_OBJECT,
             [&](cVNNetMessage& m) { m.AppendDataBufferString(path.c_str()); });
    }
    /// The n-th received message with method (from 0), if it has come.
    bool Nth(UWORD method, size_t n, sSeenMessage& out) const
    {
        size_t seen = 0;
        for (const sSeenMessage& message : Received())
            if (message.method == method && seen++ == n) {
                out = message;
                return true;
            }
        return false;
    }

private:
    mutable std::mutex mEndsMutex;
    std::vector<std::pair<UWORD, bool>> mEnds;
};

inline UWORD Word(const sSeenMessage& message, size_t offset = 0)
{
    return message.payload.size() >= offset + 2 ? UWORD((message.payload[offset] << 8) | message.payload[offset + 1])
                                                : UWORD(0xFFFF);
}

} // namespace vntest
