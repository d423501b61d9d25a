#pragma once

#include "CustomController/Global/CustomControllerProtocol.h"
#include "VNNet/Core/SeekObject.h"
#include "VNNet/QT/DottedIPAddressCheck.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>
#include <string>

class cTestDottedIPAddress;

namespace CustomController {

class cConfigManagerVersionClient;

/// "Custom Controller 2ndaryAuth_<n>": relays a runner's request for a login token to a second
/// unit. Pings it, finds its configuration service, checks its versions, logs in there as the
/// administrator with the configured password hash, stores a fresh one-time token for the
/// runner's address and answers the runner in the name of this unit's service. Made, ticked and
/// deleted by the configuration service; Syscall thread (the ping alone runs on its own thread).
class cSecondaryUnitAuthenticator : public cSeekObject
{
public:
    static constexpr const char* kNamePrefix = "Custom Controller 2ndaryAuth";
    static constexpr int kTokenLength = 64;

    /// passwordHashBase64: the configured password text, the Base64 of the administrator's
    /// password hash. ping: where and how long the ping knocks.
    cSecondaryUnitAuthenticator(UWORD runnerConnectionId, UWORD runnerHandle, UWORD serviceHandle,
                                const std::string& unitNameOrIpAddress, const std::string& ipAddress,
                                const std::string& passwordHashBase64,
                                const sTcpPingSettings& ping = sTcpPingSettings());
    ~cSecondaryUnitAuthenticator() override;

    void Start();
    bool Finished() const { return mFinished; }
    /// The connection of the runner it relays for.
    UWORD RunnerConnectionId() const { return mRunnerConnectionId; }

    /// The next relay's name; advances the counter. Syscall thread only.
    static std::string GetNextNetObjectName();
    std::string GetVersionClientNetObjectName() const;
    static qint64 ToVersionLong(UBYTE first, UBYTE second, UBYTE third)
    {
        return qint64(first) * 65536 + qint64(second) * 256 + qint64(third);
    }

    void EntrypointMessage(cVNNetMessage& message) override;
    void ActionTick() override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;

    /// The token as made (tests compare it with what the runner received).
    const QByteArray& Token() const { return mToken; }
    UWORD RemoteServiceConnectionId() const { return mRemoteConnectionId; }
    bool ConnectionReused() const { return mConnectionReused; }

protected:
    /// The runner's address as this unit sees its connection; empty when it has none.
    virtual QString RunnerAddress(UWORD connectionId);
    cConfigManagerVersionClient* VersionClient() const { return mVersionClient.get(); }

    void TcpPingFinished();
    void VersionManagerCheckComplete();
    void SendRequestToRemoteUnit(UWORD method);
    bool HandleRequestReply(cVNNetMessage& message);
    void AuthenticatePart2(const cVNNetMessage& saltReply);
    void SendLoginTokenToUnit();
    void SendLoginTokenToClient();
    void SendFailMessage(eReplyFailureCodes code);
    void SetRequestMethod(UWORD method);

private:
    /// "<unit text>/..." through a reused connection, else "<dotted address>/...".
    std::string RemotePrefix() const;
    void Finish();

    UWORD mRunnerConnectionId;
    UWORD mRunnerHandle;
    UWORD mServiceHandle;
    std::string mUnitText;
    std::string mIpAddress;
    QByteArray mUserNameHash;
    QByteArray mPasswordHash;
    sTcpPingSettings mPingSettings;
    std::unique_ptr<cTestDottedIPAddress> mPing;
    bool mConnectionReused = false;
    /// A connection to the dotted address was up before the seek: it is not the relay's to close.
    bool mAddressConnectionExisted = false;
    UWORD mRemoteConnectionId = 0xFFFF;
    UWORD mRemoteHandle = 0xFFFF;
    std::unique_ptr<cConfigManagerVersionClient> mVersionClient;
    qint64 mOwnClientVersion = ToVersionLong(1, 3, 0);
    UWORD mCurrentRequest = 0;
    bool mAwaitingVersionCheck = false;
    bool mFinished = false;
    QByteArray mToken;
};

} // namespace CustomController
