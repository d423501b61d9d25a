#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "SystemManager/ExternalControl/ControllerTypes.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/NetObjectOwner.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

#include <array>
#include <string>

class cConnectedUnit;
class cGridSelectionTabsBackend;
class cIPCUnitManager;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
struct sUnit;

/// One controller slot as the Controllers page shows it: its target (a controller name or an IP
/// address, empty when unassigned) and how the unit's link to it stands. GUI thread only.
class cIPCStatusManager : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(QString unitName READ unitName NOTIFY unitNameChanged)
    Q_PROPERTY(bool unitAssigned READ unitAssigned NOTIFY unitAssignedChanged)
    Q_PROPERTY(int unitState READ unitState NOTIFY unitStateChanged)
    Q_PROPERTY(bool unitConnected READ unitConnected NOTIFY unitStateChanged)
    Q_PROPERTY(bool unitError READ unitError NOTIFY unitErrorChanged)
    /// The link state as the page words it ("Not Connected", "Connecting", "Updating", "Connected").
    Q_PROPERTY(QString unitStateText READ unitStateText NOTIFY unitStateChanged)

public:
    /// The link states the unit reports (its eIPConnectionState).
    enum eState
    {
        kNotConnected = 0,
        kConnecting = 1,
        kUpdating = 2,
        kConnected = 3,
    };

    explicit cIPCStatusManager(QObject* parent)
        : cQObjectCppOwned(parent)
    {
    }

    QString unitName() const { return mName; }
    bool unitAssigned() const { return mAssigned; }
    int unitState() const { return mState; }
    bool unitConnected() const { return mState == kConnected; }
    bool unitError() const { return mError; }
    QString unitStateText() const;

    /// A new target; the assigned flag follows an empty / non-empty change. False when equal.
    bool AssignName(const QString& name);
    /// Signals only what changed.
    void UpdateStatus(int state, bool error);

signals:
    void unitNameChanged();
    void unitAssignedChanged();
    void unitStateChanged();
    void unitErrorChanged();

private:
    QString mName;
    bool mAssigned = false;
    int mState = kNotConnected;
    bool mError = false;
};

/// The slots of one controller model in this unit size. GUI thread.
class cIPCStatusManagerList : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(cQmlObjectListModelBase* managers READ managers CONSTANT)

public:
    cIPCStatusManagerList(QObject* parent, int slotCount);
    cQmlObjectListModelBase* managers() const { return mManagers; }
    cQmlObjectListModel<cIPCStatusManager>* Managers() const { return mManagers; }
    int Count() const { return mManagers->count(); }
    cIPCStatusManager* At(int index) const
    {
        return index >= 0 && index < mManagers->count() ? mManagers->at(index) : nullptr;
    }

private:
    cQmlObjectListModel<cIPCStatusManager>* mManagers;
};

/// The editor's view of the connected unit's remote-controller slots ("SM IPC Status Hub"): mirrors
/// every existing slot of the unit's "IP Controller Holder" (target and link state), the switch
/// that inhibits the offline unit's controller connections, offers the controllers the unit finder
/// sees for assignment, owns the unit manager that mirrors the selected slot's settings, and the
/// front-panel brightness hub. The unit's messages arrive on the Syscall thread and reach the
/// status objects only through queued signals; everything else runs on the GUI thread, every send
/// under the poll lock. Made under the poll lock by the per-unit object graph, released with
/// UnregisterAndDeleteLater.
class cIPCStatusHub : public cQObjectCppOwned, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(cQmlObjectListModelBase* ipcStatusManagerLists READ ipcStatusManagerLists CONSTANT)
    Q_PROPERTY(QStringList ipcAvailableDevices READ ipcAvailableDevices NOTIFY ipcAvailableDevicesChanged)
    Q_PROPERTY(int ipcSelectedType READ ipcSelectedType NOTIFY ipcSelectedTypeChanged)
    Q_PROPERTY(int ipcSelectedIndex READ ipcSelectedIndex NOTIFY ipcSelectedIndexChanged)
    Q_PROPERTY(cIPCUnitManager* selectedUnitManager READ selectedUnitManager NOTIFY selectedUnitManagerChanged)
    Q_PROPERTY(bool connectionsInhibited READ connectionsInhibited WRITE setConnectionsInhibited NOTIFY
                   connectionsInhibitedChanged)
    Q_PROPERTY(cParamHubCCDriver* frontPanelScreenBrightness READ frontPanelScreenBrightness CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* frontPanelLEDBrightness READ frontPanelLEDBrightness CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* frontPanelKeyBrightness READ frontPanelKeyBrightness CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* frontPanelDimmedScreenBrightness READ frontPanelDimmedScreenBrightness CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* frontPanelDimmedLEDBrightness READ frontPanelDimmedLEDBrightness CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* frontPanelDimmedKeyBrightness READ frontPanelDimmedKeyBrightness CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* frontPanelAutoDim READ frontPanelAutoDim CONSTANT)
    /// The longest text the address field takes.
    Q_PROPERTY(int maxAddressFieldLength READ maxAddressFieldLength CONSTANT)

