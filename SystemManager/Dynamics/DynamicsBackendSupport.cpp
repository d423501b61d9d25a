#include "SystemManager/Dynamics/DynamicsBackendSupport.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "SystemManager/ParamHub.h"
#include "VNNet/Core/PollLock.h"

#include <cstdio>

namespace nDynamics {

std::string Format(const char* format, const char* text, int number)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, text, number);
    return buffer;
}

std::string Format(const char* format, int number)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, number);
    return buffer;
}

cQtSignalSlotMeterDriver* MakeMeter(QObject* parent, const std::string& name, SWORD bottom, bool noBallistics,
                                    UWORD repeaterMethod)
{
    auto* meter = new cQtSignalSlotMeterDriver(
        name.c_str(), bottom, 0, kInstantAttack, kDecayStep, false,
        noBallistics ? cQtSignalSlotMeterDriver::eNoBallistics : cQtSignalSlotMeterDriver::eBallistics, parent);
    meter->Link(kMeterRepeaterName, repeaterMethod, false);
    return meter;
}

cParamHub* MakeHub(const std::string& name, UWORD count, bool options)
{
    cPollLockGuard lock;
    return new cParamHub(name.c_str(), nullptr, count, options, options);
}

} // namespace nDynamics
