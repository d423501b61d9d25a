#include "SystemManager/IPController/IPCUnitManager.h"

#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/ExternalControl/CopyPasteSeekObject.h"
#include "SystemManager/IPController/IPCContinuousControlSettingBackend.h"
#include "SystemManager/IPController/IPCItemDisplay.h"
#include "SystemManager/IPController/IPCSoftControlSettingBackend.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMethods.h"

#include <QtCore/QMetaType>
#include <QtNetwork/QHostAddress>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

namespace N = nSystemManagerControllers;

// The models by eControllerType; the front panel's counts are the unit's (filled in Model()).
const cIPCUnitManager::sModel kUnitModels[] = {
    {"RQC Manager %02d", 6, 6, 19, 19, 12, {4101, 4215, 4329, 4443}, {4190, 4304, 4418, 4532}},
    {"RQD Manager %02d", 6, 8, 23, 23, 8, {4101, 4239, 4377, 4515}, {4174, 4312, 4450, 4588}},
    {"RQA Manager %02d", 1, 1, 0, 0, 2, {0, 0, 0, 4101}, {0, 0, 0, 4112}},
    {"RQB Manager %02d", 1, 4, 4, 4, 0, {4101, 4105, 4109, 0}, {4112, 4116, 4120, 0}},
    {"IPGPIO Manager %02d", 1, 8, 8, 8, 0, {4101, 4109, 4117, 0}, {4114, 4122, 4130, 0}},
    {"GPIO Manager", 1, 2, 2, 2, 0, {4101, 4103, 4105, 0}, {4100, 4102, 4104, 0}},
    {"level Sensing Soft Switch Manager", 1, 10, 10, 10, 0, {4101, 4111, 4121, 0}, {4096, 4106, 4116, 0}},
    {"Unit Front Panel", 1, 0, 0, 0, 0, {4101, 4109, 4117, 0}, {4117, 4125, 4133, 0}},
};

bool IsPaging(const cSoftControlSetting& setting)
{
    return setting.mFunction == cSoftControlSetting::PAGING;
}

ULONG AddressOf(const QString& text)
{
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol ? address.toIPv4Address()
                                                                                           : 0;
}

QString DottedOf(ULONG address)
{
    return QHostAddress(quint32(address)).toString();
}

void PutULONG(std::vector<UBYTE>& bytes, ULONG value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(UBYTE(value >> shift));
}

} // namespace

cIPCUnitBrightnessDriver::cIPCUnitBrightnessDriver(cIPCUnitManager& manager)
    : cAdaptingCCDriver(&manager, 0, cIPCUnitManager::kMaxBrightness, false)
    , mManager(manager)
{
    // The level itself, 0 to 10, one step a level: no gain's text or step.
    SetFormat(cVNCCFormat::Shared(cVNCCFormat::NO_UNITS, cVNCCFormat::NO_DECIMAL_PLACES));
    connect(&manager, &cIPCUnitManager::brightnessValueChanged, this, &cAdaptingCCDriver::networkValueChanged);
}

int cIPCUnitBrightnessDriver::ReadValue() const
{
    return mManager.BrightnessValue();
}

void cIPCUnitBrightnessDriver::WriteValue(int value)
{
    mManager.setBrightnessValue(value);
}

const cIPCUnitManager::sModel* cIPCUnitManager::Model(int type, int frontPanelKeys)
{
    if (type < 0 || type > N::FRONT_PANEL_TYPE)
        return nullptr;
    if (type != N::FRONT_PANEL_TYPE)
        return &kUnitModels[type];
    // One row per front-panel size the units have (8, 4 or none).
    static sModel panels[3] = {kUnitModels[7], kUnitModels[7], kUnitModels[7]};
    static const bool filled = [] {
        const int keys[3] = {8, 4, 0};
        for (int i = 0; i < 3; ++i)
            panels[i].mStrips = panels[i].mKeys = panels[i].mLEDs = keys[i];
        return true;
    }();
    (void)filled;
    return frontPanelKeys == 8 ? &panels[0] : frontPanelKeys == 4 ? &panels[1] : &panels[2];
}

cIPCUnitManager::cIPCUnitManager(cConnectedUnit& unit, const char* name, eControllerType type, QObject* parent)
    : cQObjectCppOwned(parent)
    , cNetObject(name, kParameters, false, false)
    , mUnit(unit)
    , mFrontPanelKeys(unit.ConnectedUnitType() == nVDXUnitType::VDX_M_PEMBLE ? 8
                      : unit.ConnectedUnitType() == nVDXUnitType::VDX_T_TAVISH ? 4 : 0)
    , mType(type)
{
    qRegisterMetaType<UBYTE>("UBYTE");
    qRegisterMetaType<UWORD>("UWORD");
    qRegisterMetaType<ULONG>("ULONG");
    for (int i = 0; i < kSwitchDisplays; ++i)
        mSwitchDisplays.push_back(new cIPCItemDisplay(this));
    for (int i = 0; i < kRotaryDisplays; ++i)
        mCCDisplays.push_back(new cIPCItemDisplay(this));
    connect(this, &cIPCUnitManager::SwitchSettingChangedInternalSignal, this,
            &cIPCUnitManager::SwitchSettingChangedInternalSlot, Qt::QueuedConnection);
    connect(this, &cIPCUnitManager::CCSettingChangedInternalSignal, this,
            &cIPCUnitManager::CCSettingChangedInternalSlot, Qt::QueuedConnection);
    connect(this, &cIPCUnitManager::UnitNameChangedInternalSignal, this, &cIPCUnitManager::UnitNameChangedInternalSlot,
            Qt::QueuedConnection);
    connect(this, &cIPCUnitManager::NetworkConfigChangedInternalSignal, this,
            &cIPCUnitManager::NetworkConfigChangedInternalSlot, Qt::QueuedConnection);
    connect(this, &cIPCUnitManager::UnitAutoDimChangedInternalSignal, this,
            &cIPCUnitManager::UnitAutoDimChangedInternalSlot, Qt::QueuedConnection);
    connect(this, &cIPCUnitManager::BrightnessValueInternalSignal, this, &cIPCUnitManager::BrightnessValueInternalSlot,
            Qt::QueuedConnection);
    mCCBackend = new cIPCContinuousControlSettingBackend(unit, *this);
    selectedSlotChanged(type, 0);
    if (type <= N::IP_GPIO_TYPE)
        mCopyPaste = new cCopyPasteSeekObject(cCopyPasteSeekObject::kName);
    mBrightnessDriver = new cIPCUnitBrightnessDriver(*this);
}

cIPCUnitManager::~cIPCUnitManager()
{
    DeleteSoftControlBackends();
    cPollLockGuard lock;
    delete std::exchange(mCopyPaste, nullptr);
    Unregister();
}

void cIPCUnitManager::UnregisterAndDeleteLater()
{
    {
        cPollLockGuard lock;
        delete std::exchange(mCopyPaste, nullptr);
        Unregister();
        std::lock_guard<std::mutex> tables(mMutex);
        mPress.clear();
        mRelease.clear();
        mLEDTable.clear();
        mRotaryTable.clear();
    }
    for (cIPCItemDisplay* display : mSwitchDisplays)
        display->deleteLater();
    for (cIPCItemDisplay* display : mCCDisplays)
        display->deleteLater();
    mSwitchDisplays.clear();
    mCCDisplays.clear();
    if (mCCBackend)
        std::exchange(mCCBackend, nullptr)->deleteLater();
    DeleteSoftControlBackends();
    deleteLater();
}

