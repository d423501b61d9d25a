/*
 * Drives a gate through three hubs, one each for the gate, its side-chain source and its
 * side-chain filter, all created without a target and pointed at the unit together by
 * RecreateLinks. A popup choice goes through gridItemChosen into mSourceDriver, whose valueChanged
 * has QML read sideChainSourceString again. A zone gives the hubs zone names, but linking needs an
 * input.
 */
#include "SystemManager/Dynamics/GateBackend.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"
#include "SystemManager/ConnectedUnit.h"
#include "SystemManager/Dynamics/DynamicsBackendSupport.h"
#include "SystemManager/Dynamics/SideChainPEQDriverInterface.h"
#include "SystemManager/Dynamics/SideChainSource.h"
#include "SystemManager/ParamHub.h"
#include "SystemManager/ParamHubDrivers.h"

using nDynamics::Format;

// mZone is kept only when there is no input, and the channel number comes from whichever was
// given. The hub names built in the body use both, so they must be set before the first MakeHub.
cGateBackend::cGateBackend(cConnectedUnit& manager, cProcessingChannel* input, cProcessingChannel* zone)
    : cQObjectCppOwned(manager.BackendParent())
    , mManager(manager)
    , mInput(input)
    , mZone(input ? nullptr : zone)
    , mChannelNumber(input ? input->channelNumber() : zone ? zone->channelNumber() : 0)
    , mManagerChannels(manager)
{
    const int n = mChannelNumber;
    mHub = nDynamics::MakeHub(GateHubName(), kNumberOfParameters, true);
    mTypeDriver = mHub->UBYTEDriverForParam(kTypeMethod);
    mBypassDriver = mHub->BoolDriverForParam(kSwitchMethod, true);
    mAttackDriver = mHub->CCDriverForParam(kAttackMethod, 10123, 32633, false, false);
    mReleaseDriver = mHub->CCDriverForParam(kReleaseMethod, 23832, 35747, false, false);
    mHoldDriver = mHub->CCDriverForParam(kHoldMethod, 23832, 39912, false, false);
    mThresholdDriver = mHub->CCDriverForParam(kThresholdMethod, 0x3800, 0x8C00, false, false);
    mDepthDriver = mHub->CCDriverForParam(kDepthMethod, 0x8000, 0xBC00, false, false);

    // Always the input forms of the names: the system makes gates for inputs only.
    mMeterSCDriver = nDynamics::MakeMeter(this, Format("SM Input Meter %s %02d", "GateSC", n + 1),
                                          nDynamics::kSideChainMeterBottom, true, UWORD(kSCMeter + n));
    // The name counts from 1 and the parameter from 0: channel 0 gives "SM Input Meter GateGR 01"
    // on kGRMeter itself, channel 5 gives "06" on kGRMeter + 5.
    mMeterGRDriver = nDynamics::MakeMeter(this, Format("SM Input Meter %s %02d", "GateGR", n + 1),
                                          nDynamics::kGainReductionMeterBottom, false, UWORD(kGRMeter + n));

    // Unlike the compressor's select hub, this one is not asked for a first-message signal, so the
    // gate does not report when its links are made.
    mSelectHub = nDynamics::MakeHub(SideChainSelectHubName(), 1, false);
    mSourceDriver = mSelectHub->MultiUBYTEDriverForParam(kSourceMethod, 2);
    connect(mSourceDriver, &cParamHubMultiValDriver::valueChanged, this, &cGateBackend::sideChainSourceStringChanged);

    // The gate's filter has an intermediate of its own on the unit, so its drivers need a separate
    // hub, which RecreateLinks must retarget along with the other two.
    mFilterHub = nDynamics::MakeHub(SideChainFilterHubName(), kFilterParameters, true);
    cParamHubCCDriver* hpfFreq = mFilterHub->CCDriverForParam(kHpfFreqMethod, 10699, 47406, false, false);
    cParamHubCCDriver* lpfFreq = mFilterHub->CCDriverForParam(kLpfFreqMethod, 22611, 56622, false, false);
    cParamHubCCDriver* bandPassFreq = mFilterHub->CCDriverForParam(kBandPassFreqMethod, 16791, 53226, false, false);
    cParamHubUBYTEDriver* highPassType = mFilterHub->UBYTEDriverForParam(kHighPassTypeMethod);
    cParamHubUBYTEDriver* lowPassType = mFilterHub->UBYTEDriverForParam(kLowPassTypeMethod);
    cParamHubBoolDriver* bandPassEnable = mFilterHub->BoolDriverForParam(kBandPassEnableMethod, false);
    cParamHubBoolDriver* filterBypass = mFilterHub->BoolDriverForParam(kFilterBypassMethod, false);
    mSideChainFilter = new cSideChainPEQDriverInterface(this);
    mSideChainFilter->CreateConnections(hpfFreq, lpfFreq, bandPassFreq, highPassType, lowPassType, bandPassEnable,
                                        filterBypass);

    // The source may be another channel, whose new name or stereo state changes the text without
    // any change to the source value.
    connect(&mManager.Events(), &cConnectedUnitEvents::anyChannelChangedNameOrStereoStatus, this,
            &cGateBackend::sideChainSourceStringChanged);
}

