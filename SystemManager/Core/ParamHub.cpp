#include "SystemManager/Core/ParamHub.h"

#include "AES-Standards/Convert.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

#include <algorithm>
#include <cstring>
#include <mutex>

std::atomic<cParamHubUpdateCallback*> cParamHub::mUpdateCallback{nullptr};

namespace {

/// Bytes per item as the wire carries them: a word for a signed list (it is sent as words
/// whatever its item size), else one byte for item size 1 and a word for any other size.
int WireItemSize(bool isSigned, int itemSize)
{
    return !isSigned && itemSize == 1 ? 1 : 2;
}

/// The hubs holding edits not yet sent. Hubs live on the GUI thread; the mutex keeps the list
/// whole for a hub made elsewhere (tests). A leaf lock: nothing is taken while it is held.
std::mutex gEditingHubsMutex;
std::vector<cParamHub*> gEditingHubs;

} // namespace

cParamHub::cParamHub(const char* name, const char* targetPath, UWORD numberOfParameters, bool firstOption,
                     bool secondOption)
    : QObject(nullptr)
    , cNetObject(name, numberOfParameters, true, false)
    , cNetObjectOwner(this)
    , mParamCount(numberOfParameters)
    , mFirstOption(firstOption)
    , mSecondOption(secondOption)
    , mSlotOf(numberOfParameters, 0)
    , mDirtyBits(numberOfParameters, false)
{
    // Its tick only hands edits to the GUI thread: it ticks when an edit marks it (MarkAnyDirty).
    SetTicksOnRequest();
    mHasTarget = targetPath && targetPath[0];
    if (mHasTarget)
        mTargetPath = targetPath;
    // The hub talks to itself across threads by one kind of posted event (customEvent), not by
    // connections of its own signals to its own slots: the signals are still emitted on the
    // Syscall thread for whoever listens there.
}

cParamHub::~cParamHub()
{
    ListAsEditing(false);
    cPollLockGuard lock;
    Unregister();
    // Drivers still present go with the hub as its QObject children.
}

const char* cParamHub::NameForType(eParamHubDriverType type)
{
    switch (type) {
    case eNoDriver: return "None";
    case eBoolDriver: return "Bool";
    case eCCDriver: return "CC";
    case eUBYTEDriver: return "UBYTE";
    case eSWORDDriver: return "SWORD";
    case eMultiValDriver: return "MultiVal";
    case eStringDriver: return "String";
    case eRangeDriver: return "Range";
    }
    return "Unknown";
}

cParamHub::eParamHubDriverType cParamHub::TypeOfIndex(int index) const
{
    return index >= 0 && index < int(mParamCount) ? TypeAt(index) : eNoDriver;
}

UBYTE cParamHub::SyncOf(int index) const
{
    for (const auto& [sparseIndex, sync] : mSyncBytes)
        if (sparseIndex == index)
            return sync;
    return 255;
}

bool cParamHub::ValidMethod(UWORD method, const char* function) const
{
    if (method >= PARAMETER_BASE && method < PARAMETER_BASE + int(mParamCount))
        return true;
    DebugErrTrace(__FILE__, __LINE__, function, "Invalid param %d requested", method);
    return false;
}

template <typename tDriver>
tDriver* cParamHub::DriverOf(int index, eParamHubDriverType type) const
{
    if (index < 0 || index >= int(mParamCount))
        return nullptr;
    const UWORD slot = mSlotOf[size_t(index)];
    if (!slot || mDriverTypes[slot - 1u] != type)
        return nullptr;
    return static_cast<tDriver*>(mDrivers[slot - 1u]);
}

void cParamHub::StoreDriver(int index, cParamHubDriver* driver, eParamHubDriverType type)
{
    UWORD& slot = mSlotOf[size_t(index)];
    if (!slot && !driver)
        return;
    cPollLockGuard lock;
    if (slot) {
        mDrivers[slot - 1u] = driver;
        mDriverTypes[slot - 1u] = UBYTE(driver ? type : eNoDriver);
        return;
    }
    // Grown by a quarter at a time: the table is built once per connection and then kept, so
    // the slack of doubling would stay for the whole connection. At most 0xF000 parameters, so
    // 1 + any position fits a UWORD.
    if (mDrivers.size() == mDrivers.capacity()) {
        mDrivers.reserve(mDrivers.size() + mDrivers.size() / 4 + 4);
        mDriverTypes.reserve(mDrivers.capacity());
    }
    mDrivers.push_back(driver);
    mDriverTypes.push_back(UBYTE(type));
    slot = UWORD(mDrivers.size());
}

