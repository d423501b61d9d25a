// The per-unit object graph's strips, groups and crosspoints: made for the connected unit, wired
// to one another, told of stereo and patch changes, and let go again.
#include "SystemManager/App/UnitObjectGraph.h"

#include "Common/ChannelMapper/ChannelMapperDiscovery.h"
#include "Common/Misc/VDXUnitType.h"
#include "Common/EventLog/EventLogClient.h"
#include "Common/Metering/MeteringRepeater.h"
#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "SystemManager/App/DateTimeUIManager.h"
#include "SystemManager/App/EventLogView.h"
#include "SystemManager/App/UnitBackendTable.h"
#include "SystemManager/App/UnitDateTimeInterface.h"
#include "SystemManager/App/UnitFacts.h"
#include "SystemManager/ChannelStatus/ChannelStatusBackend.h"
#include "SystemManager/Channels/ChannelMapperManager.h"
#include "SystemManager/Channels/CopyResetBackend.h"
#include "SystemManager/Channels/CrosspointBackends.h"
#include "SystemManager/Channels/DirectOutFormBackend.h"
#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/FrontPanel/FrontPanelBackend.h"
#include "SystemManager/PortB/PortBBackend.h"
#include "SystemManager/Processing/AEC/AECBackend.h"
#include "SystemManager/Processing/AMM/AMMManagerBackend.h"
#include "SystemManager/Processing/Dynamics/SignalGeneratorBackend.h"
#include "SystemManager/Rooms/RoomsBackend.h"
#include "SystemManager/Routing/AssignGridBackend.h"
#include "SystemManager/Routing/AssignsHub.h"
#include "SystemManager/Routing/IOGridBackend.h"
#include "SystemManager/Scenes/SceneCrossfadeBackend.h"
#include "SystemManager/ExternalControl/SSLMIDIBackend.h"
#include "SystemManager/Metering/MeterHub.h"
#include "SystemManager/Metering/MeterSettingsBackends.h"
#include "SystemManager/Metering/MonitoringNetObject.h"
#include "SystemManager/Metering/RTABackend.h"
#include "SystemManager/Playback/AudioPlaybackBackend.h"
#include "SystemManager/Processing/AEC/AECBackend.h"
#include "SystemManager/Processing/AMM/AMMManagerBackend.h"
#include "SystemManager/Processing/Dynamics/SignalGeneratorBackend.h"
#include "SystemManager/Rooms/RoomsBackend.h"
#include "SystemManager/Routing/AssignGridBackend.h"
#include "SystemManager/Routing/AssignsHub.h"
#include "SystemManager/Routing/IOGridBackend.h"
#include "SystemManager/Scenes/SceneCrossfadeBackend.h"
#include "SystemManager/Scenes/SceneManagerBackend.h"
#include "SystemManager/ScheduledEvents/ScheduledEventsManagerBackend.h"
#include "SystemManager/Tether/TobrinStatusBackend.h"
#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"

#include <QtCore/QThread>

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

// Builds the channel strips in left and right pairs, multiplies them into crosspoints and keeps
// those in flat lists, row after row. Makers put model changes and signals into a cAnnouncements
// queue, which the Create methods run once the poll lock is released. As the models fill that
// late, new strips reach the crosspoint steps through the two BeingBuilt lists. Input crosspoints
// come before zone and expander ones, since they set the sizes the others use; wiring comes last
// and empties the BeingBuilt lists. On release, crosspoints forget the strips before the strips
// go.
QList<cInputChannelBackend*> cUnitObjectGraph::MakeInputChannelBackends()
{
    QList<cInputChannelBackend*> strips;
    // An odd input is handed the strip appended just before as its left neighbour: input 3 gets
    // strip 2, input 2 gets null. The argument is evaluated before the append, so last() is still
    // the neighbour.
    for (int input = 0; input < mFacts.NumberOfInputs(); ++input)
        strips.append(new cInputChannelBackend(mUnit, input, (input % 2) ? strips.last() : nullptr));
    // A second pass, so that sources are set up when all the strips and their pairs exist.
    for (cInputChannelBackend* strip : strips) {
        strip->InitialiseSource();
        // Relayed as the graph's own signal, which the constructor turns into a new monitor point
        // description.
        connect(strip, &cInputChannelBackend::nameChanged, this, &cUnitObjectGraph::channelNameChanged);
    }
    return strips;
}

