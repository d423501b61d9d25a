#pragma once

#include "Common/ChannelMapper/AudioSource.h"
#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/Channels/GroupMembershipDrivers.h"
#include "SystemManager/Core/AdaptingDrivers.h"
#include "SystemManager/Core/ChannelName.h"
#include "SystemManager/Core/HubBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ProcessingChannel.h"
#include "VNNet/Core/VNTypes.h"

#include <QtGui/QColor>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <QtCore/QByteArray>

#include <array>
#include <string>

class cCompressorBackend;
class cGridSelectionTabsBackend;
class cGateBackend;
class cInputChannelBackend;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubStringDriver;
class cParamHubUBYTEDriver;
class cPEQBandDriverInterface;
class cQtIntegerSwitchDriver;
class cQtSignalSlotContinuousControllerDriver;
class cQtSignalSlotMeterDriver;
class cQtSignalSlotSwitchDriver;
class cConnectedUnit;
class QTimer;

/// The pad or the phantom power of a channel's mic pre as QML edits it: reads the channel's own
/// hub driver, writes it and, for a stereo-left channel, the partner's too. Child of its backend.
/// The hub driver tells it of each change by a plain call (it follows the driver).
class cMicPreBoolAdaptingDriver : public cAdaptingBoolDriver, private cParamHubBoolFollower
{
    Q_OBJECT

public:
    /// method: the mic-pre hub parameter (pad or phantom power).
    cMicPreBoolAdaptingDriver(cInputChannelBackend& backend, UWORD method);

    bool ReadValue() const override;
    void WriteValue(bool value) override;

private:
    void FollowedChanged() override;

    cInputChannelBackend& mBackend;
    const UWORD mMethod;
};

/// The mic-pre gain as QML edits it, the same way for a stereo pair.
class cMicPreGainAdaptingDriver : public cAdaptingCCDriver
{
    Q_OBJECT

public:
    explicit cMicPreGainAdaptingDriver(cInputChannelBackend& backend);

    int ReadValue() const override;
    void WriteValue(int value) override;

private:
    cInputChannelBackend& mBackend;
};

/// What an input strip needs of one zone-input crosspoint: whether it is assigned, its zone, and
/// whether that zone is a stereo pair's right half, with signals when either changes. The
/// crosspoint backends derive from it; GUI thread.
class cInputCrosspoint : public cQObjectCppOwned
{
    Q_OBJECT

public:
    using cQObjectCppOwned::cQObjectCppOwned;

    /// Asks the crosspoint to tell strip by a plain call when its on switch or zone right-half
    /// flag changes; false: it only signals, and the strip connects to its signals.
    virtual bool ListIn(cInputChannelBackend* strip)
    {
        static_cast<void>(strip);
        return false;
    }
    virtual bool IsAssigned() const = 0;
    virtual int ZoneNumber() const = 0;
    virtual bool IsZoneStereoRHS() const = 0;
    /// The crosspoint's gain and mute drivers are made once the strip has linked.
    virtual void ConfirmAdditionalDrivers() = 0;
    /// Switches the crosspoint on or off at the unit.
    virtual void SetAssigned(bool assigned) = 0;

signals:
    void assignStatusChanged();
    void isStereoRHSChanged();
};

