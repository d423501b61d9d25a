/*
 * Answers what is assigned to what on the unit and carries changes both ways. Five tables hold
 * Boolean drivers of three mixer hubs: setters write to a driver, and BoolParamChanged turns a
 * driver's change into a signal with two indices. Crosspoint group sets are stored here instead. A
 * local edit goes through Apply, which stores, sends and announces it. A set from the unit is
 * decoded in EntrypointMessage, crosses to the object's own thread by a queued signal and reaches
 * Apply without being sent again.
 */
#include "SystemManager/Routing/AssignsHub.h"

#include "AES-Standards/Convert.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include <QtCore/QMetaType>
#include <QtQml/QQmlEngine>

#include <algorithm>
#include <string>

namespace {

/// The crosspoint numbers any unit can name (64 inputs × 64 zones).
constexpr int kCrosspointNumbers = cAssignsHub::kStride * cAssignsHub::kStride;

// Turns a negative count into 0: the counts become table sizes through size_t, where a negative
// product would be a huge number.
int Count(int count)
{
    return std::max(0, count);
}

} // namespace

// Counts are capped at 64 because parameter numbers step by 64 per row: a zone 64 of input 0 would
// share its number with zone 0 of input 1. The three counts are declared before the tables in the
// class, so they are set when the tables are sized from them. Entries start as null and stay so
// when their hub is missing; such relations read as off and setting them does nothing.
cAssignsHub::cAssignsHub(cConnectedUnit& unit)
    : cQObjectCppOwned(unit.BackendParent())
    , cNetObject("SM Assigns Hub", kParameters, false, false)
    , cNetObjectOwner(this)
    , mUnit(unit)
    , mInputs(std::min(kStride, Count(unit.unitNumberOfInputs())))
    , mZones(std::min(kStride, Count(unit.unitNumberOfMixes())))
    , mReturns(std::min(kStride, Count(unit.unitNumberOfExpanderReturns())))
    , mInputToZone(size_t(mInputs * mZones), nullptr)
    , mZoneToZone(size_t(mZones * mZones), nullptr)
    , mInputToGroup(size_t(mInputs * kGroups), nullptr)
    , mZoneToGroup(size_t(mZones * kGroups), nullptr)
    , mExpanderToZone(size_t(mReturns * mZones), nullptr)
    , mGroupSets(size_t(mInputs * mZones), QVector<bool>(kGroups, false))
    , mAnyGroup(size_t(mInputs * mZones), false)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    cParamHub* mixer = unit.MixerHub();
    cParamHub* mixMixer = unit.MixMixerHub();
    cParamHub* expanderReturns = unit.ExpanderReturnMixerHub();
    mMixer = mixer;
    mMixMixer = mixMixer;
    mExpanderReturns = expanderReturns;
    // Every driver's change comes through BoolParamChanged, as the hubs' watcher.
    if (mixer) {
        mixer->AddBoolWatcher(this);
        // The table is packed by the unit's own zone count while parameter numbers keep the fixed
        // step of 64. With 8 zones, input 2 and zone 3 sit at index 19 but use parameter 0x5000 +
        // 131. Mixing up the two steps would fetch or read another crosspoint's driver.
        for (int input = 0; input < mInputs; ++input)
            for (int zone = 0; zone < mZones; ++zone)
                mInputToZone[size_t(input * mZones + zone)] =
                    mixer->BoolDriverForParam(UWORD(kInputToZone + kStride * input + zone), false);
        // Table and parameter numbers both step by 32 groups here, so one running index serves
        // both: k = 32 × input + group.
        for (int k = 0; k < kGroups * mInputs; ++k)
            mInputToGroup[size_t(k)] = mixer->BoolDriverForParam(UWORD(kInputToGroup + k), false);
        for (int k = 0; k < kGroups * mZones; ++k)
            mZoneToGroup[size_t(k)] = mixer->BoolDriverForParam(UWORD(kZoneToGroup + k), false);
    } else {
        DEBUG_ERR_TRACE("Assigns hub: no mixer hub; its assignments stay unknown");
    }
    if (mixMixer) {
        mixMixer->AddBoolWatcher(this);
        for (int from = 0; from < mZones; ++from)
            for (int to = 0; to < mZones; ++to)
                mZoneToZone[size_t(from * mZones + to)] =
                    mixMixer->BoolDriverForParam(UWORD(kZoneToZone + kStride * from + to), false);
    }
    if (expanderReturns) {
        expanderReturns->AddBoolWatcher(this);
        for (int r = 0; r < mReturns; ++r)
            for (int zone = 0; zone < mZones; ++zone)
                mExpanderToZone[size_t(r * mZones + zone)] =
                    expanderReturns->BoolDriverForParam(UWORD(kExpanderToZone + kStride * r + zone), false);
    }
    CreateAssignments();
}

