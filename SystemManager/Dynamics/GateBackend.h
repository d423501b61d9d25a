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

/// The editor's face of one input's gate (which also works as a ducker): typed drivers of the
/// unit's gate intermediate, the side-chain select and the gate's own side-chain filter object,
/// and the side-chain level and gain-reduction meters. Made and owned by its input channel
/// backend (owned by native code, never by QML), which calls RecreateLinks whenever it links to
/// the unit's intermediates. GUI thread.
class cGateBackend : public cQObjectCppOwned
{
    Q_OBJECT
    Q_PROPERTY(cParamHubUBYTEDriver* typeDriver READ typeDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ bypassDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* attackDriver READ attackDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* releaseDriver READ releaseDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* holdDriver READ holdDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* thresholdDriver READ thresholdDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* depthDriver READ depthDriver CONSTANT)
    Q_PROPERTY(cHistoryMeterDriver* historyGateGRDriver READ meterGateGRDriver CONSTANT)
    Q_PROPERTY(cHistoryMeterDriver* meterGateSCDriver READ meterGateSCDriver CONSTANT)
    Q_PROPERTY(cHistoryMeterDriver* meterGateGRDriver READ meterGateGRDriver CONSTANT)
    Q_PROPERTY(QString sideChainSourceString READ sideChainSourceString NOTIFY sideChainSourceStringChanged)
    Q_PROPERTY(QObject* sideChainPEQBackend READ sideChainPEQBackend CONSTANT)

public:
    static constexpr UWORD kNumberOfParameters = 7;
    static constexpr UWORD kFilterParameters = 18;
    // The gate intermediate's parameters (methods).
    static constexpr UWORD kTypeMethod = 0x1000;
    static constexpr UWORD kThresholdMethod = 0x1001;
    static constexpr UWORD kAttackMethod = 0x1002;
    static constexpr UWORD kHoldMethod = 0x1003;
    static constexpr UWORD kDepthMethod = 0x1004;
    static constexpr UWORD kReleaseMethod = 0x1005;
    static constexpr UWORD kSwitchMethod = 0x1006;
    // The side-chain filter intermediate's.
    static constexpr UWORD kFilterBypassMethod = 0x1000;
    static constexpr UWORD kBandPassEnableMethod = 0x1001;
    static constexpr UWORD kBandPassFreqMethod = 0x1002;
    static constexpr UWORD kHpfFreqMethod = 0x1008;
    static constexpr UWORD kLpfFreqMethod = 0x1009;
    static constexpr UWORD kHighPassTypeMethod = 0x100C;
    static constexpr UWORD kLowPassTypeMethod = 0x100D;
    static constexpr UWORD kSourceMethod = 0x1000;
    static constexpr UWORD kSCMeter = 4424;
    static constexpr UWORD kGRMeter = 4552;

    /// input: the gate's channel (a zone is accepted for the hub's name only; the system makes
    /// every gate for an input). Takes the poll lock for the networked objects it makes.
    cGateBackend(cConnectedUnit& manager, cProcessingChannel* input, cProcessingChannel* zone);
    /// Releases the three hubs (out of the registry at once, deleted later with their drivers).
    ~cGateBackend() override;

    /// Retargets the three hubs to the input's intermediates on the connected unit; nothing
    /// without an input or for a right-hand stereo half.
    void RecreateLinks();
    /// Where the side-chain source's channels are found (borrowed; null: the system manager's).
    void SetChannelDirectory(const cProcessingChannelDirectory* channels);

    int ChannelNumber() const { return mChannelNumber; }
    cParamHub* GateHub() const { return mHub; }
    cParamHub* SideChainSelectHub() const { return mSelectHub; }
    cParamHub* SideChainFilterHub() const { return mFilterHub; }
    cParamHubMultiValDriver* SideChainSourceDriver() const { return mSourceDriver; }
    std::string GateHubName() const;
    std::string SideChainSelectHubName() const;
    std::string SideChainFilterHubName() const;
    std::string GateIntermediateName() const;
    std::string SideChainSelectIntermediateName() const;
    std::string SideChainFilterIntermediateName() const;

    cParamHubUBYTEDriver* typeDriver() const { return mTypeDriver; }
    cParamHubBoolDriver* bypassDriver() const { return mBypassDriver; }
    cParamHubCCDriver* attackDriver() const { return mAttackDriver; }
    cParamHubCCDriver* releaseDriver() const { return mReleaseDriver; }
    cParamHubCCDriver* holdDriver() const { return mHoldDriver; }
    cParamHubCCDriver* thresholdDriver() const { return mThresholdDriver; }
    cParamHubCCDriver* depthDriver() const { return mDepthDriver; }
    cHistoryMeterDriver* meterGateSCDriver() const { return mMeterSCDriver; }
    cHistoryMeterDriver* meterGateGRDriver() const { return mMeterGRDriver; }
    cSideChainPEQDriverInterface* SideChainFilter() const { return mSideChainFilter; }
    QObject* sideChainPEQBackend() const;

    /// "Self Keyed", another channel's numbered name, or empty; any non-zero type is a zone.
    QString sideChainSourceString() const;

    /// The select popup's model, handed to QML, which owns it.
    Q_INVOKABLE cGridSelectionTabsBackend* createSideChainSelectGrid();
    /// The popup's choice: the source becomes [param2, param1] and goes to the unit.
    Q_INVOKABLE void gridItemChosen(int gridType, int param1, int param2);

signals:
    void sideChainSourceStringChanged();

private:
    const cProcessingChannelDirectory& Channels() const;
    bool IsZone() const { return mInput == nullptr && mZone != nullptr; }

    cConnectedUnit& mManager;
    cProcessingChannel* mInput;
    cProcessingChannel* mZone;
    int mChannelNumber;
    cParamHub* mHub = nullptr;
    cParamHubUBYTEDriver* mTypeDriver = nullptr;
    cParamHubBoolDriver* mBypassDriver = nullptr;
    cParamHubCCDriver* mAttackDriver = nullptr;
    cParamHubCCDriver* mReleaseDriver = nullptr;
    cParamHubCCDriver* mHoldDriver = nullptr;
    cParamHubCCDriver* mThresholdDriver = nullptr;
    cParamHubCCDriver* mDepthDriver = nullptr;
    cHistoryMeterDriver* mMeterSCDriver = nullptr;
    cHistoryMeterDriver* mMeterGRDriver = nullptr;
    cParamHub* mSelectHub = nullptr;
    cParamHubMultiValDriver* mSourceDriver = nullptr;
    cParamHub* mFilterHub = nullptr;
    cSideChainPEQDriverInterface* mSideChainFilter = nullptr;
    cSystemManagerChannelDirectory mManagerChannels;
    const cProcessingChannelDirectory* mChannels = nullptr;
};
