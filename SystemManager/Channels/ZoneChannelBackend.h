#pragma once

#include "Common/ChannelMapper/AudioSource.h"
#include "Common/ObjectParameters/NameColourParameters.h"
#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Channels/GroupMembershipDrivers.h"
#include "SystemManager/Core/ChannelName.h"
#include "SystemManager/Core/HubBackend.h"
#include "SystemManager/Core/ProcessingChannel.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QString>
#include <QtGui/QColor>

#include <QtCore/QList>
#include <QtCore/QStringList>

#include <array>
#include <initializer_list>
#include <string>

class QTimer;

class cAmbientCompensatorBackend;
class cCompressorBackend;
class cConnectedUnit;
class cGEQFormBackend;
class cGridSelectionBackendItem;
class cGridSelectionTabsBackend;
class cInputChannelBackend;
class cLimiterBackend;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubMultiValDriver;
class cParamHubStringDriver;
class cParamHubSWORDDriver;
class cParamHubUBYTEDriver;
class cPEQBandDriverInterface;
class cQtSignalSlotContinuousControllerDriver;
class cQtSignalSlotMeterDriver;
class cQtSignalSlotSwitchDriver;
class cSourceSelectorBackend;
class cZoneChannelBackend;

/// A crosspoint into a zone as the zone's strip lists it (the input, zone and expander-return
/// kinds implement it), so that the strip needs no header of theirs: its object for QML, its
/// kind and on switch, whether the zone's crosspoint page shows it, and its gain and mute drivers,
/// made once the zone has been shown. GUI thread.
class cZoneCrosspoint
{
public:
    enum class eKind
    {
        eInput,
        eZone,
        eExpanderReturn,
    };

    virtual QObject* CrosspointObject() = 0;
    virtual eKind Kind() const = 0;
    virtual bool IsAssigned() const = 0;
    virtual cParamHubBoolDriver* AssignDriver() const = 0;
    /// On, no stereo pair's right half, and within the zones in use.
    virtual bool IsActiveWith(int zonesInUse) const = 0;
    /// Its gain and mute drivers may be made from now on.
    virtual void EnableAdditionalDrivers() = 0;
    /// The strip that lists it, told by a plain call when its on switch or a right-half flag
    /// changes; null: none.
    virtual void SetListingZone(cZoneChannelBackend* zone) = 0;

protected:
    ~cZoneCrosspoint() = default;
};

