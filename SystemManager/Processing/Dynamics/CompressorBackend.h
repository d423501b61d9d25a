#pragma once

#include "SystemManager/Processing/Dynamics/DynamicsBackend.h"

#include <string>

class cConnectedUnit;

/// The editor's face of one input's or zone's compressor: the dynamics block with its knee,
/// ratio and make-up gain, the ratio handle's slope and a side-chain filter on the compressor's
/// own intermediate. Made and deleted by its channel backend, which calls RecreateLinks whenever
/// it links to the unit's intermediates; GUI thread.
class cCompressorBackend : public cDynamicsBackend
{
    Q_OBJECT
    Q_PROPERTY(cParamHubBoolDriver* softKneeDriver READ softKneeDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* ratioDriver READ ratioDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* gainDriver READ gainDriver CONSTANT)
    Q_PROPERTY(cHistoryMeterDriver* historyGRDriver READ meterGRDriver CONSTANT)
    Q_PROPERTY(cHistoryMeterDriver* meterSCDriver READ meterSCDriver CONSTANT)
    Q_PROPERTY(cHistoryMeterDriver* meterGRDriver READ meterGRDriver CONSTANT)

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
    // The metering repeater's parameters, plus the channel number.
    static constexpr UWORD kInputSCMeter = 4488;
    static constexpr UWORD kInputGRMeter = 4616;
    static constexpr UWORD kZoneSCMeter = 5256;
    static constexpr UWORD kZoneGRMeter = 5320;

    /// Exactly one of input and zone is given: the channel whose compressor this is. Takes the
    /// poll lock for the networked objects it makes; nothing is linked before RecreateLinks.
    cCompressorBackend(cConnectedUnit& unit, cProcessingChannel* input, cProcessingChannel* zone);

    cParamHub* CompressorHub() const { return BlockHub(); }
    std::string CompressorHubName() const;

    cParamHubBoolDriver* softKneeDriver() const { return mSoftKneeDriver; }
    cParamHubCCDriver* ratioDriver() const { return mRatioDriver; }
    cParamHubCCDriver* gainDriver() const { return mGainDriver; }
    cHistoryMeterDriver* meterSCDriver() const { return SideChainMeter(); }
    cHistoryMeterDriver* meterGRDriver() const { return GainReductionMeter(); }

    /// The ratio handle's drag: the ratio whose slope best matches DeltaY over DeltaX.
    Q_INVOKABLE void setRatio(float DeltaY, float DeltaX);
    /// 1.0 for an index beyond the table.
    Q_INVOKABLE float actualRatio() const;

protected:
    /// Only types 0 (input) and 1 (zone) name channels; a value that names no channel of the
    /// unit is reported.
    QString SourceText(const QList<int>& source) const override;

private:
    cParamHubBoolDriver* mSoftKneeDriver = nullptr;
    cParamHubCCDriver* mRatioDriver = nullptr;
    cParamHubCCDriver* mGainDriver = nullptr;
};
