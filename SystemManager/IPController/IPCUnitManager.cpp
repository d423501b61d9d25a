// The unit manager's own job: the selection, its links, the setting messages both ways and the
// controller's name, network settings, auto dim and brightness.
#include "SystemManager/IPController/IPCUnitManager.h"

#include "Common/Misc/VDXUnitType.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/ExternalControl/CopyPasteSeekObject.h"
#include "SystemManager/IPController/IPCContinuousControlSettingBackend.h"
#include "SystemManager/IPController/IPCItemDisplay.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMethods.h"

#include <QtCore/QMetaType>
#include <QtNetwork/QHostAddress>

#include <cstdio>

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

// Turns dotted text into the number the network message carries. Text that does not parse, empty
// text and an IPv6 address all give 0, so a 0 in the payload can stand for unusable text as well
// as for an all-zero address.
ULONG AddressOf(const QString& text)
{
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol ? address.toIPv4Address()
                                                                                           : 0;
}

// The way back from AddressOf, for values the unit reports. A 0 becomes the all-zero dotted
// address, not an empty string.
QString DottedOf(ULONG address)
{
    return QHostAddress(quint32(address)).toString();
}

// Appends the value most significant byte first whatever the host's byte order: 0x01020304 goes
// out as 01 02 03 04. Each call adds exactly four bytes, which the fixed offsets of the network
// message rely on.
void PutULONG(std::vector<UBYTE>& bytes, ULONG value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(UBYTE(value >> shift));
}

} // namespace

// The driver keeps no level of its own: reads and writes go straight to the manager, which must
// therefore outlive it. Being the manager's Qt child ensures that.
cIPCUnitBrightnessDriver::cIPCUnitBrightnessDriver(cIPCUnitManager& manager)
    : cAdaptingCCDriver(&manager, 0, cIPCUnitManager::kMaxBrightness, false)
    , mManager(manager)
{
    // The level itself, 0 to 10, one step a level: no gain's text or step.
    SetFormat(cVNCCFormat::Shared(cVNCCFormat::NO_UNITS, cVNCCFormat::NO_DECIMAL_PLACES));
    // The manager emits this signal both for a level set here and for one reported by the unit, so
    // a control bound to the driver follows either without knowing the source.
    connect(&manager, &cIPCUnitManager::brightnessValueChanged, this, &cAdaptingCCDriver::networkValueChanged);
}

int cIPCUnitBrightnessDriver::ReadValue() const
{
    return mManager.BrightnessValue();
}

// The new level comes back through brightnessValueChanged, which setBrightnessValue emits after
// storing it, so nothing needs to be signalled here.
void cIPCUnitBrightnessDriver::WriteValue(int value)
{
    mManager.setBrightnessValue(value);
}

// Looks up the fixed description of a controller type; null for a type outside the table, which
// every caller has to check. The front panel is the one type whose counts depend on the unit,
// hence the second argument, which the other types ignore. The rows are static, so the returned
// pointer stays valid.
const cIPCUnitManager::sModel* cIPCUnitManager::Model(int type, int frontPanelKeys)
{
    if (type < 0 || type > N::FRONT_PANEL_TYPE)
        return nullptr;
    // The type is used directly as the row number, so the order of kUnitModels has to match
    // eControllerType.
    if (type != N::FRONT_PANEL_TYPE)
        return &kUnitModels[type];
    // One row per front-panel size the units have (8, 4 or none).
    static sModel panels[3] = {kUnitModels[7], kUnitModels[7], kUnitModels[7]};
    // Runs once, on the first front-panel lookup. The language makes the initialisation of a local
    // static safe against two threads arriving together, so no caller sees half-filled rows.
    static const bool filled = [] {
        const int keys[3] = {8, 4, 0};
        for (int i = 0; i < 3; ++i)
            panels[i].mStrips = panels[i].mKeys = panels[i].mLEDs = keys[i];
        return true;
    }();
    (void)filled;
    // Any key count other than 8 or 4 gets the row with no strips, keys or LEDs. It still has one
    // layer, but its tables are empty and no setting links are made for it.
    return frontPanelKeys == 8 ? &panels[0] : frontPanelKeys == 4 ? &panels[1] : &panels[2];
}

