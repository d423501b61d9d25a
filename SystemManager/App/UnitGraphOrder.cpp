// The per-unit object graph's order: one list of rows in build order, each naming what it is
// built on, and one list of teardown steps in their order, each naming the rows it lets go. The
// backends are rows of the table (App/UnitBackendTable.h), named by their property; the hubs,
// drivers, strips, crosspoints and links are the graph's own. A row is let go only once nothing
// built on it is left, and its backends' announcements keep their order.
#include "SystemManager/App/UnitObjectGraph.h"

#include "SystemManager/App/UnitBackendTable.h"
#include "SystemManager/App/UnitFacts.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "Common/Metering/MeteringRepeater.h"

#include <cstring>
#include <utility>

using tGraph = cUnitObjectGraph;

const std::vector<tGraph::sRow>& cUnitObjectGraph::BuildOrder()
{
    static const std::vector<sRow> rows{
        {"copyResetBackend", {}},
        {"dateTimeManager", {}, &tGraph::MakeDateTimeUIManager},
        {"meterRepeater", {}, &tGraph::MakeMeterRepeater},
        {"meterHub", {}, &tGraph::MakeMeterHub},
        // The ballistics settings, shared both ways with the unit's repeater.
        {"meterRepeaterLinks", {"meterRepeater"}, &tGraph::LinkMeterRepeater},
        {"ipcHub", {}},
        {"internalGPIOManager", {}},
        {"ipcPopoutManager", {}},
        {"audioPlaybackBackend", {}},
        {"customControllerConfigTransferClient", {}},
        {"sceneManager", {}},
        // Its texts name the presets and tracks of these two.
        {"scheduledEventsManager", {"audioPlaybackBackend", "sceneManager"}},
        {"emailNotificationBackend", {}},
        {"unitEventLog", {}, &tGraph::FollowUnitEventLog},
        {"mixerHubs", {}, &tGraph::MakeMixerHubs},
        {"assignsHub", {}, &tGraph::MakeAssignsHub},
        {"nameHubs", {}, &tGraph::MakeNameHubs},
        {"portBSocketTypeHub", {}, &tGraph::MakePortBSocketTypeHub},
        {"outputPolarityHub", {}, &tGraph::MakeOutputPolarityHub},
        {"clockDrivers", {}, &tGraph::MakeClockDrivers},
        {"signalGeneratorBackend", {}},
        // The preset crossfade times, over the mixer hubs' drivers.
        {"sceneCrossfadeBackend", {"mixerHubs"}},
        {"channelMapperManager", {}, &tGraph::MakeChannelMapperManager},
        {"delaySettings", {}, &tGraph::MakeDelaySettings},
        {"priorityDuckerHub", {}, &tGraph::MakePriorityDuckerHub},
        {"monitoringPoint", {}, &tGraph::MakeMonitoringPoint},
        {"chromaticMeterBackend", {}},
        {"sslMIDIBackend", {}},
        {"portBBackend", {}},
        {"tobrinStatusBackendUnit", {}},
        {"rtaBackend", {}},
        {"channelStatusBackend",
         {"tobrinStatusBackendUnit", "portBBackend", "portBSocketTypeHub"},
         &tGraph::MakeChannelStatusBackend},
        // Each with its patched source.
        {"inputStrips", {"channelMapperManager"}, &tGraph::MakeAndListInputChannelBackends},
        {"ammManagerBackend", {"inputStrips"}},
        {"directOutFormBackend", {}},
        // Its ends are read from the patch tables once the strips are listed.
        {"aecBackend", {"channelMapperManager", "inputStrips"}},
        {"meteringBallisticsBackend", {}},
        // Its labels take the names of the zone strips made next.
        {"roomsBackend", {}},
        {"zoneStrips", {}, &tGraph::MakeZoneChannelBackends},
        {"zoneInputCrosspoints", {"inputStrips", "zoneStrips"}, &tGraph::MakeZoneInputCrossBackends},
        {"groups", {}, &tGraph::MakeGroupBackends},
        {"nameHubTargets", {"nameHubs", "inputStrips", "zoneStrips"}, &tGraph::RetargetNameHubs},
        // Then every strip takes its crosspoints.
        {"otherCrosspoints", {"zoneInputCrosspoints"}, &tGraph::MakeZoneZoneAndExpanderCrossBackends},
        {"mixerHubTargets", {"mixerHubs", "otherCrosspoints"}, &tGraph::RetargetMixerHubs},
        {"ioGrid", {"channelMapperManager"}},
        {"assignGrid", {"assignsHub"}},
        {"psuStatusHub", {}, &tGraph::MakePSUStatusHub},
        // Made when a page asks for it, after the graph.
        {"frontPanelBackend", {}, nullptr, true},
    };
    return rows;
}