void cParamHub::QueueLink(UWORD method, bool remove)
{
    sParameterLinkingCommand command;
    command.SetSourcePath(mTargetPath.c_str());
    // The name the registry holds for the hub. Once unregistered the registry may give that slot
    // to another object (a hub of the same name made for the next connection): no name then.
    command.SetDestinationPath(IsRegistered() && GetName() ? GetName() : "");
    command.SourceParam = method;
    command.DestParam = method;
    command.Sync = SyncOf(ParameterIndex(method));
    command.Remove = remove ? 1 : 0;
    if (gSystemBuilder)
        gSystemBuilder->AddLinkCommandToList(command, true);
    else
        DEBUG_ERR_TRACE("No system builder to link %s param %d", NameText(), method);
}

template <typename tDriver, typename tMake, typename tMatches>
tDriver* cParamHub::DriverForParam(UWORD method, eParamHubDriverType type, const char* function, tMake make,
                                   tMatches matches)
{
    if (!ValidMethod(method, function))
        return nullptr;
    const int index = ParameterIndex(method);
    const eParamHubDriverType existingType = TypeAt(index);
    if (existingType == type) {
        tDriver* existing = static_cast<tDriver*>(DriverAt(index));
        matches(*existing);
        return existing;
    }
    if (existingType != eNoDriver) {
        if (type == eMultiValDriver)
            DebugErrTrace(__FILE__, __LINE__, function, "Requested %s driver for param %d but %s driver already in use",
                          NameForType(type), method, NameForType(existingType));
        else
            DebugErrTrace(__FILE__, __LINE__, function,
                          "Requested %s driver for param %d but %sw driver already in use", NameForType(type), method,
                          NameForType(existingType));
        return nullptr;
    }
    tDriver* driver = make(index);
    StoreDriver(index, driver, type);
    if (mHasTarget)
        QueueLink(method, false);
    return driver;
}

cParamHubBoolDriver* cParamHub::BoolDriverForParam(UWORD method, bool invert)
{
    const char* function = __PRETTY_FUNCTION__;
    return DriverForParam<cParamHubBoolDriver>(
        method, eBoolDriver, function, [&](int index) { return new cParamHubBoolDriver(*this, index, invert); },
        [&](const cParamHubBoolDriver& driver) {
            if (driver.Invert() != invert)
                DebugErrTrace(__FILE__, __LINE__, function, "Bool driver requested with different param");
        });
}

cParamHubCCDriver* cParamHub::CCDriverForParam(UWORD method, UWORD min, UWORD max, bool zeroAtMin, bool zeroInfAtMax)
{
    const char* function = __PRETTY_FUNCTION__;
    return DriverForParam<cParamHubCCDriver>(
        method, eCCDriver, function,
        [&](int index) { return new cParamHubCCDriver(*this, index, min, max, zeroAtMin, zeroInfAtMax); },
        [&](const cParamHubCCDriver& driver) {
            if (driver.min() != min || driver.max() != max || driver.zeroAtMin() != zeroAtMin ||
                driver.zeroInfAtMax() != zeroInfAtMax)
                DebugErrTrace(__FILE__, __LINE__, function,
                              "Requested CCDriver, one already exists for that param but with different range or "
                              "zero behaviour");
        });
}

cParamHubCCDriver* cParamHub::GainDriverForParam(UWORD method, UWORD min, UWORD max, bool zeroAtMin)
{
    return CCDriverForParam(method, min, max, zeroAtMin, false);
}

cParamHubCCDriver* cParamHub::BalanceDriverForParam(UWORD method)
{
    return CCDriverForParam(method, 0, 74, false, false);
}

