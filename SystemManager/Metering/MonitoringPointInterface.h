#pragma once

#include <QtCore/QString>

/// What the system manager asks of the unit's audio monitoring point (the object that routes one
/// input, zone or crossover way to the monitor output). Implemented by the monitoring backend,
/// which the system manager borrows while a unit is connected; GUI thread.
class cMonitoringPointInterface
{
public:
    /// channelType 0: inputs, 1: mixes; first to last are the channels heard (a pair: two).
    virtual void SetMonitoringPoint(int point, int channelType, int firstChannel, int lastChannel) = 0;
    virtual void ClearMonitoringPoint() = 0;
    /// What is being monitored, for the user; empty when nothing is.
    virtual QString MonitorPointInfo() const = 0;

protected:
    ~cMonitoringPointInterface() = default;
};
