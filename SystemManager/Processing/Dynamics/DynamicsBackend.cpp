/*
 * Builds and serves what the compressor and the gate have in common, from tables that the derived
 * class passes in. The constructor makes the block hub and its drivers, the two meters, the
 * side-chain select hub and the filter's drivers, in that order. The chosen side-chain source is
 * held in mSourceDriver as [channel type, channel number]. The displayed text and the popup's
 * model are derived from it on request, and gridItemChosen writes it; the driver's valueChanged
 * then announces that the text has changed.
 */
#include "SystemManager/Processing/Dynamics/DynamicsBackend.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "SystemManager/Core/GridSelectionBackend.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Processing/Dynamics/SideChainPEQDriverInterface.h"
#include "SystemManager/Processing/Dynamics/SideChainSource.h"

#include <utility>

namespace {

// Side-chain level meters: -48 dB to 0 dB, unsmoothed; gain reduction: -25 dB to 0 dB. Both
// rise at once and fall 3 dB a step.
constexpr SWORD kSideChainMeterBottom = SWORD(0xD000);
// Signed words at 256 codes a dB: 0xE700 is -6400, or -25 dB, and 0xFD00 is -768, or -3 dB.
constexpr SWORD kGainReductionMeterBottom = SWORD(0xE700);
constexpr SWORD kInstantAttack = 0x7FFF;
constexpr SWORD kDecayStep = SWORD(0xFD00);

// The side-chain filter's frequency ranges: band-pass 50 Hz to 12 kHz, high-pass 20 Hz to 5 kHz,
// low-pass 120 Hz to 20 kHz.
constexpr UWORD kBandPassMin = 16791;
constexpr UWORD kBandPassMax = 53226;
constexpr UWORD kHighPassMin = 10699;
constexpr UWORD kHighPassMax = 47406;
constexpr UWORD kLowPassMin = 22611;
constexpr UWORD kLowPassMax = 56622;

/// A continuous driver of the hub; its text in the given format (a gain by default).
cParamHubCCDriver* CCDriver(cParamHub* hub, UWORD method, UWORD min, UWORD max,
                            cVNCCFormat::eVNCCType type = cVNCCFormat::GAIN_OFFSET_DB)
{
    cParamHubCCDriver* driver = hub->CCDriverForParam(method, min, max, false, false);
    // A gain keeps the format its driver was made with; times and frequencies get a shared one
    // without decimal places.
    if (type != cVNCCFormat::GAIN_OFFSET_DB)
        driver->SetFormat(cVNCCFormat::Shared(type, cVNCCFormat::NO_DECIMAL_PLACES));
    return driver;
}

} // namespace

// Only the pointers to the meter name and the titles are kept, so the caller's strings must
// outlive this object, as string literals do. The base class is complete before the first member,
// which is why IsZone can already be asked in the initialisers.
cDynamicsBackend::cDynamicsBackend(cConnectedUnit& unit, cProcessingChannel* input, cProcessingChannel* zone,
                                   const sBlock& block, const sMeters& meters, const sSideChain& sideChain)
    : cProcessingBackend(unit, input, zone)
    , mMeterName(IsZone() ? meters.zoneName : meters.inputName)
    , mInputTitle(sideChain.inputTitle)
    , mZoneTitle(sideChain.zoneTitle)
{
    const char* letter = IsZone() ? "Z" : "I";
    const char* kind = IsZone() ? "Zone" : "Input";
    mBlockHub = AddHub(block.hubName, letter, block.parameters, true, block.inputIntermediate, block.zoneIntermediate);
    mTypeDriver = mBlockHub->UBYTEDriverForParam(block.typeMethod);
    // The parameter is an in-switch, so true has the driver invert it to read as a bypass. The
    // filter's own bypass further down is taken as it is.
    mBypassDriver = mBlockHub->BoolDriverForParam(block.switchMethod, true);
    mAttackDriver = CCDriver(mBlockHub, block.attack.method, block.attack.min, block.attack.max, cVNCCFormat::TIME_SEC);
    mReleaseDriver =
        CCDriver(mBlockHub, block.release.method, block.release.min, block.release.max, cVNCCFormat::TIME_SEC);
    mThresholdDriver = CCDriver(mBlockHub, block.threshold.method, block.threshold.min, block.threshold.max);

    const int n = ChannelNumber();
    // The meter's name counts channels from 1, while the repeater's parameter is the first
    // channel's number plus n, which counts from 0.
    mSideChainMeter = MakeMeter(meters.sideChainWord, kSideChainMeterBottom, true,
                                UWORD((IsZone() ? meters.zoneSideChain : meters.inputSideChain) + n));
    mGainReductionMeter = MakeMeter(meters.gainReductionWord, kGainReductionMeterBottom, false,
                                    UWORD((IsZone() ? meters.zoneGainReduction : meters.inputGainReduction) + n));

    mSelectHub = AddHub(sideChain.selectHubName, kind, 1, false, sideChain.selectInputIntermediate,
                        sideChain.selectZoneIntermediate);
    mSourceDriver = mSelectHub->MultiUBYTEDriverForParam(kSourceMethod, 2);
    connect(mSourceDriver, &cParamHubMultiValDriver::valueChanged, this,
            &cDynamicsBackend::sideChainSourceStringChanged);

    // Without a hub name the filter's drivers are made on the block hub, and the other filter hub
    // fields go unread.
    mFilterHub = sideChain.filterHubName ? AddHub(sideChain.filterHubName, kind, sideChain.filterParameters, true,
                                                  sideChain.filterInputIntermediate, sideChain.filterZoneIntermediate)
                                         : mBlockHub;
    const sFilterMethods& f = sideChain.filter;
    cParamHubCCDriver* hpfFreq = CCDriver(mFilterHub, f.hpfFreq, kHighPassMin, kHighPassMax, cVNCCFormat::FREQ_HZ);
    cParamHubCCDriver* lpfFreq = CCDriver(mFilterHub, f.lpfFreq, kLowPassMin, kLowPassMax, cVNCCFormat::FREQ_HZ);
    cParamHubCCDriver* bandPassFreq =
        CCDriver(mFilterHub, f.bandPassFreq, kBandPassMin, kBandPassMax, cVNCCFormat::FREQ_HZ);
    cParamHubUBYTEDriver* highPassType = mFilterHub->UBYTEDriverForParam(f.highPassType);
    cParamHubUBYTEDriver* lowPassType = mFilterHub->UBYTEDriverForParam(f.lowPassType);
    cParamHubBoolDriver* bandPassEnable = mFilterHub->BoolDriverForParam(f.bandPassEnable, false);
    cParamHubBoolDriver* filterBypass = mFilterHub->BoolDriverForParam(f.bypass, false);
    mSideChainFilter = new cSideChainPEQDriverInterface(this);
    mSideChainFilter->CreateConnections(hpfFreq, lpfFreq, bandPassFreq, highPassType, lowPassType, bandPassEnable,
                                        filterBypass);

    // The source's text is built from the channel list, so it can change while the source value
    // stays the same.
    connect(this, &cProcessingBackend::channelsChanged, this, &cDynamicsBackend::sideChainSourceStringChanged);
}