cParamHubUBYTEDriver* cParamHub::UBYTEDriverForParam(UWORD method)
{
    return DriverForParam<cParamHubUBYTEDriver>(
        method, eUBYTEDriver, __PRETTY_FUNCTION__, [&](int index) { return new cParamHubUBYTEDriver(*this, index); },
        [](const cParamHubUBYTEDriver&) {});
}

cParamHubSWORDDriver* cParamHub::SWORDDriverForParam(UWORD method, SWORD min, SWORD max)
{
    const char* function = __PRETTY_FUNCTION__;
    return DriverForParam<cParamHubSWORDDriver>(
        method, eSWORDDriver, function, [&](int index) { return new cParamHubSWORDDriver(*this, index, min, max); },
        [&](const cParamHubSWORDDriver& driver) {
            if (driver.min() != min || driver.max() != max)
                DebugErrTrace(__FILE__, __LINE__, function,
                              "Requested SWORDDriver, one already exists for that param but with different range or "
                              "zero behaviour");
        });
}

cParamHubMultiValDriver* cParamHub::MultiValDriverForParam(UWORD method, bool isSigned, int itemSize, int count,
                                                           bool fixedSize)
{
    const char* function = __PRETTY_FUNCTION__;
    return DriverForParam<cParamHubMultiValDriver>(
        method, eMultiValDriver, function,
        [&](int index) { return new cParamHubMultiValDriver(*this, index, isSigned, itemSize, count, fixedSize); },
        [&](const cParamHubMultiValDriver& driver) {
            if (driver.IsSigned() != isSigned)
                DebugErrTrace(__FILE__, __LINE__, function,
                              "Requested MultiVal driver for param %d but one exists with differing underlying sign",
                              method);
            if (driver.ItemSize() != itemSize)
                DebugErrTrace(__FILE__, __LINE__, function,
                              "Requested MultiVal driver for param %d but one exists with differing underlying item "
                              "size",
                              method);
            if (driver.FixedSize() != fixedSize)
                DebugErrTrace(__FILE__, __LINE__, function,
                              "Requested MultiVal driver for param %d but one exists with differing setting for fixed "
                              "size",
                              method);
            if (driver.FixedSize() && fixedSize && driver.CurrentLength() != count)
                DebugErrTrace(__FILE__, __LINE__, function,
                              "Requested fixed-size MultiVal driver for param %d but one exists with differing fixed "
                              "size",
                              method);
        });
}

cParamHubMultiValDriver* cParamHub::MultiUBYTEDriverForParam(UWORD method, int count)
{
    return MultiValDriverForParam(method, false, 1, count, false);
}

cParamHubMultiValDriver* cParamHub::MultiUWORDDriverForParam(UWORD method, int count)
{
    return MultiValDriverForParam(method, false, 2, count, false);
}

cParamHubMultiValDriver* cParamHub::MultiSWORDDriverForParam(UWORD method, int count)
{
    return MultiValDriverForParam(method, true, 2, count, false);
}

cParamHubMultiValDriver* cParamHub::MultiFixedUBYTEDriverForParam(UWORD method, int count)
{
    return MultiValDriverForParam(method, false, 1, count, true);
}

cParamHubMultiValDriver* cParamHub::MultiFixedUWORDDriverForParam(UWORD method, int count)
{
    return MultiValDriverForParam(method, false, 2, count, true);
}

cParamHubMultiValDriver* cParamHub::MultiFixedSWORDDriverForParam(UWORD method, int count)
{
    return MultiValDriverForParam(method, true, 2, count, true);
}

cParamHubStringDriver* cParamHub::StringDriverForParam(UWORD method)
{
    return DriverForParam<cParamHubStringDriver>(
        method, eStringDriver, __PRETTY_FUNCTION__, [&](int index) { return new cParamHubStringDriver(*this, index); },
        [](const cParamHubStringDriver&) {});
}

cParamHubRangeDriver* cParamHub::RangeDriverForParam(UWORD method)
{
    return DriverForParam<cParamHubRangeDriver>(
        method, eRangeDriver, __PRETTY_FUNCTION__, [&](int index) { return new cParamHubRangeDriver(*this, index); },
        [](const cParamHubRangeDriver&) {});
}

