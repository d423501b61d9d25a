/*
 * Creates the compressor's drivers and meters up front on hubs without a target, and points those
 * hubs at the unit's intermediates later, in RecreateLinks. The side-chain source is a [channel
 * type, channel number] pair in mSourceDriver: gridItemChosen writes it and sideChainSourceString
 * turns it into text. That text also depends on the channel directory and on channel names, so a
 * change in either emits sideChainSourceStringChanged too.
 */
#include "SystemManager/Dynamics/CompressorBackend.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"
#include "SystemManager/ConnectedUnit.h"
#include "SystemManager/Dynamics/DynamicsBackendSupport.h"
#include "SystemManager/Dynamics/SideChainPEQDriverInterface.h"
#include "SystemManager/Dynamics/SideChainSource.h"
#include "SystemManager/ParamHub.h"
#include "SystemManager/ParamHubDrivers.h"
#include "VNNet/Core/DebugTrace.h"

using nDynamics::Format;

// An input takes precedence: with input set, mZone stays null, and IsZone, on which the names and
// meter numbers below depend, tests mZone. The hub names also need mChannelNumber, so both are
// settled in the initialiser list before the body runs.
cCompressorBackend::cCompressorBackend(cConnectedUnit& manager, cProcessingChannel* input, cProcessingChannel* zone)
    : cQObjectCppOwned(manager.BackendParent())
    , mManager(manager)
    , mInput(input)
    , mZone(input ? nullptr : zone)
    , mChannelNumber(input ? input->channelNumber() : zone ? zone->channelNumber() : 0)
    , mManagerChannels(manager)
{
    const int n = mChannelNumber;
    mHub = nDynamics::MakeHub(CompressorHubName(), kNumberOfParameters, true);
    mTypeDriver = mHub->UBYTEDriverForParam(kTypeMethod);
    mBypassDriver = mHub->BoolDriverForParam(kSwitchMethod, true);
    mSoftKneeDriver = mHub->BoolDriverForParam(kSoftKneeMethod, false);
    mAttackDriver = mHub->CCDriverForParam(kAttackMethod, 8801, 32633, false, false);
    mReleaseDriver = mHub->CCDriverForParam(kReleaseMethod, 27996, 37541, false, false);
    // This driver holds an index into nSideChain::kRatios, not a ratio: setRatio writes the index
    // and actualRatio looks it up.
    mRatioDriver = mHub->CCDriverForParam(kRatioMethod, 0, 40, false, false);
    mThresholdDriver = mHub->CCDriverForParam(kThresholdMethod, 0x5200, 0x9200, false, false);
    mGainDriver = mHub->CCDriverForParam(kGainMethod, 0x8000, 0x9200, false, false);

    const char* meterFormat = IsZone() ? "SM Zone Meter %s %02d" : "SM Input Meter %s %02d";
    // The meter's name counts from 1 but the repeater's parameter from 0: input channel 2 gives
    // "SM Input Meter CompSC 03" and parameter 4488 + 2 = 4490.
    mMeterSCDriver = nDynamics::MakeMeter(this, Format(meterFormat, "CompSC", n + 1),
                                          nDynamics::kSideChainMeterBottom, true,
                                          UWORD((IsZone() ? kZoneSCMeter : kInputSCMeter) + n));
    mMeterGRDriver = nDynamics::MakeMeter(this, Format(meterFormat, "CompGR", n + 1),
                                          nDynamics::kGainReductionMeterBottom, false,
                                          UWORD((IsZone() ? kZoneGRMeter : kInputGRMeter) + n));

    mSelectHub = nDynamics::MakeHub(SideChainSelectHubName(), 1, false);
    // The unit answers the first retargeting with the source: the channel's links are made.
    mSelectHub->RequestSignalOnFirstMessage(0);
    connect(mSelectHub, &cParamHub::firstMessageReceivedSignal, this, &cCompressorBackend::initialLinksCompleted);
    mSourceDriver = mSelectHub->MultiUBYTEDriverForParam(kSourceMethod, 2);
    connect(mSourceDriver, &cParamHubMultiValDriver::valueChanged, this,
            &cCompressorBackend::sideChainSourceStringChanged);

    // The filter's parameters belong to the compressor intermediate itself, so their drivers come
    // from mHub and follow its target.
    cParamHubBoolDriver* filterBypass = mHub->BoolDriverForParam(kFilterBypassMethod, false);
    cParamHubBoolDriver* bandPassEnable = mHub->BoolDriverForParam(kBandPassEnableMethod, false);
    cParamHubCCDriver* bandPassFreq = mHub->CCDriverForParam(kBandPassFreqMethod, 16791, 53226, false, false);
    cParamHubCCDriver* hpfFreq = mHub->CCDriverForParam(kHpfFreqMethod, 10699, 47406, false, false);
    cParamHubCCDriver* lpfFreq = mHub->CCDriverForParam(kLpfFreqMethod, 22611, 56622, false, false);
    cParamHubUBYTEDriver* highPassType = mHub->UBYTEDriverForParam(kHighPassTypeMethod);
    cParamHubUBYTEDriver* lowPassType = mHub->UBYTEDriverForParam(kLowPassTypeMethod);
    mSideChainFilter = new cSideChainPEQDriverInterface(this);
    mSideChainFilter->CreateConnections(hpfFreq, lpfFreq, bandPassFreq, highPassType, lowPassType, bandPassEnable,
                                        filterBypass);

    // The source text can contain another channel's name, so it may go stale when a channel is
    // renamed or paired, although the source value stays the same.
    connect(&mManager.Events(), &cConnectedUnitEvents::anyChannelChangedNameOrStereoStatus, this,
            &cCompressorBackend::sideChainSourceStringChanged);
}

