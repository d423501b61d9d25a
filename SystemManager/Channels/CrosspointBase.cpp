/*
 * Turns changes of a crosspoint's on switch into drivers, signals and list updates.
 * FollowAssignDriver starts the watch; each change then runs AssignChanged, which makes the fader
 * and mute unless they are still deferred, lets the kind signal and tells the listing zone.
 */
#include "SystemManager/Channels/CrosspointBase.h"

#include "SystemManager/Core/ParamHubDrivers.h"

namespace {

constexpr UWORD kCrosspointFaderMin = 0x4400; // -60 dB, off
constexpr UWORD kCrosspointFaderMax = 0x8A00; // +10 dB

} // namespace

cCrosspointBase::cCrosspointBase(cParamHub* hub, const sCrosspointParameters& parameters, UWORD x)
    : mHub(hub)
    , mParameters(parameters)
    , mX(x)
{
}

cCrosspointBase::~cCrosspointBase() = default;

bool cCrosspointBase::FollowAssignDriver()
{
    return Follow(mHub ? mHub->BoolDriverForParam(UWORD(mParameters.mAssign + mX), false) : nullptr);
}

bool cCrosspointBase::IsAssigned() const
{
    return Followed() && Followed()->value();
}

void cCrosspointBase::ConfirmAdditionalDrivers()
{
    // An existing fader stops a second creation. Without a hub nothing is followed, so IsAssigned
    // is false and mHub is not used below.
    if (mFader || !IsAssigned())
        return;
    mFader = mHub->GainDriverForParam(UWORD(mParameters.mFader + mX), kCrosspointFaderMin, kCrosspointFaderMax, true);
    mMute = mHub->BoolDriverForParam(UWORD(mParameters.mMute + mX), false);
    AdditionalDriversMade();
}

void cCrosspointBase::EnableAdditionalDrivers()
{
    // Cleared even when the send is off, so switching it on later makes the drivers at once.
    mDeferred = false;
    ConfirmAdditionalDrivers();
}

void cCrosspointBase::AssignChanged()
{
    if (!mDeferred)
        ConfirmAdditionalDrivers();
    AssignStatusChanged();
    TellLists();
}

void cCrosspointBase::RefreshLinks()
{
    if (!mHub)
        return;
    for (UWORD base : {mParameters.mFader, mParameters.mMute, mParameters.mAssign})
        mHub->RefreshLink(UWORD(base + mX));
}

void cCrosspointBase::TellLists()
{
    if (mListingZone)
        mListingZone->allActiveCrosspointsChangedNotify();
}