void cParamHub::Retarget(const char* targetPath, bool keepLinks)
{
    if (!keepLinks && mHasTarget) {
        for (int index = 0; index < int(mParamCount); ++index)
            if (DriverAt(index))
                QueueLink(UWORD(PARAMETER_BASE + index), true);
    }
    // What the drivers hold is the old target's until the new one answers.
    for (cParamHubDriver* driver : mDrivers)
        if (driver)
            driver->SetAnswered(false);
    if (!targetPath || !targetPath[0]) {
        mHasTarget = false;
        return;
    }
    mHasTarget = true;
    mTargetPath = targetPath;
    for (int index = 0; index < int(mParamCount); ++index)
        if (DriverAt(index))
            QueueLink(UWORD(PARAMETER_BASE + index), false);
}

void cParamHub::RefreshLink(UWORD method)
{
    // Callers are meant to pass only this hub's methods; one that does not must not index past the tables.
    if (!ValidMethod(method, __PRETTY_FUNCTION__))
        return;
    if (mHasTarget && DriverAt(ParameterIndex(method))) {
        QueueLink(method, true);
        QueueLink(method, false);
    }
}

void cParamHub::ClearParam(UWORD method)
{
    if (!ValidMethod(method, __PRETTY_FUNCTION__))
        return;
    const int index = ParameterIndex(method);
    cParamHubDriver* driver = DriverAt(index);
    if (mHasTarget && driver)
        QueueLink(method, true);
    const eParamHubDriverType type = TypeAt(index);
    if (driver && type >= eBoolDriver && type <= eRangeDriver)
        driver->deleteLater();
    StoreDriver(index, nullptr, eNoDriver);
}

void cParamHub::AddBoolWatcher(cParamHubBoolWatcher* watcher)
{
    if (watcher && std::find(mBoolWatchers.begin(), mBoolWatchers.end(), watcher) == mBoolWatchers.end())
        mBoolWatchers.push_back(watcher);
}

void cParamHub::RemoveBoolWatcher(cParamHubBoolWatcher* watcher)
{
    mBoolWatchers.erase(std::remove(mBoolWatchers.begin(), mBoolWatchers.end(), watcher), mBoolWatchers.end());
}

void cParamHub::BoolDriverChanged(int index)
{
    // By position: a watcher may remove itself (or another) while it is told.
    for (size_t i = 0; i < mBoolWatchers.size(); ++i)
        mBoolWatchers[i]->BoolParamChanged(*this, index);
}

void cParamHub::SetSyncForParam(UWORD method, bool sync)
{
    if (!ValidMethod(method, __PRETTY_FUNCTION__))
        return;
    const UWORD index = UWORD(ParameterIndex(method));
    const UBYTE byte = sync ? 1 : 0;
    for (auto& [sparseIndex, stored] : mSyncBytes)
        if (sparseIndex == index) {
            stored = byte;
            return;
        }
    mSyncBytes.emplace_back(index, byte);
}

void cParamHub::RequestSignalOnFirstMessage(UWORD method)
{
    // The message reaches firstMessageReceivedInternalSlot through the arrival queue, in its
    // place among the values (Arrive).
    cPollLockGuard lock;
    mFirstMessageMethod = method;
    mFirstMessageArmed = true;
}

void cParamHub::firstMessageReceivedInternalSlot()
{
    emit firstMessageReceivedSignal();
}

void cParamHub::UnregisterNetObjects()
{
    ListAsEditing(false);
    Unregister();
    for (size_t slot = 0; slot < mDrivers.size(); ++slot) {
        const UBYTE type = mDriverTypes[slot];
        if (mDrivers[slot] && type >= eBoolDriver && type <= eRangeDriver)
            mDrivers[slot]->deleteLater();
        mDrivers[slot] = nullptr;
        mDriverTypes[slot] = eNoDriver;
    }
}

// ---------------------------------------------------------------------------------------------
// Sending

void cParamHub::setDirty(int index)
{
    if (index < 0 || index >= int(mDirtyBits.size()))
        return;
    if (!mDirtyBits[size_t(index)]) {
        mDirtyBits[size_t(index)] = true;
        mDirtyList.push_back(index);
    }
    // Also for one still marked: an edit kept while its link was being made goes with this one.
    MarkAnyDirty();
}

