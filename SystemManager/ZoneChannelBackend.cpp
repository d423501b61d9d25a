/*
 * Builds and runs the editor's side of one mixer zone: meters, parameter drivers and processing
 * blocks are made in the constructor, but the delay, dynamics, EQ and insert are linked to the
 * unit only when the strip is first shown. The compressor's completion signal then marks the strip
 * as connected, after which each configuration change on an active zone makes those links again.
 * Neighbouring zones point at each other permanently, and the stereo flags decide whether the left
 * one speaks for both. Teardown takes the networked objects out of the registry once, under the
 * poll lock, before the remaining objects are deleted.
 */
#include "SystemManager/ZoneChannelBackend.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotSwitchDriver.h"
#include "SystemManager/ConnectedUnit.h"
#include "SystemManager/Dynamics/AmbientCompensatorBackend.h"
#include "SystemManager/Dynamics/CompressorBackend.h"
#include "SystemManager/Dynamics/LimiterBackend.h"
#include "SystemManager/MixerConfigurationDiscovery.h"
#include "SystemManager/PEQ/GEQFormBackend.h"
#include "SystemManager/PEQ/PEQBandDriverInterface.h"
#include "SystemManager/SourceSelectorBackend.h"
#include "SystemManager/ParamHub.h"
#include "SystemManager/ParamHubDrivers.h"
#include "SystemManager/StripColours.h"
#include "VNNet/Core/PollLock.h"

