#pragma once

/// Registers the PEQ graph's QML types (module "VNQml" 2.0), the band-type enumeration
/// ("OrvelEnums" 1.0 "PEQTypes") and the meta types of the PEQ drivers. Called once, on the GUI
/// thread, from the application's type registration at its place in the order.
void RegisterPEQTypes();
/// The meta types of the PEQ drivers, at their place among the pointer types.
void RegisterPEQDriverMetaTypes();
