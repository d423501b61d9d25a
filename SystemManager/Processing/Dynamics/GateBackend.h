#pragma once

#include "SystemManager/Processing/Dynamics/DynamicsBackend.h"

class cConnectedUnit;

/// The editor's face of one input's gate (which also works as a ducker): the dynamics block with
/// its hold and depth, and a side-chain filter on an intermediate of its own. Made and deleted by
/// its input channel backend, which calls RecreateLinks whenever it links to the unit's
/// intermediates; GUI thread.
class cGateBackend : public cDynamicsBackend
{
    Q_OBJECT
    Q_PROPERTY(cParamHubCCDriver* holdDriver READ holdDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* depthDriver READ depthDriver CONSTANT)
    Q_PROPERTY(cHistoryMeterDriver* historyGateGRDriver READ meterGateGRDriver CONSTANT)
    Q_PROPERTY(cHistoryMeterDriver* meterGateSCDriver READ meterGateSCDriver CONSTANT)
    Q_PROPERTY(cHistoryMeterDriver* meterGateGRDriver READ meterGateGRDriver CONSTANT)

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
    // The metering repeater's parameters, plus the input's number.
    static constexpr UWORD kSCMeter = 4424;
    static constexpr UWORD kGRMeter = 4552;

    /// input: the gate's channel. A zone is accepted for the hubs' names only: the unit has gates
    /// on inputs alone, so a zone's gate never links. Takes the poll lock for the networked
    /// objects it makes.
    cGateBackend(cConnectedUnit& unit, cProcessingChannel* input, cProcessingChannel* zone);

    cParamHub* GateHub() const { return BlockHub(); }

    cParamHubCCDriver* holdDriver() const { return mHoldDriver; }
    cParamHubCCDriver* depthDriver() const { return mDepthDriver; }
    cHistoryMeterDriver* meterGateSCDriver() const { return SideChainMeter(); }
    cHistoryMeterDriver* meterGateGRDriver() const { return GainReductionMeter(); }

private:
    cParamHubCCDriver* mHoldDriver = nullptr;
    cParamHubCCDriver* mDepthDriver = nullptr;
};