cAdaptingCCDriver* cIPCUnitManager::brightnessDriver() const
{
    return mType <= N::RQ_A_TYPE ? mBrightnessDriver : nullptr;
}

void cIPCUnitManager::setNumberOfVisibleStrips(int strips)
{
    mStrips = strips;
    emit numberOfVisibleStripsChanged();
}

std::string cIPCUnitManager::UnitObjectPath() const
{
    const sModel* model = Model(mType, mFrontPanelKeys);
    if (!model)
        return std::string();
    char name[64];
    std::snprintf(name, sizeof name, model->mUnitObject, mIndex + 1);
    return mUnit.ConnectedUnitPath(name);
}

void cIPCUnitManager::selectSlot(int type, int index)
{
    selectedSlotChanged(eControllerType(type), UWORD(index));
}

void cIPCUnitManager::selectedSlotChanged(eControllerType TargetManagerType, UWORD TargetManagerIndex)
{
    // The old slot's links go first, while its model, index and counts are still in place.
    if (mLinksMade && mLayers != 0)
        CreateAssignments(true);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mType = TargetManagerType;
        mIndex = TargetManagerIndex;
        InitMemberData();
        const cIPCtlrContinuousControllerSetting blank(cIPCtlrContinuousControllerSetting::UNUSED, 0, 0, 0, 0xFFFF,
                                                       false, 0, false, false);
        mPress.assign(size_t(mLayers * mKeys), cSoftControlSetting());
        mRelease.assign(size_t(mLayers * mKeys), cSoftControlSetting());
        mLEDTable.assign(size_t(mLayers * mLEDs), cSoftControlSetting());
        mRotaryTable.assign(size_t(mLayers * mRotaries), blank);
        SetupDynamicParameterPoints();
    }
    CreateAssignments(false);
    emit totalLayersChanged();
    emit numberOfVisibleStripsChanged();
    emit SelectedUnitChanged();
    emit brightnessDriverChanged();
    setLayerToConfigure(0);
}

void cIPCUnitManager::InitMemberData()
{
    const sModel* model = Model(mType, mFrontPanelKeys);
    if (!model) {
        DEBUG_ERR_TRACE("Unknown Manager Type");
        return;
    }
    mLayers = model->mLayers;
    mStrips = model->mStrips;
    mKeys = model->mKeys;
    mLEDs = model->mLEDs;
    mRotaries = model->mRotaries;
}

void cIPCUnitManager::SetupDynamicParameterPoints()
{
    const sModel* model = Model(mType, mFrontPanelKeys);
    if (!model) {
        DEBUG_ERR_TRACE("Unknown Manager Type");
        return;
    }
    for (int kind = 0; kind < 4; ++kind)
        mEditorBase[kind] = model->mEditorBase[kind];
}

void cIPCUnitManager::CreateAssignments(bool remove)
{
    const sModel* model = Model(mType, mFrontPanelKeys);
    if (!model) {
        DEBUG_ERR_TRACE("Unknown Manager type");
        return;
    }
    if (!remove)
        mLinksMade = true;
    const std::string unitPath = UnitObjectPath();
    const char* name = GetName();
    const auto link = [&](int unitParameter, int editorParameter) {
        QueueParameterLink(unitPath.c_str(), UWORD(unitParameter), name, UWORD(editorParameter), true, true, remove);
    };
    if (mType <= N::IP_GPIO_TYPE) {
        link(4096, kNameMethod);
        link(4097, kNetworkMethod);
    }
    if (mType <= N::RQ_A_TYPE) {
        link(4103, kAutoDimMethod);
        link(4101, kBrightnessMethod);
    }
    for (int i = 0; i < mLayers * mKeys; ++i) {
        link(model->mUnitBase[kPress] + i, model->mEditorBase[kPress] + i);
        link(model->mUnitBase[kRelease] + i, model->mEditorBase[kRelease] + i);
    }
    for (int i = 0; i < mLayers * mLEDs; ++i)
        link(model->mUnitBase[kLED] + i, model->mEditorBase[kLED] + i);
    for (int i = 0; i < mLayers * mRotaries; ++i)
        link(model->mUnitBase[kRotary] + i, model->mEditorBase[kRotary] + i);
}

void cIPCUnitManager::EntrypointMessage(cVNNetMessage& message)
{
    const int method = message.GetMethod();
    const int length = message.GetLength();
    // The unit's payloads are outside input: a short one is reported and ignored.
    switch (method) {
    case kNameMethod: {
        const UBYTE* data = message.GetDataBuffer();
        int end = 0;
        while (end < length && data[end] != 0)
            ++end;
        emit UnitNameChangedInternalSignal(QString::fromLatin1(reinterpret_cast<const char*>(data), end));
        return;
    }
    case kNetworkMethod:
        if (length < kNetworkSize) {
            DEBUG_ERR_TRACE("Network settings of %d bytes; ignored", length);
            return;
        }
        emit NetworkConfigChangedInternalSignal(message.GetDataBufferUBYTE(0) != 0, message.GetDataBufferULONG(1),
                                                message.GetDataBufferULONG(5), message.GetDataBufferULONG(9),
                                                message.GetDataBufferUBYTE(13) != 0);
        return;
    case kAutoDimMethod:
    case kBrightnessMethod:
        if (length < 1) {
            DEBUG_ERR_TRACE("Empty message for method %d; ignored", method);
            return;
        }
        if (method == kAutoDimMethod)
            emit UnitAutoDimChangedInternalSignal(message.GetDataBufferUBYTE(0) != 0);
        else
            emit BrightnessValueInternalSignal(message.GetDataBufferUBYTE(0));
        return;
    default: break;
    }
    int layers = 0;
    int keys = 0;
    int leds = 0;
    int rotaries = 0;
    UWORD base[4] = {};
    {
        std::lock_guard<std::mutex> lock(mMutex);
        keys = mKeys;
        leds = mLEDs;
        rotaries = mRotaries;
        std::copy(mEditorBase, mEditorBase + 4, base);
        layers = mLayers;
    }
    const auto within = [&](int kind, int count) {
        return base[kind] != 0 && count > 0 && method >= base[kind] && method < base[kind] + layers * count;
    };
    if (within(kPress, keys)) {
        SwitchSettingFromMessage((method - base[kPress]) / keys, (method - base[kPress]) % keys, true, message);
    } else if (within(kRelease, keys)) {
        SwitchSettingFromMessage((method - base[kRelease]) / keys, (method - base[kRelease]) % keys, false, message);
    } else if (within(kLED, leds)) {
        LEDSettingFromMessage((method - base[kLED]) / leds, (method - base[kLED]) % leds, message);
    } else if (within(kRotary, rotaries)) {
        ContinuousControllerSettingFromMessage((method - base[kRotary]) / rotaries, (method - base[kRotary]) % rotaries,
                                               message);
    } else {
        cNetObject::EntrypointMessage(message);
        return;
    }
    InformOtherObjects(message);
}

