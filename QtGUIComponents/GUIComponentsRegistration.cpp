#include "QtGUIComponents/GUIComponentsRegistration.h"

#include "QtGUIComponents/Common/ThemeColours.h"
#include "QtGUIComponents/VNNetDrivers/QtSwitchDrivers.h"
#include "QtGUIComponents/VNNetDrivers/SecondsFrames.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotContinuousControllerDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/MeterViewer.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotMeterDriver.h"
#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/QtSignalSlotSwitchDriver.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "QtGUIComponents/Widgets/UISettings.h"
#include "VNNet/Core/VNTypes.h"

#include <QtCore/QMetaType>
#include <QtQml/qqml.h>

void RegisterGUIComponentsTypes()
{
    // In the application's registration order. Value formats and drivers take the system's
    // fixed-width types, which QML converts to once it knows their names.
    qRegisterMetaType<UWORD>("UWORD");
    qRegisterMetaType<GAIN>("GAIN");
    qmlRegisterSingletonType<cThemeColours>("ThemeColours", 1, 0, "Theme", &cThemeColours::SingletonProvider);
    // Drivers of networked parameters, module "VNDrivers" 1.0.
    qmlRegisterType<cQtSignalSlotSwitchDriver>("VNDrivers", 1, 0, "QtSignalSlotSwitchDriver");
    qmlRegisterType<cQtSignalSlotContinuousControllerDriver>("VNDrivers", 1, 0,
                                                             "QtSignalSlotContinuousControllerDriver");
    qmlRegisterType<cQtSignalSlotMeterDriver>("VNDrivers", 1, 0, "QtSignalSlotMeterDriver");
    qmlRegisterType<cMeterViewer>("VNDrivers", 1, 0, "MeterViewer");
    qmlRegisterType<cQtIntegerSwitchDriver>("VNDrivers", 1, 0, "QtIntegerSwitchDriver");
    qmlRegisterType<cQtBooleanSwitchDriver>("VNDrivers", 1, 0, "QtBooleanSwitchDriver");
    qmlRegisterType<cVNCCFormat>("VNDrivers", 1, 0, "VNCCFormat");
    // The count behind the seconds-and-frames value editor.
    qmlRegisterType<cSecondsFramesValue>("VNDrivers", 1, 0, "SecondsFramesValue");
    qmlRegisterSingletonType<cUISettings>("UISettingsSingleton", 1, 0, "UISettings",
                                          &cUISettings::UISettingsSingletonProvider);
    // Made and linked by the dynamics backends; QML only reads it.
    qmlRegisterUncreatableType<cHistoryMeterDriver>("VNDrivers", 1, 0, "HistoryMeterDriver",
                                                    QStringLiteral("Made by the dynamics backends"));
}