/// The editor's model of one zone (one output mix) of the connected unit as the zone strips
/// show it: fader, mute, balance, name, colour and meters as drivers on the graph's shared hubs,
/// its delay and insert, the hub of its crossover ways' levels, and its processing blocks (PEQ,
/// compressor, limiters, GEQ-PEQ forms, ambient-noise compensator), which it makes and owns.
/// Made by the system manager for every mix of the unit (configured as a zone or not), an odd
/// zone with its left neighbour; native ownership; GUI thread. Links to the unit's
/// intermediates wait for the strip's first show (becameVisible) and are made for an active
/// zone that is not a stereo pair's right half only. Its group-membership drivers tell it of
/// their changes by a plain call (it is their watcher) rather than through a Qt connection each.
class cZoneChannelBackend : public cQObjectCppOwned, public cHubBackend, public cProcessingZone, public cGroupMember
{
    Q_OBJECT
    Q_PROPERTY(int channelNumber READ channelNumber CONSTANT)
    /// The longest name the unit keeps for the channel.
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)
    Q_PROPERTY(bool isStereoLHS READ isStereoLHS NOTIFY isStereoLHSChanged)
    Q_PROPERTY(bool isStereoRHS READ isStereoRHS NOTIFY isStereoRHSChanged)
    Q_PROPERTY(bool isInputChannel READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneInputCross READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneZoneCross READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneExpanderCross READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isGroup READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneChannel READ isZoneChannel CONSTANT)
    Q_PROPERTY(int numberOfXOvers READ numberOfXOvers NOTIFY xOversChanged)
    Q_PROPERTY(cPEQBandDriverInterface* bandDriverInterface READ bandDriverInterface NOTIFY isStereoRHSChanged)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterDriver READ meterDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostExtInDriver READ meterPostExtInDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostMatrixDriver READ meterPostMatrixDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostPEQDriver READ meterPostPEQDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostCompDriver READ meterPostCompDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostFaderDriver READ meterDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostLimiterDriver READ meterPostLimiterDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostGEQDriver READ meterPostGEQDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* rhsMeterDriver READ rhsMeterDriver NOTIFY isStereoLHSChanged)
    Q_PROPERTY(cZoneChannelBackend* stereoRHSBackend READ stereoRHSBackend NOTIFY isStereoLHSChanged)
    Q_PROPERTY(cParamHubSWORDDriver* priorityInput1MeterGRDriver READ priorityInput1MeterGRDriver CONSTANT)
    Q_PROPERTY(cParamHubSWORDDriver* priorityInput2MeterGRDriver READ priorityInput2MeterGRDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* muteSwitchDriver READ muteSwitchDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* faderDriver READ faderDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* totalGainDriver READ totalGainDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* balanceDriver READ balanceDriver CONSTANT)
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(int colourIndex READ colourIndex WRITE setColourIndex NOTIFY colourChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString numberedName READ numberedName NOTIFY nameChanged)
    Q_PROPERTY(cQtSignalSlotSwitchDriver* delayBypassDriver READ delayBypassDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* delayValueDriver READ delayValueDriver CONSTANT)
    Q_PROPERTY(cSourceSelectorBackend* sourceSelector READ sourceSelector CONSTANT)
    Q_PROPERTY(cAmbientCompensatorBackend* ambientCompensatorBackend READ ambientCompensatorBackend CONSTANT)
    Q_PROPERTY(cCompressorBackend* compressorBackend READ compressorBackend CONSTANT)
    Q_PROPERTY(cLimiterBackend* limiterBackend READ limiterBackend CONSTANT)
    Q_PROPERTY(cLimiterBackend* xover0LimiterBackend READ xover0LimiterBackend CONSTANT)
    Q_PROPERTY(cLimiterBackend* xover1LimiterBackend READ xover1LimiterBackend CONSTANT)
    Q_PROPERTY(cLimiterBackend* xover2LimiterBackend READ xover2LimiterBackend CONSTANT)
    Q_PROPERTY(cLimiterBackend* xover3LimiterBackend READ xover3LimiterBackend CONSTANT)
    Q_PROPERTY(cGEQFormBackend* geqFormBackend READ geqFormBackend CONSTANT)
    Q_PROPERTY(cGEQFormBackend* xover0GEQFormBackend READ xover0GEQFormBackend CONSTANT)
    Q_PROPERTY(cGEQFormBackend* xover1GEQFormBackend READ xover1GEQFormBackend CONSTANT)
    Q_PROPERTY(cGEQFormBackend* xover2GEQFormBackend READ xover2GEQFormBackend CONSTANT)
    Q_PROPERTY(cGEQFormBackend* xover3GEQFormBackend READ xover3GEQFormBackend CONSTANT)
    Q_PROPERTY(cParamHubUBYTEDriver* insertAOperatingLevelDriver READ insertAOperatingLevelDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* insertABypassDriver READ insertABypassDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* insertAAssignedStatus READ insertAAssignedStatus CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bypassXOversDriver READ bypassXOversDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* xoverFreq0Driver READ xoverFreq0Driver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* xoverFreq1Driver READ xoverFreq1Driver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* xoverFreq2Driver READ xoverFreq2Driver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* xoverFreq3Driver READ xoverFreq3Driver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* xoverFreq4Driver READ xoverFreq4Driver CONSTANT)
    Q_PROPERTY(int way0LowerSlope READ way0LowerSlope WRITE setWay0LowerSlope NOTIFY way0LowerSlopeChanged)
    Q_PROPERTY(int way0HigherSlope READ way0HigherSlope WRITE setWay0HigherSlope NOTIFY way0HigherSlopeChanged)
    Q_PROPERTY(int way1LowerSlope READ way1LowerSlope WRITE setWay1LowerSlope NOTIFY way1LowerSlopeChanged)
    Q_PROPERTY(int way1HigherSlope READ way1HigherSlope WRITE setWay1HigherSlope NOTIFY way1HigherSlopeChanged)
    Q_PROPERTY(int way2LowerSlope READ way2LowerSlope WRITE setWay2LowerSlope NOTIFY way2LowerSlopeChanged)
    Q_PROPERTY(int way2HigherSlope READ way2HigherSlope WRITE setWay2HigherSlope NOTIFY way2HigherSlopeChanged)
    Q_PROPERTY(int way3LowerSlope READ way3LowerSlope WRITE setWay3LowerSlope NOTIFY way3LowerSlopeChanged)
    Q_PROPERTY(int way3HigherSlope READ way3HigherSlope WRITE setWay3HigherSlope NOTIFY way3HigherSlopeChanged)
    Q_PROPERTY(QObject* xover0DelayValueDriver READ xover0DelayValueDriver NOTIFY xoverDelaysAndLimitersChanged)
    Q_PROPERTY(QObject* xover1DelayValueDriver READ xover1DelayValueDriver NOTIFY xoverDelaysAndLimitersChanged)
    Q_PROPERTY(QObject* xover2DelayValueDriver READ xover2DelayValueDriver NOTIFY xoverDelaysAndLimitersChanged)
    Q_PROPERTY(QObject* xover3DelayValueDriver READ xover3DelayValueDriver NOTIFY xoverDelaysAndLimitersChanged)
    Q_PROPERTY(QObject* xover0DelayBypassDriver READ xover0DelayBypassDriver NOTIFY xoverDelaysAndLimitersChanged)
    Q_PROPERTY(QObject* xover1DelayBypassDriver READ xover1DelayBypassDriver NOTIFY xoverDelaysAndLimitersChanged)
    Q_PROPERTY(QObject* xover2DelayBypassDriver READ xover2DelayBypassDriver NOTIFY xoverDelaysAndLimitersChanged)
    Q_PROPERTY(QObject* xover3DelayBypassDriver READ xover3DelayBypassDriver NOTIFY xoverDelaysAndLimitersChanged)
    Q_PROPERTY(bool channelConnectionCompleted READ channelConnectionCompleted NOTIFY channelConnectionCompletedChanged)
    Q_PROPERTY(QString insertASendLabel READ insertASendLabel NOTIFY insertLabelsChanged)
    Q_PROPERTY(bool insertASendAssigned READ insertASendAssigned NOTIFY insertLabelsChanged)
    Q_PROPERTY(QString insertAReturnLabel READ insertAReturnLabel NOTIFY insertLabelsChanged)
    Q_PROPERTY(bool insertAReturnAssigned READ insertAReturnAssigned NOTIFY insertLabelsChanged)
    Q_PROPERTY(cInputChannelBackend* priorityInput1 READ priorityInput1 NOTIFY priorityInput1Changed)
    Q_PROPERTY(cInputChannelBackend* priorityInput2 READ priorityInput2 NOTIFY priorityInput2Changed)
    Q_PROPERTY(QStringList insertLevelNames READ insertLevelNames CONSTANT)
    Q_PROPERTY(QString roomCombinedText READ roomCombinedText NOTIFY roomCombinedChanged)
    Q_PROPERTY(bool isRoomCombined READ isRoomCombined NOTIFY roomCombinedChanged)
    Q_PROPERTY(int roomCombinedZone READ roomCombinedZone NOTIFY roomCombinedChanged)
    Q_PROPERTY(QList<QObject*> inputCrossBackends READ inputCrossBackends NOTIFY inputCrossBackendsChanged)
    Q_PROPERTY(QList<QObject*> zoneCrossBackends READ zoneCrossBackends NOTIFY zoneCrossBackendsChanged)
    Q_PROPERTY(QList<QObject*> expanderCrossBackends READ expanderCrossBackends NOTIFY expanderCrossBackendsChanged)
    Q_PROPERTY(QList<QObject*> activeCrosspoints READ activeCrosspoints NOTIFY allActiveCrosspointsChanged)
    Q_PROPERTY(QString groupGainSummary READ groupGainSummary NOTIFY groupGainSummaryChanged)
    Q_PROPERTY(QStringList stripOutputs READ stripOutputs NOTIFY outputChangedSignal)