// Makes the zone strips in pairs like the inputs, but does not list them yet: ZoneChannelBackend()
// finds them once the queue has run.
void cUnitObjectGraph::MakeZoneChannelBackends(cAnnouncements& later)
{
    QList<cZoneChannelBackend*> zones;
    for (int zone = 0; zone < mFacts.NumberOfMixes(); ++zone)
        zones.append(new cZoneChannelBackend(mUnit, zone, (zone % 2) ? zones.last() : nullptr));
    for (cZoneChannelBackend* zone : zones)
        connect(zone, &cZoneChannelBackend::nameChanged, this, &cUnitObjectGraph::channelNameChanged);
    // Kept for the crosspoint steps, which would find the model still empty if they ran before the
    // queue.
    mZoneChannelBackendsBeingBuilt = zones;
    // The list is captured by value, as the local one is gone when the queue runs. The append is
    // queued ahead of the signal, so a listener that reads the model on the signal finds the zones
    // there.
    later.Add([this, zones] { mZoneChannelBackends->append(zones); });
    later.Add(this, &cUnitObjectGraph::zoneChannelBackendsChanged);
}

// Needs both BeingBuilt lists filled. Their lengths become mCrossInputs and mCrossMixes, the
// bounds and row lengths that the look-ups, the wiring and the stereo updates go by until the
// crosspoints are released.
void cUnitObjectGraph::MakeZoneInputCrossBackends(cAnnouncements&)
{
    const QList<cInputChannelBackend*> inputs = mInputChannelBackendsBeingBuilt;
    const QList<cZoneChannelBackend*> zones = mZoneChannelBackendsBeingBuilt;
    mCrossInputs = inputs.size();
    mCrossMixes = zones.size();
    mZoneInputCross.reserve(mCrossMixes * mCrossInputs);
    // Zone outside, input inside: this order is what puts a crosspoint at zone * mCrossInputs +
    // input. With 64 inputs, zone 2 and input 3 land at 131.
    for (int zone = 0; zone < mCrossMixes; ++zone)
        for (int input = 0; input < mCrossInputs; ++input) {
            // The same input in the left zone of the pair, a full row back: with 64 inputs, zone 3
            // and input 5 take entry 2 * 64 + 5 = 133, appended during the row before.
            cZoneInputCrossBackend* zonePartner =
                zone % 2 ? mZoneInputCross[(zone - 1) * mCrossInputs + input] : nullptr;
            // The entry appended last is the same zone's left input. A row starts with input 0,
            // which is even, so last() is not asked of an empty list.
            cZoneInputCrossBackend* inputPartner = input % 2 ? mZoneInputCross.last() : nullptr;
            mZoneInputCross.append(new cZoneInputCrossBackend(mUnit, zone, input, zonePartner, inputPartner,
                                                              inputs[input], zones[zone], CrosspointParent()));
        }
}

// The number of groups is the class's constant, not a count from the unit, and groups take no part
// in the wiring.
void cUnitObjectGraph::MakeGroupBackends(cAnnouncements& later)
{
    QList<cGroupBackend*> groups;
    for (int group = 0; group < cGroupBackend::kNumberOfGroups; ++group)
        groups.append(new cGroupBackend(mUnit, group));
    later.Add([this, groups] { mGroupBackends->append(groups); });
    later.Add(this, &cUnitObjectGraph::groupBackendsChanged);
}

// Follows MakeZoneInputCrossBackends, whose mCrossMixes sizes the square of zones here. It also
// closes the build, as WireCrosspoints at its end needs the three crosspoint lists complete.
void cUnitObjectGraph::MakeZoneZoneAndExpanderCrossBackends(cAnnouncements&)
{
    const QList<cZoneChannelBackend*> zones = mZoneChannelBackendsBeingBuilt;
    mZoneZoneCross.reserve(mCrossMixes * mCrossMixes);
    // Destination outside, source inside, a zone into itself included: 4 mixes give 16 entries,
    // with the one from zone 1 into zone 2 at 2 * 4 + 1 = 9.
    for (int to = 0; to < mCrossMixes; ++to)
        for (int from = 0; from < mCrossMixes; ++from)
            mZoneZoneCross.append(new cZoneZoneCrossBackend(mUnit, to, from, zones[from], CrosspointParent()));
    // Kept as the row length of mZoneExpanderCross. At 0 the loops append nothing and the look-up
    // returns null for any pair.
    mCrossReturns = mUnit.unitNumberOfExpanderReturns();
    for (int zone = 0; zone < mCrossMixes; ++zone)
        for (int expanderReturn = 0; expanderReturn < mCrossReturns; ++expanderReturn)
            mZoneExpanderCross.append(new cZoneExpanderCrossBackend(mUnit, zone, expanderReturn, CrosspointParent()));
    WireCrosspoints();
}

