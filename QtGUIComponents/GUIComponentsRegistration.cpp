#include "QtGUIComponents/GUIComponentsRegistration.h"

#include "QtGUIComponents/Common/ThemeColours.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "QtGUIComponents/Widgets/UISettings.h"
#include "VNNet/Core/VNTypes.h"

#include <QtQml/QQmlEngine>

void RegisterGUIComponentsTypes()
{
    // Each component adds its registrations here, in the application's registration order.

    // Value formats take codes as "UWORD" from QML.
    qRegisterMetaType<UWORD>("UWORD");
    qmlRegisterSingletonType<cThemeColours>("ThemeColours", 1, 0, "Theme", &cThemeColours::SingletonProvider);
    qmlRegisterType<cVNCCFormat>("VNDrivers", 1, 0, "VNCCFormat");
    qmlRegisterSingletonType<cUISettings>("UISettingsSingleton", 1, 0, "UISettings",
                                          &cUISettings::UISettingsSingletonProvider);
}
