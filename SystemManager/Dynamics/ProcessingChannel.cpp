/*
 * Forwards each question about channels to the connected unit at the time of the call, keeping no
 * copy, so counts and channels follow the unit.
 */
#include "SystemManager/Dynamics/ProcessingChannel.h"

#include "SystemManager/ConnectedUnit.h"

int cSystemManagerChannelDirectory::NumberOfInputs() const
{
    return mManager.unitNumberOfInputs();
}

int cSystemManagerChannelDirectory::NumberOfZones() const
{
    return mManager.numberOfZones();
}

const cProcessingChannel* cSystemManagerChannelDirectory::Input(int input) const
{
    // The channel backends are QObjects that also implement the channel's face.
    return dynamic_cast<const cProcessingChannel*>(mManager.inputChannelBackend(input));
}

// Null when the unit returns none, since dynamic_cast passes null through.
const cProcessingChannel* cSystemManagerChannelDirectory::Zone(int zone) const
{
    return dynamic_cast<const cProcessingChannel*>(mManager.zoneChannelBackend(zone));
}
