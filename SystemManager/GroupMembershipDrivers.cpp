/*
 * Finds the driver of each group's parameter and funnels all their changes into one callback. Make
 * registers this object as the driver's watcher or, where that is refused, connects to its signal;
 * mWatched records which way was taken, so that the destructor unregisters only where it
 * registered.
 */
#include "SystemManager/GroupMembershipDrivers.h"

#include "SystemManager/ParamHubDrivers.h"

#include <QtCore/QObject>

static_assert(cGroupMembershipDrivers::kNumberOfGroups <= 32, "one bit a group");

cGroupMembershipDrivers::~cGroupMembershipDrivers()
{
    for (int group = 0; group < kNumberOfGroups; ++group)
        if (mWatched & (uint32_t(1) << group))
            mDrivers[size_t(group)]->RemoveWatcher(this);
}

void cGroupMembershipDrivers::Make(cParamHub& mixer, UWORD firstMethod, QObject* context,
                                   std::function<void()> changed)
{
    mChanged = std::move(changed);
    for (int group = 0; group < kNumberOfGroups; ++group) {
        // The parameters are consecutive: with firstMethod 100, group 3 gets the driver of
        // parameter 103.
        cParamHubBoolDriver* driver = mixer.BoolDriverForParam(UWORD(firstMethod + group), false);
        mDrivers[size_t(group)] = driver;
        if (!driver)
            continue;
        if (driver->SetWatcher(this))
            mWatched |= uint32_t(1) << group;
        else
            QObject::connect(driver, &cParamHubBoolDriver::valueChanged, context, [this] { mChanged(); });
    }
}

void cGroupMembershipDrivers::BoolParamChanged(const cParamHub&, int)
{
    // Only the group drivers have this object as their watcher.
    mChanged();
}

void cGroupMembershipDrivers::BoolDriverGone(const cParamHubBoolDriver& driver)
{
    for (int group = 0; group < kNumberOfGroups; ++group)
        if (mDrivers[size_t(group)] == &driver) {
            mDrivers[size_t(group)] = nullptr;
            // The bit goes together with the pointer, or the destructor would call RemoveWatcher
            // through a null driver.
            mWatched &= ~(uint32_t(1) << group);
        }
}
