#pragma once

/// The dynamics pages' QML types ("CompQmlBackEnd", "DynamicsGraphBackEnd" and
/// "HistoryScaleBackEnd" in "Orvel" 1.0) and the pointer types their backends hand to QML. Once,
/// at start-up.
void RegisterDynamicsTypes();
