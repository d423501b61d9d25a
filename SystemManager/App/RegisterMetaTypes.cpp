/*
 * Fills Qt's process-wide type tables in one straight pass, keeping no state of its own and
 * ignoring the ids the calls return. Two kinds of call are mixed: the qmlRegister ones put a name
 * into a QML module, and the qRegisterMetaType ones tie a C++ type to a text that Qt can look up
 * at run time. Some subsystems are reached through their own functions, called in between. The
 * headers are included in full because Qt must see the complete class behind a registered object
 * pointer to know that it derives from QObject.
 */
#include "SystemManager/App/RegisterMetaTypes.h"

#include "Common/EventLog/TraceEvent.h"
#include "SystemManager/IPController/IPCContinuousControlSettingBackend.h"
#include "SystemManager/IPController/IPCItemDisplay.h"
#include "SystemManager/IPController/IPCPopoutManager.h"
#include "SystemManager/IPController/IPCSimulatorBackend.h"
#include "SystemManager/IPController/IPCSoftControlSettingBackend.h"
#include "SystemManager/IPController/IPCStatusHub.h"
#include "SystemManager/IPController/IPCUnitManager.h"
#include "SystemManager/IPController/QtSignalSlotLCDScreenDriver.h"
#include "Common/Misc/VDXUnitType.h"
#include "QtGUIComponents/GUIComponentsRegistration.h"
#include "QtGUIComponents/PathItems/PathItemsRegistration.h"
#include "QtGUIComponents/QmlObjectListModel.h"
#include "SystemManager/App/AvailableUnit.h"
#include "SystemManager/App/ConfigOptions.h"
#include "SystemManager/App/EventLogItem.h"
#include "SystemManager/Library/LibraryEntryType.h"
#include "SystemManager/App/UIUserProfileManager.h"
#include "SystemManager/Channels/CopyResetBackend.h"
#include "SystemManager/Channels/CrosspointBackends.h"
#include "SystemManager/Channels/DirectOutFormBackend.h"
#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Channels/InputChannelBackend.h"
#include "SystemManager/Channels/SourceSelectorBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/DoubleClickThief.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/ExternalControl/SSLMIDIBackend.h"
#include "SystemManager/PortB/MADIBackend.h"
#include "SystemManager/PortB/PortBBackend.h"
#include "SystemManager/Tether/TobrinStatusBackend.h"
#include "SystemManager/Email/EmailNotificationBackend.h"
#include "SystemManager/Metering/MeterHub.h"
#include "SystemManager/Metering/MeterSettingsBackends.h"
#include "SystemManager/Metering/MonitoringNetObject.h"
#include "SystemManager/Metering/RTABackend.h"
#include "SystemManager/Playback/AudioPlaybackBackend.h"
#include "SystemManager/Processing/AEC/AECBackend.h"
#include "SystemManager/Library/LibraryManager.h"
#include "SystemManager/Processing/AMM/AMMManagerBackend.h"
#include "SystemManager/Processing/Dynamics/DynamicsRegistration.h"
#include "SystemManager/Processing/EQ/PEQRegistration.h"
#include "SystemManager/Rooms/RoomsBackend.h"
#include "SystemManager/Routing/AssignGridBackend.h"
#include "SystemManager/Routing/IOGridBackend.h"
#include "SystemManager/Routing/IOGridItems.h"
#include "SystemManager/Scenes/EmbeddedRecallFormBackend.h"
#include "SystemManager/Scenes/SafesFilterGrid.h"
#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "SystemManager/FrontPanel/FrontPanelBackend.h"
#include "SystemManager/FrontPanel/FrontPanelScreen.h"
#include "SystemManager/Scenes/SceneCrossfadeBackend.h"
#include "SystemManager/Scenes/SceneManagerBackend.h"
#include "SystemManager/ScheduledEvents/ScheduledEventsManagerBackend.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtGui/QPainterPath>
#include <QtQml/QQmlEngine>

#include <string>