// Builds the manager already pointed at slot 0 of the given type. The order matters: the signals
// are connected before selectedSlotChanged queues the first links, because a signal emitted before
// its connection exists is lost.
cIPCUnitManager::cIPCUnitManager(cConnectedUnit& unit, const char* name, eControllerType type, QObject* parent)
    : cQObjectCppOwned(parent)
    , cNetObject(name, kParameters, false, false)
    , cNetObjectOwner(this)
    , mUnit(unit)
    , mFrontPanelKeys(unit.ConnectedUnitType() == nVDXUnitType::VDX_M_PEMBLE   ? 8
                      : unit.ConnectedUnitType() == nVDXUnitType::VDX_T_TAVISH ? 4
                                                                               : 0)
    , mType(type)
{
    // These typedef names appear in the signatures of the internal signals, whose arguments Qt
    // copies into an event for queued delivery. Registering them lets Qt find the types under
    // these names.
    qRegisterMetaType<UBYTE>("UBYTE");
    qRegisterMetaType<UWORD>("UWORD");
    qRegisterMetaType<ULONG>("ULONG");
    for (int i = 0; i < kSwitchDisplays; ++i)
        mSwitchDisplays.push_back(new cIPCItemDisplay(this));
    for (int i = 0; i < kRotaryDisplays; ++i)
        mCCDisplays.push_back(new cIPCItemDisplay(this));
    // The internal signals are how news from message handling reaches the GUI side. The
    // connections are explicitly queued, so a slot runs later from the event loop of this object's
    // thread and never inside the emitting call, even when both are on the same thread.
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
    // Decided once by the type given at construction; selecting another type later neither creates
    // nor removes the copy and paste object.
    if (type <= N::IP_GPIO_TYPE)
        mCopyPaste = std::make_unique<cCopyPasteSeekObject>(cCopyPasteSeekObject::kName);
    mBrightnessDriver = new cIPCUnitBrightnessDriver(*this);
}

// The item displays, the setting backends and the brightness driver are Qt children: they go
// with this object, once, whichever way it is let go of.
cIPCUnitManager::~cIPCUnitManager()
{
    // Held for the whole body, so both net objects are unregistered and the copy and paste object
    // is destroyed under the lock. Without the explicit reset it would be destroyed as a member,
    // after the guard has let go.
    cPollLockGuard lock;
    UnregisterNetObjects();
    mCopyPaste.reset();
}

// Takes no lock itself; the destructor calls it with the poll lock held. The copy and paste object
// may not exist, depending on the type the manager was built with.
void cIPCUnitManager::UnregisterNetObjects()
{
    if (mCopyPaste)
        mCopyPaste->Unregister();
    Unregister();
}

// Null for types without a brightness setting, using the same type test that CreateAssignments
// uses for the brightness link. The driver object itself stays alive across selections;
// brightnessDriverChanged tells the page to ask again.
cAdaptingCCDriver* cIPCUnitManager::brightnessDriver() const
{
    return mType <= N::RQ_A_TYPE ? mBrightnessDriver : nullptr;
}

// Lasts until the next selection, which puts the count back to the model's own.
void cIPCUnitManager::setNumberOfVisibleStrips(int strips)
{
    mStrips = strips;
    emit numberOfVisibleStripsChanged();
}

// Builds the path of the selected slot's object in the unit. Slots count from 0 here and from 1 in
// the unit's names: index 0 of the first model gives "RQC Manager 01". Names without a number
// placeholder ignore the extra argument. An unknown type gives an empty path.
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

// Moves the whole manager to another slot: old links off, tables reshaped, new links on, then the
// page told. mLinksMade keeps the first call, from the constructor, from removing links that were
// never made.
void cIPCUnitManager::selectedSlotChanged(eControllerType TargetManagerType, UWORD TargetManagerIndex)
{
    // The old slot's links go first, while its model, index and counts are still in place.
    if (mLinksMade && totalLayers() != 0)
        CreateAssignments(true);
    mType = TargetManagerType;
    mIndex = TargetManagerIndex;
    // Has to come after the new type is set, because ShapeOfModel reads it, and before the new
    // links, because CreateAssignments takes its counts from the tables and not from the model.
    mTables.Reshape(ShapeOfModel());
    if (const sModel* model = Model(mType, mFrontPanelKeys))
        mStrips = model->mStrips;
    CreateAssignments(false);
    emit totalLayersChanged();
    emit numberOfVisibleStripsChanged();
    emit SelectedUnitChanged();
    emit brightnessDriverChanged();
    // The layer that was being edited may not exist in the new model, for instance when going from
    // the six layers of an RQC to the single layer of an RQB, so editing starts again at layer 0.
    setLayerToConfigure(0);
}

