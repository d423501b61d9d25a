// The per-unit backends of the object graph, one row each. To add a backend: one row here, its
// name in the graph's build and teardown order (UnitGraphOrder.cpp), and its QML property on the
// system manager (the Q_PROPERTY line, a getter reading UnitBackend, and the change signal).
#include "SystemManager/App/UnitBackendTable.h"

#include "Common/Misc/VDXUnitType.h"
#include "SystemManager/Processing/AEC/AECBackend.h"
#include "SystemManager/Processing/AMM/AMMManagerBackend.h"
#include "SystemManager/Routing/AssignGridBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/CustomController/ConfigTransferClient.h"
#include "SystemManager/Channels/CopyResetBackend.h"
#include "SystemManager/Channels/DirectOutFormBackend.h"
#include "SystemManager/Processing/Dynamics/SignalGeneratorBackend.h"
#include "SystemManager/ExternalControl/SSLMIDIBackend.h"
#include "SystemManager/Email/EmailNotificationBackend.h"
#include "SystemManager/IPController/IPCPopoutManager.h"
#include "SystemManager/IPController/IPCStatusHub.h"
#include "SystemManager/IPController/IPCUnitManager.h"
#include "SystemManager/Routing/IOGridBackend.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Metering/MeterSettingsBackends.h"
#include "SystemManager/Metering/RTABackend.h"
#include "SystemManager/Playback/AudioPlaybackBackend.h"
#include "SystemManager/Rooms/RoomsBackend.h"
#include "SystemManager/Scenes/SceneCrossfadeBackend.h"
#include "SystemManager/Scenes/SceneManagerBackend.h"
#include "SystemManager/PortB/PortBBackend.h"
#include "SystemManager/Tether/TobrinStatusBackend.h"
#include "SystemManager/ScheduledEvents/ScheduledEventsManagerBackend.h"
#include "SystemManager/App/UnitFacts.h"
#include "SystemManager/App/UnitObjectGraph.h"

#include <QtCore/QPointer>

#include <cstring>

void cAnnouncements::Run()
{
    for (const std::function<void()>& step : mSteps)
        step();
    mSteps.clear();
}