public:
    static constexpr int kNumberOfGroups = cGroupMembershipDrivers::kNumberOfGroups;
    static constexpr int kMaxNameLength = nChannelName::kMaxLength;
    int maxNameLength() const { return kMaxNameLength; }
    /// Empty when the unit can keep every character of text as this channel's name; else the
    /// short message that refuses it.
    Q_INVOKABLE QString nameRefusal(const QString& text) const { return nChannelName::Refusal(text); }
    /// What the name field shows under text being typed: the refusal, or the characters it takes
    /// of the longest name.
    Q_INVOKABLE QString nameNote(const QString& text) const { return nChannelName::Note(text); }
    static constexpr int kMaxWays = 4;
    // "SM Mixer Hub" parameters, each plus the zone.
    static constexpr UWORD kFaderBase = 0x7100;
    static constexpr UWORD kMuteBase = 0x71C0;
    static constexpr UWORD kTotalGainBase = 0x7200;
    static constexpr UWORD kBalanceBase = 0x7240;
    static constexpr UWORD kGroupBase = 0x7AE0; // plus 32 × zone + group
    static constexpr UWORD kFaderMin = 0x4400;  // -60 dB, off
    static constexpr UWORD kFaderMax = 0x8A00;  // +10 dB
    // "SM Zone Names and Colours", the unit's zone names object.
    static constexpr UWORD kNameBase = nNameColourParameters::kFirstName;
    static constexpr UWORD kColourBase = nNameColourParameters::kFirstZoneColour;
    // "SM Priority Ducker Hub".
    static constexpr UWORD kPriorityInput1Base = 4288;
    static constexpr UWORD kPriorityInput2Base = 4352;
    static constexpr UWORD kPriorityReduction1Base = 4416;
    static constexpr UWORD kPriorityReduction2Base = 4480;
    static constexpr SWORD kPriorityReductionMin = SWORD(0xCE00); // -50 dB
    // "SM Mix Mixer Hub": the room-combine state, two UBYTEs.
    static constexpr UWORD kRoomCombinedBase = 0x6000;
    // "SM Meter Repeater" parameters, each plus the zone.
    static constexpr UWORD kMeterPostExtIn = 4744;
    static constexpr UWORD kMeterPostMatrix = 4808;
    static constexpr UWORD kMeterPostPEQ = 4872;
    static constexpr UWORD kMeterPostGEQ = 4936;
    static constexpr UWORD kMeterPostComp = 5000;
    static constexpr UWORD kMeterPostFader = 5064;
    static constexpr UWORD kMeterPostLimiter = 5128;
    // The crossover ways' levels: gains from 4096 and polarities from 4100, one a way.
    static constexpr UWORD kXOverLevelsParameters = 8;
    static constexpr UWORD kXOverGainBase = 4096;
    static constexpr UWORD kXOverPolarityBase = 4100;
    static constexpr int kXOverLevelWays = 3;
    // "SM XOver Inter Hub %02d": the slopes from 4107 (lower, higher of each way), the five
    // frequencies from 4115, the bypass at 4120.
    static constexpr UWORD kXOverInterParameters = 25;
    static constexpr UWORD kSlopeBase = 4107;
    static constexpr UWORD kFrequencyBase = 4115;
    static constexpr UWORD kXOverBypass = 4120;
    static constexpr UWORD kFrequencyMin = 0x29CB; // 20 Hz
    static constexpr UWORD kFrequencyMax = 0xDD2E; // 20 kHz
    static constexpr int kSlopeChoices = 7;
    static constexpr int kXOverDetailsMs = 20;
    /// Crosspoint changes within this long give one rebuild of activeCrosspoints.
    static constexpr int kCrosspointRefreshMs = 20;

    /// leftNeighbour: for an odd zone the backend of the zone before it (the two point at each
    /// other), else null. Takes the poll lock for the networked objects it makes.
    cZoneChannelBackend(cConnectedUnit& unit, int zone, cZoneChannelBackend* leftNeighbour);
    ~cZoneChannelBackend() override;
    cZoneChannelBackend(const cZoneChannelBackend&) = delete;
    cZoneChannelBackend& operator=(const cZoneChannelBackend&) = delete;

    /// Takes every networked object of the zone and of its blocks out of the registry at once,
    /// under the poll lock (UnregisterNetObjects; the QObjects go later). Harmless when repeated.
    void ReleaseNetObjects();

    /// A change of the unit's zone configuration: Active when the zone is below the zones in
    /// use, XOvers its ways, Stereo its pair's stereo flag; the last flag is not used.
    void SetActiveStatusAndXOvers(bool Active, int XOvers, bool Stereo, bool);
    /// The links to the zone's intermediates; nothing for an inactive zone or a right half.
    void CreateIntermediateLinks();
    /// The first show makes the links (once); an inactive zone or a right half completes at once.
    Q_INVOKABLE void becameVisible(bool ShowBusy);

    // cProcessingZone
    int channelNumber() const override { return mZone; }
    QString numberedName() const override;
    bool isStereoLHS() const override { return mIsStereoLHS; }
    bool isStereoRHS() const override { return mIsStereoRHS; }
    QColor colour() const override;
    int numberOfXOvers() const override { return mNumberOfXOvers; }
    cParamHub* XOverLevelsHub() const override { return mXOverLevelsHub; }

    bool IsActive() const { return mActive; }
    bool LinksRequested() const { return mLinksRequested; }
    cZoneChannelBackend* StereoPartner() const { return mStereoPartner; }
    cParamHub* InsertHub() const { return mInsertHub; }
    cParamHubBoolDriver* GroupDriver(int group) const { return mGroups.Driver(group); }
    cParamHubUBYTEDriver* PriorityInput1Driver() const { return mPriorityInput1; }
    cParamHubUBYTEDriver* PriorityInput2Driver() const { return mPriorityInput2; }
    cParamHubMultiValDriver* RoomCombinedDriver() const { return mRoomCombined; }
    cParamHubBoolDriver* XOverPolarityDriver(int way) const { return mXOverPolarity[size_t(way)]; }
    cParamHubCCDriver* XOverGainDriver(int way) const { return mXOverGain[size_t(way)]; }

    QString name() const;
    /// Cut to its first 8 characters and sent to the unit; a text with a character the unit cannot
    /// keep is refused (nameRefusal) and sends nothing.
    void setName(const QString& text);
    int colourIndex() const;
    void setColourIndex(int index);
    bool isOtherKind() const { return false; }
    bool isZoneChannel() const { return true; }
    bool channelConnectionCompleted() const { return mChannelConnectionCompleted; }

    cPEQBandDriverInterface* bandDriverInterface() const { return mBandDriverInterface; }
    cQtSignalSlotMeterDriver* meterDriver() const { return mMeterPostFader; }
    cQtSignalSlotMeterDriver* meterPostExtInDriver() const { return mMeterPostExtIn; }
    cQtSignalSlotMeterDriver* meterPostMatrixDriver() const { return mMeterPostMatrix; }
    cQtSignalSlotMeterDriver* meterPostPEQDriver() const { return mMeterPostPEQ; }
    cQtSignalSlotMeterDriver* meterPostCompDriver() const { return mMeterPostComp; }
    cQtSignalSlotMeterDriver* meterPostLimiterDriver() const { return mMeterPostLimiter; }
    cQtSignalSlotMeterDriver* meterPostGEQDriver() const { return mMeterPostGEQ; }
    cQtSignalSlotMeterDriver* rhsMeterDriver() const;
    cZoneChannelBackend* stereoRHSBackend() const;
    cParamHubSWORDDriver* priorityInput1MeterGRDriver() const { return mPriorityReduction1; }
    cParamHubSWORDDriver* priorityInput2MeterGRDriver() const { return mPriorityReduction2; }
    cParamHubBoolDriver* muteSwitchDriver() const { return mMute; }
    cParamHubCCDriver* faderDriver() const { return mFader; }
    cParamHubCCDriver* totalGainDriver() const { return mTotalGain; }
    cParamHubCCDriver* balanceDriver() const { return mBalance; }
    cQtSignalSlotSwitchDriver* delayBypassDriver() const { return mDelayBypass.get(); }
    cQtSignalSlotContinuousControllerDriver* delayValueDriver() const { return mDelayValue; }
    cAmbientCompensatorBackend* ambientCompensatorBackend() const { return mAmbientCompensator.get(); }
    /// Linked to the unit's "Source Select Controller %02d" with the strip's other links.
    cSourceSelectorBackend* sourceSelector() const { return mSourceSelector; }
    cCompressorBackend* compressorBackend() const { return mCompressor.get(); }
    // The limiters are made, and linked when the zone's links are, on the first ask.
    cLimiterBackend* limiterBackend() const { return Limiter(0); }
    cLimiterBackend* xover0LimiterBackend() const { return Limiter(1); }
    cLimiterBackend* xover1LimiterBackend() const { return Limiter(2); }
    cLimiterBackend* xover2LimiterBackend() const { return Limiter(3); }
    cLimiterBackend* xover3LimiterBackend() const { return Limiter(4); }
    // The GEQ forms are made, and linked when the zone's links are, on the first ask.
    cGEQFormBackend* geqFormBackend() const { return GEQForm(0); }
    cGEQFormBackend* xover0GEQFormBackend() const { return GEQForm(1); }
    cGEQFormBackend* xover1GEQFormBackend() const { return GEQForm(2); }
    cGEQFormBackend* xover2GEQFormBackend() const { return GEQForm(3); }
    cGEQFormBackend* xover3GEQFormBackend() const { return GEQForm(4); }
    cParamHubUBYTEDriver* insertAOperatingLevelDriver() const { return mInsertLevel; }
    cParamHubBoolDriver* insertABypassDriver() const { return mInsertBypass; }
    cParamHubBoolDriver* insertAAssignedStatus() const { return mInsertAssigned; }

    // The crosspoints that feed the zone.
    /// The zone's crosspoints from every input, every zone and every expander return, in that
    /// order of channels; wired to refresh the active list, which is then built.
    void SetCrosspointBackends(const QList<cZoneCrosspoint*>& inputs, const QList<cZoneCrosspoint*>& zones,
                               const QList<cZoneCrosspoint*>& returns);
    void SetActiveCrosspoints();
    QList<QObject*> inputCrossBackends() const;
    QList<QObject*> zoneCrossBackends() const;
    QList<QObject*> expanderCrossBackends() const;
    QList<QObject*> activeCrosspoints() const { return mActiveCrosspoints; }
    /// Position of the first zone (expander) crosspoint in activeCrosspoints, -1 without; their number.
    Q_INVOKABLE int firstActiveZoneZoneCrosspoint() const;
    Q_INVOKABLE int totalActiveZoneZoneCrosspoints() const;
    Q_INVOKABLE int firstActiveZoneExpanderCrosspoint() const;
    Q_INVOKABLE int totalActiveZoneExpanderCrosspoints() const;
    /// The groups the zone is in, at most five lines, muted ones first; empty without any.
    QString groupGainSummary() const;
    // cGroupMember
    void GroupSummaryChanged() override { emit groupGainSummaryChanged(); }
    sGroupMemberFace GroupMemberFace() const override;
    /// The refresh's single-shot timer; null until a refresh is first due.
    const QTimer* CrosspointTimer() const { return mCrosspointTimer; }

    /// The routing of the zone's outputs changed (the channel mapper calls it by name).
    Q_INVOKABLE void OutputChangedNotification();

    // The insert, the priority inputs, the room state and pasting names.
    /// Popup grid types of the zone.
    enum eGridType
    {
        eInsertSendGrid = 0,
        eInsertReturnGrid = 1,
        ePriorityInput1Grid = 2,
        ePriorityInput2Grid = 3,
        /// The changed-only popup of what is routed into the zone (its own type; the priority
        /// popups are single choices and never report changes).
        eMixRoutingGrid = 2,
        /// Output w of the zone (0 the full range, then the ways) has grid type this + w.
        eOutputRoutingGridBase = 4,
    };
    static constexpr int kNoPriorityInput = 255;

    /// The first output carrying the zone's insert send, else "Unassigned".
    QString insertASendLabel() const;
    /// Whether a local, Tether or I/O port output carries the send (a stereo left zone: or its
    /// partner's).
    bool insertASendAssigned() const;
    QString insertAReturnLabel() const;
    bool insertAReturnAssigned() const;
    /// The input backend of a priority input; null for none (255) or a value past the inputs.
    cInputChannelBackend* priorityInput1() const;
    cInputChannelBackend* priorityInput2() const;
    bool isRoomCombined() const;
    /// The insert's operating levels by their code: "Digital", "Analogue", "-10 dBV".
    static QStringList insertLevelNames();
    /// What the strip and the crosspoint page say of a combined zone; empty while not combined.
    QString roomCombinedText() const;
    /// The zone whose audio this zone carries while combined (0-based).
    int roomCombinedZone() const;

    Q_INVOKABLE cGridSelectionTabsBackend* createInsertSendGridSelection(int InsertIndex);
    Q_INVOKABLE cGridSelectionTabsBackend* createInsertReturnGridSelection(int InsertIndex);
    /// Which: 0 for priority input 1, 1 for 2.
    Q_INVOKABLE cGridSelectionTabsBackend* createPriorityInputGridSelection(int Which);
    Q_INVOKABLE void gridItemChosen(int gridType, int param1, int param2);
    Q_INVOKABLE QString shouldConfirmGridItemChosen(int gridType, int Param1, int Param2);
    /// Rewrites one popup cell's text, dimming and hover text (insert send and return popups).
    Q_INVOKABLE void updateGridItem(QObject* gridItem, int gridType);
    /// Clears the send and the return (for a stereo left zone, its partner's too).
    Q_INVOKABLE void unassignInsert(int InsertIndex);
    /// Names this and the following zones, one line each, up to the zones in use.
    Q_INVOKABLE void pasteMultiple(QString Text);
    void unassignInsertSend();
    void unassignInsertReturn();
    /// A patch touching the insert changed; a right zone tells its partner too.
    void NotifyInsertsChanged();
    /// The state of one output relative to source: whether it is there, whether another source
    /// holds it, and the text saying which.
    void GetAvailableAssignedStatus(const sAudioSource& source, int patchType, int index, bool& Available,
                                    bool& Assigned, QString& AssignedText) const;

    // Routing: what feeds the zone and where its outputs go.
    /// The popup switching inputs, zones and echo-canceller returns into the zone.
    Q_INVOKABLE cGridSelectionTabsBackend* createMixRoutingGridSelection();
    /// The popup patching output WhichOutput of the zone (0 the full range, then each way) to
    /// physical outputs; null, with a report, for an output the zone does not have.
    Q_INVOKABLE cGridSelectionTabsBackend* createZoneOutputRoutingGridSelection(int WhichOutput);
    /// The changes of a mix routing (type 2) or output routing (types from 4) popup: Params holds
    /// two numbers per entry of RoutingState. A malformed report is refused with a report.
    Q_INVOKABLE void gridItemsChanged(int gridType, QList<int> Params, QList<bool> RoutingState);
    Q_INVOKABLE QString shouldConfirmGridItemsChanged(int WhichOutput, QList<int> Params, QList<bool> RoutingState);
    /// Patches (true) or unpatches to "No Source" (false) each reported destination with output
    /// WhichOutput's source.
    void ApplyRoutingChanges(int WhichOutput, const QList<int>& Params, const QList<bool>& RoutingState);
    /// Where each zone output goes, long form ("Unassigned" for none).
    Q_INVOKABLE QStringList zoneOutputTargets() const;
    /// Short texts of the zone's patched outputs, then (stereo left) the partner's; cached.
    QStringList stripOutputs() const;
    QStringList ZoneOutputTargetsUtil(bool Short) const;
    /// Per zone output: the polarity switch of its one destination, null for none or several.
    Q_INVOKABLE QList<QObject*> zoneOutputPolarityDrivers() const;
    /// The source of output w (0 the full range, then the ways).
    sAudioSource OutputSource(int w) const;
    void InvalidateStripOutputs() { mStripOutputsValid = false; }

    // The crossover.
    /// Frequency driver 0 to 3; any other value gives the fifth.
    Q_INVOKABLE cParamHubCCDriver* xoverFreqNDriver(int Which) const;
    /// The names of the zone's outputs: the full range, then each way's.
    Q_INVOKABLE QStringList zoneOutputs() const;
    /// Asks the unit for a new number of ways (0 to 4; both zones of a stereo pair).
    Q_INVOKABLE void setXOversConfig(int XOvers);
    Q_INVOKABLE int wayNHigherSlope(int WhichXOver) const;
    /// The slope list a way's lower or higher filter offers, in list-index order: "None" first
    /// for way 0's lower and the top way's higher slope.
    Q_INVOKABLE QStringList lowerSlopeNames(int WhichXOver) const;
    Q_INVOKABLE QStringList higherSlopeNames(int WhichXOver) const;
    static QStringList SlopeNames(bool withNone);
    int wayNLowerSlope(int way) const;
    void setWayNLowerSlope(int way, int index);
    void setWayNHigherSlope(int way, int index);
    /// Rebuilds the ways' delay drivers and targets the crossover hub.
    void setXOverDrivers();
    cParamHub* XOverInterHub() const { return mXOverInterHub; }
    cParamHubUBYTEDriver* SlopeDriver(int index) const { return mSlopeDrivers[size_t(index)]; }
    cParamHubBoolDriver* bypassXOversDriver() const { return mBypassXOvers; }
    cParamHubCCDriver* xoverFreq0Driver() const { return mFrequencies[0]; }
    cParamHubCCDriver* xoverFreq1Driver() const { return mFrequencies[1]; }
    cParamHubCCDriver* xoverFreq2Driver() const { return mFrequencies[2]; }
    cParamHubCCDriver* xoverFreq3Driver() const { return mFrequencies[3]; }
    cParamHubCCDriver* xoverFreq4Driver() const { return mFrequencies[4]; }
    int way0LowerSlope() const { return wayNLowerSlope(0); }
    int way1LowerSlope() const { return wayNLowerSlope(1); }
    int way2LowerSlope() const { return wayNLowerSlope(2); }
    int way3LowerSlope() const { return wayNLowerSlope(3); }
    int way0HigherSlope() const { return wayNHigherSlope(0); }
    int way1HigherSlope() const { return wayNHigherSlope(1); }
    int way2HigherSlope() const { return wayNHigherSlope(2); }
    int way3HigherSlope() const { return wayNHigherSlope(3); }
    void setWay0LowerSlope(int index) { setWayNLowerSlope(0, index); }
    void setWay1LowerSlope(int index) { setWayNLowerSlope(1, index); }
    void setWay2LowerSlope(int index) { setWayNLowerSlope(2, index); }
    void setWay3LowerSlope(int index) { setWayNLowerSlope(3, index); }
    void setWay0HigherSlope(int index) { setWayNHigherSlope(0, index); }
    void setWay1HigherSlope(int index) { setWayNHigherSlope(1, index); }
    void setWay2HigherSlope(int index) { setWayNHigherSlope(2, index); }
    void setWay3HigherSlope(int index) { setWayNHigherSlope(3, index); }
    QObject* xover0DelayValueDriver() const;
    QObject* xover1DelayValueDriver() const;
    QObject* xover2DelayValueDriver() const;
    QObject* xover3DelayValueDriver() const;
    QObject* xover0DelayBypassDriver() const;
    QObject* xover1DelayBypassDriver() const;
    QObject* xover2DelayBypassDriver() const;
    QObject* xover3DelayBypassDriver() const;

