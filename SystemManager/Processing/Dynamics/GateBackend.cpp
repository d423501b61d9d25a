/*
 * Describes an input's gate to the shared dynamics block through three constant tables: the
 * block's parameters with their ranges, its two meters and its side chain. The base constructor
 * takes the tables and sets up what they describe; the constructor here then adds hold and depth,
 * the two parameters the tables leave out. The tables are filled by position, so their entries
 * must stay in the order of the base's structures.
 */
#include "SystemManager/Processing/Dynamics/GateBackend.h"

#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"

namespace {

using cBase = cDynamicsBackend;

// The unit has gates on inputs only: no zone intermediates.
const cBase::sBlock kGateBlock{"SM Gate Intermediate %s %d",
                               cGateBackend::kNumberOfParameters,
                               "Gate Input Channel %02d - Intermediate",
                               nullptr,
                               cGateBackend::kTypeMethod,
                               cGateBackend::kSwitchMethod,
                               {cGateBackend::kAttackMethod, 10123, 32633},       // 50 us to 300 ms
                               {cGateBackend::kReleaseMethod, 23832, 35747},      // 10 ms to 1 s
                               {cGateBackend::kThresholdMethod, 0x3800, 0x8C00}}; // -72 dB to +12 dB

// Always the input forms of the names, and the inputs' parameters.
const cBase::sMeters kGateMeters{"SM Input Meter %s %02d",
                                 "SM Input Meter %s %02d",
                                 "GateSC",
                                 "GateGR",
                                 cGateBackend::kSCMeter,
                                 cGateBackend::kGRMeter,
                                 cGateBackend::kSCMeter,
                                 cGateBackend::kGRMeter};

// The filter has a hub of its own because its method numbers overlap the gate's: 0x1000 is the
// type there and the filter bypass here. The seven methods are all UWORD, so two swapped entries
// would still compile.
const cBase::sSideChain kGateSideChain{"SM GateSCSelect Inter Hub %s %d",
                                       "SC Select Gate, Input Channel %02d - Intermediate",
                                       nullptr,
                                       "SM GateSCFilter Inter Hub %s %d",
                                       cGateBackend::kFilterParameters,
                                       "SCF Gate, Input Channel %02d - Intermediate",
                                       nullptr,
                                       {cGateBackend::kFilterBypassMethod, cGateBackend::kBandPassEnableMethod,
                                        cGateBackend::kBandPassFreqMethod, cGateBackend::kHpfFreqMethod,
                                        cGateBackend::kLpfFreqMethod, cGateBackend::kHighPassTypeMethod,
                                        cGateBackend::kLowPassTypeMethod},
                                       "Side Chain Source for Input %1 Gate",
                                       "Side Chain Source for Zone %1 Gate"};

} // namespace

cGateBackend::cGateBackend(cConnectedUnit& unit, cProcessingChannel* input, cProcessingChannel* zone)
    : cDynamicsBackend(unit, input, zone, kGateBlock, kGateMeters, kGateSideChain)
{
    // The hub comes from the base class, so it can be used only once the base constructor has run.
    cParamHub* hub = GateHub();
    // Time codes are logarithmic: 10 ms is 23832 and 1 s is 35747, so a tenfold time adds about
    // 5957.
    mHoldDriver = hub->CCDriverForParam(kHoldMethod, 23832, 39912, false, false);     // 10 ms to 5 s
    // Levels take 256 codes per dB with 0 dB at 0x8000, so 60 dB is 0x8000 + 60 * 256 = 0xBC00.
    // Depth is a positive amount of attenuation.
    mDepthDriver = hub->CCDriverForParam(kDepthMethod, 0x8000, 0xBC00, false, false); // 0 dB to 60 dB
    mHoldDriver->SetFormat(cVNCCFormat::Shared(cVNCCFormat::TIME_SEC, cVNCCFormat::NO_DECIMAL_PLACES));
}