cAssignsHub::~cAssignsHub()
{
    // A hub that was destroyed earlier reads as null from its QPointer and is skipped; those still
    // alive must forget this watcher before it goes.
    for (cParamHub* hub : {mMixer.data(), mMixMixer.data(), mExpanderReturns.data()})
        if (hub)
            hub->RemoveBoolWatcher(this);
    cPollLockGuard lock;
    Unregister();
}

// Works out the relation from the parameter number alone. The hub is compared first because 0x5000
// means input to zone on one hub and zone to zone on another, so the number by itself is
// ambiguous. A number outside the ranges tested for its hub is ignored.
void cAssignsHub::BoolParamChanged(const cParamHub& hub, int index)
{
    // The parameter number of the changed driver, then which of the five tables holds it.
    const int method = PARAMETER_BASE + index;
    const auto within = [method](int base, int count) { return method >= base && method < base + count; };
    if (&hub == mMixer.data()) {
        if (within(kInputToZone, kStride * mInputs)) {
            const int offset = method - kInputToZone;
            // Each row spans 64 numbers even if the unit has fewer zones. With 8 zones, offset 70
            // is input 1, zone 6 and is reported, while offset 74 would be zone 10 and is dropped.
            // The group ranges need no such test, as their rows are exactly 32 wide.
            if (offset % kStride < mZones)
                emit inputToZoneChanged(offset / kStride, offset % kStride);
        } else if (within(kInputToGroup, kGroups * mInputs)) {
            const int k = method - kInputToGroup;
            emit inputToGroupChanged(k / kGroups, k % kGroups);
        } else if (within(kZoneToGroup, kGroups * mZones)) {
            const int k = method - kZoneToGroup;
            emit zoneToGroupChanged(k / kGroups, k % kGroups);
        }
    } else if (&hub == mMixMixer.data()) {
        if (within(kZoneToZone, kStride * mZones)) {
            const int offset = method - kZoneToZone;
            if (offset % kStride < mZones)
                emit zoneToZoneChanged(offset / kStride, offset % kStride);
        }
    } else if (&hub == mExpanderReturns.data()) {
        if (within(kExpanderToZone, kStride * mReturns)) {
            const int offset = method - kExpanderToZone;
            if (offset % kStride < mZones)
                emit expanderToZoneChanged(offset / kStride, offset % kStride);
        }
    }
}

// Takes no lock of its own, unlike the destructor, because the caller already holds the poll lock.
void cAssignsHub::UnregisterNetObjects()
{
    Unregister();
}

void cAssignsHub::CreateAssignments()
{
    // A queued connection copies its arguments by their registered type, so QVector<bool> has to
    // be known to Qt before the first set is delivered.
    qRegisterMetaType<QVector<bool>>("QVector<bool>");
    // Connected before any link is queued, since a set announced while nothing is connected would
    // be lost. The queued type matters too: it moves the slot off the Syscall thread that emits
    // the signal.
    connect(this, &cAssignsHub::InternalCrosspointGroupsChangedSignal, this,
            &cAssignsHub::InternalCrosspointGroupsChangedSlot, Qt::QueuedConnection);
    cPollLockGuard lock;
    if (!gSystemBuilder)
        return;
    const std::string mixer = mUnit.ConnectedUnitPath("Mixer");
    sParameterLinkingCommand command;
    command.SetSourcePath(mixer.c_str());
    command.SetDestinationPath(GetName());
    command.Sync = 1;
    // One link per crosspoint the unit really has; only the two numbers change between commands.
    // Input 1, zone 2 gives 66, linking the mixer's 0x82E0 + 66 to method 4097 + 66 of this
    // object.
    for (int input = 0; input < mInputs; ++input)
        for (int zone = 0; zone < mZones; ++zone) {
            command.SourceParam = UWORD(kCrosspointGroups + kStride * input + zone);
            command.DestParam = UWORD(kFirstCrosspointMethod + kStride * input + zone);
            gSystemBuilder->AddLinkCommandToList(command, true);
        }
}

// ---------------------------------------------------------------------------------------------
// Queries and setters

bool cAssignsHub::Value(const cParamHubBoolDriver* driver)
{
    return driver && driver->value();
}

// Guards the table accesses: callers test it first and index only when it returns true. Without
// it, a zone equal to the zone count would quietly land on the next input's first zone.
bool cAssignsHub::CheckPair(const char* what, int first, int firstCount, int second, int secondCount) const
{
    if (first >= 0 && first < firstCount && second >= 0 && second < secondCount)
        return true;
    DEBUG_ERR_TRACE("Assigns hub: %s (%d, %d) is outside the unit's %d x %d", what, first, second, firstCount,
                    secondCount);
    return false;
}

bool cAssignsHub::CheckCrosspoint(const char* what, int input, int zone) const
{
    return CheckPair(what, input, mInputs, zone, mZones);
}

