/*
 * Builds an on-screen controller out of drivers and links them to the unit's manager for one slot.
 * A simulator makes its strips, and a utility strip for the two types with layer keys; each strip
 * creates its drivers and then links them, so key presses reach the manager and LED and screen
 * states come back. Driver names start with the simulator's name, and parameters come from
 * per-type tables indexed by strip. Links are made and removed by the same code through a remove
 * argument. A slot change relinks the existing drivers, while a type change rebuilds them.
 */
#include "SystemManager/IPController/IPCSimulatorBackend.h"

#include "QtGUIComponents/Common/ThemeColours.h"
#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "SystemManager/IPController/QtSignalSlotLCDScreenDriver.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include <cstdio>

namespace {

namespace N = nSystemManagerControllers;

constexpr const char* kSwitchName = "IP Controller Soft Switch %02d";
constexpr const char* kLEDName = "IP Controller Soft LED %02d";
constexpr const char* kScreenName = "IP Controller LCD Screen %02d";
constexpr const char* kControllerName = "IP Controller Continuous Ctlr %02d";
constexpr const char* kShiftControlName = "IP Controller Latching Switch Control %02d";

/// The unit's names are bounded as the simulator stores them.
std::string Bounded(const char* text)
{
    std::string bounded = text ? text : "";
    if (bounded.size() > 63)
        bounded.resize(63);
    return bounded;
}

/// The unit's manager of the slot (prefixed), empty for a type without one.
std::string ManagerPath(const std::string& prefix, N::eControllerType type, int slot)
{
    const char* format = nullptr;
    switch (type) {
    case N::RQ_C_TYPE: format = "RQC Manager %02d"; break;
    case N::RQ_D_TYPE: format = "RQD Manager %02d"; break;
    case N::RQ_A_TYPE: format = "RQA Manager %02d"; break;
    case N::RQ_B_TYPE: format = "RQB Manager %02d"; break;
    case N::IP_GPIO_TYPE: format = "IPGPIO Manager %02d"; break;
    // The unit's own GPIO has a single manager without a number, so the slot is left out.
    case N::INTERNAL_GPIO_TYPE: return prefix + "GPIO Manager";
    default: return {};
    }
    char name[64];
    // Slots count from 0 and manager names from 1: for prefix "A/", RQ_C_TYPE and slot 0 the path
    // is "A/RQC Manager 01".
    std::snprintf(name, sizeof name, format, slot + 1);
    return prefix + name;
}

/// The short name of the manager whose LCD screen managers paint the slot's screens.
const char* ScreenShortName(N::eControllerType type)
{
    switch (type) {
    case N::RQ_C_TYPE: return "RQC -";
    case N::RQ_D_TYPE: return "RQD -";
    case N::RQ_A_TYPE: return "RQA -";
    default: return nullptr;
    }
}

/// A key: presses reach the manager's key state, and its value comes back.
void LinkSwitch(cQtBooleanSwitchDriver* driver, const std::string& manager, UWORD parameter, UBYTE remove)
{
    if (driver)
        driver->Link(manager.c_str(), parameter, remove, 0, true);
}

/// An LED follows the manager's LED state.
void LinkLED(cQtIntegerSwitchDriver* driver, const std::string& manager, UWORD parameter, UBYTE remove)
{
    if (driver)
        driver->Link(manager.c_str(), parameter, remove, 1, false);
}

void LinkController(cQtSignalSlotContinuousControllerDriver* driver, const std::string& manager, UWORD range,
                    UWORD value, UBYTE remove)
{
    if (!driver)
        return;
    driver->LinkRange(manager.c_str(), range, remove);
    driver->Link(manager.c_str(), value, remove, true);
}

/// The parameters of a strip's controls on the slot's manager (0: the type has no such link).
struct sStripParameters
{
    UWORD mUpperSwitch, mUpperLED, mLowerSwitch, mLowerLED;
    UWORD mMainRange, mMainValue, mShiftRange, mShiftValue, mShiftControl;
    /// Whether the numbers above move with the strip index.
    bool mPerStrip;
};

sStripParameters StripParameters(N::eControllerType type)
{
    // Each number is the parameter for strip 0, and the runs follow on one another. For RQ_C_TYPE
    // with six strips the upper switches take 4104 to 4109 and the lower ones 4110 to 4115; the
    // utility strip's layer keys start at 4116.
    switch (type) {
    case N::RQ_C_TYPE: return {4104, 4123, 4110, 4129, 4178, 4154, 4184, 4160, 4142, true};
    case N::RQ_D_TYPE: return {4104, 4127, 4112, 4135, 4166, 4150, 0, 0, 0, true};
    case N::RQ_A_TYPE: return {0, 0, 0, 0, 4110, 4106, 4111, 4107, 4104, false};
    case N::RQ_B_TYPE: return {4104, 4108, 0, 0, 0, 0, 0, 0, 0, true};
    case N::IP_GPIO_TYPE: return {4098, 4106, 0, 0, 0, 0, 0, 0, 0, true};
    case N::INTERNAL_GPIO_TYPE: return {4096, 4098, 0, 0, 0, 0, 0, 0, 0, true};
    default: return {};
    }
}

template <typename tDriver>
void DeleteNetObjectAndLater(tDriver*& driver)
{
    // The pointer comes in by reference and is cleared, so a second call does nothing and no later
    // link reaches a driver that is on its way out. DestroyDriver runs at once; the QObject waits
    // for the event loop.
    if (!driver)
        return;
    driver->DestroyDriver();
    driver->deleteLater();
    driver = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// A strip

cIPCSimulatorStripBackend::cIPCSimulatorStripBackend(const char* unitPrefix, eControllerType type, int slot, int strip,
                                                     const char* simName, QObject* parent)
    : cQObjectCppOwned(parent)
    , mUnitPrefix(Bounded(unitPrefix))
    , mType(type)
    , mSlot(slot)
    , mStrip(strip)
    , mSimName(Bounded(simName))
{
}

cIPCSimulatorStripBackend::~cIPCSimulatorStripBackend() = default;

std::string cIPCSimulatorStripBackend::DriverName(const char* format, int number) const
{
    // No separator is added: simulator "Sim 0" and switch 3 give "Sim 0IP Controller Soft Switch
    // 03". The simulator's name is what keeps the drivers of two simulators of one type apart.
    char name[64];
    std::snprintf(name, sizeof name, format, number);
    return mSimName + name;
}

cQtBooleanSwitchDriver* cIPCSimulatorStripBackend::MakeSwitch(const char* format, int number)
{
    return new cQtBooleanSwitchDriver(this, DriverName(format, number).c_str(), kReadDivider, true);
}

cQtBooleanSwitchDriver* cIPCSimulatorStripBackend::MakeKey(int number)
{
    cQtBooleanSwitchDriver* key = MakeSwitch(kSwitchName, number);
    // A click shorter than a tick is one press at the unit, as on the controller.
    key->SetMomentary(true);
    return key;
}

cQtIntegerSwitchDriver* cIPCSimulatorStripBackend::MakeLED(int number)
{
    return new cQtIntegerSwitchDriver(this, DriverName(kLEDName, number).c_str(), kReadDivider, true);
}

cQtSignalSlotContinuousControllerDriver* cIPCSimulatorStripBackend::MakeController(int number)
{
    return new cQtSignalSlotContinuousControllerDriver(this, DriverName(kControllerName, number).c_str(),
                                                       kControllerMinimum, kControllerMaximum, false, kReadDivider);
}

void cIPCSimulatorStripBackend::CreateDrivers()
{
    // Must run before CreateAssignments, because the link helpers silently skip a control that has
    // no driver.
    const int s = mStrip;
    auto makeScreen = [&] {
        mScreen = new cQtSignalSlotLCDScreenDriver(DriverName(kScreenName, s + 1).c_str());
        // The driver is constructed without a parent, so the strip takes ownership here.
        mScreen->setParent(this);
    };
    switch (mType) {
    case N::RQ_C_TYPE:
        mUpperSwitch = MakeKey(s + 1);
        mUpperLED = MakeLED(s + 1);
        makeScreen();
        // Lower keys are numbered on from the six upper ones: strip 0 has keys 1 and 7, strip 5
        // has 6 and 12. The shift controllers follow the same rule.
        mLowerSwitch = MakeKey(s + 7);
        mLowerLED = MakeLED(s + 7);
        mMainController = MakeController(s + 1);
        mShiftController = MakeController(s + 7);
        mShiftControl = MakeSwitch(kShiftControlName, s + 1);
        break;
    case N::RQ_D_TYPE:
        mUpperSwitch = MakeKey(s + 1);
        mUpperLED = MakeLED(s + 1);
        makeScreen();
        mLowerSwitch = MakeKey(s + 9);
        mLowerLED = MakeLED(s + 9);
        mMainController = MakeController(s + 1);
        break;
    case N::RQ_A_TYPE:
        makeScreen();
        mMainController = MakeController(s + 1);
        mShiftController = MakeController(s + 7);
        mShiftControl = MakeSwitch(kShiftControlName, s + 1);
        break;
    case N::RQ_B_TYPE:
    case N::IP_GPIO_TYPE:
    case N::INTERNAL_GPIO_TYPE:
        mUpperSwitch = MakeKey(s + 1);
        mUpperLED = MakeLED(s + 1);
        break;
    default: DEBUG_ERR_TRACE("Cannot Create Strip for invalid IP Manager type %d", int(mType)); break;
    }
}

void cIPCSimulatorStripBackend::CreateAssignments(UBYTE remove)
{
    // The path is worked out from the current slot on each call, so a call that removes links must
    // come before the slot changes; otherwise it would name the new manager and leave the old
    // links in place.
    const std::string manager = ManagerPath(mUnitPrefix, mType, mSlot);
    if (manager.empty()) {
        DEBUG_ERR_TRACE("Unknown Manager type %d", int(mType));
        return;
    }
    const sStripParameters p = StripParameters(mType);
    // Strip 2 of RQ_C_TYPE has its upper switch at 4104 + 2 = 4106 and that key's LED at 4123 + 2
    // = 4125; for RQ_A_TYPE the offset is 0.
    const UWORD s = p.mPerStrip ? UWORD(mStrip) : UWORD(0);
    auto at = [s](UWORD parameter) { return UWORD(parameter + s); };
    // The test is on the table's number, before the strip offset is added: on strip 3 a missing
    // link would otherwise turn from 0 into parameter 3.
    if (p.mUpperSwitch) {
        LinkSwitch(mUpperSwitch, manager, at(p.mUpperSwitch), remove);
        LinkLED(mUpperLED, manager, at(p.mUpperLED), remove);
    }
    if (p.mLowerSwitch) {
        LinkSwitch(mLowerSwitch, manager, at(p.mLowerSwitch), remove);
        LinkLED(mLowerLED, manager, at(p.mLowerLED), remove);
    }
    if (p.mMainRange)
        LinkController(mMainController, manager, at(p.mMainRange), at(p.mMainValue), remove);
    if (p.mShiftRange)
        LinkController(mShiftController, manager, at(p.mShiftRange), at(p.mShiftValue), remove);
    if (p.mShiftControl && mShiftControl)
        mShiftControl->Link(manager.c_str(), at(p.mShiftControl), remove, 1, true);

    if (const char* shortName = ScreenShortName(mType)) {
        // For prefix "A/", RQ_C_TYPE, slot 0 and strip 2 this is "A/RQC - 1 LCD Screen Manager
        // 03": slot and strip both count from 1 in the name.
        char path[128];
        std::snprintf(path, sizeof path, "%s%s %d LCD Screen Manager %02d", mUnitPrefix.c_str(), shortName, mSlot + 1,
                      mStrip + 1);
        LinkLCDScreen(path, remove);
    }
}

void cIPCSimulatorStripBackend::LinkLCDScreen(const char* path, UBYTE remove)
{
    // Without a screen object there is no destination, and without the system builder no list to
    // add to, so no command is made. Otherwise each screen parameter gets one command from the
    // manager at path.
    if (!mScreen || !mScreen->HasScreenObject() || !gSystemBuilder)
        return;
    struct sLink
    {
        UWORD mParameter;
        bool mSync;
    };
    // The same set, in the same order, as the unit's screen manager links to a real LCD.
    static constexpr sLink kLinks[] = {
        {4096, true}, {4097, true}, {4098, true}, {4100, true},  {4101, true},  {4102, true},  {4103, true},
        {4105, true}, {4107, true}, {4108, true}, {4099, false}, {4106, false}, {4104, false},
    };
    // Must match the name CreateDrivers gave the screen, since the command addresses its
    // destination by this path.
    const std::string screen = DriverName(kScreenName, mStrip + 1);
    for (const sLink& link : kLinks) {
        sParameterLinkingCommand command;
        // The parameter has the same number at both ends, and the link is one-way: the simulated
        // screen follows the manager and writes nothing back.
        command.SourceParam = link.mParameter;
        command.DestParam = link.mParameter;
        command.SetSourcePath(path);
        command.SetDestinationPath(screen.c_str());
        command.Sync = link.mSync ? 1 : 0;
        command.Remove = remove;
        command.Bidirect = 0;
        gSystemBuilder->AddLinkCommandToList(command, false);
    }
}

void cIPCSimulatorStripBackend::DestroyDrivers()
{
    DeleteNetObjectAndLater(mUpperSwitch);
    DeleteNetObjectAndLater(mUpperLED);
    // Not deleted at once: QML may still show the screen (a type change rebuilds the strips
    // under an open window). Its object leaves the registry now, the driver goes later.
    DeleteNetObjectAndLater(mScreen);
    DeleteNetObjectAndLater(mLowerSwitch);
    DeleteNetObjectAndLater(mLowerLED);
    DeleteNetObjectAndLater(mMainController);
    DeleteNetObjectAndLater(mShiftController);
    DeleteNetObjectAndLater(mShiftControl);
}

// ---------------------------------------------------------------------------------------------
// The utility strip

cIPCtlrSimUtilityStripBackend::cIPCtlrSimUtilityStripBackend(const char* unitPrefix, int slot, eControllerType type,
                                                             const char* simName, QObject* parent)
    : cQObjectCppOwned(parent)
    , mUnitPrefix(Bounded(unitPrefix))
    , mSlot(slot)
    , mType(type)
    , mLayerSwitches(new cQmlObjectListModel<cQtBooleanSwitchDriver>(this))
    , mLayerLEDs(new cQmlObjectListModel<cQtIntegerSwitchDriver>(this))
{
    // Unlike a plain strip, this one creates and links its drivers in the constructor. A type
    // without a view key gets no drivers, and CreateAssignment then returns without linking.
    const std::string sim = Bounded(simName);
    auto name = [&sim](const char* format, int number) {
        char text[64];
        std::snprintf(text, sizeof text, format, number);
        return sim + text;
    };
    int viewKey = 0;
    int firstLayerKey = 0;
    switch (mType) {
    case N::RQ_C_TYPE:
        // Key numbers go on after those of the strips: 6 strips with 2 keys each use 1 to 12, so
        // the layer keys start at 13 and the view key is 19. LEDs carry the same numbers as their
        // keys.
        viewKey = 19;
        firstLayerKey = 13;
        break;
    case N::RQ_D_TYPE:
        viewKey = 23;
        firstLayerKey = 17;
        break;
    case N::RQ_A_TYPE:
    case N::RQ_B_TYPE:
    case N::IP_GPIO_TYPE:
        DEBUG_ERR_TRACE("IPC Sim utility strip should nt be created for this type %d", int(mType));
        mLayerKeys = 1;
        break;
    default: DEBUG_ERR_TRACE("Unknown IPControllerType type: %d", int(mType)); return;
    }
    if (viewKey) {
        mLayerKeys = kLayerKeys;
        mViewSwitch = new cQtBooleanSwitchDriver(this, name(kSwitchName, viewKey).c_str(),
                                                 cIPCSimulatorStripBackend::kReadDivider, true);
        // Keys: a click shorter than a tick is one press at the unit.
        mViewSwitch->SetMomentary(true);
        mViewLED = new cQtIntegerSwitchDriver(this, name(kLEDName, viewKey).c_str(),
                                              cIPCSimulatorStripBackend::kReadDivider, true);
        // Switch and LED are appended in the same pass, so one index means the same layer key in
        // both models and in CreateAssignment.
        for (int i = 0; i < kLayerKeys; ++i) {
            auto* layerSwitch = new cQtBooleanSwitchDriver(this, name(kSwitchName, firstLayerKey + i).c_str(),
                                                           cIPCSimulatorStripBackend::kReadDivider, true);
            layerSwitch->SetMomentary(true);
            mLayerSwitches->append(layerSwitch);
            mLayerLEDs->append(new cQtIntegerSwitchDriver(this, name(kLEDName, firstLayerKey + i).c_str(),
                                                          cIPCSimulatorStripBackend::kReadDivider, true));
        }
    }
    CreateAssignment(0);
}

cIPCtlrSimUtilityStripBackend::~cIPCtlrSimUtilityStripBackend() = default;

void cIPCtlrSimUtilityStripBackend::CreateAssignment(UBYTE remove)
{
    UWORD view = 0, viewLED = 0, layer = 0, layerLED = 0;
    switch (mType) {
    // The layer numbers are the first of a run, with the key's index added below: for RQ_C_TYPE
    // the key at index 2 is 4118 and its LED 4137.
    case N::RQ_C_TYPE: view = 4122, viewLED = 4141, layer = 4116, layerLED = 4135; break;
    case N::RQ_D_TYPE: view = 4126, viewLED = 4149, layer = 4120, layerLED = 4143; break;
    default: return;
    }
    const std::string manager = ManagerPath(mUnitPrefix, mType, mSlot);
    LinkSwitch(mViewSwitch, manager, view, remove);
    LinkLED(mViewLED, manager, viewLED, remove);
    const QList<cQtBooleanSwitchDriver*> switches = mLayerSwitches->toList();
    const QList<cQtIntegerSwitchDriver*> leds = mLayerLEDs->toList();
    for (int i = 0; i < switches.size(); ++i)
        LinkSwitch(switches[i], manager, UWORD(layer + i), remove);
    for (int i = 0; i < leds.size(); ++i)
        LinkLED(leds[i], manager, UWORD(layerLED + i), remove);
}

void cIPCtlrSimUtilityStripBackend::DestroyDrivers()
{
    // The drivers themselves are not deleted here and the pointers stay set. They were created
    // with this strip as parent and go with it, which the simulator leaves to deleteLater.
    if (mViewSwitch)
        mViewSwitch->DestroyDriver();
    if (mViewLED)
        mViewLED->DestroyDriver();
    if (mLayerSwitches->isEmpty() || mLayerLEDs->isEmpty())
        return;
    for (cQtBooleanSwitchDriver* driver : mLayerSwitches->toList())
        driver->DestroyDriver();
    for (cQtIntegerSwitchDriver* driver : mLayerLEDs->toList())
        driver->DestroyDriver();
}

// ---------------------------------------------------------------------------------------------
// The simulator

cIPCSimulatorBackend::cIPCSimulatorBackend(const char* unitPrefix, const char* simName, QObject* parent,
                                           eControllerType type, int slot)
    : cQObjectCppOwned(parent)
    , mUnitPrefix(Bounded(unitPrefix))
    , mSimName(Bounded(simName))
    , mType(type)
    , mSlot(slot)
    , mStrips(new cQmlObjectListModel<cIPCSimulatorStripBackend>(this))
{
    ConfigureInterfaceDrivers();
    CreateAssignments(0);
}

cIPCSimulatorBackend::~cIPCSimulatorBackend() = default;

void cIPCSimulatorBackend::ConfigureInterfaceDrivers()
{
    int strips = 0;
    bool utility = false;
    switch (mType) {
    case N::RQ_C_TYPE:
        strips = 6;
        utility = true;
        break;
    case N::RQ_D_TYPE:
        strips = 8;
        utility = true;
        break;
    case N::RQ_A_TYPE: strips = 1; break;
    case N::RQ_B_TYPE: strips = 4; break;
    case N::IP_GPIO_TYPE: strips = 8; break;
    case N::INTERNAL_GPIO_TYPE: strips = 2; break;
    default: break;
    }
    // The strip count has to fit the runs in StripParameters: the 8 strips of RQ_D_TYPE take upper
    // switches 4104 to 4111, and the lower ones start at 4112. A ninth strip would land on the
    // first lower switch.
    for (int s = 0; s < strips; ++s) {
        auto* strip = new cIPCSimulatorStripBackend(mUnitPrefix.c_str(), mType, mSlot, s, mSimName.c_str(), this);
        strip->CreateDrivers();
        mStrips->append(strip);
    }
    if (utility) {
        mUtilityStrip = new cIPCtlrSimUtilityStripBackend(mUnitPrefix.c_str(), mSlot, mType, mSimName.c_str(), this);
        emit utilityStripChanged();
    }
}

void cIPCSimulatorBackend::CreateAssignments(UBYTE remove)
{
    if (mUtilityStrip)
        mUtilityStrip->CreateAssignment(remove);
    for (cIPCSimulatorStripBackend* strip : mStrips->toList())
        strip->CreateAssignments(remove);
}

void cIPCSimulatorBackend::DestroyDrivers()
{
    // The loop works on a copy of the list, and the model is emptied while the strips are still
    // alive: deleteLater acts only from the event loop, so the model lets go of each strip before
    // it is deleted.
    const QList<cIPCSimulatorStripBackend*> strips = mStrips->toList();
    for (cIPCSimulatorStripBackend* strip : strips) {
        strip->DestroyDrivers();
        strip->deleteLater();
    }
    mStrips->clear();
    // The pointer is cleared so that CreateAssignments and a second call skip the strip. No signal
    // is sent here; a caller that keeps the simulator in use sends it.
    if (mUtilityStrip) {
        mUtilityStrip->DestroyDrivers();
        mUtilityStrip->deleteLater();
        mUtilityStrip = nullptr;
    }
}

void cIPCSimulatorBackend::selectedSlotChanged(nSystemManagerControllers::eControllerType Type, UWORD Slot)
{
    if (Type == mType && int(Slot) == mSlot)
        return;
    if (Type == mType) {
        // With the type unchanged the drivers stay and only their links move. Going from slot 0 to
        // 1 on RQ_C_TYPE, the links to "RQC Manager 01" are removed before SetTypeIndex, because
        // each strip builds that path from its own slot.
        mSlot = Slot;
        for (cIPCSimulatorStripBackend* strip : mStrips->toList()) {
            strip->CreateAssignments(kRemoveLinks);
            strip->SetTypeIndex(Slot);
        }
        if (mUtilityStrip) {
            mUtilityStrip->CreateAssignment(kRemoveLinks);
            mUtilityStrip->SetTypeIndex(Slot);
        }
    } else {
        // Remembered because DestroyDrivers clears the pointer. The signal is sent while it is
        // null, so a window can let go of the old strip before ConfigureInterfaceDrivers announces
        // a new one.
        const bool hadUtilityStrip = mUtilityStrip != nullptr;
        DestroyDrivers();
        if (hadUtilityStrip)
            emit utilityStripChanged();
        mType = Type;
        emit unitTypeChanged();
        mSlot = Slot;
        ConfigureInterfaceDrivers();
    }
    // After either branch, the drivers that now exist are linked to the manager of the new slot.
    CreateAssignments(0);
}

QColor cIPCSimulatorBackend::keyColour(int led) const
{
    return cThemeColours::LCDBacklightColour(led);
}
