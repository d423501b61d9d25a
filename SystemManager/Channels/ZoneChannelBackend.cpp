/*
 * Drives the strip of one mixer zone: its level controls, meters, dynamics, EQ, crossover, groups
 * and crosspoints. The constructor makes the drivers, but much of the strip is linked to the unit
 * only when becameVisible() first runs for an active zone, and it counts as complete when the
 * compressor's first answer arrives. After that SetActiveStatusAndXOvers() remakes those links
 * whenever the configuration is applied again. The two zones of a possible stereo pair point at
 * each other, and while they are a pair the right half makes no intermediate links. Bursts of
 * crossover and crosspoint changes are gathered by single-shot timers into one signal.
 */
#include "SystemManager/Channels/ZoneChannelBackend.h"

#include "QtGUIComponents/VNNetDrivers/DerivedFormats.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotSwitchDriver.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Channels/SourceSelectorBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/MixerConfigurationDiscovery.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Core/StripColours.h"
#include "SystemManager/Processing/Dynamics/AmbientCompensatorBackend.h"
#include "SystemManager/Processing/Dynamics/CompressorBackend.h"
#include "SystemManager/Processing/Dynamics/LimiterBackend.h"
#include "SystemManager/Processing/EQ/GEQFormBackend.h"
#include "SystemManager/Processing/EQ/PEQBandDriverInterface.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"

#include <QtCore/QTimer>

#include <algorithm>
#include <utility>