// Starts from the present shape, so an unknown type hands back the old one and the Reshape that
// follows keeps the same dimensions.
cIPCSettingTables::sShape cIPCUnitManager::ShapeOfModel() const
{
    cIPCSettingTables::sShape shape = mTables.Shape();
    const sModel* model = Model(mType, mFrontPanelKeys);
    if (!model) {
        DEBUG_ERR_TRACE("Unknown Manager Type");
        return shape;
    }
    shape.mLayers = model->mLayers;
    shape.mKeys = model->mKeys;
    shape.mLEDs = model->mLEDs;
    shape.mRotaries = model->mRotaries;
    for (int table = 0; table < cIPCSettingTables::kTables; ++table)
        shape.mBase[table] = model->mEditorBase[table];
    return shape;
}

// Queues the links between the unit object's parameters and this object's, or their removal. Both
// use the same code and the current type, index and table shape, so removal matches what was made
// only if none of these has changed in between.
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
    // Types beyond IP_GPIO_TYPE belong to the unit itself and get neither a name nor a network
    // link.
    if (mType <= N::IP_GPIO_TYPE) {
        link(4096, kNameMethod);
        link(4097, kNetworkMethod);
    }
    if (mType <= N::RQ_A_TYPE) {
        link(4103, kAutoDimMethod);
        link(4101, kBrightnessMethod);
    }
    // One link per setting across all layers. An RQC has 6 layers of 19 keys, 19 LEDs and 12
    // rotaries: 114 press, 114 release, 114 LED and 72 rotary links. A count of 0 skips its loop,
    // which is why the bases of 0 in the model table are never used.
    const cIPCSettingTables::sShape shape = mTables.Shape();
    for (int i = 0; i < shape.mLayers * shape.mKeys; ++i) {
        link(model->mUnitBase[cIPCSettingTables::kPress] + i, model->mEditorBase[cIPCSettingTables::kPress] + i);
        link(model->mUnitBase[cIPCSettingTables::kRelease] + i, model->mEditorBase[cIPCSettingTables::kRelease] + i);
    }
    for (int i = 0; i < shape.mLayers * shape.mLEDs; ++i)
        link(model->mUnitBase[cIPCSettingTables::kLED] + i, model->mEditorBase[cIPCSettingTables::kLED] + i);
    for (int i = 0; i < shape.mLayers * shape.mRotaries; ++i)
        link(model->mUnitBase[cIPCSettingTables::kRotary] + i, model->mEditorBase[cIPCSettingTables::kRotary] + i);
}