// Makes the shared parent at the first crosspoint of a build. ReleaseCrosspointsAndGroups deletes
// it and nulls the pointer, so the next build starts with a fresh one.
QObject* cUnitObjectGraph::CrosspointParent()
{
    if (!mCrosspointParent)
        mCrosspointParent = new QObject(mUnit.BackendParent());
    return mCrosspointParent;
}

// Picks each strip's crosspoints out of the flat lists. Runs while the BeingBuilt lists still hold
// the strips, in the order the crosspoints were made from.
void cUnitObjectGraph::WireCrosspoints()
{
    // An input strip lists its crosspoints in mix order, a zone its own from every channel.
    for (int input = 0; input < mCrossInputs; ++input) {
        // One column of the table: with 64 inputs, input 3 collects entries 3, 67, 131 and so on,
        // one per zone.
        QList<cInputCrosspoint*> crosspoints;
        for (int zone = 0; zone < mCrossMixes; ++zone)
            crosspoints.append(mZoneInputCross[zone * mCrossInputs + input]);
        mInputChannelBackendsBeingBuilt[input]->SetCrosspointBackends(crosspoints);
    }
    for (int zone = 0; zone < mCrossMixes; ++zone) {
        // One row of the table: with 64 inputs, zone 2 collects entries 128 to 191.
        QList<cZoneCrosspoint*> fromInputs;
        for (int input = 0; input < mCrossInputs; ++input)
            fromInputs.append(mZoneInputCross[zone * mCrossInputs + input]);
        // The zone is the destination here, so its row is taken. Its crosspoints as a source form
        // a column, spread over the destination zones' lists.
        QList<cZoneCrosspoint*> fromZones;
        for (int from = 0; from < mCrossMixes; ++from)
            fromZones.append(mZoneZoneCross[zone * mCrossMixes + from]);
        QList<cZoneCrosspoint*> fromReturns;
        for (int expanderReturn = 0; expanderReturn < mCrossReturns; ++expanderReturn)
            fromReturns.append(mZoneExpanderCross[zone * mCrossReturns + expanderReturn]);
        mZoneChannelBackendsBeingBuilt[zone]->SetCrosspointBackends(fromInputs, fromZones, fromReturns);
    }
    // Goes before the clears below, as it reads the strips from the BeingBuilt lists.
    FanOutChannelNamesToCrosspoints();
    // The lists are just a hand-over. Left filled, they would keep pointers to strips that
    // ReleaseStrips later deletes.
    mInputChannelBackendsBeingBuilt.clear();
    mZoneChannelBackendsBeingBuilt.clear();
}

