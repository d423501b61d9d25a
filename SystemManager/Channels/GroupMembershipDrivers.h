#pragma once

#include "SystemManager/Core/ParamHub.h"

#include <array>
#include <functional>

class QObject;

/// A strip's membership of the groups: one Boolean driver per group on the mixer hub. The strip
/// hears their changes by a plain call (a Qt connection each would cost thousands at 64
/// channels); a driver that already has a watcher is followed by a connection instead. GUI thread.
class cGroupMembershipDrivers
{
public:
    static constexpr int kNumberOfGroups = 32;

    cGroupMembershipDrivers() = default;
    cGroupMembershipDrivers(const cGroupMembershipDrivers&) = delete;
    cGroupMembershipDrivers& operator=(const cGroupMembershipDrivers&) = delete;

    /// Takes the drivers of the parameters firstMethod to firstMethod + 31 from mixer; changed
    /// runs after each change of any. context owns the connections of drivers watched by others.
    void Make(cParamHub& mixer, UWORD firstMethod, QObject* context, std::function<void()> changed);
    /// The driver of group; null before Make, without a mixer or once the driver is gone.
    cParamHubBoolDriver* Driver(int group) const { return mGroups[size_t(group)].Driver(); }

private:
    class cGroup : private cParamHubBoolFollower
    {
    public:
        bool Follow(cParamHubBoolDriver* driver, const std::function<void()>* changed);
        cParamHubBoolDriver* Driver() const { return Followed(); }

    private:
        void FollowedChanged() override { (*mChanged)(); }

        const std::function<void()>* mChanged = nullptr;
    };

    std::array<cGroup, kNumberOfGroups> mGroups;
    std::function<void()> mChanged;
};