void cIPCUnitManager::SwitchSettingFromMessage(int layer, int key, bool press, const cVNNetMessage& message)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A change this object sent itself, already in the table, and since replaced there by a
        // later one still on its way: storing it would show the older value for a moment.
        if (SupersededSelfSent(message))
            return;
        if (layer < 0 || layer >= mLayers) {
            DEBUG_ERR_TRACE("LayerIndex %d out of bounds", layer);
            return;
        }
        if (key < 0 || key >= mKeys) {
            DEBUG_ERR_TRACE("SwitchSettingIndex %d out of bounds", key);
            return;
        }
        // Read into a copy: a record cut short leaves the stored setting as it was.
        cSoftControlSetting setting;
        int position = 0;
        if (!setting.FromMessage(message, position, true)) {
            DEBUG_ERR_TRACE("Switch setting of layer %d key %d unreadable; ignored", layer, key);
            return;
        }
        (press ? mPress : mRelease)[size_t(layer * mKeys + key)] = setting;
    }
    emit SwitchSettingChangedInternalSignal(UBYTE(layer), UWORD(key), press ? 0 : 1);
}

void cIPCUnitManager::LEDSettingFromMessage(int layer, int led, const cVNNetMessage& message)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (SupersededSelfSent(message))
            return;
        if (layer < 0 || layer >= mLayers) {
            DEBUG_ERR_TRACE("LayerIndex %d out of bounds", layer);
            return;
        }
        if (led < 0 || led >= mLEDs) {
            DEBUG_ERR_TRACE("LEDSettingIndex %d out of bounds", led);
            return;
        }
        cSoftControlSetting setting;
        int position = 0;
        if (!setting.FromMessage(message, position, true)) {
            DEBUG_ERR_TRACE("LED setting of layer %d LED %d unreadable; ignored", layer, led);
            return;
        }
        mLEDTable[size_t(layer * mLEDs + led)] = setting;
    }
    emit SwitchSettingChangedInternalSignal(UBYTE(layer), UWORD(led), 2);
}

void cIPCUnitManager::ContinuousControllerSettingFromMessage(int layer, int rotary, const cVNNetMessage& message)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (SupersededSelfSent(message))
            return;
        if (layer < 0 || layer >= mLayers) {
            DEBUG_ERR_TRACE("LayerIndex %d out of bounds", layer);
            return;
        }
        if (rotary < 0 || rotary >= mRotaries) {
            DEBUG_ERR_TRACE("ContCtlrSettingIndex %d out of bounds", rotary);
            return;
        }
        cIPCtlrContinuousControllerSetting setting;
        int position = 0;
        if (!setting.FromMessage(message, position)) {
            DEBUG_ERR_TRACE("Rotary setting of layer %d rotary %d unreadable; ignored", layer, rotary);
            return;
        }
        mRotaryTable[size_t(layer * mRotaries + rotary)] = setting;
    }
    emit CCSettingChangedInternalSignal(UBYTE(layer), UWORD(rotary));
}

bool cIPCUnitManager::SupersededSelfSent(const cVNNetMessage& message)
{
    if (message.GetSource() != GetHandle() || message.GetConnectionId() != 0)
        return false;
    const auto inFlight = mSelfSentInFlight.find(message.GetMethod());
    if (inFlight == mSelfSentInFlight.end())
        return false;
    if (--inFlight->second > 0)
        return true;
    mSelfSentInFlight.erase(inFlight);
    return false;
}

void cIPCUnitManager::SendToSelf(UWORD method, const cVNNetMessage& payload)
{
    cVNNetMessage message;
    message.SetLength(0);
    message.AppendDataBufferUBYTES(payload.GetDataBuffer(), payload.GetLength());
    message.SetConnectionId(0);
    message.SetDestination(GetHandle());
    message.SetSource(GetHandle());
    message.SetMethod(method);
    cPollLockGuard lock;
    SyscallSendMessage(message);
}

template <class tSetting>
void cIPCUnitManager::StoreAndPackForSelf(tSetting& stored, const tSetting& setting, UWORD method,
                                          cVNNetMessage& packed)
{
    // One critical section: a message of an earlier edit handled between the store and the count
    // would put the older setting back in the table, and it would then be packed as this edit.
    stored = setting;
    stored.SetLengthAndPackMessage(packed);
    CountSelfSent(method);
}

void cIPCUnitManager::SetSoftSwitchSetting(UWORD layer, UWORD key, bool press, const cSoftControlSetting& setting)
{
    bool changed = false;
    bool replacedPaging = false;
    cVNNetMessage packed;
    UWORD method = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (key >= mKeys) {
            DEBUG_ERR_TRACE("Soft switch index %d greater than total number of soft switches %d", int(key), mKeys);
            return;
        }
        // The layer comes from the page or a copy; one beyond the tables is refused.
        if (layer >= mLayers) {
            DEBUG_ERR_TRACE("LayerIndex %d out of bounds", int(layer));
            return;
        }
        cSoftControlSetting& stored = (press ? mPress : mRelease)[size_t(layer * mKeys + key)];
        if (!(stored == setting)) {
            // Only a Paging input replaced by another function frees its output; a new Paging
            // (other zones) sets the output itself below.
            replacedPaging = IsPaging(stored) && !IsPaging(setting) &&
                             (mType == N::IP_GPIO_TYPE || mType == N::INTERNAL_GPIO_TYPE);
            method = UWORD(mEditorBase[press ? kPress : kRelease] + layer * mKeys + key);
            StoreAndPackForSelf(stored, setting, method, packed);
            changed = true;
        }
    }
    if (changed)
        SendToSelf(method, packed);
    emit SwitchSettingChangedInternalSignal(UBYTE(layer), key, press ? 0 : 1);
    if (IsPaging(setting)) {
        // A paging key: its release does nothing and its LED follows the paging.
        SetSoftSwitchSetting(layer, key, false, cSoftControlSetting());
        SetSoftLEDSetting(layer, key, setting);
    }
    if (replacedPaging)
        SetSoftLEDSetting(layer, key, cSoftControlSetting());
}

void cIPCUnitManager::SetSoftLEDSetting(UWORD layer, UWORD led, const cSoftControlSetting& setting)
{
    bool changed = false;
    cVNNetMessage packed;
    UWORD method = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (led >= mLEDs) {
            DEBUG_ERR_TRACE("Soft LED index %d greater than total number of soft switches %d", int(led), mLEDs);
            return;
        }
        if (layer >= mLayers) {
            DEBUG_ERR_TRACE("LayerIndex %d out of bounds", int(layer));
            return;
        }
        cSoftControlSetting& stored = mLEDTable[size_t(layer * mLEDs + led)];
        if (!(stored == setting)) {
            method = UWORD(mEditorBase[kLED] + layer * mLEDs + led);
            StoreAndPackForSelf(stored, setting, method, packed);
            changed = true;
        }
    }
    if (changed)
        SendToSelf(method, packed);
    emit SwitchSettingChangedInternalSignal(UBYTE(layer), led, 2);
}

void cIPCUnitManager::SetContinuousControllerSetting(UWORD layer, UWORD rotary,
                                                     const cIPCtlrContinuousControllerSetting& setting)
{
    cVNNetMessage packed;
    UWORD method = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (rotary >= mRotaries) {
            DEBUG_ERR_TRACE("ContinuousCtlr index %d greater than total number of ContinuousCtlrs %d", int(rotary),
                            mRotaries);
            return;
        }
        if (layer >= mLayers) {
            DEBUG_ERR_TRACE("LayerIndex %d out of bounds", int(layer));
            return;
        }
        cIPCtlrContinuousControllerSetting& stored = mRotaryTable[size_t(layer * mRotaries + rotary)];
        if (stored == setting)
            return;
        method = UWORD(mEditorBase[kRotary] + layer * mRotaries + rotary);
        StoreAndPackForSelf(stored, setting, method, packed);
    }
    SendToSelf(method, packed);
    emit CCSettingChangedInternalSignal(UBYTE(layer), rotary);
}

