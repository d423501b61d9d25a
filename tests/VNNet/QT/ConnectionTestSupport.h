#pragma once

#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/QT/NetworkConnection.h"

#include "tests/VNNet/QT/ConnectionTestUnit.h"
#include "tests/VNNet/QT/PeerProcessSupport.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/SyscallFramework.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vntest {

/// Threads of this process now.
inline QSet<QString> ThreadIds()
{
    const QStringList ids = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.begin(), ids.end());
}

/// The threads running now that did not run when before was taken. Counting threads alone could
/// not tell a connection's thread still running from an older thread (Qt's, an earlier test's)
/// that happened to end meanwhile.
inline int ThreadsStartedSince(const QSet<QString>& before)
{
    return int(ThreadIds().subtract(before).size());
}

/// Sockets this process holds open now.
inline int SocketCount()
{
    int sockets = 0;
    const QDir fds("/proc/self/fd");
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget().contains("socket:"))
            ++sockets;
    return sockets;
}

/// The probe finds the unit's object by path; the handle, and the link's id from the answer.
inline bool FindUnitObject(cProbe& probe, const std::string& path, UWORD& connectionId, UWORD& handle, size_t nth = 0)
{
    probe.Find(path);
    sSeenMessage reply;
    if (!WaitUntil([&] { return probe.Nth(M_REPLY_OK, nth, reply) || probe.Nth(M_REPLY_FAIL, 0, reply); }, 10000))
        return false;
    if (reply.method != M_REPLY_OK)
        return false;
    connectionId = reply.connectionId;
    handle = Word(reply);
    return true;
}

/// The unit-side helper process: its own registry, table, TCP server and "TestUnitObject".
class cUnitProcess : public cHelperProcess
{
public:
    cUnitProcess(int heartbeatMs = 100, int timeToLive = 30)
        : cHelperProcess(VN_CONNECTION_TEST_UNIT, {QString::number(heartbeatMs), QString::number(timeToLive)})
    {
    }
};

} // namespace vntest
