/*
 * Mirrors the controller slots kept by a holder object on the connected unit: the device name,
 * state and error flag of each slot, and whether connections are inhibited. Messages are decoded
 * in EntrypointMessage and handed on by queued signals, so the status objects change on the GUI
 * thread. In the other direction, ipcManagerSelectionChanged picks the slot being edited, the
 * device grid offers the found names, and setDevice stores the choice locally before sending it. A
 * name held by another slot of the same model waits in mPendingReassignment until
 * reassignIPControllerAccepted settles it.
 */
#include "SystemManager/IPController/IPCStatusHub.h"

#include "QtGUIComponents/VNNetDrivers/DerivedFormats.h"
#include "Common/Misc/VDXUnitType.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/HubBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/IPController/IPCUnitManager.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMethods.h"
#include "VNNet/QT/MultiUnitFinder.h"

#include <algorithm>
#include <utility>

namespace {

namespace N = nSystemManagerControllers;

// Per model (RQC, RQD, RQA, RQB, GPIO): the holder's first slot and the first target method the
// hub sends an assignment with.
constexpr int kHolderFirstSlot[cIPCStatusHub::kModels] = {0, 16, 32, 96, 112};
// The holder's full room per model, which may exceed the slots this unit size uses. Adding the
// sizes gives the first slots above, 16 + 16 = 32 and 32 + 64 = 96, and 120 in total, the span
// SlotOfMethod tests.
constexpr int kHolderModelSlots[cIPCStatusHub::kModels] = {16, 16, 64, 16, 8};
// Spaced by the same sizes, for example 4249 + 64 = 4313, so a model's last slot ends just before
// the next model's base.
constexpr UWORD kAssignBase[cIPCStatusHub::kModels] = {4217, 4233, 4249, 4313, 4329};
constexpr const char* kEmptyListTexts[cIPCStatusHub::kModels] = {"No RQC devices found", "No RQD devices found",
                                                                 "No RQA devices found", "No RQB devices found",
                                                                 "No GPIO devices found"};
// The brightness hub's continuous parameters, in the order of the hub's properties.
constexpr UWORD kBrightnessMethods[6] = {4096, 4097, 4098, 4101, 4102, 4103};
constexpr UWORD kAutoDimMethod = 4099;

// Guards the per-model arrays, so it must be asked before a model number from outside is used as
// an index.
bool IsModel(int model)
{
    return model >= 0 && model < cIPCStatusHub::kModels;
}

} // namespace

// Both members are updated before either signal, so a listener never sees a new name with the old
// assigned flag. unitAssignedChanged is sent only when the name turns from empty to non-empty or
// back; swapping one device for another changes just the name.
bool cIPCStatusManager::AssignName(const QString& name)
{
    if (name == mName)
        return false;
    const bool wasAssigned = mAssigned;
    mName = name;
    mAssigned = !name.isEmpty();
    if (mAssigned != wasAssigned)
        emit unitAssignedChanged();
    emit unitNameChanged();
    return true;
}

// State and error are compared separately, so a repeated status sends no signal and QML re-reads
// only what changed.
void cIPCStatusManager::UpdateStatus(int state, bool error)
{
    if (state != mState) {
        mState = state;
        emit unitStateChanged();
    }
    if (error != mError) {
        mError = error;
        emit unitErrorChanged();
    }
}

// The state comes from a message byte, so a value outside 0 to 3 is possible here and gives an
// empty text.
QString cIPCStatusManager::unitStateText() const
{
    static const char* const kTexts[] = {"Not Connected", "Connecting", "Updating", "Connected"};
    return mState >= 0 && mState < 4 ? QString::fromLatin1(kTexts[mState]) : QString();
}

cIPCStatusManagerList::cIPCStatusManagerList(QObject* parent, int slotCount)
    : cQObjectCppOwned(parent)
    , mManagers(new cQmlObjectListModel<cIPCStatusManager>(this))
{
    QList<cIPCStatusManager*> managers;
    for (int i = 0; i < slotCount; ++i)
        managers.append(new cIPCStatusManager(this));
    mManagers->append(managers);
}

