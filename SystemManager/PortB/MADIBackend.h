#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "SystemManager/Core/HubBackend.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>

class cConnectedUnit;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubUBYTEDriver;

/// One of the MADI card's two links: its channel count, status lamps, error lamps and ignore
/// switches, each a driver of the card hub's parameter for this link. Owned by the MADI backend;
/// GUI thread.
class cMADILinkBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(int linkNumber READ linkNumber CONSTANT)
    Q_PROPERTY(cParamHubUBYTEDriver* channelCount READ channelCount CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* signalStatus READ signalStatus CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* clockStatus READ clockStatus CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* streamLockStatus READ streamLockStatus CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* streamOKStatus READ streamOKStatus CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* symbolErrorStatus READ symbolErrorStatus CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* parityErrorStatus READ parityErrorStatus CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* parityInvertedStatus READ parityInvertedStatus CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* parityStuckHighStatus READ parityStuckHighStatus CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* parityStuckLowStatus READ parityStuckLowStatus CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* validInvertedStatus READ validInvertedStatus CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* activeInvertedStatus READ activeInvertedStatus CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* ignoreSymbolErrors READ ignoreSymbolErrors CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* ignoreParity READ ignoreParity CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* ignoreValid READ ignoreValid CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* ignoreActive READ ignoreActive CONSTANT)

public:
    // The card object's parameters of link n are these plus n.
    static constexpr UWORD kChannelCountMethod = 4096;
    static constexpr UWORD kSignalMethod = 4098;
    static constexpr UWORD kClockMethod = 4100;
    static constexpr UWORD kStreamLockMethod = 4102;
    static constexpr UWORD kStreamOKMethod = 4104;
    static constexpr UWORD kSymbolErrorMethod = 4106;
    static constexpr UWORD kParityErrorMethod = 4108;
    static constexpr UWORD kParityInvertedMethod = 4110;
    static constexpr UWORD kParityStuckHighMethod = 4112;
    static constexpr UWORD kParityStuckLowMethod = 4114;
    static constexpr UWORD kValidInvertedMethod = 4116;
    static constexpr UWORD kActiveInvertedMethod = 4118;
    static constexpr UWORD kIgnoreSymbolErrorsMethod = 4124;
    static constexpr UWORD kIgnoreParityMethod = 4126;
    static constexpr UWORD kIgnoreValidMethod = 4128;
    static constexpr UWORD kIgnoreActiveMethod = 4130;

    /// linkNumber: 0 or 1. The hub makes and links each driver on first request.
    cMADILinkBackend(cParamHub& hub, int linkNumber, QObject* parent = nullptr);
    ~cMADILinkBackend() override;

    int linkNumber() const { return mLinkNumber; }
    cParamHubUBYTEDriver* channelCount() const { return mChannelCount; }
    cParamHubBoolDriver* signalStatus() const { return mSignalStatus; }
    cParamHubBoolDriver* clockStatus() const { return mClockStatus; }
    cParamHubBoolDriver* streamLockStatus() const { return mStreamLockStatus; }
    cParamHubBoolDriver* streamOKStatus() const { return mStreamOKStatus; }
    cParamHubBoolDriver* symbolErrorStatus() const { return mSymbolErrorStatus; }
    cParamHubBoolDriver* parityErrorStatus() const { return mParityErrorStatus; }
    cParamHubBoolDriver* parityInvertedStatus() const { return mParityInvertedStatus; }
    cParamHubBoolDriver* parityStuckHighStatus() const { return mParityStuckHighStatus; }
    cParamHubBoolDriver* parityStuckLowStatus() const { return mParityStuckLowStatus; }
    cParamHubBoolDriver* validInvertedStatus() const { return mValidInvertedStatus; }
    cParamHubBoolDriver* activeInvertedStatus() const { return mActiveInvertedStatus; }
    cParamHubBoolDriver* ignoreSymbolErrors() const { return mIgnoreSymbolErrors; }
    cParamHubBoolDriver* ignoreParity() const { return mIgnoreParity; }
    cParamHubBoolDriver* ignoreValid() const { return mIgnoreValid; }
    cParamHubBoolDriver* ignoreActive() const { return mIgnoreActive; }

