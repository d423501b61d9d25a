#pragma once

#include "Common/Misc/VDXUnitType.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QString>

#include <string>

class cAECBackend;
class cChannelMapperManager;
class cGroupBackend;
class cGridSelectionTabsBackend;
class cMultiUnitFinder;
class cParamHub;
class cPatchTableInterface;
class cRoomsBackend;
class cSystemManagerMixerConfigurationDiscovery;
class cChannelStatus;
class cTobrinStatusManagerParent;
struct sAudioSource;

/// The changes of the connected unit that the backends built for it follow. Owned by what
/// implements cConnectedUnit; GUI thread.
class cConnectedUnitEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    /// The number of zones in use changed.
    void numberOfZonesChanged();
    /// A channel's name or stereo state changed; once for a burst of changes.
    void anyChannelChangedNameOrStereoStatus();
};

/// What a backend of the connected unit may ask of the editor, in place of the whole system
/// manager: the unit's net paths and counts, the hubs and tables of the per-unit object graph,
/// the channel directory, and the reports a channel backend makes. Implemented by the system
/// manager and borrowed by every backend built for the unit; GUI thread.
class cConnectedUnit
{
public:
    /// The net path of an object on the connected unit: the unit's name, "/", the object's name;
    /// the object's name alone for a unit running in this process.
    virtual std::string ConnectedUnitPath(const char* name) const = 0;

    virtual int unitNumberOfInputs() const = 0;
    virtual int unitNumberOfMixes() const = 0;
    virtual int unitNumberOfMicPres() const = 0;
    virtual int unitNumberOfLocalOutputs() const = 0;
    /// The zones in use (0 while the mixer configuration is not known).
    virtual int numberOfZones() const = 0;

    // The graph's hubs and tables; null while they do not exist.
    virtual cSystemManagerMixerConfigurationDiscovery* MixerConfigurationDiscovery() const = 0;
    virtual cParamHub* MixerHub() const = 0;
    virtual cParamHub* InputNamesHub() const = 0;
    /// "SM Priority Ducker Hub"; null where there is none.
    virtual cParamHub* PriorityDuckerHub() const { return nullptr; }
    /// "SM Zone Names and Colours" and "SM Mix Mixer Hub"; null where there are none.
    virtual cParamHub* ZoneNamesHub() const { return nullptr; }
    virtual cParamHub* MixMixerHub() const { return nullptr; }
    /// "SM ExpRet Mixer Hub"; null where there is none.
    virtual cParamHub* ExpanderReturnMixerHub() const { return nullptr; }
    /// The unit's expander returns (0 without the echo-canceller module).
    virtual int unitNumberOfExpanderReturns() const { return 0; }
    virtual cChannelMapperManager* ChannelMapperManager() const = 0;
    /// The same table as the processing that patches its own sends and returns sees it; null
    /// while there is none.
    virtual cPatchTableInterface* PatchTable() const { return nullptr; }
    /// The echo-cancellation backend; null without echo-cancellation channels.
    virtual cAECBackend* AECBackend() const { return nullptr; }
    /// "SM Group Names and Colours"; null where there is none.
    virtual cParamHub* GroupNamesHub() const { return nullptr; }

    // The control groups: null out of range or while there are none.
    virtual cGroupBackend* GroupBackend(int) const { return nullptr; }
    /// Whether the assignment hub puts the input's crosspoint into the zone in the group.
    virtual bool CrosspointInGroup(int, int, int) const { return false; }
    /// A group's name or colour changed.
    virtual void GroupNameColourChanged(int) { }

    // The channel directory: null out of range or while the channel has no backend.
    virtual QObject* inputChannelBackend(int InputChannel) const = 0;
    virtual QObject* zoneChannelBackend(int ZoneChannel) const = 0;
    virtual QObject* zoneInputCrossBackend(int, int) const { return nullptr; }
    /// The crosspoint into zone to from zone from, and into a zone from an expander return.
    virtual QObject* zoneZoneCrossBackend(int, int) const { return nullptr; }
    virtual QObject* zoneExpanderCrossBackend(int, int) const { return nullptr; }
    /// Every crosspoint of the kind that is on makes its gain and mute drivers now.
    virtual void ConfirmAllZoneInputCrosspointAdditionalDrivers() { }
    virtual void ConfirmAllZoneZoneCrosspointAdditionalDrivers() { }
    virtual void ConfirmAllZoneExpanderCrosspointAdditionalDrivers() { }

    /// The kind of input a source is: 1 digital with sample-rate conversion, 2 or 3 analogue with
    /// a mic pre, 0 neither.
    virtual int AudioSourceInputType(const sAudioSource& source) const = 0;
    /// The routing screens' label of a source.
    virtual QString LabelForAudioSource(const sAudioSource& source) const = 0;