bool cAssignsHub::inputToZone(int input, int zone) const
{
    return CheckCrosspoint("input to zone", input, zone) && Value(mInputToZone[size_t(input * mZones + zone)]);
}

bool cAssignsHub::zoneToZone(int from, int to) const
{
    return CheckPair("zone to zone", from, mZones, to, mZones) && Value(mZoneToZone[size_t(from * mZones + to)]);
}

bool cAssignsHub::inputToGroup(int input, int group) const
{
    return CheckPair("input to group", input, mInputs, group, kGroups) &&
           Value(mInputToGroup[size_t(input * kGroups + group)]);
}

bool cAssignsHub::zoneToGroup(int zone, int group) const
{
    return CheckPair("zone to group", zone, mZones, group, kGroups) &&
           Value(mZoneToGroup[size_t(zone * kGroups + group)]);
}

bool cAssignsHub::expanderToZone(int expanderReturn, int zone) const
{
    return CheckPair("expander return to zone", expanderReturn, mReturns, zone, mZones) &&
           Value(mExpanderToZone[size_t(expanderReturn * mZones + zone)]);
}

// The value -1 has to be handled before the range test, which refuses any other group outside 0 to
// 31.
bool cAssignsHub::crosspointToGroup(int input, int zone, int group) const
{
    if (!CheckCrosspoint("crosspoint groups", input, zone))
        return false;
    const size_t index = size_t(input * mZones + zone);
    if (group == -1)
        return mAnyGroup[index];
    if (group < 0 || group >= kGroups) {
        DEBUG_ERR_TRACE("Assigns hub: group %d of crosspoint (%d, %d) refused", group, input, zone);
        return false;
    }
    return mGroupSets[index][group];
}

bool cAssignsHub::crosspointToGroups(int input, int zone) const
{
    return CheckCrosspoint("crosspoint groups", input, zone) && mAnyGroup[size_t(input * mZones + zone)];
}

QVector<bool> cAssignsHub::crosspointToGroupsVector(int input, int zone) const
{
    if (!CheckCrosspoint("crosspoint groups", input, zone))
        return {};
    return mGroupSets[size_t(input * mZones + zone)];
}

// Writes only to the driver and emits nothing here; listeners hear of it when the driver's change
// arrives through BoolParamChanged. The other driver-backed setters work the same way.
void cAssignsHub::setInputToZone(int input, int zone, bool on)
{
    if (CheckCrosspoint("input to zone", input, zone))
        if (cParamHubBoolDriver* driver = mInputToZone[size_t(input * mZones + zone)])
            driver->setValue(on);
}

void cAssignsHub::setZoneToZone(int from, int to, bool on)
{
    if (CheckPair("zone to zone", from, mZones, to, mZones))
        if (cParamHubBoolDriver* driver = mZoneToZone[size_t(from * mZones + to)])
            driver->setValue(on);
}

void cAssignsHub::setInputToGroup(int input, int group, bool on)
{
    if (CheckPair("input to group", input, mInputs, group, kGroups))
        if (cParamHubBoolDriver* driver = mInputToGroup[size_t(input * kGroups + group)])
            driver->setValue(on);
}

void cAssignsHub::setZoneToGroup(int zone, int group, bool on)
{
    if (CheckPair("zone to group", zone, mZones, group, kGroups))
        if (cParamHubBoolDriver* driver = mZoneToGroup[size_t(zone * kGroups + group)])
            driver->setValue(on);
}

void cAssignsHub::setExpanderToZone(int expanderReturn, int zone, bool on)
{
    if (CheckPair("expander return to zone", expanderReturn, mReturns, zone, mZones))
        if (cParamHubBoolDriver* driver = mExpanderToZone[size_t(expanderReturn * mZones + zone)])
            driver->setValue(on);
}

// Edits a copy of the stored set, so Apply receives the complete new set. A group already in the
// wanted state ends the call with nothing sent or signalled.
void cAssignsHub::setCrosspointToGroup(int input, int zone, int group, bool on)
{
    if (!CheckCrosspoint("crosspoint groups", input, zone))
        return;
    if (group < 0 || group >= kGroups) {
        DEBUG_ERR_TRACE("Assigns hub: group %d of crosspoint (%d, %d) refused", group, input, zone);
        return;
    }
    QVector<bool> set = mGroupSets[size_t(input * mZones + zone)];
    if (set[group] == on)
        return;
    set[group] = on;
    Apply(input, zone, set, true);
}

void cAssignsHub::setCrosspointToGroups(int input, int zone, const QVector<bool>& set)
{
    if (!CheckCrosspoint("crosspoint groups", input, zone))
        return;
    // The size must be exact: stored sets are indexed by group up to 31, and SendSet writes one
    // byte per entry.
    if (set.size() != kGroups) {
        DEBUG_ERR_TRACE("Assigns hub: a set of %d groups for crosspoint (%d, %d) refused", set.size(), input, zone);
        return;
    }
    if (set == mGroupSets[size_t(input * mZones + zone)])
        return;
    Apply(input, zone, set, true);
}

