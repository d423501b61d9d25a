#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "SystemManager/ExternalControl/ControllerTypes.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QObject>
#include <QtGui/QColor>

#include <string>

class cQtBooleanSwitchDriver;
class cQtIntegerSwitchDriver;
class cQtSignalSlotContinuousControllerDriver;
class cQtSignalSlotLCDScreenDriver;

/// One strip of an on-screen controller: the drivers of its keys, LEDs, rotaries and LCD, named
/// after the simulator and linked straight to the parameters of the unit's manager of the slot
/// (no controller protocol in between). GUI thread; the drivers' networked objects are reached
/// on the Syscall thread.
class cIPCSimulatorStripBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(cQtBooleanSwitchDriver* upperSwitchDriver READ upperSwitchDriver CONSTANT)
    Q_PROPERTY(cQtBooleanSwitchDriver* lowerSwitchDriver READ lowerSwitchDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotLCDScreenDriver* screenDriver READ screenDriver CONSTANT)
    Q_PROPERTY(cQtIntegerSwitchDriver* upperLEDDriver READ upperLEDDriver CONSTANT)
    Q_PROPERTY(cQtIntegerSwitchDriver* lowerLEDDriver READ lowerLEDDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* mainContinuousControllerDriver READ
                   mainContinuousControllerDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* shiftContinuousControllerDriver READ
                   shiftContinuousControllerDriver CONSTANT)
    Q_PROPERTY(cQtBooleanSwitchDriver* shiftControlDriver READ shiftControlDriver CONSTANT)

public:
    using eControllerType = nSystemManagerControllers::eControllerType;

    static constexpr UBYTE kReadDivider = 50;
    static constexpr UWORD kControllerMinimum = 0x4500;
    static constexpr UWORD kControllerMaximum = 0x8A00;

    cIPCSimulatorStripBackend(const char* unitPrefix, eControllerType type, int slot, int strip, const char* simName,
                              QObject* parent);
    ~cIPCSimulatorStripBackend() override;

    /// The drivers of the strip's controls for its type; none for an unknown type (reported).
    void CreateDrivers();
    /// Links (remove 0) or unlinks (any other value) the drivers and the LCD to the slot's manager.
    void CreateAssignments(UBYTE remove);
    /// The thirteen links from the unit's LCD screen manager at path to the strip's LCD object.
    void LinkLCDScreen(const char* path, UBYTE remove);
    /// Every driver's networked object goes at once; the driver QObjects go with the event loop,
    /// for QML may still hold them.
    void DestroyDrivers();
    void SetTypeIndex(int slot) { mSlot = slot; }

    int Slot() const { return mSlot; }
    int StripIndex() const { return mStrip; }

    cQtBooleanSwitchDriver* upperSwitchDriver() const { return mUpperSwitch; }
    cQtBooleanSwitchDriver* lowerSwitchDriver() const { return mLowerSwitch; }
    cQtSignalSlotLCDScreenDriver* screenDriver() const { return mScreen; }
    cQtIntegerSwitchDriver* upperLEDDriver() const { return mUpperLED; }
    cQtIntegerSwitchDriver* lowerLEDDriver() const { return mLowerLED; }
    cQtSignalSlotContinuousControllerDriver* mainContinuousControllerDriver() const { return mMainController; }
    cQtSignalSlotContinuousControllerDriver* shiftContinuousControllerDriver() const { return mShiftController; }
    cQtBooleanSwitchDriver* shiftControlDriver() const { return mShiftControl; }

private:
    std::string DriverName(const char* format, int number) const;
    cQtBooleanSwitchDriver* MakeSwitch(const char* format, int number);
    /// A key's switch driver (kSwitchName with number), momentary.
    cQtBooleanSwitchDriver* MakeKey(int number);
    cQtIntegerSwitchDriver* MakeLED(int number);
    cQtSignalSlotContinuousControllerDriver* MakeController(int number);

    std::string mUnitPrefix;
    eControllerType mType;
    int mSlot;
    int mStrip;
    std::string mSimName;
    cQtBooleanSwitchDriver* mUpperSwitch = nullptr;
    cQtBooleanSwitchDriver* mLowerSwitch = nullptr;
    cQtSignalSlotLCDScreenDriver* mScreen = nullptr;
    cQtIntegerSwitchDriver* mUpperLED = nullptr;
    cQtIntegerSwitchDriver* mLowerLED = nullptr;
    cQtSignalSlotContinuousControllerDriver* mMainController = nullptr;
    cQtSignalSlotContinuousControllerDriver* mShiftController = nullptr;
    cQtBooleanSwitchDriver* mShiftControl = nullptr;
};

