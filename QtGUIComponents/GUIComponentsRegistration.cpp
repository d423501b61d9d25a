#include "QtGUIComponents/GUIComponentsRegistration.h"

void RegisterGUIComponentsTypes()
{
    // Each component adds its registrations here, in the application's registration order.
}