const std::vector<tGraph::sRelease>& cUnitObjectGraph::TeardownOrder()
{
    static const std::vector<sRelease> steps{
        {{"roomsBackend"}},
        {{"frontPanelBackend"}, &tGraph::ReleaseFrontPanelBackend},
        {{"customControllerConfigTransferClient"}},
        {{"channelStatusBackend"}, &tGraph::ReleaseChannelStatusBackend},
        {{"ammManagerBackend"}},
        {{"aecBackend"}},
        {{"directOutFormBackend"}},
        {{"rtaBackend"}},
        {{"tobrinStatusBackendUnit"}},
        {{"portBBackend"}},
        {{"sslMIDIBackend"}},
        {{"emailNotificationBackend"}},
        {{"meteringBallisticsBackend"}},
        {{"chromaticMeterBackend"}},
        {{"monitoringPoint"}, &tGraph::ReleaseMonitoringPoint},
        {{"delaySettings"}, &tGraph::ReleaseDelaySettings},
        {{"priorityDuckerHub"}, &tGraph::ReleasePriorityDuckerHub},
        {{"ipcHub"}},
        {{"internalGPIOManager"}},
        {{"ipcPopoutManager"}},
        // Before the mixer hubs, whose drivers the crossfades use.
        {{"signalGeneratorBackend"}},
        {{"sceneCrossfadeBackend"}},
        {{"mixerHubs", "psuStatusHub", "mixerHubTargets"}, &tGraph::ReleaseMixerAndPSUHubs},
        {{"scheduledEventsManager"}},
        {{"audioPlaybackBackend"}},
        {{"sceneManager"}},
        {{"unitEventLog"}, &tGraph::ReleaseUnitEventLog},
        {{"dateTimeManager"}, &tGraph::ReleaseDateTimeUIManager},
        // The links to it are the unit's to drop: the repeater goes at once.
        {{"meterRepeater", "meterRepeaterLinks"}, &tGraph::ReleaseMeterRepeater},
        {{"clockDrivers"}, &tGraph::ReleaseClockDrivers},
        {{"nameHubs", "nameHubTargets", "portBSocketTypeHub", "outputPolarityHub"}, &tGraph::ReleaseNameAndSocketHubs},
        // Before the strips they are built on.
        {{"zoneInputCrosspoints", "groups", "otherCrosspoints"}, &tGraph::ReleaseCrosspointsAndGroups},
        {{"inputStrips", "zoneStrips"}, &tGraph::ReleaseStrips},
        // Before the patch tables it follows.
        {{"ioGrid"}},
        {{"channelMapperManager"}, &tGraph::ReleaseChannelMapperManager},
        {{"assignGrid"}},
        {{"assignsHub"}, &tGraph::ReleaseAssignsHub},
        {{"copyResetBackend"}},
        {{}, &tGraph::AnnounceNoRHSLists},
        {{"meterHub"}, &tGraph::ReleaseMeterHub},
    };
    return steps;
}

// ---------------------------------------------------------------------------------------------
// Building and taking down, by the lists

void cUnitObjectGraph::Build(bool unitOnNetwork)
{
    cAnnouncements later;
    mInitialConnectionCompleted = false;
    mUnitOnNetwork = unitOnNetwork;
    {
        cPollLockGuard lock;
        const QByteArray unitPath = mFacts.UnitPathName();
        mPathPrefix = unitPath.isEmpty() ? std::string() : unitPath.toStdString() + "/";
        sUnitBackendContext context{mUnit, mFacts, *this, mPathPrefix, mInputChannelBackendsBeingBuilt, later};
        for (const sRow& row : BuildOrder()) {
            if (row.mMake)
                (this->*row.mMake)(later);
            else if (!row.mOnRequest)
                MakeBackend(nUnitBackends::IndexOfProperty(row.mName), context);
        }
    }
    later.Run();
}

void cUnitObjectGraph::MakeBackend(int index, sUnitBackendContext& context)
{
    const sUnitBackendRow& row = nUnitBackends::Rows().at(size_t(index));
    QObject* backend = row.mMake(context);
    if (!backend)
        return;
    if (QObject* earlier = std::exchange(mBackends[size_t(index)], backend))
        row.mLetGo(earlier);
    context.mLater.Add([this, index] { emit unitBackendChanged(index); });
    if (row.mAfterMade)
        row.mAfterMade(context, backend);
}

void cUnitObjectGraph::Clear()
{
    cAnnouncements later;
    {
        cPollLockGuard lock;
        // The strips' meters leave before the repeater: the last one going must not queue the
        // unlinking of the unit's blocks from a repeater that will be gone.
        if (mMeterRepeater)
            mMeterRepeater->StopFeeding();

        const QList<cInputChannelBackend*> strips = mInputChannelBackends->toList();
        sUnitBackendContext context{mUnit, mFacts, *this, mPathPrefix, strips, later};
        for (const sRelease& step : TeardownOrder()) {
            if (step.mRelease)
                (this->*step.mRelease)(later);
            else
                ReleaseBackend(nUnitBackends::IndexOfProperty(step.mRows.front()), context);
        }
    }
    later.Run();
}

void cUnitObjectGraph::ReleaseBackend(int index, sUnitBackendContext& context)
{
    const sUnitBackendRow& row = nUnitBackends::Rows().at(size_t(index));
    QObject* backend = std::exchange(mBackends[size_t(index)], nullptr);
    if (backend || row.mAlwaysAnnounced)
        context.mLater.Add([this, index] { emit unitBackendChanged(index); });
    if (!backend)
        return;
    if (row.mRelease == sUnitBackendRow::eRelease::eUnregisterAfterLock)
        context.mLater.Add([letGo = row.mLetGo, backend] { letGo(backend); });
    else
        row.mLetGo(backend);
    if (row.mAfterRelease)
        row.mAfterRelease(context);
}