cCompressorBackend::~cCompressorBackend()
{
    // As a child, the filter would be destroyed at once by the QObject destructor. Detaching it
    // first lets deleteLater postpone that to the event loop, as happens with the hubs whose
    // drivers it was given.
    if (mSideChainFilter) {
        mSideChainFilter->setParent(nullptr);
        mSideChainFilter->deleteLater();
    }
    mHub->UnregisterAndDeleteLater();
    mSelectHub->UnregisterAndDeleteLater();
}

std::string cCompressorBackend::CompressorHubName() const
{
    return Format("SM Comp Intermediate %s %d", IsZone() ? "Z" : "I", mChannelNumber + 1);
}

std::string cCompressorBackend::SideChainSelectHubName() const
{
    return Format("SM CompSCSelect Inter Hub %s %d", IsZone() ? "Zone" : "Input", mChannelNumber + 1);
}

std::string cCompressorBackend::CompressorIntermediateName() const
{
    // This is the name looked up on the unit, so its spelling matters: channel 0 gives "Compressor
    // Input Channel 01 - Intermediate", and the input form has no comma where the zone form has
    // one.
    return Format(IsZone() ? "Compressor, Zone Channel %02d - Intermediate" : "Compressor Input Channel %02d - Intermediate",
                  mChannelNumber + 1);
}

std::string cCompressorBackend::SideChainSelectIntermediateName() const
{
    return Format(IsZone() ? "SC Select Compressor, Zone Channel %02d - Intermediate"
                           : "SC Select Compressor, Input Channel %02d - Intermediate",
                  mChannelNumber + 1);
}

void cCompressorBackend::RecreateLinks()
{
    const cProcessingChannel* own = IsZone() ? mZone : mInput;
    if (!own || own->isStereoRHS())
        return;
    // Zone numbers start at 0, so with 4 zones configured number 3 is linked and number 4 is not.
    if (IsZone() && mChannelNumber >= Channels().NumberOfZones())
        return;
    mHub->Retarget(mManager.ConnectedUnitPath(CompressorIntermediateName().c_str()).c_str(), false);
    mSelectHub->Retarget(mManager.ConnectedUnitPath(SideChainSelectIntermediateName().c_str()).c_str(), false);
}

void cCompressorBackend::SetChannelDirectory(const cProcessingChannelDirectory* channels)
{
    mChannels = channels;
    // The same source pair can have another name in the new directory, so QML has to read the text
    // again.
    emit sideChainSourceStringChanged();
}

const cProcessingChannelDirectory& cCompressorBackend::Channels() const
{
    return mChannels ? *mChannels : mManagerChannels;
}

QObject* cCompressorBackend::sideChainPEQBackend() const
{
    return mSideChainFilter;
}

QString cCompressorBackend::sideChainSourceString() const
{
    const QList<int> source = mSourceDriver->value();
    QString text;
    if (!nSideChain::CompressorSourceText(source, IsZone() ? nSideChain::eZone : nSideChain::eInput, mChannelNumber,
                                          Channels(), text)) {
        // QList::value gives 0 for a missing entry, so the trace also copes with a list shorter
        // than two. The first number printed is this channel's own, counted from 0.
        DEBUG_ERR_TRACE("%s %d: Compressor for SideChainSelectDriver received bad data: Channel Type %d, Channel "
                        "Number %d",
                        IsZone() ? "ZONE" : "INPUT", mChannelNumber, source.value(0), source.value(1));
    }
    return text;
}

cGridSelectionTabsBackend* cCompressorBackend::createSideChainSelectGrid()
{
    const QString title = (IsZone() ? QStringLiteral("Side Chain Source for Zone %1 Compressor")
                                    : QStringLiteral("Side Chain Source for Input %1 Compressor"))
                              .arg(mChannelNumber + 1);
    return nDynamics::MakeSideChainSelectGrid(this, title, IsZone() ? nSideChain::eZone : nSideChain::eInput, mChannelNumber,
                                              mSourceDriver->value(), Channels());
}

void cCompressorBackend::gridItemChosen(int, int param1, int param2)
{
    // The popup passes the channel number first, while the unit's parameter has the type first:
    // Zone 5 arrives as param1 4 and param2 1 and is set as [1, 4].
    mSourceDriver->setValue({param2, param1});
}

void cCompressorBackend::setRatio(float DeltaY, float DeltaX)
{
    mRatioDriver->setValueUWORD(nSideChain::ClosestRatioIndex(DeltaY, DeltaX));
}

float cCompressorBackend::actualRatio() const
{
    // Widened to int so that the comparison with the table size is between signed values.
    const int index = mRatioDriver->valueUWORD();
    if (index < 0 || index >= int(nSideChain::kRatios.size()))
        return 1.0f;
    return float(nSideChain::kRatios[size_t(index)]);
}