// The filter interface is a child of this object, and QObject deletes the children it still has
// when it is destroyed. It must therefore leave its parent before deleteLater can put the deletion
// off.
cDynamicsBackend::~cDynamicsBackend()
{
    // QML may still hold the interface until the pending events are handled.
    mSideChainFilter->LeaveParent();
    mSideChainFilter->deleteLater();
}

void cDynamicsBackend::ReleaseOwnNetObjects()
{
    // The pointers stay set, so the getters still return the meters afterwards.
    for (cHistoryMeterDriver* meter : {mSideChainMeter, mGainReductionMeter})
        if (meter)
            meter->DestroyDriver();
}

cHistoryMeterDriver* cDynamicsBackend::MakeMeter(const char* word, SWORD bottom, bool noBallistics,
                                                 UWORD repeaterMethod)
{
    auto* meter = new cHistoryMeterDriver(
        Name(mMeterName, word).c_str(), bottom, 0, kInstantAttack, kDecayStep, false,
        noBallistics ? cHistoryMeterDriver::eNoBallistics : cHistoryMeterDriver::eBallistics, this);
    meter->LinkWhileShown(kMeterRepeaterName, repeaterMethod);
    return meter;
}

QObject* cDynamicsBackend::sideChainPEQBackend() const
{
    return mSideChainFilter;
}

QString cDynamicsBackend::sideChainSourceString() const
{
    return SourceText(mSourceDriver->value());
}

QString cDynamicsBackend::SourceText(const QList<int>& source) const
{
    return nSideChain::GateSourceText(source, IsZone() ? nSideChain::eZone : nSideChain::eInput, ChannelNumber(),
                                      Channels());
}

cGridSelectionTabsBackend* cDynamicsBackend::createSideChainSelectGrid()
{
    constexpr int kGridType = 2;
    const nSideChain::eKind ownKind = IsZone() ? nSideChain::eZone : nSideChain::eInput;
    const int ownNumber = ChannelNumber();
    const QList<int> source = mSourceDriver->value();
    // A source with fewer than two entries is not self keyed, and value(0) below reads an empty
    // one as 0, which opens the Inputs tab. For zone 3 the source [1, 2] gives self keyed, the
    // second tab and a title with the number 3.
    const bool selfKeyed = source.size() >= 2 && source[0] == ownKind && source[1] == ownNumber;
    const int initialTab = source.value(0) != 0 ? 1 : 0;
    const QString title = QString::fromLatin1(IsZone() ? mZoneTitle : mInputTitle).arg(ownNumber + 1);
    // No parent: the QML engine takes the popup's model over.
    auto* tabs =
        new cGridSelectionTabsBackend(nullptr, kGridType, nGridSelectionMode::eSingleSelection, title, this, initialTab,
                                      QStringLiteral("Self Keyed"), selfKeyed, ownNumber, ownKind, 200, 100);
    QList<cGridSelectionBackend*> pages;
    // The pages must come in the order that initialTab counts in: 0 for inputs, 1 for zones.
    for (const auto& page : {std::make_pair(nSideChain::eInput, QStringLiteral("Inputs")),
                             std::make_pair(nSideChain::eZone, QStringLiteral("Zones"))}) {
        // Each grid hangs below tabs and each item below its grid, so the whole model goes when
        // tabs goes.
        auto* grid = new cGridSelectionBackend(tabs, page.second, 8, 100, 30, QString(), true);
        QList<cGridSelectionBackendItem*> items;
        for (const nSideChain::sGridItem& cell : nSideChain::GridItems(page.first, source, Channels())) {
            auto* item = new cGridSelectionBackendItem(grid, cell.text, cell.param1, cell.param2, false);
            item->SetVisible(cell.visible);
            item->SetHighlighted(cell.highlighted);
            item->SetMinimumPixelSize(10);
            items.append(item);
        }
        grid->SetItems(items);
        pages.append(grid);
    }
    tabs->SetGrids(pages);
    return tabs;
}

void cDynamicsBackend::gridItemChosen(int, int param1, int param2)
{
    // The popup gives number then type, while the source is type then number: picking zone 5
    // arrives as (4, 1) and is stored as [1, 4].
    mSourceDriver->setValue({param2, param1});
}
