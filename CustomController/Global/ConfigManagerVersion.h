#pragma once

#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>

#include <array>
#include <mutex>
#include <string>

namespace CustomController {

/// "Custom Controller Manager Version": tells a client, before it logs in, which form of the
/// login the configuration service speaks and which client version it still accepts. Made and
/// owned by the configuration service. Syscall thread.
class cConfigManagerVersion : public cNetObject
{
public:
    static constexpr const char* kName = "Custom Controller Manager Version";
    static constexpr UWORD kManagerVersion = 1;
    static constexpr std::array<UBYTE, 3> kMinimumClientVersion{{1, 3, 0}};
    static constexpr UWORD M_GET_MANAGER_VERSION = 256;
    static constexpr int kReplyLength = 5;

    explicit cConfigManagerVersion(const char* name = kName);
    ~cConfigManagerVersion() override;

    void EntrypointMessage(cVNNetMessage& message) override;
    /// M_REPLY_OK from this object's handle: UWORD manager version, the three minimum bytes.
    void ReplyWithManagerVersion(const cVNNetMessage& request);
};

/// Three version bytes as the 24-bit number they compare as.
inline ULONG VersionNumber(const std::array<UBYTE, 3>& version)
{
    return ULONG(version[0]) * 65536u + ULONG(version[1]) * 256u + ULONG(version[2]);
}

/// Finds "Custom Controller Manager Version" on a unit, asks it once and keeps the answers.
/// FoundObject, EntrypointMessage and the signal run on the Syscall thread; the two versions are
/// read from any thread. Its owner deletes it (under the poll lock off the Syscall thread).
class cConfigManagerVersionClient : public QObject, public cSeekObject
{
    Q_OBJECT

public:
    using tVersion = std::array<UBYTE, 3>;
    static constexpr tVersion kDefaultMinimumClientVersion{{1, 3, 0}};

    /// name: the owner's object name followed by "_ManagerVersionSeek".
    explicit cConfigManagerVersionClient(const char* name);
    ~cConfigManagerVersionClient() override;

    /// Seeks "<unit>/Custom Controller Manager Version", or the local one for an empty unit.
    /// True when a seek was already running (nothing new sent).
    bool StartSeek(const std::string& unitName);

    int ManagerVersion() const;
    tVersion ClientAppMinVersion() const;
    void SetData(int managerVersion, const tVersion& minimumClientVersion);
    bool CheckComplete() const { return mCheckComplete; }
    /// Whether a client of ownVersion is new enough for the minimum last stored.
    bool ClientVersionAccepted(const tVersion& ownVersion) const;

    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    void EntrypointMessage(cVNNetMessage& message) override;

signals:
    void VersionCheckCompleteSignal();

private:
    void Complete();

    bool mAwaitingReply = false;
    mutable std::mutex mLock; // guards the two version fields
    int mManagerVersion = -1;
    tVersion mMinimumClientVersion = kDefaultMinimumClientVersion;
    bool mCheckComplete = false;
    // The object asked: only its answer ends the check.
    UWORD mVersionConnectionId = 0xFFFF;
    UWORD mVersionHandle = 0xFFFF;
};

} // namespace CustomController