/// The editor's model of one input channel strip of the connected unit: its controls as drivers
/// linked to the unit's objects (mic pre, SRC bypass, polarity, trim, EQ, delay, meters, fader and
/// mute, stereo image, direct output, inserts), its name, colour, source and stereo pairing. Made
/// by the system manager (its QObject parent) for each unit input, native ownership; GUI thread.
/// Links to the unit's intermediates wait for the first show (becameVisible). Its group-membership
/// drivers tell it of their changes by a plain call (it is their watcher) rather than through a Qt
/// connection each.
class cInputChannelBackend : public cQObjectCppOwned, public cHubBackend, public cProcessingInput
{
    Q_OBJECT
    Q_PROPERTY(int channelNumber READ channelNumber CONSTANT)
    /// The longest name the unit keeps for the channel.
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)
    Q_PROPERTY(bool isStereoLHS READ isStereoLHS NOTIFY isStereoLHSChanged)
    Q_PROPERTY(bool isStereoRHS READ isStereoRHS NOTIFY isStereoRHSChanged)
    Q_PROPERTY(bool isInputChannel READ isInputChannel CONSTANT)
    Q_PROPERTY(bool isZoneChannel READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneInputCross READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneZoneCross READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isZoneExpanderCross READ isOtherKind CONSTANT)
    Q_PROPERTY(bool isGroup READ isOtherKind CONSTANT)
    Q_PROPERTY(QString sourceString READ sourceString NOTIFY sourceStringChanged)
    Q_PROPERTY(bool micPreActive READ micPreActive NOTIFY micPreActiveChanged)
    Q_PROPERTY(cAdaptingBoolDriver* micPrePadDriver READ micPrePadDriver CONSTANT)
    Q_PROPERTY(cAdaptingBoolDriver* micPre48VDriver READ micPre48VDriver CONSTANT)
    Q_PROPERTY(cAdaptingCCDriver* micPreGainDriver READ micPreGainDriver CONSTANT)
    Q_PROPERTY(bool isAES READ isAES NOTIFY isAESChanged)
    Q_PROPERTY(cQtSignalSlotSwitchDriver* srcBypassDriver READ srcBypassDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotSwitchDriver* polarityDriver READ polarityDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* trimDriver READ trimDriver CONSTANT)
    Q_PROPERTY(cPEQBandDriverInterface* bandDriverInterface READ bandDriverInterface NOTIFY isStereoRHSChanged)
    Q_PROPERTY(cQtSignalSlotSwitchDriver* delayBypassDriver READ delayBypassDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* delayValueDriver READ delayValueDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterDriver READ meterDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* rhsMeterDriver READ rhsMeterDriver NOTIFY isStereoLHSChanged)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostFaderDriver READ meterDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostDigitalAttenDriver READ meterPostDigitalAttenDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostPEQDriver READ meterPostPEQDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostCompDriver READ meterPostCompDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterPostDelayDriver READ meterPostDelayDriver CONSTANT)
    Q_PROPERTY(cInputChannelBackend* stereoRHSBackend READ stereoRHSBackend NOTIFY isStereoLHSChanged)
    Q_PROPERTY(cParamHubBoolDriver* muteSwitchDriver READ muteSwitchDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* faderDriver READ faderDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* totalGainDriver READ totalGainDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* priorityDepthDriver READ priorityDepthDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* priorityReleaseDriver READ priorityReleaseDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* priorityThresholdDriver READ priorityThresholdDriver CONSTANT)
    Q_PROPERTY(QColor colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(int colourIndex READ colourIndex WRITE setColourIndex NOTIFY colourChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString numberedName READ numberedName NOTIFY nameChanged)
    Q_PROPERTY(cQtIntegerSwitchDriver* stereoImageModeDriver READ stereoImageModeDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* stereoImageWidthDriver READ stereoImageWidthDriver CONSTANT)
    Q_PROPERTY(QList<QObject*> inputCrossBackends READ inputCrossBackends NOTIFY inputCrossBackendsChanged)
    Q_PROPERTY(QList<QObject*> activeCrosspoints READ activeCrosspoints NOTIFY activeCrosspointsChanged)
    Q_PROPERTY(cGateBackend* gateBackend READ gateBackend CONSTANT)
    Q_PROPERTY(cCompressorBackend* compressorBackend READ compressorBackend CONSTANT)
    Q_PROPERTY(cQtSignalSlotContinuousControllerDriver* directOutLevelDriver READ directOutLevelDriver CONSTANT)
    Q_PROPERTY(cParamHubUBYTEDriver* insertAOperatingLevelDriver READ insertAOperatingLevelDriver CONSTANT)
    Q_PROPERTY(cParamHubUBYTEDriver* insertBOperatingLevelDriver READ insertBOperatingLevelDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* insertABypassDriver READ insertABypassDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* insertBBypassDriver READ insertBBypassDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* insertAAssignedStatus READ insertAAssignedStatus CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* insertBAssignedStatus READ insertBAssignedStatus CONSTANT)
    Q_PROPERTY(QObject* ammInputBackend READ ammInputBackend NOTIFY ammInputBackendChanged)
    Q_PROPERTY(QObject* aecChannelInsertA READ aecChannelInsertA NOTIFY insertsChanged)
    Q_PROPERTY(QObject* aecChannelInsertB READ aecChannelInsertB NOTIFY insertsChanged)
    Q_PROPERTY(bool channelConnectionCompleted READ channelConnectionCompleted NOTIFY channelConnectionCompletedChanged)
    Q_PROPERTY(QString groupGainSummary READ groupGainSummary NOTIFY groupGainSummaryChanged)
    Q_PROPERTY(QStringList insertLevelNames READ insertLevelNames CONSTANT)
    Q_PROPERTY(QString insertASendLabel READ insertASendLabel NOTIFY insertsChanged)
    Q_PROPERTY(QString insertBSendLabel READ insertBSendLabel NOTIFY insertsChanged)
    Q_PROPERTY(bool insertASendAssigned READ insertASendAssigned NOTIFY insertsChanged)
    Q_PROPERTY(bool insertBSendAssigned READ insertBSendAssigned NOTIFY insertsChanged)
    Q_PROPERTY(QString insertAReturnLabel READ insertAReturnLabel NOTIFY insertsChanged)
    Q_PROPERTY(QString insertBReturnLabel READ insertBReturnLabel NOTIFY insertsChanged)
    Q_PROPERTY(bool insertAReturnAssigned READ insertAReturnAssigned NOTIFY insertsChanged)
    Q_PROPERTY(bool insertBReturnAssigned READ insertBReturnAssigned NOTIFY insertsChanged)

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
    /// Crosspoint changes within this long give one rebuild of activeCrosspoints.
    static constexpr int kCrosspointRefreshMs = 20;
    // Ranges of the strip's controls (16-bit codes).
    static constexpr UWORD kTrimMin = 0x6800;       // -24 dB
    static constexpr UWORD kTrimMax = 0x9800;       // +24 dB
    static constexpr UWORD kFaderMin = 0x4400;      // -60 dB, off
    static constexpr UWORD kFaderMax = 0x8A00;      // +10 dB
    static constexpr UWORD kMicPreGainMin = 0x8500; // +5 dB
    static constexpr UWORD kMicPreGainMax = 0xBC00; // +60 dB
    static constexpr UWORD kStereoWidthMax = 100;
    // Mic-pre hub parameters.
    static constexpr UWORD kMicPreGainMethod = 4097;
    static constexpr UWORD kMicPrePhantomMethod = 4099;
    static constexpr UWORD kMicPrePadMethod = 4100;
    static constexpr UWORD kMicPreHubParameters = 6;
    // "Mixer" parameters of input n.
    static constexpr UWORD kFaderBase = 0x7000;
    static constexpr UWORD kMuteBase = 0x7080;
    static constexpr UWORD kTotalGainBase = 0x70C0;
    static constexpr UWORD kGroupBase = 0x72E0;
    // "SM Meter Repeater" parameter bases of the five meter taps.
    static constexpr UWORD kMeterPostDigitalAtten = 4104;
    static constexpr UWORD kMeterPostPEQ = 4168;
    static constexpr UWORD kMeterPostComp = 4232;
    static constexpr UWORD kMeterPostDelay = 4296;
    static constexpr UWORD kMeterPostFader = 4680;

    /// leftNeighbour: the backend of channel - 1 for an odd channel (the pair's left half), else
    /// null; the two become each other's partners. Takes the poll lock for what it registers.
    cInputChannelBackend(cConnectedUnit& unit, int channel, cInputChannelBackend* leftNeighbour);
    ~cInputChannelBackend() override;

    /// Takes the poll lock: every networked object of the strip leaves the registry at once
    /// (UnregisterNetObjects); the QObjects go with the backend. Called again, or by the
    /// destructor, it does nothing.
    void ReleaseNetObjects();

    // Sources.
    /// Reads the channel's patched source from the channel-mapper manager and applies it.
    void InitialiseSource();
    /// A source the unit reported for this channel.
    void SetSourceFromNW(int sourceType, int sourceNumber);
    /// Patches the channel to source through the channel-mapper manager, then applies it.
    void SetSource(sAudioSource source);
    /// Follows a source: the SRC-bypass link, the mic-pre target and the source's signals.
    void SetSourceShared(sAudioSource source);
    /// Points the mic-pre hub at the preamplifier that feeds the channel, or at nothing.
    void HandleMicPreLinks();
    bool SourceHasMicPre(const sAudioSource& source) const;
    bool SourceIsAES(const sAudioSource& source) const;
    sAudioSource Source() const { return mSource; }
    /// The strip's label of a source, the stereo form naming both channels.
    static QString SourceString(const sAudioSource& source, bool stereo);

    // Stereo.
    void SetStereoLHS(bool stereo);
    void SetStereoRHS(bool stereo);
    cInputChannelBackend* StereoPartner() const { return mStereoPartner; }

    // Links.
    void CreateIntermediateLinks();
    void CreateDirectOutLink(UBYTE remove);
    void CreateRHSDirectOutLink(UBYTE remove);
    void CreateDelayLinks();
    /// The width and mode links to the pair's stereo image (a left half only), or their removal.
    void CreateStereoImageLinks(UBYTE remove = 0);
    bool LinksCreated() const { return mLinksCreated; }
    /// Once per QML show or background link; the argument is not used.
    Q_INVOKABLE void becameVisible(bool ShowBusy);
    /// insertsChanged here and, for a right half, on its partner.
    void NotifyInsertsChanged();

    // Crosspoints.
    /// The strip's zone-input crosspoints, one per mix in mix order; wired to refresh the active
    /// list, which is then built.
    void SetCrosspointBackends(const QList<cInputCrosspoint*>& crosspoints);
    void SetActiveCrosspoints();

    // Properties.
    int channelNumber() const override { return mChannel; }
    bool isStereoLHS() const override { return mIsStereoLHS; }
    bool isStereoRHS() const override { return mIsStereoRHS; }
    bool isInputChannel() const { return true; }
    bool isOtherKind() const { return false; }
    QString sourceString() const { return SourceString(mSource, mIsStereoLHS); }
    bool micPreActive() const { return SourceHasMicPre(mSource); }
    bool isAES() const { return SourceIsAES(mSource); }
    cAdaptingBoolDriver* micPrePadDriver() const { return mMicPrePadAdapter; }
    cAdaptingBoolDriver* micPre48VDriver() const { return mMicPre48VAdapter; }
    cAdaptingCCDriver* micPreGainDriver() const { return mMicPreGainAdapter; }
    cQtSignalSlotSwitchDriver* srcBypassDriver() const;
    cQtSignalSlotSwitchDriver* polarityDriver() const;
    cQtSignalSlotContinuousControllerDriver* trimDriver() const;
    cPEQBandDriverInterface* bandDriverInterface() const;
    cQtSignalSlotSwitchDriver* delayBypassDriver() const;
    cQtSignalSlotContinuousControllerDriver* delayValueDriver() const;
    cQtSignalSlotMeterDriver* meterDriver() const;
    cQtSignalSlotMeterDriver* rhsMeterDriver() const;
    cQtSignalSlotMeterDriver* meterPostDigitalAttenDriver() const;
    cQtSignalSlotMeterDriver* meterPostPEQDriver() const;
    cQtSignalSlotMeterDriver* meterPostCompDriver() const;
    cQtSignalSlotMeterDriver* meterPostDelayDriver() const;
    cInputChannelBackend* stereoRHSBackend() const;
    cParamHubBoolDriver* muteSwitchDriver() const;
    cParamHubCCDriver* faderDriver() const;
    cParamHubCCDriver* totalGainDriver() const;
    /// The input's priority-ducking drivers, the priority ducker hub's (null without the hub).
    cParamHubCCDriver* priorityDepthDriver() const { return mPriorityDepth; }
    cParamHubCCDriver* priorityReleaseDriver() const { return mPriorityRelease; }
    cParamHubCCDriver* priorityThresholdDriver() const { return mPriorityThreshold; }
    QColor colour() const override;
    int colourIndex() const;
    void setColourIndex(int index);
    QString name() const override;
    /// Cut to its first 8 characters and sent to the unit; a text with a character the unit cannot
    /// keep is refused (nameRefusal) and sends nothing.
    void setName(const QString& text);
    QString numberedName() const override;
    cQtIntegerSwitchDriver* stereoImageModeDriver() const;
    cQtSignalSlotContinuousControllerDriver* stereoImageWidthDriver() const;
    QList<QObject*> inputCrossBackends() const;
    QList<QObject*> activeCrosspoints() const { return mActiveCrosspoints; }
    cQtSignalSlotContinuousControllerDriver* directOutLevelDriver() const;
    cGateBackend* gateBackend() const;
    cCompressorBackend* compressorBackend() const;
    cCompressorBackend* CompressorBackend() const { return mCompressor.get(); }
    cGateBackend* GateBackend() const { return mGate.get(); }
    cParamHubBoolDriver* GateBypassDriver() const override;
    cParamHubUBYTEDriver* insertAOperatingLevelDriver() const override;
    cParamHubUBYTEDriver* insertBOperatingLevelDriver() const override;
    cParamHubBoolDriver* insertABypassDriver() const override;
    cParamHubBoolDriver* insertBBypassDriver() const override;
    cParamHubBoolDriver* insertAAssignedStatus() const;
    cParamHubBoolDriver* insertBAssignedStatus() const;
    bool channelConnectionCompleted() const { return mChannelConnectionCompleted; }
    /// The input's automatic-mic-mixer backend (null while there is none).
    QObject* ammInputBackend() const { return mAMMInputBackend; }
    /// Set by the AMM input backend of this input (null when it goes); emits ammInputBackendChanged.
    void SetAMMInputBackend(QObject* backend) override;
    /// The echo-cancellation channel whose near end (A) or far end (B) this input is; null
    /// without one or without echo cancellation.
    QObject* aecChannelInsertA() const;
    QObject* aecChannelInsertB() const;
    /// The insert (0 A, 1 B) no longer feeds any destination and returns nothing: every patch
    /// fed by its send and its return go to no source.
    Q_INVOKABLE void unassignInsert(int insert) override;
    QObject* StripObject() override { return this; }
    /// insertsChanged, on this strip only.
    void AnnounceInsertsChanged() override { emit insertsChanged(); }

    // The strip's popups: source, routing into the zones, insert sends and returns.
    /// Popup grid types, passed back by QML.
    enum eGridType
    {
        eSourceGrid = 0, ///< the source selector and the mix routing
        eInsertASendGrid = 1,
        eInsertBSendGrid = 2,
        eInsertAReturnGrid = 3,
        eInsertBReturnGrid = 4,
    };
    /// The source selector: patches this channel (and a stereo partner) to one source.
    Q_INVOKABLE cGridSelectionTabsBackend* createSourceSelectGrid();
    /// Which zones the channel is routed into, one cell per zone.
    Q_INVOKABLE cGridSelectionTabsBackend* createMixRoutingGridSelection();
    /// InsertIndex 0 for A, 1 for B.
    Q_INVOKABLE cGridSelectionTabsBackend* createInsertSendGridSelection(int InsertIndex);
    Q_INVOKABLE cGridSelectionTabsBackend* createInsertReturnGridSelection(int InsertIndex);
    /// One choice of a popup by its cell's parameters; grid types outside 0 to 4 change nothing.
    Q_INVOKABLE void gridItemChosen(int gridType, int param1, int param2);
    /// The routing popup's changed cells: zone numbers and their new states. Refused, reported,
    /// when the lists differ in length or a zone number is not one of the strip's crosspoints.
    Q_INVOKABLE void gridItemsChanged(int gridType, QList<int> zones, QList<bool> states);
    /// Refreshes one cell's availability (source cells) or text, dimming and hover text (sends).
    Q_INVOKABLE void updateGridItem(QObject* gridItem, int gridType);
    /// The warning before an insert send takes an output; empty when none is needed.
    Q_INVOKABLE QString shouldConfirmGridItemChosen(int gridType, int Param1, int Param2);
    /// Names this and the following inputs, one line each, up to the last input.
    Q_INVOKABLE void pasteMultiple(QString Text);
    /// The inserts' operating levels by their code, as the zone strip names them.
    static QStringList insertLevelNames();
    /// The groups acting on the channel, at most five lines, muted ones first; empty without any.
    QString groupGainSummary() const;
    // The inserts' labels and flags (insert 0 A, 1 B), read from the patch tables every time.
    QString insertSendLabel(int insert) const;
    bool insertSendAssigned(int insert) const;
    QString insertReturnLabel(int insert) const;
    bool insertReturnAssigned(int insert) const;
    QString insertASendLabel() const { return insertSendLabel(0); }
    QString insertBSendLabel() const { return insertSendLabel(1); }
    bool insertASendAssigned() const { return insertSendAssigned(0); }
    bool insertBSendAssigned() const { return insertSendAssigned(1); }
    QString insertAReturnLabel() const { return insertReturnLabel(0); }
    QString insertBReturnLabel() const { return insertReturnLabel(1); }
    bool insertAReturnAssigned() const { return insertReturnAssigned(0); }
    bool insertBReturnAssigned() const { return insertReturnAssigned(1); }
    /// The state of a destination towards source (see nPatchPopups::DestinationStatus); true
    /// when the destination carries source.
    bool GetAvailableAssignedStatus(const sAudioSource& source, int patchType, int index, bool& Available,
                                    bool& Assigned, QString& AssignedText) const;
    /// Every output fed by the insert's send goes to no source.
    void unassignInsertSend(int insert);
    /// The insert's return (a stereo left channel's and its partner's) goes to no source.
    void unassignInsertReturn(int insert);
    /// The insert's send of this channel as a patch source.
    sAudioSource InsertSend(int insert) const;
    /// Echo-canceller outputs are not offered as insert destinations.
    static constexpr bool allowAECDirectRouting() { return false; }

    // The hubs and drivers, for the adapting drivers and for tests.
    cParamHub* MicPreHub() const { return mMicPreHub; }
    cParamHubBoolDriver* MicPrePadHubDriver() const { return mMicPrePad; }
    cParamHubBoolDriver* MicPre48VHubDriver() const { return mMicPre48V; }
    cParamHubCCDriver* MicPreGainHubDriver() const { return mMicPreGain; }
    cParamHub* InsertHub(bool insertB) const { return insertB ? mInsertBHub : mInsertAHub; }
    cParamHubBoolDriver* GroupDriver(int group) const { return mGroups.Driver(group); }
    bool SRCBypassLinked() const { return mSRCBypassLinked; }
    /// The single-shot timer behind the crosspoint refresh (for tests: whether it runs); null
    /// until a refresh is first due.
    const QTimer* CrosspointTimer() const { return mCrosspointTimer; }
    /// The digital input object that carries a source's SRC bypass; empty, reported, for a
    /// source that is no digital input.
    static QByteArray DigitalInputObjectName(const sAudioSource& source);

signals:
    void isAESChanged();
    void sourceStringChanged();
    void micPreActiveChanged();
    void isStereoLHSChanged();
    void isStereoRHSChanged();
    void colourChanged();
    void nameChanged();
    void activeCrosspointsChanged();
    void inputCrossBackendsChanged();
    void insertsChanged();
    void groupGainSummaryChanged();
    void ammInputBackendChanged();
    void channelConnectionCompletedChanged();

public slots:
    void colourChangedSlot();
    void nameChangedSlot();
    void activeCrosspointsChangedNotify();
    void activeCrosspointsChangedApply();
    void audioSourceInputTypesChangedSlot();
    void initialLinksCompletedSlot();

private:
    /// Poll lock held, after the hubs: the hubs' drivers are forgotten, the EQ's hub and the
    /// strip's drivers and meters leave the registry.
    void ReleaseOwnNetObjects() override;
    /// The connected unit's path of a numbered object ("...%02d" with the channel plus offset).
    std::string UnitObject(const char* format, int number) const;
    /// Links (or unlinks) the SRC bypass to the digital input of source; false when it has none.
    bool LinkSRCBypass(const sAudioSource& source, UBYTE remove);
    /// The strip's links are complete: it says so, and tells the system manager.
    void ReportConnectionCompleted();

    cConnectedUnit& mUnit;
    const int mChannel;
    cInputChannelBackend* mStereoPartner = nullptr;
    bool mIsStereoLHS = false;
    bool mIsStereoRHS = false;
    sAudioSource mSource = kNoAudioSource;
    bool mSRCBypassLinked = false;
    bool mLinksCreated = false;
    bool mChannelConnectionCompleted = false;
    bool mCrosspointRefreshPending = false;

    // The hubs are owned by the base (cHubBackend); these are null once it has let go of them.
    cParamHub* mMicPreHub = nullptr;
    cParamHubBoolDriver* mMicPrePad = nullptr;
    cParamHubBoolDriver* mMicPre48V = nullptr;
    cParamHubCCDriver* mMicPreGain = nullptr;
    cMicPreBoolAdaptingDriver* mMicPrePadAdapter = nullptr;
    cMicPreBoolAdaptingDriver* mMicPre48VAdapter = nullptr;
    cMicPreGainAdaptingDriver* mMicPreGainAdapter = nullptr;
    tDriverPtr<cQtSignalSlotSwitchDriver> mSRCBypass;
    tDriverPtr<cQtSignalSlotSwitchDriver> mPolarity;
    tDriverPtr<cQtSignalSlotContinuousControllerDriver> mTrim;
    tDriverPtr<cQtSignalSlotSwitchDriver> mDelayBypass;
    tDriverPtr<cQtSignalSlotContinuousControllerDriver> mDelayValue;
    cQtSignalSlotMeterDriver* mMeterPostPEQ = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostDigitalAtten = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostComp = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostDelay = nullptr;
    cQtSignalSlotMeterDriver* mMeterPostFader = nullptr;
    cPEQBandDriverInterface* mBandDriverInterface = nullptr;
    cParamHubCCDriver* mFader = nullptr;
    cParamHubBoolDriver* mMute = nullptr;
    cParamHubCCDriver* mTotalGain = nullptr;
    cParamHubCCDriver* mPriorityDepth = nullptr;
    cParamHubCCDriver* mPriorityRelease = nullptr;
    cParamHubCCDriver* mPriorityThreshold = nullptr;
    tDriverPtr<cQtSignalSlotContinuousControllerDriver> mStereoWidth;
    tDriverPtr<cQtIntegerSwitchDriver> mStereoMode;
    cParamHubUBYTEDriver* mColourDriver = nullptr;
    cParamHubStringDriver* mNameDriver = nullptr;
    // Released when the strip goes (not with its own networked objects), as the unit has
    // always seen them go.
    tNetOwnerPtr<cGateBackend> mGate;
    tNetOwnerPtr<cCompressorBackend> mCompressor;
    cParamHub* mInsertAHub = nullptr;
    cParamHub* mInsertBHub = nullptr;
    cParamHubBoolDriver* mInsertAAssigned = nullptr;
    cParamHubBoolDriver* mInsertABypass = nullptr;
    cParamHubUBYTEDriver* mInsertALevel = nullptr;
    cParamHubBoolDriver* mInsertBAssigned = nullptr;
    cParamHubBoolDriver* mInsertBBypass = nullptr;
    cParamHubUBYTEDriver* mInsertBLevel = nullptr;
    cQtSignalSlotContinuousControllerDriver* mDirectOutLevel = nullptr;
    cGroupMembershipDrivers mGroups;
    QList<cInputCrosspoint*> mInputCrossBackends;
    QList<QObject*> mActiveCrosspoints;
    QTimer* mCrosspointTimer = nullptr;
    QPointer<QObject> mAMMInputBackend;
};
