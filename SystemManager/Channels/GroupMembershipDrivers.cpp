/*
 * Ties a strip to its group membership drivers so that a change of any of them runs one shared
 * callback.
 */
#include "SystemManager/Channels/GroupMembershipDrivers.h"

#include "SystemManager/Core/ParamHubDrivers.h"

#include <QtCore/QObject>

void cGroupMembershipDrivers::Make(cParamHub& mixer, UWORD firstMethod, QObject* context, std::function<void()> changed)
{
    // Stored before the loop and kept in place afterwards, because the followers hold the address
    // of mChanged, not a copy.
    mChanged = std::move(changed);
    for (int group = 0; group < kNumberOfGroups; ++group) {
        cParamHubBoolDriver* driver = mixer.BoolDriverForParam(UWORD(firstMethod + group), false);
        if (mGroups[size_t(group)].Follow(driver, &mChanged))
            QObject::connect(driver, &cParamHubBoolDriver::valueChanged, context, [this] { mChanged(); });
    }
}

bool cGroupMembershipDrivers::cGroup::Follow(cParamHubBoolDriver* driver, const std::function<void()>* changed)
{
    mChanged = changed;
    return cParamHubBoolFollower::Follow(driver);
}