namespace {

constexpr UBYTE kZoneReadDivider = 50;
// Meter scale and ballistics of every zone meter, in 1/256 dB.
constexpr GAIN kZoneMeterBottom = -12288; // -48 dB
constexpr GAIN kZoneMeterTop = 0;
constexpr GAIN kZoneMeterAttack = 32767;
constexpr GAIN kZoneMeterDecay = -768; // -3 dB per step
// The unit's slope codes of each entry of the slope lists ("Butt 12", "Butt 18", "Butt 24",
// "Butt 48", "L-R 12", "L-R 24", "1st Order"); 0 is "None".
constexpr UBYTE kLowerSlopeCodes[] = {10, 11, 12, 20, 13, 14, 15};
// Both tables follow the order of SlopeNames() without its "None", so a position means the same
// slope in all three: position 2 is "Butt 24", code 12 as a lower slope and code 6 as a higher
// one. A change to one needs the same change in the others.
constexpr UBYTE kHigherSlopeCodes[] = {4, 5, 6, 19, 7, 8, 9};

/// The list index of a slope code; withNone: the list starts with "None" (code 0). A code not in
/// the table reads as the list's first slope.
int SlopeIndex(const UBYTE (&codes)[7], int code, bool withNone)
{
    if (withNone && code == 0)
        return 0;
    // With the lower table, code 12 is found at position 2 and gives index 2, or 3 where "None"
    // takes place 0. An unknown code falls back to position 0, so it gives 0 or, behind "None", 1.
    const auto* found = std::find(std::begin(codes), std::end(codes), code);
    const int index = found == std::end(codes) ? 0 : int(found - std::begin(codes));
    return withNone ? index + 1 : index;
}

/// The code of a list index; outside the list: 0.
UBYTE SlopeCode(const UBYTE (&codes)[7], int index, bool withNone)
{
    // The reverse of SlopeIndex(): in a list with "None", index 3 reads codes[2], and index 0
    // gives code 0 like an index past the end.
    if (withNone)
        return index >= 1 && index <= 7 ? codes[index - 1] : 0;
    return index >= 0 && index < 7 ? codes[index] : 0;
}

// The format must hold exactly one integer conversion, such as %02d, because the arguments are
// passed as varargs and not checked against it.
std::string ZoneNumbered(const char* format, int number)
{
    return QString::asprintf(format, number).toStdString();
}

// Here the format needs a string conversion first and an integer one second, in the order of the
// arguments.
std::string ZoneNamed(const char* format, const char* word, int number)
{
    return QString::asprintf(format, word, number).toStdString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and release

cZoneChannelBackend::cZoneChannelBackend(cConnectedUnit& unit, int zone, cZoneChannelBackend* leftNeighbour)
    : cQObjectCppOwned(unit.BackendParent())
    , cHubBackend(this)
    , mUnit(unit)
    , mZone(zone)
{
    // Object names count zones from 1 while mZone and the parameter offsets count from 0, so zone
    // 0 is named "01" and uses offset 0.
    const int number = zone + 1;
    // Step 1: the zone's place in the configuration.
    if (const cSystemManagerMixerConfigurationDiscovery* mixer = unit.MixerConfigurationDiscovery()) {
        mIsStereoLHS = mixer->IsZoneStereoLeft(zone);
        mIsStereoRHS = mixer->IsZoneStereoRight(zone);
        mNumberOfXOvers = mixer->GetZoneXOvers(zone);
    }
    mActive = zone < unit.numberOfZones();

    // Held until the constructor returns, so all the steps below run under one hold of the poll
    // lock.
    cPollLockGuard lock;

    // Step 2: the seven meters, each fed by the editor's meter repeater.
    const auto makeMeter = [&](const char* tap) {
        return new cQtSignalSlotMeterDriver(ZoneNamed("SM Zone Meter %s %02d", tap, number).c_str(), kZoneMeterBottom,
                                            kZoneMeterTop, kZoneMeterAttack, kZoneMeterDecay, false,
                                            cQtSignalSlotMeterDriver::eNoBallistics, this);
    };
    mMeterPostExtIn = makeMeter("PostExtIn");
    mMeterPostMatrix = makeMeter("PostMatrix");
    mMeterPostPEQ = makeMeter("PostPEQ");
    mMeterPostComp = makeMeter("PostComp");
    mMeterPostFader = makeMeter("PostFader");
    mMeterPostLimiter = makeMeter("PostLimiter");
    mMeterPostGEQ = makeMeter("PostGeq");
    const std::pair<cQtSignalSlotMeterDriver*, UWORD> meters[] = {
        {mMeterPostExtIn, kMeterPostExtIn}, {mMeterPostMatrix, kMeterPostMatrix},
        {mMeterPostPEQ, kMeterPostPEQ},     {mMeterPostComp, kMeterPostComp},
        {mMeterPostFader, kMeterPostFader}, {mMeterPostLimiter, kMeterPostLimiter},
        {mMeterPostGEQ, kMeterPostGEQ}};
    // Each tap has its own run of repeater numbers, one per zone, so the tap's base plus the zone
    // picks this zone's meter.
    for (const auto& meter : meters)
        meter.first->LinkWhileShown("SM Meter Repeater", UWORD(meter.second + zone));

    // Step 3: the pair's two halves know each other whether or not the pair is stereo now.
    if (leftNeighbour) {
        // The pointers are plain and set in both directions; the destructor clears the partner's
        // so that neither half keeps one to a zone that is gone.
        mStereoPartner = leftNeighbour;
        leftNeighbour->mStereoPartner = this;
    }

    // Step 4: the EQ, fader, mute, total gain, name, colour, balance and delay.
    mBandDriverInterface = new cPEQBandDriverInterface(
        this, unit, ZoneNamed("SM PEQ INTERFACE %s %02d", "Zone", number).c_str(), PEQ_LOCATION_ZONE, zone, -1);
    // A unit without this hub leaves the three drivers unmade, so code that uses a driver from a
    // unit hub has to allow for null.
    if (cParamHub* mixer = unit.MixerHub()) {
        mFader = mixer->GainDriverForParam(UWORD(kFaderBase + zone), kFaderMin, kFaderMax, true);
        mMute = mixer->BoolDriverForParam(UWORD(kMuteBase + zone), false);
        mTotalGain = mixer->CCDriverForParam(UWORD(kTotalGainBase + zone), 0, 0xFFFF, false, false);
    }
    // The crossover hub, targeted when the zone links with ways.
    mXOverInterHub =
        MakeHub(ZoneNumbered("SM XOver Inter Hub %02d", number), nullptr, kXOverInterParameters, true, true);
    // The order is lower then higher for each way, which matches the parameters from kSlopeBase
    // on: way w has its lower slope at 2w and its higher one at 2w + 1. The accessors of the
    // slopes use the same arithmetic, so way 2 is at 4 and 5.
    const std::array<void (cZoneChannelBackend::*)(), 2 * kMaxWays> slopeSignals{
        &cZoneChannelBackend::way0LowerSlopeChanged, &cZoneChannelBackend::way0HigherSlopeChanged,
        &cZoneChannelBackend::way1LowerSlopeChanged, &cZoneChannelBackend::way1HigherSlopeChanged,
        &cZoneChannelBackend::way2LowerSlopeChanged, &cZoneChannelBackend::way2HigherSlopeChanged,
        &cZoneChannelBackend::way3LowerSlopeChanged, &cZoneChannelBackend::way3HigherSlopeChanged};
    for (int slope = 0; slope < 2 * kMaxWays; ++slope) {
        mSlopeDrivers[size_t(slope)] = mXOverInterHub->UBYTEDriverForParam(UWORD(kSlopeBase + slope));
        // One connection a slope: the details are coalesced, then the slope's own signal.
        connect(mSlopeDrivers[size_t(slope)], &cParamHubUBYTEDriver::valueChanged, this,
                [this, changed = slopeSignals[size_t(slope)]] {
                    xoverDetailsChangedPendingSlot();
                    emit(this->*changed)();
                });
    }
    // There is one frequency more than there are ways, hence the <=. The extra one, at kMaxWays,
    // is what xoverFreqNDriver() returns for a number outside the ways.
    for (int frequency = 0; frequency <= kMaxWays; ++frequency) {
        mFrequencies[size_t(frequency)] = mXOverInterHub->CCDriverForParam(UWORD(kFrequencyBase + frequency),
                                                                           kFrequencyMin, kFrequencyMax, false, false);
        mFrequencies[size_t(frequency)]->SetFormat(
            cVNCCFormat::Shared(cVNCCFormat::FREQ_HZ, cVNCCFormat::NO_DECIMAL_PLACES));
        connect(mFrequencies[size_t(frequency)], &cParamHubCCDriver::valueChanged, this,
                &cZoneChannelBackend::xoverDetailsChangedPendingSlot);
    }
    mBypassXOvers = mXOverInterHub->BoolDriverForParam(kXOverBypass, false);
    // The details' timer is made when first due (most zones never have ways).

    if (cParamHub* names = unit.ZoneNamesHub()) {
        mColourDriver = names->UBYTEDriverForParam(UWORD(kColourBase + zone));
        mNameDriver = names->StringDriverForParam(UWORD(kNameBase + zone));
        if (mColourDriver)
            connect(mColourDriver, &cParamHubUBYTEDriver::valueChanged, this, &cZoneChannelBackend::colourChangedSlot);
        if (mNameDriver)
            connect(mNameDriver, &cParamHubStringDriver::valueChanged, this, &cZoneChannelBackend::nameChangedSlot);
    }
    if (cParamHub* mixer = unit.MixerHub())
        mBalance = mixer->BalanceDriverForParam(UWORD(kBalanceBase + zone));
    mDelayBypass.reset(new cQtSignalSlotSwitchDriver(ZoneNumbered("SM Zone Delay Bypass %02d", number).c_str(),
                                                     kZoneReadDivider, true));
    mDelayValue = new cQtSignalSlotContinuousControllerDriver(ZoneNumbered("SM Zone Delay Value %02d", number).c_str(),
                                                              0, 0xFFFF, false, kZoneReadDivider, this);
    // The unit counts the delay in samples at 96 kHz: shown in milliseconds.
    mDelayValue->SetFormat(cDelayMillisecondsFormat::Shared());

    // Step 5: the source selector, whose names follow the zone's (AnnounceName tells it by a
    // plain call, first of all, each time the zone's name changes).
    mSourceSelector =
        new cSourceSelectorBackend(this, unit, zone, ZoneNumbered("SM Source Select Ctlr %02d", number).c_str(),
                                   UnitObject("Source Select Controller %02d", number));

    // Step 6: the zone's blocks.
    mAmbientCompensator.reset(new cAmbientCompensatorBackend(unit, this));
    // For a strip that has links to make, this block's first answer is what sets
    // mChannelConnectionCompleted, and SetActiveStatusAndXOvers() makes links only once that flag
    // is set.
    mCompressor.reset(new cCompressorBackend(unit, nullptr, this));
    // A strip's links are complete when the unit first answers its compressor.
    connect(mCompressor.get(), &cCompressorBackend::initialLinksCompleted, this,
            &cZoneChannelBackend::initialLinksCompletedSlot);

    // Step 7: the insert, the groups, the crossover levels, the priority inputs, the room.
    mInsertHub = MakeHub(ZoneNamed("SM Insert Intermediate %s %d", "Zone", number), nullptr, 3, true, true);
    mInsertAssigned = mInsertHub->BoolDriverForParam(PARAMETER_BASE, false);
    mInsertBypass = mInsertHub->BoolDriverForParam(PARAMETER_BASE + 1, false);
    mInsertLevel = mInsertHub->UBYTEDriverForParam(PARAMETER_BASE + 2);
    // The groups of a zone are consecutive parameters and the zones follow one another, so group g
    // of this zone is at kGroupBase + kNumberOfGroups * zone + g. SetActiveStatusAndXOvers() uses
    // the same layout when it refreshes them.
    if (cParamHub* mixer = unit.MixerHub())
        mGroups.Make(*mixer, UWORD(kGroupBase + kNumberOfGroups * zone), this,
                     [this] { emit groupGainSummaryChanged(); });
    mXOverLevelsHub =
        MakeHub(ZoneNumbered("SM XOver Levels %02d", number), nullptr, kXOverLevelsParameters, true, true);
    for (int way = 0; way < kXOverLevelWays; ++way) {
        mXOverGain[size_t(way)] =
            mXOverLevelsHub->GainDriverForParam(UWORD(kXOverGainBase + way), kFaderMin, kFaderMax, true);
        mXOverPolarity[size_t(way)] = mXOverLevelsHub->BoolDriverForParam(UWORD(kXOverPolarityBase + way), false);
    }
    // The levels get their target at once, while the insert's hub waits for
    // CreateIntermediateLinks() and the crossover's for setXOverDrivers().
    RetargetHub(mXOverLevelsHub, UnitObject("XOver Levels %02d", number).c_str());
    if (cParamHub* ducker = unit.PriorityDuckerHub()) {
        mPriorityInput1 = ducker->UBYTEDriverForParam(UWORD(kPriorityInput1Base + zone));
        mPriorityInput2 = ducker->UBYTEDriverForParam(UWORD(kPriorityInput2Base + zone));
        mPriorityReduction1 =
            ducker->SWORDDriverForParam(UWORD(kPriorityReduction1Base + zone), kPriorityReductionMin, 0);
        mPriorityReduction2 =
            ducker->SWORDDriverForParam(UWORD(kPriorityReduction2Base + zone), kPriorityReductionMin, 0);
        // A priority input counts once the unit has answered: its answer changes it too.
        for (auto [driver, changed] : {std::pair{mPriorityInput1, &cZoneChannelBackend::priorityInput1Changed},
                                       std::pair{mPriorityInput2, &cZoneChannelBackend::priorityInput2Changed}})
            if (driver) {
                connect(driver, &cParamHubUBYTEDriver::valueChanged, this, changed);
                connect(driver, &cParamHubDriver::answeredChanged, this, changed);
            }
    }
    if (cParamHub* rooms = unit.MixMixerHub()) {
        mRoomCombined = rooms->MultiUBYTEDriverForParam(UWORD(kRoomCombinedBase + zone), 2);
        if (mRoomCombined)
            connect(mRoomCombined, &cParamHubMultiValDriver::valueChanged, this,
                    &cZoneChannelBackend::roomCombinedChanged);
    }
}

cZoneChannelBackend::~cZoneChannelBackend()
{
    ReleaseNetObjects();
    // If the partner was destroyed first it has already cleared this zone's pointer. The second
    // test leaves a partner alone that points to some other zone.
    if (mStereoPartner && mStereoPartner->mStereoPartner == this)
        mStereoPartner->mStereoPartner = nullptr;
    // The compressor's QObject and the drivers' go with the event loop.
}

void cZoneChannelBackend::ReleaseNetObjects()
{
    cPollLockGuard lock;
    UnregisterNetObjects();
}

void cZoneChannelBackend::ReleaseBeforeHubs()
{
    // The blocks that go with the event loop: each takes its objects out of the registry now.
    mAmbientCompensator.reset();
    // Limiters and GEQ forms are made on first use, so many slots may be empty; resetting an empty
    // one does nothing.
    for (tNetOwnerPtr<cLimiterBackend>& limiter : mLimiters)
        limiter.reset();
    for (tNetOwnerPtr<cGEQFormBackend>& form : mGEQForms)
        form.reset();
    // The compressor goes with the zone; its networked objects leave the registry now.
    if (mCompressor)
        mCompressor->UnregisterNetObjects();
    // The insert's and the crossover levels' hubs before the crossover's, as they always went.
    ReleaseHub(mInsertHub);
    ReleaseHub(mXOverLevelsHub);
}

void cZoneChannelBackend::ReleaseOwnNetObjects()
{
    // The drivers made by the zone's own hubs are only forgotten here, not deleted, so that
    // accessors such as wayNLowerSlope() find null and answer 0. Drivers from the unit's hubs,
    // such as the fader and the name, are left as they are.
    mInsertHub = mXOverLevelsHub = mXOverInterHub = nullptr;
    mSlopeDrivers.fill(nullptr);
    mFrequencies.fill(nullptr);
    mBypassXOvers = nullptr;
    for (const tDriverPtr<cQtSignalSlotContinuousControllerDriver>& delay : mWayDelayValues)
        if (delay)
            delay->DestroyDriver();
    for (const tDriverPtr<cQtSignalSlotSwitchDriver>& bypass : mWayDelayBypasses)
        if (bypass)
            bypass->DestroyDriver();
    mInsertAssigned = mInsertBypass = nullptr;
    mInsertLevel = nullptr;
    mXOverGain.fill(nullptr);
    mXOverPolarity.fill(nullptr);
    // The EQ's hub leaves the registry now; the EQ interface deletes it when it goes itself.
    if (mBandDriverInterface && mBandDriverInterface->Hub())
        mBandDriverInterface->Hub()->Unregister();
    if (mSourceSelector) {
        // The selector leaves the registry now, but its QObject lives on until the event loop
        // deletes it. The pointer is cleared at once so that AnnounceName() can't signal through
        // it in between.
        mSourceSelector->Unregister();
        mSourceSelector->deleteLater();
        mSourceSelector = nullptr;
    }
    if (mDelayBypass)
        mDelayBypass->DestroyDriver();
    if (mDelayValue)
        mDelayValue->DestroyDriver();
    for (cQtSignalSlotMeterDriver* meter : {mMeterPostExtIn, mMeterPostMatrix, mMeterPostPEQ, mMeterPostComp,
                                            mMeterPostFader, mMeterPostLimiter, mMeterPostGEQ})
        if (meter)
            meter->DestroyDriver();
}

// Callers pass the zone number counted from 1, as it stands in the unit's object names; the result
// is the full path under the connected unit.
std::string cZoneChannelBackend::UnitObject(const char* format, int number) const
{
    return mUnit.ConnectedUnitPath(ZoneNumbered(format, number).c_str());
}

// ---------------------------------------------------------------------------------------------
// Configuration and links

void cZoneChannelBackend::SetActiveStatusAndXOvers(bool Active, int XOvers, bool Stereo, bool)
{
    // Pairing changes are noted here and signalled near the end, once the flags, the active state
    // and the ways are set and the links remade, so a slot that reads the zone back gets the new
    // values.
    bool lhsChanged = false;
    bool rhsChanged = false;
    // Pairs start at even indexes, so an odd index can only be a right half and an even one only a
    // left half: indexes 2 and 3, shown as zones 3 and 4, make a pair.
    if (mZone % 2) {
        if (Stereo != mIsStereoRHS) {
            mIsStereoRHS = Stereo;
            rhsChanged = true;
            if (!Stereo && mLinksRequested)
                if (cParamHub* mixer = mUnit.MixerHub()) {
                    // The zone's own fader, mute and groups take their values from the unit again.
                    mixer->RefreshLink(UWORD(kFaderBase + mZone));
                    mixer->RefreshLink(UWORD(kMuteBase + mZone));
                    for (int group = 0; group < kNumberOfGroups; ++group)
                        mixer->RefreshLink(UWORD(kGroupBase + kNumberOfGroups * mZone + group));
                }
        }
    } else if (Stereo != mIsStereoLHS) {
        // Only the flag changes on the left half; it keeps its own links whether or not it is
        // paired, so nothing has to be refreshed as on the right.
        mIsStereoLHS = Stereo;
        lhsChanged = true;
    }
    // The active state and the number of ways must be stored before the links are made, because
    // CreateIntermediateLinks() and setXOverDrivers() read them from the members.
    mActive = Active;
    const int previousXOvers = mNumberOfXOvers;
    mNumberOfXOvers = XOvers;
    // Before the first show there is nothing to remake, and becameVisible() will make the links. A
    // strip that was inactive or a right half when first shown has the flag set already, so it
    // gets its first links here when it becomes active or is unpaired.
    if (Active && mChannelConnectionCompleted) {
        CreateIntermediateLinks();
        setXOverDrivers();
    }
    if (XOvers != previousXOvers)
        AnnounceXOvers();
    // The outputs' texts follow the new ways and pairing (a right half's feed its partner's).
    mStripOutputsValid = false;
    if (mStereoPartner)
        mStereoPartner->InvalidateStripOutputs();
    emit outputChangedSignal();
    if (lhsChanged)
        emit isStereoLHSChanged();
    if (rhsChanged)
        emit isStereoRHSChanged();
    // Announced even though the text itself is the same, because numberedName() depends on the
    // pairing: zone index 0 called "Bar" goes from "1: Bar" to "1/2: Bar".
    AnnounceName();
    if (mIsStereoRHS && mStereoPartner)
        emit mStereoPartner->outputChangedSignal();
}

void cZoneChannelBackend::CreateIntermediateLinks()
{
    // A right half takes no links of its own here. becameVisible() makes the same test before
    // calling, but SetActiveStatusAndXOvers() tests only the active state and relies on this one
    // for the pairing.
    if (!mActive || mIsStereoRHS)
        return;
    const int number = mZone + 1;
    // The zone's source selector, once: the unit has a controller for every zone.
    if (mSourceSelector && !mSourceSelector->linkedToUnit())
        mSourceSelector->LinkToUnit();
    mBandDriverInterface->CreateAssignments();
    // From now on Limiter() and GEQForm() link a block as soon as they make it; the loops below
    // reach only those that exist already.
    mIntermediateLinksMade = true;
    const std::string delay = UnitObject("Delay, ZoneChannel %02d - Intermediate", number);
    mDelayBypass->Link(delay.c_str(), PARAMETER_BASE + 1, 0, 1, true);
    mDelayValue->Link(delay.c_str(), PARAMETER_BASE, 0, true);
    mCompressor->RecreateLinks();
    for (const tNetOwnerPtr<cLimiterBackend>& limiter : mLimiters)
        if (limiter)
            limiter->RecreateLinks();
    for (const tNetOwnerPtr<cGEQFormBackend>& form : mGEQForms)
        if (form)
            form->RecreateLinks();
    RetargetHub(mInsertHub, UnitObject("Insert, Zone Channel %02d - Intermediate", number).c_str());
    // The crosspoints into the zone may make their gain and mute drivers from now on.
    for (const QList<cZoneCrosspoint*>* list : {&mInputCrossBackends, &mZoneCrossBackends, &mExpanderCrossBackends})
        for (cZoneCrosspoint* crosspoint : *list)
            crosspoint->EnableAdditionalDrivers();
}

cLimiterBackend* cZoneChannelBackend::Limiter(size_t index) const
{
    // Once the zone's networked objects are released no new block may be made, so callers get null
    // then as well as for an index out of range.
    if (index >= mLimiters.size() || NetObjectsReleased())
        return nullptr;
    if (!mLimiters[index]) {
        auto* self = const_cast<cZoneChannelBackend*>(this);
        // The constructor is given one less than the index: index 0 passes -1 and index 3 passes
        // 2. The block is made on the first request, which is why a const accessor has to hand out
        // a non-const zone.
        mLimiters[index].reset(new cLimiterBackend(mUnit, self, int(index) - 1));
        if (mIntermediateLinksMade)
            mLimiters[index]->RecreateLinks();
    }
    return mLimiters[index].get();
}

cGEQFormBackend* cZoneChannelBackend::GEQForm(size_t index) const
{
    if (index >= mGEQForms.size() || NetObjectsReleased())
        return nullptr;
    if (!mGEQForms[index]) {
        auto* self = const_cast<cZoneChannelBackend*>(this);
        // Numbered and made on demand as in Limiter(): index 0 passes -1, and a form made after
        // the intermediate links is linked straight away.
        mGEQForms[index].reset(new cGEQFormBackend(mUnit, self, int(index) - 1));
        if (mIntermediateLinksMade)
            mGEQForms[index]->RecreateLinks();
    }
    return mGEQForms[index].get();
}

void cZoneChannelBackend::becameVisible(bool)
{
    // The compensator of an active zone builds its hub on its first show; asked on every show.
    if (mActive && mAmbientCompensator)
        mAmbientCompensator->becameVisible();
    if (mLinksRequested)
        return;
    // Set once and for good, so later shows make no links. SetActiveStatusAndXOvers() also reads
    // it, to refresh a split-off right half only if its strip has been asked for.
    mLinksRequested = true;
    if (!mActive || mIsStereoRHS) {
        // Nothing to link: the strip is complete at once, without a signal.
        mChannelConnectionCompleted = true;
        return;
    }
    CreateIntermediateLinks();
    // Without ways the crossover hub stays without a target; setXOverDrivers() gives it one if
    // ways are configured later.
    if (mNumberOfXOvers > 0)
        setXOverDrivers();
}

void cZoneChannelBackend::initialLinksCompletedSlot()
{
    mChannelConnectionCompleted = true;
    emit channelConnectionCompletedChanged();
}

// ---------------------------------------------------------------------------------------------
// Names and colours

QString cZoneChannelBackend::name() const
{
    return mNameDriver ? mNameDriver->value() : QString();
}

// A refused text is dropped silently and the old name stays. An accepted one is cut to
// kMaxNameLength before it is sent.
void cZoneChannelBackend::setName(const QString& text)
{
    // Sent as Latin-1, a character outside it would reach the unit as "?".
    if (mNameDriver && nChannelName::Refusal(text).isEmpty())
        mNameDriver->setValue(text.left(kMaxNameLength));
}

int cZoneChannelBackend::colourIndex() const
{
    return mColourDriver ? mColourDriver->value() : 0;
}

void cZoneChannelBackend::setColourIndex(int index)
{
    if (mColourDriver)
        mColourDriver->setValue(UBYTE(index));
}

QColor cZoneChannelBackend::colour() const
{
    return nStripColours::ColourForIndex(UBYTE(colourIndex()));
}

QString cZoneChannelBackend::numberedName() const
{
    // The left half of zones 3 and 4 named "Bar" reads "3/4: Bar", and the right half returns the
    // same text through its partner. The name is filled in last, so a "%1" typed into it is shown
    // as it is and not replaced.
    if (mIsStereoLHS)
        return QStringLiteral("%1/%2: %3").arg(mZone + 1).arg(mZone + 2).arg(name());
    if (mIsStereoRHS && mStereoPartner)
        return mStereoPartner->numberedName();
    return QStringLiteral("%1: %2").arg(mZone + 1).arg(name());
}

void cZoneChannelBackend::colourChangedSlot()
{
    emit colourChanged();
    mUnit.ZoneNameColourChanged(mZone);
}

void cZoneChannelBackend::nameChangedSlot()
{
    AnnounceName();
    mUnit.ZoneNameColourChanged(mZone);
}

void cZoneChannelBackend::AnnounceName()
{
    if (mSourceSelector)
        emit mSourceSelector->fullSourcesNamesChanged();
    emit nameChanged();
}

cQtSignalSlotMeterDriver* cZoneChannelBackend::rhsMeterDriver() const
{
    // Non-null only on the left half of a pair, whose strip can then show the right channel's
    // level next to its own.
    return mIsStereoLHS && mStereoPartner ? mStereoPartner->meterDriver() : nullptr;
}

cZoneChannelBackend* cZoneChannelBackend::stereoRHSBackend() const
{
    return mIsStereoLHS ? mStereoPartner : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The crossover

cParamHubCCDriver* cZoneChannelBackend::xoverFreqNDriver(int Which) const
{
    // Any number outside the ways, negative ones included, means the extra frequency in the last
    // slot and not an error.
    return Which >= 0 && Which < kMaxWays ? mFrequencies[size_t(Which)] : mFrequencies[kMaxWays];
}

QStringList cZoneChannelBackend::zoneOutputs() const
{
    // With at least one way, entry 0 is the full range signal and way w is at entry w + 1: in a
    // three-way zone way 0 is "Low" at entry 1. A zone without ways has a single output instead.
    switch (mNumberOfXOvers) {
    case 0: return {QStringLiteral("Output")};
    case 1: return {QStringLiteral("Full Range"), QStringLiteral("1-Way Out")};
    case 2: return {QStringLiteral("Full Range"), QStringLiteral("Low"), QStringLiteral("High")};
    case 3: return {QStringLiteral("Full Range"), QStringLiteral("Low"), QStringLiteral("Mid"), QStringLiteral("High")};
    default:
        return {QStringLiteral("Full Range"), QStringLiteral("Low"), QStringLiteral("Low Mid"),
                QStringLiteral("High Mid"), QStringLiteral("High")};
    }
}

void cZoneChannelBackend::setXOversConfig(int XOvers)
{
    // This only hands a new configuration to the mixer discovery. mNumberOfXOvers is left alone
    // here and changes when SetActiveStatusAndXOvers() is called with the new number.
    cSystemManagerMixerConfigurationDiscovery* mixer = mUnit.MixerConfigurationDiscovery();
    if (XOvers < 0 || XOvers > kMaxWays || !mixer) {
        DEBUG_ERR_TRACE("Zone %d: %d crossover ways refused", mZone + 1, XOvers);
        return;
    }
    QList<int> ways = mixer->GetZonesXOverConfig();
    // The list is filled up with zeros until it also has an entry for the next zone, so the left
    // half of a pair can write both. For zone index 2 and a list of two entries, two zeros are
    // added.
    while (ways.size() <= mZone + 1)
        ways.append(0);
    ways[mZone] = XOvers;
    // Both halves of a pair must have the same number of ways, so the left one writes its
    // partner's entry too.
    if (mIsStereoLHS)
        ways[mZone + 1] = XOvers;
    mixer->SetZonesConfig(mixer->NumberOfZones(), mixer->GetZonesStereoConfig(), ways, false);
}

int cZoneChannelBackend::wayNLowerSlope(int way) const
{
    if (way < 0 || way >= kMaxWays || !mSlopeDrivers[size_t(2 * way)])
        return 0;
    // Only the lowest way can go without a lower slope, so "None" is in the list of way 0 alone.
    return SlopeIndex(kLowerSlopeCodes, mSlopeDrivers[size_t(2 * way)]->value(), way == 0);
}

int cZoneChannelBackend::wayNHigherSlope(int WhichXOver) const
{
    if (WhichXOver < 0 || WhichXOver >= kMaxWays || !mSlopeDrivers[size_t(2 * WhichXOver + 1)])
        return 0;
    // Only the last way's higher list has "None", so the index of a code depends on the number of
    // ways: code 19 is index 4 in the last way and 3 in the others.
    return SlopeIndex(kHigherSlopeCodes, mSlopeDrivers[size_t(2 * WhichXOver + 1)]->value(),
                      WhichXOver + 1 == mNumberOfXOvers);
}

QStringList cZoneChannelBackend::SlopeNames(bool withNone)
{
    QStringList names{QStringLiteral("Butt 12"),  QStringLiteral("Butt 18"), QStringLiteral("Butt 24"),
                      QStringLiteral("Butt 48"),  QStringLiteral("L-R 12"),  QStringLiteral("L-R 24"),
                      QStringLiteral("1st Order")};
    // Puts every slope one place further down, the shift that SlopeIndex() and SlopeCode() allow
    // for through their own withNone.
    if (withNone)
        names.prepend(QStringLiteral("None"));
    return names;
}

QStringList cZoneChannelBackend::lowerSlopeNames(int WhichXOver) const
{
    return SlopeNames(WhichXOver == 0);
}

QStringList cZoneChannelBackend::higherSlopeNames(int WhichXOver) const
{
    return SlopeNames(WhichXOver + 1 == mNumberOfXOvers);
}

void cZoneChannelBackend::setWayNLowerSlope(int way, int index)
{
    if (way >= 0 && way < kMaxWays && mSlopeDrivers[size_t(2 * way)])
        mSlopeDrivers[size_t(2 * way)]->setValue(SlopeCode(kLowerSlopeCodes, index, way == 0));
}

void cZoneChannelBackend::setWayNHigherSlope(int way, int index)
{
    // The index is read against the number of ways at this moment, so it must come from a list
    // made for that same number; after a change the same index can mean the neighbouring slope.
    if (way >= 0 && way < kMaxWays && mSlopeDrivers[size_t(2 * way + 1)])
        mSlopeDrivers[size_t(2 * way + 1)]->setValue(SlopeCode(kHigherSlopeCodes, index, way + 1 == mNumberOfXOvers));
}

void cZoneChannelBackend::setXOverDrivers()
{
    {
        // The lock covers only this inner block, so the signals below are sent after it is
        // released.
        cPollLockGuard lock;
        // Each way's networked objects go at once, their QObjects with the event loop (the value
        // driver is a child of the zone too).
        for (size_t way = 0; way < size_t(kMaxWays); ++way) {
            // All slots are emptied before any is filled. Going from four ways to two thus leaves
            // the last two null, and the new drivers don't meet old ones that were registered
            // under the same names.
            mWayDelayValues[way].reset();
            mWayDelayBypasses[way].reset();
        }
        if (mNumberOfXOvers == 0 || mIsStereoRHS || !mXOverInterHub)
            return;
        const int number = mZone + 1;
        // The hub has been there since the constructor, so its slope, frequency and bypass
        // drivers, and the connections to them, stay the same; only the unit object behind them is
        // chosen here.
        RetargetHub(mXOverInterHub, UnitObject("XOver %02d - Intermediate", number).c_str(), true);
        for (int way = 0; way < mNumberOfXOvers && way < kMaxWays; ++way) {
            // Zone index 2 and way 0 give "03 Way 01", which goes into both the unit's object path
            // and the names of the local drivers.
            const QString name = QString::asprintf("%02d Way %02d", number, way + 1);
            const std::string delay = mUnit.ConnectedUnitPath(
                QStringLiteral("Delay, XOver %1 - Intermediate").arg(name).toStdString().c_str());
            auto* value = new cQtSignalSlotContinuousControllerDriver(
                QStringLiteral("SMDelay, XOver %1").arg(name).toStdString().c_str(), 0, 0xFFFF, false, kZoneReadDivider,
                this);
            auto* bypass = new cQtSignalSlotSwitchDriver(
                QStringLiteral("SMDelayBypass, XOver %1").arg(name).toStdString().c_str(), kZoneReadDivider, true);
            value->SetFormat(cDelayMillisecondsFormat::Shared());
            value->Link(delay.c_str(), PARAMETER_BASE, 0, true);
            bypass->Link(delay.c_str(), PARAMETER_BASE + 1, 0, 1, true);
            mWayDelayValues[size_t(way)].reset(value);
            mWayDelayBypasses[size_t(way)].reset(bypass);
        }
    }
    emit way0LowerSlopeChanged();
    emit way0HigherSlopeChanged();
    emit way1LowerSlopeChanged();
    emit way1HigherSlopeChanged();
    emit way2LowerSlopeChanged();
    emit way2HigherSlopeChanged();
    emit way3LowerSlopeChanged();
    emit way3HigherSlopeChanged();
    emit xoverDelaysAndLimitersChanged();
    xoverDetailsChangedPendingSlot();
}

// The timer is a child of the zone and so goes with it. It is returned stopped; the caller keeps
// it and starts it.
QTimer* cZoneChannelBackend::SingleShotTimer(int ms, void (cZoneChannelBackend::*slot)())
{
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(ms);
    connect(timer, &QTimer::timeout, this, slot);
    return timer;
}

void cZoneChannelBackend::AnnounceXOvers()
{
    // Only the higher slopes are announced, because "None" moves with the last way: when a two-way
    // zone gets a third, code 6 in way 1 goes from index 3 to 2. The lower lists depend on the way
    // alone.
    emit way0HigherSlopeChanged();
    emit way1HigherSlopeChanged();
    emit way2HigherSlopeChanged();
    emit way3HigherSlopeChanged();
    xoverDetailsChangedPendingSlot();
    emit xOversChanged();
}

void cZoneChannelBackend::xoverDetailsChangedPendingSlot()
{
    // Later changes don't restart a running timer, so a steady stream of them, such as a dragged
    // frequency, still gives a signal about kXOverDetailsMs after the first one and can't put it
    // off for ever.
    if (mXOverDetailsPending)
        return;
    mXOverDetailsPending = true;
    if (!mXOverDetailsTimer)
        mXOverDetailsTimer = SingleShotTimer(kXOverDetailsMs, &cZoneChannelBackend::xoverDetailsChangedTimerSlot);
    mXOverDetailsTimer->start();
}

void cZoneChannelBackend::xoverDetailsChangedTimerSlot()
{
    // Cleared before the signal, so that a change made by one of its slots starts a new round and
    // isn't lost.
    mXOverDetailsPending = false;
    emit xoverDetailsChanged();
}

QObject* cZoneChannelBackend::xover0DelayValueDriver() const
{
    // Null for a way the zone doesn't have. setXOverDrivers() replaces the driver each time it
    // gets this far, so a pointer kept from before xoverDelaysAndLimitersChanged is out of date.
    return mWayDelayValues[0].get();
}
QObject* cZoneChannelBackend::xover1DelayValueDriver() const
{
    return mWayDelayValues[1].get();
}
QObject* cZoneChannelBackend::xover2DelayValueDriver() const
{
    return mWayDelayValues[2].get();
}
QObject* cZoneChannelBackend::xover3DelayValueDriver() const
{
    return mWayDelayValues[3].get();
}
QObject* cZoneChannelBackend::xover0DelayBypassDriver() const
{
    return mWayDelayBypasses[0].get();
}
QObject* cZoneChannelBackend::xover1DelayBypassDriver() const
{
    return mWayDelayBypasses[1].get();
}
QObject* cZoneChannelBackend::xover2DelayBypassDriver() const
{
    return mWayDelayBypasses[2].get();
}
QObject* cZoneChannelBackend::xover3DelayBypassDriver() const
{
    return mWayDelayBypasses[3].get();
}

// ---------------------------------------------------------------------------------------------
// Crosspoints

void cZoneChannelBackend::SetCrosspointBackends(const QList<cZoneCrosspoint*>& inputs,
                                                const QList<cZoneCrosspoint*>& zones,
                                                const QList<cZoneCrosspoint*>& returns)
{
    // The refresh timer is made when first due.
    mCrosspointsListed = true;
    // The lists can be set again: a unique connection isn't added twice.
    connect(&mUnit.Events(), &cConnectedUnitEvents::numberOfZonesChanged, this,
            &cZoneChannelBackend::allActiveCrosspointsChangedNotify, Qt::UniqueConnection);
    // Each crosspoint tells this zone by a plain call when its on switch or a right-half flag
    // changes: a pointer each instead of two Qt connections each.
    mInputCrossBackends = inputs;
    mZoneCrossBackends = zones;
    mExpanderCrossBackends = returns;
    for (const QList<cZoneCrosspoint*>* list : {&inputs, &zones, &returns})
        for (cZoneCrosspoint* crosspoint : *list)
            crosspoint->SetListingZone(this);
    emit inputCrossBackendsChanged();
    emit zoneCrossBackendsChanged();
    emit expanderCrossBackendsChanged();
    // Applied at once and not through the timer, so the active list fits the new lists before this
    // method returns.
    SetActiveCrosspoints();
}

void cZoneChannelBackend::allActiveCrosspointsChangedNotify()
{
    // Calls that come before the lists are set are ignored; SetCrosspointBackends() builds the
    // active list itself.
    if (mCrosspointsPending || !mCrosspointsListed)
        return;
    mCrosspointsPending = true;
    if (!mCrosspointTimer)
        mCrosspointTimer =
            SingleShotTimer(kCrosspointRefreshMs, &cZoneChannelBackend::allActiveCrosspointsChangedApply);
    mCrosspointTimer->start();
}

void cZoneChannelBackend::allActiveCrosspointsChangedApply()
{
    // The flag goes down first, so a change that arrives while the list is being announced starts
    // the timer again.
    mCrosspointsPending = false;
    SetActiveCrosspoints();
}

void cZoneChannelBackend::SetActiveCrosspoints()
{
    const int zones = mUnit.numberOfZones();
    // The two lists run in parallel: entry i of one is the kind of entry i of the other. They are
    // filled in the order inputs, zones, returns, so each kind forms one block. With 3 inputs, 2
    // zones and 1 return active, the zones start at 3 and the return is at 5.
    mActiveCrosspoints.clear();
    mActiveKinds.clear();
    for (const QList<cZoneCrosspoint*>* list : {&mInputCrossBackends, &mZoneCrossBackends, &mExpanderCrossBackends})
        for (cZoneCrosspoint* crosspoint : *list)
            if (crosspoint->IsActiveWith(zones)) {
                mActiveCrosspoints.append(crosspoint->CrosspointObject());
                mActiveKinds.append(crosspoint->Kind());
            }
    emit allActiveCrosspointsChanged();
}

namespace {

QList<QObject*> Objects(const QList<cZoneCrosspoint*>& list)
{
    QList<QObject*> objects;
    objects.reserve(list.size());
    for (cZoneCrosspoint* crosspoint : list)
        objects.append(crosspoint->CrosspointObject());
    return objects;
}

} // namespace

QList<QObject*> cZoneChannelBackend::inputCrossBackends() const
{
    // These lists hold all the crosspoints that were set, active or not; the active ones are in
    // mActiveCrosspoints.
    return Objects(mInputCrossBackends);
}

QList<QObject*> cZoneChannelBackend::zoneCrossBackends() const
{
    return Objects(mZoneCrossBackends);
}

QList<QObject*> cZoneChannelBackend::expanderCrossBackends() const
{
    return Objects(mExpanderCrossBackends);
}

int cZoneChannelBackend::firstActiveZoneZoneCrosspoint() const
{
    // The index is a position in the active list, and -1 if it has no zone crosspoint, in which
    // case the total is 0.
    return mActiveKinds.indexOf(cZoneCrosspoint::eKind::eZone);
}

int cZoneChannelBackend::totalActiveZoneZoneCrosspoints() const
{
    return mActiveKinds.count(cZoneCrosspoint::eKind::eZone);
}

int cZoneChannelBackend::firstActiveZoneExpanderCrosspoint() const
{
    // Also -1 when no return is active, so test the total or the sign before using it as a
    // position.
    return mActiveKinds.indexOf(cZoneCrosspoint::eKind::eExpanderReturn);
}

int cZoneChannelBackend::totalActiveZoneExpanderCrosspoints() const
{
    return mActiveKinds.count(cZoneCrosspoint::eKind::eExpanderReturn);
}

sGroupMemberFace cZoneChannelBackend::GroupMemberFace() const
{
    return {isStereoLHS(), isStereoRHS(), name(), colour()};
}

QString cZoneChannelBackend::groupGainSummary() const
{
    // A group whose driver wasn't made counts as one the zone isn't in, so the summary also works
    // without the mixer hub.
    return nGroupSummary::StripSummary(mUnit, [this](int group) {
        const cParamHubBoolDriver* member = mGroups.Driver(group);
        return member && member->value();
    });
}
