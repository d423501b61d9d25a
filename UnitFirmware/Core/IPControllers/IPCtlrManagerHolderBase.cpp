/*
 * Owns one manager per controller slot, for the RQA to RQD wall panels and the GPIO units, and
 * exposes the slots to the network as one object. Incoming messages set a slot's target host, the
 * common inhibit switch or, through a status block, many targets at once; the managers do the
 * connecting and call back here, and the callbacks are published to subscribers. A slot number
 * indexes mManagers and is also the offset added to kTargetHost and kSlotStatus, so the table, the
 * method numbers and the published values must stay in step. The constructor fills the table, and
 * most message handling relies on it being full.
 */
#include "UnitFirmware/Core/IPControllers/IPCtlrManagerHolderBase.h"

#include "UnitFirmware/Core/IPControllers/GPIOUnitManager.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrMainframeSceneHeaderGetter.h"
#include "UnitFirmware/Core/IPControllers/IPCtlrManager.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// One row per controller model. A row claims the contiguous slots from mFirstSlot to mFirstSlot +
// mSlots - 1, so the ranges of two rows must not overlap.
struct sSlotModel
{
    eIPControllerManagerType mType;
    // A printf format taking exactly one int, the 1-based number within the model.
    const char* mNameFormat;
    int mFirstSlot;
    int mSlots;
};

// Table order is slot order, and so the order the managers' cells are allocated in.
constexpr sSlotModel kSlotModels[] = {
    {IPCTLR_RQC, "RQC Manager %02d", cIPCtlrManagerHolderBase::kFirstRQC, cIPCtlrManagerHolderBase::kRQCSlots},
    {IPCTLR_RQD, "RQD Manager %02d", cIPCtlrManagerHolderBase::kFirstRQD, cIPCtlrManagerHolderBase::kRQDSlots},
    {IPCTLR_RQA, "RQA Manager %02d", cIPCtlrManagerHolderBase::kFirstRQA, cIPCtlrManagerHolderBase::kRQASlots},
    {IPCTLR_RQB, "RQB Manager %02d", cIPCtlrManagerHolderBase::kFirstRQB, cIPCtlrManagerHolderBase::kRQBSlots},
    {IPCTLR_GPIO, cGPIOUnitManager::kNameFormat, cIPCtlrManagerHolderBase::kFirstGPIO,
     cIPCtlrManagerHolderBase::kGPIOSlots},
};

// Returns null for a type without a row. SlotOf checks for that; the loops over fixed type lists
// dereference the result directly, so a type added to such a list needs a row in kSlotModels too.
const sSlotModel* SlotModelOf(eIPControllerManagerType type)
{
    for (const sSlotModel& model : kSlotModels)
        if (model.mType == type)
            return &model;
    return nullptr;
}

// The order of the parts of a status block; version 1 has no RQB part.
constexpr eIPControllerManagerType kStatusBlockOrder[] = {IPCTLR_RQA, IPCTLR_RQB, IPCTLR_RQC, IPCTLR_RQD, IPCTLR_GPIO};

} // namespace

// How many slots of each model a status block may change on this type of unit. The table of
// managers does not shrink with it: CreateManagers builds every slot whatever the unit type.
cIPCtlrManagerHolderBase::sSlotCounts cIPCtlrManagerHolderBase::SlotCountsOf(nVDXUnitType::eVDXUnitType unitType)
{
    switch (unitType) {
    case nVDXUnitType::VDX_T_TAVISH: return {8, 2};
    case nVDXUnitType::VDX_M_PEMBLE: return {32, 8};
    default: return {kRQASlots, kRQBSlots};
    }
}

// Turns a model and its 0-based index into a slot, or -1. An index equal to the model's slot count
// is already out of range, and would otherwise land in the next model's slots. The trace text is
// the same for a bad type and a bad index.
int cIPCtlrManagerHolderBase::SlotOf(eIPControllerManagerType type, int index)
{
    const sSlotModel* model = SlotModelOf(type);
    if (!model || index < 0 || index >= model->mSlots) {
        DEBUG_ERR_TRACE("Invalid manager type");
        return -1;
    }
    return model->mFirstSlot + index;
}

cIPCtlrManagerHolderBase::cIPCtlrManagerHolderBase(const char* name, cNonVolatileStorageManager& storage,
                                                   const cMixerConfigurationBase& configuration,
                                                   nVDXUnitType::eVDXUnitType unitType)
    : cNetObject(name, kNumberOfParameters, false, false)
    , mUnitType(unitType)
{
    // Must come before CreateManagers, which hands the raw pointer of this getter to each wall
    // panel manager.
    mSceneHeaders = std::make_unique<cIPCtlrMainframeSceneHeaderGetter>(kSceneHeaderGetterName, "", *this);
    CreateManagers(storage, configuration);
}

