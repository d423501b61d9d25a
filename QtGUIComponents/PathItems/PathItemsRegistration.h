#pragma once

/// Registers the painter-path wrapper's meta type and the "PathPainterPath" element (module
/// "Orvel" 1.0). Called once, on the GUI thread, from the application's type registration.
void RegisterPathItemTypes();
/// Registers "PEQScaleText" (module "VNQml" 2.0, uncreatable), at its place among the PEQ types.
void RegisterScaleTextType();