public:
    static constexpr const char* kName = "SM IPC Status Hub";
    static constexpr const char* kUnitManagerName = "SM IPC Unit Manager";
    static constexpr const char* kBrightnessHubName = "Front Panel Brightness Hub";
    static constexpr const char* kHolderName = "IP Controller Holder";
    static constexpr const char* kUnitBrightnessName = "Unit Front Panel Brightness";
    static constexpr const char* kUnassigned = "<unassigned>";
    static constexpr UWORD kParameters = 241;
    static constexpr UWORD kBrightnessParameters = 8;
    static constexpr int kModels = 5;
    static constexpr int kGPIOSlots = 8;
    static constexpr int kGridPage = 64;
    static constexpr int kMaxAddressFieldLength = 17;
    // The hub's parameters: the inhibit flag, then 120 statuses and 120 targets by holder slot.
    static constexpr UWORD kInhibitMethod = 4096;
    static constexpr UWORD kFirstStatusMethod = 4097;
    static constexpr UWORD kFirstTargetMethod = 4217;
    // The holder's: targets from 4096, statuses from 4216, the inhibit flag at 4336.
    static constexpr UWORD kHolderFirstTarget = 4096;
    static constexpr UWORD kHolderFirstStatus = 4216;
    static constexpr UWORD kHolderInhibit = 4336;

    /// Poll lock held by the caller (the object graph).
    explicit cIPCStatusHub(cConnectedUnit& unit, QObject* parent = nullptr);
    ~cIPCStatusHub() override;

    cQmlObjectListModelBase* ipcStatusManagerLists() const { return mLists; }
    QStringList ipcAvailableDevices() const;
    int ipcSelectedType() const { return mSelectedType; }
    int ipcSelectedIndex() const { return mSelectedIndex; }
    cIPCUnitManager* selectedUnitManager() const { return mUnitManager.get(); }
    bool connectionsInhibited() const { return mConnectionsInhibited; }
    void setConnectionsInhibited(bool inhibited);
    cParamHubCCDriver* frontPanelScreenBrightness() const { return mBrightness[0]; }
    cParamHubCCDriver* frontPanelLEDBrightness() const { return mBrightness[1]; }
    cParamHubCCDriver* frontPanelKeyBrightness() const { return mBrightness[2]; }
    cParamHubCCDriver* frontPanelDimmedScreenBrightness() const { return mBrightness[3]; }
    cParamHubCCDriver* frontPanelDimmedLEDBrightness() const { return mBrightness[4]; }
    cParamHubCCDriver* frontPanelDimmedKeyBrightness() const { return mBrightness[5]; }
    cParamHubBoolDriver* frontPanelAutoDim() const { return mAutoDim; }
    cParamHub* BrightnessHub() const { return mBrightnessHub.get(); }
    int maxAddressFieldLength() const { return kMaxAddressFieldLength; }

    /// Whether another slot of any model holds the name (GetIndexOfIPControllerName).
    Q_INVOKABLE bool isIPControllerNameCurrentlyInUse(QString Name) const;
    /// The device grid of the selected model; the caller (the QML popup) owns it.
    Q_INVOKABLE cGridSelectionTabsBackend* createIpcAvailableDevicesGrid();
    Q_INVOKABLE void gridItemChosen(int gridType, int param1, int param2);
    Q_INVOKABLE void reassignIPControllerAccepted(bool Accepted);
    /// The page's name of a controller type ("RQC" ... "Unit Front Panel"); empty for others.
    Q_INVOKABLE QString controllerTypeName(int type) const;

    /// Slots of the model in this unit size (0 outside the five models).
    int SlotCount(int model) const;
    cIPCStatusManagerList* List(int model) const;
    cIPCStatusManager* Status(int model, int index) const;
    /// The find string the unit finder searches a model by; empty for other types.
    static QString FindString(int model);
    /// The holder's slot of a model's index (RQC 0-15, RQD 16-31, RQA 32-95, RQB 96-111, GPIO 112-119).
    static int HolderSlot(int model, int index);
    /// The position of the first slot of the model holding name, skipping position
    /// ipcSelectedIndex (in every model); -1 when none.
    int GetIndexOfIPControllerName(int model, const QString& name) const;
    QString GetAssignedDeviceName(int model, int index) const;
    /// Assigns at once here and sends the target to the holder (under the poll lock).
    void AssignUnitToSlot(int model, UBYTE index, const QString& name);
    void CreateAssignments();
    /// The device list of the last grid.
    struct sDevice
    {
        QString mName;
        bool mSelectable;
    };
    const QVector<sDevice>& Devices() const { return mDevices; }

    /// Syscall thread.
    void EntrypointMessage(cVNNetMessage& message) override;
    /// Lets go of the unit manager and the brightness hub, leaves the registry (poll lock taken)
    /// and goes with the event loop.
    void UnregisterAndDeleteLater();