bool cIPCUnitManager::CopySoftSwitchSetting(UWORD layer, UWORD key, bool press, cSoftControlSetting& setting) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!SwitchExists(layer, key))
        return false;
    setting = (press ? mPress : mRelease)[size_t(layer * mKeys + key)];
    return true;
}

bool cIPCUnitManager::CopySoftLEDSetting(UWORD layer, UWORD led, cSoftControlSetting& setting) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!LEDExists(layer, led))
        return false;
    setting = mLEDTable[size_t(layer * mLEDs + led)];
    return true;
}

bool cIPCUnitManager::CopySoftContinuousControllerSetting(UWORD layer, UWORD rotary,
                                                          cIPCtlrContinuousControllerSetting& setting) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!RotaryExists(layer, rotary))
        return false;
    setting = mRotaryTable[size_t(layer * mRotaries + rotary)];
    return true;
}

cSoftControlSetting cIPCUnitManager::GetSoftSwitchSetting(UWORD layer, UWORD key, bool press) const
{
    cSoftControlSetting setting;
    CopySoftSwitchSetting(layer, key, press, setting);
    return setting;
}

cSoftControlSetting cIPCUnitManager::GetSoftLEDSetting(UWORD layer, UWORD led) const
{
    cSoftControlSetting setting;
    CopySoftLEDSetting(layer, led, setting);
    return setting;
}

cIPCtlrContinuousControllerSetting cIPCUnitManager::GetContinuousControllerSetting(UWORD layer, UWORD rotary) const
{
    cIPCtlrContinuousControllerSetting setting;
    CopySoftContinuousControllerSetting(layer, rotary, setting);
    return setting;
}

void cIPCUnitManager::NewSwitchSetting(UWORD layer, UWORD key, bool press, const cSoftControlSetting& setting)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (SwitchExists(layer, key))
        (press ? mPress : mRelease)[size_t(layer * mKeys + key)] = setting;
}

void cIPCUnitManager::NewLEDSetting(UWORD layer, UWORD led, const cSoftControlSetting& setting)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (LEDExists(layer, led))
        mLEDTable[size_t(layer * mLEDs + led)] = setting;
}

void cIPCUnitManager::NewContinuousControllerSetting(UWORD layer, UWORD rotary,
                                                     const cIPCtlrContinuousControllerSetting& setting)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (RotaryExists(layer, rotary))
        mRotaryTable[size_t(layer * mRotaries + rotary)] = setting;
}

void cIPCUnitManager::Inform(UWORD method, const std::vector<UBYTE>& payload)
{
    cPollLockGuard lock;
    InformOtherObjects(method, payload.data(), UWORD(payload.size()));
}

void cIPCUnitManager::updateUnitName(QString UnitName)
{
    if (UnitName != mName) {
        mName = UnitName;
        const QByteArray latin1 = UnitName.left(kNameCharacters).toLatin1();
        std::vector<UBYTE> payload(latin1.begin(), latin1.end());
        payload.push_back(0);
        Inform(kNameMethod, payload);
    }
    emit unitConfigChanged();
}

void cIPCUnitManager::updateUnitConfig(bool DHCPEnabled, QString IPAddress, QString Subnet, QString Gateway,
                                       bool HTTPEnabled)
{
    if (DHCPEnabled != mDHCP || IPAddress != mIPAddress || Subnet != mSubnet || Gateway != mGateway ||
        HTTPEnabled != mHTTP) {
        mDHCP = DHCPEnabled;
        mIPAddress = IPAddress;
        mSubnet = Subnet;
        mGateway = Gateway;
        mHTTP = HTTPEnabled;
        std::vector<UBYTE> payload{UBYTE(DHCPEnabled ? 1 : 0)};
        PutULONG(payload, AddressOf(IPAddress));
        PutULONG(payload, AddressOf(Subnet));
        PutULONG(payload, AddressOf(Gateway));
        payload.push_back(UBYTE(HTTPEnabled ? 1 : 0));
        Inform(kNetworkMethod, payload);
    }
    emit unitConfigChanged();
}

void cIPCUnitManager::setAssignedUnitAutoDim(bool autoDim)
{
    mAutoDim = autoDim;
    emit unitAutoDimChanged();
    Inform(kAutoDimMethod, {UBYTE(autoDim ? 1 : 0)});
}

void cIPCUnitManager::setBrightnessValue(int value)
{
    mBrightness = value;
    Inform(kBrightnessMethod, {UBYTE(value)});
    emit brightnessValueChanged();
}

void cIPCUnitManager::UnitNameChangedInternalSlot(QString name)
{
    mName = name;
    emit unitConfigChanged();
}

void cIPCUnitManager::NetworkConfigChangedInternalSlot(bool dhcp, ULONG ip, ULONG mask, ULONG gateway, bool http)
{
    mDHCP = dhcp;
    mIPAddress = DottedOf(ip);
    mSubnet = DottedOf(mask);
    mGateway = DottedOf(gateway);
    mHTTP = http;
    emit unitConfigChanged();
}

void cIPCUnitManager::UnitAutoDimChangedInternalSlot(bool autoDim)
{
    mAutoDim = autoDim;
    emit unitAutoDimChanged();
}

void cIPCUnitManager::BrightnessValueInternalSlot(UBYTE value)
{
    mBrightness = value;
    emit brightnessValueChanged();
}

// ---- Item displays, the rotary being configured and the slot copy ----

int cIPCUnitManager::TrueSwitchIndex(int strip, int position) const
{
    return SoftControlKeyFor(mType, strip, position);
}

int cIPCUnitManager::TrueCCIndex(int strip, int position) const
{
    switch (mType) {
    case N::RQ_C_TYPE: return position == 0 ? strip + 6 : strip;
    case N::RQ_A_TYPE: return position == 0 ? strip + 1 : strip;
    default: return strip;
    }
}

cIPCItemDisplay* cIPCUnitManager::SwitchDisplay(int key) const
{
    return key >= 0 && size_t(key) < mSwitchDisplays.size() ? mSwitchDisplays[size_t(key)] : nullptr;
}

cIPCItemDisplay* cIPCUnitManager::CCDisplay(int rotary) const
{
    return rotary >= 0 && size_t(rotary) < mCCDisplays.size() ? mCCDisplays[size_t(rotary)] : nullptr;
}

cIPCItemDisplay* cIPCUnitManager::getSwitchItemDisplay(int SwitchIndex, int Position) const
{
    return SwitchDisplay(TrueSwitchIndex(SwitchIndex, Position));
}

cIPCItemDisplay* cIPCUnitManager::getCCItemDisplay(int StripIndex, int Position) const
{
    return CCDisplay(TrueCCIndex(StripIndex, Position));
}