void cParamHub::MarkAnyDirty()
{
    mAnyDirty.store(true);
    ListAsEditing(true);
    // The hub ticks only when asked: many hundreds of them rest between edits.
    RequestOwnTick();
}

void cParamHub::ListAsEditing(bool listed)
{
    std::lock_guard<std::mutex> lock(gEditingHubsMutex);
    if (mListedAsEditing == listed)
        return;
    mListedAsEditing = listed;
    if (listed)
        gEditingHubs.push_back(this);
    else
        gEditingHubs.erase(std::remove(gEditingHubs.begin(), gEditingHubs.end(), this), gEditingHubs.end());
}

void cParamHub::SendPendingEdits()
{
    std::vector<cParamHub*> hubs;
    {
        std::lock_guard<std::mutex> lock(gEditingHubsMutex);
        hubs = gEditingHubs;
    }
    // A send neither makes nor deletes a hub: the ones listed stay alive throughout.
    for (cParamHub* hub : hubs)
        hub->actionTickSlot();
}

void cParamHub::ActionTick()
{
    if (!mAnyDirty.load())
        return;
    emit actionTickSignal();
    // One event until it has run: later ticks before it find it on its way.
    if (!mTickPosted.exchange(true))
        PostToSelf();
}

void cParamHub::actionTickSlot()
{
    if (!mAnyDirty.exchange(false))
        return;
    // Swapped out first: a send never marks anything, but the list must stay whole while it is walked.
    std::vector<int> dirty;
    dirty.swap(mDirtyList);
    for (int index : dirty) {
        if (!Heard(index)) {
            // Its link is still being made: sent now, the edit would reach nobody and the target's
            // answer would then take its place. It stays marked, and the answer sends it.
            mDirtyList.push_back(index);
            continue;
        }
        mDirtyBits[size_t(index)] = false;
        cParamHubDriver* const slotDriver = DriverAt(index);
        switch (TypeAt(index)) {
        case eBoolDriver: {
            auto* driver = static_cast<cParamHubBoolDriver*>(slotDriver);
            const UBYTE byte = (driver->value() != driver->Invert()) ? 1 : 0;
            SendParam(index, &byte, 1);
            break;
        }
        case eCCDriver: setValueForCCFromDriver(index, static_cast<cParamHubCCDriver*>(slotDriver)->RawValue()); break;
        case eUBYTEDriver:
            setValueForUBYTEFromDriver(index, static_cast<cParamHubUBYTEDriver*>(slotDriver)->value());
            break;
        case eSWORDDriver:
            setValueForSWORDFromDriver(index, static_cast<cParamHubSWORDDriver*>(slotDriver)->RawValue());
            break;
        case eMultiValDriver: {
            auto* driver = static_cast<cParamHubMultiValDriver*>(slotDriver);
            const QList<int> list = driver->value();
            if (driver->IsSigned())
                setValueForMultiSWORDFromDriver(index, list);
            else if (driver->ItemSize() == 1)
                setValueForMultiUBYTEFromDriver(index, list);
            else
                setValueForMultiUWORDFromDriver(index, list);
            break;
        }
        case eStringDriver:
            setValueForStringFromDriver(index, static_cast<cParamHubStringDriver*>(slotDriver)->value());
            break;
        case eNoDriver:
        case eRangeDriver: break;
        }
    }
    if (mDirtyList.empty())
        ListAsEditing(false);
}

bool cParamHub::Heard(int index)
{
    cPollLockGuard lock;
    return HasSubscribers(UWORD(PARAMETER_BASE + index));
}

void cParamHub::SendParam(int index, const UBYTE* payload, int length)
{
    if (index < 0 || index >= int(mParamCount))
        return;
    if (length > cVNNetMessage::kMaxLength) {
        // A wrapped length would send a corrupted value.
        DEBUG_ERR_TRACE("%s param %d: %d bytes do not fit in one message", NameText(), PARAMETER_BASE + index, length);
        return;
    }
    cPollLockGuard lock;
    mReplyMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    mReplyMessage.SetDestination(cVNNetMessage::kNoHandle);
    mReplyMessage.SetMethod(UWORD(PARAMETER_BASE + index));
    mReplyMessage.SetLength(0);
    mReplyMessage.AppendDataBufferUBYTES(payload, UWORD(length));
    mReplyMessage.ResetReadPosition();
    InformOtherObjects(mReplyMessage);
}

