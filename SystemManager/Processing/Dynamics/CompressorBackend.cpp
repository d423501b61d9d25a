/*
 * Describes the compressor to the shared dynamics block and adds the knee, ratio and make-up gain
 * drivers. Three constant tables hand names, parameter numbers and ranges to the base constructor,
 * which makes the hubs, common drivers, meters and side-chain filter; this constructor then adds
 * its drivers to the same block hub. The ratio is kept as an index into nSideChain::kRatios:
 * setRatio turns a dragged slope into an index, and actualRatio looks the ratio up again.
 */
#include "SystemManager/Processing/Dynamics/CompressorBackend.h"

#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Processing/Dynamics/SideChainSource.h"
#include "VNNet/Core/DebugTrace.h"

namespace {

using cBase = cDynamicsBackend;

constexpr const char* kHubName = "SM Comp Intermediate %s %d";

// Filled by position, so the order must stay that of sBlock. Levels count 256 codes to the dB,
// with 0x8000 for 0 dB: 0x5200 lies 0x2E00 = 46 * 256 below it, 0x9200 lies 0x1200 = 18 * 256
// above.
const cBase::sBlock kCompressorBlock{kHubName,
                                     cCompressorBackend::kNumberOfParameters,
                                     "Compressor Input Channel %02d - Intermediate",
                                     "Compressor, Zone Channel %02d - Intermediate",
                                     cCompressorBackend::kTypeMethod,
                                     cCompressorBackend::kSwitchMethod,
                                     {cCompressorBackend::kAttackMethod, 8801, 32633},        // 30 us to 300 ms
                                     {cCompressorBackend::kReleaseMethod, 27996, 37541},      // 50 ms to 2 s
                                     {cCompressorBackend::kThresholdMethod, 0x5200, 0x9200}}; // -46 dB to +18 dB

// The last four are all UWORD, so a swapped pair would compile and feed a meter from the wrong
// parameter. The base adds the channel number, counted from 0: input 3 has its side-chain level at
// 4488 + 2 = 4490.
const cBase::sMeters kCompressorMeters{"SM Input Meter %s %02d",
                                       "SM Zone Meter %s %02d",
                                       "CompSC",
                                       "CompGR",
                                       cCompressorBackend::kInputSCMeter,
                                       cCompressorBackend::kInputGRMeter,
                                       cCompressorBackend::kZoneSCMeter,
                                       cCompressorBackend::kZoneGRMeter};

// The filter's parameters are the compressor intermediate's own.
const cBase::sSideChain kCompressorSideChain{
    "SM CompSCSelect Inter Hub %s %d",
    "SC Select Compressor, Input Channel %02d - Intermediate",
    "SC Select Compressor, Zone Channel %02d - Intermediate",
    nullptr,
    0,
    nullptr,
    nullptr,
    {cCompressorBackend::kFilterBypassMethod, cCompressorBackend::kBandPassEnableMethod,
     cCompressorBackend::kBandPassFreqMethod, cCompressorBackend::kHpfFreqMethod, cCompressorBackend::kLpfFreqMethod,
     cCompressorBackend::kHighPassTypeMethod, cCompressorBackend::kLowPassTypeMethod},
    "Side Chain Source for Input %1 Compressor",
    "Side Chain Source for Zone %1 Compressor"};

} // namespace

cCompressorBackend::cCompressorBackend(cConnectedUnit& unit, cProcessingChannel* input, cProcessingChannel* zone)
    : cDynamicsBackend(unit, input, zone, kCompressorBlock, kCompressorMeters, kCompressorSideChain)
{
    cParamHub* hub = CompressorHub();
    mSoftKneeDriver = hub->BoolDriverForParam(kSoftKneeMethod, false);
    mRatioDriver = hub->CCDriverForParam(kRatioMethod, 0, 40, false, false);
    mGainDriver = hub->CCDriverForParam(kGainMethod, 0x8000, 0x9200, false, false); // 0 dB to +18 dB
    // The unit answers the first retargeting with the source: the channel's links are made.
    SignalInitialLinks(SideChainSelectHub());
}

std::string cCompressorBackend::CompressorHubName() const
{
    // The letters must be those the base constructor passes for the block hub, or the name would
    // match no hub.
    return Name(kHubName, IsZone() ? "Z" : "I");
}

QString cCompressorBackend::SourceText(const QList<int>& source) const
{
    QString text;
    if (!nSideChain::CompressorSourceText(source, IsZone() ? nSideChain::eZone : nSideChain::eInput, ChannelNumber(),
                                          Channels(), text)) {
        // QList::value gives 0 for a missing entry, so a list that is too short is traced with
        // zeros.
        DEBUG_ERR_TRACE("%s %d: Compressor for SideChainSelectDriver received bad data: Channel Type %d, Channel "
                        "Number %d",
                        IsZone() ? "ZONE" : "INPUT", ChannelNumber(), source.value(0), source.value(1));
    }
    return text;
}

void cCompressorBackend::setRatio(float DeltaY, float DeltaX)
{
    mRatioDriver->setValueUWORD(nSideChain::ClosestRatioIndex(DeltaY, DeltaX));
}

float cCompressorBackend::actualRatio() const
{
    // The driver's range of 0 to 40 is set apart from the table's size, so the index is checked
    // against the table itself.
    const int index = mRatioDriver->valueUWORD();
    if (index < 0 || index >= int(nSideChain::kRatios.size()))
        return 1.0f;
    return float(nSideChain::kRatios[size_t(index)]);
}