cIPCStatusHub::cIPCStatusHub(cConnectedUnit& unit, QObject* parent)
    : cQObjectCppOwned(parent)
    , cNetObject(kName, kParameters, false, false)
    , mUnit(unit)
    , mLists(new cQmlObjectListModel<cIPCStatusManagerList>(this))
{
    // Slots of this unit size: RQA, then the other wall panels; GPIO remotes are always 8.
    int rqa = 64;
    int others = 16;
    // Any unit type other than 2 and 3 keeps the largest layout of 64 and 16 slots.
    switch (unit.ConnectedUnitType()) {
    case 2:
        rqa = 32;
        others = 8;
        break;
    case 3:
        rqa = 8;
        others = 2;
        break;
    default: break;
    }
    // The order must match the model numbers used as indexes throughout: RQC, RQD, RQA, RQB, GPIO.
    // For unit type 2 the first four entries become 8, 8, 32, 8.
    mSlots = {others, others, rqa, others, kGPIOSlots};
    QList<cIPCStatusManagerList*> lists;
    for (int model = 0; model < kModels; ++model)
        lists.append(new cIPCStatusManagerList(this, mSlots[size_t(model)]));
    mLists->append(lists);

    if (cMultiUnitFinder* finder = unit.UnitFinder()) {
        connect(finder, &cMultiUnitFinder::UnitFound, this, &cIPCStatusHub::ipcAvailableDevicesChanged);
        connect(finder, &cMultiUnitFinder::UnitLost, this, &cIPCStatusHub::ipcAvailableDevicesChanged);
        connect(finder, &cMultiUnitFinder::UnitFound, this, &cIPCStatusHub::UpdateIPCAvailableUnits);
        connect(finder, &cMultiUnitFinder::UnitLost, this, &cIPCStatusHub::UpdateIPCAvailableUnits);
    }
    // Queued because messages may arrive on another thread: the slot then runs later in this
    // object's own thread, and signals sent from one thread keep their order.
    connect(this, &cIPCStatusHub::InternalSignalSetTargetUnit, this, &cIPCStatusHub::InternalSlotSetTargetUnit,
            Qt::QueuedConnection);
    connect(this, &cIPCStatusHub::InternalSignalConnectionsInhibited, this,
            &cIPCStatusHub::InternalSlotConnectionsInhibited, Qt::QueuedConnection);
    // The statuses change on the GUI thread, where QML reads them, as the names do.
    connect(this, &cIPCStatusHub::InternalSignalStatus, this, &cIPCStatusHub::InternalSlotStatus, Qt::QueuedConnection);

    // Needs mSlots filled in, and comes after the connections so that a value arriving through a
    // new link already has a slot to go to.
    CreateAssignments();

    mUnitManager.reset(new cIPCUnitManager(unit, kUnitManagerName, N::RQ_C_TYPE, parent));
    // Passes on the initial selection, as ipcManagerSelectionChanged runs only when it changes.
    mUnitManager->selectedSlotChanged(N::eControllerType(mSelectedType), UWORD(mSelectedIndex));

    mBrightnessHub = MakeParamHub(kBrightnessHubName, nullptr, kBrightnessParameters, true, true);
    for (size_t i = 0; i < mBrightness.size(); ++i) {
        mBrightness[i] = mBrightnessHub->CCDriverForParam(kBrightnessMethods[i], 0, 65535, false, false);
        // The unit keeps each level in the code's high byte: shown and stepped as that level.
        mBrightness[i]->SetFormat(cHighByteLevelFormat::Shared());
    }
    mAutoDim = mBrightnessHub->BoolDriverForParam(kAutoDimMethod, false);
    // Only the 32/16-channel units have the front-panel brightness object; elsewhere the hub stays
    // untargeted (a link to a missing object would hold every later link).
    if (cIPCUnitManager::kFrontPanelBrightnessObjectPresent && unit.ConnectedUnitType() != nVDXUnitType::VDX_L_ORVEL)
        mBrightnessHub->Retarget(unit.ConnectedUnitPath(kUnitBrightnessName).c_str(), false);
}