private:
    int mLinkNumber;
    cParamHubUBYTEDriver* mChannelCount;
    cParamHubBoolDriver* mSignalStatus;
    cParamHubBoolDriver* mClockStatus;
    cParamHubBoolDriver* mStreamLockStatus;
    cParamHubBoolDriver* mStreamOKStatus;
    cParamHubBoolDriver* mSymbolErrorStatus;
    cParamHubBoolDriver* mParityErrorStatus;
    cParamHubBoolDriver* mParityInvertedStatus;
    cParamHubBoolDriver* mParityStuckHighStatus;
    cParamHubBoolDriver* mParityStuckLowStatus;
    cParamHubBoolDriver* mValidInvertedStatus;
    cParamHubBoolDriver* mActiveInvertedStatus;
    cParamHubBoolDriver* mIgnoreSymbolErrors;
    cParamHubBoolDriver* mIgnoreParity;
    cParamHubBoolDriver* mIgnoreValid;
    cParamHubBoolDriver* mIgnoreActive;
};

/// The MADI card in Port B as the I/O Port tab edits it: one hub mirrors the unit's "Port B MADI
/// Mk2" and lends its drivers to the card's settings and to the two links. Made under the poll
/// lock by the Port B backend for card id 42, released with UnregisterAndDeleteLater (its hub
/// leaves the registry at once). GUI thread.
class cMADIBackend : public cQObjectCppOwned, public cHubBackend
{
    Q_OBJECT
    Q_PROPERTY(cQmlObjectListModel<cMADILinkBackend>* madiLinkBackends READ madiLinkBackends CONSTANT)
    Q_PROPERTY(cParamHubUBYTEDriver* rxMode READ rxMode CONSTANT)
    Q_PROPERTY(cParamHubUBYTEDriver* syncSourceLinkNumber READ syncSourceLinkNumber CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* wordClockOut READ wordClockOut CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* redundant READ redundant CONSTANT)

public:
    static constexpr const char* kHubName = "MADI Backend Hub";
    static constexpr const char* kCardObject = "Port B MADI Mk2";
    static constexpr UWORD kParameters = 36;
    static constexpr int kLinks = 2;
    /// 0 "48kHz", 1 "96k HiS", 2 "96k SMUX".
    static constexpr UWORD kRxModeMethod = 4120;
    /// 0 link 1, 1 link 2, 2 word clock.
    static constexpr UWORD kSyncSourceMethod = 4121;
    static constexpr UWORD kWordClockOutMethod = 4122;
    static constexpr UWORD kRedundantMethod = 4123;

    /// Poll lock held (or taken).
    explicit cMADIBackend(cConnectedUnit& unit, QObject* parent = nullptr);
    ~cMADIBackend() override;

    cQmlObjectListModel<cMADILinkBackend>* madiLinkBackends() const { return mLinks; }
    cParamHubUBYTEDriver* rxMode() const { return mRxMode; }
    cParamHubUBYTEDriver* syncSourceLinkNumber() const { return mSyncSourceLinkNumber; }
    cParamHubBoolDriver* wordClockOut() const { return mWordClockOut; }
    cParamHubBoolDriver* redundant() const { return mRedundant; }
    cMADILinkBackend* Link(int linkNumber) const { return mLinks->at(linkNumber); }

private:
    cParamHub* mHub = nullptr;
    cQmlObjectListModel<cMADILinkBackend>* mLinks = nullptr;
    cParamHubUBYTEDriver* mRxMode = nullptr;
    cParamHubUBYTEDriver* mSyncSourceLinkNumber = nullptr;
    cParamHubBoolDriver* mWordClockOut = nullptr;
    cParamHubBoolDriver* mRedundant = nullptr;
};
