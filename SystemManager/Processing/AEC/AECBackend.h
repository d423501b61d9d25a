#pragma once

#include "Common/ChannelMapper/AudioSource.h"
#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/Core/HubBackend.h"

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QString>

#include <vector>

class cAECBackend;
class cConnectedUnit;
class cGridSelectionTabsBackend;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cProcessingInput;
class cQtSignalSlotMeterDriver;

/// One echo-cancellation channel of the unit: its settings (a hub on "AEC Channel %d"), its two
/// meters, and its near-end and far-end inputs and multi-mic group as the patch table reads them.
/// Owned by the AEC backend; GUI thread.
class cAECChannelBackend : public cQObjectCppOwned, public cHubBackend
{
    Q_OBJECT
    Q_PROPERTY(int channelNumber READ channelNumber CONSTANT)
    Q_PROPERTY(QObject* nearEndInputChannel READ nearEndInputChannel NOTIFY nearEndInputChannelChanged)
    Q_PROPERTY(QObject* farEndInputChannel READ farEndInputChannel NOTIFY farEndInputChannelChanged)
    Q_PROPERTY(cParamHubBoolDriver* agcToggleDriver READ agcToggleDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* farEndTrimDriver READ farEndTrimDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* adaptiveFilterLevelDriver READ adaptiveFilterLevelDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* comfortNoiseLevelDriver READ comfortNoiseLevelDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* adaptiveFilterToggleDriver READ adaptiveFilterToggleDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* gateToggleDriver READ gateToggleDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* nlpToggleDriver READ nlpToggleDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* nlpLevelDriver READ nlpLevelDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* noiseReductionToggleDriver READ noiseReductionToggleDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* noiseReductionLevelDriver READ noiseReductionLevelDriver CONSTANT)
    Q_PROPERTY(QObject* multiMicRoot READ multiMicRoot NOTIFY multiMicChanged)
    Q_PROPERTY(bool isMultiMic READ isMultiMic NOTIFY multiMicChanged)
    Q_PROPERTY(QList<int> multiMicAECs READ multiMicAECs NOTIFY multiMicChanged)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterSendDriver READ meterSendDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterReturnDriver READ meterReturnDriver CONSTANT)
    Q_PROPERTY(bool hasWarning READ hasWarning NOTIFY hasWarningChanged)
    Q_PROPERTY(QString warning READ warning NOTIFY hasWarningChanged)

public:
    static constexpr UWORD kHubParameters = 26;
    // "SM Meter Repeater" parameters of channel c: base + 4c.
    static constexpr UWORD kMeterSendBase = 5655;
    static constexpr UWORD kMeterReturnBase = 5656;
    // The channel object's parameters.
    static constexpr UWORD kAGCToggleMethod = 4096;
    static constexpr UWORD kFarEndTrimMethod = 4097;
    static constexpr UWORD kAdaptiveFilterLevelMethod = 4100;
    static constexpr UWORD kComfortNoiseLevelMethod = 4103;
    static constexpr UWORD kAdaptiveFilterToggleMethod = 4104;
    static constexpr UWORD kGateToggleMethod = 4105;
    static constexpr UWORD kNLPToggleMethod = 4113;
    static constexpr UWORD kNLPLevelMethod = 4114;
    static constexpr UWORD kNoiseReductionToggleMethod = 4115;
    static constexpr UWORD kNoiseReductionLevelMethod = 4116;

    cAECChannelBackend(cConnectedUnit& unit, cAECBackend& backend, int channel);
    ~cAECChannelBackend() override;

    int channelNumber() const { return mChannel; }
    QObject* nearEndInputChannel() const;
    QObject* farEndInputChannel() const;
    cProcessingInput* NearEnd() const { return mNearEnd; }
    cProcessingInput* FarEnd() const { return mFarEnd; }
    cParamHubBoolDriver* agcToggleDriver() const { return mAGCToggle; }
    cParamHubCCDriver* farEndTrimDriver() const { return mFarEndTrim; }
    cParamHubCCDriver* adaptiveFilterLevelDriver() const { return mAdaptiveFilterLevel; }
    cParamHubCCDriver* comfortNoiseLevelDriver() const { return mComfortNoiseLevel; }
    cParamHubBoolDriver* adaptiveFilterToggleDriver() const { return mAdaptiveFilterToggle; }
    cParamHubBoolDriver* gateToggleDriver() const { return mGateToggle; }
    cParamHubBoolDriver* nlpToggleDriver() const { return mNLPToggle; }
    cParamHubCCDriver* nlpLevelDriver() const { return mNLPLevel; }
    cParamHubBoolDriver* noiseReductionToggleDriver() const { return mNoiseReductionToggle; }
    cParamHubCCDriver* noiseReductionLevelDriver() const { return mNoiseReductionLevel; }
    QObject* multiMicRoot() const;
    bool isMultiMic() const { return multiMicAECs().size() >= 2; }
    QList<int> multiMicAECs() const;
    cQtSignalSlotMeterDriver* meterSendDriver() const { return mMeterSend; }
    cQtSignalSlotMeterDriver* meterReturnDriver() const { return mMeterReturn; }
    bool hasWarning() const { return !mWarning.isEmpty(); }
    QString warning() const { return mWarning; }
    cParamHub* Hub() const { return mHub; }

    Q_INVOKABLE cGridSelectionTabsBackend* createNearEndSelectGrid();
    Q_INVOKABLE cGridSelectionTabsBackend* createFarEndSelectGrid();
    Q_INVOKABLE cGridSelectionTabsBackend* createAddMultiMicSelectGrid();
    Q_INVOKABLE void gridItemChosen(int Grid, int Param1, int Param2);
    Q_INVOKABLE QString shouldConfirmGridItemChosen(int Grid, int Param1, int Param2);
    Q_INVOKABLE void unassignNearFar();
    Q_INVOKABLE void unassignAllMultiMic();

    /// Reads the near and far ends back from the patch table.
    void NotifyInsertsChanged();
    void CheckForWarnings();