// After UnregisterAndDeleteLater this calls Unregister a second time, so that call has to stand
// being repeated.
cIPCStatusHub::~cIPCStatusHub()
{
    cPollLockGuard lock;
    Unregister();
}

// Detaches the hub at once and leaves the deletion to the event loop. The driver pointers come
// from mBrightnessHub, so they are cleared before it goes. The inner block releases the poll lock
// before deleteLater.
void cIPCStatusHub::UnregisterAndDeleteLater()
{
    {
        cPollLockGuard lock;
        mUnitManager.reset();
        mBrightness.fill(nullptr);
        mAutoDim = nullptr;
        mBrightnessHub.reset();
        Unregister();
    }
    deleteLater();
}

int cIPCStatusHub::SlotCount(int model) const
{
    return IsModel(model) ? mSlots[size_t(model)] : 0;
}

cIPCStatusManagerList* cIPCStatusHub::List(int model) const
{
    return IsModel(model) ? mLists->at(model) : nullptr;
}

cIPCStatusManager* cIPCStatusHub::Status(int model, int index) const
{
    cIPCStatusManagerList* list = List(model);
    return list ? list->At(index) : nullptr;
}

// These texts are compared with what the unit finder reports, so they must match it exactly. An
// unknown model gives an empty string, which callers take as nothing to look for.
QString cIPCStatusHub::FindString(int model)
{
    static const char* const kFind[kModels] = {"RQ C Find", "RQ D Find", "RQ A Find", "RQ B Find", "GPIO-E Find"};
    return IsModel(model) ? QString::fromLatin1(kFind[model]) : QString();
}

// Model 2 with index 5 gives slot 32 + 5 = 37. The index is not checked, so it must be within the
// model's slots.
int cIPCStatusHub::HolderSlot(int model, int index)
{
    return IsModel(model) ? kHolderFirstSlot[model] + index : -1;
}

// Links only the slots this unit size uses, yet numbers them by the holder's layout. On a unit
// with 2 RQC slots the first RQD slot is still 16, not 2. Status and target links differ in their
// last flag.
void cIPCStatusHub::CreateAssignments()
{
    const std::string holder = mUnit.ConnectedUnitPath(kHolderName);
    QueueParameterLink(holder.c_str(), kHolderInhibit, kName, kInhibitMethod, true, true);
    for (int model = 0; model < kModels; ++model) {
        for (int n = 0; n < mSlots[size_t(model)]; ++n) {
            const int slot = HolderSlot(model, n);
            QueueParameterLink(holder.c_str(), UWORD(kHolderFirstStatus + slot), kName,
                               UWORD(kFirstStatusMethod + slot), true, false);
            QueueParameterLink(holder.c_str(), UWORD(kHolderFirstTarget + slot), kName,
                               UWORD(kFirstTargetMethod + slot), true, true);
        }
    }
}

// The reverse of HolderSlot, for a method range starting at first. It returns false for a method
// outside the range, leaving model and index untouched, so the caller can try the next range.
bool cIPCStatusHub::SlotOfMethod(UWORD method, UWORD first, int& model, int& index)
{
    if (method < first || method >= first + 120)
        return false;
    const int slot = method - first;
    // Runs from the last model down, so the first start at or below the slot is the right one.
    // Slot 100 is below 112 but not below 96, which gives model 3 and index 4.
    for (model = kModels - 1; model >= 0; --model)
        if (slot >= kHolderFirstSlot[model]) {
            index = slot - kHolderFirstSlot[model];
            return index < kHolderModelSlots[model];
        }
    return false;
}

