#pragma once

#include "Common/IPControllers/IPCtlrContinuousControllerSetting.h"
#include "Common/SoftControls/SoftControlSetting.h"
#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/Core/AdaptingDrivers.h"
#include "SystemManager/ExternalControl/ControllerTypes.h"
// Complete types for the backend properties.
#include "SystemManager/IPController/IPCContinuousControlSettingBackend.h"
#include "SystemManager/IPController/IPCSettingTables.h"
#include "SystemManager/IPController/IPCSoftControlSettingBackend.h"
#include "VNNet/Core/NetObject.h"
#include "VNNet/Core/NetObjectOwner.h"
#include "VNNet/Core/VNNetMessage.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <string>
#include <vector>

class cConnectedUnit;
class cCopyPasteSeekObject;
class cGridSelectionTabsBackend;
class cIPCItemDisplay;
class cIPCUnitManager;

/// The selected controller's brightness (0 to 10) as a continuous driver for the page's control.
class cIPCUnitBrightnessDriver : public cAdaptingCCDriver
{
    Q_OBJECT

public:
    explicit cIPCUnitBrightnessDriver(cIPCUnitManager& manager);
    int ReadValue() const override;
    void WriteValue(int value) override;

private:
    cIPCUnitManager& mManager;
};

/// The editor's mirror of the settings of one control surface: a remote-controller slot of the
/// connected unit, or the unit's own GPIO, level-sensing slots or front panel. Per layer it keeps
/// every key's press and release setting, every LED's and every rotary's, linked both ways to the
/// unit object that holds them, and the controller's name, network settings, auto dim and
/// brightness. The unit's messages arrive on the Syscall thread and reach the GUI thread only
/// through the queued internal signals; the tables (cIPCSettingTables) guard themselves; the GUI
/// thread's sends take the poll lock. Made under the poll lock, released with
/// UnregisterAndDeleteLater (which only takes it and its copy object out of the registry); the
/// item displays, the setting backends and the brightness driver are its Qt children.
/// Its operations live in the files of its jobs: IPCUnitManager.cpp (selection, links, setting
/// messages, the controller's name and network), IPCUnitManagerDisplays.cpp (the item displays),
/// IPCUnitManagerConfiguring.cpp (the control being configured) and IPCUnitManagerSlotCopy.cpp.
class cIPCUnitManager : public cQObjectCppOwned, public cNetObject, public cNetObjectOwner
{
    Q_OBJECT
    Q_PROPERTY(int totalLayers READ totalLayers NOTIFY totalLayersChanged)
    Q_PROPERTY(int numberOfVisibleStrips READ numberOfVisibleStrips WRITE setNumberOfVisibleStrips NOTIFY
                   numberOfVisibleStripsChanged)
    Q_PROPERTY(int managerType READ managerType NOTIFY SelectedUnitChanged)
    Q_PROPERTY(int managerIndex READ managerIndex NOTIFY SelectedUnitChanged)
    Q_PROPERTY(QString assignedUnitName READ assignedUnitName NOTIFY unitConfigChanged)
    Q_PROPERTY(bool assignedUnitDHCPEnabled READ assignedUnitDHCPEnabled NOTIFY unitConfigChanged)
    Q_PROPERTY(QString assignedUnitIPAddress READ assignedUnitIPAddress NOTIFY unitConfigChanged)
    Q_PROPERTY(QString assignedUnitSubnet READ assignedUnitSubnet NOTIFY unitConfigChanged)
    Q_PROPERTY(QString assignedUnitGateway READ assignedUnitGateway NOTIFY unitConfigChanged)
    Q_PROPERTY(bool assignedUnitHTTPEnabled READ assignedUnitHTTPEnabled NOTIFY unitConfigChanged)
    Q_PROPERTY(bool assignedUnitAutoDim READ assignedUnitAutoDim WRITE setAssignedUnitAutoDim NOTIFY unitAutoDimChanged)
    Q_PROPERTY(cAdaptingCCDriver* brightnessDriver READ brightnessDriver NOTIFY brightnessDriverChanged)
    /// The characters of a controller's name.
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)
    /// Whether the unit has a front panel with soft keys (the 64-channel unit has none).
    Q_PROPERTY(bool hasFrontPanel READ hasFrontPanel CONSTANT)
    /// The layer whose settings the item displays describe (0 after every selection).
    Q_PROPERTY(int layerBeingConfigured READ layerBeingConfigured NOTIFY layerBeingConfiguredChanged)
    /// The key being configured: its press, release and LED settings (null when absent).
    Q_PROPERTY(cIPCSoftControlSettingBackend* softControlSettingBeingConfiguredPress READ
                   softControlSettingBeingConfiguredPress NOTIFY softControlSettingBeingConfiguredPressChanged)
    Q_PROPERTY(cIPCSoftControlSettingBackend* softControlSettingBeingConfiguredRelease READ
                   softControlSettingBeingConfiguredRelease NOTIFY softControlSettingBeingConfiguredReleaseChanged)
    Q_PROPERTY(cIPCSoftControlSettingBackend* softControlSettingBeingConfiguredLED READ
                   softControlSettingBeingConfiguredLED NOTIFY softControlSettingBeingConfiguredLEDChanged)
    /// The rotary being configured: the continuous-control backend while it is active, else null.
    Q_PROPERTY(cIPCContinuousControlSettingBackend* continuousControlSettingBeingConfigured READ
                   continuousControlSettingBeingConfigured NOTIFY continuousControlSettingBeingConfiguredChanged)