// The connections hold channel numbers, not crosspoint pointers, and look the crosspoint up when
// the signal fires, so one that outlives the crosspoints does not touch a deleted object.
void cUnitObjectGraph::FanOutChannelNamesToCrosspoints()
{
    // One connection per channel and signal rather than one per crosspoint (8,192 crosspoints on
    // a 64-channel unit); the look-ups find nothing once the crosspoints are gone.
    for (int input = 0; input < mCrossInputs; ++input) {
        cInputChannelBackend* strip = mInputChannelBackendsBeingBuilt[input];
        // mCrossMixes is read when the signal fires: after a release it is 0 and the loop does
        // nothing.
        connect(strip, &cInputChannelBackend::nameChanged, this, [this, input] {
            for (int zone = 0; zone < mCrossMixes; ++zone)
                if (cZoneInputCrossBackend* crosspoint = ZoneInputCrossBackend(zone, input))
                    emit crosspoint->nameChanged();
        });
        connect(strip, &cInputChannelBackend::colourChanged, this, [this, input] {
            for (int zone = 0; zone < mCrossMixes; ++zone)
                if (cZoneInputCrossBackend* crosspoint = ZoneInputCrossBackend(zone, input))
                    emit crosspoint->colourChanged();
        });
    }
    for (int zone = 0; zone < mCrossMixes; ++zone) {
        cZoneChannelBackend* strip = mZoneChannelBackendsBeingBuilt[zone];
        // Into the zone from every input: the zone's own name and colour.
        connect(strip, &cZoneChannelBackend::nameChanged, this, [this, zone] {
            // Along the zone's row: the zone is the destination of these crosspoints, hence
            // zoneNameChanged rather than nameChanged.
            for (int input = 0; input < mCrossInputs; ++input)
                if (cZoneInputCrossBackend* crosspoint = ZoneInputCrossBackend(zone, input))
                    emit crosspoint->zoneNameChanged();
            // Down the zone's column: here it is the source, so its name is the one the crosspoint
            // announces as nameChanged.
            for (int to = 0; to < mCrossMixes; ++to)
                if (cZoneZoneCrossBackend* crosspoint = ZoneZoneCrossBackend(to, zone))
                    emit crosspoint->nameChanged();
        });
        // From the zone into every zone: the source's name and colour.
        connect(strip, &cZoneChannelBackend::colourChanged, this, [this, zone] {
            for (int input = 0; input < mCrossInputs; ++input)
                if (cZoneInputCrossBackend* crosspoint = ZoneInputCrossBackend(zone, input))
                    emit crosspoint->zoneColourChanged();
            for (int to = 0; to < mCrossMixes; ++to)
                if (cZoneZoneCrossBackend* crosspoint = ZoneZoneCrossBackend(to, zone))
                    emit crosspoint->colourChanged();
        });
    }
}

// Kept apart from the making, so that MakeAndListInputChannelBackends can hold on to the strips
// for the crosspoints as well.
void cUnitObjectGraph::ListInputChannelBackends(const QList<cInputChannelBackend*>& strips, cAnnouncements& later)
{
    later.Add([this, strips] { mInputChannelBackends->append(strips); });
    later.Add(this, &cUnitObjectGraph::inputChannelBackendsChanged);
    // The list without right halves is worked out from the same model, so it changes along with
    // it.
    later.Add(this, &cUnitObjectGraph::inputChannelBackendsNoRHSChanged);
}

// Makes and lists the inputs on their own, without crosspoints; CreateCrosspointsAndGroups picks
// the strips up from the model afterwards.
void cUnitObjectGraph::CreateInputChannelBackends()
{
    // Declared outside the block so that it outlives the lock.
    cAnnouncements later;
    {
        // The block ends before Run(), so the listeners are called after this guard has let go of
        // the lock.
        cPollLockGuard lock;
        ListInputChannelBackends(MakeInputChannelBackends(), later);
    }
    later.Run();
}

void cUnitObjectGraph::CreateZoneChannelBackends()
{
    cAnnouncements later;
    {
        cPollLockGuard lock;
        MakeZoneChannelBackends(later);
        // MakeZoneChannelBackends queues the signal for the full list alone, so the one for the
        // list without right halves is added here.
        later.Add(this, &cUnitObjectGraph::zoneChannelBackendsNoRHSChanged);
    }
    later.Run();
}

// For strips that are already listed, which means their queues have run. With both models empty it
// makes the groups and no input or zone crosspoints.
void cUnitObjectGraph::CreateCrosspointsAndGroups()
{
    cAnnouncements later;
    {
        cPollLockGuard lock;
        // Refilled from the models, since the strips came from earlier calls; whatever those calls
        // left in the lists is replaced.
        mInputChannelBackendsBeingBuilt = mInputChannelBackends->toList();
        mZoneChannelBackendsBeingBuilt = mZoneChannelBackends->toList();
        // Sets the sizes, so it goes before the zone and expander crosspoints.
        MakeZoneInputCrossBackends(later);
        MakeGroupBackends(later);
        MakeZoneZoneAndExpanderCrossBackends(later);
    }
    later.Run();
}

// The caller has to run the queue before control returns to the event loop, so that the deferred
// deletes find no strip still listed. A list that is empty already is not announced.
void cUnitObjectGraph::ReleaseStrips(cAnnouncements& later)
{
    // The strips leave the registry now and go with the event loop; the lists empty once the
    // lock is released.
    if (!mInputChannelBackends->isEmpty()) {
        for (cInputChannelBackend* strip : mInputChannelBackends->toList()) {
            strip->ReleaseNetObjects();
            strip->deleteLater();
        }
        later.Add([this] { mInputChannelBackends->clear(); });
        later.Add(this, &cUnitObjectGraph::inputChannelBackendsChanged);
    }
    if (!mZoneChannelBackends->isEmpty()) {
        for (cZoneChannelBackend* zone : mZoneChannelBackends->toList()) {
            zone->ReleaseNetObjects();
            zone->deleteLater();
        }
        later.Add([this] { mZoneChannelBackends->clear(); });
        later.Add(this, &cUnitObjectGraph::zoneChannelBackendsChanged);
    }
}

