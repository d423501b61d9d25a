#pragma once

/// The dynamics pages' QML types ("CompQmlBackEnd" in "Orvel" 1.0) and the pointer types their
/// backends hand to QML. Once, at start-up.
void RegisterDynamicsTypes();
