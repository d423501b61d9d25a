#pragma once

class cZRIdentification;
class cZynqClockControl;
class cZynqStatusMonitor;

/// What the front panel's service pages read of the unit root that owns it (the root lies in a
/// later folder). Implemented by the 32/16-channel root; Syscall thread. Any of them may be null
/// (the identity exists only once the root is initialised).
class cFrontPanelRootInterface
{
public:
    virtual const cZRIdentification* FrontPanelIdentification() const = 0;
    virtual const cZynqClockControl* FrontPanelClockControl() const = 0;
    virtual const cZynqStatusMonitor* FrontPanelStatusMonitor() const = 0;

protected:
    ~cFrontPanelRootInterface() = default;
};

/// The panel's brightness with its auto-dim count, which a key press restarts.
class cFrontPanelAutoDim
{
public:
    virtual void CancelAutoDim() = 0;

protected:
    ~cFrontPanelAutoDim() = default;
};
