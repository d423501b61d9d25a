/*
 * Makes the dynamics classes known to Qt in two ways: four that QML can instantiate itself, and
 * six backend pointer types that are registered for passing values, not for creation.
 */
#include "SystemManager/Dynamics/DynamicsRegistration.h"

#include "SystemManager/Dynamics/AmbientCompensatorBackend.h"
#include "SystemManager/Dynamics/CompQmlBackEnd.h"
#include "SystemManager/Dynamics/CompressorBackend.h"
#include "SystemManager/Dynamics/DynamicsGraph.h"
#include "SystemManager/Dynamics/GateBackend.h"
#include "SystemManager/Dynamics/LimiterBackend.h"
#include "SystemManager/Dynamics/LimiterQmlBackEnd.h"
#include "SystemManager/Dynamics/SideChainPEQDriverInterface.h"
#include "SystemManager/Dynamics/SignalGeneratorBackend.h"

#include <QtCore/QMetaType>
#include <QtQml/qqml.h>

void RegisterDynamicsTypes()
{
    // These have to be registered before a QML document that uses them is loaded, or their names
    // do not resolve.
    qmlRegisterType<cCompQmlBackEnd>("Orvel", 1, 0, "CompQmlBackEnd");
    qmlRegisterType<cDynamicsGraphBackEnd>("Orvel", 1, 0, "DynamicsGraphBackEnd");
    qmlRegisterType<cHistoryScaleBackEnd>("Orvel", 1, 0, "HistoryScaleBackEnd");
    qmlRegisterType<cLimiterQMLBackEnd>("Orvel", 1, 0, "LimiterQmlBackEnd");
    // The string has to match the type's spelling in property declarations, asterisk included,
    // because Qt looks the type up by name.
    qRegisterMetaType<cLimiterBackend*>("cLimiterBackend*");
    qRegisterMetaType<cAmbientCompensatorBackend*>("cAmbientCompensatorBackend*");
    qRegisterMetaType<cSignalGeneratorBackend*>("cSignalGeneratorBackend*");
    qRegisterMetaType<cCompressorBackend*>("cCompressorBackend*");
    qRegisterMetaType<cGateBackend*>("cGateBackend*");
    qRegisterMetaType<cSideChainPEQDriverInterface*>("cSideChainPEQDriverInterface*");
}