void cParamHub::setValueForBoolFromDriver(int index, bool value)
{
    const UBYTE byte = BoolToUBYTE(value);
    SendParam(index, &byte, 1);
}

void cParamHub::setValueForCCFromDriver(int index, UWORD value)
{
    const UBYTE bytes[2] = {UBYTE(value >> 8), UBYTE(value)};
    SendParam(index, bytes, 2);
}

void cParamHub::setValueForUBYTEFromDriver(int index, UBYTE value)
{
    SendParam(index, &value, 1);
}

void cParamHub::setValueForSWORDFromDriver(int index, SWORD value)
{
    setValueForCCFromDriver(index, UWORD(value));
}

void cParamHub::SendMultiVal(int index, const QList<int>& value, int itemSize)
{
    std::vector<UBYTE> payload;
    payload.reserve(size_t(value.size()) * size_t(itemSize));
    for (int item : value) {
        if (itemSize == 2)
            payload.push_back(UBYTE(unsigned(item) >> 8));
        payload.push_back(UBYTE(item));
    }
    SendParam(index, payload.data(), int(payload.size()));
}

void cParamHub::setValueForMultiUBYTEFromDriver(int index, QList<int> value)
{
    SendMultiVal(index, value, 1);
}

void cParamHub::setValueForMultiUWORDFromDriver(int index, QList<int> value)
{
    SendMultiVal(index, value, 2);
}

void cParamHub::setValueForMultiSWORDFromDriver(int index, QList<int> value)
{
    SendMultiVal(index, value, 2);
}

void cParamHub::setValueForStringFromDriver(int index, QString value)
{
    QByteArray bytes = value.toLatin1();
    bytes.append('\0');
    SendParam(index, reinterpret_cast<const UBYTE*>(bytes.constData()), bytes.size());
}

// ---------------------------------------------------------------------------------------------
// Receiving

void cParamHub::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    if (method < PARAMETER_BASE || method >= PARAMETER_BASE + int(mParamCount)) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (cParamHubUpdateCallback* callback = mUpdateCallback.load())
        callback->ParamHubUpdateCallback();
    const int index = ParameterIndex(method);
    if (mFirstMessageArmed && (mFirstMessageMethod == 0 || mFirstMessageMethod == method)) {
        mFirstMessageArmed = false;
        emit firstMessageReceivedInternalSignal();
        sArrived mark;
        mark.mIndex = UWORD(index);
        mark.mType = kFirstMessageMark;
        Arrive(std::move(mark));
    }
    if (const cParamHubDriver* driver = DriverAt(index))
        DecodeAndSignal(index, *driver, TypeAt(index), message);
}

