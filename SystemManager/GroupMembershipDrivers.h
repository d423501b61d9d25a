#pragma once

#include "SystemManager/ParamHub.h"

#include <array>
#include <cstdint>
#include <functional>

class QObject;

/// A strip's membership of the groups: one Boolean driver per group on the mixer hub. The strip
/// hears their changes by a plain call (a Qt connection each would cost thousands at 64
/// channels); a driver that already has a watcher is followed by a connection instead. GUI thread.
class cGroupMembershipDrivers : private cParamHubBoolWatcher
{
public:
    static constexpr int kNumberOfGroups = 32;

    cGroupMembershipDrivers() = default;
    cGroupMembershipDrivers(const cGroupMembershipDrivers&) = delete;
    cGroupMembershipDrivers& operator=(const cGroupMembershipDrivers&) = delete;
    /// A watched driver still here forgets this object; one already gone has said so.
    ~cGroupMembershipDrivers();

    /// Takes the drivers of the parameters firstMethod to firstMethod + 31 from mixer; changed
    /// runs after each change of any. context owns the connections of drivers watched by others.
    void Make(cParamHub& mixer, UWORD firstMethod, QObject* context, std::function<void()> changed);
    /// The driver of group; null before Make, without a mixer or once the driver is gone.
    cParamHubBoolDriver* Driver(int group) const { return mDrivers[size_t(group)]; }

private:
    void BoolParamChanged(const cParamHub& hub, int index) override;
    void BoolDriverGone(const cParamHubBoolDriver& driver) override;

    std::array<cParamHubBoolDriver*, kNumberOfGroups> mDrivers{};
    /// Bit g: this object is the watcher of driver g (else it is connected to it, or none).
    uint32_t mWatched = 0;
    std::function<void()> mChanged;
};