signals:
    void isStereoLHSChanged();
    void isStereoRHSChanged();
    void priorityInput1Changed();
    void priorityInput2Changed();
    void colourChanged();
    void nameChanged();
    void xOversChanged();
    void outputChangedSignal();
    void groupGainSummaryChanged();
    void inputCrossBackendsChanged();
    void zoneCrossBackendsChanged();
    void expanderCrossBackendsChanged();
    void allActiveCrosspointsChanged();
    void channelConnectionCompletedChanged();
    void roomCombinedChanged();
    void way0LowerSlopeChanged();
    void way0HigherSlopeChanged();
    void way1LowerSlopeChanged();
    void way1HigherSlopeChanged();
    void way2LowerSlopeChanged();
    void way2HigherSlopeChanged();
    void way3LowerSlopeChanged();
    void way3HigherSlopeChanged();
    void xoverDetailsChanged();
    void xoverDelaysAndLimitersChanged();
    void insertLabelsChanged();

public slots:
    void colourChangedSlot();
    void nameChangedSlot();
    void initialLinksCompletedSlot();
    void xoverDetailsChangedPendingSlot();
    void xoverDetailsChangedTimerSlot();
    void allActiveCrosspointsChangedNotify();
    void allActiveCrosspointsChangedApply();

private:
    /// Poll lock held, before the hubs: the blocks' networked objects leave the registry, then
    /// the insert and crossover-level hubs (the crossover hub goes last, with the base).
    void ReleaseBeforeHubs() override;
    /// Poll lock held, after the hubs: the hubs' drivers are forgotten, the EQ's hub, the source
    /// selector, the drivers and the meters leave the registry.
    void ReleaseOwnNetObjects() override;
    /// The number of ways changed: the higher slopes' lists follow it (the top way offers
    /// "None"), the details are coalesced, then xOversChanged.
    void AnnounceXOvers();
    /// The name or its numbering changed: the source selector's names follow, then nameChanged.
    void AnnounceName();
    /// A single-shot timer of ms running slot, child of the zone (made when first due).
    QTimer* SingleShotTimer(int ms, void (cZoneChannelBackend::*slot)());

    std::string UnitObject(const char* format, int number) const;
    /// The zone's insert send as a patch source.
    sAudioSource InsertSend() const;
    cInputChannelBackend* PriorityInput(const cParamHubUBYTEDriver* driver) const;
    static int PriorityValue(const cParamHubUBYTEDriver* driver);

    cConnectedUnit& mUnit;
    const int mZone;
    cZoneChannelBackend* mStereoPartner = nullptr;
    bool mIsStereoLHS = false;
    bool mIsStereoRHS = false;
    int mNumberOfXOvers = 0;
    bool mActive = false;
    bool mLinksRequested = false;
    bool mChannelConnectionCompleted = false;

    cQtSignalSlotMeterDriver* mMeterPostExtIn = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostMatrix = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostPEQ = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostComp = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostFader = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostLimiter = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostGEQ = nullptr;
    cPEQBandDriverInterface* mBandDriverInterface = nullptr;
    cParamHubCCDriver* mFader = nullptr;
    cParamHubBoolDriver* mMute = nullptr;
    cParamHubCCDriver* mTotalGain = nullptr;
    cParamHubCCDriver* mBalance = nullptr;
    cParamHubUBYTEDriver* mColourDriver = nullptr;
    cParamHubStringDriver* mNameDriver = nullptr;
    tDriverPtr<cQtSignalSlotSwitchDriver> mDelayBypass;
    cQtSignalSlotContinuousControllerDriver* mDelayValue = nullptr; // a child
    cSourceSelectorBackend* mSourceSelector = nullptr;
    tNetOwnerPtr<cAmbientCompensatorBackend> mAmbientCompensator;
    // Its networked objects leave the registry with the zone's, its QObject goes with the zone.
    tNetOwnerPtr<cCompressorBackend> mCompressor;
    /// The GEQ form of index (0 the zone's, 1 + way a crossover way's), made on the first ask;
    /// none once the zone has let its networked objects go.
    cGEQFormBackend* GEQForm(size_t index) const;
    mutable std::array<tNetOwnerPtr<cGEQFormBackend>, 1 + kMaxWays> mGEQForms;
    /// The zone's intermediate links were made: a GEQ form or limiter made later links at once.
    bool mIntermediateLinksMade = false;
    /// The limiter of index (0 the zone's, 1 + way a crossover way's), made on the first ask;
    /// none once the zone has let its networked objects go.
    cLimiterBackend* Limiter(size_t index) const;
    mutable std::array<tNetOwnerPtr<cLimiterBackend>, 1 + kMaxWays> mLimiters;
    // The hubs are owned by the base (cHubBackend); these are null once it has let go of them.
    cParamHub* mInsertHub = nullptr;
    cParamHubBoolDriver* mInsertAssigned = nullptr;
    cParamHubBoolDriver* mInsertBypass = nullptr;
    cParamHubUBYTEDriver* mInsertLevel = nullptr;
    cGroupMembershipDrivers mGroups;
    cParamHub* mXOverLevelsHub = nullptr;
    std::array<cParamHubCCDriver*, kXOverLevelWays> mXOverGain{};
    std::array<cParamHubBoolDriver*, kXOverLevelWays> mXOverPolarity{};
    cParamHubUBYTEDriver* mPriorityInput1 = nullptr;
    cParamHubUBYTEDriver* mPriorityInput2 = nullptr;
    cParamHubSWORDDriver* mPriorityReduction1 = nullptr;
    cParamHubSWORDDriver* mPriorityReduction2 = nullptr;
    cParamHubMultiValDriver* mRoomCombined = nullptr;
    cParamHub* mXOverInterHub = nullptr;
    std::array<cParamHubUBYTEDriver*, 2 * kMaxWays> mSlopeDrivers{};
    std::array<cParamHubCCDriver*, kMaxWays + 1> mFrequencies{};
    cParamHubBoolDriver* mBypassXOvers = nullptr;
    std::array<tDriverPtr<cQtSignalSlotContinuousControllerDriver>, kMaxWays> mWayDelayValues; // children too
    std::array<tDriverPtr<cQtSignalSlotSwitchDriver>, kMaxWays> mWayDelayBypasses;
    bool mXOverDetailsPending = false;
    QTimer* mXOverDetailsTimer = nullptr;
    QList<cZoneCrosspoint*> mInputCrossBackends;
    QList<cZoneCrosspoint*> mZoneCrossBackends;
    QList<cZoneCrosspoint*> mExpanderCrossBackends;
    QList<QObject*> mActiveCrosspoints;
    // The kind of each of mActiveCrosspoints.
    QList<cZoneCrosspoint::eKind> mActiveKinds;
    mutable QStringList mStripOutputsCache;
    mutable bool mStripOutputsValid = false;
    bool mCrosspointsPending = false;
    /// SetCrosspointBackends has run: changes of the crosspoints refresh the active list.
    bool mCrosspointsListed = false;
    QTimer* mCrosspointTimer = nullptr;
};