bool cParamHub::DecodeAndSignal(int index, const cParamHubDriver& slotDriver, eParamHubDriverType type,
                                cVNNetMessage& message)
{
    const int available = message.RemainingReadLength();
    int needed = 0;
    // Read once: QML may change a fixed-size list's length on the GUI thread meanwhile.
    int fixedCount = 0;
    switch (type) {
    case eBoolDriver:
    case eUBYTEDriver: needed = 1; break;
    case eCCDriver:
    case eSWORDDriver: needed = 2; break;
    case eRangeDriver: needed = 5; break;
    case eMultiValDriver: {
        const auto* driver = static_cast<const cParamHubMultiValDriver*>(&slotDriver);
        if (driver->FixedSize()) {
            fixedCount = driver->CurrentLength();
            needed = fixedCount * WireItemSize(driver->IsSigned(), driver->ItemSize());
        }
        break;
    }
    case eStringDriver: {
        const UBYTE* at = message.GetDataBuffer() + message.GetReadPosition();
        needed = available > 0 && std::memchr(at, 0, size_t(available)) ? 0 : available + 1;
        break;
    }
    case eNoDriver: return true;
    }
    if (available < needed) {
        DEBUG_ERR_TRACE("Short %s message for %s param %d: %d bytes, %d needed", NameForType(type), NameText(),
                        message.GetMethod(), available, needed);
        return false;
    }

    sArrived arrived;
    arrived.mIndex = UWORD(index);
    arrived.mType = UBYTE(type);
    switch (type) {
    case eBoolDriver:
        arrived.mFlag = UBYTEToBool(message.ReadDataBufferUBYTE());
        emit setValueForBoolFromNWSignal(index, arrived.mFlag);
        break;
    case eCCDriver:
        arrived.mFirst = message.ReadDataBufferUWORD();
        emit setValueForCCFromNWSignal(index, arrived.mFirst);
        break;
    case eUBYTEDriver:
        arrived.mFirst = message.ReadDataBufferUBYTE();
        emit setValueForUBYTEFromNWSignal(index, UBYTE(arrived.mFirst));
        break;
    case eSWORDDriver:
        arrived.mFirst = UWORD(message.ReadDataBufferSWORD());
        emit setValueForSWORDFromNWSignal(index, SWORD(arrived.mFirst));
        break;
    case eMultiValDriver: {
        const auto* driver = static_cast<const cParamHubMultiValDriver*>(&slotDriver);
        const int itemSize = WireItemSize(driver->IsSigned(), driver->ItemSize());
        const int count = driver->FixedSize() ? fixedCount : available / itemSize;
        QList<int> list;
        list.reserve(count);
        for (int i = 0; i < count; ++i) {
            if (driver->IsSigned())
                list.append(message.ReadDataBufferSWORD());
            else if (itemSize == 1)
                list.append(message.ReadDataBufferUBYTE());
            else
                list.append(message.ReadDataBufferUWORD());
        }
        emit setValueForMultiValFromNWSignal(index, list);
        arrived.mList = std::move(list);
        break;
    }
    case eStringDriver: {
        // Read as Latin-1, the encoding it is sent in, so that names outside ASCII come back unchanged.
        const char* text = message.ReadDataBufferString();
        arrived.mText = QString::fromLatin1(text);
        emit setValueForStringFromNWSignal(index, arrived.mText);
        break;
    }
    case eRangeDriver: {
        arrived.mFirst = message.ReadDataBufferUWORD();
        arrived.mSecond = message.ReadDataBufferUWORD();
        arrived.mFlag = UBYTEToBool(message.ReadDataBufferUBYTE());
        emit setValueForRangeFromNWSignal(index, arrived.mFirst, arrived.mSecond, arrived.mFlag);
        break;
    }
    case eNoDriver: return true;
    }
    Arrive(std::move(arrived));
    return true;
}

namespace {

/// The one event a hub posts to itself: it sends what a tick found dirty and applies the values
/// from the unit that arrived meanwhile.
QEvent::Type HubEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

void cParamHub::PostToSelf()
{
    // A plain event to the hub, which lives on the GUI thread.
    QCoreApplication::postEvent(this, new QEvent(HubEventType()));
}

void cParamHub::Arrive(sArrived&& value)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(mArrivedMutex);
        first = mArrived.empty();
        mArrived.push_back(std::move(value));
    }
    // One event per batch: an event already on its way (or running) takes this value too, as it
    // swaps the queue out only when it runs.
    if (first)
        PostToSelf();
}

void cParamHub::customEvent(QEvent*)
{
    // The event itself is not read: made on the Syscall thread, it came through Qt's own
    // (uninstrumented) queue; what it stands for comes under the mutex and in mTickPosted. An
    // event finds nothing to do when an earlier one did it already.
    ApplyArrived();
    if (mTickPosted.exchange(false))
        actionTickSlot();
}

size_t cParamHub::ArrivalCapacity()
{
    std::lock_guard<std::mutex> lock(mArrivedMutex);
    return mArrived.capacity() + mApplying.capacity();
}