// Tries the inhibit flag, then the status range, then the target range, and leaves everything else
// to the base class. Lengths are checked before a byte is read, as the payload comes from outside.
void cIPCStatusHub::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    int model = 0;
    int index = 0;
    if (method == kInhibitMethod) {
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("IPC hub: empty inhibit flag; ignored");
            return;
        }
        emit InternalSignalConnectionsInhibited(message.GetDataBufferUBYTE(0) != 0);
        return;
    }
    if (SlotOfMethod(method, kFirstStatusMethod, model, index)) {
        // Outside input: a status holds the state and the error flag.
        if (message.GetLength() < 2) {
            DEBUG_ERR_TRACE("IPC hub: status of %d bytes for method %d; ignored", int(message.GetLength()),
                            int(method));
            return;
        }
        // The holder has room for the largest unit, so an index valid there can be beyond this
        // unit's slots, such as RQA index 40 on a unit with 32.
        if (index >= SlotCount(model))
            return;
        emit InternalSignalStatus(model, index, message.GetDataBufferUBYTE(0), message.GetDataBufferUBYTE(1) != 0);
        return;
    }
    if (SlotOfMethod(method, kFirstTargetMethod, model, index)) {
        // Latin-1 up to the NUL, or to the end of a payload without one.
        const UBYTE* data = message.GetDataBuffer();
        const int length = message.GetLength();
        // The length is tested before the byte, so reading stops at the end of the payload. An
        // empty payload gives an empty name, which means the slot is unassigned.
        int end = 0;
        while (end < length && data[end] != 0)
            ++end;
        // The text is copied into the string here, so the queued slot does not depend on the
        // message's buffer still being there.
        emit InternalSignalSetTargetUnit(model, index, QString::fromLatin1(reinterpret_cast<const char*>(data), end));
        InformOtherObjects(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cIPCStatusHub::InternalSlotStatus(int WhichType, int ManagerIndex, int State, bool Error)
{
    if (cIPCStatusManager* status = Status(WhichType, ManagerIndex))
        status->UpdateStatus(State, Error);
}

void cIPCStatusHub::InternalSlotSetTargetUnit(int WhichType, int ManagerIndex, QString UnitName)
{
    cIPCStatusManager* status = Status(WhichType, ManagerIndex);
    if (!status)
        return;
    status->AssignName(UnitName);
    // Sent even if the name stayed the same, because the result of AssignName is not looked at.
    // The assigned name heads the device list, so that list has to be read again.
    emit ipcAvailableDevicesChanged();
}

// Takes over a value that came from the unit and so sends nothing back; setConnectionsInhibited is
// the one that tells the unit.
void cIPCStatusHub::InternalSlotConnectionsInhibited(bool inhibited)
{
    if (inhibited == mConnectionsInhibited)
        return;
    mConnectionsInhibited = inhibited;
    emit connectionsInhibitedChanged();
}

// The comparison keeps a control bound to this property from sending again when it is merely set
// to the value it already shows.
void cIPCStatusHub::setConnectionsInhibited(bool inhibited)
{
    if (inhibited == mConnectionsInhibited)
        return;
    mConnectionsInhibited = inhibited;
    emit connectionsInhibitedChanged();
    Send(kInhibitMethod, QByteArray(1, inhibited ? 1 : 0));
}

void cIPCStatusHub::Send(UWORD method, const QByteArray& payload)
{
    cPollLockGuard lock;
    if (method >= PARAMETER_BASE + kParameters)
        return;
    InformOtherObjects(method, reinterpret_cast<const UBYTE*>(payload.constData()), UWORD(payload.size()));
}

// The local status changes first, without waiting for the unit to answer. The method is the
// model's base plus the index, so model 2 with index 5 goes out as 4249 + 5 = 4254.
void cIPCStatusHub::AssignUnitToSlot(int model, UBYTE index, const QString& name)
{
    InternalSlotSetTargetUnit(model, index, name);
    const UWORD base = model >= 0 && model < 4 ? kAssignBase[model] : kAssignBase[4];
    // Index 255 (-1 as a byte) is beyond the hub's parameters: nobody is told.
    QByteArray payload = name.toLatin1();
    // Closes the name the way EntrypointMessage reads it. An empty name goes out as a single NUL
    // byte, which clears the slot.
    payload.append('\0');
    Send(UWORD(base + index), payload);
}

void cIPCStatusHub::setDevice(QString name)
{
    // The list offers a readable entry for no device, but a slot stores that as an empty name, so
    // the entry is translated before it is assigned.
    if (name == QLatin1String(kUnassigned))
        name.clear();
    AssignUnitToSlot(mSelectedType, UBYTE(mSelectedIndex), name);
    emit ipcAvailableDevicesChanged();
}

// Both numbers are stored and the unit manager is told before any signal goes out, so listeners
// that read back get the new slot. The manager is gone after UnregisterAndDeleteLater, hence the
// test.
void cIPCStatusHub::ipcManagerSelectionChanged(int Type, int WhichSelected)
{
    mSelectedType = Type;
    mSelectedIndex = WhichSelected;
    if (mUnitManager)
        mUnitManager->selectedSlotChanged(N::eControllerType(Type), UWORD(WhichSelected));
    emit ipcAvailableDevicesChanged();
    emit ipcSelectedIndexChanged();
    emit ipcSelectedTypeChanged();
    emit selectedUnitManagerChanged();
}

void cIPCStatusHub::UpdateIPCAvailableUnits(const sUnit& unit)
{
    const QString find = FindString(mSelectedType);
    // The empty test keeps an unknown model from matching a unit whose own find string is empty.
    if (!find.isEmpty() && unit.mFindString == find)
        emit updateIPCUnitListSignal();
}

QStringList cIPCStatusHub::FoundNames(int model) const
{
    QStringList names;
    const QString find = FindString(model);
    cMultiUnitFinder* finder = mUnit.UnitFinder();
    if (find.isEmpty() || !finder)
        return names;
    for (const sUnit& unit : finder->GetFoundUnitsOfFindString(find))
        names.append(unit.mName);
    return names;
}

// The current name comes first even when its device has not been found, so the selection can
// always be shown. With B assigned and A, B, C found, the list is B, the unassigned entry, A, C.
QStringList cIPCStatusHub::ipcAvailableDevices() const
{
    const QString current = GetAssignedDeviceName(mSelectedType, mSelectedIndex);
    QStringList devices;
    if (!current.isEmpty())
        devices.append(current);
    devices.append(QLatin1String(kUnassigned));
    for (const QString& name : FoundNames(mSelectedType))
        if (name != current)
            devices.append(name);
    return devices;
}

QString cIPCStatusHub::GetAssignedDeviceName(int model, int index) const
{
    cIPCStatusManager* status = Status(model, index);
    return status ? status->unitName() : QString();
}

// The selected slot is skipped so that choosing its own device again is no conflict. The first
// match is returned, or -1 when no other slot holds the name.
int cIPCStatusHub::GetIndexOfIPControllerName(int model, const QString& name) const
{
    cIPCStatusManagerList* list = List(model);
    if (!list)
        return -1;
    for (int i = 0; i < list->Count(); ++i)
        if (i != mSelectedIndex && list->At(i)->unitName() == name)
            return i;
    return -1;
}

bool cIPCStatusHub::isIPControllerNameCurrentlyInUse(QString Name) const
{
    for (int model = 0; model < kModels; ++model)
        if (GetIndexOfIPControllerName(model, Name) != -1)
            return true;
    return false;
}

// Fills mDevices along with the cells, because a cell carries only an index and gridItemChosen
// turns it back into a name through that list. The list must stay unchanged while the popup is
// open.
cGridSelectionTabsBackend* cIPCStatusHub::createIpcAvailableDevicesGrid()
{
    const QString current = GetAssignedDeviceName(mSelectedType, mSelectedIndex);
    mDevices.clear();
    for (const QString& name : FoundNames(mSelectedType))
        mDevices.append({name, true});
    // Sorted before any cell is made, since cells and the highlighted position both use the sorted
    // index. The comparison is case-sensitive, so capital letters come before small ones.
    std::sort(mDevices.begin(), mDevices.end(), [](const sDevice& a, const sDevice& b) { return a.mName < b.mName; });
    const int count = mDevices.size();
    // Up to 16 devices take 4 columns, 17 to 36 take 6, and more take 8.
    const int columns = count < 17 ? 4 : count < 37 ? 6 : 8;
    int position = -1;
    if (!current.isEmpty())
        for (int i = 0; i < count && position < 0; ++i)
            if (mDevices[i].mName == current)
                position = i;
    auto* tabs = new cGridSelectionTabsBackend(nullptr, 0, nGridSelectionMode::eSingleSelection,
                                               QStringLiteral("Select Device to Assign"), this, position / kGridPage,
                                               QStringLiteral("Unassigned"), position == -1, -1, -1, 350, 150);
    const QString empty = IsModel(mSelectedType) ? QString::fromLatin1(kEmptyListTexts[mSelectedType]) : QString();
    // Rounds up, so one device beyond a full page opens a second page. The minimum of one gives an
    // empty list a page on which to show its text.
    const int pages = std::max(1, (count + kGridPage - 1) / kGridPage);
    QList<cGridSelectionBackend*> grids;
    for (int page = 0; page < pages; ++page) {
        auto* grid = new cGridSelectionBackend(tabs, QString::number(page + 1), columns, 100, 40,
                                               count == 0 ? empty : QString(), true);
        QList<cGridSelectionBackendItem*> items;
        // The index runs on across pages and does not restart on each one, so it fits mDevices
        // directly. The minimum ends the last page at the last device.
        for (int i = page * kGridPage; i < std::min(count, (page + 1) * kGridPage); ++i) {
            auto* item = new cGridSelectionBackendItem(grid, mDevices[i].mName, i, 0);
            item->SetSelectable(mDevices[i].mSelectable);
            item->SetHighlighted(i == position);
            item->SetMinimumPixelSize(10);
            items.append(item);
        }
        grid->SetItems(items);
        grids.append(grid);
    }
    tabs->SetGrids(grids);
    return tabs;
}

void cIPCStatusHub::gridItemChosen(int, int param1, int)
{
    // The unassigned choice comes as -1 and clears the slot without any question. Other values
    // outside the list are dropped.
    if (param1 == -1) {
        setDevice(QString());
        return;
    }
    if (param1 < 0 || param1 >= mDevices.size())
        return;
    const QString name = mDevices[param1].mName;
    // A name free among the other slots of this model is assigned at once. Otherwise the name is
    // kept and the user is asked, and nothing is sent until the answer comes.
    if (GetIndexOfIPControllerName(mSelectedType, name) == -1) {
        setDevice(name);
        return;
    }
    mPendingReassignment = name;
    emit ipcAlreadyConnected();
}

// Covers more types than the hub has models: the entries after GPIO are parts of the unit itself
// and have no slots here.
QString cIPCStatusHub::controllerTypeName(int type) const
{
    static const char* const kNames[] = {
        "RQC", "RQD", "RQA", "RQB", "GPIO", "Unit GPIO", "Unit Level Sensing", "Unit Front Panel"};
    return type >= 0 && type < 8 ? QString::fromLatin1(kNames[type]) : QString();
}

void cIPCStatusHub::reassignIPControllerAccepted(bool Accepted)
{
    // Taken and cleared before the answer is looked at, so a refusal leaves no name waiting for a
    // later question.
    const QString pending = std::exchange(mPendingReassignment, QString());
    if (!Accepted)
        return;
    // Looked up again because the slot may have changed while the question was open. If no other
    // slot holds the name any more, the -1 becomes 255, the index for which nothing is sent.
    const int other = GetIndexOfIPControllerName(mSelectedType, pending);
    // The old slot is cleared before the new one is filled, so the unit is not told of the same
    // device in two slots.
    AssignUnitToSlot(mSelectedType, UBYTE(other), QString());
    setDevice(pending);
}
