#pragma once

// Reaches what only the system manager's services set for themselves: the connection road's
// state and names, and the object graph's parts that the input tests build without a unit.

#include "SystemManager/App/ConnectionRoad.h"
#include "SystemManager/App/UnitBackendTable.h"
#include "SystemManager/App/UnitFacts.h"
#include "SystemManager/App/UnitObjectGraph.h"
#include "SystemManager/Channels/ChannelMapperManager.h"
#include "SystemManager/Core/ParamHub.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QString>

#include <ostream>

inline void PrintTo(eConnectionState state, std::ostream* os)
{
    switch (state) {
    case eConnectionState::NotConnected: *os << "not connected"; break;
    case eConnectionState::Connecting: *os << "connecting"; break;
    case eConnectionState::Connected: *os << "connected"; break;
    }
}

/// What the connection road sets as a connection goes on.
class cConnectionRoadTestPeer
{
public:
    static void SetState(cConnectionRoad& road, eConnectionState state) { road.mState = state; }
    static void SetConnectedUnitName(cConnectionRoad& road, const QString& name) { road.mConnectedUnitName = name; }
};

/// What the input strips take of the graph: the patch tables and the mixer and input-name hubs,
/// the hubs without a target. Clear takes them down.
class cUnitObjectGraphTestPeer
{
public:
    static void MakePatchesAndStripHubs(cUnitObjectGraph& graph)
    {
        cPollLockGuard lock;
        cAnnouncements none;
        graph.MakeChannelMapperManager(none);
        graph.mMixerHub.reset(new cParamHub("SM Mixer Hub", nullptr, 33505, true, true));
        graph.mInputNamesHub.reset(new cParamHub("SM Input Names and Colours", nullptr, 128, true, true));
        graph.mPriorityDuckerHub.reset(new cParamHub("SM Priority Ducker Hub", nullptr, 448, true, true));
    }
    /// What the zone strips take of the graph besides the strips' hubs: the zone-name and
    /// mix-mixer hubs, without a target.
    static void MakeZoneStripHubs(cUnitObjectGraph& graph)
    {
        cPollLockGuard lock;
        graph.mZoneNamesHub.reset(new cParamHub("SM Zone Names and Colours", nullptr, 128, true, true));
        graph.mMixMixerHub.reset(new cParamHub("SM Mix Mixer Hub", nullptr, 20544, true, true));
    }
    /// What the groups and crosspoints take besides: the group-name and expander-return hubs.
    static void MakeGroupHubs(cUnitObjectGraph& graph)
    {
        cPollLockGuard lock;
        graph.mGroupNamesHub.reset(new cParamHub("SM Group Names and Colours", nullptr, 64, true, true));
        graph.mExpanderReturnMixerHub.reset(new cParamHub("SM ExpRet Mixer Hub", nullptr, 10240, true, true));
    }
};

/// Capacities as the enquiry would report them, changed one by one.
inline void SetFactsCapacities(cUnitFacts& facts, int inputs, int mixes)
{
    cUnitFacts::sCapacities capacities = facts.Capacities();
    capacities.mInputs = inputs;
    capacities.mMixes = mixes;
    facts.SetCapacities(capacities);
}