cIPCtlrManagerHolderBase::~cIPCtlrManagerHolderBase()
{
    // Done first, while the managers that the message handlers dereference still exist.
    Unregister();
    // The managers borrow the header cache: they go first.
    for (auto& manager : mManagers)
        manager.reset();
    mSceneHeaders.reset();
}

void cIPCtlrManagerHolderBase::CreateManagers(cNonVolatileStorageManager& storage,
                                              const cMixerConfigurationBase& configuration)
{
    for (const sSlotModel& model : kSlotModels)
        for (int index = 0; index < model.mSlots; ++index) {
            char managerName[32];
            // Names count from 1 while indices count from 0: index 0 of the first row becomes "RQC
            // Manager 01".
            std::snprintf(managerName, sizeof managerName, model.mNameFormat, index + 1);
            auto& slot = mManagers[size_t(model.mFirstSlot + index)];
            if (model.mType == IPCTLR_GPIO)
                slot = std::make_unique<cGPIOUnitManager>(*this, managerName, model.mType, UBYTE(index), storage,
                                                          cGPIOUnitManager::kNumberOfParameters, configuration);
            else
                slot = std::make_unique<cIPCtlrManager>(*this, managerName, model.mType, UBYTE(index), storage,
                                                        configuration, mSceneHeaders.get());
            // Each manager stays off the network from the moment it exists until connections
            // are allowed.
            slot->SetInhibitConnection(mInhibit);
        }
}

cIPCtlrManagerBase* cIPCtlrManagerHolderBase::GetManager(int slot) const
{
    return slot >= 0 && slot < kSlots ? mManagers[size_t(slot)].get() : nullptr;
}

// The downcast holds because CreateManagers puts a cIPCtlrManager in each slot below kFirstGPIO
// and a cGPIOUnitManager from there on. Changing the slot order means changing this bound as well.
cIPCtlrManager* cIPCtlrManagerHolderBase::GetWallPanelManager(int slot) const
{
    return slot >= 0 && slot < kFirstGPIO ? static_cast<cIPCtlrManager*>(mManagers[size_t(slot)].get()) : nullptr;
}

// Takes the number of the GPIO unit, not a slot: 0 is the manager at slot kFirstGPIO.
cGPIOUnitManager* cIPCtlrManagerHolderBase::GetGPIOManager(int gpio) const
{
    return gpio >= 0 && gpio < kGPIOSlots ? static_cast<cGPIOUnitManager*>(mManagers[size_t(kFirstGPIO + gpio)].get())
                                          : nullptr;
}

// ---- Messages ----------------------------------------------------------------------------------