    /// An input channel's links are made (the connection's progress follows them).
    virtual void InputChannelLinkCompleted(int channelNumber) = 0;
    /// An input channel's name or colour changed.
    virtual void InputNameColourChanged(int input) = 0;
    /// A zone's name or colour changed.
    virtual void ZoneNameColourChanged(int) { }
    /// The control groups of the crosspoint of input and zone changed (the assigns hub tells).
    virtual void CrosspointGroupAssignmentsChanged(int, int) { }

    // Presence of patch points, and the Tether link.
    /// Whether an output destination (a patch type and index) is there to carry audio.
    virtual bool OutputChannelPresent(int, int) const { return true; }
    /// Whether a source is there to be patched.
    virtual bool AudioSourcePresent(const sAudioSource&) const { return true; }
    /// Whether the unit has the Tether link (its pages in the patch popups).
    virtual bool HasTetherLink() const { return false; }
    /// The polarity switch driver of an output destination; null where there is none.
    virtual QObject* PolarityDriverForOutput(int, int) const { return nullptr; }
    /// Whether the unit plays back tracks (its playback sources in the patch screens).
    virtual bool UnitHasPlayback() const { return false; }
    /// Whether echo-canceller channels are offered as patch points and sources: never here.
    bool AllowAECDirectRouting() const { return false; }
    /// Whether an output passes through sample-rate conversion, and whether that converter is
    /// shared with its pair or its port.
    virtual bool OutputChannelSupportsSRC(int, int) const { return false; }
    virtual bool OutputChannelSRCSharedPair(int, int) const { return false; }
    virtual bool OutputChannelSRCSharedPort(int, int) const { return false; }
    /// The change signals of the answers above; null while there are none to follow.
    virtual cChannelStatus* ChannelStatus() const { return nullptr; }
    /// The unit runs in this process and is connected or being connected.
    virtual bool ConnectedOrConnectingOffline() const { return false; }

    /// The connected unit's type (an nVDXUnitType::eVDXUnitType: VDX_L_ORVEL, VDX_M_PEMBLE,
    /// VDX_T_TAVISH; 0 unknown) and its front-panel buttons with a switch and an LED each.
    virtual int ConnectedUnitType() const { return 0; }
    virtual int FrontPanelSwitchesAndLEDs() const { return 0; }
    /// The finder of the devices on the network (controllers to assign); null where there is none.
    virtual cMultiUnitFinder* UnitFinder() const { return nullptr; }
    /// Told of each significant change of an expander device record; null where none listens.
    virtual cTobrinStatusManagerParent* TobrinStatusParent() { return nullptr; }

    /// The 32-bit password hash the editor logged in to the unit with; 0 before a login.
    virtual quint32 LoginPasswordHash() const { return 0; }

    /// The parent of last resort of the backends built for the unit: their owners delete them,
    /// this parent only outlives them.
    virtual QObject* BackendParent() = 0;
    virtual cConnectedUnitEvents& Events() = 0;

    /// The scene and track pickers for a backend that takes their answer (resultObject); the
    /// caller owns the result. None where the editor has no pickers.
    virtual cGridSelectionTabsBackend* createSceneGridSelection(QString, QObject*, int, int, bool, bool, bool, bool)
    {
        return nullptr;
    }
    virtual cGridSelectionTabsBackend* createTrackGridSelection(QObject*, int, int) { return nullptr; }
    /// A scene's name, and its label as the pickers show it ("1: name"); empty and the number
    /// where the editor knows no scene names.
    virtual QString SceneName(int) const { return QString(); }
    virtual QString SceneLabel(int scene) const { return QString::number(scene + 1); }
    /// The unit's playback tracks in list order, as (unique index, name); none where the editor
    /// has no playback backend.
    virtual QList<QPair<int, QString>> PlaybackTracks() const { return {}; }
    /// Whether the playback backend splits its stereo slots into mono ones; false without one.
    virtual bool PlaybackSplitMono() const { return false; }
    /// The rooms backend; null while there is none.
    virtual cRoomsBackend* Rooms() const { return nullptr; }

    /// The connected unit's name and the IP address its discovery reports; empty where unknown.
    virtual QString ConnectedUnitName() const { return QString(); }
    virtual QString ConnectedUnitIPAddressActual() const { return QString(); }
    /// Shows message in the main window's dialog; nowhere where the editor has no window.
    virtual void ShowMainDialog(const QString& message, bool jumpToUnitTab)
    {
        Q_UNUSED(message);
        Q_UNUSED(jumpToUnitTab);
    }
    /// Sets or clears the editor's busy flag (the screens' "please wait").
    virtual void SetIsBusy(bool busy) { Q_UNUSED(busy); }

protected:
    ~cConnectedUnit() = default;
};
