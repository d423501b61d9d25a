#include "QtGUIComponents/GUIComponentsRegistration.h"

#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotSwitchDriver.h"

#include "VNNet/Core/VNTypes.h"

#include <QtCore/QMetaType>
#include <QtQml/qqml.h>

void RegisterGUIComponentsTypes()
{
    // Each component adds its registrations here, in the application's registration order.

    // Drivers of networked parameters, module "VNDrivers" 1.0. Their invokables take the
    // system's fixed-width types, which QML converts to once it knows their names.
    qRegisterMetaType<UWORD>("UWORD");
    qmlRegisterType<cQtSignalSlotSwitchDriver>("VNDrivers", 1, 0, "QtSignalSlotSwitchDriver");
    qmlRegisterType<cQtSignalSlotContinuousControllerDriver>("VNDrivers", 1, 0,
                                                             "QtSignalSlotContinuousControllerDriver");
    qmlRegisterType<cQtIntegerSwitchDriver>("VNDrivers", 1, 0, "QtIntegerSwitchDriver");
    qmlRegisterType<cQtBooleanSwitchDriver>("VNDrivers", 1, 0, "QtBooleanSwitchDriver");
}
