#pragma once

// A unit's user-profile manager that answers the editor's links with damaged profiles: another
// wire version, a cut message, an empty one. Needs UnitFirmware.

#include "UnitFirmware/Core/System/UserProfileManager.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMessage.h"
#include "VNNet/Core/VNNetMethods.h"

#include <utility>
#include <vector>

namespace vntest {

/// A damaged profile and what it stands for.
struct sDamagedProfile
{
    const char* mLabel;
    std::vector<UBYTE> mPayload;
};

/// Another version (an otherwise whole profile), a message cut inside its name, an empty one.
inline const std::vector<sDamagedProfile>& DamagedProfiles()
{
    static const std::vector<sDamagedProfile> damaged{
        {"version 2", {2, 'X', 0, 0, 0, 0, 0, 1, 0, 0xFF, 0xFF, 1}},
        {"cut", {1, 'X'}},
        {"empty", {}},
    };
    return damaged;
}

/// The unit's "User Profile Manager", whose profiles from firstDamaged on reach a new
/// subscriber as payload instead of their wire form. Made and deleted under the poll lock.
class cDamagingProfileManager : public cUserProfileManager
{
public:
    cDamagingProfileManager(std::vector<UBYTE> payload, UWORD firstDamaged)
        : cUserProfileManager(false)
        , mPayload(std::move(payload))
        , mFirstDamaged(firstDamaged)
    {
    }
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override
    {
        if (sourceMethod < PARAMETER_BASE + mFirstDamaged || sourceMethod >= PARAMETER_BASE + kNumberOfProfiles) {
            cUserProfileManager::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
            return;
        }
        cVNNetMessage message;
        message.SetConnectionId(connectionId);
        message.SetDestination(handle);
        message.SetSource(GetHandle());
        message.SetMethod(destinationMethod);
        if (!mPayload.empty())
            message.AppendDataBufferUBYTES(mPayload.data(), UWORD(mPayload.size()));
        SyscallSendMessage(message);
    }

private:
    std::vector<UBYTE> mPayload;
    UWORD mFirstDamaged;
};

} // namespace vntest
