/*
 * Connects the MADI card's parameters to driver objects that the GUI binds to. The backend makes
 * one hub for the card object, then the link backends, then the card-wide settings, and all of
 * them take their drivers from that hub. The link objects keep plain pointers to those drivers and
 * do no work after construction.
 */
#include "SystemManager/PortB/MADIBackend.h"

#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "VNNet/Core/PollLock.h"

#include <string>

// Each parameter has two consecutive numbers, one per link: the signal status is 4098 for link 0
// and 4099 for link 1. A link number of 2 would run into the next parameter, as 4096 + 2 is
// already link 0's signal status.
cMADILinkBackend::cMADILinkBackend(cParamHub& hub, int linkNumber, QObject* parent)
    : cQObjectCppOwned(parent)
    , mLinkNumber(linkNumber)
    , mChannelCount(hub.UBYTEDriverForParam(UWORD(kChannelCountMethod + linkNumber)))
    , mSignalStatus(hub.BoolDriverForParam(UWORD(kSignalMethod + linkNumber), false))
    , mClockStatus(hub.BoolDriverForParam(UWORD(kClockMethod + linkNumber), false))
    , mStreamLockStatus(hub.BoolDriverForParam(UWORD(kStreamLockMethod + linkNumber), false))
    , mStreamOKStatus(hub.BoolDriverForParam(UWORD(kStreamOKMethod + linkNumber), false))
    , mSymbolErrorStatus(hub.BoolDriverForParam(UWORD(kSymbolErrorMethod + linkNumber), false))
    , mParityErrorStatus(hub.BoolDriverForParam(UWORD(kParityErrorMethod + linkNumber), false))
    , mParityInvertedStatus(hub.BoolDriverForParam(UWORD(kParityInvertedMethod + linkNumber), false))
    , mParityStuckHighStatus(hub.BoolDriverForParam(UWORD(kParityStuckHighMethod + linkNumber), false))
    , mParityStuckLowStatus(hub.BoolDriverForParam(UWORD(kParityStuckLowMethod + linkNumber), false))
    , mValidInvertedStatus(hub.BoolDriverForParam(UWORD(kValidInvertedMethod + linkNumber), false))
    , mActiveInvertedStatus(hub.BoolDriverForParam(UWORD(kActiveInvertedMethod + linkNumber), false))
    , mIgnoreSymbolErrors(hub.BoolDriverForParam(UWORD(kIgnoreSymbolErrorsMethod + linkNumber), false))
    , mIgnoreParity(hub.BoolDriverForParam(UWORD(kIgnoreParityMethod + linkNumber), false))
    , mIgnoreValid(hub.BoolDriverForParam(UWORD(kIgnoreValidMethod + linkNumber), false))
    , mIgnoreActive(hub.BoolDriverForParam(UWORD(kIgnoreActiveMethod + linkNumber), false))
{
}

cMADILinkBackend::~cMADILinkBackend() = default;

cMADIBackend::cMADIBackend(cConnectedUnit& unit, QObject* parent)
    : cQObjectCppOwned(parent)
    , cHubBackend(this)
{
    // Held to the end of the constructor, so it covers the hub and every driver requested from it.
    cPollLockGuard lock;
    const std::string card = unit.ConnectedUnitPath(kCardObject);
    // The hub has to exist before the links, whose constructors use it at once. The highest
    // parameter used is 4130 + 1 = 4131, the 36th counting from 4096, which matches kParameters.
    mHub = MakeHub(kHubName, card.c_str(), kParameters, false, false);
    mLinks = new cQmlObjectListModel<cMADILinkBackend>(this);
    // Appended in ascending order, so that a link's position in the list equals its number, as
    // Link() expects.
    for (int link = 0; link < kLinks; ++link)
        mLinks->append(new cMADILinkBackend(*mHub, link, this));
    // These belong to the whole card, so no link number is added.
    mRxMode = mHub->UBYTEDriverForParam(kRxModeMethod);
    mSyncSourceLinkNumber = mHub->UBYTEDriverForParam(kSyncSourceMethod);
    mWordClockOut = mHub->BoolDriverForParam(kWordClockOutMethod, false);
    mRedundant = mHub->BoolDriverForParam(kRedundantMethod, false);
}

cMADIBackend::~cMADIBackend() = default;