void cUnitObjectGraph::ReleaseCrosspointsAndGroups(cAnnouncements& later)
{
    // The crosspoints into zones from inputs, the groups, the crosspoints from zones and
    // expander returns; with the event loop, as QML may still hold them. Told first to forget
    // the strips' lists: the strips they are built on go right after them. All three kinds go
    // with their common parent, in one event.
    for (cZoneInputCrossBackend* crosspoint : mZoneInputCross)
        crosspoint->ForgetLists();
    // Drops pointers, not objects: the crosspoints were made with mCrosspointParent as parent and
    // live until its deferred delete.
    mZoneInputCross.clear();
    if (!mGroupBackends->isEmpty()) {
        // Groups were not made under the shared parent, so each gets its own deferred delete.
        for (cGroupBackend* group : mGroupBackends->toList())
            group->deleteLater();
        later.Add([this] { mGroupBackends->clear(); });
        later.Add(this, &cUnitObjectGraph::groupBackendsChanged);
    }
    for (cZoneZoneCrossBackend* crosspoint : mZoneZoneCross)
        crosspoint->ForgetLists();
    mZoneZoneCross.clear();
    for (cZoneExpanderCrossBackend* crosspoint : mZoneExpanderCross)
        crosspoint->ForgetLists();
    if (mCrosspointParent) {
        mCrosspointParent->deleteLater();
        mCrosspointParent = nullptr;
    }
    mZoneExpanderCross.clear();
    // With the sizes at 0, the crosspoint look-ups fail their range checks and the name and stereo
    // loops run zero times.
    mCrossInputs = mCrossMixes = mCrossReturns = 0;
}

// ---------------------------------------------------------------------------------------------
// The input strips

cInputChannelBackend* cUnitObjectGraph::InputChannelBackend(int input) const
{
    // Goes by the model, so a strip that is made but not yet listed gives null, just like a number
    // out of range.
    return input >= 0 && input < mInputChannelBackends->count() ? mInputChannelBackends->at(input) : nullptr;
}

// Worked out afresh at each call from the strips' present stereo state. A stereo pair appears
// once, by its left half: with 2 and 3 paired, the list runs 0, 1, 2, 4.
QList<QObject*> cUnitObjectGraph::InputChannelBackendsNoRHS() const
{
    QList<QObject*> strips;
    for (cInputChannelBackend* strip : mInputChannelBackends->toList())
        if (!strip->isStereoRHS())
            strips.append(strip);
    return strips;
}

cZoneChannelBackend* cUnitObjectGraph::ZoneChannelBackend(int zone) const
{
    return zone >= 0 && zone < mZoneChannelBackends->count() ? mZoneChannelBackends->at(zone) : nullptr;
}

// Leaves out zones whose channelNumber() is zonesInUse or above as well as the right halves, so
// the caller can ask for fewer zones than there are strips.
QList<QObject*> cUnitObjectGraph::ZoneChannelBackendsNoRHS(int zonesInUse) const
{
    QList<QObject*> zones;
    for (cZoneChannelBackend* zone : mZoneChannelBackends->toList())
        if (zone->channelNumber() < zonesInUse && !zone->isStereoRHS())
            zones.append(zone);
    return zones;
}

bool cUnitObjectGraph::AllInputChannelsLinked() const
{
    // A right half completes as soon as it is shown, which may be before the strips in front of
    // it have linked: the strips are linked only when every one of them is.
    const QList<cInputChannelBackend*> strips = mInputChannelBackends->toList();
    // The empty test is needed because all_of is true for an empty range, and a graph without
    // strips must not read as linked.
    return !strips.isEmpty() && std::all_of(strips.begin(), strips.end(), [](const cInputChannelBackend* strip) {
        return strip->channelConnectionCompleted();
    });
}

