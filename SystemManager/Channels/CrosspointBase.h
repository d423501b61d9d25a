#pragma once

#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Channels/ZoneChannelBackend.h"
#include "VNNet/Core/VNTypes.h"

class cParamHubCCDriver;

/// A crosspoint kind's parameters on its hub: the gain, mute and on switch bases plus the
/// crosspoint's x.
struct sCrosspointParameters
{
    UWORD mAssign;
    UWORD mFader;
    UWORD mMute;
};

/// What the three crosspoint kinds (input, zone and expander return into a zone) share: the
/// assign driver from the start, followed by a plain call; the fader and mute only once the
/// crosspoint is on and either its zone has been shown (EnableAdditionalDrivers) or someone asks
/// for them (ConfirmAdditionalDrivers), made drivers staying; the zone strip that lists it, told
/// when its on switch or a right-half flag changes; its links refreshed when it stops being a
/// right half. Not a QObject: each kind is one (the input kind beneath the input strip's
/// interface) and tells QML through its own signals, which it sends from the hooks below. GUI
/// thread.
class cCrosspointBase : public cZoneCrosspoint, private cParamHubBoolFollower
{
public:
    // cZoneCrosspoint
    bool IsAssigned() const override;
    cParamHubBoolDriver* AssignDriver() const override { return Followed(); }
    void EnableAdditionalDrivers() override;
    void SetListingZone(cZoneChannelBackend* zone) override { mListingZone = zone; }

    /// Makes the fader and mute when the crosspoint is on and has none yet.
    void ConfirmAdditionalDrivers();
    /// Its zone has not been shown yet: its gain and mute drivers wait to be asked for.
    bool Deferred() const { return mDeferred; }
    /// No strip lists it any more (the graph is being taken down).
    virtual void ForgetLists() { mListingZone = nullptr; }

protected:
    /// hub: where its drivers are (may be null: none); x: its place on the hub.
    cCrosspointBase(cParamHub* hub, const sCrosspointParameters& parameters, UWORD x);
    ~cCrosspointBase();

    /// Follows the assign driver; true when the kind must connect to its valueChanged (another
    /// watches it already).
    bool FollowAssignDriver();
    /// The on switch changed: drivers made when due, the kind's signal, the lists told.
    void AssignChanged();
    /// The unit sends the crosspoint's own fader, mute and on switch again.
    void RefreshLinks();
    /// The lists that hold it are told that it changed.
    virtual void TellLists();
    /// The fader and mute were just made: the kind makes what else it has and signals.
    virtual void AdditionalDriversMade() = 0;
    /// The on switch changed: the kind signals.
    virtual void AssignStatusChanged() = 0;

    cParamHub* const mHub;
    const sCrosspointParameters mParameters;
    const UWORD mX;
    cParamHubCCDriver* mFader = nullptr;
    cParamHubBoolDriver* mMute = nullptr;

private:
    void FollowedChanged() override { AssignChanged(); }

    cZoneChannelBackend* mListingZone = nullptr;
    bool mDeferred = true;
};
