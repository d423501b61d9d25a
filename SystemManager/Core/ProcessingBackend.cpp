/*
 * Builds a block's parameter hubs and points them at the intermediates that serve its channel on
 * the connected unit. A derived block adds hubs with AddHub or AddNamedHub. Each lands in mHubs,
 * and RecreateLinks walks that list to retarget the hubs that carry an intermediate for the
 * channel's kind. Channel lookups go through Channels(), which answers from a borrowed directory
 * when one is set and otherwise from an adapter over the connected unit.
 */
#include "SystemManager/Core/ProcessingBackend.h"

#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/MixerConfigurationDiscovery.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ProcessingChannel.h"
#include "VNNet/Core/PollLock.h"

#include <cstdio>

/// The connected unit's counts, and its channel backends where they implement cProcessingChannel.
class cConnectedUnitChannels final : public cProcessingChannelDirectory
{
public:
    explicit cConnectedUnitChannels(const cConnectedUnit& unit)
        : mUnit(unit)
    {
    }

    int NumberOfInputs() const override { return mUnit.unitNumberOfInputs(); }
    int NumberOfZones() const override { return mUnit.numberOfZones(); }
    // The channel backends are QObjects that also implement the channel's face.
    const cProcessingChannel* Input(int input) const override
    {
        // The cast gives null both for a null backend and for an object that does not implement
        // cProcessingChannel, so callers need only one test.
        return dynamic_cast<const cProcessingChannel*>(mUnit.inputChannelBackend(input));
    }
    const cProcessingChannel* Zone(int zone) const override
    {
        return dynamic_cast<const cProcessingChannel*>(mUnit.zoneChannelBackend(zone));
    }
    int NumberOfMixes() const override { return mUnit.unitNumberOfMixes(); }
    int MixForXOver(int zone, int way) const override
    {
        const cSystemManagerMixerConfigurationDiscovery* mixer = mUnit.MixerConfigurationDiscovery();
        // Without a mixer discovery the answer is the count of mixes, one past the last index,
        // which callers read as "no mix".
        return mixer ? mixer->GetMixNumberForXOver(zone, way) : NumberOfMixes();
    }

private:
    const cConnectedUnit& mUnit;
};

// Input wins when both are given: mZone is then null, and IsZone() rests on that alone. The
// channel number is read once, here. With neither channel it is 0, and RecreateLinks does nothing.
cProcessingBackend::cProcessingBackend(cConnectedUnit& unit, cProcessingChannel* input, cProcessingChannel* zone)
    : cQObjectCppOwned(unit.BackendParent())
    , cHubBackend(this)
    , mUnit(unit)
    , mInput(input)
    , mZone(input ? nullptr : zone)
    , mChannelNumber(input  ? input->channelNumber()
                     : zone ? zone->channelNumber()
                            : 0)
    , mUnitChannels(std::make_unique<cConnectedUnitChannels>(unit))
{
    connect(&unit.Events(), &cConnectedUnitEvents::anyChannelChangedNameOrStereoStatus, this,
            &cProcessingBackend::channelsChanged);
}

// The hubs go with the base: out of the registry at once, deleted later with their drivers.
cProcessingBackend::~cProcessingBackend() = default;

cParamHub* cProcessingBackend::AddHub(const char* hubName, const char* kind, UWORD count, bool options,
                                      const char* inputIntermediate, const char* zoneIntermediate)
{
    cParamHub* hub = AddNamedHub(Name(hubName, kind), count, options, options);
    if (hub) {
        // AddNamedHub has just appended this hub, so back() is its entry. Only the pointers are
        // kept: the format strings must outlive the backend, as literals do.
        mHubs.back().inputIntermediate = inputIntermediate;
        mHubs.back().zoneIntermediate = zoneIntermediate;
    }
    return hub;
}

cParamHub* cProcessingBackend::AddNamedHub(const std::string& name, UWORD count, bool firstOption, bool secondOption,
                                           const char* targetPath)
{
    cParamHub* hub = MakeHub(name, targetPath, count, firstOption, secondOption);
    // The null intermediates make RecreateLinks skip the hub unless AddHub fills them in
    // afterwards.
    if (hub)
        mHubs.push_back({hub, nullptr, nullptr});
    return hub;
}

void cProcessingBackend::SignalInitialLinks(cParamHub* hub)
{
    hub->RequestSignalOnFirstMessage(0);
    connect(hub, &cParamHub::firstMessageReceivedSignal, this, &cProcessingBackend::initialLinksCompleted);
}

void cProcessingBackend::RecreateLinks()
{
    const cProcessingChannel* own = IsZone() ? mZone : mInput;
    if (!own || own->isStereoRHS())
        return;
    if (IsZone() && mChannelNumber >= Channels().NumberOfZones())
        return;
    for (const sHub& hub : mHubs) {
        const char* intermediate = IsZone() ? hub.zoneIntermediate : hub.inputIntermediate;
        // The channel number goes in from 1: "SM XOver Levels %02d" on channel 4 becomes "SM XOver
        // Levels 05". The temporary strings live until RetargetHub returns.
        if (intermediate)
            RetargetHub(hub.hub, mUnit.ConnectedUnitPath(Name(intermediate).c_str()).c_str());
    }
}

void cProcessingBackend::SetChannelDirectory(const cProcessingChannelDirectory* channels)
{
    mChannels = channels;
    emit channelsChanged();
}

const cProcessingChannelDirectory& cProcessingBackend::Channels() const
{
    return mChannels ? *mChannels : *mUnitChannels;
}

// With text, the format must take the string first and the number second; without it, the number
// alone. A result beyond 127 characters is cut off.
std::string cProcessingBackend::Name(const char* format, const char* text) const
{
    char buffer[128];
    if (text)
        std::snprintf(buffer, sizeof buffer, format, text, mChannelNumber + 1);
    else
        std::snprintf(buffer, sizeof buffer, format, mChannelNumber + 1);
    return buffer;
}