public:
    using eControllerType = nSystemManagerControllers::eControllerType;
    static constexpr const char* kInternalGPIOName = "SM Internal GPIO Manager";
    static constexpr UWORD kParameters = 467;
    static constexpr UWORD kNameMethod = 4096;
    static constexpr UWORD kNetworkMethod = 4097;
    static constexpr UWORD kAutoDimMethod = 4098;
    static constexpr UWORD kBrightnessMethod = 4099;
    static constexpr int kNetworkSize = 14;
    static constexpr int kNameCharacters = 16;
    static constexpr int kMaxBrightness = 10;
    /// The 32/16-channel units build "Unit Front Panel Brightness"; the 64-channel unit has none,
    /// and nothing links to it there, since a link to a missing object holds every later one.
    static constexpr bool kFrontPanelBrightnessObjectPresent = true;

    /// Counts and parameter bases of one model; a base of 0: the model has no such control.
    struct sModel
    {
        const char* mUnitObject; // "%02d" takes the slot index + 1
        int mLayers;
        int mStrips;
        int mKeys;
        int mLEDs;
        int mRotaries;
        UWORD mEditorBase[4]; // press, release, LED, rotary
        UWORD mUnitBase[4];
    };
    /// The model's row; null above FRONT_PANEL_TYPE. frontPanelKeys: n of the front panel.
    static const sModel* Model(int type, int frontPanelKeys);

    /// Poll lock held by the caller.
    cIPCUnitManager(cConnectedUnit& unit, const char* name, eControllerType type, QObject* parent = nullptr);
    ~cIPCUnitManager() override;

    int totalLayers() const { return mTables.Shape().mLayers; }
    bool hasFrontPanel() const { return mFrontPanelKeys > 0; }
    int maxNameLength() const { return kNameCharacters; }
    int numberOfVisibleStrips() const { return mStrips; }
    void setNumberOfVisibleStrips(int strips);
    int managerType() const { return mType; }
    int managerIndex() const { return mIndex; }
    int Keys() const { return mTables.Shape().mKeys; }
    int LEDs() const { return mTables.Shape().mLEDs; }
    int Rotaries() const { return mTables.Shape().mRotaries; }
    /// kind: a cIPCSettingTables::eTable.
    UWORD EditorBase(int kind) const { return mTables.Shape().mBase[kind]; }
    /// The unit object the selection links to (its path); empty for none.
    std::string UnitObjectPath() const;
    bool LinksMade() const { return mLinksMade; }
    QString assignedUnitName() const { return mName; }
    bool assignedUnitDHCPEnabled() const { return mDHCP; }
    QString assignedUnitIPAddress() const { return mIPAddress; }
    QString assignedUnitSubnet() const { return mSubnet; }
    QString assignedUnitGateway() const { return mGateway; }
    bool assignedUnitHTTPEnabled() const { return mHTTP; }
    bool assignedUnitAutoDim() const { return mAutoDim; }
    void setAssignedUnitAutoDim(bool autoDim);
    int BrightnessValue() const { return mBrightness; }
    void setBrightnessValue(int value);
    /// Null for the models above RQA.
    cAdaptingCCDriver* brightnessDriver() const;
    cCopyPasteSeekObject* CopyPaste() const { return mCopyPaste.get(); }

    Q_INVOKABLE void updateUnitName(QString UnitName);
    Q_INVOKABLE void updateUnitConfig(bool DHCPEnabled, QString IPAddress, QString Subnet, QString Gateway,
                                      bool HTTPEnabled);

    // Setting operations, GUI thread: store and send to the unit (through this object's own
    // entry point and its bidirectional links). A layer or number beyond the counts is refused.
    void SetSoftSwitchSetting(UWORD layer, UWORD key, bool press, const cSoftControlSetting& setting);
    void SetSoftLEDSetting(UWORD layer, UWORD led, const cSoftControlSetting& setting);
    void SetContinuousControllerSetting(UWORD layer, UWORD rotary, const cIPCtlrContinuousControllerSetting& setting);
    // Readers and writers, any thread, under the mutex; false (and the setting untouched) when
    // the layer or number does not exist.
    bool CopySoftSwitchSetting(UWORD layer, UWORD key, bool press, cSoftControlSetting& setting) const;
    bool CopySoftLEDSetting(UWORD layer, UWORD led, cSoftControlSetting& setting) const;
    bool CopySoftContinuousControllerSetting(UWORD layer, UWORD rotary,
                                             cIPCtlrContinuousControllerSetting& setting) const;
    cSoftControlSetting GetSoftSwitchSetting(UWORD layer, UWORD key, bool press) const;
    cSoftControlSetting GetSoftLEDSetting(UWORD layer, UWORD led) const;
    cIPCtlrContinuousControllerSetting GetContinuousControllerSetting(UWORD layer, UWORD rotary) const;
    void NewSwitchSetting(UWORD layer, UWORD key, bool press, const cSoftControlSetting& setting);
    void NewLEDSetting(UWORD layer, UWORD led, const cSoftControlSetting& setting);
    void NewContinuousControllerSetting(UWORD layer, UWORD rotary, const cIPCtlrContinuousControllerSetting& setting);

    // ---- Item displays, the rotary being configured and the slot copy (GUI thread) ----
    static constexpr int kSwitchDisplays = 138;
    static constexpr int kRotaryDisplays = 16;
    /// The key and the rotary at (strip, position) of the selected model's surface.
    int TrueSwitchIndex(int strip, int position) const;
    int TrueCCIndex(int strip, int position) const;
    /// Null outside the 138 keys and 16 rotaries.
    Q_INVOKABLE cIPCItemDisplay* getSwitchItemDisplay(int SwitchIndex, int Position) const;
    Q_INVOKABLE cIPCItemDisplay* getCCItemDisplay(int StripIndex, int Position) const;
    cIPCItemDisplay* SwitchDisplay(int key) const;
    cIPCItemDisplay* CCDisplay(int rotary) const;
    int layerBeingConfigured() const { return mLayerBeingConfigured; }
    /// The texts of every key and rotary for the layer being configured, settings read under the
    /// mutex; the GPIO models and level sensing put the LED's text in altText.
    void GetSwitchDisplayText(int key, QString& text, QString& altText) const;
    QString CCDisplayText(int rotary) const;
    QString SettingDisplayText(const cSoftControlSetting& setting, bool isLED, bool showUnused) const;
    cIPCContinuousControlSettingBackend* ContinuousControlBackend() const { return mCCBackend; }
    /// Stores the continuous-control backend's setting at (layer being configured, its control)
    /// and sends it; nothing while no rotary is loaded into it.
    void ApplyContinuousControlSettingBeingConfigured();
    /// The slot popups: true the "Copy To" grid (several targets), false "Copy From" (one source).
    Q_INVOKABLE cGridSelectionTabsBackend* createIPSlotManagerGridSelection(bool CopyFrom);
    Q_INVOKABLE void gridItemChosen(int GridType, int Param, int);
    Q_INVOKABLE void gridItemsChosen(int GridType, QList<int> Params);
    /// The slots of the model on this unit size (1 for the unit's own surfaces).
    int SlotCount() const;
    /// The path of the model's slot's unit object; empty for the unit's own surfaces.
    std::string SlotPath(int slot) const;
    // ---- The soft-control setting being configured (GUI thread) ----
    cIPCSoftControlSettingBackend* softControlSettingBeingConfiguredPress() const { return mPressBackend; }
    cIPCSoftControlSettingBackend* softControlSettingBeingConfiguredRelease() const { return mReleaseBackend; }
    cIPCSoftControlSettingBackend* softControlSettingBeingConfiguredLED() const { return mLEDBackend; }
    cIPCContinuousControlSettingBackend* continuousControlSettingBeingConfigured() const;
    int KeyBeingConfigured() const { return mKeyBeingConfigured; }
    int RotaryBeingConfigured() const { return mRotaryBeingConfigured; }
    /// Selects the key at (strip, position) of the surface: new press, release and LED backends
    /// loaded from the layer being configured (as many as the surface has for it). (-1, -1)
    /// only drops the old ones, without a signal.
    Q_INVOKABLE void setSoftControlBeingConfigured(int SwitchIndex, int Position);
    /// Selects the rotary at (strip, position): the soft-control backends are disabled (kept) and
    /// the continuous-control backend loaded. (-1, -1) only disables, without a signal.
    Q_INVOKABLE void setContinuousControlBeingConfigured(int StripIndex, int Position);
    /// No control configured: every backend disabled (kept), the four signals.
    Q_INVOKABLE void disableControlBeingConfigured();
    /// Rebuilds the setting from the backend's values and stores it as the backend's press, release
    /// or LED of the layer being configured, which sends it to the unit. Nothing for a null
    /// backend or one without a control.
    void ApplySoftControlSettingBeingConfigured(cIPCSoftControlSettingBackend* backend);
    /// The setting the backend's values make; a MIDI list or an IP address too long for the
    /// record is cut and reported.
    static cSoftControlSetting SoftControlSettingFromBackend(const cIPCSoftControlSettingBackend& backend);
    /// The key number of (strip, position) on a model.
    static int SoftControlKeyFor(int type, int strip, int position);

    /// Syscall thread.
    void EntrypointMessage(cVNNetMessage& message) override;
    /// Poll lock held: this object and its copy object leave the registry.
    void UnregisterNetObjects() override;