signals:
    void nearEndInputChannelChanged();
    void farEndInputChannelChanged();
    void multiMicChanged();
    void hasWarningChanged();

public slots:
    void nearGateStatusChangedSlot();

private:
    /// Poll lock held: the near end's gate is no longer watched, before the hub goes.
    void ReleaseBeforeHubs() override;
    /// Poll lock held: the meters leave the registry after the hub.
    void ReleaseOwnNetObjects() override;

    cGridSelectionTabsBackend* createSelectGrid(int current, bool nearEnd);

    cConnectedUnit& mUnit;
    cAECBackend& mBackend;
    const int mChannel;
    cParamHub* mHub = nullptr;
    cParamHubBoolDriver* mAGCToggle = nullptr;
    cParamHubCCDriver* mFarEndTrim = nullptr;
    cParamHubCCDriver* mAdaptiveFilterLevel = nullptr;
    cParamHubCCDriver* mComfortNoiseLevel = nullptr;
    cParamHubBoolDriver* mAdaptiveFilterToggle = nullptr;
    cParamHubBoolDriver* mGateToggle = nullptr;
    cParamHubBoolDriver* mNLPToggle = nullptr;
    cParamHubCCDriver* mNLPLevel = nullptr;
    cParamHubBoolDriver* mNoiseReductionToggle = nullptr;
    cParamHubCCDriver* mNoiseReductionLevel = nullptr;
    cQtSignalSlotMeterDriver* mMeterSend = nullptr;
    cQtSignalSlotMeterDriver* mMeterReturn = nullptr;
    cProcessingInput* mNearEnd = nullptr;
    cProcessingInput* mFarEnd = nullptr;
    QMetaObject::Connection mNearGateConnection;
    QString mWarning;
};

/// The unit's echo-cancellation channels: assigns inputs to them by patching the inputs' inserts
/// to the channels' inputs and outputs in the unit's channel mapper, and reads the assignment
/// back from the patch table whenever the patching changes. Made by the per-unit object graph
/// when the unit has AEC channels, released with UnregisterAndDeleteLater. GUI thread.
class cAECBackend : public cQObjectCppOwned, public cHubBackend
{
    Q_OBJECT

public:
    /// channels: the unit's number of AEC channels. Poll lock held (or taken).
    cAECBackend(cConnectedUnit& unit, int channels, QObject* parent = nullptr);
    ~cAECBackend() override;

    int NumberOfChannels() const { return mChannels.size(); }
    /// Null (reported) outside the unit's AEC channels.
    Q_INVOKABLE QObject* aecChannelBackend(int WhichAECChannel) const;
    cAECChannelBackend* Channel(int channel) const;
    /// Whether some channel has neither a near nor a far end.
    Q_INVOKABLE bool hasAvailableUnasssigned() const;
    Q_INVOKABLE QObject* assignedAECChannelForInsertA(int WhichInputChannel) const;
    Q_INVOKABLE QObject* assignedAECChannelForInsertB(int WhichInputChannel) const;
    Q_INVOKABLE cGridSelectionTabsBackend* createAssignAECSelectGrid(int WhichInputChannel, bool NearEnd);
    Q_INVOKABLE void gridItemChosen(int grid, int aecChannel, int inputChannel);

    /// The first channel with neither end, or -1.
    int nextAvailableUnassigned() const;
    /// The lowest channel sharing the channel's far end (the channel itself when alone), or -1
    /// without a far end.
    int multiMicRoot(int channel) const;
    /// The channels sharing the channel's far end, in index order; empty without a group.
    QList<int> multiMicAECs(int channel) const;

    void assignInsertA(int input, int aec);
    void assignInsertB(int input, int aec);
    void unassignInsertA(int input);
    /// aec -1: every channel.
    void unassignInsertB(int input, int aec);
    /// Every far end returns through its multi-mic root's output.
    void VerifyAllInsertBReturns();
    /// The patching changed: every channel reads its ends back, then announces its group.
    void NotifyInsertChanged();

    // Patching helpers for the channel backends.
    /// The unit's input strip; null (reported) outside the unit's inputs.
    cProcessingInput* Input(int input) const;
    /// Patches a destination through the channel mapper manager.
    void Patch(int patchType, int index, sAudioSource source) const;
    sAudioSource SourceOf(int patchType, int index) const;
    /// Patches AEC input 4a (far end) or 4a + 1 (near end) from the input's insert send and the
    /// insert's return from the channel's output 4a (near end) or 4a + 2 (far end); the insert
    /// goes to 0 operating level and in.
    void PatchNearEnd(int input, int aec);
    void PatchFarEnd(int input, int aec);
    /// The input's insert (0 A, 1 B) feeds nothing and returns nothing.
    void UnassignInsert(int input, int insert);

private:
    /// Poll lock held: every channel's hub and meters leave the registry; the channels go with
    /// the event loop.
    void ReleaseOwnNetObjects() override;

    cConnectedUnit& mUnit;
    std::vector<tNetOwnerPtr<cAECChannelBackend>> mOwnedChannels;
    QList<cAECChannelBackend*> mChannels; // the owned channels, in order
};