QString cIPCUnitManager::SettingDisplayText(const cSoftControlSetting& setting, bool isLED, bool showUnused) const
{
    using S = cSoftControlSetting;
    const S::sData& d = setting.mData;
    // Channels, scenes, layers, rooms and zones count from 0 and show from 1.
    const auto one = [](int value) { return QString::number(value + 1); };
    const auto two = [](int first, int second) { return QStringLiteral("%1/%2").arg(first + 1).arg(second + 1); };
    const bool gpio = mType == N::IP_GPIO_TYPE || mType == N::INTERNAL_GPIO_TYPE;
    switch (setting.mFunction) {
    case S::UNUSED: return showUnused ? QStringLiteral("UNUSED") : QString();
    case S::IP_MUTE:
    case S::ZONE_MUTE:
    case S::CONTROL_GROUP_MUTE:
    case S::IP_XPOINT_MUTE:
    case S::ZONE_XPOINT_MUTE: {
        const S::sMuteData& mute = d.mMute;
        const S::eSoftControlFunction code = setting.mFunction;
        const QString kind = code == S::IP_MUTE              ? QStringLiteral("Ip")
                             : code == S::ZONE_MUTE          ? QStringLiteral("Zn")
                             : code == S::CONTROL_GROUP_MUTE ? QStringLiteral("Gp")
                             : code == S::IP_XPOINT_MUTE     ? QStringLiteral("IpXP")
                                                             : QStringLiteral("ZnXP");
        const bool crosspoint = code == S::IP_XPOINT_MUTE || code == S::ZONE_XPOINT_MUTE;
        QString action;
        if (!isLED)
            action = mute.mMuteType == S::MUTE_TOGGLE   ? QStringLiteral("Tog")
                     : mute.mMuteType == S::MUTE_SET_ON  ? QStringLiteral("On ")
                     : mute.mMuteType == S::MUTE_SET_OFF ? QStringLiteral("Off")
                                                         : QString();
        return QStringLiteral("%1 %2 Mute %3")
            .arg(kind, crosspoint ? two(mute.mChannel, mute.mSecondChannel) : one(mute.mChannel), action);
    }
    case S::PRESET_RECALL: return QStringLiteral("Preset %1").arg(one(d.mSceneRecall));
    case S::EXTERNAL_CONTROL: return QStringLiteral("External Control");
    case S::LAYER_CHANGE: return QStringLiteral("Layer %1").arg(one(d.mLayer));
    case S::AUDIO_PLAYBACK: return QStringLiteral("Track %1").arg(d.mAudioPlayback.mTrack);
    case S::LEVEL_SENSING: return QStringLiteral("Lvl Sns");
    case S::IP_LEVEL_UP: return QStringLiteral("Ip %1 Lvl Up").arg(one(d.mLevel.mChannel));
    case S::IP_LEVEL_DOWN: return QStringLiteral("Ip %1 Lvl Dn").arg(one(d.mLevel.mChannel));
    case S::ZONE_LEVEL_UP: return QStringLiteral("Zn %1 Lvl Up").arg(one(d.mLevel.mChannel));
    case S::ZONE_LEVEL_DOWN: return QStringLiteral("Zn %1 Lvl Dn").arg(one(d.mLevel.mChannel));
    case S::CONTROL_GROUP_LEVEL_UP: return QStringLiteral("Gp %1 Lvl Up").arg(one(d.mLevel.mChannel));
    case S::CONTROL_GROUP_LEVEL_DOWN: return QStringLiteral("Gp %1 Lvl Dn").arg(one(d.mLevel.mChannel));
    case S::IP_XPOINT_UP: return QStringLiteral("IpXP %1 Lvl Up").arg(two(d.mLevel.mChannel, d.mLevel.mSecondChannel));
    case S::IP_XPOINT_DOWN:
        return QStringLiteral("IpXP %1 Lvl Dn").arg(two(d.mLevel.mChannel, d.mLevel.mSecondChannel));
    case S::ZONE_XPOINT_UP:
        return QStringLiteral("ZnXP %1 Lvl Up").arg(two(d.mLevel.mChannel, d.mLevel.mSecondChannel));
    case S::ZONE_XPOINT_DOWN:
        return QStringLiteral("ZnXP %1 Lvl Dn").arg(two(d.mLevel.mChannel, d.mLevel.mSecondChannel));
    case S::PAGING: return QStringLiteral("Paging Ip %1").arg(one(d.mPaging.mInputChannel));
    case S::STATIC_LED: return gpio ? QStringLiteral("Static State") : QStringLiteral("Static LED");
    case S::IP_CONTROL: return QStringLiteral("IP Control");
    case S::IP_LEVEL: return QStringLiteral("Ip %1 Lvl").arg(one(d.mLevel.mChannel));
    case S::ZONE_LEVEL: return QStringLiteral("Zn %1 Lvl").arg(one(d.mLevel.mChannel));
    case S::CONTROL_GROUP_LEVEL: return QStringLiteral("Gp %1 Lvl").arg(one(d.mLevel.mChannel));
    case S::IP_XPOINT_LEVEL: return QStringLiteral("IpXP %1 Lvl").arg(two(d.mLevel.mChannel, d.mLevel.mSecondChannel));
    case S::ZONE_XPOINT_LEVEL:
        return QStringLiteral("ZnXP %1 Lvl").arg(two(d.mLevel.mChannel, d.mLevel.mSecondChannel));
    case S::ZONE_SOURCE_SELECTOR: return QStringLiteral("Zn %1 Src Sel").arg(one(d.mZoneControlSource.mChannel));
    case S::PRESET_SELECT:
        return QStringLiteral("Preset %1-%2").arg(one(d.mSceneSelect.mFirstScene), one(d.mSceneSelect.mLastScene));
    case S::ROOM_COMBINE:
        return QStringLiteral("Rooms %1 + %2").arg(one(d.mRoomDivider.mFirstRoom), one(d.mRoomDivider.mSecondRoom));
    case S::ROOM_SOURCE_SELECTOR: return QStringLiteral("Rm %1 Src Sel").arg(one(d.mZoneControlSource.mChannel));
    case S::ROOM_LEVEL_UP: return QStringLiteral("Rm %1 Lvl Up").arg(one(d.mLevel.mChannel));
    case S::ROOM_LEVEL_DOWN: return QStringLiteral("Rm %1 Lvl Dn").arg(one(d.mLevel.mChannel));
    case S::ROOM_LEVEL: return QStringLiteral("Rm %1 Lvl").arg(one(d.mLevel.mChannel));
    case S::ZONE_SOURCE:
        return QStringLiteral("Zn %1 Src %2")
            .arg(one(d.mZoneControlSourceSelection.mChannel), one(d.mZoneControlSourceSelection.mSourceNumber));
    case S::ROOM_SOURCE:
        return QStringLiteral("Rm %1 Src %2")
            .arg(one(d.mZoneControlSourceSelection.mChannel), one(d.mZoneControlSourceSelection.mSourceNumber));
    }
    return QString();
}