signals:
    void SelectedUnitChanged();
    void NumberOfLayersUpdated(UBYTE);
    void totalLayersChanged();
    void numberOfVisibleStripsChanged();
    void brightnessValueChanged();
    void brightnessDriverChanged();
    void unitConfigChanged();
    void unitAutoDimChanged();
    // From the Syscall thread to the GUI thread, queued. ControlMode: 0 press, 1 release, 2 LED.
    void SwitchSettingChangedInternalSignal(UBYTE LayerIndex, UWORD SwitchIndex, int ControlMode);
    void CCSettingChangedInternalSignal(UBYTE LayerIndex, UWORD CCIndex);
    void UnitNameChangedInternalSignal(QString);
    void NetworkConfigChangedInternalSignal(bool, ULONG, ULONG, ULONG, bool);
    void UnitAutoDimChangedInternalSignal(bool);
    void BrightnessValueInternalSignal(UBYTE);
    /// A setting changed (on the GUI thread): what the item displays follow.
    void switchSettingChanged(int layer, int key, int controlMode);
    void ccSettingChanged(int layer, int rotary);
    void layerBeingConfiguredChanged();
    void softControlSettingBeingConfiguredPressChanged();
    void softControlSettingBeingConfiguredReleaseChanged();
    void softControlSettingBeingConfiguredLEDChanged();
    void continuousControlSettingBeingConfiguredChanged();