cGateBackend::~cGateBackend()
{
    // Detached first, because the QObject destructor would otherwise delete the child immediately
    // instead of leaving it to the event loop.
    if (mSideChainFilter) {
        mSideChainFilter->setParent(nullptr);
        mSideChainFilter->deleteLater();
    }
    // The hubs were made without a parent, so each must be released here; the drivers obtained
    // from them must not be used afterwards.
    mHub->UnregisterAndDeleteLater();
    mSelectHub->UnregisterAndDeleteLater();
    mFilterHub->UnregisterAndDeleteLater();
}

std::string cGateBackend::GateHubName() const
{
    return Format("SM Gate Intermediate %s %d", IsZone() ? "Z" : "I", mChannelNumber + 1);
}

std::string cGateBackend::SideChainSelectHubName() const
{
    return Format("SM GateSCSelect Inter Hub %s %d", IsZone() ? "Zone" : "Input", mChannelNumber + 1);
}

std::string cGateBackend::SideChainFilterHubName() const
{
    return Format("SM GateSCFilter Inter Hub %s %d", IsZone() ? "Zone" : "Input", mChannelNumber + 1);
}

std::string cGateBackend::GateIntermediateName() const
{
    // There is no zone form, as RecreateLinks returns before using this name when mInput is null.
    // Channel 11 gives "Gate Input Channel 12 - Intermediate".
    return Format("Gate Input Channel %02d - Intermediate", mChannelNumber + 1);
}

std::string cGateBackend::SideChainSelectIntermediateName() const
{
    return Format("SC Select Gate, Input Channel %02d - Intermediate", mChannelNumber + 1);
}

std::string cGateBackend::SideChainFilterIntermediateName() const
{
    return Format("SCF Gate, Input Channel %02d - Intermediate", mChannelNumber + 1);
}

void cGateBackend::RecreateLinks()
{
    // The null test has to come first, since a gate made for a zone has no input to ask. The right
    // half of a stereo pair is skipped too, so its hubs are not retargeted here.
    if (!mInput || mInput->isStereoRHS())
        return;
    mHub->Retarget(mManager.ConnectedUnitPath(GateIntermediateName().c_str()).c_str(), false);
    mSelectHub->Retarget(mManager.ConnectedUnitPath(SideChainSelectIntermediateName().c_str()).c_str(), false);
    mFilterHub->Retarget(mManager.ConnectedUnitPath(SideChainFilterIntermediateName().c_str()).c_str(), false);
}

void cGateBackend::SetChannelDirectory(const cProcessingChannelDirectory* channels)
{
    mChannels = channels;
    // The text is worked out from the directory on each read, so a new directory calls for a new
    // read.
    emit sideChainSourceStringChanged();
}

const cProcessingChannelDirectory& cGateBackend::Channels() const
{
    return mChannels ? *mChannels : mManagerChannels;
}

QObject* cGateBackend::sideChainPEQBackend() const
{
    return mSideChainFilter;
}

QString cGateBackend::sideChainSourceString() const
{
    // The text is passed on as it comes; nothing is traced here for a source that matches no
    // channel, unlike in the compressor.
    return nSideChain::GateSourceText(mSourceDriver->value(), IsZone() ? nSideChain::eZone : nSideChain::eInput,
                                      mChannelNumber, Channels());
}

cGridSelectionTabsBackend* cGateBackend::createSideChainSelectGrid()
{
    const QString title = (IsZone() ? QStringLiteral("Side Chain Source for Zone %1 Gate")
                                    : QStringLiteral("Side Chain Source for Input %1 Gate"))
                              .arg(mChannelNumber + 1);
    return nDynamics::MakeSideChainSelectGrid(this, title, IsZone() ? nSideChain::eZone : nSideChain::eInput, mChannelNumber,
                                              mSourceDriver->value(), Channels());
}

void cGateBackend::gridItemChosen(int, int param1, int param2)
{
    // The order is reversed on purpose, to type before number: Input 3 arrives as param1 2 and
    // param2 0 and is set as [0, 2].
    mSourceDriver->setValue({param2, param1});
}