void cIPCUnitManager::GetSwitchDisplayText(int key, QString& text, QString& altText) const
{
    const UWORD layer = UWORD(std::clamp(mLayerBeingConfigured, 0, 0xFFFF));
    // Copies under the mutex; a layer past the tables leaves them Unused.
    cSoftControlSetting led;
    cSoftControlSetting press;
    cSoftControlSetting release;
    if (mLayerBeingConfigured >= 0 && key >= 0) {
        CopySoftLEDSetting(layer, UWORD(key), led);
        CopySoftSwitchSetting(layer, UWORD(key), true, press);
        CopySoftSwitchSetting(layer, UWORD(key), false, release);
    }
    const bool gpio = mType == N::IP_GPIO_TYPE || mType == N::INTERNAL_GPIO_TYPE;
    const QString ledText = gpio || !press.MatchesLED(led) ? SettingDisplayText(led, true, !gpio) : QString();
    const QString pressText = SettingDisplayText(press, false, false);
    altText.clear();
    if (press.mFunction == cSoftControlSetting::PAGING) {
        text = pressText + QLatin1Char('\n') +
               cIPCSoftControlSettingBackend::PagingZonesLabel(press.mData.mPaging.mZones, nullptr);
        if (gpio)
            altText = QStringLiteral("Paging");
        return;
    }
    const QString releaseText = SettingDisplayText(release, false, false);
    text = pressText;
    if (!releaseText.isEmpty())
        text += QStringLiteral("\nRls: ") + releaseText;
    if (gpio || mType == N::LEVEL_SENSING_TYPE) {
        altText = ledText;
        return;
    }
    if (!ledText.isEmpty() && ledText != pressText)
        text += QStringLiteral("\nLED: ") + ledText;
    altText = text;
}

QString cIPCUnitManager::CCDisplayText(int rotary) const
{
    using C = cIPCtlrContinuousControllerSetting;
    C setting;
    if (mLayerBeingConfigured >= 0 && mLayerBeingConfigured <= 0xFFFF && rotary >= 0)
        CopySoftContinuousControllerSetting(UWORD(mLayerBeingConfigured), UWORD(rotary), setting);
    const QString a = QString::number(setting.mChannel + 1);
    const QString b = QString::number(setting.mSecondChannel + 1);
    const QString s = QString::number(setting.mSelectionIndex + 1);
    switch (setting.mFunction) {
    case C::IP_LEVEL: return QStringLiteral("Ip %1 Level").arg(a);
    case C::ZONE_LEVEL: return QStringLiteral("Zn %1 Level").arg(a);
    case C::ZONE_SOURCE_SELECT: return QStringLiteral("Zn %1 Sel").arg(s);
    case C::PRESET_SELECT: return QStringLiteral("Preset Sel");
    case C::CONTROL_GROUP_LEVEL: return QStringLiteral("Grp %1 Level").arg(a);
    case C::IP_XPOINT_LEVEL: return QStringLiteral("IpXP %1/%2").arg(a, b);
    case C::ZONE_XPOINT_LEVEL: return QStringLiteral("ZnXP %1/%2").arg(a, b);
    case C::ROOM_SOURCE_SELECT: return QStringLiteral("Rm %1 Sel").arg(s);
    case C::ROOM_LEVEL: return QStringLiteral("Rm %1 Level").arg(a);
    default: return QString();
    }
}

void cIPCUnitManager::setLayerToConfigure(int layer)
{
    mLayerBeingConfigured = layer;
    emit layerBeingConfiguredChanged();
    for (int key = 0; key < mKeys && size_t(key) < mSwitchDisplays.size(); ++key) {
        QString text;
        QString altText;
        GetSwitchDisplayText(key, text, altText);
        mSwitchDisplays[size_t(key)]->SetTexts(text, altText);
        emit mSwitchDisplays[size_t(key)]->textChanged();
    }
    for (int rotary = 0; rotary < mRotaries && size_t(rotary) < mCCDisplays.size(); ++rotary) {
        const QString text = CCDisplayText(rotary);
        mCCDisplays[size_t(rotary)]->SetTexts(text, text);
        emit mCCDisplays[size_t(rotary)]->textChanged();
    }
}

void cIPCUnitManager::SwitchSettingChangedInternalSlot(UBYTE LayerIndex, UWORD SwitchIndex, int ControlMode)
{
    if (cIPCItemDisplay* display = SwitchDisplay(SwitchIndex)) {
        QString text;
        QString altText;
        GetSwitchDisplayText(SwitchIndex, text, altText);
        display->SetTexts(text, altText);
        emit display->textChanged();
    }
    // The panel shows what was stored, also when the unit changed what it was given.
    if ((mLEDBackend || mPressBackend) && int(LayerIndex) == mLayerBeingConfigured &&
        int(SwitchIndex) == mKeyBeingConfigured)
        ReloadSoftControlBackends();
    emit switchSettingChanged(LayerIndex, SwitchIndex, ControlMode);
}

void cIPCUnitManager::CCSettingChangedInternalSlot(UBYTE LayerIndex, UWORD CCIndex)
{
    emit ccSettingChanged(LayerIndex, CCIndex);
    if (int(LayerIndex) != mLayerBeingConfigured)
        return;
    if (cIPCItemDisplay* display = CCDisplay(CCIndex)) {
        display->SetTexts(CCDisplayText(CCIndex), QString());
        emit display->textChanged();
    }
    if (mCCBackend && mCCBackend->active() && mCCBackend->ccIndex() == int(CCIndex)) {
        // Copied under the mutex: the Syscall thread writes the same table.
        cIPCtlrContinuousControllerSetting setting;
        CopySoftContinuousControllerSetting(LayerIndex, CCIndex, setting);
        mCCBackend->setFromContinuousControlSetting(CCIndex, mCCBackend->ccLocation(), setting);
    }
}

void cIPCUnitManager::ApplyContinuousControlSettingBeingConfigured()
{
    if (!mCCBackend || mCCBackend->ccIndex() < 0 || mCCBackend->ccLocation() < 0)
        return;
    if (mLayerBeingConfigured < 0 || mLayerBeingConfigured > 0xFFFF) {
        DEBUG_ERR_TRACE("LayerIndex %d out of bounds", mLayerBeingConfigured);
        return;
    }
    SetContinuousControllerSetting(UWORD(mLayerBeingConfigured), UWORD(mCCBackend->ccIndex()), mCCBackend->Setting());
}

int cIPCUnitManager::SlotCount() const
{
    // The connected unit's size: 1, 2, 3 for the 64-, 32- and 16-channel units.
    const int size = mUnit.ConnectedUnitType();
    switch (mType) {
    case N::RQ_A_TYPE: return size == 3 ? 8 : size == 2 ? 32 : 64;
    case N::IP_GPIO_TYPE: return 8;
    case N::RQ_C_TYPE:
    case N::RQ_D_TYPE:
    case N::RQ_B_TYPE: return size == 3 ? 2 : size == 2 ? 8 : 16;
    default: return 1;
    }
}

std::string cIPCUnitManager::SlotPath(int slot) const
{
    if (mType > N::IP_GPIO_TYPE || slot < 0 || slot >= SlotCount())
        return std::string();
    char name[64];
    std::snprintf(name, sizeof name, kUnitModels[mType].mUnitObject, slot + 1);
    return mUnit.ConnectedUnitPath(name);
}

cGridSelectionTabsBackend* cIPCUnitManager::createIPSlotManagerGridSelection(bool CopyFrom)
{
    // The argument names the other popup: true is the "Copy To" grid.
    const bool copyTo = CopyFrom;
    auto* tabs = new cGridSelectionTabsBackend(
        nullptr, 0,
        copyTo ? nGridSelectionMode::eMultipleSelectionSingleParam : nGridSelectionMode::eSingleSelection,
        copyTo ? QStringLiteral("Copy Settings To Unit Manager Slots")
               : QStringLiteral("Copy Settings From Unit Manager Slot"),
        this, 0, QString(), false, -1, -1, 200, 100);
    auto* grid = new cGridSelectionBackend(tabs, QString(), 5, 150, 30, QString(), true);
    QList<cGridSelectionBackendItem*> items;
    for (int slot = 0; slot < SlotCount(); ++slot) {
        auto* item = new cGridSelectionBackendItem(grid, QString::number(slot + 1), slot, 0);
        item->SetSelectable(slot != mIndex);
        item->SetMinimumPixelSize(10);
        items.append(item);
    }
    grid->SetItems(items);
    tabs->SetGrids({grid});
    return tabs;
}