// Each subsystem adds its registrations at its own place in this order, through its own
// registration function where it has one.
void RegisterMetaTypes()
{
    // QML can create this type itself after "import Orvel 1.0", so the class must keep a
    // constructor that needs no arguments. A QML type name has to begin with a capital letter,
    // which is why it is given apart from the class name.
    qmlRegisterType<cDoubleClickThief>("Orvel", 1, 0, "DoubleClickThief");
    // This call and the two after it hand over to the subsystems' own functions; a new type of
    // theirs belongs there, not in this list.
    RegisterGUIComponentsTypes();
    RegisterPEQTypes();
    RegisterPathItemTypes();
    // Registers a namespace's meta-object rather than a class: QML reads its enumerators as
    // LibraryEntryType.Name, and only enumerations declared to Qt's meta-object system are visible
    // there. The last argument is the error QML reports when a document tries to create one.
    qmlRegisterUncreatableMetaObject(nLibraryEntryType::staticMetaObject, "Orvel", 1, 0, "LibraryEntryType",
                                     QStringLiteral("Library Enum definitions only"));
    qmlRegisterUncreatableMetaObject(nConfigOptionsNameSpace::staticMetaObject, "Orvel", 1, 0, "ConfigOptions",
                                     QStringLiteral("Config restore/write options definitions only"));
    // Serves QML's reading of the enumerators by name; the qRegisterMetaType line for eVDXUnitType
    // further down serves values carried by C++ signals and variants.
    qmlRegisterUncreatableMetaObject(nVDXUnitType::staticMetaObject, "Orvel", 1, 0, "VDXUnitType",
                                     QStringLiteral("Unit type enum definitions"));
    qmlRegisterUncreatableMetaObject(nSystemManagerControllers::staticMetaObject, "Orvel", 1, 0,
                                     "SystemManagerControllers", QStringLiteral("IP GPIO controller enum definitions"));
    // The text carries the namespace, since Qt compares type names as text: a signal that declares
    // its argument with the qualified name is matched by this entry.
    qRegisterMetaType<nSystemManagerControllers::eControllerType>("nSystemManagerControllers::eControllerType");
    // For an object pointer only the address is copied when it travels in a variant or a queued
    // call, so registering it changes nothing about who owns the object. The compiler does not
    // compare the text with the template argument, so a renamed class needs both edited.
    qRegisterMetaType<cIPCStatusHub*>("cIPCStatusHub*");
    qRegisterMetaType<cIPCUnitManager*>("cIPCUnitManager*");
    qRegisterMetaType<cIPCItemDisplay*>("cIPCItemDisplay*");
    qRegisterMetaType<cIPCContinuousControlSettingBackend*>("cIPCContinuousControlSettingBackend*");
    // The front-panel mirror and its LCD item.
    qmlRegisterType<cFrontPanelScreen>("Orvel", 1, 0, "FrontPanelScreen");
    // Unlike the screen item above, which QML creates, this class is registered only as a pointer:
    // QML can use an instance it is handed but has no type name here to create one.
    qRegisterMetaType<cFrontPanelBackend*>("cFrontPanelBackend*");
    // Each instantiation of the list template is a separate type to Qt, so the boolean and integer
    // switch lists need a line each, and registering an element's pointer would not cover its
    // list.
    qRegisterMetaType<cQmlObjectListModel<cQtBooleanSwitchDriver>*>("cQmlObjectListModel<cQtBooleanSwitchDriver>*");
    qRegisterMetaType<cQmlObjectListModel<cQtIntegerSwitchDriver>*>("cQmlObjectListModel<cQtIntegerSwitchDriver>*");
    qRegisterMetaType<cIPCSoftControlSettingBackend*>("cIPCSoftControlSettingBackend*");
    // The on-screen controller simulators.
    qmlRegisterUncreatableType<cIPCPopoutManager>("Orvel", 1, 0, "IPCPopoutManager",
                                                  QStringLiteral("Created and owned by system manager"));
    qRegisterMetaType<cIPCSimulatorBackend*>("cIPCSimulatorBackend*");
    qRegisterMetaType<cIPCSimulatorStripBackend*>("cIPCSimulatorStripBackend");
    qRegisterMetaType<cQmlObjectListModel<cIPCSimulatorStripBackend>*>(
        "cQmlObjectListModel<cIPCSimulatorStripBackend>*");
    // A plain pointer entry like those of the strips, with no list model of this driver registered
    // here.
    qRegisterMetaType<cQtSignalSlotLCDScreenDriver*>("cQtSignalSlotLCDScreenDriver*");
    qRegisterMetaType<cIPCtlrSimUtilityStripBackend*>("cIPCtlrSimUtilityStripBackend*");
    qRegisterMetaType<cIPCPopoutManager*>("cIPCPopoutManager");

    // Qt finds queued arguments by the type name written in the signal, and a typedef's name is
    // unknown to it until registered. Without an entry the queued call is not delivered and Qt
    // only prints a warning at run time.
    qRegisterMetaType<UBYTE>("UBYTE");
    qRegisterMetaType<UWORD>("UWORD");
    // Here the text differs from the C++ type: the name GAIN leads to SWORD, so an argument
    // spelled GAIN is copied as a SWORD. Changing the type behind the name means changing this
    // line too.
    qRegisterMetaType<SWORD>("GAIN");
    qRegisterMetaType<SLONG>("SLONG");
    qRegisterMetaType<std::string>("std::string");
    // A value type, copied whole into a queued call and destroyed after delivery, so it must stay
    // default-constructible and copyable.
    qRegisterMetaType<sTraceEvent>("sTraceEvent");
    // The list has a name of its own, so the entry for a single event does not serve a signal that
    // carries a batch.
    qRegisterMetaType<QList<sTraceEvent>>("QList<sTraceEvent>");
    qRegisterMetaType<QPainterPath>("QPainterPath");
    // Lets a unit type travel as an enum value instead of a bare int; it adds no name to QML,
    // which the VDXUnitType registration above does.
    qRegisterMetaType<nVDXUnitType::eVDXUnitType>("nVDXUnitType::eVDXUnitType");

    RegisterUserProfileTypes();
    qRegisterMetaType<cAMMInputBackend*>("cAMMInputBackend*");
    qRegisterMetaType<cParamHubBoolDriver*>("cParamHubBoolDriver*");
    qRegisterMetaType<cParamHubUBYTEDriver*>("cParamHubUBYTEDriver*");
    qRegisterMetaType<cParamHubCCDriver*>("cParamHubCCDriver*");
    qRegisterMetaType<cParamHubSWORDDriver*>("cParamHubSWORDDriver*");
    // PEQ is registered by two calls, RegisterPEQTypes near the top and this one, and both have to
    // stay.
    RegisterPEQDriverMetaTypes();
    qRegisterMetaType<cEventLogItem*>("cEventLogItem*");
    // The model and the element above it are registered as a pair, as are cAvailableUnit and its
    // list below.
    qRegisterMetaType<cQmlObjectListModel<cEventLogItem>*>("cQmlObjectListModel<cEventLogItem>*");
    qRegisterMetaType<cAvailableUnit*>("cAvailableUnit*");
    qRegisterMetaType<cQmlObjectListModel<cAvailableUnit>*>("cQmlObjectListModel<cAvailableUnit>*");
    qRegisterMetaType<cAdaptingCCDriver*>("cAdaptingCCDriver*");
    qRegisterMetaType<cMeterHubDriver*>("cMeterHubDriver*");
    qRegisterMetaType<cAdaptingBoolDriver*>("cAdaptingBoolDriver*");
    // The zone strips' source selectors and their sources.
    qRegisterMetaType<cSourceSelectorBackend*>("cSourceSelectorBackend*");
    qRegisterMetaType<cQmlObjectListModel<cSourceSelectorSourceBackend>*>(
        "cQmlObjectListModel<cSourceSelectorSourceBackend>*");
    // A plain QList of pointers is a different type from the object list model above, so a source
    // is known in three forms: the model, this list and the single pointer. The list copies
    // pointers, not the sources.
    qRegisterMetaType<QList<cSourceSelectorSourceBackend*>>("QList<cSourceSelectorSourceBackend*>");
    qRegisterMetaType<cSourceSelectorSourceBackend*>("cSourceSelectorSourceBackend*");
    qRegisterMetaType<cInputChannelBackend*>("cInputChannelBackend*");
    qRegisterMetaType<cQmlObjectListModel<cInputChannelBackend>*>("cQmlObjectListModel<cInputChannelBackend>*");
    // The zone strips.
    qRegisterMetaType<cZoneChannelBackend*>("cZoneChannelBackend*");
    qRegisterMetaType<cQmlObjectListModel<cZoneChannelBackend>*>("cQmlObjectListModel<cZoneChannelBackend>*");
    qRegisterMetaType<cQmlObjectListModel<cGroupBackend>*>("cQmlObjectListModel<cGroupBackend>*");
    qRegisterMetaType<cGroupBackend*>("cGroupBackend*");
    // For the two crosspoint classes only the list models are registered here; their element
    // pointers have no line of their own in this function.
    qRegisterMetaType<cQmlObjectListModel<cZoneInputCrossBackend>*>("cQmlObjectListModel<cZoneInputCrossBackend>*");
    qRegisterMetaType<cQmlObjectListModel<cZoneZoneCrossBackend>*>("cQmlObjectListModel<cZoneZoneCrossBackend>*");
    RegisterDynamicsTypes();
    qRegisterMetaType<cCopyResetBackend*>("cCopyResetBackend*");
    qRegisterMetaType<cAMMManagerBackend*>("cAMMManagerBackend*");
    qRegisterMetaType<cAMMBackend*>("cAMMBackend*");
    // The echo cancellers.
    qRegisterMetaType<cAECBackend*>("cAECBackend*");
    // The canceller and its channel are separate classes, so the entry above does not cover this
    // one.
    qRegisterMetaType<cAECChannelBackend*>("cAECChannelBackend*");
    // The grid-selection popup model, handed to QML by the builders' invokables.
    qRegisterMetaType<cGridSelectionTabsBackend*>("cGridSelectionTabsBackend*");
    qRegisterMetaType<cGridSelectionBackend*>("cGridSelectionBackend*");
    qRegisterMetaType<cGridSelectionBackendItem*>("cGridSelectionBackendItem*");
    // Standard containers of built-in types still need their full name known before a queued
    // signal can carry them under it.
    qRegisterMetaType<QList<int>>("QList<int>");
    qRegisterMetaType<QList<bool>>("QList<bool>");
    // The matrix pages' headers and cells, and the Assign screens' grid.
    qRegisterMetaType<cQmlObjectListModel<cIOGridLeftAxisItemBackend>*>(
        "cQmlObjectListModel<cIOGridLeftAxisItemBackend>*");
    qRegisterMetaType<cQmlObjectListModel<cIOGridTopAxisItemBackend>*>(
        "cQmlObjectListModel<cIOGridTopAxisItemBackend>*");
    // Like the two header models above, the cells are registered only as a list model.
    qRegisterMetaType<cQmlObjectListModel<cIOGridCellBackend>*>("cQmlObjectListModel<cIOGridCellBackend>*");
    qRegisterMetaType<cAssignGridBackend*>("cAssignGridBackend*");
    // The Presets screen and the Playback page.
    qmlRegisterUncreatableType<cEmbeddedRecallFormBackend>(
        "Orvel", 1, 0, "EmbeddedRecallFormBackend",
        QStringLiteral("Embedded Recall Form Backend Created by SceneManagerBackend"));
    qmlRegisterUncreatableType<cSceneBackend>("Orvel", 1, 0, "SceneBackend",
                                              QStringLiteral("Scenes are made by the scene manager"));
    // Adds only the enumerators; the form class has its own QML name, EmbeddedRecallFormBackend,
    // so the two must not be confused in QML.
    qmlRegisterUncreatableMetaObject(nEmbeddedRecall::staticMetaObject, "Orvel", 1, 0, "EmbeddedRecall",
                                     QStringLiteral("Enum definitions only"));
    // The QML name SceneBackend above lets a document refer to the type; this entry is the C++
    // pointer name used by signals and variants.
    qRegisterMetaType<cSceneBackend*>("cSceneBackend*");
    qRegisterMetaType<cEmbeddedRecallFormBackend*>("cEmbeddedRecallFormBackend*");
    // The recall-scope screens' check-box grids.
    qRegisterMetaType<cSafesFilterBackend*>("cSafesFilterBackend*");
    qRegisterMetaType<cCheckBoxGridAxisNode*>("cCheckBoxGridAxisNode*");
    qRegisterMetaType<cCheckBoxGridCell*>("cCheckBoxGridCell*");
    // The axis nodes, the cells and the filters each have both a pointer entry and a list model
    // entry; a new element class for these grids needs the same two lines if it is to be used in
    // both ways.
    qRegisterMetaType<cQmlObjectListModel<cCheckBoxGridAxisNode>*>("cQmlObjectListModel<cCheckBoxGridAxisNode>*");
    qRegisterMetaType<cQmlObjectListModel<cCheckBoxGridCell>*>("cQmlObjectListModel<cCheckBoxGridCell>*");
    qRegisterMetaType<cQmlObjectListModel<cSafesFilterBackend>*>("cQmlObjectListModel<cSafesFilterBackend>*");
    qRegisterMetaType<cCombinedSafesFiltersBackend*>("cCombinedSafesFiltersBackend*");
    // Goes into the OrvelEnums module, not Orvel, so a document needs "import OrvelEnums 1.0" to
    // read Playback's enumerators.
    qmlRegisterUncreatableMetaObject(cPlayback::staticMetaObject, "OrvelEnums", 1, 0, "Playback",
                                     QStringLiteral("Playback enum definitions only"));
    // The enums are nested in the class, so their registered names include it; an unqualified
    // eChannel would be another name to Qt.
    qRegisterMetaType<cPlayback::eChannel>("cPlayback::eChannel");
    qRegisterMetaType<cPlayback::ePlaybackState>("cPlayback::ePlaybackState");
    // The "Preset Crossfades" tab's grids.
    qRegisterMetaType<cSceneCrossfadeBackend*>("cSceneCrossfadeBackend*");
    qRegisterMetaType<cCrossfadeGridBackend*>("cCrossfadeGridBackend*");
    // Copy and reset: the modes the forms name.
    qmlRegisterUncreatableMetaObject(cCopyResetBackend::staticMetaObject, "OrvelEnums", 1, 0, "ChannelCopyResetMode",
                                     QStringLiteral("Not creatable as it is an enum type"));
    // The text has no space after the comma, which is the normalised form Qt uses when it matches
    // signal signatures.
    qRegisterMetaType<QMap<UWORD, QString>>("QMap<UWORD,QString>");
    qRegisterMetaType<cAudioPlaybackTrack*>("cAudioPlaybackTrack*");
    qRegisterMetaType<cPlayingTrack*>("cPlayingTrack*");
    // The Events page.
    qRegisterMetaType<cScheduledEventBackend*>("cScheduledEventBackend*");
    // The rooms screen.
    qRegisterMetaType<cRoomsBackend*>("cRoomsBackend*");
    // The four parts of the rooms screen are handed over as list models, one instantiation for
    // each element class.
    qRegisterMetaType<cQmlObjectListModel<cRoomLink>*>("cQmlObjectListModel<cRoomLink>*");
    qRegisterMetaType<cQmlObjectListModel<cRoomTile>*>("cQmlObjectListModel<cRoomTile>*");
    qRegisterMetaType<cQmlObjectListModel<cRoomLabel>*>("cQmlObjectListModel<cRoomLabel>*");
    qRegisterMetaType<cQmlObjectListModel<cRoomBorder>*>("cQmlObjectListModel<cRoomBorder>*");
    // The direct-outputs page.
    qmlRegisterUncreatableType<cDirectOutFormBackend>("Orvel", 1, 0, "DirectOutFormBackend",
                                                      QStringLiteral("Created and owned by System Manager"));
    qRegisterMetaType<cDirectOutFormBackend*>("cDirectOutFormBackend*");
    // The I/O patch grid.
    qRegisterMetaType<cIOGridBackend*>("cIOGridBackend*");
    // Qt looks this up by its spelling, so the QList<int> entry above does not answer for the name
    // QVector<int>.
    qRegisterMetaType<QVector<int>>("QVector<int>");
    // The analyser page and the monitoring point.
    qRegisterMetaType<cRTABackend*>("cRTABackend*");
    qRegisterMetaType<cChromaticMeterBackend*>("cChromaticMeterBackend*");
    qRegisterMetaType<cMeteringBallisticsBackend*>("cMeteringBallisticsBackend*");
    qRegisterMetaType<cBallisticsSetting*>("cBallisticsSetting*");
    // The external-control security page.
    qRegisterMetaType<cSSLMIDIBackend*>("cSSLMIDIBackend*");
    // The e-mail settings page, and what its backend hands from the Syscall thread to the GUI's.
    qRegisterMetaType<cEmailNotificationBackend*>("cEmailNotificationBackend*");
    // Names the byte vector for queued delivery: its contents travel as a copy held by the event,
    // so the receiver does not depend on the sender's variable.
    qRegisterMetaType<QVector<UBYTE>>("QVector<UBYTE>");
    // The Tether page's model.
    qRegisterMetaType<cTobrinStatusBackend*>("cTobrinStatusBackend*");
    // The option card in Port B.
    qRegisterMetaType<cPortBBackend*>("cPortBBackend*");
    qRegisterMetaType<cMADIBackend*>("cMADIBackend*");
    qRegisterMetaType<cMADILinkBackend*>("cMADILinkBackend*");
    qRegisterMetaType<cQmlObjectListModel<cMADILinkBackend>*>("cQmlObjectListModel<cMADILinkBackend>*");
    // The bands are known both as this list model and, below, as a QML type name that cannot be
    // created from a document.
    qRegisterMetaType<cQmlObjectListModel<cRTABand>*>("cQmlObjectListModel<cRTABand>*");
    qmlRegisterUncreatableType<cRTABand>("Orvel", 1, 0, "RTABand",
                                         QStringLiteral("Created and owned by the RTABackend"));
    // The preset library's manager, a property of the system manager.
    qRegisterMetaType<cLibraryManager*>("cLibraryManager*");
    // QML sees the enumerators under MonitorPointEnum, not under the namespace's own name, so
    // documents depend on this text; renaming it breaks them when they run, not when the C++ is
    // built.
    qmlRegisterUncreatableMetaObject(nMonitorPoint::staticMetaObject, "Orvel", 1, 0, "MonitorPointEnum",
                                     QStringLiteral("Monitor Enum definitions only"));
}
