#pragma once

/// Registers the QML types and singletons of the GUI components. Called once, on the GUI
/// thread, from the application's type registration at its place in the registration order.
void RegisterGUIComponentsTypes();