void cIPCUnitManager::gridItemChosen(int, int Param, int)
{
    if (mType > N::IP_GPIO_TYPE || !mCopyPaste) {
        DEBUG_ERR_TRACE("Copy Not Availble for Manager type %d", int(mType));
        return;
    }
    const std::string source = SlotPath(Param);
    if (source.empty()) {
        DEBUG_ERR_TRACE("Copy from slot %d refused: no such slot", Param);
        return;
    }
    mCopyPaste->StartCopyPaste(source, SlotPath(mIndex));
}

void cIPCUnitManager::gridItemsChosen(int, QList<int> Params)
{
    if (mType > N::IP_GPIO_TYPE || !mCopyPaste) {
        DEBUG_ERR_TRACE("Copy Not Availble for Manager type %d", int(mType));
        return;
    }
    std::vector<std::string> targets;
    for (int slot : Params) {
        const std::string target = SlotPath(slot);
        if (target.empty())
            DEBUG_ERR_TRACE("Copy to slot %d refused: no such slot", slot);
        else
            targets.push_back(target);
    }
    if (targets.empty())
        return;
    mCopyPaste->StartCopyPaste(SlotPath(mIndex), targets);
}
// ---- The soft-control setting being configured ----

int cIPCUnitManager::SoftControlKeyFor(int type, int strip, int position)
{
    switch (type) {
    case N::RQ_C_TYPE: return position >= 0 && position <= 2 ? strip + 6 * position : 18;
    case N::RQ_D_TYPE: return position >= 0 && position <= 2 ? strip + 8 * position : 22;
    case N::RQ_A_TYPE: return strip + position;
    default: return strip; // the GPIO models: position 0 the input, 1 the output of one number
    }
}

cSoftControlSetting cIPCUnitManager::SoftControlSettingFromBackend(const cIPCSoftControlSettingBackend& b)
{
    using S = cSoftControlSetting;
    S setting;
    const int code = b.functionIndex();
    if (code < 1 || code >= S::kNumberOfFunctions)
        return setting;
    setting.mFunction = S::eSoftControlFunction(code);
    S::sData& d = setting.mData;
    const auto in = [code](std::initializer_list<int> codes) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    if (S::IsMuteFunction(code)) {
        int first = b.inputChannel();
        int second = 0;
        if (code == S::ZONE_MUTE)
            first = b.zoneChannel();
        else if (code == S::CONTROL_GROUP_MUTE)
            first = b.groupChannel();
        else if (code == S::IP_XPOINT_MUTE)
            second = b.zoneChannel();
        else if (code == S::ZONE_XPOINT_MUTE) {
            first = b.zoneFromChannel();
            second = b.zoneToChannel();
        }
        d.mMute = {UBYTE(first), UBYTE(second), S::eMuteType(b.muteType()), b.invertMute()};
        return setting;
    }
    if (S::IsLevelFunction(code)) {
        int first = b.inputChannel();
        int second = 0;
        if (in({13, 14, 25}))
            first = b.zoneChannel();
        else if (in({15, 16, 26}))
            first = b.groupChannel();
        else if (in({17, 18, 27}))
            second = b.zoneChannel();
        else if (in({19, 20, 28})) {
            first = b.zoneFromChannel();
            second = b.zoneToChannel();
        } else if (in({33, 34, 35}))
            first = b.roomIndex();
        d.mLevel = {UBYTE(first), UBYTE(second), UWORD(b.levelRangeMax()), UWORD(b.levelRangeMin()), b.minusInfMin()};
        return setting;
    }
    switch (code) {
    case S::PRESET_RECALL: d.mSceneRecall = UWORD(b.sceneIndex()); break;
    case S::EXTERNAL_CONTROL:
        d.mMIDIString.mLength = cIPCSoftControlSettingBackend::ExtractMIDI(b.midi(), d.mMIDIString.mData);
        break;
    case S::LAYER_CHANGE: d.mLayer = UBYTE(b.layerIndex()); break;
    case S::AUDIO_PLAYBACK: d.mAudioPlayback = {UWORD(b.audioTrackIndex()), UBYTE(b.audioTrackMode())}; break;
    case S::LEVEL_SENSING: {
        const bool zoneMeter = b.levelSensingMeter() > cIPCSoftControlSettingBackend::kLastInputMeter;
        // The record keeps the thresholds relative to +18 dB: 0x6E00 is -0x9200 in 16 bits.
        d.mLevelSensing = {UBYTE(b.levelSensingMeter()), UBYTE(zoneMeter ? b.zoneChannel() : b.inputChannel()),
                           SWORD(UWORD(b.levelSensingOn() + 0x6E00)), SWORD(UWORD(b.levelSensingOff() + 0x6E00)),
                           UWORD(b.levelSensingHold())};
        break;
    }
    case S::PAGING:
        d.mPaging.mInputChannel = UBYTE(b.inputChannel());
        b.ApplyPagingZonesToSimpleArray(d.mPaging.mZones);
        break;
    case S::STATIC_LED: d.mStaticLED = eRGBLEDColours(b.rgbColour()); break;
    case S::IP_CONTROL: {
        S::sCustomIPMessage& ip = d.mCustomIP;
        ip.mSendType = S::eSendType(b.customIPSendType());
        const QByteArray address = b.customIPAddress().toLocal8Bit();
        // The field holds 15 characters and the NUL: a longer text is cut, never written past it.
        const int length = std::min<int>(address.size(), S::kAddressSize - 1);
        if (address.size() > length)
            DEBUG_ERR_TRACE("IP address of %d characters cut to %d", int(address.size()), length);
        std::fill(ip.mAddress, ip.mAddress + S::kAddressSize, '\0');
        std::copy(address.constData(), address.constData() + length, ip.mAddress);
        ip.mPort = UWORD(b.customIPPortNumber());
        ip.mLength = cIPCSoftControlSettingBackend::ExtractMIDI(b.midi(), ip.mData);
        break;
    }
    case S::ZONE_SOURCE_SELECTOR:
    case S::ROOM_SOURCE_SELECTOR:
        d.mZoneControlSource = {UBYTE(code == S::ZONE_SOURCE_SELECTOR ? b.zoneChannel() : b.roomIndex()), 0,
                                UWORD(b.levelRangeMax()), UWORD(b.levelRangeMin()), b.minusInfMin()};
        break;
    case S::PRESET_SELECT: d.mSceneSelect = {UWORD(b.sceneIndexLow()), UWORD(b.sceneIndexHigh())}; break;
    case S::ROOM_COMBINE:
        d.mRoomDivider = {UBYTE(b.roomIndexLow()),        UBYTE(b.roomIndexHigh()),      b.latching(),
                          UWORD(b.dividedSceneIndex()), UWORD(b.combinedSceneIndex()), b.invertDivider()};
        break;
    case S::ZONE_SOURCE:
    case S::ROOM_SOURCE:
        d.mZoneControlSourceSelection = {UBYTE(code == S::ZONE_SOURCE ? b.zoneChannel() : b.roomIndex()),
                                         UBYTE(b.sourceNumber())};
        break;
    default: break;
    }
    return setting;
}