// Receives values for this object's parameters. The fixed methods only emit a queued signal and
// leave the members to the GUI slots; everything else is tried as a setting and, failing that,
// left to the base class.
void cIPCUnitManager::EntrypointMessage(cVNNetMessage& message)
{
    const int method = message.GetMethod();
    const int length = message.GetLength();
    // The unit's payloads are outside input: a short one is reported and ignored.
    switch (method) {
    case kNameMethod: {
        const UBYTE* data = message.GetDataBuffer();
        int end = 0;
        // Stops at the terminator or at the end of the payload, so a name without a terminating
        // zero is not read past its length. An empty payload gives an empty name.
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
        // The layout is one byte for DHCP, three four-byte addresses at 1, 5 and 9, and one byte
        // for HTTP at 13: 14 bytes in all. updateUnitConfig writes the same layout, so the two
        // must change together.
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
    tTable table = cIPCSettingTables::kPress;
    int layer = 0;
    int number = 0;
    // Works out from the method number which table, layer and position is meant, using the shape
    // of the selected model. The same number can thus mean different settings under different
    // models.
    if (!mTables.Shape().Locate(method, table, layer, number)) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    SettingFromMessage(table, layer, number, message);
    // Reached by settings sent through SendToSelf too: this is the step that hands an edit made
    // here on to other objects, since the setters only store it and send it to this object.
    InformOtherObjects(message);
}

void cIPCUnitManager::SettingFromMessage(tTable table, int layer, int number, const cVNNetMessage& message)
{
    // A change this object sent itself, already in the table and since replaced there by a later
    // one still on its way, is not stored again: it would show the older value for a moment.
    const bool fromSelf = message.GetSource() == GetHandle() && message.GetConnectionId() == 0;
    // Only a setting that was really stored goes on to the signals below; each other result
    // returns, after a trace where the message was at fault.
    switch (mTables.StoreFromMessage(table, layer, number, message, fromSelf)) {
    case cIPCSettingTables::kStored: break;
    case cIPCSettingTables::kNoSuchLayer: DEBUG_ERR_TRACE("LayerIndex %d out of bounds", layer); return;
    case cIPCSettingTables::kNoSuchNumber:
        if (table == cIPCSettingTables::kRotary)
            DEBUG_ERR_TRACE("ContCtlrSettingIndex %d out of bounds", number);
        else if (table == cIPCSettingTables::kLED)
            DEBUG_ERR_TRACE("LEDSettingIndex %d out of bounds", number);
        else
            DEBUG_ERR_TRACE("SwitchSettingIndex %d out of bounds", number);
        return;
    case cIPCSettingTables::kUnreadable:
        if (table == cIPCSettingTables::kRotary)
            DEBUG_ERR_TRACE("Rotary setting of layer %d rotary %d unreadable; ignored", layer, number);
        else if (table == cIPCSettingTables::kLED)
            DEBUG_ERR_TRACE("LED setting of layer %d LED %d unreadable; ignored", layer, number);
        else
            DEBUG_ERR_TRACE("Switch setting of layer %d key %d unreadable; ignored", layer, number);
        return;
    default: return;
    }
    // Emitted with the tables' mutex released: the slot runs on the GUI thread.
    if (table == cIPCSettingTables::kRotary)
        emit CCSettingChangedInternalSignal(UBYTE(layer), UWORD(number));
    else
        emit SwitchSettingChangedInternalSignal(UBYTE(layer), UWORD(number), int(table));
}

// Sends an edited setting to this object as a message, so that it passes through EntrypointMessage
// like one from outside. Source set to its own handle together with connection 0 is exactly what
// SettingFromMessage recognises as its own.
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

// Shared path of switch and LED edits. Returns false only when the layer or number is refused; a
// setting that is accepted but needs no storing still counts as success. previous may be null when
// the caller does not need the replaced setting.
bool cIPCUnitManager::StoreSoftSetting(tTable table, UWORD layer, UWORD number, const cSoftControlSetting& setting,
                                       cSoftControlSetting* previous)
{
    cVNNetMessage packed;
    const cIPCSettingTables::eResult result = mTables.Replace(table, layer, number, setting, packed, previous);
    const cIPCSettingTables::sShape shape = mTables.Shape();
    if (result == cIPCSettingTables::kNoSuchNumber) {
        if (table == cIPCSettingTables::kLED)
            DEBUG_ERR_TRACE("Soft LED index %d greater than total number of soft switches %d", int(number),
                            shape.mLEDs);
        else
            DEBUG_ERR_TRACE("Soft switch index %d greater than total number of soft switches %d", int(number),
                            shape.mKeys);
        return false;
    }
    // The layer comes from the page or a copy; one beyond the tables is refused.
    if (result == cIPCSettingTables::kNoSuchLayer) {
        DEBUG_ERR_TRACE("LayerIndex %d out of bounds", int(layer));
        return false;
    }
    // The message goes out only if the table took the setting, but the signal below is emitted
    // either way, so the page reads the value again even when nothing was sent.
    if (result == cIPCSettingTables::kStored)
        SendToSelf(shape.Method(table, layer, number), packed);
    emit SwitchSettingChangedInternalSignal(UBYTE(layer), number, int(table));
    return true;
}

// Stores a press or release setting and keeps the related ones consistent with it. If the setting
// itself is refused, neither the release nor the LED is touched.
void cIPCUnitManager::SetSoftSwitchSetting(UWORD layer, UWORD key, bool press, const cSoftControlSetting& setting)
{
    cSoftControlSetting previous;
    if (!StoreSoftSetting(press ? cIPCSettingTables::kPress : cIPCSettingTables::kRelease, layer, key, setting,
                          &previous))
        return;
    // The nested call for the release ends there because an empty setting is not expected to be
    // PAGING; a default that was would recurse without end.
    if (IsPaging(setting)) {
        // A paging key: its release does nothing and its LED follows the paging.
        SetSoftSwitchSetting(layer, key, false, cSoftControlSetting());
        // Must follow the release call: on a GPIO type that call clears the LED if the old release
        // setting was PAGING, and this line then puts the paging LED in place.
        SetSoftLEDSetting(layer, key, setting);
    }
    // Only a Paging input replaced by another function frees its output; a new Paging (other
    // zones) set the output itself above.
    if (IsPaging(previous) && !IsPaging(setting) && (mType == N::IP_GPIO_TYPE || mType == N::INTERNAL_GPIO_TYPE))
        SetSoftLEDSetting(layer, key, cSoftControlSetting());
}

void cIPCUnitManager::SetSoftLEDSetting(UWORD layer, UWORD led, const cSoftControlSetting& setting)
{
    StoreSoftSetting(cIPCSettingTables::kLED, layer, led, setting, nullptr);
}

// Rotary counterpart of StoreSoftSetting, with one difference: a result other than kStored returns
// without emitting the change signal.
void cIPCUnitManager::SetContinuousControllerSetting(UWORD layer, UWORD rotary,
                                                     const cIPCtlrContinuousControllerSetting& setting)
{
    cVNNetMessage packed;
    switch (mTables.Replace(layer, rotary, setting, packed)) {
    case cIPCSettingTables::kNoSuchNumber:
        DEBUG_ERR_TRACE("ContinuousCtlr index %d greater than total number of ContinuousCtlrs %d", int(rotary),
                        mTables.Shape().mRotaries);
        return;
    case cIPCSettingTables::kNoSuchLayer: DEBUG_ERR_TRACE("LayerIndex %d out of bounds", int(layer)); return;
    case cIPCSettingTables::kStored: break;
    default: return;
    }
    SendToSelf(mTables.Shape().Method(cIPCSettingTables::kRotary, layer, rotary), packed);
    emit CCSettingChangedInternalSignal(UBYTE(layer), rotary);
}

bool cIPCUnitManager::CopySoftSwitchSetting(UWORD layer, UWORD key, bool press, cSoftControlSetting& setting) const
{
    return mTables.Copy(press ? cIPCSettingTables::kPress : cIPCSettingTables::kRelease, layer, key, setting);
}

bool cIPCUnitManager::CopySoftLEDSetting(UWORD layer, UWORD led, cSoftControlSetting& setting) const
{
    return mTables.Copy(cIPCSettingTables::kLED, layer, led, setting);
}

bool cIPCUnitManager::CopySoftContinuousControllerSetting(UWORD layer, UWORD rotary,
                                                          cIPCtlrContinuousControllerSetting& setting) const
{
    return mTables.Copy(layer, rotary, setting);
}

// The result of the copy is dropped, so the caller cannot tell a layer or key that does not exist
// from a real setting. Use CopySoftSwitchSetting where that matters; the same holds for the LED
// and rotary getters below.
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

// Writes to the table only: unlike SetSoftSwitchSetting it sends no message, emits no signal and
// leaves the release and LED alone. The LED and rotary versions below work the same way.
void cIPCUnitManager::NewSwitchSetting(UWORD layer, UWORD key, bool press, const cSoftControlSetting& setting)
{
    mTables.Overwrite(press ? cIPCSettingTables::kPress : cIPCSettingTables::kRelease, layer, key, setting);
}

void cIPCUnitManager::NewLEDSetting(UWORD layer, UWORD led, const cSoftControlSetting& setting)
{
    mTables.Overwrite(cIPCSettingTables::kLED, layer, led, setting);
}

void cIPCUnitManager::NewContinuousControllerSetting(UWORD layer, UWORD rotary,
                                                     const cIPCtlrContinuousControllerSetting& setting)
{
    mTables.Overwrite(layer, rotary, setting);
}

// Sends one of this object's own parameters to the objects linked to it. It takes the poll lock
// itself, as its callers are the setters, which do not hold it.
void cIPCUnitManager::Inform(UWORD method, const std::vector<UBYTE>& payload)
{
    cPollLockGuard lock;
    InformOtherObjects(method, payload.data(), UWORD(payload.size()));
}

// Only a name that differs is sent, cut to kNameCharacters, in Latin-1 and with a terminating
// zero. The signal is emitted even without a change, so the page reads the name back in either
// case.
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

// The five settings travel as one message, so a change to any one of them sends them all. As with
// the name, the signal is emitted whether or not something changed.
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

// Unlike the name and network setters, this one does not compare first: each call sends, even with
// an equal value. setBrightnessValue does the same.
void cIPCUnitManager::setAssignedUnitAutoDim(bool autoDim)
{
    mAutoDim = autoDim;
    emit unitAutoDimChanged();
    Inform(kAutoDimMethod, {UBYTE(autoDim ? 1 : 0)});
}

// The level travels as a single byte, which is enough for the range the brightness driver allows.
void cIPCUnitManager::setBrightnessValue(int value)
{
    mBrightness = value;
    Inform(kBrightnessMethod, {UBYTE(value)});
    emit brightnessValueChanged();
}

// This slot and the three below take over what the unit reports. They store and signal but never
// call Inform, so a reported value is not sent back as if it were an edit.
void cIPCUnitManager::UnitNameChangedInternalSlot(QString name)
{
    mName = name;
    emit unitConfigChanged();
}

// The addresses are kept as dotted text, the form updateUnitConfig compares against, so submitting
// the reported values unchanged sends nothing.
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