public slots:
    void selectedSlotChanged(nSystemManagerControllers::eControllerType TargetManagerType, UWORD TargetManagerIndex);
    /// The same for QML, which passes plain numbers.
    void selectSlot(int type, int index);
    void UnitNameChangedInternalSlot(QString name);
    void NetworkConfigChangedInternalSlot(bool dhcp, ULONG ip, ULONG mask, ULONG gateway, bool http);
    void UnitAutoDimChangedInternalSlot(bool autoDim);
    void BrightnessValueInternalSlot(UBYTE value);
    /// Rewrites the key's display from the layer being configured, whatever the signal's layer.
    void SwitchSettingChangedInternalSlot(UBYTE LayerIndex, UWORD SwitchIndex, int ControlMode);
    /// Rewrites the rotary's display when the layer is the one being configured, and reloads the
    /// continuous-control backend when it is the rotary being configured.
    void CCSettingChangedInternalSlot(UBYTE LayerIndex, UWORD CCIndex);
    /// Stores the layer (unchecked: a layer past the tables reads as Unused) and refreshes every
    /// display.
    void setLayerToConfigure(int layer);

private:
    using tTable = cIPCSettingTables::eTable;
    /// The selected model's counts and editor bases (the previous ones for a model that does not
    /// exist, reported).
    cIPCSettingTables::sShape ShapeOfModel() const;
    /// Reloads the open soft-control backends from the tables (layer being configured).
    void ReloadSoftControlBackends();
    /// The key's LED, press and release settings on the layer being configured (Unused where the
    /// tables have none).
    void CopyKeySettings(int key, cSoftControlSetting& led, cSoftControlSetting& press,
                         cSoftControlSetting& release) const;
    cIPCSoftControlSettingBackend* NewSoftControlBackend();
    void DeleteSoftControlBackends();
    void CreateAssignments(bool remove);
    /// A setting message (the unit's, or this object's own) into its table; a refusal reported.
    void SettingFromMessage(tTable table, int layer, int number, const cVNNetMessage& message);
    /// Addresses the packed setting of method to this object itself (connection 0, own handle),
    /// through the local queue; the tables counted it in flight when they packed it.
    void SendToSelf(UWORD method, const cVNNetMessage& payload);
    /// The editor's write of a press, release or LED setting: stored, sent when changed, and
    /// signalled either way; a refusal reported. previous: the setting it replaced.
    bool StoreSoftSetting(tTable table, UWORD layer, UWORD number, const cSoftControlSetting& setting,
                          cSoftControlSetting* previous);
    /// To the subscribers, under the poll lock.
    void Inform(UWORD method, const std::vector<UBYTE>& payload);

    cConnectedUnit& mUnit;
    int mFrontPanelKeys = 0;
    eControllerType mType = nSystemManagerControllers::RQ_C_TYPE;
    int mIndex = 0;
    /// Written on the GUI thread only (the selection), read by both threads.
    cIPCSettingTables mTables;
    /// The visible strips (the model's, or as the page set them).
    int mStrips = 0;
    bool mLinksMade = false;
    QString mName;
    bool mDHCP = false;
    QString mIPAddress;
    QString mSubnet;
    QString mGateway;
    bool mHTTP = false;
    bool mAutoDim = false;
    int mBrightness = 0;
    cIPCUnitBrightnessDriver* mBrightnessDriver = nullptr;
    /// Models 0 to 4 only; leaves the registry with this object, deleted with it.
    std::unique_ptr<cCopyPasteSeekObject> mCopyPaste;
    // Item displays, rotary configuration: children of this object, GUI thread.
    std::vector<cIPCItemDisplay*> mSwitchDisplays;
    std::vector<cIPCItemDisplay*> mCCDisplays;
    cIPCContinuousControlSettingBackend* mCCBackend = nullptr;
    int mLayerBeingConfigured = 0;
    // The control being configured (-1: none) and its soft-control backends (Qt children, null
    // when absent; deleted later on the next key selection, or with this object).
    int mKeyBeingConfigured = -1;
    int mRotaryBeingConfigured = -1;
    cIPCSoftControlSettingBackend* mPressBackend = nullptr;
    cIPCSoftControlSettingBackend* mReleaseBackend = nullptr;
    cIPCSoftControlSettingBackend* mLEDBackend = nullptr;
};
