#pragma once

#include "Common/Tether/TobrinStatusManager.h"
#include "QtGUIComponents/QObjectCppOwned.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>

class cConnectedUnit;

/// One device on an expander link as the status page shows it: texts and flags only, fixed when
/// made. Made and deleted by its cTobrinStatusBackend on the GUI thread at each rebuild; QML
/// keeps none past the backend's next statusChanged.
class cTobrinDeviceStatusBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QString productType READ productType CONSTANT)
    Q_PROPERTY(QString deviceType READ deviceType CONSTANT)
    Q_PROPERTY(QStringList ioCardDescriptions READ ioCardDescriptions CONSTANT)
    Q_PROPERTY(QString updateState READ updateState CONSTANT)
    Q_PROPERTY(bool showAudioSyncLocked READ showAudioSyncLocked CONSTANT)
    Q_PROPERTY(bool audioSyncLocked READ audioSyncLocked CONSTANT)
    Q_PROPERTY(bool showPSUStatus READ showPSUStatus CONSTANT)
    Q_PROPERTY(bool psu1Good READ psu1Good CONSTANT)
    Q_PROPERTY(bool psu2Present READ psu2Present CONSTANT)
    Q_PROPERTY(bool psu2Good READ psu2Good CONSTANT)
    Q_PROPERTY(QString thruMode READ thruMode CONSTANT)
    Q_PROPERTY(QStringList additionalStatusStrings READ additionalStatusStrings CONSTANT)

public:
    cTobrinDeviceStatusBackend(const QString& productType, const QString& deviceType,
                               const QStringList& ioCardDescriptions, const QString& updateState,
                               bool showAudioSyncLocked, bool audioSyncLocked, bool showPSUStatus, bool psu1Good,
                               bool psu2Present, bool psu2Good, const QString& thruMode,
                               const QStringList& additionalStatusStrings);

    QString productType() const { return mProductType; }
    QString deviceType() const { return mDeviceType; }
    QStringList ioCardDescriptions() const { return mIOCardDescriptions; }
    QString updateState() const { return mUpdateState; }
    bool showAudioSyncLocked() const { return mShowAudioSyncLocked; }
    bool audioSyncLocked() const { return mAudioSyncLocked; }
    bool showPSUStatus() const { return mShowPSUStatus; }
    bool psu1Good() const { return mPSU1Good; }
    bool psu2Present() const { return mPSU2Present; }
    bool psu2Good() const { return mPSU2Good; }
    QString thruMode() const { return mThruMode; }
    QStringList additionalStatusStrings() const { return mAdditionalStatusStrings; }

private:
    QString mProductType;
    QString mDeviceType;
    QStringList mIOCardDescriptions;
    QString mUpdateState;
    bool mShowAudioSyncLocked;
    bool mAudioSyncLocked;
    bool mShowPSUStatus;
    bool mPSU1Good;
    bool mPSU2Present;
    bool mPSU2Good;
    QString mThruMode;
    QStringList mAdditionalStatusStrings;
};

/// The editor's model of the devices on one expander link ("SM TOBRIN BACKEND UNIT" for the
/// unit's own port): a mirror of the unit's ten device records that rebuilds its list of device
/// rows on the GUI thread after each change. Records arrive on the Syscall thread, which only
/// queues a rebuild; the rebuild and the port queries read the mirror under the poll lock. Made
/// under the poll lock by the per-unit object graph, released with UnregisterAndDeleteLater.
class cTobrinStatusBackend : public cQObjectCppOwned, public cTobrinStatusManager
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> deviceBackends READ deviceBackends NOTIFY statusChanged)
    Q_PROPERTY(bool hasConnections READ hasConnections NOTIFY statusChanged)
    Q_PROPERTY(bool connectionsStatusGood READ connectionsStatusGood NOTIFY statusChanged)

public:
    static constexpr const char* kUnitName = "SM TOBRIN BACKEND UNIT";
    static constexpr const char* kUnitObject = "VK Net Object";

    /// Poll lock held by the caller. unitObject is the path of the unit's expander status object.
    cTobrinStatusBackend(cConnectedUnit& unit, eTobrinLocation location, const char* name, const char* unitObject);
    ~cTobrinStatusBackend() override;

    QList<QObject*> deviceBackends() const { return mDeviceBackends; }
    bool hasConnections() const { return mHasConnections; }
    /// True unless a shown row reports its audio sync unlocked.
    bool connectionsStatusGood() const;

    // The port questions of the channel status: GUI thread, each takes the poll lock.
    bool inputConnected(UBYTE port);
    bool outputConnected(UBYTE port);
    bool isDigitalOutput(UBYTE port);
    /// 2 for an analogue input card behind the source's port, 1 for a digital one, else 0.
    int audioSourceInputType(sAudioSource source);

    /// Leaves the registry (poll lock taken) and goes with the event loop, with its rows.
    void UnregisterAndDeleteLater();

    /// With a VKQ as the primary hub, expanders 3 and 4 are named as expanders 1 and 2.
    static eTobrinDevice TweakDeviceForVKQ(eTobrinDevice device);

    // Syscall thread: each only queues a rebuild.
    void InformPresentChanged(UBYTE device) override;
    void InformBoardIdChanged(UBYTE device) override;
    void InformUpdateStateChanged(UBYTE device) override;
    void InformLockedChanged(UBYTE device) override;
    void InformPSU1GoodChanged(UBYTE device) override;
    void InformPSU2GoodChanged(UBYTE device) override;
    void InformLinkAChanged(UBYTE device) override;
    void InformLinkBChanged(UBYTE device) override;
    void InformIOCardsChanged(UBYTE device) override;
    void InformThruModeChanged(UBYTE device) override;
    void InformMeActiveChanged(UBYTE device) override;
    void InformAdditionalStatusChanged(UBYTE device) override;
    void InformStatusChanged(UBYTE device) override;

signals:
    void statusChanged();
    /// Syscall thread; queued to InternalStatusChangedSlot.
    void InternalStatusChangedSignal();

public slots:
    /// GUI thread: the rows again from the mirror.
    void InternalStatusChangedSlot();

private:
    void QueueRebuild();
    void DropRows();

    QList<QObject*> mDeviceBackends;
    bool mHasConnections = false;
    // A burst of field changes from one record asks for one rebuild, not one per field.
    std::atomic<bool> mRebuildQueued{false};
};