/// The view key and the six layer keys of the two controller models that have them, with their
/// LEDs, linked to the slot's manager. GUI thread.
class cIPCtlrSimUtilityStripBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(cQtBooleanSwitchDriver* viewSwitchDriver READ viewSwitchDriver CONSTANT)
    Q_PROPERTY(cQtIntegerSwitchDriver* viewLEDDriver READ viewLEDDriver CONSTANT)
    Q_PROPERTY(cQmlObjectListModelBase* layerSwitchDrivers READ layerSwitchDrivers CONSTANT)
    Q_PROPERTY(cQmlObjectListModelBase* layerLEDDrivers READ layerLEDDrivers CONSTANT)

public:
    using eControllerType = nSystemManagerControllers::eControllerType;

    static constexpr int kLayerKeys = 6;

    cIPCtlrSimUtilityStripBackend(const char* unitPrefix, int slot, eControllerType type, const char* simName,
                                  QObject* parent);
    ~cIPCtlrSimUtilityStripBackend() override;

    void CreateAssignment(UBYTE remove);
    /// The drivers' networked objects go at once; the driver QObjects go with the strip.
    void DestroyDrivers();
    void SetTypeIndex(int slot) { mSlot = slot; }

    int LayerKeys() const { return mLayerKeys; }

    cQtBooleanSwitchDriver* viewSwitchDriver() const { return mViewSwitch; }
    cQtIntegerSwitchDriver* viewLEDDriver() const { return mViewLED; }
    cQmlObjectListModelBase* layerSwitchDrivers() const { return mLayerSwitches; }
    cQmlObjectListModelBase* layerLEDDrivers() const { return mLayerLEDs; }
    cQmlObjectListModel<cQtBooleanSwitchDriver>* LayerSwitches() const { return mLayerSwitches; }
    cQmlObjectListModel<cQtIntegerSwitchDriver>* LayerLEDs() const { return mLayerLEDs; }

private:
    std::string mUnitPrefix;
    int mSlot;
    eControllerType mType;
    int mLayerKeys = 0;
    cQtBooleanSwitchDriver* mViewSwitch = nullptr;
    cQtIntegerSwitchDriver* mViewLED = nullptr;
    cQmlObjectListModel<cQtBooleanSwitchDriver>* mLayerSwitches;
    cQmlObjectListModel<cQtIntegerSwitchDriver>* mLayerLEDs;
};

/// One on-screen controller ("Sim %d"): a remote-controller slot of the connected (or offline)
/// unit, or the unit's own GPIO, as strips of drivers linked straight to the unit's manager of
/// the slot, so that the simulated keys and rotaries act as the real controller's would and the
/// unit's LEDs, rotaries and LCDs show on it. Made and deleted by the pop-out manager; GUI thread.
class cIPCSimulatorBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(cQmlObjectListModelBase* strips READ strips CONSTANT)
    Q_PROPERTY(cIPCtlrSimUtilityStripBackend* utilityStrip READ utilityStrip NOTIFY utilityStripChanged)
    Q_PROPERTY(int unitType READ unitType NOTIFY unitTypeChanged)

public:
    using eControllerType = nSystemManagerControllers::eControllerType;

    static constexpr UBYTE kRemoveLinks = 255;

    cIPCSimulatorBackend(const char* unitPrefix, const char* simName, QObject* parent, eControllerType type, int slot);
    ~cIPCSimulatorBackend() override;

    /// The strips (and the utility strip) of the current type, their drivers made.
    void ConfigureInterfaceDrivers();
    void CreateAssignments(UBYTE remove);
    /// Every driver's networked object goes at once, the strips with the event loop; the links
    /// are left for the builder to drop with the objects.
    void DestroyDrivers();

    /// The same slot does nothing; another slot of the type moves the links; another type
    /// rebuilds the strips.
    Q_INVOKABLE void selectedSlotChanged(nSystemManagerControllers::eControllerType Type, UWORD Slot);
    /// A key or lamp lit by its LED value: the controller's backlight colours, dark grey at 0 and
    /// for a value it does not know.
    Q_INVOKABLE QColor keyColour(int led) const;

    cQmlObjectListModelBase* strips() const { return mStrips; }
    cIPCtlrSimUtilityStripBackend* utilityStrip() const { return mUtilityStrip; }
    int unitType() const { return mType; }

    eControllerType Type() const { return mType; }
    int Slot() const { return mSlot; }
    const std::string& SimName() const { return mSimName; }
    QList<cIPCSimulatorStripBackend*> Strips() const { return mStrips->toList(); }

signals:
    void utilityStripChanged();
    void unitTypeChanged();

private:
    std::string mUnitPrefix;
    std::string mSimName;
    eControllerType mType;
    int mSlot;
    cQmlObjectListModel<cIPCSimulatorStripBackend>* mStrips;
    cIPCtlrSimUtilityStripBackend* mUtilityStrip = nullptr;
};
