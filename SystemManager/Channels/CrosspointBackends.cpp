/*
 * Backs the crosspoints of three mixers: input into zone, zone into zone and expander return into
 * zone. Each object works out its parameter number from its two channels and hands it, with its
 * mixer's hub, to cCrosspointBase. Stereo flags are read from the mixer discovery at construction
 * and changed later through setters, which act only when the value differs. The right-half flags
 * and the assign state feed IsActiveWith, so a right-half change ends in TellLists. Names, colours
 * and meters are borrowed from the channel backends where a crosspoint was given one.
 */
#include "SystemManager/Channels/CrosspointBackends.h"

#include "SystemManager/Channels/GroupBackend.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/MixerConfigurationDiscovery.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Core/StripColours.h"

namespace {

// Parameters lie in blocks of 64, one block per source, with the target zone as the offset: input
// 3 into zone 5 is 64 * 3 + 5 = 197. A zone must stay below 64, or its number would run into the
// next source's block.
constexpr int kChannelStride = 64;
constexpr UWORD kTotalGainMax = 0xFFFF;

// Without a discovery a zone counts as unpaired, so a crosspoint made that early starts with false
// flags and depends on the stereo setters to correct them.
bool ZoneStereoLeft(const cConnectedUnit& unit, int zone)
{
    const cSystemManagerMixerConfigurationDiscovery* discovery = unit.MixerConfigurationDiscovery();
    return discovery && discovery->IsZoneStereoLeft(zone);
}

bool ZoneStereoRight(const cConnectedUnit& unit, int zone)
{
    const cSystemManagerMixerConfigurationDiscovery* discovery = unit.MixerConfigurationDiscovery();
    return discovery && discovery->IsZoneStereoRight(zone);
}

/// A stereo flag's setter: false when the value is the same.
bool Change(bool& flag, bool value)
{
    if (flag == value)
        return false;
    flag = value;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Input into zone

cZoneInputCrossBackend::cZoneInputCrossBackend(cConnectedUnit& unit, int zone, int input,
                                               cZoneInputCrossBackend* zonePartner, cZoneInputCrossBackend*,
                                               cInputChannelBackend* inputBackend, cZoneChannelBackend* zoneBackend,
                                               QObject* parent)
    : cInputCrosspoint(parent ? parent : unit.BackendParent())
    , cCrosspointBase(unit.MixerHub(), kParameters, UWORD(kChannelStride * input + zone))
    , mUnit(unit)
    , mZone(zone)
    , mInput(input)
    , mInputBackend(inputBackend)
    , mZoneBackend(zoneBackend)
{
    mIsZoneStereoLHS = ZoneStereoLeft(unit, zone);
    mIsZoneStereoRHS = ZoneStereoRight(unit, zone);
    if (const cSystemManagerMixerConfigurationDiscovery* discovery = unit.MixerConfigurationDiscovery()) {
        mIsInputStereoLHS = discovery->IsInputStereoLeft(input);
        mIsInputStereoRHS = discovery->IsInputStereoRight(input);
    }
    // The link is made in both directions here, so only the crosspoint made second has to be given
    // its partner.
    if (zonePartner) {
        mZonePartner = zonePartner;
        zonePartner->mZonePartner = this;
    }
    // The input's and the zone's name and colour changes reach the crosspoint through one
    // connection per channel, made by whoever wires the crosspoints (see the object graph). The
    // assign driver's changes come by a plain call; by a connection only when another watches it.
    if (FollowAssignDriver())
        connect(AssignDriver(), &cParamHubBoolDriver::valueChanged, this,
                &cZoneInputCrossBackend::assignStatusChangedSlot);
}

cZoneInputCrossBackend::~cZoneInputCrossBackend() = default;

// Remembers one strip only; a later call replaces it. TellLists notifies this strip in addition to
// whatever the base class tells.
bool cZoneInputCrossBackend::ListIn(cInputChannelBackend* strip)
{
    mListingInput = strip;
    return true;
}

void cZoneInputCrossBackend::ForgetLists()
{
    cCrosspointBase::ForgetLists();
    mListingInput = nullptr;
}

void cZoneInputCrossBackend::TellLists()
{
    cCrosspointBase::TellLists();
    if (mListingInput)
        mListingInput->activeCrosspointsChangedNotify();
}

// The zone count is ignored, and the right half of a zone pair still counts; only the right half
// of an input pair is left out. With inputs 0 and 1 paired and both assigned, input 0 alone is
// active.
bool cZoneInputCrossBackend::IsActiveWith(int) const
{
    return IsAssigned() && !mIsInputStereoRHS;
}

void cZoneInputCrossBackend::SetAssigned(bool assigned)
{
    if (AssignDriver())
        AssignDriver()->setValue(assigned);
}

// The total gain driver is stored before the signal goes out, so a slot that reads it in response
// finds it in place.
void cZoneInputCrossBackend::AdditionalDriversMade()
{
    mTotalGain = mHub->CCDriverForParam(UWORD(kTotalGainBase + mX), 0, kTotalGainMax, false, false);
    emit additionalDriversCreated();
}

// Reached by connection only when FollowAssignDriver asked for one in the constructor; either way
// the work is done by AssignChanged.
void cZoneInputCrossBackend::assignStatusChangedSlot()
{
    AssignChanged();
}

// The group assignment has its own parameter range, which is refreshed here through the hub in
// addition to what RefreshLinks covers.
void cZoneInputCrossBackend::RefreshAllLinks()
{
    RefreshLinks();
    if (mHub)
        mHub->RefreshLink(UWORD(kGroupAssignBase + mX));
}

// The zone's and the input's left flags share one signal, so a listener has to read the flags to
// learn which side changed. IsActiveWith does not use them, so the lists need no telling.
void cZoneInputCrossBackend::SetZoneStereoLHS(bool stereo)
{
    if (Change(mIsZoneStereoLHS, stereo))
        emit isStereoLHSChanged();
}

void cZoneInputCrossBackend::SetZoneStereoRHS(bool stereo)
{
    // Stopping on an unchanged value keeps repeated calls from asking for the links again and from
    // waking the lists.
    if (!Change(mIsZoneStereoRHS, stereo))
        return;
    // No longer a pair's right half: the unit sends this crosspoint's own values again.
    if (!stereo)
        RefreshAllLinks();
    emit isStereoRHSChanged();
    TellLists();
}

void cZoneInputCrossBackend::SetInputStereoLHS(bool stereo)
{
    if (Change(mIsInputStereoLHS, stereo))
        emit isStereoLHSChanged();
}

void cZoneInputCrossBackend::SetInputStereoRHS(bool stereo)
{
    // The flag is already updated when the lists are told below, so an IsActiveWith call made from
    // there sees the new pairing.
    if (!Change(mIsInputStereoRHS, stereo))
        return;
    if (!stereo)
        RefreshAllLinks();
    emit isStereoRHSChanged();
    TellLists();
}

QString cZoneInputCrossBackend::groupGainSummary() const
{
    // At most three groups on one line, the muted ones first.
    QString summary = QStringLiteral("Control Groups Assigned to XPoint:  ");
    int listed = 0;
    int total = 0;
    // Two passes over the groups put the muted ones first; a group's mute state matches just one
    // pass, so it is counted once.
    for (bool mutedPass : {true, false}) {
        for (int group = 0; group < cGroupBackend::kNumberOfGroups; ++group) {
            const cGroupBackend* backend = mUnit.GroupBackend(group);
            if (!backend || !mUnit.CrosspointInGroup(mInput, mZone, group) || backend->IsMuted() != mutedPass)
                continue;
            // Counted before the limit of three is applied, so the remainder can be worked out at
            // the end. With five groups assigned, two of them muted, the line shows both muted
            // ones and one other, then "(+2 others...)" from 5 - 3.
            ++total;
            if (listed > 2)
                continue;
            if (listed)
                summary += QStringLiteral("; ");
            summary += backend->name();
            summary += mutedPass ? QStringLiteral(": MUTED") : nGroupSummary::FaderText(backend->FaderCode());
            ++listed;
        }
    }
    // With no group assigned the result is empty rather than a heading with nothing after it.
    if (total == 0)
        return QString();
    if (listed < total)
        summary += QStringLiteral(" (+%1 others...)").arg(total - listed);
    return summary;
}

QColor cZoneInputCrossBackend::colour() const
{
    return nStripColours::ColourForIndex(UBYTE(colourIndex()));
}

// Index 0 stands in when there is no input backend, so colour() still has an index to look up.
int cZoneInputCrossBackend::colourIndex() const
{
    return mInputBackend ? mInputBackend->colourIndex() : 0;
}

QString cZoneInputCrossBackend::name() const
{
    return mInputBackend ? mInputBackend->name() : QString();
}

QColor cZoneInputCrossBackend::zoneColour() const
{
    return nStripColours::ColourForIndex(UBYTE(zoneColourIndex()));
}

int cZoneInputCrossBackend::zoneColourIndex() const
{
    return mZoneBackend ? mZoneBackend->colourIndex() : 0;
}

QString cZoneInputCrossBackend::zoneName() const
{
    return mZoneBackend ? mZoneBackend->name() : QString();
}

cQtSignalSlotMeterDriver* cZoneInputCrossBackend::meterDriver() const
{
    return mInputBackend ? mInputBackend->meterDriver() : nullptr;
}

cQtSignalSlotMeterDriver* cZoneInputCrossBackend::rhsMeterDriver() const
{
    return mInputBackend ? mInputBackend->rhsMeterDriver() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Zone into zone

cZoneZoneCrossBackend::cZoneZoneCrossBackend(cConnectedUnit& unit, int to, int from, cZoneChannelBackend* fromBackend,
                                             QObject* parent)
    : cQObjectCppOwned(parent ? parent : unit.BackendParent())
    , cCrosspointBase(unit.MixMixerHub(), kParameters, UWORD(kChannelStride * from + to))
    , mTo(to)
    , mFrom(from)
    , mIsToStereoLHS(ZoneStereoLeft(unit, to))
    , mIsToStereoRHS(ZoneStereoRight(unit, to))
    , mIsFromStereoLHS(ZoneStereoLeft(unit, from))
    , mIsFromStereoRHS(ZoneStereoRight(unit, from))
    , mFromBackend(fromBackend)
{
    // The source zone's name and colour changes reach the crosspoint through one connection per
    // zone, made by whoever wires the crosspoints (see the object graph); the assign driver's by
    // a plain call, or a connection when another watches it.
    if (FollowAssignDriver())
        connect(AssignDriver(), &cParamHubBoolDriver::valueChanged, this,
                &cZoneZoneCrossBackend::assignStatusChangedSlot);
}

cZoneZoneCrossBackend::~cZoneZoneCrossBackend() = default;

// Both ends must be below the zone count and neither may be a pair's right half. With four zones
// in use, a crosspoint from zone 4 is inactive even if assigned.
bool cZoneZoneCrossBackend::IsActiveWith(int zonesInUse) const
{
    return IsAssigned() && !mIsToStereoRHS && !mIsFromStereoRHS && mTo < zonesInUse && mFrom < zonesInUse;
}

void cZoneZoneCrossBackend::assignStatusChangedSlot()
{
    AssignChanged();
}

// Losing the left role on the target side only signals, whereas on the source side it also
// refreshes the links.
void cZoneZoneCrossBackend::SetZoneToStereoLHS(bool stereo)
{
    if (Change(mIsToStereoLHS, stereo))
        emit isStereoLHSChanged();
}

void cZoneZoneCrossBackend::SetZoneToStereoRHS(bool stereo)
{
    if (!Change(mIsToStereoRHS, stereo))
        return;
    if (!stereo)
        RefreshLinks();
    emit isStereoRHSChanged();
    TellLists();
}

// No TellLists here: IsActiveWith looks at the right-half flags only, so the set of active
// crosspoints stays the same.
void cZoneZoneCrossBackend::SetZoneFromStereoLHS(bool stereo)
{
    if (!Change(mIsFromStereoLHS, stereo))
        return;
    if (!stereo)
        RefreshLinks();
    emit isStereoLHSChanged();
}

void cZoneZoneCrossBackend::SetZoneFromStereoRHS(bool stereo)
{
    if (!Change(mIsFromStereoRHS, stereo))
        return;
    if (!stereo)
        RefreshLinks();
    emit isStereoRHSChanged();
    TellLists();
}

QColor cZoneZoneCrossBackend::colour() const
{
    return nStripColours::ColourForIndex(UBYTE(colourIndex()));
}

int cZoneZoneCrossBackend::colourIndex() const
{
    return mFromBackend ? mFromBackend->colourIndex() : 0;
}

QString cZoneZoneCrossBackend::name() const
{
    return mFromBackend ? mFromBackend->name() : QString();
}

cQtSignalSlotMeterDriver* cZoneZoneCrossBackend::meterDriver() const
{
    return mFromBackend ? mFromBackend->meterDriver() : nullptr;
}

// The right-hand meter is the ordinary meter of the source zone's stereo partner; it is null when
// there is no source backend or no partner.
cQtSignalSlotMeterDriver* cZoneZoneCrossBackend::rhsMeterDriver() const
{
    const cZoneChannelBackend* right = mFromBackend ? mFromBackend->stereoRHSBackend() : nullptr;
    return right ? right->meterDriver() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Expander return into zone

cZoneExpanderCrossBackend::cZoneExpanderCrossBackend(cConnectedUnit& unit, int zone, int expanderReturn,
                                                     QObject* parent)
    : cQObjectCppOwned(parent ? parent : unit.BackendParent())
    , cCrosspointBase(unit.ExpanderReturnMixerHub(), kParameters, UWORD(kChannelStride * expanderReturn + zone))
    , mZone(zone)
    , mReturn(expanderReturn)
    , mIsZoneStereoLHS(ZoneStereoLeft(unit, zone))
    , mIsZoneStereoRHS(ZoneStereoRight(unit, zone))
{
    // A connection is made only if the base asks for it; otherwise no signal link to the assign
    // driver is set up here.
    if (FollowAssignDriver())
        connect(AssignDriver(), &cParamHubBoolDriver::valueChanged, this,
                &cZoneExpanderCrossBackend::assignStatusChangedSlot);
}

cZoneExpanderCrossBackend::~cZoneExpanderCrossBackend() = default;

// An expander return has no stereo flag of its own here, so only the zone side can rule the
// crosspoint out.
bool cZoneExpanderCrossBackend::IsActiveWith(int zonesInUse) const
{
    return IsAssigned() && !mIsZoneStereoRHS && mZone < zonesInUse;
}

void cZoneExpanderCrossBackend::assignStatusChangedSlot()
{
    AssignChanged();
}

void cZoneExpanderCrossBackend::SetZoneStereoLHS(bool stereo)
{
    if (Change(mIsZoneStereoLHS, stereo))
        emit isStereoLHSChanged();
}

// Ending the right-half role refreshes the links before the signal and the lists go out; taking
// the role on skips the refresh.
void cZoneExpanderCrossBackend::SetZoneStereoRHS(bool stereo)
{
    if (!Change(mIsZoneStereoRHS, stereo))
        return;
    if (!stereo)
        RefreshLinks();
    emit isStereoRHSChanged();
    TellLists();
}

// No channel backend supplies a colour for an expander return, so all of them share index 0.
QColor cZoneExpanderCrossBackend::colour() const
{
    return nStripColours::ColourForIndex(0);
}