// The one place where a stored set changes, which keeps the any-group flag in step with it.
// Callers have already checked the indices and the size, and that the set differs.
void cAssignsHub::Apply(int input, int zone, const QVector<bool>& set, bool send)
{
    const size_t index = size_t(input * mZones + zone);
    mGroupSets[index] = set;
    mAnyGroup[index] = std::find(set.begin(), set.end(), true) != set.end();
    // Comes after the store because SendSet reads the set back from the table. Sets that came from
    // the unit pass false, so they are not echoed to it.
    if (send)
        SendSet(input, zone);
    emit crosspointToGroupsChanged(input, zone);
    mUnit.CrosspointGroupAssignmentsChanged(input, zone);
}

// Sends the whole set, one byte per group, under the same method number on which the crosspoint's
// set is received. The message object is reused, so its length is reset before the 32 bytes are
// appended.
void cAssignsHub::SendSet(int input, int zone)
{
    const QVector<bool>& set = mGroupSets[size_t(input * mZones + zone)];
    cPollLockGuard lock;
    mOutgoing.SetLength(0);
    mOutgoing.SetConnectionId(cVNNetMessage::kNoConnection);
    mOutgoing.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoing.SetSource(GetHandle());
    mOutgoing.SetMethod(UWORD(kFirstCrosspointMethod + kStride * input + zone));
    for (bool on : set)
        mOutgoing.AppendDataBufferUBYTE(BoolToUBYTE(on));
    InformOtherObjects(mOutgoing);
}

// ---------------------------------------------------------------------------------------------
// From the unit

void cAssignsHub::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    const int length = int(message.GetLength());
    // The summary is run-length coded: a count byte, then four mask bytes for the set those
    // crosspoints share. Crosspoints are numbered on from run to run, 64 per input, so runs of 64
    // and 2 cover all of input 0, then zones 0 and 1 of input 1.
    if (method == kBulkMethod) {
        if (length % kBulkRunBytes != 0)
            DEBUG_ERR_TRACE("Assigns hub: group summary of %d bytes ends in a cut run; the cut run is ignored", length);
        int n = 0;
        // Stops before an incomplete run: of 12 bytes, two runs are read and the last 2 bytes are
        // left.
        for (int offset = 0; offset + kBulkRunBytes <= length; offset += kBulkRunBytes) {
            const int count = message.GetDataBufferUBYTE(offset);
            QVector<bool> set(kGroups, false);
            for (int m = 0; m < 4; ++m) {
                const UBYTE mask = message.GetDataBufferUBYTE(offset + 1 + m);
                // Lowest bit first: bit 2 of the second mask byte is group 8 × 1 + 2 = 10.
                for (int b = 0; b < 8; ++b)
                    set[8 * m + b] = (mask >> b) & 1;
            }
            for (int k = 0; k < count; ++k, ++n) {
                // A count byte can reach 255, so the limit is tested per crosspoint, not per run;
                // those before the limit have already been passed on.
                if (n >= kCrosspointNumbers) {
                    DEBUG_ERR_TRACE("Assigns hub: group summary names crosspoints past %d; the rest is ignored",
                                    kCrosspointNumbers);
                    return;
                }
                emit InternalCrosspointGroupsChangedSignal(n / kStride, n % kStride, set);
            }
        }
    } else if (method > kBulkMethod && method < kFirstCrosspointMethod + kCrosspointNumbers) {
        const int n = method - kFirstCrosspointMethod;
        if (length < kGroups) {
            DEBUG_ERR_TRACE("Assigns hub: crosspoint (%d, %d) groups of %d bytes, %d expected; ignored", n / kStride,
                            n % kStride, length, kGroups);
            return;
        }
        QVector<bool> set(kGroups, false);
        for (int g = 0; g < kGroups; ++g)
            set[g] = UBYTEToBool(message.GetDataBufferUBYTE(g));
        emit InternalCrosspointGroupsChangedSignal(n / kStride, n % kStride, set);
    } else {
        cNetObject::EntrypointMessage(message);
    }
}

void cAssignsHub::InternalCrosspointGroupsChangedSlot(int Input, int Zone, QVector<bool> Set)
{
    // Crosspoints beyond this unit's inputs or zones are not in its tables.
    if (Input < 0 || Input >= mInputs || Zone < 0 || Zone >= mZones || Set.size() != kGroups)
        return;
    // A set equal to the stored one, such as the unit repeating what was just sent, stops here and
    // causes no signal.
    if (Set == mGroupSets[size_t(Input * mZones + Zone)])
        return;
    Apply(Input, Zone, Set, false);
}