void cIPCUnitManager::ApplySoftControlSettingBeingConfigured(cIPCSoftControlSettingBackend* backend)
{
    if (!backend || backend->switchIndex() < 0 || backend->switchLocation() < 0)
        return;
    const cSoftControlSetting setting = SoftControlSettingFromBackend(*backend);
    const int key = SoftControlKeyFor(mType, backend->switchIndex(), backend->switchLocation());
    const UWORD layer = UWORD(mLayerBeingConfigured);
    switch (backend->Kind()) {
    case cIPCSoftControlSettingBackend::kPress:
        SetSoftSwitchSetting(layer, UWORD(key), true, setting);
        if (backend->pressSetsLED())
            SetSoftLEDSetting(layer, UWORD(key), setting.ValidForLED() ? setting : cSoftControlSetting());
        break;
    case cIPCSoftControlSettingBackend::kRelease: SetSoftSwitchSetting(layer, UWORD(key), false, setting); break;
    default: SetSoftLEDSetting(layer, UWORD(key), setting); break;
    }
}

// ---- The control being configured ----

cIPCContinuousControlSettingBackend* cIPCUnitManager::continuousControlSettingBeingConfigured() const
{
    return mCCBackend && mCCBackend->active() ? mCCBackend : nullptr;
}

void cIPCUnitManager::DeleteSoftControlBackends()
{
    for (cIPCSoftControlSettingBackend** backend : {&mPressBackend, &mReleaseBackend, &mLEDBackend}) {
        if (*backend)
            std::exchange(*backend, nullptr)->deleteLater();
    }
}

void cIPCUnitManager::ReloadSoftControlBackends()
{
    const int key = mKeyBeingConfigured;
    cSoftControlSetting led;
    cSoftControlSetting press;
    cSoftControlSetting release;
    // Copied under the mutex; a layer past the tables leaves them Unused.
    if (key >= 0 && mLayerBeingConfigured >= 0 && mLayerBeingConfigured <= 0xFFFF) {
        const UWORD layer = UWORD(mLayerBeingConfigured);
        CopySoftLEDSetting(layer, UWORD(key), led);
        CopySoftSwitchSetting(layer, UWORD(key), true, press);
        CopySoftSwitchSetting(layer, UWORD(key), false, release);
    }
    using B = cIPCSoftControlSettingBackend;
    if (mLEDBackend)
        mLEDBackend->setFromSoftControlSetting(mType, mLEDBackend->switchIndex(), mLEDBackend->switchLocation(),
                                               B::kLED, led, true);
    if (mPressBackend)
        mPressBackend->setFromSoftControlSetting(mType, mPressBackend->switchIndex(),
                                                 mPressBackend->switchLocation(), B::kPress, press,
                                                 mLEDBackend ? press.MatchesLED(led) : false);
    if (mReleaseBackend)
        mReleaseBackend->setFromSoftControlSetting(mType, mReleaseBackend->switchIndex(),
                                                   mReleaseBackend->switchLocation(), B::kRelease, release, true);
}

void cIPCUnitManager::setSoftControlBeingConfigured(int SwitchIndex, int Position)
{
    const bool none = SwitchIndex == -1 && Position == -1;
    mKeyBeingConfigured = none ? -1 : TrueSwitchIndex(SwitchIndex, Position);
    mRotaryBeingConfigured = -1;
    if (mCCBackend)
        mCCBackend->disable();
    DeleteSoftControlBackends();
    if (none)
        return;

    const int key = mKeyBeingConfigured;
    cSoftControlSetting led;
    cSoftControlSetting press;
    cSoftControlSetting release;
    if (key >= 0 && mLayerBeingConfigured >= 0 && mLayerBeingConfigured <= 0xFFFF) {
        const UWORD layer = UWORD(mLayerBeingConfigured);
        CopySoftLEDSetting(layer, UWORD(key), led);
        CopySoftSwitchSetting(layer, UWORD(key), true, press);
        CopySoftSwitchSetting(layer, UWORD(key), false, release);
    }
    using B = cIPCSoftControlSettingBackend;
    bool makePressAndRelease = true;
    if (mType == N::IP_GPIO_TYPE || mType == N::INTERNAL_GPIO_TYPE) {
        // Position 0 is the input, 1 the output of the same number. An output whose input pages
        // carries the input's Paging setting and has nothing of its own to configure.
        if (Position != 0) {
            makePressAndRelease = false;
            if (press.mFunction != cSoftControlSetting::PAGING) {
                mLEDBackend = new B(mUnit, *this);
                mLEDBackend->setFromSoftControlSetting(mType, SwitchIndex, Position, B::kLED, led, true);
            }
        }
    } else {
        mLEDBackend = new B(mUnit, *this);
        mLEDBackend->setFromSoftControlSetting(mType, SwitchIndex, Position, B::kLED, led, true);
    }
    if (makePressAndRelease) {
        mPressBackend = new B(mUnit, *this);
        mPressBackend->setFromSoftControlSetting(mType, SwitchIndex, Position, B::kPress, press,
                                                 mLEDBackend ? press.MatchesLED(led) : false);
        mReleaseBackend = new B(mUnit, *this);
        mReleaseBackend->setFromSoftControlSetting(mType, SwitchIndex, Position, B::kRelease, release, true);
    }
    emit softControlSettingBeingConfiguredPressChanged();
    emit softControlSettingBeingConfiguredReleaseChanged();
    emit softControlSettingBeingConfiguredLEDChanged();
}

void cIPCUnitManager::setContinuousControlBeingConfigured(int StripIndex, int Position)
{
    const bool none = StripIndex == -1 && Position == -1;
    const int rotary = none ? -1 : TrueCCIndex(StripIndex, Position);
    mRotaryBeingConfigured = rotary;
    mKeyBeingConfigured = -1;
    for (cIPCSoftControlSettingBackend* backend : {mPressBackend, mReleaseBackend, mLEDBackend}) {
        if (backend)
            backend->disable();
    }
    if (none || !mCCBackend)
        return;
    // The default (function 0, range 0 to 0xFFFF) for a rotary or layer the surface lacks.
    cIPCtlrContinuousControllerSetting setting;
    if (rotary >= 0 && mLayerBeingConfigured >= 0 && mLayerBeingConfigured <= 0xFFFF)
        CopySoftContinuousControllerSetting(UWORD(mLayerBeingConfigured), UWORD(rotary), setting);
    mCCBackend->setFromContinuousControlSetting(rotary, Position, setting);
    emit continuousControlSettingBeingConfiguredChanged();
}

void cIPCUnitManager::disableControlBeingConfigured()
{
    for (cIPCSoftControlSettingBackend* backend : {mPressBackend, mReleaseBackend, mLEDBackend}) {
        if (backend)
            backend->disable();
    }
    if (mCCBackend)
        mCCBackend->disable();
    mKeyBeingConfigured = -1;
    mRotaryBeingConfigured = -1;
    emit softControlSettingBeingConfiguredPressChanged();
    emit softControlSettingBeingConfiguredReleaseChanged();
    emit softControlSettingBeingConfiguredLEDChanged();
    emit continuousControlSettingBeingConfiguredChanged();
}