namespace {

constexpr UBYTE kZoneReadDivider = 50;
// Meter scale and ballistics of every zone meter, in 1/256 dB.
constexpr GAIN kZoneMeterBottom = -12288; // -48 dB
constexpr GAIN kZoneMeterTop = 0;
// In 1/256 dB this is just under 128 dB, more than the whole 48 dB scale.
constexpr GAIN kZoneMeterAttack = 32767;
constexpr GAIN kZoneMeterDecay = -768; // -3 dB per step

// Returns the string by value, so a caller that passes c_str() straight on has a pointer that
// lasts only until the end of that statement. The format must hold exactly one integer
// placeholder: "SM Zone Delay Value %02d" with 3 ends in "03".
std::string ZoneNumbered(const char* format, int number)
{
    return QString::asprintf(format, number).toStdString();
}

// The word fills the first placeholder and the number the second, so "SM Zone Meter %s %02d" with
// "PostPEQ" and 7 gives "SM Zone Meter PostPEQ 07".
std::string ZoneNamed(const char* format, const char* word, int number)
{
    return QString::asprintf(format, word, number).toStdString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and release

cZoneChannelBackend::cZoneChannelBackend(cConnectedUnit& unit, int zone, cZoneChannelBackend* leftNeighbour)
    : cQObjectCppOwned(unit.BackendParent()), mUnit(unit), mZone(zone)
{
    // Object names count zones from 1 while parameter offsets count from 0: zone 0 uses "Source
    // Select Controller 01" but kFaderBase + 0. Mixing the two would address the neighbouring
    // zone.
    const int number = zone + 1;
    // Step 1: the zone's place in the configuration.
    if (const cSystemManagerMixerConfigurationDiscovery* mixer = unit.MixerConfigurationDiscovery()) {
        // These values are the baseline for SetActiveStatusAndXOvers, which signals a stereo or
        // crossover change only where its arguments differ from them.
        mIsStereoLHS = mixer->IsZoneStereoLeft(zone);
        mIsStereoRHS = mixer->IsZoneStereoRight(zone);
        mNumberOfXOvers = mixer->GetZoneXOvers(zone);
    }
    // With 8 zones, indexes 0 to 7 are active. An inactive zone still gets all its objects below;
    // what it lacks is the linking in CreateIntermediateLinks.
    mActive = zone < unit.numberOfZones();

    // Held to the end of the constructor, so the drivers, hubs and blocks are all made and wired
    // under the one lock.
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
    // All zones share one repeater, and the tap's base plus the zone index selects the value: zone
    // 3 after its EQ is kMeterPostPEQ + 3. Meters are linked here at once, for inactive zones and
    // right halves too, unlike the links that wait for the first show.
    for (const auto& meter : meters)
        meter.first->Link("SM Meter Repeater", UWORD(meter.second + zone), false);

    // Step 3: the pair's two halves know each other whether or not the pair is stereo now.
    if (leftNeighbour) {
        // The right zone is handed its left neighbour and sets both pointers, so the left one must
        // be built first. A set pointer therefore says nothing about stereo; only the flags do.
        mStereoPartner = leftNeighbour;
        leftNeighbour->mStereoPartner = this;
    }

    // Step 4: the EQ, fader, mute, total gain, name, colour, balance and delay.
    mBandDriverInterface = new cPEQBandDriverInterface(this, unit, ZoneNamed("SM PEQ INTERFACE %s %02d", "Zone", number).c_str(),
                                                       PEQ_LOCATION_ZONE, zone, -1);
    // The unit's hubs can be null, and so can the drivers they hand out, which is why the
    // accessors below test the driver pointer before each use.
    if (cParamHub* mixer = unit.MixerHub()) {
        mFader = mixer->GainDriverForParam(UWORD(kFaderBase + zone), kFaderMin, kFaderMax, true);
        mMute = mixer->BoolDriverForParam(UWORD(kMuteBase + zone), false);
        mTotalGain = mixer->CCDriverForParam(UWORD(kTotalGainBase + zone), 0, 0xFFFF, false, false);
    }
    if (cParamHub* names = unit.ZoneNamesHub()) {
        mColourDriver = names->UBYTEDriverForParam(UWORD(kColourBase + zone));
        mNameDriver = names->StringDriverForParam(UWORD(kNameBase + zone));
        // Name and colour changes pass through slots of this class instead of straight to a
        // signal, because the unit has to be told as well.
        if (mColourDriver)
            connect(mColourDriver, &cParamHubUBYTEDriver::valueChanged, this, &cZoneChannelBackend::colourChangedSlot);
        if (mNameDriver)
            connect(mNameDriver, &cParamHubStringDriver::valueChanged, this, &cZoneChannelBackend::nameChangedSlot);
    }
    if (cParamHub* mixer = unit.MixerHub())
        mBalance = mixer->BalanceDriverForParam(UWORD(kBalanceBase + zone));
    // Unlike the delay value below, this driver is not given the zone as an owner, so the
    // destructor deletes it. Both stay unlinked until CreateIntermediateLinks.
    mDelayBypass =
        new cQtSignalSlotSwitchDriver(ZoneNumbered("SM Zone Delay Bypass %02d", number).c_str(), kZoneReadDivider, true);
    mDelayValue = new cQtSignalSlotContinuousControllerDriver(ZoneNumbered("SM Zone Delay Value %02d", number).c_str(), 0,
                                                              0xFFFF, false, kZoneReadDivider, this);

    // Step 5: the source selector, whose names follow the zone's.
    mSourceSelector =
        new cSourceSelectorBackend(this, unit, zone, ZoneNumbered("SM Source Select Ctlr %02d", number).c_str(),
                                   UnitObject("Source Select Controller %02d", number));
    // SetActiveStatusAndXOvers also emits nameChanged, so a change of stereo state refreshes the
    // source names as well as a renaming does.
    connect(this, &cZoneChannelBackend::nameChanged, mSourceSelector, &cSourceSelectorBackend::fullSourcesNamesChanged);

    // Step 6: the zone's blocks.
    mAmbientCompensator = new cAmbientCompensatorBackend(unit, this);
    mCompressor = new cCompressorBackend(unit, nullptr, this);
    // A strip's links are complete when the unit first answers its compressor.
    connect(mCompressor, &cCompressorBackend::initialLinksCompleted, this,
            &cZoneChannelBackend::initialLinksCompletedSlot);
    // Ways run from -1 to kMaxWays - 1 and are stored one place up, so way -1 sits at index 0 and
    // the arrays need kMaxWays + 1 entries. The limiters follow the same scheme.
    for (int way = -1; way < kMaxWays; ++way)
        mGEQForms[size_t(way + 1)] = new cGEQFormBackend(unit, this, way);
    for (int way = -1; way < kMaxWays; ++way)
        mLimiters[size_t(way + 1)] = new cLimiterBackend(unit, this, way);

    // Step 7: the insert, the groups, the crossover levels, the priority inputs, the room.
    mInsertHub = new cParamHub(ZoneNamed("SM Insert Intermediate %s %d", "Zone", number).c_str(), nullptr, 3, true, true);
    mInsertAssigned = mInsertHub->BoolDriverForParam(PARAMETER_BASE, false);
    mInsertBypass = mInsertHub->BoolDriverForParam(PARAMETER_BASE + 1, false);
    mInsertLevel = mInsertHub->UBYTEDriverForParam(PARAMETER_BASE + 2);
    if (cParamHub* mixer = unit.MixerHub())
        for (int group = 0; group < kNumberOfGroups; ++group) {
            // The groups of one zone lie side by side: zone 2, group 1 is kGroupBase + 2 *
            // kNumberOfGroups + 1. The refresh in SetActiveStatusAndXOvers uses the same formula,
            // and the two must stay in step.
            cParamHubBoolDriver* driver =
                mixer->BoolDriverForParam(UWORD(kGroupBase + kNumberOfGroups * zone + group), false);
            mGroupDrivers[size_t(group)] = driver;
            // Each group driver feeds the same signal, so a listener learns that the summary
            // changed but not which group caused it.
            if (driver)
                connect(driver, &cParamHubBoolDriver::valueChanged, this, &cZoneChannelBackend::groupGainSummaryChanged);
        }
    mXOverLevelsHub =
        new cParamHub(ZoneNumbered("SM XOver Levels %02d", number).c_str(), nullptr, kXOverLevelsParameters, true, true);
    for (int way = 0; way < kXOverLevelWays; ++way) {
        mXOverGain[size_t(way)] =
            mXOverLevelsHub->GainDriverForParam(UWORD(kXOverGainBase + way), kFaderMin, kFaderMax, true);
        mXOverPolarity[size_t(way)] = mXOverLevelsHub->BoolDriverForParam(UWORD(kXOverPolarityBase + way), false);
    }
    mXOverLevelsHub->Retarget(UnitObject("XOver Levels %02d", number).c_str(), false);
    if (cParamHub* ducker = unit.PriorityDuckerHub()) {
        mPriorityInput1 = ducker->UBYTEDriverForParam(UWORD(kPriorityInput1Base + zone));
        mPriorityInput2 = ducker->UBYTEDriverForParam(UWORD(kPriorityInput2Base + zone));
        // Reductions are limited to the range from kPriorityReductionMin up to 0. Only the two
        // input choices above them are connected to change signals of this class.
        mPriorityReduction1 = ducker->SWORDDriverForParam(UWORD(kPriorityReduction1Base + zone), kPriorityReductionMin, 0);
        mPriorityReduction2 = ducker->SWORDDriverForParam(UWORD(kPriorityReduction2Base + zone), kPriorityReductionMin, 0);
        if (mPriorityInput1)
            connect(mPriorityInput1, &cParamHubUBYTEDriver::valueChanged, this,
                    &cZoneChannelBackend::priorityInput1Changed);
        if (mPriorityInput2)
            connect(mPriorityInput2, &cParamHubUBYTEDriver::valueChanged, this,
                    &cZoneChannelBackend::priorityInput2Changed);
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
    // Does nothing if the objects were already released by an earlier call. It must come before
    // the deletes below, since it still uses the delay bypass and the compressor.
    ReleaseNetObjects();
    // The surviving half would otherwise keep a dangling pointer, which numberedName and
    // rhsMeterDriver follow. The second test leaves a partner alone if it no longer points back
    // here.
    if (mStereoPartner && mStereoPartner->mStereoPartner == this)
        mStereoPartner->mStereoPartner = nullptr;
    delete mDelayBypass;
    delete mCompressor;
}

void cZoneChannelBackend::ReleaseNetObjects()
{
    // Both an early release and the destructor come through here, so a second call must not touch
    // objects that are already on their way out.
    if (mReleased)
        return;
    mReleased = true;
    cPollLockGuard lock;
    // The blocks that go with the event loop: each takes its objects out of the registry now.
    if (mAmbientCompensator)
        mAmbientCompensator->UnregisterAndDeleteLater();
    for (cLimiterBackend* limiter : mLimiters)
        if (limiter)
            limiter->UnregisterAndDeleteLater();
    for (cGEQFormBackend* form : mGEQForms)
        if (form)
            form->UnregisterAndDeleteLater();
    // These objects are still waiting for the event loop to delete them. With the pointers
    // cleared, the null tests in becameVisible and CreateIntermediateLinks pass over them.
    mAmbientCompensator = nullptr;
    mLimiters.fill(nullptr);
    mGEQForms.fill(nullptr);
    // The compressor goes with the zone; its networked objects leave the registry now.
    if (mCompressor)
        mCompressor->UnregisterNetObjects();
    for (cParamHub* hub : {mInsertHub, mXOverLevelsHub})
        if (hub)
            hub->UnregisterAndDeleteLater();
    // The insert and crossover drivers came from these two hubs, so their pointers are dropped
    // along with them. Fader, mute, name and similar drivers come from hubs of the unit, which
    // this zone does not release.
    mInsertHub = mXOverLevelsHub = nullptr;
    mInsertAssigned = mInsertBypass = nullptr;
    mInsertLevel = nullptr;
    mXOverGain.fill(nullptr);
    mXOverPolarity.fill(nullptr);
    // The EQ's hub leaves the registry now; the EQ interface deletes it when it goes itself.
    if (mBandDriverInterface && mBandDriverInterface->Hub())
        mBandDriverInterface->Hub()->Unregister();
    if (mSourceSelector) {
        // Leaves the registry now, under the lock, while the object itself is deleted later by the
        // event loop.
        mSourceSelector->Unregister();
        mSourceSelector->deleteLater();
        mSourceSelector = nullptr;
    }
    // The pointer is kept after this call because the destructor still has to delete the object.
    if (mDelayBypass)
        mDelayBypass->DestroyDriver();
    if (mDelayValue)
        mDelayValue->DestroyDriver();
    for (cQtSignalSlotMeterDriver* meter : {mMeterPostExtIn, mMeterPostMatrix, mMeterPostPEQ, mMeterPostComp,
                                            mMeterPostFader, mMeterPostLimiter, mMeterPostGEQ})
        if (meter)
            meter->DestroyDriver();
}

// Fills the number into the format and has the unit turn the result into the full path of its
// object. The number counts from 1.
std::string cZoneChannelBackend::UnitObject(const char* format, int number) const
{
    return mUnit.ConnectedUnitPath(ZoneNumbered(format, number).c_str());
}

// ---------------------------------------------------------------------------------------------
// Configuration and links

void cZoneChannelBackend::SetActiveStatusAndXOvers(bool Active, int XOvers, bool Stereo, bool)
{
    bool lhsChanged = false;
    bool rhsChanged = false;
    // The index alone fixes the side: odd zones can only become right halves and even ones left
    // halves. For the stereo pair 2 and 3, zone 2 sets mIsStereoLHS and zone 3 sets mIsStereoRHS.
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
        mIsStereoLHS = Stereo;
        lhsChanged = true;
    }
    // The changes are only noted above and signalled at the end, so handlers see the new flags,
    // activity and crossover count together. CreateIntermediateLinks also reads mActive and
    // mIsStereoRHS, so both must be stored before it runs.
    mActive = Active;
    const int previousXOvers = mNumberOfXOvers;
    mNumberOfXOvers = XOvers;
    // A strip that has not been shown is left to its first becameVisible, so configuration changes
    // cause no linking for strips nobody has opened.
    if (Active && mChannelConnectionCompleted)
        CreateIntermediateLinks();
    if (XOvers != previousXOvers)
        emit xOversChanged();
    emit outputChangedSignal();
    if (lhsChanged)
        emit isStereoLHSChanged();
    if (rhsChanged)
        emit isStereoRHSChanged();
    // Sent even when the name itself is the same, because numberedName depends on the stereo
    // state: "1/2: Lobby" becomes "1: Lobby" when the pair splits.
    emit nameChanged();
    // Listeners on the left strip would otherwise miss a change delivered to the right half. The
    // test uses the new flag, so a zone that has just left stereo no longer signals its partner.
    if (mIsStereoRHS && mStereoPartner)
        emit mStereoPartner->outputChangedSignal();
}

void cZoneChannelBackend::CreateIntermediateLinks()
{
    // A right half gets no links of its own here, and neither does an inactive zone. The callers
    // can run this repeatedly, as each configuration change on a connected strip does.
    if (!mActive || mIsStereoRHS)
        return;
    const int number = mZone + 1;
    mBandDriverInterface->CreateAssignments();
    const std::string delay = UnitObject("Delay, ZoneChannel %02d - Intermediate", number);
    // Both delay drivers use the same unit object, with the time at PARAMETER_BASE and the bypass
    // one above it.
    mDelayBypass->Link(delay.c_str(), PARAMETER_BASE + 1, 0, 1, true);
    mDelayValue->Link(delay.c_str(), PARAMETER_BASE, 0, true);
    // This step leads to the strip's completion: when the compressor reports its first links,
    // initialLinksCompletedSlot runs.
    mCompressor->RecreateLinks();
    for (cLimiterBackend* limiter : mLimiters)
        if (limiter)
            limiter->RecreateLinks();
    for (cGEQFormBackend* form : mGEQForms)
        if (form)
            form->RecreateLinks();
    if (mInsertHub)
        mInsertHub->Retarget(UnitObject("Insert, Zone Channel %02d - Intermediate", number).c_str(), false);
    // The crosspoint lists stay empty until the zone's crosspoints join the graph.
}

void cZoneChannelBackend::becameVisible(bool)
{
    // The compensator of an active zone builds its hub on its first show; asked on every show.
    if (mActive && mAmbientCompensator)
        mAmbientCompensator->becameVisible();
    // Linking is requested once; later shows stop here, and renewing the links is then up to
    // SetActiveStatusAndXOvers.
    if (mLinksRequested)
        return;
    mLinksRequested = true;
    // Marking such a strip as complete matters later: when the zone becomes active or leaves
    // stereo, SetActiveStatusAndXOvers finds the flag set and makes the links then.
    if (!mActive || mIsStereoRHS) {
        // Nothing to link: the strip is complete at once, without a signal.
        mChannelConnectionCompleted = true;
        return;
    }
    CreateIntermediateLinks();
}

void cZoneChannelBackend::initialLinksCompletedSlot()
{
    mChannelConnectionCompleted = true;
    emit channelConnectionCompletedChanged();
}

void cZoneChannelBackend::OutputChangedNotification()
{
    emit outputChangedSignal();
}

// ---------------------------------------------------------------------------------------------
// Names and colours

QString cZoneChannelBackend::name() const
{
    return mNameDriver ? mNameDriver->value() : QString();
}

void cZoneChannelBackend::setName(const QString& text)
{
    // Longer text is cut to kMaxNameLength, not refused. No signal is sent from here; nameChanged
    // follows from the driver's valueChanged.
    if (mNameDriver)
        mNameDriver->setValue(text.left(kMaxNameLength));
}

int cZoneChannelBackend::colourIndex() const
{
    // Without a driver the result is 0, which looks the same as a zone set to colour 0, and
    // colour() then returns that entry.
    return mColourDriver ? mColourDriver->value() : 0;
}

void cZoneChannelBackend::setColourIndex(int index)
{
    // The index travels as a single UBYTE, so 256 would arrive as 0.
    if (mColourDriver)
        mColourDriver->setValue(UBYTE(index));
}

QColor cZoneChannelBackend::colour() const
{
    return nStripColours::ColourForIndex(UBYTE(colourIndex()));
}

// A left half at index 0 named "Lobby" gives "1/2: Lobby", its right half returns the same text,
// and a mono zone at index 4 gives "5: Lobby". The name is always the last argument filled in, so
// a "%1" typed into it is shown as typed and not replaced by a number.
QString cZoneChannelBackend::numberedName() const
{
    if (mIsStereoLHS)
        return QStringLiteral("%1/%2: %3").arg(mZone + 1).arg(mZone + 2).arg(name());
    if (mIsStereoRHS && mStereoPartner)
        return mStereoPartner->numberedName();
    return QStringLiteral("%1: %2").arg(mZone + 1).arg(name());
}

void cZoneChannelBackend::colourChangedSlot()
{
    emit colourChanged();
    // The unit is told after this zone's own listeners, and by the index that counts from 0.
    mUnit.ZoneNameColourChanged(mZone);
}

void cZoneChannelBackend::nameChangedSlot()
{
    emit nameChanged();
    mUnit.ZoneNameColourChanged(mZone);
}

cQtSignalSlotMeterDriver* cZoneChannelBackend::rhsMeterDriver() const
{
    // The partner pointer is also set for mono pairs, so the stereo flag has to be tested too. A
    // mono zone or a right half gets null, and callers must expect that.
    return mIsStereoLHS && mStereoPartner ? mStereoPartner->meterDriver() : nullptr;
}

cZoneChannelBackend* cZoneChannelBackend::stereoRHSBackend() const
{
    // Answers only for the left half of a stereo pair; asking the right half gives null, not its
    // left partner.
    return mIsStereoLHS ? mStereoPartner : nullptr;
}