signals:
    void InternalSignalSetTargetUnit(int WhichType, int ManagerIndex, QString UnitName);
    void InternalSignalConnectionsInhibited(bool);
    void InternalSignalStatus(int WhichType, int ManagerIndex, int State, bool Error);
    void ipcAvailableDevicesChanged();
    void ipcSelectedIndexChanged();
    void ipcSelectedTypeChanged();
    void selectedUnitManagerChanged();
    void connectionsInhibitedChanged();
    void ipcAlreadyConnected();
    void updateIPCUnitListSignal();

public slots:
    void InternalSlotSetTargetUnit(int WhichType, int ManagerIndex, QString UnitName);
    void InternalSlotConnectionsInhibited(bool inhibited);
    void InternalSlotStatus(int WhichType, int ManagerIndex, int State, bool Error);
    void ipcManagerSelectionChanged(int Type, int WhichSelected);
    void setDevice(QString name);
    void UpdateIPCAvailableUnits(const sUnit& unit);

private:
    /// The model and index of a hub method in one of the two 120-slot ranges; false outside.
    static bool SlotOfMethod(UWORD method, UWORD first, int& model, int& index);
    QStringList FoundNames(int model) const;
    void Send(UWORD method, const QByteArray& payload);

    cConnectedUnit& mUnit;
    std::array<int, kModels> mSlots{};
    cQmlObjectListModel<cIPCStatusManagerList>* mLists;
    int mSelectedType = nSystemManagerControllers::RQ_C_TYPE;
    int mSelectedIndex = 0;
    bool mConnectionsInhibited = false;
    QVector<sDevice> mDevices;
    QString mPendingReassignment;
    tNetOwnerPtr<cIPCUnitManager> mUnitManager;
    tNetOwnerPtr<cParamHub> mBrightnessHub;
    std::array<cParamHubCCDriver*, 6> mBrightness{};
    cParamHubBoolDriver* mAutoDim = nullptr;
    cVNNetMessage mOutgoing;
};