// Takes a pair number and tells both halves: pair 3 means inputs 6 and 7. ZoneStereoChanged takes
// a single zone instead.
void cUnitObjectGraph::InputStereoChanged(int pair, bool stereo)
{
    if (mInputChannelBackends->isEmpty())
        return;
    if (cInputChannelBackend* left = InputChannelBackend(2 * pair))
        left->SetStereoLHS(stereo);
    if (cInputChannelBackend* right = InputChannelBackend(2 * pair + 1))
        right->SetStereoRHS(stereo);
    // The pair's two crosspoints in each zone follow. Before the crosspoints are made mCrossMixes
    // is 0, and the strips alone are told.
    for (int zone = 0; zone < mCrossMixes; ++zone) {
        if (cZoneInputCrossBackend* left = ZoneInputCrossBackend(zone, 2 * pair))
            left->SetInputStereoLHS(stereo);
        if (cZoneInputCrossBackend* right = ZoneInputCrossBackend(zone, 2 * pair + 1))
            right->SetInputStereoRHS(stereo);
    }
}

// Tells the crosspoints of one half of a zone pair; the other half needs a call of its own. The
// zone strip itself is not told here.
void cUnitObjectGraph::ZoneStereoChanged(int zone, bool stereo)
{
    // This check lets the loops below use the look-ups without null tests: with the zone in range,
    // the pairs they ask for are in range too.
    if (zone < 0 || zone >= mCrossMixes)
        return;
    // Odd zones are right halves: zone 5 is the right of zone 4.
    const bool right = zone % 2;
    for (int input = 0; input < mCrossInputs; ++input) {
        cZoneInputCrossBackend* crosspoint = ZoneInputCrossBackend(zone, input);
        right ? crosspoint->SetZoneStereoRHS(stereo) : crosspoint->SetZoneStereoLHS(stereo);
    }
    // The zone as destination, along its row; the next loop takes it as source, down its column.
    // The crosspoint of the zone into itself lies in both and gets both calls.
    for (int other = 0; other < mCrossMixes; ++other) {
        cZoneZoneCrossBackend* into = ZoneZoneCrossBackend(zone, other);
        right ? into->SetZoneToStereoRHS(stereo) : into->SetZoneToStereoLHS(stereo);
    }
    for (int other = 0; other < mCrossMixes; ++other) {
        cZoneZoneCrossBackend* from = ZoneZoneCrossBackend(other, zone);
        right ? from->SetZoneFromStereoRHS(stereo) : from->SetZoneFromStereoLHS(stereo);
    }
    for (int expanderReturn = 0; expanderReturn < mCrossReturns; ++expanderReturn) {
        cZoneExpanderCrossBackend* crosspoint = ZoneExpanderCrossBackend(zone, expanderReturn);
        right ? crosspoint->SetZoneStereoRHS(stereo) : crosspoint->SetZoneStereoLHS(stereo);
    }
}

cGroupBackend* cUnitObjectGraph::GroupBackend(int group) const
{
    return group >= 0 && group < mGroupBackends->count() ? mGroupBackends->at(group) : nullptr;
}

cZoneInputCrossBackend* cUnitObjectGraph::ZoneInputCrossBackend(int zone, int input) const
{
    // Each axis is checked rather than the flat index: with 64 inputs, zone 0 and input 64 would
    // otherwise give entry 64, which is zone 1, input 0.
    const bool inRange = zone >= 0 && zone < mCrossMixes && input >= 0 && input < mCrossInputs;
    return inRange ? mZoneInputCross.value(zone * mCrossInputs + input) : nullptr;
}

// The destination comes first: (2, 5) is from zone 5 into zone 2, and with 32 mixes sits at 2 * 32
// + 5 = 69.
cZoneZoneCrossBackend* cUnitObjectGraph::ZoneZoneCrossBackend(int to, int from) const
{
    const bool inRange = to >= 0 && to < mCrossMixes && from >= 0 && from < mCrossMixes;
    return inRange ? mZoneZoneCross.value(to * mCrossMixes + from) : nullptr;
}

cZoneExpanderCrossBackend* cUnitObjectGraph::ZoneExpanderCrossBackend(int zone, int expanderReturn) const
{
    const bool inRange = zone >= 0 && zone < mCrossMixes && expanderReturn >= 0 && expanderReturn < mCrossReturns;
    return inRange ? mZoneExpanderCross.value(zone * mCrossReturns + expanderReturn) : nullptr;
}

