/*
 * Announces the dynamics blocks' classes to Qt's type system in one function: four classes that
 * QML can create by name after importing Orvel 1.0, and six pointer types registered by name for
 * values that come from C++. It has to run before QML that uses them is loaded.
 */
#include "SystemManager/Processing/Dynamics/DynamicsRegistration.h"

#include "SystemManager/Processing/Dynamics/AmbientCompensatorBackend.h"
#include "SystemManager/Processing/Dynamics/CompQmlBackEnd.h"
#include "SystemManager/Processing/Dynamics/CompressorBackend.h"
#include "SystemManager/Processing/Dynamics/DynamicsGraph.h"
#include "SystemManager/Processing/Dynamics/GateBackend.h"
#include "SystemManager/Processing/Dynamics/LimiterBackend.h"
#include "SystemManager/Processing/Dynamics/LimiterQmlBackEnd.h"
#include "SystemManager/Processing/Dynamics/SideChainPEQDriverInterface.h"
#include "SystemManager/Processing/Dynamics/SignalGeneratorBackend.h"

#include <QtCore/QMetaType>
#include <QtQml/qqml.h>

void RegisterDynamicsTypes()
{
    qmlRegisterType<cCompQmlBackEnd>("Orvel", 1, 0, "CompQmlBackEnd");
    qmlRegisterType<cDynamicsGraphBackEnd>("Orvel", 1, 0, "DynamicsGraphBackEnd");
    qmlRegisterType<cHistoryScaleBackEnd>("Orvel", 1, 0, "HistoryScaleBackEnd");
    qmlRegisterType<cLimiterQMLBackEnd>("Orvel", 1, 0, "LimiterQmlBackEnd");
    // Registering a pointer type does not let QML create the class. The string must match the
    // spelling a property or signal uses, since Qt can look types up by name.
    qRegisterMetaType<cLimiterBackend*>("cLimiterBackend*");
    qRegisterMetaType<cAmbientCompensatorBackend*>("cAmbientCompensatorBackend*");
    qRegisterMetaType<cSignalGeneratorBackend*>("cSignalGeneratorBackend*");
    qRegisterMetaType<cCompressorBackend*>("cCompressorBackend*");
    qRegisterMetaType<cGateBackend*>("cGateBackend*");
    qRegisterMetaType<cSideChainPEQDriverInterface*>("cSideChainPEQDriverInterface*");
}