void cParamHub::ApplyArrived()
{
    {
        std::lock_guard<std::mutex> lock(mArrivedMutex);
        if (mArrived.empty())
            return;
        mApplying.swap(mArrived);
    }
    // What a driver's signal sets off may run the event loop; a later batch then has its own event.
    std::vector<sArrived> applying;
    applying.swap(mApplying);
    for (sArrived& value : applying) {
        const int index = value.mIndex;
        switch (value.mType) {
        case eBoolDriver: setValueForBoolFromNWSlot(index, value.mFlag); break;
        case eCCDriver: setValueForCCFromNWSlot(index, value.mFirst); break;
        case eUBYTEDriver: setValueForUBYTEFromNWSlot(index, UBYTE(value.mFirst)); break;
        case eSWORDDriver: setValueForSWORDFromNWSlot(index, SWORD(value.mFirst)); break;
        case eMultiValDriver: setValueForMultiValFromNWSlot(index, std::move(value.mList)); break;
        case eStringDriver: setValueForStringFromNWSlot(index, std::move(value.mText)); break;
        case eRangeDriver: setValueForRangeFromNWSlot(index, value.mFirst, value.mSecond, value.mFlag); break;
        case kFirstMessageMark: firstMessageReceivedInternalSlot(); break;
        default: break;
        }
    }
    applying.clear();
    // Its storage serves the next batch, unless a nested batch took the place meanwhile, or it
    // grew past a few values: a burst (the first values of a whole object) would otherwise stay
    // held by every hub for the whole connection.
    if (mApplying.empty() && applying.capacity() <= kKeptArrivals)
        mApplying.swap(applying);
}

// ---------------------------------------------------------------------------------------------
// Delivery on the GUI thread: a value whose driver was cleared or replaced meanwhile is dropped.

template <typename tDriver>
tDriver* cParamHub::DriverToShow(int index, eParamHubDriverType type)
{
    tDriver* driver = DriverOf<tDriver>(index, type);
    if (!driver)
        return nullptr;
    driver->SetAnswered(true);
    if (!mDirtyBits[size_t(index)])
        return driver;
    // An edit that has not gone out yet stays: the next tick sends it, and the unit then holds it.
    // Shown in its place, this value would take the edit's place in that send, and the edit would
    // be lost. An edit kept while the link was being made goes out now that the target answers.
    MarkAnyDirty();
    return nullptr;
}

void cParamHub::setValueForBoolFromNWSlot(int HubIndex, bool Value)
{
    if (auto* driver = DriverToShow<cParamHubBoolDriver>(HubIndex, eBoolDriver))
        driver->setValueFromHub(Value != driver->Invert());
}

void cParamHub::setValueForCCFromNWSlot(int CCHubIndex, UWORD Value)
{
    if (auto* driver = DriverToShow<cParamHubCCDriver>(CCHubIndex, eCCDriver))
        driver->setValueFromHub(Value);
}

void cParamHub::setValueForUBYTEFromNWSlot(int HubIndex, UBYTE Value)
{
    if (auto* driver = DriverToShow<cParamHubUBYTEDriver>(HubIndex, eUBYTEDriver))
        driver->setValueFromHub(Value);
}

void cParamHub::setValueForSWORDFromNWSlot(int HubIndex, SWORD Value)
{
    if (auto* driver = DriverToShow<cParamHubSWORDDriver>(HubIndex, eSWORDDriver))
        driver->setValueFromHub(Value);
}

void cParamHub::setValueForMultiValFromNWSlot(int HubIndex, QList<int> Value)
{
    if (auto* driver = DriverToShow<cParamHubMultiValDriver>(HubIndex, eMultiValDriver))
        driver->setValueFromHub(std::move(Value));
}

void cParamHub::setValueForStringFromNWSlot(int HubIndex, QString Value)
{
    if (auto* driver = DriverToShow<cParamHubStringDriver>(HubIndex, eStringDriver))
        driver->setValueFromHub(std::move(Value));
}

void cParamHub::setValueForRangeFromNWSlot(int HubIndex, UWORD Min, UWORD Max, bool ZeroAtMin)
{
    if (auto* driver = DriverToShow<cParamHubRangeDriver>(HubIndex, eRangeDriver))
        driver->setRangeFromHub(Min, Max, ZeroAtMin);
}