namespace {

using eRelease = sUnitBackendRow::eRelease;
using tContext = sUnitBackendContext;

template <typename tBackend, eRelease tRelease>
void LetGoOfBackend(QObject* object)
{
    auto* backend = static_cast<tBackend*>(object);
    if constexpr (tRelease == eRelease::eUnregister || tRelease == eRelease::eUnregisterAfterLock) {
        backend->UnregisterAndDeleteLater();
    } else if constexpr (tRelease == eRelease::eDestroyDrivers) {
        backend->DestroyDrivers();
        backend->deleteLater();
    } else {
        backend->deleteLater();
    }
}

struct sBackendRowExtras
{
    bool mAlwaysAnnounced = false;
    void (*mAfterMade)(tContext&, QObject*) = nullptr;
    void (*mAfterRelease)(tContext&) = nullptr;
};

template <typename tBackend, eRelease tRelease = eRelease::eUnregister>
sUnitBackendRow BackendRow(const char* property, QObject* (*make)(tContext&), sBackendRowExtras extras = {})
{
    return sUnitBackendRow{property,          &tBackend::staticMetaObject, make,
                           tRelease,          extras.mAlwaysAnnounced,     &LetGoOfBackend<tBackend, tRelease>,
                           extras.mAfterMade, extras.mAfterRelease};
}

std::vector<sUnitBackendRow> MakeBackendRows()
{
    // Columns: property, maker, and what differs from the rest.
    std::vector<sUnitBackendRow> rows{
        BackendRow<cCopyResetBackend>(
            "copyResetBackend",
            [](tContext& c) -> QObject* { return new cCopyResetBackend("SM Copy Reset", c.mUnit); }),
        BackendRow<cAudioPlaybackBackend>(
            "audioPlaybackBackend",
            [](tContext& c) -> QObject* { return new cAudioPlaybackBackend(c.mFacts, c.mUnit.BackendParent()); },
            {false,
             [](tContext& c, QObject* playback) {
                 // The folder of an uploaded file is the one the next upload opens.
                 QObject::connect(static_cast<cAudioPlaybackBackend*>(playback),
                                  &cAudioPlaybackBackend::audioFileChosen, &c.mGraph,
                                  &cUnitObjectGraph::audioFileChosen);
             }}),
        // Moves the unit's custom-controller configuration for the configuration archive.
        BackendRow<cCustomControllerConfigTransferClient>("customControllerConfigTransferClient",
                                                          [](tContext& c) -> QObject* {
                                                              return new cCustomControllerConfigTransferClient(
                                                                  c.mUnit, c.mUnit.BackendParent());
                                                          }),
        BackendRow<cSceneManagerBackend>(
            "sceneManager",
            [](tContext& c) -> QObject* { return new cSceneManagerBackend(c.mUnit, c.mUnit.BackendParent()); }),
        // Its texts name the presets and tracks of the two above: it goes before them.
        BackendRow<cScheduledEventsManagerBackend>("scheduledEventsManager",
                                                   [](tContext& c) -> QObject* {
                                                       return new cScheduledEventsManagerBackend(
                                                           c.mUnit, c.mGraph.SceneManagerBackend(),
                                                           c.mGraph.AudioPlaybackBackend(), c.mUnit.BackendParent());
                                                   }),
        // The unit's e-mail settings, for the "Email Configuration" page.
        BackendRow<cEmailNotificationBackend>(
            "emailNotificationBackend",
            [](tContext& c) -> QObject* { return new cEmailNotificationBackend(c.mUnit, c.mUnit.BackendParent()); }),
        BackendRow<cSignalGeneratorBackend>(
            "signalGeneratorBackend", [](tContext& c) -> QObject* { return new cSignalGeneratorBackend(c.mUnit); }),
        // The preset crossfade times, over the mixer hubs' drivers.
        BackendRow<cSceneCrossfadeBackend>(
            "sceneCrossfadeBackend",
            [](tContext& c) -> QObject* { return new cSceneCrossfadeBackend(c.mUnit, nullptr); }),
        BackendRow<cChromaticMeterBackend>("chromaticMeterBackend",
                                           [](tContext& c) -> QObject* { return new cChromaticMeterBackend(c.mUnit); }),
        BackendRow<cSSLMIDIBackend>("sslMIDIBackend",
                                    [](tContext& c) -> QObject* { return new cSSLMIDIBackend(c.mUnit); }),
        // Linked as soon as made: the card id arrives with the sync, before the sizes' own
        // expander backend of the next row.
        BackendRow<cPortBBackend>("portBBackend",
                                  [](tContext& c) -> QObject* {
                                      auto* portB = new cPortBBackend(c.mUnit);
                                      portB->Link();
                                      return portB;
                                  }),
        // The devices on the 64-channel unit's own expander port; the other sizes have none,
        // and QML hears so as well.
        BackendRow<cTobrinStatusBackend>(
            "tobrinStatusBackendUnit",
            [](tContext& c) -> QObject* {
                if (c.mFacts.UnitType() == nVDXUnitType::VDX_L_ORVEL)
                    return new cTobrinStatusBackend(c.mUnit, cTobrinStatusManager::TOBRIN_LOCATION_UNIT,
                                                    cTobrinStatusBackend::kUnitName,
                                                    (c.mPathPrefix + cTobrinStatusBackend::kUnitObject).c_str());
                c.mLater.Add([&graph = c.mGraph] {
                    emit graph.unitBackendChanged(nUnitBackends::IndexOfProperty("tobrinStatusBackendUnit"));
                });
                return nullptr;
            }),
        // It lets QML go of its meters before its drivers go: released once the lock is.
        BackendRow<cRTABackend, eRelease::eUnregisterAfterLock>(
            "rtaBackend", [](tContext& c) -> QObject* { return new cRTABackend(c.mUnit); }),
        BackendRow<cAMMManagerBackend>("ammManagerBackend",
                                       [](tContext& c) -> QObject* {
                                           return new cAMMManagerBackend(
                                               c.mUnit,
                                               QList<cProcessingInput*>(c.mInputStrips.begin(), c.mInputStrips.end()));
                                       },
                                       {false, nullptr,
                                        [](tContext& c) {
                                            // The strips (deleted later themselves) stop showing their AMM.
                                            c.mLater.Add([&graph = c.mGraph] {
                                                for (int input = 0; graph.InputChannelBackend(input); ++input)
                                                    graph.InputChannelBackend(input)->SetAMMInputBackend(nullptr);
                                            });
                                        }}),
        // Its drivers go under the lock; the backend with the event loop rather than with its
        // parent at the end.
        BackendRow<cDirectOutFormBackend, eRelease::eDestroyDrivers>(
            "directOutFormBackend",
            [](tContext& c) -> QObject* {
                return new cDirectOutFormBackend(c.mPathPrefix.c_str(), c.mUnit.BackendParent());
            }),
        // Only on a unit with echo cancellers; their ends are read from the patch tables once the
        // strips are listed.
        BackendRow<cAECBackend>("aecBackend",
                                [](tContext& c) -> QObject* {
                                    const int channels = c.mFacts.NumberOfAECChannels();
                                    return channels > 0 ? new cAECBackend(c.mUnit, channels, c.mUnit.BackendParent())
                                                        : nullptr;
                                },
                                {false,
                                 [](tContext& c, QObject* aec) {
                                     c.mLater.Add([aec = QPointer<cAECBackend>(static_cast<cAECBackend*>(aec))] {
                                         if (aec)
                                             aec->NotifyInsertChanged();
                                     });
                                 }}),
        BackendRow<cMeteringBallisticsBackend>(
            "meteringBallisticsBackend",
            [](tContext& c) -> QObject* { return new cMeteringBallisticsBackend(c.mUnit); }),
        // Its labels take the names of the zone strips made next.
        BackendRow<cRoomsBackend>("roomsBackend", [](tContext& c) -> QObject* { return new cRoomsBackend(c.mUnit); },
                                  {true}),
        BackendRow<cIOGridBackend>("ioGrid", [](tContext& c) -> QObject* { return new cIOGridBackend(c.mUnit); }),
        // A child of the backends' parent; QML may still hold it, so it goes with the event loop.
        BackendRow<cAssignGridBackend, eRelease::eDeleteLater>(
            "assignGrid",
            [](tContext& c) -> QObject* {
                return new cAssignGridBackend(c.mUnit.BackendParent(), c.mUnit, *c.mGraph.AssignsHub());
            }),
        // The controller slots with the mirror of the selected one's settings, and the mirror of
        // the unit's own GPIO, level sensing and front panel.
        BackendRow<cIPCStatusHub>(
            "ipcHub", [](tContext& c) -> QObject* { return new cIPCStatusHub(c.mUnit, c.mUnit.BackendParent()); }),
        BackendRow<cIPCUnitManager>("internalGPIOManager",
                                    [](tContext& c) -> QObject* {
                                        return new cIPCUnitManager(c.mUnit, cIPCUnitManager::kInternalGPIOName,
                                                                   nSystemManagerControllers::INTERNAL_GPIO_TYPE,
                                                                   c.mUnit.BackendParent());
                                    }),
        // The on-screen controller simulators; its simulators' drivers go at once at the teardown.
        BackendRow<cIPCPopoutManager, eRelease::eDestroyDrivers>(
            "ipcPopoutManager",
            [](tContext& c) -> QObject* {
                return new cIPCPopoutManager(c.mPathPrefix.c_str(), c.mUnit.BackendParent());
            }),
    };
    return rows;
}

} // namespace

const std::vector<sUnitBackendRow>& nUnitBackends::Rows()
{
    static const std::vector<sUnitBackendRow> rows = MakeBackendRows();
    return rows;
}

int nUnitBackends::IndexOfProperty(const char* property)
{
    const std::vector<sUnitBackendRow>& rows = Rows();
    for (size_t i = 0; property && i < rows.size(); ++i)
        if (std::strcmp(rows[i].mProperty, property) == 0)
            return int(i);
    return -1;
}

int nUnitBackends::IndexOfType(const QMetaObject& type)
{
    const std::vector<sUnitBackendRow>& rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].mType == &type)
            return int(i);
    return -1;
}