// Covers the crosspoints that exist at the time of the call; after a release the list is empty and
// nothing happens.
void cUnitObjectGraph::ConfirmAllZoneInputCrosspointAdditionalDrivers()
{
    for (cZoneInputCrossBackend* crosspoint : mZoneInputCross)
        crosspoint->ConfirmAdditionalDrivers();
}

void cUnitObjectGraph::ConfirmAllZoneZoneCrosspointAdditionalDrivers()
{
    for (cZoneZoneCrossBackend* crosspoint : mZoneZoneCross)
        crosspoint->ConfirmAdditionalDrivers();
}

void cUnitObjectGraph::ConfirmAllZoneExpanderCrosspointAdditionalDrivers()
{
    for (cZoneExpanderCrossBackend* crosspoint : mZoneExpanderCross)
        crosspoint->ConfirmAdditionalDrivers();
}

// Follows a patch change from both ends: the switch goes by the destination that was patched, the
// loops after it by the new and the prior source. A strip can be told more than once for one
// change.
void cUnitObjectGraph::PatchSourceChanged(int patchType, int indexNumber, int sourceType, int sourceNumber,
                                          int priorSourceType, int priorSourceNumber)
{
    // Set when the change touches an insert return fed by an echo-canceller output, or an
    // echo-canceller input fed by an insert send.
    bool echoCanceller = false;
    switch (patchType) {
    case cChannelMapperDiscovery::PATCH_TYPE_INPUT_CHANNEL:
        if (cInputChannelBackend* strip = InputChannelBackend(indexNumber))
            strip->SetSourceFromNW(sourceType, sourceNumber);
        break;
    case cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_A:
    case cChannelMapperDiscovery::PATCH_TYPE_INSERT_RETURN_B:
        if (cInputChannelBackend* strip = InputChannelBackend(indexNumber))
            strip->NotifyInsertsChanged();
        // New and prior source are both compared, so taking such an output away counts as much as
        // patching it in.
        echoCanceller =
            sourceType == AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT || priorSourceType == AUDIO_SOURCE_EXPANDER_MODULE_OUTPUT;
        break;
    case cChannelMapperDiscovery::PATCH_TYPE_ZONE_INSERT_RETURN:
        if (cZoneChannelBackend* zone = ZoneChannelBackend(indexNumber))
            zone->NotifyInsertsChanged();
        break;
    default: break;
    }
    // An input's insert send feeding a destination, or no longer: that input's inserts changed.
    for (const auto& [type, number] :
         {std::pair<int, int>{sourceType, sourceNumber}, {priorSourceType, priorSourceNumber}})
        if (type == AUDIO_SOURCE_INPUT_INSERT_A_SEND || type == AUDIO_SOURCE_INPUT_INSERT_B_SEND) {
            // The number here is the source's input: with input 7's send A patched somewhere,
            // strip 7 is told, whatever indexNumber is.
            if (cInputChannelBackend* strip = InputChannelBackend(number))
                strip->NotifyInsertsChanged();
            if (patchType == cChannelMapperDiscovery::PATCH_TYPE_AEC_INPUT && AECBackend())
                echoCanceller = true;
        }
    // The echo canceller is told once, even if both sources set the flag, and not at all while the
    // graph has none.
    if (cAECBackend* aec = echoCanceller ? AECBackend() : nullptr)
        aec->NotifyInsertChanged();
    // A zone's insert send feeding a destination, or no longer: that zone's insert changed.
    for (const auto& [type, number] :
         {std::pair<int, int>{sourceType, sourceNumber}, {priorSourceType, priorSourceNumber}})
        if (type == AUDIO_SOURCE_ZONE_INSERT_SEND)
            if (cZoneChannelBackend* zone = ZoneChannelBackend(number))
                zone->NotifyInsertsChanged();
}

// The zone is checked against the listed strips as well as the unit's mixes, because the model is
// filled later than the mix count is known.
QStringList cUnitObjectGraph::ZoneOutputLabels(int zone) const
{
    // A zone without crossover ways reads as "Zone n" alone; one with ways lists "Full Range"
    // and then its ways' outputs.
    if (zone < 0 || zone >= mFacts.NumberOfMixes() || zone >= mZoneChannelBackends->count())
        return QStringList();
    const cZoneChannelBackend* backend = mZoneChannelBackends->at(zone);
    if (!backend || backend->numberOfXOvers() <= 0)
        return QStringList();
    return backend->zoneOutputs();
}
