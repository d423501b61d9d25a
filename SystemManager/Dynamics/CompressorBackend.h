#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/Dynamics/ProcessingChannel.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QString>

#include <string>

class cGridSelectionTabsBackend;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubMultiValDriver;
class cParamHubUBYTEDriver;
class cHistoryMeterDriver;
class cSideChainPEQDriverInterface;
class cConnectedUnit;

/// The editor's face of one input's or zone's compressor: typed drivers of the unit's compressor
/// intermediate, the side-chain select and its filter, and the side-chain level and gain-reduction
/// meters. Made and owned by its channel backend (owned by native code, never by QML), which
/// calls RecreateLinks whenever it links to the unit's intermediates. GUI thread.
class cCompressorBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(cParamHubUBYTEDriver* typeDriver READ typeDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ bypassDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* softKneeDriver READ softKneeDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* attackDriver READ attackDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* releaseDriver READ releaseDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* ratioDriver READ ratioDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* thresholdDriver READ thresholdDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* gainDriver READ gainDriver CONSTANT)
    Q_PROPERTY(cHistoryMeterDriver* historyGRDriver READ meterGRDriver CONSTANT)
    Q_PROPERTY(cHistoryMeterDriver* meterSCDriver READ meterSCDriver CONSTANT)
    Q_PROPERTY(cHistoryMeterDriver* meterGRDriver READ meterGRDriver CONSTANT)
    Q_PROPERTY(QString sideChainSourceString READ sideChainSourceString NOTIFY sideChainSourceStringChanged)
    Q_PROPERTY(QObject* sideChainPEQBackend READ sideChainPEQBackend CONSTANT)

public:
    static constexpr UWORD kNumberOfParameters = 53;
    // The compressor intermediate's parameters (methods).
    static constexpr UWORD kThresholdMethod = 0x1000;
    static constexpr UWORD kSoftKneeMethod = 0x1001;
    static constexpr UWORD kRatioMethod = 0x1002;
    static constexpr UWORD kAttackMethod = 0x1003;
    static constexpr UWORD kReleaseMethod = 0x1004;
    static constexpr UWORD kGainMethod = 0x1006;
    static constexpr UWORD kSwitchMethod = 0x1007;
    static constexpr UWORD kTypeMethod = 0x1008;
    static constexpr UWORD kFilterBypassMethod = 0x1023;
    static constexpr UWORD kBandPassEnableMethod = 0x1024;
    static constexpr UWORD kBandPassFreqMethod = 0x1025;
    static constexpr UWORD kHpfFreqMethod = 0x102B;
    static constexpr UWORD kLpfFreqMethod = 0x102C;
    static constexpr UWORD kHighPassTypeMethod = 0x102F;
    static constexpr UWORD kLowPassTypeMethod = 0x1030;
    /// The side-chain select intermediate's one parameter: [channel type, channel number].
    static constexpr UWORD kSourceMethod = 0x1000;
    // The metering repeater's parameters, plus the channel number.
    static constexpr UWORD kInputSCMeter = 4488;
    static constexpr UWORD kInputGRMeter = 4616;
    static constexpr UWORD kZoneSCMeter = 5256;
    static constexpr UWORD kZoneGRMeter = 5320;

    /// Exactly one of input and zone is given: the channel whose compressor this is. Takes the
    /// poll lock for the networked objects it makes; nothing is linked before RecreateLinks.
    cCompressorBackend(cConnectedUnit& manager, cProcessingChannel* input, cProcessingChannel* zone);
    /// Releases both hubs (out of the registry at once, deleted later with their drivers).
    ~cCompressorBackend() override;

    /// Retargets both hubs to the channel's intermediates on the connected unit. Nothing for a
    /// right-hand stereo half (its left partner's intermediates serve the pair) nor for a zone
    /// beyond the configured ones.
    void RecreateLinks();
    /// Where the side-chain source's channels are found (borrowed; null: the system manager's).
    void SetChannelDirectory(const cProcessingChannelDirectory* channels);

    bool IsZone() const { return mZone != nullptr; }
    int ChannelNumber() const { return mChannelNumber; }
    cParamHub* CompressorHub() const { return mHub; }
    cParamHub* SideChainSelectHub() const { return mSelectHub; }
    cParamHubMultiValDriver* SideChainSourceDriver() const { return mSourceDriver; }
    std::string CompressorHubName() const;
    std::string SideChainSelectHubName() const;
    std::string CompressorIntermediateName() const;
    std::string SideChainSelectIntermediateName() const;

    cParamHubUBYTEDriver* typeDriver() const { return mTypeDriver; }
    cParamHubBoolDriver* bypassDriver() const { return mBypassDriver; }
    cParamHubBoolDriver* softKneeDriver() const { return mSoftKneeDriver; }
    cParamHubCCDriver* attackDriver() const { return mAttackDriver; }
    cParamHubCCDriver* releaseDriver() const { return mReleaseDriver; }
    cParamHubCCDriver* ratioDriver() const { return mRatioDriver; }
    cParamHubCCDriver* thresholdDriver() const { return mThresholdDriver; }
    cParamHubCCDriver* gainDriver() const { return mGainDriver; }
    cHistoryMeterDriver* meterSCDriver() const { return mMeterSCDriver; }
    cHistoryMeterDriver* meterGRDriver() const { return mMeterGRDriver; }
    cSideChainPEQDriverInterface* SideChainFilter() const { return mSideChainFilter; }
    QObject* sideChainPEQBackend() const;

    /// "Self Keyed", another channel's numbered name, or empty; a value that names no channel of
    /// the unit is reported.
    QString sideChainSourceString() const;

    /// The select popup's model, handed to QML, which owns it.
    Q_INVOKABLE cGridSelectionTabsBackend* createSideChainSelectGrid();
    /// The popup's choice: the source becomes [param2, param1] and goes to the unit.
    Q_INVOKABLE void gridItemChosen(int gridType, int param1, int param2);
    /// The ratio handle's drag: the ratio whose slope best matches DeltaY over DeltaX.
    Q_INVOKABLE void setRatio(float DeltaY, float DeltaX);
    /// 1.0 for an index beyond the table.
    Q_INVOKABLE float actualRatio() const;

signals:
    void sideChainSourceStringChanged();
    /// Once in the backend's life: the unit's first answer to the side-chain select link.
    void initialLinksCompleted();

private:
    const cProcessingChannelDirectory& Channels() const;

    cConnectedUnit& mManager;
    cProcessingChannel* mInput;
    cProcessingChannel* mZone;
    int mChannelNumber;
    cParamHub* mHub = nullptr;
    cParamHubUBYTEDriver* mTypeDriver = nullptr;
    cParamHubBoolDriver* mBypassDriver = nullptr;
    cParamHubBoolDriver* mSoftKneeDriver = nullptr;
    cParamHubCCDriver* mAttackDriver = nullptr;
    cParamHubCCDriver* mReleaseDriver = nullptr;
    cParamHubCCDriver* mRatioDriver = nullptr;
    cParamHubCCDriver* mThresholdDriver = nullptr;
    cParamHubCCDriver* mGainDriver = nullptr;
    cHistoryMeterDriver* mMeterSCDriver = nullptr;
    cHistoryMeterDriver* mMeterGRDriver = nullptr;
    cParamHub* mSelectHub = nullptr;
    cParamHubMultiValDriver* mSourceDriver = nullptr;
    cSideChainPEQDriverInterface* mSideChainFilter = nullptr;
    cSystemManagerChannelDirectory mManagerChannels;
    const cProcessingChannelDirectory* mChannels = nullptr;
};