void cIPCtlrManagerHolderBase::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    // The set and get messages carry the same block layout, so a block read with the get can be
    // sent back with the set.
    if (method == M_ALL_SET_CURRENT_STORE) {
        SetStatus(message);
        return;
    }
    if (method == M_ALL_GET_CURRENT_STORE) {
        WriteStatus(mReplyMessage);
        AddressReplyTo(message, M_REPLY_OK);
        SyscallSendMessage(mReplyMessage);
        return;
    }
    if (method >= kTargetHost && method < kTargetHost + kSlots) {
        // Outside input: the host ends at its NUL, at 16 characters or at the payload's end.
        char host[cIPCtlrManagerBase::kHostSize] = {};
        // The buffer is zeroed and one byte longer than the copy limit, so a 16-character host
        // without a NUL still ends in one at index 16. An empty payload gives an empty host.
        const int length = std::min<int>(message.GetLength(), cIPCtlrManagerBase::kNameLength);
        for (int i = 0; i < length; ++i) {
            host[i] = char(message.GetDataBufferUBYTE(UWORD(i)));
            if (host[i] == '\0')
                break;
        }
        const int slot = method - kTargetHost;
        mManagers[size_t(slot)]->SetTargetHostName(host);
        // Subscribers hear the host as kept, always NUL-terminated.
        InformOtherObjects(method, reinterpret_cast<const UBYTE*>(host), UWORD(std::strlen(host) + 1));
        return;
    }
    if (method == kInhibit) {
        if (message.GetLength() < 1) {
            DEBUG_ERR_TRACE("%s: empty inhibit message ignored", NameText());
            return;
        }
        // Stored before SetInhibit, which passes the member on to the managers. A byte of 5 counts
        // as true and goes out to the others as 1.
        mInhibit = message.GetDataBufferUBYTE(0) != 0;
        SetInhibit();
        // Every other client's page follows the switch; they hear it as kept, one byte of 0 or 1.
        message.SetLength(1);
        message.SetDataBufferUBYTE(mInhibit ? 1 : 0, 0);
        InformOtherObjects(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cIPCtlrManagerHolderBase::SetInhibit()
{
    for (auto& manager : mManagers)
        manager->SetInhibitConnection(mInhibit);
}

// Byte 0 is the connection state, byte 1 the error flag. The slot's manager must exist; callers
// check the slot first.
void cIPCtlrManagerHolderBase::WriteSlotStatus(cVNNetMessage& message, int slot) const
{
    const cIPCtlrManagerBase& manager = *mManagers[size_t(slot)];
    message.SetLength(2);
    message.SetDataBufferUBYTE(UBYTE(manager.GetIPConnectionState()), 0);
    message.SetDataBufferUBYTE(manager.GetErrorState() ? 1 : 0, 1);
}

// Sends a new subscriber the current value, so it need not wait for the next change. sourceMethod
// selects the value here, destinationMethod is where the subscriber receives it, and only that one
// object is addressed.
void cIPCtlrManagerHolderBase::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                               UWORD sourceMethod)
{
    if (sourceMethod >= kTargetHost && sourceMethod < kTargetHost + kSlots) {
        const char* host = mManagers[size_t(sourceMethod - kTargetHost)]->GetTargetHostName();
        // The reply message is reused between calls, so it is emptied before appending.
        mReplyMessage.SetLength(0);
        mReplyMessage.AppendDataBufferUBYTES(reinterpret_cast<const UBYTE*>(host), UWORD(std::strlen(host) + 1));
    } else if (sourceMethod >= kSlotStatus && sourceMethod < kSlotStatus + kSlots) {
        WriteSlotStatus(mReplyMessage, sourceMethod - kSlotStatus);
    } else if (sourceMethod == kInhibit) {
        mReplyMessage.SetLength(1);
        mReplyMessage.SetDataBufferUBYTE(mInhibit ? 1 : 0, 0);
    } else {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    SyscallSendMessage(mReplyMessage);
}

// ---- Status block ------------------------------------------------------------------------------

void cIPCtlrManagerHolderBase::WriteStatus(cVNNetMessage& message) const
{
    message.SetLength(0);
    message.AppendDataBufferUBYTE(kVersion2);
    UBYTE field[kFieldSize];
    for (eIPControllerManagerType type : kStatusBlockOrder) {
        const sSlotModel& model = *SlotModelOf(type);
        for (int index = 0; index < model.mSlots; ++index) {
            // Clearing the field each time keeps the previous slot's host out of it, and with the
            // copy limited to kFieldSize - 1 the last byte stays NUL.
            std::memset(field, 0, sizeof field);
            const char* host = mManagers[size_t(model.mFirstSlot + index)]->GetTargetHostName();
            std::strncpy(reinterpret_cast<char*>(field), host, kFieldSize - 1);
            message.AppendDataBufferUBYTES(field, kFieldSize);
        }
    }
}

void cIPCtlrManagerHolderBase::SetStatus(const cVNNetMessage& message)
{
    if (message.GetLength() < 1) {
        DEBUG_ERR_TRACE("%s: empty status block refused", NameText());
        return;
    }
    const UBYTE version = message.GetDataBufferUBYTE(0);
    if (version != kVersion1 && version != kVersion2) {
        DEBUG_ERR_TRACE("Mismatch version numbers");
        return;
    }
    // Outside input: a block shorter than its version's is refused before any target changes.
    const int needed = version == kVersion1 ? kVersion1Length : kVersion2Length;
    if (message.GetLength() < needed) {
        DEBUG_ERR_TRACE("%s: status block of %d bytes refused, version %d needs %d", NameText(),
                        int(message.GetLength()), int(version), needed);
        return;
    }
    const sSlotCounts counts = SlotCountsOf(mUnitType);
    // Starts behind the version byte. A skipped RQB part of version 1 does not move it, since that
    // block has no bytes there.
    int position = 1;
    for (eIPControllerManagerType type : kStatusBlockOrder) {
        if (type == IPCTLR_RQB && version == kVersion1)
            continue;
        const sSlotModel& model = *SlotModelOf(type);
        // On VDX_T_TAVISH, for example, 8 RQA slots and 2 each of RQB, RQC and RQD are applied,
        // and the GPIO slots in full.
        const int applied = type == IPCTLR_GPIO ? kGPIOSlots : type == IPCTLR_RQA ? counts.mRQA : counts.mOthers;
        // The position advances in the loop header, so slots beyond the applied count are still
        // stepped over and the next model's part is read from its proper start.
        for (int index = 0; index < model.mSlots; ++index, position += kFieldSize) {
            if (index >= applied)
                continue;
            char host[kFieldSize] = {};
            for (int i = 0; i < kFieldSize - 1; ++i) {
                host[i] = char(message.GetDataBufferUBYTE(UWORD(position + i)));
                if (host[i] == '\0')
                    break;
            }
            SetTarget(model.mFirstSlot + index, host);
        }
    }
}

// Publishes the host read back from the manager, even when the block repeats the target it already
// had. An empty field assigns an empty target.
void cIPCtlrManagerHolderBase::SetTarget(int slot, const char* host)
{
    mManagers[size_t(slot)]->SetTargetHostName(host);
    InformTarget(slot);
}

void cIPCtlrManagerHolderBase::InformTarget(int slot)
{
    const char* host = mManagers[size_t(slot)]->GetTargetHostName();
    InformOtherObjects(UWORD(kTargetHost + slot), reinterpret_cast<const UBYTE*>(host), UWORD(std::strlen(host) + 1));
}

void cIPCtlrManagerHolderBase::InformStatus(int slot)
{
    // Builds the two bytes in mMessage, apart from mReplyMessage; the length of 2 passed below
    // must match what WriteSlotStatus writes.
    WriteSlotStatus(mMessage, slot);
    InformOtherObjects(UWORD(kSlotStatus + slot), mMessage.GetDataBuffer(), 2);
}

// ---- From the managers ---------------------------------------------------------------------------

void cIPCtlrManagerHolderBase::SendStatusUpdateForManager(eIPControllerManagerType type, UBYTE index)
{
    // The null check also covers destruction, because a unique_ptr being reset is already empty
    // while its manager's destructor runs.
    const int slot = SlotOf(type, index);
    // A manager reports while the table is still being filled: its slot is published later.
    if (slot >= 0 && mManagers[size_t(slot)])
        InformStatus(slot);
}

void cIPCtlrManagerHolderBase::ConnectionStateChanged(eIPControllerManagerType type, unsigned char index)
{
    SendStatusUpdateForManager(type, index);
}

void cIPCtlrManagerHolderBase::ErrorStateChanged(eIPControllerManagerType type, unsigned char index)
{
    SendStatusUpdateForManager(type, index);
}

// Subscribers are sent the slot's stored target host on its kTargetHost method, not the unit name
// itself.
void cIPCtlrManagerHolderBase::UnitNameChanged(eIPControllerManagerType type, unsigned char index)
{
    const int slot = SlotOf(type, index);
    if (slot >= 0 && mManagers[size_t(slot)])
        InformTarget(slot);
}

// Reaches the RQC and RQD panels only, which works because their slots lie directly before
// kFirstRQA. Slots without a manager are passed over.
void cIPCtlrManagerHolderBase::NewSceneHeader(UWORD scene)
{
    for (int slot = kFirstRQC; slot < kFirstRQA; ++slot)
        if (mManagers[size_t(slot)])
            GetWallPanelManager(slot)->NewSceneHeader(scene);
}

void cIPCtlrManagerHolderBase::NewMixerConfiguration()
{
    // RQB, RQC, RQD, then the GPIO remotes; the RQA managers too, whose rotaries would otherwise
    // keep a channel the change made invalid.
    for (eIPControllerManagerType type : {IPCTLR_RQB, IPCTLR_RQC, IPCTLR_RQD, IPCTLR_RQA}) {
        const sSlotModel& model = *SlotModelOf(type);
        for (int index = 0; index < model.mSlots; ++index)
            GetWallPanelManager(model.mFirstSlot + index)->NewMixerConfiguration();
    }
    for (int gpio = 0; gpio < kGPIOSlots; ++gpio)
        GetGPIOManager(gpio)->NewMixerConfiguration();
}

// The three arrays are parallel: entry n of each must describe the same model, and each flag array
// needs at least as many entries as its model has slots.
void cIPCtlrManagerHolderBase::SetRecallFilters(const sIPControllersSceneSafeRecallFilter& filter)
{
    // Slot order: RQC, RQD, RQA, RQB.
    const bool* flags[] = {filter.mRQC, filter.mRQD, filter.mRQA, filter.mRQB};
    const int firsts[] = {kFirstRQC, kFirstRQD, kFirstRQA, kFirstRQB};
    const int counts[] = {kRQCSlots, kRQDSlots, kRQASlots, kRQBSlots};
    for (int part = 0; part < 4; ++part)
        for (int index = 0; index < counts[part]; ++index)
            GetWallPanelManager(firsts[part] + index)->SetRecallSafe(flags[part][index]);
}

void cIPCtlrManagerHolderBase::SetRecallFilters(UBYTE gpio, const sGPIOControllerSceneSafeRecallFilter& filter)
{
    // A number past the last GPIO unit yields null and the filter is dropped silently.
    if (cGPIOUnitManager* manager = GetGPIOManager(gpio))
        manager->SetRecallFilters(filter);
}
